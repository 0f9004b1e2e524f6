/*
 * Inverts dictionaries, prints them as text and orders them by date; the first two walk the
 * entries in the dictionary's own order, which decides the winning key and the line order.
 */
#include "framework/DictionaryExtras.h"

#include "framework/KxLocalizedString.h"

platform::Dict KxInverseDictionaryOfIntegerNumbers(const platform::Dict &dict)
{
    platform::Dict result;
    for (const auto &[key, value] : dict)
        result.insert(QString::number(int32_t(value.toInt())), platform::Value(key));
    return result;
}

QString KxFormatAsList(const platform::Dict &dict)
{
    QStringList lines;
    for (const auto &[key, value] : dict)
        lines << KxLocalizedStringForKey(key) + QStringLiteral(": ")
                + (value.isString() ? value.toString() : value.debugDescription());
    return lines.join(QLatin1Char('\n'));
}

int KxSortByDateKey(const platform::Dict &a, const platform::Dict &b)
{
    const double x = a["Date"].toDate().seconds;
    const double y = b["Date"].toDate().seconds;
    // Comparing instead of subtracting keeps differences under a second, which an int result would
    // lose.
    return x < y ? -1 : x > y ? 1 : 0;
}
