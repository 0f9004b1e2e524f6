#pragma once

// KxLocalizedString(key, typeCodes, args...): the localised text of key from the
// application's strings table (the key itself when the table has no entry), with the
// placeholders "%0", "%1", ... filled from the arguments. typeCodes has one character per
// argument: '@' a string (a null QString or nullptr shows as "<nil>"), 'i' a 32-bit integer,
// 'f' a double (six decimals). Any other code takes no argument and fills its placeholder
// with "<KxLocalizedString unknown code>". Each placeholder is replaced across the whole
// current text in turn, so texts keep to at most ten placeholders.
//
// The strings table is the main bundle's default one ("Localizable", platform/Bundle.h);
// a lookup hook set at launch (tests) replaces it. Safe on any thread.

#include "platform/Value.h"

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace kxlocalized {

// One argument, whatever the caller passed.
struct Arg {
    enum Kind { Nil, Text, Integer, Real } kind = Nil;
    QString text;
    int64_t i = 0;
    double d = 0;

    Arg(std::nullptr_t) {}
    Arg(const QString &s) : kind(s.isNull() ? Nil : Text), text(s) {}
    Arg(const char *s) : kind(s ? Text : Nil), text(QString::fromUtf8(s)) {}
    Arg(const platform::Value &v);
    template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    Arg(T v) : kind(Integer), i(int64_t(v)) {}
    Arg(double v) : kind(Real), d(v) {}
    Arg(float v) : kind(Real), d(v) {}
};

QString fill(const QString &text, const char *typeCodes, const std::vector<Arg> &args);

}  // namespace kxlocalized

// Looks a key up in the strings table; nullopt when the table has no entry.
using KxStringsLookup = std::function<std::optional<QString>(const QString &key)>;

// Sets the lookup (at launch, before other threads run). An empty function: the main
// bundle's table again.
void KxSetLocalizedStringsLookup(KxStringsLookup lookup);

// The localised text of key, or the key itself.
QString KxLocalizedStringForKey(const QString &key);

template <typename... Args>
inline QString KxLocalizedString(const QString &key, const char *typeCodes = "", const Args &...args)
{
    return kxlocalized::fill(KxLocalizedStringForKey(key), typeCodes, std::vector<kxlocalized::Arg>{kxlocalized::Arg(args)...});
}

// The same for a key written as a Latin-1 literal, without arguments.
inline QString KxLocalized(const char *key)
{
    return KxLocalizedString(QString::fromLatin1(key));
}
