// Nothing a file holds is lost: every real file of a format the application writes, opened as
// its browser's collection and edited so that every item is written again (a rename in every
// folder, a sort), is saved; readers written apart from the application's
// (tests/support/compare_saved.py: html.parser, plistlib and a small reader of Opera's
// hotlist) then find every bookmark and folder with every attribute and value of the file
// read, but for the edits and what a save changes on purpose (named there). The same holds for
// files of every attribute the formats know, unknown ones among them.
#include "DocumentTestEnv.h"
#include "support/SavedFileComparison.h"
#include "support/TestSupport.h"

#include "app/document/BmDoc.h"

#include <QDir>
#include <QFile>

namespace {

class SavedFilesKeepEverything : public DocumentTestEnv {
protected:
    // Opens a copy of file as a collection of browser, renames, sorts and saves it beside; the
    // two files are compared at the end of the test.
    void roundTrip(const QString &browser, const QString &format, const QString &file)
    {
        SCOPED_TRACE(file.toStdString());
        const QString name = QFileInfo(file).fileName();
        const QString in = root + QStringLiteral("/in/") + name;
        const QString out = root + QStringLiteral("/out/") + name;
        QDir().mkpath(root + QStringLiteral("/in"));
        QDir().mkpath(root + QStringLiteral("/out"));
        QFile::remove(in);
        QFile::remove(out);
        ASSERT_TRUE(QFile::copy(file, in));
        const auto doc = standaloneDoc(browser, in);
        ASSERT_TRUE(doc);
        backEnd().clearAnswers();
        backEnd().clearTranscript();
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        EXPECT_NE(doc->lastFetchbackOutcome(), BmDoc::FetchbackOutcome::Failed);
        testsupport::renameFirstOfEachFolder(*doc->root());
        doc->sort();
        doc->browfile()->setFilePath(out);
        doc->browfile()->setFilePathParent(root + QStringLiteral("/out"));
        ASSERT_EQ(doc->saveClose(false), 0) << transcript().toStdString();
        doc->close();
        compared << format << file << out;
    }

    QStringList compared;  // format, file read, file saved; for each file
};

}  // namespace

TEST_F(SavedFilesKeepEverything, RealFilesOfEveryFormatWritten)
{
    ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + QStringLiteral("/netscape-html"));
    struct Case {
        const char *browser, *folder, *format;
    };
    const Case cases[] = {
        {"Firefox", "/netscape-html", "html"},
        {"Safari", "/safari", "safari"},
        {"Camino", "/camino", "camino"},
        {"Opera", "/opera", "opera"},
    };
    int files = 0;
    for (const Case &c : cases) {
        const QString dir = testsupport::realworldFixturesDir() + QLatin1String(c.folder);
        for (const QString &name : QDir(dir).entryList(QDir::Files)) {
            ++files;
            roundTrip(QLatin1String(c.browser), QLatin1String(c.format), dir + QLatin1Char('/') + name);
        }
    }
    EXPECT_GE(files, 30);
    testsupport::expectSavedFilesKeepEverything(compared);
}

TEST_F(SavedFilesKeepEverything, FilesOfEveryAttribute)
{
    const QString dir = testsupport::fixturesDir() + QStringLiteral("/every-attribute");
    roundTrip(QStringLiteral("Firefox"), QStringLiteral("html"), dir + QStringLiteral("/bookmarks.html"));
    roundTrip(QStringLiteral("Safari"), QStringLiteral("safari"), dir + QStringLiteral("/Bookmarks.plist"));
    roundTrip(QStringLiteral("Camino"), QStringLiteral("camino"), dir + QStringLiteral("/camino-bookmarks.plist"));
    roundTrip(QStringLiteral("Opera"), QStringLiteral("opera"), dir + QStringLiteral("/bookmarks.adr"));

    // OmniWeb's three files, saved into another folder: the hand-made ones, and the same with
    // attributes on anchors and lists that the store does not know.
    for (const QString &from : {testsupport::fixturesDir() + QStringLiteral("/omniweb"),
                                dir + QStringLiteral("/omniweb")}) {
        SCOPED_TRACE(from.toStdString());
        const QString in = root + QStringLiteral("/omniweb-in-%1").arg(from.size()),
                      out = root + QStringLiteral("/omniweb-out-%1").arg(from.size());
        QDir().mkpath(in);
        for (const QString &name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, in + QLatin1Char('/') + name));
        const auto omniWeb = standaloneDoc(QStringLiteral("OmniWeb"), in);
        ASSERT_EQ(omniWeb->loadBookmarksFile(), 0) << transcript().toStdString();
        testsupport::renameFirstOfEachFolder(*omniWeb->root());
        omniWeb->sort();
        omniWeb->browfile()->setFilePathParent(out);
        omniWeb->browfile()->refreshOmniWebFilePaths();
        ASSERT_EQ(omniWeb->saveClose(false), 0) << transcript().toStdString();
        omniWeb->close();
        for (const char *name : {"Favorites.html", "Bookmarks.html", "Published.html"})
            compared << QStringLiteral("html") << from + QLatin1Char('/') + QLatin1String(name)
                     << out + QLatin1Char('/') + QLatin1String(name);
    }
    testsupport::expectSavedFilesKeepEverything(compared);
}
