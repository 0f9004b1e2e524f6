#pragma once

// Fixed number formats: one integer packing the integer places (above the low 8 bits) and
// the fractional places (the low 8 bits; 255 means no decimal point).

#include <QString>

#include <optional>

inline constexpr int KxNoFractionalPart = 255;

inline int KxFixedNumberFormatWithPlaces(int integerPlaces, int fractionalPlaces)
{
    return integerPlaces * 256 + fractionalPlaces;
}
inline int KxFractionalPlaces(int format)
{
    return format & 255;
}
inline int KxIntegerPlaces(int format)
{
    return format >> 8;
}

// The format of a numeric text: characters after the first "." (255 without one), and
// characters before it (or the whole length) not counting a leading "-".
int KxFixedNumberFormatOfString(const QString &text);

// The text rewritten to the format: zeros prefixed up to the integer places (the integer
// part is never shortened), fractional digits cut (never added), the point dropped when the
// format has no fractional part. No format, or the text's own: unchanged.
QString KxStringByFixedNumberFormat(const QString &text, std::optional<int> format);
