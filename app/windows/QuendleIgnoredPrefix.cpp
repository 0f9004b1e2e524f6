/*
 * Splits a stored prefix string into a phrase and a trailing-space flag, joins them again, and
 * converts whole lists both ways through the same two methods.
 */
#include "app/windows/QuendleIgnoredPrefix.h"

#include "framework/KxLocalizedString.h"

// Goes through setString(), so the flag is set too if the localised text ends in a space.
QuendleIgnoredPrefix::QuendleIgnoredPrefix()
{
    setString(KxLocalized("untitled"));
}

QString QuendleIgnoredPrefix::string() const
{
    return hasTrailingSpace_ ? phrase_ + QLatin1Char(' ') : phrase_;
}

void QuendleIgnoredPrefix::setString(const QString &stored)
{
    hasTrailingSpace_ = stored.endsWith(QLatin1Char(' '));
    // Only one space is removed, so string() can put back exactly what was stored.
    phrase_ = hasTrailingSpace_ ? stored.chopped(1) : stored;
}

QString QuendleIgnoredPrefix::description() const
{
    return QStringLiteral("QuendleIgnoredPrefix: \"%1\"").arg(string());
}

// Empty and duplicate strings are kept, one prefix for each.
std::vector<QuendleIgnoredPrefix> StringsArrayToQuendleIgnoredPrefixesArray::transformedValue(const QStringList &strings)
{
    std::vector<QuendleIgnoredPrefix> prefixes;
    prefixes.reserve(size_t(strings.size()));
    for (const QString &s : strings)
        prefixes.emplace_back(s);
    return prefixes;
}

QStringList StringsArrayToQuendleIgnoredPrefixesArray::reverseTransformedValue(
    const std::vector<QuendleIgnoredPrefix> &prefixes)
{
    QStringList strings;
    strings.reserve(qsizetype(prefixes.size()));
    for (const QuendleIgnoredPrefix &p : prefixes)
        strings.append(p.string());
    return strings;
}
