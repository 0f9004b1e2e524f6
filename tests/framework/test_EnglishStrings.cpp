#include <gtest/gtest.h>

#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/StringsTable.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>

#include <string>

using platform::StringsTable;

namespace {

// The application's English table as it ships, read from the source tree.
class EnglishStrings : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path =
            testsupport::sourceDir() + QStringLiteral("/resources/share/Quendle/en.lproj/Localizable.strings");
        const QByteArray data = testsupport::readFile(path);
        ASSERT_FALSE(data.isEmpty()) << path.toStdString();
        QString error;
        table_ = StringsTable::fromData(data, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_FALSE(table_.isEmpty());
        const StringsTable table = table_;
        KxSetLocalizedStringsLookup([table](const QString &key) -> std::optional<QString> {
            if (const QString *text = table.find(key))
                return *text;
            return std::nullopt;
        });
    }
    void TearDown() override { KxSetLocalizedStringsLookup({}); }

    StringsTable table_;
};

// The numbered placeholders of a text, sorted and joined ("%0%1").
std::string numberedPlaceholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    found.removeDuplicates();
    return found.join(QString()).toStdString();
}

}  // namespace

TEST_F(EnglishStrings, KeysThatNamePlaceholdersKeepThemInTheirTexts)
{
    // A key such as "couldNotOpenDocument4Modify%0%1%2" is filled with as many values as it
    // names: a text that drops or adds one loses a value or shows a bare "%3".
    int checked = 0;
    for (auto it = table_.entries().cbegin(); it != table_.entries().cend(); ++it) {
        const std::string named = numberedPlaceholders(it.key());
        if (named.empty())
            continue;
        ++checked;
        EXPECT_EQ(numberedPlaceholders(it.value()), named) << it.key().toStdString();
    }
    EXPECT_GT(checked, 0);
}

TEST_F(EnglishStrings, TextsComeOutFilled)
{
    const QString title = KxLocalizedString(QStringLiteral("noRecognize%0%1%2"), "@@@", QStringLiteral("Quendle"),
                                            QStringLiteral("Safari and Opera"), QStringLiteral("Quendle"));
    EXPECT_TRUE(title.contains(QStringLiteral("Safari and Opera"))) << title.toStdString();
    EXPECT_FALSE(title.contains(QLatin1Char('%'))) << title.toStdString();

    EXPECT_EQ(KxLocalizedString(QStringLiteral("cancel")), QStringLiteral("Cancel"));
    // The File menu's two-part title "new%0|emptyBookmarksDocument".
    EXPECT_EQ(KxLocalizedString(QStringLiteral("new%0"), "@",
                                KxLocalizedString(QStringLiteral("emptyBookmarksDocument"))),
              QStringLiteral("New Empty Bookmarks File"));
    EXPECT_EQ(KxLocalizedString(QStringLiteral("nDone"), "i", 7), QStringLiteral("7 done"));

    // Texts used as printf-style formats with one number carry their directive.
    for (const char *key : {"visitNWebPages", "foundDupesTodayPlural", "seconds ago", "minutesAgo", "daysAgo"}) {
        const QString text = kxlog::format(KxLocalizedString(QString::fromLatin1(key)).toUtf8().constData(), {12});
        EXPECT_TRUE(text.contains(QStringLiteral("12"))) << key << ": " << text.toStdString();
    }
    EXPECT_EQ(KxLocalizedString(QStringLiteral("quitApp%@")).replace(QStringLiteral("%@"), QStringLiteral("Opera")),
              QStringLiteral("Quit Opera"));
}

// A count of one reads in the singular wherever the table has a singular form, with the same
// placeholders as the plural.
TEST_F(EnglishStrings, CountsOfOneReadInTheSingular)
{
    int singulars = 0;
    for (auto it = table_.entries().cbegin(); it != table_.entries().cend(); ++it) {
        if (!it.key().endsWith(QStringLiteral("#one")))
            continue;
        ++singulars;
        const QString plural = it.key().chopped(4);
        ASSERT_TRUE(table_.find(plural)) << it.key().toStdString();
        EXPECT_EQ(numberedPlaceholders(it.value()), numberedPlaceholders(*table_.find(plural))) << it.key().toStdString();
    }
    EXPECT_GT(singulars, 0);
    const auto counted = [](const char *key, int n) {
        return KxLocalizedString(KxLocalizedKeyForCount(QString::fromLatin1(key), n), "i", n);
    };
    EXPECT_EQ(counted("items%0", 1), QStringLiteral("1 item"));
    EXPECT_EQ(counted("items%0", 2), QStringLiteral("2 items"));
    EXPECT_EQ(counted("items%0", 0), QStringLiteral("0 items"));
    EXPECT_EQ(counted("pairRemaining.", 1), QStringLiteral("1 pair remaining."));
    EXPECT_EQ(counted("broken#Remaining", 1), QStringLiteral("1 broken bookmark remaining."));
    EXPECT_EQ(counted("n_BookmarksCopied", 1), QStringLiteral("1 bookmark copied."));
    // A key without a singular form is itself.
    EXPECT_EQ(KxLocalizedKeyForCount(QStringLiteral("nDone"), 1), QStringLiteral("nDone"));
}

// The English speaks of this desktop: no Mac program, key or service the user cannot find here.
TEST_F(EnglishStrings, NoMacWordsALinuxUserCannotActOn)
{
    static const QRegularExpression mac(
        QStringLiteral("Finder|Keychain|keychain|\u2318|Command key|Option key|Option-|Cmd-|Connect As"));
    for (auto it = table_.entries().cbegin(); it != table_.entries().cend(); ++it)
        EXPECT_FALSE(mac.match(it.value()).hasMatch()) << it.key().toStdString() << ": " << it.value().toStdString();
}
