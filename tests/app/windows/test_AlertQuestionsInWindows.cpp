// The document's questions in the shared alert's real window, as a person meets them while a
// collection opens or saves: each shows its own texts and buttons (not the progress display it
// interrupted) and the keys answer it.
#include "../document/DocumentTestEnv.h"
#include "support/AlertWindowAnswers.h"
#include "support/SleepCopy.h"
#include "support/TestSupport.h"

#include "app/document/BmDoc.h"
#include "app/stores/CollectionServices.h"
#include "framework/KxProcesses.h"

#include <QDir>
#include <QProcess>

#include <signal.h>

namespace {

// A small bookmark file with a single link, enough for a load to succeed and leave a root.
const QByteArray kFirefoxFile = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n"
                                "<DL><p>\n    <DT><A HREF=\"http://one.example/\">One</A>\n</DL><p>\n";

// Adds to the document world a process that passes for a running browser, and the check of a
// question's parts that the first two tests share.
class AlertQuestionsInWindows : public DocumentTestEnv {
protected:
    void TearDown() override
    {
        // The process is killed and waited for, so it does not outlive its test.
        if (browser_.state() != QProcess::NotRunning) {
            browser_.kill();
            browser_.waitForFinished();
        }
        // The lookup is global and would otherwise still answer with this test's path in the next
        // one.
        KxSetExecutableNamesForBundleIdentifierLookup({});
        DocumentTestEnv::TearDown();
    }
    // This user's Firefox collection, and a process that passes for Firefox running.
    BrowfilePtr firefoxRunning()
    {
        // IsRelative=1 makes Path=p a folder beside profiles.ini. The profile is in place before
        // the record is asked for.
        write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
              "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
        const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Firefox"), QString());
        EXPECT_TRUE(record);
        // EXPECT does not stop, and ASSERT cannot be used in a function that returns a value, so
        // null goes back and the caller asserts on it.
        if (!record)
            return nullptr;
        write(record->filePath(), kFirefoxFile);
        const QString executable = root + QStringLiteral("/bin/firefox");
        QDir().mkpath(root + QStringLiteral("/bin"));
        EXPECT_TRUE(testsupport::copySleepTo(executable));
        // Both lookups answer with the copied executable whatever identifier they are given. The
        // path is captured by value because the lambdas outlive this call.
        CollectionServices::applicationPathForBundleIdentifier = [executable](const QString &) { return executable; };
        KxSetExecutableNamesForBundleIdentifierLookup([executable](const QString &) { return QStringList{executable}; });
        browser_.start(executable, {QStringLiteral("60")});
        // Waits until the process exists, so that a load right after this finds it running.
        EXPECT_TRUE(browser_.waitForStarted());
        return record;
    }
    // Looks only at the first question shown. A failed ASSERT here leaves this helper, not the
    // test that called it.
    static void expectOwnPartsOnly(const testsupport::AlertWindowAnswers &answers, int buttons)
    {
        EXPECT_EQ(answers.unanswerable, 0) << "a question showed no button to answer it";
        ASSERT_FALSE(answers.shown.isEmpty());
        const testsupport::ShownQuestion &q = answers.shown.front();
        EXPECT_EQ(q.buttons.size(), buttons) << q.buttons.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(q.progressBar) << "the progress display's bar stayed in the question";
        // A title or a text is enough; only a question with neither fails.
        EXPECT_FALSE(q.title.isEmpty() && q.text.isEmpty());
    }

    QProcess browser_;
};

}  // namespace

// Opening a collection while its browser runs: "Don't Load" by Escape, "Load Anyway" by
// Return.
TEST_F(AlertQuestionsInWindows, LoadingWhileTheBrowserRunsAsksWithItsButtons)
{
    const BrowfilePtr record = firefoxRunning();
    ASSERT_TRUE(record);
    {
        // The answers are set up before the load, which asks its question before it returns. The
        // block ends them before the next set with another key begins.
        testsupport::AlertWindowAnswers answers({Qt::Key_Escape});
        const auto doc = BmDoc::bmDocWithBrowfile(record);
        EXPECT_EQ(doc->loadBookmarksFile(), int(BmDoc::kLoadBrowserStillRunning));
        expectOwnPartsOnly(answers, 3);
    }
    {
        testsupport::AlertWindowAnswers answers({Qt::Key_Return});
        // A new document from the same record; the process still runs, so the same question comes
        // up again and this time the load goes through.
        const auto doc = BmDoc::bmDocWithBrowfile(record);
        EXPECT_EQ(doc->loadBookmarksFile(), 0);
        expectOwnPartsOnly(answers, 3);
        EXPECT_TRUE(doc->root());
        doc->close();
    }
}

// Saving a file that changed on disk since it was read: Write by Return writes it.
TEST_F(AlertQuestionsInWindows, SavingAFileChangedOnDiskAsksWithItsButtons)
{
    const QString path = write(root + QStringLiteral("/bookmarks.html"), kFirefoxFile);
    const auto doc = standaloneDoc(QStringLiteral("Firefox"), path);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    // The document gets a change of its own, so the check at the end that it is no longer edited
    // has something to show.
    doc->sort();
    doc->incrementMyChangeCount();
    // The extra newline makes the file differ in content and size from what was read.
    QFile file(write(path, kFirefoxFile + "\n"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A time 60 seconds ahead keeps the change visible even if both writes fall within one tick of
    // the file system's clock. Setting it needs an open file, and ReadWrite opens it without
    // emptying it.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // Set up only after the load, so the first question recorded is the one asked by the save.
    testsupport::AlertWindowAnswers answers({Qt::Key_Return});
    EXPECT_EQ(doc->saveClose(false), 0);
    expectOwnPartsOnly(answers, 3);
    EXPECT_FALSE(doc->isDocumentEdited());
    doc->close();
}

// A file that fails its read-back test (a stray string among a folder's children): every
// question of the repair shows buttons that answer it.
TEST_F(AlertQuestionsInWindows, AReadBackFailureAsksWithItsButtons)
{
    // The array of children starts with a plain string where a dictionary belongs; the bookmark
    // after it is well formed.
    const QString path = write(root + QStringLiteral("/Bookmarks.plist"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n<dict>\n\t<key>Children</key>\n\t<array>\n"
                               "\t\t<string>stray</string>\n\t\t<dict>\n\t\t\t<key>URIDictionary</key>\n\t\t\t<dict>\n"
                               "\t\t\t\t<key>title</key>\n\t\t\t\t<string>One</string>\n\t\t\t</dict>\n"
                               "\t\t\t<key>URLString</key>\n\t\t\t<string>http://one.example/</string>\n"
                               "\t\t\t<key>WebBookmarkType</key>\n\t\t\t<string>WebBookmarkTypeLeaf</string>\n"
                               "\t\t</dict>\n\t</array>\n\t<key>Title</key>\n\t<string></string>\n"
                               "\t<key>WebBookmarkFileVersion</key>\n\t<integer>1</integer>\n"
                               "\t<key>WebBookmarkType</key>\n\t<string>WebBookmarkTypeList</string>\n"
                               "</dict>\n</plist>\n");
    const auto doc = standaloneDoc(QStringLiteral("Safari"), path);
    // The number of questions is not fixed here, so several Escapes are supplied.
    testsupport::AlertWindowAnswers answers({Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Escape});
    // The result is not looked at: the test is about the questions, not about how the repair ends.
    doc->loadBookmarksFile();
    EXPECT_EQ(answers.unanswerable, 0) << "a question showed no button to answer it";
    // Without this the loop below would pass with no question shown at all.
    ASSERT_FALSE(answers.shown.isEmpty());
    // Every question is checked here, not just the first, and without an expected number of
    // buttons, since the questions may differ.
    for (const testsupport::ShownQuestion &q : answers.shown) {
        EXPECT_FALSE(q.buttons.isEmpty());
        EXPECT_FALSE(q.progressBar) << q.title.toStdString();
    }
    doc->close();
}
