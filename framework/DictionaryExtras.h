#pragma once

// Operations on dictionaries (platform::Dict).

#include "platform/Value.h"

#include <QString>

// For a dictionary of numbers: keys = the values' integers in decimal, values = the keys;
// where two keys share a value the later key (in key order) wins.
platform::Dict KxInverseDictionaryOfIntegerNumbers(const platform::Dict &dict);

// One line "key: value" per entry, the key localised, in key order; no final line feed.
QString KxFormatAsList(const platform::Dict &dict);

// Compares the "Date" values of two dictionaries: -1, 0 or 1 (ascending order).
int KxSortByDateKey(const platform::Dict &a, const platform::Dict &b);
