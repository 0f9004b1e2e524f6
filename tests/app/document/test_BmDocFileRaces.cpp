// Another program writes a collection's file while it is loaded or saved: what it wrote is
// never written over. A writer thread replaces the file the moment the load has read it (the
// tree is still being made) or the moment the save has begun its temporary file (the tree is
// still being written); the save that follows must keep the other program's bookmark.

#include "DocumentTestEnv.h"
#include "support/TestSupport.h"

#include "app/document/BmDoc.h"
#include "app/document/BmDocPolicy.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const QByteArray kTheirs = "http://written-by-another-program.example/";

// A Netscape-style file of n bookmarks in a few folders (big enough that reading it into a
// tree, or writing one, takes a while); with theirs, one more bookmark at the end.
QByteArray bigFile(int n, bool theirs)
{
    QByteArray b = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    for (int f = 0; f < 10; ++f) {
        b += "    <DT><H3>Folder " + QByteArray::number(f) + "</H3>\n    <DL><p>\n";
        for (int i = n / 10; i > 0; --i)
            b += "        <DT><A HREF=\"http://site" + QByteArray::number(f * n + i) + ".example/\">Site "
                + QByteArray::number(i) + "</A>\n";
        b += "    </DL><p>\n";
    }
    if (theirs)
        b += "    <DT><A HREF=\"" + kTheirs + "\">Theirs</A>\n";
    return b + "</DL><p>\n";
}

// A thread that waits for an event of the folder (mask, on a name that passes accept), then
// renames its prepared file over the collection's file at once.
class Racer {
public:
    Racer(const QString &target, const QByteArray &contents, uint32_t mask,
          std::function<bool(const QByteArray &)> accept)
        : target_(QFile::encodeName(target)), prepared_(target_ + ".racer")
    {
        testsupport::writeFile(QFile::decodeName(prepared_), contents);
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const QByteArray folder = target_.left(target_.lastIndexOf('/'));
        inotify_add_watch(fd_, folder.constData(), mask);
        thread_ = std::thread([this, accept = std::move(accept)] {
            alignas(inotify_event) char buffer[4096];
            while (!stop_.load()) {
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n <= 0) {
                    std::this_thread::yield();
                    continue;
                }
                for (ssize_t at = 0; at < n;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    at += ssize_t(sizeof(inotify_event) + event->len);
                    if (event->len && accept(QByteArray(event->name))) {
                        ::rename(prepared_.constData(), target_.constData());
                        fired_ = true;
                        return;
                    }
                }
            }
        });
    }
    ~Racer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool fired() const { return fired_.load(); }

private:
    QByteArray target_, prepared_;
    int fd_ = -1;
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread thread_;
};

class BmDocFileRacesTest : public DocumentTestEnv {};

}  // namespace

TEST_F(BmDocFileRacesTest, AFileReplacedWhileTheLoadMakesItsTreeIsNotWrittenOver)
{
    const QString path = write(root + QStringLiteral("/Bookmarks.html"), bigFile(30000, false));
    const auto doc = standaloneDoc(QStringLiteral("Firefox"), path);
    ASSERT_TRUE(doc);
    {
        // The read has closed the file: the tree is made from what was read.
        const Racer racer(path, bigFile(30000, true), IN_CLOSE_NOWRITE,
                          [](const QByteArray &name) { return name == "Bookmarks.html"; });
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return racer.fired(); }));
    }
    doc->sort();
    backEnd().queueAnswer(0);  // the file changed: cancel
    EXPECT_NE(doc->saveClose(false), 0);
    EXPECT_TRUE(transcript().contains(QLatin1String("bookmarksFileConflict"))) << transcript().toStdString();
    EXPECT_TRUE(testsupport::readFile(path).contains(kTheirs));
}

// A change seen as the save puts its file in place is the same conflict as one seen before the
// save: the user is asked, and nothing is written over unless they say so; nobody to ask (the
// watcher), the save fails and keeps the other program's file.
TEST_F(BmDocFileRacesTest, AFileReplacedWhileTheSaveWritesIsAskedAboutAndKeptUnlessWrittenOver)
{
    struct Case {
        const char *what;
        int answer;  // to the conflict question; -2: nobody to ask
        int result;
        bool theirsKept;
    };
    const Case cases[] = {
        {"cancel", 0, BmDoc::kSaveConflictCancelled, true},
        {"write", 1, 0, false},
        {"nobody to ask", -2, BmDoc::kSaveFileChangedSinceRead, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(root + QStringLiteral("/Bookmarks.html"), bigFile(30000, false));
        const auto doc = standaloneDoc(QStringLiteral("Firefox"), path);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        doc->sort();
        backEnd().clearTranscript();
        if (c.answer >= 0)
            backEnd().queueAnswer(c.answer);
        else
            BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());
        int result = 0;
        {
            // The save has made its temporary file: the new text is still being written.
            const Racer racer(path, bigFile(30000, true), IN_CREATE,
                              [](const QByteArray &name) { return name.startsWith(".Bookmarks.html.quendle-save."); });
            result = doc->saveClose(false);
            ASSERT_TRUE(testsupport::waitUntil([&] { return racer.fired(); }));
        }
        BmDocPolicy::install(nullptr);
        EXPECT_EQ(result, c.result) << transcript().toStdString();
        EXPECT_EQ(transcript().contains(QLatin1String("bookmarksFileConflict")), c.answer >= 0)
            << transcript().toStdString();
        EXPECT_EQ(testsupport::readFile(path).contains(kTheirs), c.theirsKept);
        if (c.answer < 0) {
            EXPECT_TRUE(doc->isDocumentEdited());
        }
        // Only the collection's file is left in the folder: the save's temporary file went.
        QStringList left = QDir(root).entryList({QStringLiteral("*Bookmarks.html*")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QStringLiteral("Bookmarks.html")});
        doc->close();
    }
}

// A collection never read nor written finds a file at its place when it is saved (one another
// program made since): the user is asked, and Cancel keeps that file.
TEST_F(BmDocFileRacesTest, AFileThatAppearedWhereANewCollectionGoesIsAskedAbout)
{
    const QString path = root + QStringLiteral("/appeared.html");
    const auto doc = docWithTree(standaloneDoc(QStringLiteral("Firefox"), path)->browfile(), [](const BmItemPtr &r) {
        add(r, BmItem::Bookmark, QStringLiteral("mine"), QStringLiteral("http://mine.example/"));
    });
    write(path, bigFile(10, true));
    backEnd().clearTranscript();
    backEnd().queueAnswer(0);
    EXPECT_EQ(doc->saveClose(false), int(BmDoc::kSaveConflictCancelled)) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QLatin1String("bookmarksFileConflict"))) << transcript().toStdString();
    EXPECT_TRUE(testsupport::readFile(path).contains(kTheirs));
}

// OmniWeb's three files are looked at as one collection: one of them changed after the load,
// or replaced while the save writes them, is asked about, and Cancel keeps what the other
// program wrote.
TEST_F(BmDocFileRacesTest, AnOmniWebFileChangedAfterTheLoadIsNotWrittenOver)
{
    for (const bool whileSaving : {false, true}) {
        SCOPED_TRACE(whileSaving ? "while the save writes" : "before the save");
        const QString folder = omniWebCopy(whileSaving ? QStringLiteral("omniweb-racing") : QStringLiteral("omniweb"));
        const auto doc = standaloneDoc(QStringLiteral("OmniWeb"), folder);
        ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
        doc->sort();
        const QString favorites = folder + QStringLiteral("/Favorites.html");
        const QByteArray theirs = testsupport::readFile(favorites) + "\n";
        backEnd().clearTranscript();
        backEnd().queueAnswer(0);  // cancel
        int result = 0;
        if (whileSaving) {
            const Racer racer(favorites, theirs, IN_CREATE,
                              [](const QByteArray &name) { return name.startsWith(".Favorites.html.quendle-save."); });
            result = doc->saveClose(false);
            ASSERT_TRUE(testsupport::waitUntil([&] { return racer.fired(); }));
        } else {
            write(favorites, theirs);
            result = doc->saveClose(false);
        }
        EXPECT_EQ(result, int(BmDoc::kSaveConflictCancelled)) << transcript().toStdString();
        EXPECT_TRUE(transcript().contains(QLatin1String("bookmarksFileConflict"))) << transcript().toStdString();
        EXPECT_EQ(testsupport::readFile(favorites), theirs);
        doc->close();
    }
}

// A save of OmniWeb's three files cut short between its renames is finished by the next load:
// the reader sees all the new files, never some old and some new.
TEST_F(BmDocFileRacesTest, AnOmniWebSaveCutShortIsCompletedBeforeTheNextRead)
{
    const QString folder = omniWebCopy(QStringLiteral("omniweb"));
    const QString names[] = {QStringLiteral("Favorites.html"), QStringLiteral("Bookmarks.html")};
    // What a save leaves when killed after its first rename: the record, the second file's
    // new text still under its temporary name.
    QByteArray newTexts[2];
    for (int i = 0; i < 2; ++i)
        newTexts[i] = testsupport::readFile(folder + QLatin1Char('/') + names[i]).replace("</DL>", "</DL>\n");
    write(folder + QLatin1Char('/') + names[0], newTexts[0]);
    const QString temp = QLatin1Char('.') + names[1] + QStringLiteral(".quendle-save.Ab12Cd");
    write(folder + QLatin1Char('/') + temp, newTexts[1]);
    write(folder + QStringLiteral("/.quendle-commit"),
          (QLatin1Char('.') + names[0] + QStringLiteral(".quendle-save.Zz99Yy\t") + names[0] + QLatin1Char('\n') + temp
           + QLatin1Char('\t') + names[1] + QStringLiteral("\n.x.quendle-save.000000\t../escape\n"))
              .toUtf8());

    platform::FileIO::completeGroupCommit(folder);
    EXPECT_EQ(testsupport::readFile(folder + QLatin1Char('/') + names[1]), newTexts[1]);
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Bookmarks.html"), QStringLiteral("Favorites.html"),
                                 QStringLiteral("History.plist"), QStringLiteral("Published.html")}));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escape")));
}
