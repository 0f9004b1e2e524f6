/*
 * Derives a format, the count of integer and fractional places, from a number's text, and fits
 * other texts to it by editing characters, so no floating-point rounding occurs.
 */
#include "framework/FixedNumberFormat.h"

int KxFixedNumberFormatOfString(const QString &text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const int fractional = point < 0 ? KxNoFractionalPart : int(text.size() - point - 1);
    int integer = int(point < 0 ? text.size() : point);
    // The sign is no digit: "-12.50" has 2 integer and 2 fractional places.
    if (text.startsWith(QLatin1Char('-')))
        --integer;
    return KxFixedNumberFormatWithPlaces(integer, fractional);
}

QString KxStringByFixedNumberFormat(const QString &text, std::optional<int> format)
{
    if (!format || KxFixedNumberFormatOfString(text) == *format)
        return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype p = point < 0 ? text.size() : point;
    // For 3 integer places, "-5.25" has p = 2, so 3 + 1 - 2 = 2 zeros give "-005.25"; a negative
    // result means nothing to pad.
    const qsizetype zeros = KxIntegerPlaces(*format) + (negative ? 1 : 0) - p;
    qsizetype cut = 0;
    if (point >= 0) {
        if (KxFractionalPlaces(*format) == KxNoFractionalPart)
            cut = text.size() - point;
        else
            cut = qMax<qsizetype>(0, (text.size() - point - 1) - KxFractionalPlaces(*format));
    }
    QString result = text.left(text.size() - cut);
    // The sign comes off so that the zeros land behind it.
    if (negative)
        result.remove(0, 1);
    if (zeros > 0)
        result.prepend(QString(zeros, QLatin1Char('0')));
    if (negative)
        result.prepend(QLatin1Char('-'));
    return result;
}
