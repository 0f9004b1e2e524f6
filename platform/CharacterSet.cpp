/*
 * Each factory wraps a test of one UTF-16 code unit in a CharacterSet, and contains() runs it.
 */
#include "platform/CharacterSet.h"

namespace platform {

CharacterSet CharacterSet::fromString(const QString &members)
{
    // The string is captured by value, so the set outlives its argument; a surrogate pair in it
    // counts as two separate members.
    return CharacterSet([members](char16_t c) { return members.contains(QChar(c)); });
}

CharacterSet CharacterSet::whitespace()
{
    return CharacterSet([](char16_t c) { return c == u' ' || c == u'\t'; });
}

CharacterSet CharacterSet::whitespaceAndNewline()
{
    return CharacterSet([](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85
            || c == 0x2028 || c == 0x2029;
    });
}

CharacterSet CharacterSet::decimalDigits()
{
    return CharacterSet([](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace platform
