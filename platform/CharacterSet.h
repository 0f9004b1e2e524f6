#pragma once

// A set of UTF-16 characters, given by its members or by a test.

#include <QString>

#include <functional>

namespace platform {

class CharacterSet {
public:
    CharacterSet() = default;  // empty
    explicit CharacterSet(std::function<bool(char16_t)> test) : test_(std::move(test)) {}

    static CharacterSet fromString(const QString &members);
    static CharacterSet whitespace();             // space and tab
    static CharacterSet whitespaceAndNewline();  // space, tab, line breaks (LF, CR, VT, FF, NEL, LS, PS)
    static CharacterSet decimalDigits();          // 0 to 9

    bool contains(QChar c) const { return test_ && test_(c.unicode()); }

private:
    std::function<bool(char16_t)> test_;
};

}  // namespace platform
