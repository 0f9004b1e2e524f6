#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

#include <vector>

using platform::TextEncoding;

// UTF-8 amid long runs of ASCII (which are checked several bytes at a time) is judged as in a
// short text, wherever the bytes in question stand, up to the very end of the text.
TEST(TextEncoding, Utf8AmidAsciiRunsIsJudgedAsInShortText)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a three-byte character", "\xE6\x97\xA5"},
        {"a character cut short before ASCII", "\xE6\x97"},
        {"four continuation bytes", "\x80\x80\x80\x80"},
        {"an overlong form", "\xC0\xAF"},
        {"a noncharacter", "\xEF\xBF\xBE"},
        {"a four-byte character", "\xF0\x9F\x98\x80"},
    };
    const qsizetype size = 4099;
    for (const auto &c : cases) {
        const bool shortText = TextEncoding::isValid("ab" + c.bytes + "cd", platform::kUTF8StringEncoding);
        std::vector<qsizetype> places;
        for (qsizetype shift = -9; shift <= 9; ++shift)
            places.push_back(size / 2 + shift);
        places.push_back(size - c.bytes.size());
        for (const qsizetype at : places) {
            QByteArray text(size, 'a');
            text.replace(at, c.bytes.size(), c.bytes);
            EXPECT_EQ(TextEncoding::isValid(text, platform::kUTF8StringEncoding), shortText) << c.what << " at " << at;
        }
    }
}
