/*
 * Checks how Firefox profiles are found through profiles.ini and how newer bookmark backups lead
 * to a warning. The profile tests write ini files below a temporary home, then ask for names and
 * folders by browser name, covering the Mac-style location and the native one. The backup tests
 * create bookmarks.html with siblings whose modification times are set by hand, because the scan
 * decides by comparing those times. The scan only builds the title and message, while the check
 * built on it also shows the alert through the CollectionServices hooks, which a test replaces to
 * play the user.
 */
#include "CollectionTestEnv.h"

#include "app/stores/FirefoxProfiles.h"

#include <QDateTime>

namespace {

// One profile is relative to the folder holding the ini file, the other has an absolute path, so
// both ways of resolving Path are covered.
const QByteArray kTwoProfiles =
    "[General]\nStartWithLastProfile=1\n\n"
    "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abcd.default\n\n"
    "[Profile1]\nName=work\nIsRelative=0\nPath=/srv/profiles/work\n";

class FirefoxProfilesTest : public CollectionTestEnv {
protected:
    QString macIni() const { return home() + QStringLiteral("/Library/Application Support/Firefox/profiles.ini"); }
    QString nativeIni() const { return home() + QStringLiteral("/.mozilla/firefox/profiles.ini"); }

    // Sets the time through an open file, as QFile::setFileTime requires. A failing ASSERT here
    // leaves just this helper, so the calling test goes on with the failure recorded.
    void setModified(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
};

TEST_F(FirefoxProfilesTest, ListsProfilesInFileOrderAndFindsTheirFolders)
{
    write(macIni(), kTwoProfiles);
    QString log;
    // The log pointer is optional; other calls in these tests leave it out.
    EXPECT_EQ(QuendleFirefoxProfileNames(QStringLiteral("Firefox"), &log),
              (QStringList{QStringLiteral("default"), QStringLiteral("work")}));
    EXPECT_TRUE(log.contains(QStringLiteral("   scanned Name=work\n")));
    EXPECT_TRUE(QuendleHasMultipleFirefoxProfiles(QStringLiteral("Firefox")));
    EXPECT_FALSE(QuendleHasMultipleFirefoxProfiles(QStringLiteral("Navigator")));

    const QString folder = home() + QStringLiteral("/Library/Application Support/Firefox");
    // A relative Path is joined to the folder of profiles.ini, while the absolute one below comes
    // back unchanged.
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("default")),
              folder + QStringLiteral("/Profiles/abcd.default"));
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("work")),
              QStringLiteral("/srv/profiles/work"));
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("missing")).isEmpty());
    // A name that only ends like a listed one is another profile.
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("ork")).isEmpty());
}

TEST_F(FirefoxProfilesTest, UnreadableOrOddFilesGiveNoProfiles)
{
    QString log;
    // No ini file has been written yet, so this covers the absent file: an empty list, with the
    // reason in the log.
    EXPECT_TRUE(QuendleFirefoxProfileNames(QStringLiteral("Firefox"), &log).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("does not exist.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not read file")));
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("default")).isEmpty());

    // A "Name=" line ending in a carriage return does not name the profile exactly.
    write(macIni(), "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=x.default\r\n");
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("default")).isEmpty());

    // Missing IsRelative counts as relative; a section's keys do not leak into the next one.
    write(macIni(), "[Profile0]\nName=a\nPath=pa\n\n[Profile1]\nName=b\nIsRelative=0\nPath=/abs/b\n");
    const QString folder = home() + QStringLiteral("/Library/Application Support/Firefox");
    // Profile a has no IsRelative and resolves below the browser's folder. Profile b's 0 applies
    // to b alone.
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("a")), folder + QStringLiteral("/pa"));
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("b")), QStringLiteral("/abs/b"));

    // A relative path that climbs out of the browser's folder names no profile.
    write(macIni(), "[Profile0]\nName=up\nIsRelative=1\nPath=../../../../.ssh\n\n"
                    "[Profile1]\nName=sneaky\nIsRelative=1\nPath=Profiles/../../Firefox2/x\n\n"
                    "[Profile2]\nName=inside\nIsRelative=1\nPath=Profiles/../p.default\n");
    // Four steps up from Library/Application Support/Firefox end above the home folder, so the
    // path is refused.
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("up")).isEmpty());
    // This one resolves to Application Support/Firefox2/x, whose text still begins with the
    // browser folder's path. A plain prefix comparison without a separator would accept it.
    EXPECT_TRUE(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("sneaky")).isEmpty());
    // The path dips out of Profiles but stays inside Firefox, so it is accepted and returned as
    // written, with its ".." still in place.
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("inside")),
              folder + QStringLiteral("/Profiles/../p.default"));
}

TEST_F(FirefoxProfilesTest, ThisSystemsOwnFolderComesFirstForThisHomeOnly)
{
    write(macIni(), "[Profile0]\nName=mac\nIsRelative=1\nPath=m\n");
    write(nativeIni(), "[Profile0]\nName=linux\nIsRelative=1\nPath=l.linux\n");
    // The two ini files are not merged: once the native one is found, the profile named mac is
    // absent from the list.
    EXPECT_EQ(QuendleFirefoxProfileNames(QStringLiteral("Firefox")), QStringList{QStringLiteral("linux")});
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("linux")),
              home() + QStringLiteral("/.mozilla/firefox/l.linux"));

    // For another user's home the Mac-style file is the one read. If the native file were taken
    // first there as well, as it is for this home, bobs would not be found.
    const QString other = root + QStringLiteral("/home/bob");
    write(other + QStringLiteral("/Library/Application Support/Firefox/profiles.ini"),
          "[Profile0]\nName=bobs\nIsRelative=1\nPath=b\n");
    write(other + QStringLiteral("/.mozilla/firefox/profiles.ini"), "[Profile0]\nName=ignored\nIsRelative=1\nPath=i\n");
    EXPECT_EQ(QuendleFirefoxProfilePath(QStringLiteral("Firefox"), QStringLiteral("bobs"), other),
              other + QStringLiteral("/Library/Application Support/Firefox/b"));
}

TEST_F(FirefoxProfilesTest, BackupNewerByMoreThanThreeSecondsWarns)
{
    // A day in the past keeps the shifted times, at most 100 seconds later, from lying in the
    // future.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    const QString folder = root + QStringLiteral("/profile");
    const QString main = write(folder + QStringLiteral("/bookmarks.html"));
    setModified(main, base);

    struct Case {
        const char *name;
        int secondsAfterMain;
        int expected;
    };
    // The first two cases bracket the limit: 2 seconds later is tolerated, 4 is reported. The
    // others are 100 seconds newer, so their names alone must keep them out.
    const Case cases[] = {
        {"bookmarks-2008-01-01.html", 2, kFirefoxParanoiaNothingFound},
        {"bookmarks-2008-01-02.html", 4, kFirefoxParanoiaWarned},
        {"bookmarks-old.txt", 100, kFirefoxParanoiaNothingFound},                // not html
        {"bookmarks-Quendle-copy.html", 100, kFirefoxParanoiaNothingFound},      // our own copy
        {"bookmarksQuendle.html", 100, kFirefoxParanoiaNothingFound},            // not "bookmarks-"
        {"Bookmarks-2008.html", 100, kFirefoxParanoiaNothingFound},              // case matters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(folder + QLatin1Char('/') + QLatin1String(c.name));
        setModified(path, base.addSecs(c.secondsAfterMain));
        QString title;
        QString message;
        EXPECT_EQ(QuendleFirefoxParanoiaScan(main, &title, &message), c.expected);
        if (c.expected == kFirefoxParanoiaWarned) {
            EXPECT_TRUE(title.contains(main));
            EXPECT_TRUE(message.contains(QStringLiteral("    bookmarks.html\n\n")));
            EXPECT_TRUE(message.contains(QLatin1String(c.name)));
        }
        // The next case has to be alone with the main file; the backup 4 seconds newer would
        // otherwise make the later cases warn too.
        QFile::remove(path);
    }
}

TEST_F(FirefoxProfilesTest, WarningListsTheNewestFifteenAndHelpAsksAgain)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    const QString folder = root + QStringLiteral("/profile");
    const QString main = write(folder + QStringLiteral("/bookmarks.html"));
    setModified(main, base);
    // Backup i is 10 * i seconds newer than the main file, so even 01 is past the limit and 20 is
    // the newest. Zero padding gives the names a fixed width.
    for (int i = 1; i <= 20; ++i)
        setModified(write(folder + QStringLiteral("/bookmarks-%1.html").arg(i, 2, 10, QLatin1Char('0'))),
                    base.addSecs(10 * i));

    QString message;
    ASSERT_EQ(QuendleFirefoxParanoiaScan(main, nullptr, &message), kFirefoxParanoiaWarned);
    const QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the main file plus fifteen backups, newest first: 20 down to 06. The five
    // oldest, 05 to 01, are dropped. Blank lines were removed by the split.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("bookmarks.html")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("bookmarks-20.html")));
    EXPECT_TRUE(lines.at(15).endsWith(QStringLiteral("bookmarks-06.html")));

    // Help (the default) opens the explanation and shows the alert again; cancel ends.
    int shown = 0;
    QList<QUrl> opened;
    CollectionServices::runAlert = [&](const QString &, const QString &, const QStringList &buttons) {
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("help"), QStringLiteral("cancel")}));
        // The return value is the index of the clicked button: 0 for help the first time, 1 for
        // cancel the second. Both hooks capture locals by reference, so they must not run after
        // this test ends.
        return ++shown == 1 ? 0 : 1;
    };
    CollectionServices::openURL = [&](const QUrl &url) { opened.append(url); };
    EXPECT_EQ(QuendleFirefoxParanoiaCheck(main), kFirefoxParanoiaWarned);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).toString().endsWith(QStringLiteral("support/FirefoxParanoia.html")));
}

TEST_F(FirefoxProfilesTest, UnreadableFolderOrMainFileGives210)
{
    EXPECT_EQ(QuendleFirefoxParanoiaCheck(root + QStringLiteral("/nowhere/bookmarks.html")), kFirefoxParanoiaUnreadable);
    // Here the folder exists but holds no main file; above, the folder itself was absent. Both
    // must give the same result.
    QDir().mkpath(root + QStringLiteral("/empty"));
    EXPECT_EQ(QuendleFirefoxParanoiaCheck(root + QStringLiteral("/empty/bookmarks.html")), kFirefoxParanoiaUnreadable);
}

}  // namespace
