/*
 * Turns a key into display text in two steps: a lookup in the installed hook or the main bundle's
 * table, then one pass that puts formatted arguments in place of the numbered placeholders.
 * Arguments are first reduced to a tagged value, and the type codes decide how each is printed. A
 * missing entry comes back as the key itself, and the choice of a singular form depends on that.
 * The hook is shared without a lock, so it has to be set before other threads look up texts.
 */
#include "framework/KxLocalizedString.h"
#include "framework/KxLocalizedCount.h"

#include "platform/Bundle.h"

#include <cstdio>

namespace {

// A function-local static is built at its first use, so the hook can be reached from other files'
// initialisers too.
KxStringsLookup &lookupHook()
{
    static KxStringsLookup hook;
    return hook;
}

}  // namespace

namespace kxlocalized {

// Nil keeps the default kind. Booleans count as integers, and a value that is neither number nor
// string is kept as its debug description.
Arg::Arg(const platform::Value &v)
{
    if (v.isNil())
        return;
    if (v.isInteger() || v.isBool()) {
        kind = Integer;
        i = v.toInt();
    } else if (v.isReal()) {
        kind = Real;
        d = v.toDouble();
    } else {
        kind = Text;
        text = v.isString() ? v.toString() : v.debugDescription();
    }
}

namespace {

QString describe(const Arg &a)
{
    switch (a.kind) {
    case Arg::Nil: return QStringLiteral("<nil>");
    case Arg::Text: return a.text;
    case Arg::Integer: return QString::number(a.i);
    // Sixteen significant digits without trailing zeros: 0.1 prints as "0.1".
    case Arg::Real: return QString::number(a.d, 'g', 16);
    }
    return {};
}

}  // namespace

// Builds one replacement per type code, then substitutes them. Null type codes return the text
// untouched; an empty string runs the pass with no replacements, which leaves the placeholders
// standing.
QString fill(const QString &localized, const char *typeCodes, const std::vector<Arg> &args)
{
    if (!typeCodes)
        return localized;
    std::vector<QString> replacements;
    size_t next = 0;
    for (int i = 0; typeCodes[i]; ++i) {
        QString replacement;
        const char code = typeCodes[i];
        if (code == '@' || code == 'i' || code == 'f') {
            if (next >= args.size()) {
                replacement = QStringLiteral("<nil>");  // the caller passed too few arguments
            } else {
                // Only the three known codes use up an argument, so the code after an unknown one
                // still gets the next argument in line.
                const Arg &a = args[next++];
                if (code == '@') {
                    replacement = describe(a);
                } else if (code == 'i') {
                    // Text is parsed as a number, and text that is not one counts as 0, as does
                    // nil.
                    const int64_t v = a.kind == Arg::Real ? int64_t(a.d) : a.kind == Arg::Integer ? a.i : a.text.toLongLong();
                    // Only the low 32 bits are kept: 4294967297 prints as 1.
                    replacement = QString::number(int32_t(v));
                } else {
                    const double v = a.kind == Arg::Real ? a.d : a.kind == Arg::Integer ? double(a.i) : a.text.toDouble();
                    // The largest double has 309 digits before the point; with sign, point, six
                    // decimals and the end mark it still fits.
                    char buf[400];
                    std::snprintf(buf, sizeof buf, "%f", v);
                    replacement = QString::fromLatin1(buf);
                }
            }
        } else {
            replacement = QStringLiteral("<KxLocalizedString unknown code>");
        }
        replacements.push_back(std::move(replacement));
    }
    // One pass over the text: what an argument brings in (a name holding "%1", say) is never
    // taken for a placeholder. A placeholder is "%" and the longest number naming an argument.
    QString text;
    text.reserve(localized.size());
    const qsizetype n = localized.size();
    for (qsizetype at = 0; at < n;) {
        const QChar c = localized.at(at);
        if (c == u'%') {
            size_t index = 0;
            qsizetype digits = 0, taken = 0;
            size_t value = 0;
            // Remembers the longest run of digits that names a replacement. With two replacements
            // "%12" gives number 1 followed by a "2"; with thirteen it gives number 12. The limit
            // of nine digits keeps the value from overflowing.
            while (at + 1 + digits < n && localized.at(at + 1 + digits).isDigit() && digits < 9) {
                value = value * 10 + size_t(localized.at(at + 1 + digits).digitValue());
                ++digits;
                if (value < replacements.size())
                    index = value, taken = digits;
            }
            if (taken > 0) {
                text += replacements[index];
                at += 1 + taken;
                continue;
            }
        }
        // A percent sign without a usable number ends up here and is copied as it stands.
        text += c;
        ++at;
    }
    return text;
}

}  // namespace kxlocalized

void KxSetLocalizedStringsLookup(KxStringsLookup lookup)
{
    lookupHook() = std::move(lookup);
}

QString KxLocalizedKeyForCount(const QString &key, int64_t count)
{
    if (count != 1)
        return key;
    const QString singular = key + QStringLiteral("#one");
    // A result equal to the key that was asked for means the table has no singular form, so the
    // plain key is used.
    return KxLocalizedStringForKey(singular) != singular ? singular : key;
}

QString KxLocalizedStringForKey(const QString &key)
{
    const KxStringsLookup &hook = lookupHook();
    // A hook replaces the bundle entirely: a key it does not know gives the key, not the bundle's
    // text.
    if (hook) {
        if (std::optional<QString> text = hook(key))
            return *text;
        return key;
    }
    // The main bundle's default strings table ("Localizable"), the key itself when absent.
    if (const platform::Bundle *bundle = platform::Bundle::mainBundle())
        return bundle->localizedString(key);
    return key;
}
