#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

using platform::TextEncoding;

// A large text is checked as UTF-8 in parts side by side: what lies where two parts meet is
// judged as it is in a small text.
TEST(TextEncoding, LargeUtf8IsJudgedAsSmall)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a character across the middle", "\xE6\x97\xA5"},
        {"a character cut short before ASCII", "\xE6\x97"},
        {"four continuation bytes", "\x80\x80\x80\x80"},
        {"an overlong form", "\xC0\xAF"},
        {"a noncharacter", "\xEF\xBF\xBE"},
        {"a four-byte character", "\xF0\x9F\x98\x80"},
    };
    const qsizetype size = qsizetype(9) << 20;
    for (const auto &c : cases) {
        const bool small = TextEncoding::isValid("ab" + c.bytes + "cd", platform::kUTF8StringEncoding);
        for (qsizetype shift = -4; shift <= 4; ++shift) {
            QByteArray large(size, 'a');
            large.replace(size / 2 + shift, c.bytes.size(), c.bytes);
            EXPECT_EQ(TextEncoding::isValid(large, platform::kUTF8StringEncoding), small) << c.what << " " << shift;
        }
    }
}
