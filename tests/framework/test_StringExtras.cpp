#include <gtest/gtest.h>

#include "framework/ArrayExtras.h"
#include "framework/KxLocalizedString.h"
#include "framework/StringExtras.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

using platform::CharacterSet;

// A quick search's rewrite is logged at the verbose level as an address alone: without the
// user, password, query or fragment the bookmark holds.
TEST(StringExtras, QuickSearchRewriteLogsNoPrivatePartOfTheAddress)
{
    const char *searches[] = {
        "https://joe:hunter2@search.example/find?acct=99&q=%s",
        "http://search.example/find#acct=99&q=%s",
    };
    for (const char *search : searches) {
        testsupport::LogCapture log(5);
        EXPECT_TRUE(KxStringByFixingFirefoxQuicksearch(QString::fromUtf8(search)).endsWith(QLatin1String("Quendle")));
        EXPECT_TRUE(log.contains(QStringLiteral("search.example/find"))) << log.text().toStdString();
        for (const char *secret : {"joe", "hunter2", "acct=99", "q=Quendle"})
            EXPECT_FALSE(log.contains(QLatin1String(secret))) << search << ": " << secret;
    }
}

TEST(StringExtras, Paths)
{
    EXPECT_EQ(KxPathAncestorsUpTo("/a/b/c/d", "/a"), QStringList({"/a/b", "/a/b/c"}));
    EXPECT_EQ(KxPathAncestorsUpTo("/a/b/c/d", "/a/b"), QStringList({"/a/b/c"}));
    EXPECT_EQ(KxPathAncestorsUpTo("/a/b/c/d", "/"), QStringList({"/a", "/a/b", "/a/b/c"}));
    EXPECT_TRUE(KxPathAncestorsUpTo("/a/b/c/d", "/x").isEmpty());
    EXPECT_TRUE(KxPathAncestorsUpTo("/a/b/c/d", "/a/b/c/d").isEmpty());

    EXPECT_EQ(KxPathRelativeToFirstComponent("/Users/me/file"), QStringLiteral("Users/me/file"));
    EXPECT_EQ(KxPathRelativeToFirstComponent("Library/Safari/Bookmarks.plist"), QStringLiteral("Safari/Bookmarks.plist"));
    EXPECT_EQ(KxPathRelativeToFirstComponent("plain"), QStringLiteral(""));

    struct Rel {
        const char *path, *other;
        bool descendant, isOrAncestor;  // path descendant of other; path is or is ancestor of other
    };
    const std::vector<Rel> rels = {
        {"/a/b", "/a", true, false},    {"/a/bc", "/a/b", false, false}, {"/a/b", "/a/b", false, true},
        {"/a", "/a/b/c", false, true},  {"/a", "/ab", false, false},     {"/x", "/", false, false},
        {"", "/a", false, false},
    };
    for (const Rel &r : rels) {
        EXPECT_EQ(KxPathIsDescendantOf(r.path, r.other), r.descendant) << r.path << " " << r.other;
        EXPECT_EQ(KxPathIsOrIsAncestorOf(r.path, r.other), r.isOrAncestor) << r.path << " " << r.other;
    }
}

TEST(StringExtras, Predicates)
{
    EXPECT_FALSE(KxContainsString("abc", ""));
    EXPECT_TRUE(KxContainsString("abc", "bc"));
    EXPECT_FALSE(KxContainsString("abc", "BC"));
    EXPECT_TRUE(KxIsMinimumLength("abc", 3));
    EXPECT_FALSE(KxIsMinimumLength("abc", "4"));

    struct Mail {
        const char *text;
        bool valid;
    };
    const std::vector<Mail> mails = {
        {"a@b.cd", true},    // at sign at 1, point at 3
        {"ab@c.d", false},   // at sign at 2 > length - 5
        {"a.b@cd", false},   // point before the at sign at 1 is fine, but "@" at 3 > 1
        {"a.@bcde", true},   // "." at 1, "@" at 2 = length - 5
        {"ab@cd", false},    // too short
        {"abcdefg", false},  // no at sign
    };
    for (const Mail &m : mails)
        EXPECT_EQ(KxIsValidEmail(m.text), m.valid) << m.text;

    EXPECT_TRUE(KxIsAllWhite(" \t "));
    EXPECT_TRUE(KxIsAllWhite(""));
    EXPECT_FALSE(KxIsAllWhite(" \n"));
}

TEST(StringExtras, Rewrites)
{
    QString s = QStringLiteral("a-b-c");
    EXPECT_EQ(KxReplaceOccurrencesOfString(s, "-", "--"), 2);
    EXPECT_EQ(s, QStringLiteral("a--b--c"));
    EXPECT_EQ(KxStringByReplacingAllOccurrencesOfString("aaa", "a", "aa"), QStringLiteral("aaaaaa"));
    EXPECT_EQ(KxStringByReplacingAllOccurrencesOfString("abc", "x", "y"), QStringLiteral("abc"));
    EXPECT_EQ(KxCapitalizedString("moved PERMANENTLY"), QStringLiteral("Moved Permanently"));
    EXPECT_EQ(KxCapitalizedString(" not\tfound "), QStringLiteral(" Not\tFound "));

    const CharacterSet digits = CharacterSet::decimalDigits();
    EXPECT_EQ(KxStringByRemovingCharactersInSet("a1b22c", digits), QStringLiteral("abc"));
    // White space at the start and right after a run of set characters goes too.
    EXPECT_EQ(KxStringByRemovingCharactersInSet("  a1 b 2\n c ", digits), QStringLiteral("ab c "));
    EXPECT_EQ(KxStringByReplacingCharactersInSet("a12b3c", digits, "-"), QStringLiteral("a-b-c"));

    EXPECT_EQ(KxSubstringSafelyWithRange("abcdef", 4, 10), QStringLiteral("ef"));
    EXPECT_EQ(KxEllipsize("Wait"), QStringLiteral("Wait\u2026"));
    EXPECT_TRUE(KxTrimNewlineFromEnd("no newline").isNull());
    EXPECT_EQ(KxTrimNewlineFromEnd("line\n\n"), QStringLiteral("line\n"));
    EXPECT_EQ(KxStringByRemovingLastCharacters("abcdef", 2), QStringLiteral("abcd"));

    EXPECT_EQ(KxOccurrencesOfSubstring("aaa", "aa", 0, 3), 2);
    EXPECT_EQ(KxOccurrencesOfSubstring("aaaa", "aa", 1, 2), 1);
    EXPECT_EQ(KxOccurrencesOfSubstring("abab", "ab", 0, 3), 1);

    EXPECT_EQ(KxStringByFixingFirefoxQuicksearch("http://s.example/?q=%s"), QStringLiteral("http://s.example/?q=Quendle"));
    EXPECT_EQ(KxStringByFixingFirefoxQuicksearch("http://s.example/%s/x"), QStringLiteral("http://s.example/%s/x"));

    EXPECT_EQ(KxStringByDecodingXMLEntities("&lt;a href=&quot;x&quot;&gt; &amp;amp; &#65;&#x42;&apos; &nbsp; &#xZZ; & end"),
              QStringLiteral("<a href=\"x\"> &amp; AB' &nbsp; &#xZZ; & end"));
    EXPECT_EQ(KxStringByDecodingXMLEntities("&#x1F600;"), QString::fromUtf8("\xf0\x9f\x98\x80"));

    EXPECT_EQ(KxFourCharCodeValue("TEXT"), 0x54455854u);
    EXPECT_EQ(KxFourCharCodeValue("\u00c4bcd"), 0x80626364u);
    EXPECT_EQ(KxFourCharCodeValue("abc"), 0u);

    EXPECT_EQ(KxSafeString(QString()), QStringLiteral(""));
    EXPECT_EQ(KxSafeStringFromNumberInteger(platform::Value(42.7)), QStringLiteral("42"));
    EXPECT_EQ(KxSafeStringFromNumberInteger(platform::Value()), QStringLiteral(""));
}

TEST(StringExtras, EmailBetweenTags)
{
    struct Case {
        const char *html;
        const char *email;  // null: none
    };
    const std::vector<Case> cases = {
        {"<td>Signed in as</td><b>someone@example.com</b>", "someone@example.com"},
        {"mail me@x<b>me@example.org</b>", "me@example.org"},  // domain "x" too short: the next one
        {"<b>@example.org</b>", nullptr},                         // empty local part
        {"<b>a@b</b>", nullptr},                                  // domain of one character
        {"no at sign", nullptr},
        {"trailing@", nullptr},
        {"starts@example.org", "starts@example.org"},  // from the start of the text to the end
    };
    for (const Case &c : cases) {
        const QString found = KxParseForEmailInHTMLTags(c.html);
        if (c.email) {
            EXPECT_EQ(found, QString::fromLatin1(c.email)) << c.html;
        } else {
            EXPECT_TRUE(found.isNull()) << c.html;
        }
    }
}

TEST(StringExtras, ListsAndLocalisation)
{
    KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("andEndList"))
            return QStringLiteral("and");
        if (key == QLatin1String("browsers"))
            return QStringLiteral("Browsers");
        return std::nullopt;
    });
    EXPECT_EQ(KxListNamesUsingAndBeforeLastItem({"A"}, true), QStringLiteral("A"));
    EXPECT_EQ(KxListNamesUsingAndBeforeLastItem({"A", "B"}, true), QStringLiteral("A and B"));
    EXPECT_EQ(KxListNamesUsingAndBeforeLastItem({"A", "B", "C"}, true), QStringLiteral("A, B and C"));
    EXPECT_EQ(KxListNames({"A", "B", "C"}), QStringLiteral("A, B, C"));
    EXPECT_EQ(KxListNamesOnePerLine({"A", "B"}), QStringLiteral("A\nB"));
    EXPECT_EQ(KxStringByLocalizingAndThenAppendingInParenthesesList("browsers", {"Safari", "Opera"}),
              QStringLiteral("Browsers (Safari, Opera)"));
    KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
        if (key == QLatin1String("andEndList"))
            return QString("");
        return std::nullopt;
    });
    EXPECT_EQ(KxListNamesUsingAndBeforeLastItem({"A", "B"}, true), QStringLiteral("A B"));
    KxSetLocalizedStringsLookup({});
}

TEST(StringExtras, DirectoryContents)
{
    QTemporaryDir dir;
    for (const char *name : {"a", "b", ".hidden"})
        ASSERT_TRUE(testsupport::writeFile(dir.filePath(name), "x"));
    auto names = KxDirectoryContentsAsFullPaths(dir.path(), false, {dir.filePath("b")}, {".hidden"});
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, QStringList({"a"}));
    auto full = KxDirectoryContentsAsFullPaths(dir.path(), true);
    ASSERT_TRUE(full);
    full->sort();
    EXPECT_EQ(*full, QStringList({dir.filePath(".hidden"), dir.filePath("a"), dir.filePath("b")}));
    EXPECT_FALSE(KxDirectoryContentsAsFullPaths(dir.filePath("a"), true));
}
