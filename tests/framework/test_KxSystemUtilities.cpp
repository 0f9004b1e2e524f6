/*
 * Checks small helpers against tables of inputs and expected results: bit masks, letter commands,
 * word swaps, UUIDs, length-prefixed strings and user details. The tests share no state, so their
 * order is free. User details are compared with the running account rather than fixed names.
 */
#include <gtest/gtest.h>

#include "framework/KxSystemUtilities.h"
#include "platform/UserAccount.h"

#include <QRegularExpression>

#include <unistd.h>

TEST(KxSystemUtilities, BitMasks)
{
    struct Case {
        uint32_t a, b;
        bool exact, expected;
    };
    // Without exact, each bit of b must be set in a: 0b0111 holds 0b0101, but 0b0101 lacks bit 1
    // of 0b0111. With exact the values must be equal, so 7 and 5 fail.
    for (const Case c : {Case{0b0111, 0b0101, false, true}, Case{0b0101, 0b0111, false, false},
                         Case{5, 5, true, true}, Case{7, 5, true, false}, Case{0, 0, false, true},
                         Case{0xFFFFFFFFu, 0x80000000u, false, true}})
        EXPECT_EQ(KxBitMaskMatches(c.a, c.b, c.exact), c.expected) << c.a << " " << c.b << " " << c.exact;
}

TEST(KxSystemUtilities, LetterCommandsInArguments)
{
    struct Case {
        QStringList arguments;
        const char *letter;
        int expected;
    };
    // The first argument with something after -p wins, so -p-3 beats -p5. Reading stops at the
    // first non-digit: " 12x" gives 12 and "abc" gives 0. Too large a number is clamped to
    // 2147483647; no match gives -1.
    const std::vector<Case> cases = {
        {{"-p", "-p42"}, "p", 42},  // the two-character -p is skipped
        {{"-x1", "-q7"}, "p", -1},
        {{}, "p", -1},
        {{"-pabc"}, "p", 0},
        {{"-p-3", "-p5"}, "p", -3},
        {{"-p 12x"}, "p", 12},
        {{"p42", "-P9", "-p99999999999"}, "p", 2147483647},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KxParseArrayOfCommandLineArgumentsForLetterCommand(c.arguments, QString::fromLatin1(c.letter)),
                  c.expected)
            << c.arguments.join(' ').toStdString();
}

TEST(KxSystemUtilities, TextHelpers)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // The text splits at single spaces and words after the second are dropped. "A  B" therefore
    // has an empty second word, which leaves a space and "a".
    for (const Case c : {Case{"Hello World", "World hello"}, Case{"John Q Public", "Q john"}, Case{"Single", "Single"},
                         Case{"", ""}, Case{"A  B", " a"}}) {
        QString text = QString::fromUtf8(c.in);
        KxSwapTwoWordsThenMakeSecondOneLowercase(text);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }

    const QString uuid = KxGenerateCurrentUUID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_NE(uuid, KxGenerateCurrentUUID());

    unsigned char buffer[256];
    ASSERT_TRUE(KxNSStringToStr255(QStringLiteral("Caf\u00e9"), buffer));
    // The first byte holds the length, here 4, and é is 0x8E in Mac OS Roman. The literal is split
    // because C, a and f are hex digits and would join the \x04 escape.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(buffer), 5), QByteArray("\x04" "Caf\x8e"));
    EXPECT_TRUE(KxNSStringToStr255(QString(255, QLatin1Char('a')), buffer));
    EXPECT_EQ(buffer[0], 255);
    EXPECT_FALSE(KxNSStringToStr255(QString(256, QLatin1Char('a')), buffer));
    EXPECT_FALSE(KxNSStringToStr255(QStringLiteral("\u4e2d"), buffer));  // no Mac OS Roman form
}

TEST(KxSystemUtilities, UserAndVersions)
{
    uid_t uid = 12345;
    gid_t gid = 12345;
    EXPECT_EQ(KxGetConsoleUser(&uid, &gid), platform::UserAccount::currentUserName());
    EXPECT_EQ(uid, getuid());
    EXPECT_EQ(gid, getgid());

    QString first = "stale", last = "stale", email = "stale";
    KxGetUserInfoFromAddressBook(&first, &last, &email);
    const QString full = platform::UserAccount::fullUserName().simplified();
    EXPECT_EQ(full.isEmpty() ? QString() : first + (last.isEmpty() ? QString() : QStringLiteral(" ") + last), full);
    EXPECT_TRUE(email.isEmpty());
    KxGetUserInfoFromAddressBook(nullptr, nullptr, nullptr);

    EXPECT_TRUE(KxVersionStringForAppNamed(QStringLiteral("no-such-application")).isEmpty());
}
