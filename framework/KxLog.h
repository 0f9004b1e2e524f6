#pragma once

// The levelled log. KxLog(level, format, args...) writes nothing when level > gLogging;
// the level test comes before any formatting. The format takes printf-style directives
// (%i %d %u %ld %x %f %12f %.3f %s %c %p %%) and %@ for any object's description; each
// directive takes the next argument. With a log file open (gLogFileHandle) each line is
// "+++ HH:MM:SS.mmm (elapsed): message\n", written in one piece and synced to disk;
// otherwise the message goes to the system log (syslog, identified by the process name).
// Callable from any thread.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

class QFile;

extern int gLogging;
extern QFile *gLogFileHandle;
extern std::optional<platform::Date> gLaunchDateTime;

namespace kxlog {

// The user's own text (a bookmark's name or description, a piece of a bookmark file) as an
// argument: written out only to a log file the user opened; the system log gets a stand-in.
struct PrivateText {
    QString text;
};

// One formatted argument, taken by value whatever its type.
struct Arg {
    enum Kind { Text, Signed, Unsigned, Real, Pointer } kind = Text;
    QString text;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    const void *p = nullptr;

    Arg(const QString &s) : text(s) {}
    Arg(const PrivateText &p) : text(gLogFileHandle ? p.text : QStringLiteral("<private>")) {}
    Arg(const char *s) : text(s ? QString::fromUtf8(s) : QStringLiteral("(null)")) {}
    Arg(const QByteArray &b) : text(QString::fromUtf8(b)) {}
    Arg(const QStringList &l) : text(QLatin1Char('(') + l.join(QStringLiteral(", ")) + QLatin1Char(')')) {}
    Arg(const platform::Value &v) : text(v.isString() ? v.toString() : v.debugDescription()) {}
    Arg(QChar c) : text(c) {}
    Arg(char c) : kind(Signed), text(QChar::fromLatin1(c)), i(c) {}
    Arg(bool b) : kind(Signed), text(b ? QStringLiteral("YES") : QStringLiteral("NO")), i(b) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    Arg(T v) : kind(Signed), text(QString::number(int64_t(v))), i(int64_t(v)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    Arg(T v) : kind(Unsigned), text(QString::number(uint64_t(v))), u(uint64_t(v)) {}
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    Arg(T v) : Arg(std::underlying_type_t<T>(v)) {}
    Arg(double v) : kind(Real), text(QString::number(v, 'g', 17)), d(v) {}
    Arg(float v) : Arg(double(v)) {}
    Arg(const void *v) : kind(Pointer), text(QStringLiteral("0x") + QString::number(quintptr(v), 16)), p(v) {}
};

// Expands a format with printf-style directives and %@.
QString format(const char *fmt, const std::vector<Arg> &args);
void write(const QString &message);

}  // namespace kxlog

// Marks a bookmark's own text for the log (see kxlog::PrivateText).
inline kxlog::PrivateText KxLogPrivate(const QString &text)
{
    return kxlog::PrivateText{text};
}
// An address as it may stand in any log: without its user, password, query and fragment.
QString KxLogAddress(const QString &address);

inline bool KxLogWants(int level)
{
    return level <= gLogging;
}

template <typename... Args>
inline void KxLog(int level, const char *fmt, const Args &...args)
{
    if (level > gLogging)
        return;
    kxlog::write(kxlog::format(fmt, std::vector<kxlog::Arg>{kxlog::Arg(args)...}));
}
