#pragma once

// A scanner over a string, in the manner of the original platform's: a scan location, a set
// of characters skipped before each scan (white space and line breaks unless changed), and
// case-insensitive matching of strings unless made case-sensitive. A scan that fails leaves
// the location where it was (the skipping included).

#include "platform/CharacterSet.h"

#include <QString>

namespace platform {

class Scanner {
public:
    explicit Scanner(const QString &text);

    const QString &string() const { return text_; }
    qsizetype scanLocation() const { return location_; }
    void setScanLocation(qsizetype location) { location_ = qBound<qsizetype>(0, location, text_.size()); }
    void setCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }
    bool caseSensitive() const { return caseSensitive_; }

    // True when only skipped characters remain.
    bool isAtEnd() const;

    // The string itself at the location (after skipping).
    bool scanString(const QString &s, QString *into = nullptr);
    // Everything up to the string, or to the end when it does not occur; false when nothing
    // was scanned.
    bool scanUpToString(const QString &s, QString *into = nullptr);
    // A run of characters of the set; false when there is none.
    bool scanCharactersFromSet(const CharacterSet &set, QString *into = nullptr);
    // Everything up to the first character of the set (or the end); false when nothing.
    bool scanUpToCharactersFromSet(const CharacterSet &set, QString *into = nullptr);
    // A decimal integer with an optional sign.
    bool scanInt(int *value);

private:
    qsizetype skipped() const;

    QString text_;
    qsizetype location_ = 0;
    CharacterSet skip_ = CharacterSet::whitespaceAndNewline();
    bool caseSensitive_ = false;
};

}  // namespace platform
