/*
 * Checks the edit that puts SortBy=-1 into the [HotListWindow] section of Opera's preferences. It
 * works upwards in layers: first the change to a text in memory, then the choice of a file name
 * from a folder listing, then the full run on disk, which reports an outcome together with a path,
 * an error or texts for the user. The last test enters through a Browfile, where the kind of store
 * decides whether the preferences may be touched at all.
 */
#include "app/stores/OperaPreferencesEdit.h"

#include "CollectionTestEnv.h"
#include "app/stores/Browfile.h"

#include "platform/FileIO.h"
#include "support/FailingWrites.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Outcome = OperaPreferencesEdit::Outcome;

TEST(OperaPreferencesEdit, EditsOnlyTheSortLineOfItsSection)
{
    // A missing line is added after the last line of its section, before the empty line that parts
    // it from the next one. The key must match from the start of the line, so XSortBy does not
    // count, and SortBy=7 under [Next] is left alone. A file without a final line end does not
    // gain one when the section is already there.
    const struct {
        const char *name;
        QString before;
        QString after;  // empty: unchanged
    } cases[] = {
        {"already set", "[User Prefs]\nA=1\n\n[HotListWindow]\nSortBy=-1\nB=2\n\n", ""},
        {"other value", "[HotListWindow]\nX=1\nSortBy=3\nY=2\n\n[Next]\nSortBy=7\n",
         "[HotListWindow]\nX=1\nSortBy=-1\nY=2\n\n[Next]\nSortBy=7\n"},
        {"no key", "[HotListWindow]\nX=1\n\n[Next]\nZ=1\n", "[HotListWindow]\nX=1\nSortBy=-1\n\n[Next]\nZ=1\n"},
        {"next section without empty line", "[HotListWindow]\nX=1\n[Next]\nZ=1\n",
         "[HotListWindow]\nX=1\nSortBy=-1\n[Next]\nZ=1\n"},
        {"last section, no line end", "[A]\nQ=1\n\n[HotListWindow]\nX=1",
         "[A]\nQ=1\n\n[HotListWindow]\nX=1\nSortBy=-1"},
        {"no section", "[User Prefs]\nA=1\n", "[User Prefs]\nA=1\n\n[HotListWindow]\nSortBy=-1\n"},
        {"no section, no line end", "[User Prefs]\nA=1", "[User Prefs]\nA=1\n\n[HotListWindow]\nSortBy=-1\n"},
        {"empty file", "", "[HotListWindow]\nSortBy=-1\n"},
        {"SortBy inside another key", "[HotListWindow]\nXSortBy=-1\n", "[HotListWindow]\nXSortBy=-1\nSortBy=-1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with both line ends. Input and expectation are converted alike, so an
        // inserted line that used the wrong ending would fail the comparison.
        for (const QString &le : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
            QString text = QString(c.before).replace(QLatin1Char('\n'), le);
            const QString expected = c.after.isEmpty() ? text : QString(c.after).replace(QLatin1Char('\n'), le);
            // The return value says whether the text changed, which lets a caller skip writing the
            // file.
            EXPECT_EQ(OperaPreferencesEdit::ensureSortByMyOrder(&text, le), !c.after.isEmpty());
            EXPECT_EQ(text, expected);
        }
    }
}

TEST(OperaPreferencesEdit, ChoosesTheLastNumberedPreferencesFile)
{
    // The 9 wins over 8, 0 and the name without a number, and it is not the last entry in the
    // list, so position alone does not decide.
    EXPECT_EQ(OperaPreferencesEdit::preferencesFileName({QStringLiteral("Opera 8 Preferences"),
                                                         QStringLiteral("Opera 9 Preferences"),
                                                         QStringLiteral("Opera Preferences"),
                                                         QStringLiteral("Opera 0 Preferences")}),
              QStringLiteral("Opera 9 Preferences"));
    // Without a numbered name operaprefs.ini is taken. The plain Opera Preferences is not
    // accepted, and the next check shows that it gives no name even when nothing better exists.
    EXPECT_EQ(OperaPreferencesEdit::preferencesFileName({QStringLiteral("Opera Preferences"),
                                                         QStringLiteral("operaprefs.ini")}),
              QStringLiteral("operaprefs.ini"));
    EXPECT_EQ(OperaPreferencesEdit::preferencesFileName({QStringLiteral("Opera Preferences"),
                                                         QStringLiteral("bookmarks.adr")}),
              QString());
}

TEST(OperaPreferencesEdit, WritesTheFileBackInItsEncodingAndLineEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const platform::Dict words{{QStringLiteral("Bookmarks"), QStringLiteral("Zakładki")},
                               {QStringLiteral("ManageBookmarks"), QStringLiteral("Zarządzaj")},
                               {QStringLiteral("View"), QStringLiteral("Widok")},
                               {QStringLiteral("SortByMyOrder"), QStringLiteral("Moja kolejność")}};

    // A missing folder and a folder without a preferences file are told apart, so these two calls
    // have to come before the file is created.
    EXPECT_EQ(OperaPreferencesEdit::preWriteForOpera(folder + QStringLiteral("/missing"), words, QStringLiteral("Opera")).outcome,
              Outcome::NoFolder);
    EXPECT_EQ(OperaPreferencesEdit::preWriteForOpera(folder, words, QStringLiteral("Opera")).outcome, Outcome::NoFile);

    // Mac OS Roman text (no charset declared, not UTF-8) with CR LF line ends.
    const QByteArray before = "Opera Preferences version 2.1\r\n\r\n[User Prefs]\r\nName=Caf\x8e\r\n\r\n"
                              "[HotListWindow]\r\nSortBy=0\r\n";
    const QString path = folder + QStringLiteral("/Opera 9 Preferences");
    ASSERT_TRUE(testsupport::writeFile(path, before));
    const auto result = OperaPreferencesEdit::preWriteForOpera(folder, words, QStringLiteral("Opera"));
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.path, path);
    // Only the sort line may differ. The byte 0x8e is not valid UTF-8 on its own, so decoding or
    // saving the file in the wrong encoding would change the Name line and show up here.
    QByteArray expected = before;
    expected.replace("SortBy=0\r\n", "SortBy=-1\r\n");
    EXPECT_EQ(testsupport::readFile(path), expected);
    EXPECT_TRUE(result.caption.endsWith(QStringLiteral(": ") + path));
    EXPECT_TRUE(result.message.contains(QStringLiteral("\n\nOpera > ")));
    // The menu path is built from the words passed in, in the order Bookmarks, ManageBookmarks,
    // View, SortByMyOrder, with non-ASCII letters intact.
    EXPECT_TRUE(result.message.contains(QStringLiteral(" > Zakładki > Zarządzaj > Widok > Moja kolejność\n\n")))
        << result.message.toStdString();

    // Now set: nothing is written.
    EXPECT_EQ(OperaPreferencesEdit::preWriteForOpera(folder, words, QStringLiteral("Opera")).outcome,
              Outcome::AlreadySet);

    // A failed write leaves the file as it was.
    ASSERT_TRUE(testsupport::writeFile(path, before));
    // Declared outside the block so that the result outlives the guard that makes writes fail.
    OperaPreferencesEdit::Result failed;
    {
        // The failure is set at the rename step, late in the write, and the old bytes must still
        // be at the path afterwards.
        const testsupport::FailingWrites failing(platform::FileIO::WriteStep::Rename);
        failed = OperaPreferencesEdit::preWriteForOpera(folder, words, QStringLiteral("Opera"));
    }
    EXPECT_EQ(failed.outcome, Outcome::WriteFailed);
    EXPECT_FALSE(failed.error.isEmpty());
    // A failed run gives an error but no message, so the user is not shown instructions for a
    // change that did not happen.
    EXPECT_TRUE(failed.message.isEmpty());
    EXPECT_EQ(testsupport::readFile(path), before);
}

// Needs a name of its own because GoogleTest does not allow TEST and TEST_F to share one suite
// name.
class OperaPreferencesEditCollection : public CollectionTestEnv {};

TEST_F(OperaPreferencesEditCollection, EditsOnlyThisUsersOwnOperaFolder)
{
    write(home() + QStringLiteral("/.opera/bookmarks.adr"), "Opera Hotlist version 2.0\n\n");
    // The fixture's write returns the path it wrote, which is compared with the path in the result
    // below.
    const QString prefs = write(home() + QStringLiteral("/.opera/operaprefs.ini"),
                                "Opera Preferences version 2.1\n\n[HotListWindow]\nSortBy=2\n\n");
    const BrowfilePtr own = Browfile::initWithBrowservName(QStringLiteral("Opera"), QString(), 0, QString(),
                                                           QString(), QString());
    ASSERT_TRUE(own);
    const auto result = OperaPreferencesEdit::preWriteForOpera(*own);
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.path, prefs);
    EXPECT_EQ(testsupport::readFile(prefs), QByteArray("Opera Preferences version 2.1\n\n[HotListWindow]\nSortBy=-1\n\n"));

    const BrowfilePtr standalone = Browfile::initWithBrowservName(
        QStringLiteral("Opera"), QString(), Browfile::kStoreMediaStandalone, QString(), QStringLiteral("SI00001"),
        home() + QStringLiteral("/.opera/bookmarks.adr"));
    ASSERT_TRUE(standalone);
    // The bookmarks path is the same as before, yet the store is refused because it is standalone.
    // The sort line is already set by now, so AlreadySet here would mean that the preferences had
    // been looked at.
    EXPECT_EQ(OperaPreferencesEdit::preWriteForOpera(*standalone).outcome, Outcome::NotThisHome);
}
