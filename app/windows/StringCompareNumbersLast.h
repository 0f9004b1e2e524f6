#pragma once

// A name order that puts names beginning with a digit after all others (the Preferences
// window's table of collections).

#include <QString>

// Whether the first character is a decimal digit of any script; false for an empty string.
bool beginsWithNumber(const QString &s);

// Negative, 0 or positive as a sorts before, with or after b: when both or neither begin with
// a digit, the localised case-insensitive order; otherwise the one beginning with a digit is
// after the other.
int localizedCaseInsensitiveCompareNumbersLast(const QString &a, const QString &b);
