#include <gtest/gtest.h>

#include "framework/KxDigest.h"

TEST(KxDigest, MD5OfKnownMessages)
{
    // RFC 1321's test suite.
    const std::vector<std::pair<QByteArray, const char *>> cases = {
        {QByteArray(""), "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &[message, hex] : cases) {
        const QByteArray digest = KxMD5Digest(message);
        EXPECT_EQ(digest.size(), 16);
        EXPECT_EQ(digest.toHex(), QByteArray(hex)) << message.constData();
    }
    EXPECT_EQ(KxMD5Digest(QByteArray()).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}
