// The document's commands: the queued duplicate search and the Fix Duplicates rule while it
// waits, the child windows' entry points, the menu rules and the information text.

#include "DocumentTestEnv.h"

#include "app/document/BmDocMenuRules.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"

#include <QCoreApplication>

#include <deque>

using platform::Value;

namespace {

// A main window whose task queue runs a task only when the test says so.
struct QueueWindow : BmMainWindow {
    // Tasks run in the order they were queued, one for each call of runNext, so a test can look at
    // the document between queueing and running.
    std::deque<std::function<void()>> tasks;
    QStringList calls;
    void queueInvocation(std::function<void()> task, const QString &verb) override
    {
        tasks.push_back(std::move(task));
        calls << "queue " + verb;
    }
    void setBusy(bool busy) override { calls << QStringLiteral("busy %1").arg(busy); }
    void clearProgress() override { calls << "clear"; }
    // Needs at least one queued task. The task is taken off the queue before it runs, so one that
    // queues more work while running finds the queue in a consistent state.
    void runNext()
    {
        auto task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
};

struct ChildWindow : BmDocWindow {
    QString name;
    // Points at the main window's list, so calls to all the windows land in one sequence and their
    // relative order can be compared. Not owned: the main window must outlive its use.
    QStringList *calls;
    bool visible = false;
    bool isVisible() const override { return visible; }
    void showWindow() override
    {
        visible = true;
        *calls << "show " + name;
    }
    void updateWindow() override { *calls << "update " + name; }
};

class BmDocCommandsTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        savedLauncher = Dupes::workerLauncher();
        // Runs the search inline on the calling thread, so its work is done when the launcher
        // returns and the tests need no waiting or timing. The launcher is a process-wide setting,
        // hence the saved copy put back in TearDown.
        Dupes::workerLauncher() = [](std::function<void()> work) { work(); };
        // Each document made in a test gets this same window, so their queued tasks and logged
        // calls are shared.
        BmWindowServices::mainWindowMaker() = [this](BmDoc &) { return window; };
        // Each maker function returns a reference to a replaceable hook, so one loop can install
        // all three, pairing every hook with the name its window logs.
        for (auto [maker, name] : {std::pair{&BmWindowServices::dupesWindowMaker, "dupes"},
                                   std::pair{&BmWindowServices::fixManualWindowMaker, "fixManual"},
                                   std::pair{&BmWindowServices::verifyReportWindowMaker, "report"}}) {
            // The name is captured by value because the loop variable is gone when the hook is
            // called. Capturing this ties the hook to the fixture, so TearDown has to clear it.
            maker() = [this, name = QString::fromLatin1(name)](BmDoc &) {
                auto w = std::make_shared<ChildWindow>();
                w->name = name;
                w->calls = &window->calls;
                children.push_back(w);
                return w;
            };
        }
    }
    void TearDown() override
    {
        // Documents are closed first, while the window and the hooks they may still use are in
        // place.
        closeDocs();
        Dupes::workerLauncher() = savedLauncher;
        BmWindowServices::mainWindowMaker() = nullptr;
        BmWindowServices::dupesWindowMaker() = nullptr;
        BmWindowServices::fixManualWindowMaker() = nullptr;
        BmWindowServices::verifyReportWindowMaker() = nullptr;
        DocumentTestEnv::TearDown();
    }
    // A document of the browser with: bar[a, a again, F[b]] menu[c].
    std::shared_ptr<BmDoc> makeDoc(const QString &browser)
    {
        // Just one address occurs twice, both times in the bar, so a search of this tree finds
        // exactly one pair. The bookmarks b and c have addresses of their own.
        auto doc = docWithTree(Browfile::browfileEasyBuiltinWithBrowservName(browser, QString()),
                               [](const BmItemPtr &root) {
                                   BmItemPtr bar = add(root, BmItem::Bar, "bar");
                                   BmItemPtr menu = add(root, BmItem::Menu, "menu");
                                   add(bar, BmItem::Bookmark, "a", "http://a.example/");
                                   add(bar, BmItem::Bookmark, "a again", "http://a.example/");
                                   add(add(bar, BmItem::Folder, "F"), BmItem::Bookmark, "b", "http://b.example/");
                                   add(menu, BmItem::Bookmark, "c", "http://c.example/");
                               });
        // Asks for the main window now, so that the maker hook is used before any command runs.
        // The returned controller is not needed here.
        doc->mainWindowController();
        return doc;
    }
    // Handling one event can post another, so a single pass might stop short of the search's
    // report. Twenty passes give such chains room to finish.
    static void drainEvents()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // value() throws when the rules have no opinion on the action, so a misspelt or unhandled
    // action fails the test instead of passing as disabled.
    bool enabled(BmDoc &doc, const char *action) { return validateMenuItem(doc, QString::fromLatin1(action)).value(); }

    Dupes::WorkerLauncher savedLauncher;
    std::shared_ptr<QueueWindow> window = std::make_shared<QueueWindow>();
    std::vector<std::shared_ptr<ChildWindow>> children;
};

}  // namespace

TEST_F(BmDocCommandsTest, FixDuplicatesStaysOffFromAnalyzeUntilTheSearchReports)
{
    const auto doc = makeDoc("Safari");
    EXPECT_EQ(doc->messageYouGotDupes(), "youHave 0 pairOfDuplicateBookmarks.");
    EXPECT_FALSE(enabled(*doc, "fixDupes")) << "no finder yet";
    EXPECT_FALSE(doc->hasDupes()) << "the question makes no finder";

    doc->analyze();
    EXPECT_FALSE(enabled(*doc, "fixDupes")) << "queued: busy";
    doc->analyze();
    ASSERT_EQ(window->tasks.size(), 2u) << "a second search is queued behind the first";
    EXPECT_EQ(window->calls, QStringList({"queue analyzing", "queue analyzing"}));

    // Runs only the first search. Its work is done inline, and the events drained next let the
    // report arrive before the count is read.
    window->runNext();
    drainEvents();
    EXPECT_EQ(doc->nDupes(), 1);
    EXPECT_TRUE(window->calls.contains("busy 0"));
    EXPECT_FALSE(doc->uiManager()->analysisIsStale());
    EXPECT_TRUE(enabled(*doc, "fixDupes"));

    // The second search, queued before the first reported, makes the finder busy again only
    // when it starts; afterwards Fix Duplicates is back.
    window->runNext();
    drainEvents();
    EXPECT_TRUE(enabled(*doc, "fixDupes"));
    EXPECT_EQ(doc->messageYouGotDupes(), "youHave 1 pairOfDuplicateBookmarks.");

    // Analyze is off while the duplicates window is up.
    EXPECT_TRUE(enabled(*doc, "analyze"));
    doc->fixDupes();
    EXPECT_FALSE(enabled(*doc, "analyze"));
}

TEST_F(BmDocCommandsTest, ChildWindowsOpenFromTheirCommands)
{
    const auto doc = makeDoc("Safari");
    doc->fixDupes();
    doc->showReport();
    doc->fixManual();  // nothing to fix by hand: no window
    // Each command that opens a window also clears the progress display. The manual fix leaves no
    // entry at all, which shows that it stopped before making a window.
    EXPECT_EQ(window->calls, QStringList({"show dupes", "clear", "show report", "clear"}));

    // The first child of the root is the bar and its first child is the bookmark a. The code 404
    // gives the manual fix something to show.
    doc->root()->children().front()->children().front()->setCode(Value(404));
    window->calls.clear();
    doc->fixManual();
    doc->updateViews();
    // The windows were opened in the order dupes, report, fixManual, yet the update order differs:
    // it is set by updateViews, not by the order of opening.
    EXPECT_EQ(window->calls, QStringList({"show fixManual", "update fixManual", "update dupes", "update report"}));
}

TEST_F(BmDocCommandsTest, MenuRules)
{
    const auto safari = makeDoc("Safari");
    const auto google = makeDoc("Google");
    const auto delicious = makeDoc("Delicious");

    // One row per action, with the expected state for each of the three documents. The rows
    // describe fresh documents, so they must be checked before the sort below changes the Safari
    // one.
    struct Case {
        const char *action;
        bool safari, google, delicious;
    } cases[] = {
        {"viewOnline", false, true, true},
        {"saveDocumentAs", true, false, false},
        {"setDisplayHierarchy", true, false, false},
        {"analyze", true, false, false},  // both services drop duplicates themselves
        {"inspector", true, true, true},
        {"revertDocumentToSaved", true, true, true},
        {"saveDocument", false, false, false},
        {"verify", true, true, true},
        {"showReport", false, false, false},
        {"fixAuto", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(enabled(*safari, c.action), c.safari) << c.action;
        EXPECT_EQ(enabled(*google, c.action), c.google) << c.action;
        EXPECT_EQ(enabled(*delicious, c.action), c.delicious) << c.action;
    }
    // An empty result differs from false: it leaves the decision to someone else, while false
    // turns the item off.
    EXPECT_FALSE(validateMenuItem(*safari, "paste").has_value()) << "not the document's rule";

    // Sort: on while stale in the folder display; off once sorted, and in the flat list.
    safari->sort();
    EXPECT_FALSE(enabled(*safari, "sort"));
    // Saving was off in the table above. Sorting counts as a change, so it is now on.
    EXPECT_TRUE(enabled(*safari, "saveDocument"));
    // The leading true makes the sort stale again, which brings the command back. The flat list
    // then turns it off even though the sort is still stale.
    safari->uiManager()->tellTreeModified(true, false, false, false, false, false);
    EXPECT_TRUE(enabled(*safari, "sort"));
    safari->setDisplayHierarchy(false);
    EXPECT_FALSE(enabled(*safari, "sort"));
}

TEST_F(BmDocCommandsTest, DocumentInformationNamesEachFileOfTheCollection)
{
    const QString folder = root + QStringLiteral("/ow");
    const auto doc = BmDoc::bmDocWithBrowfile(Browfile::initWithBrowservName(
        "OmniWeb", QString(), Browfile::kStoreMediaStandalone, QString(), QString(), folder));
    ASSERT_TRUE(doc);
    // Registered by hand so that closeDocs in TearDown reaches this document, which makeDoc did
    // not create.
    docs.push_back(doc);
    BmItemPtr r = BmItem::bmItemNodeType(BmItem::Root);
    add(add(r, BmItem::Bar, "Favorites"), BmItem::Bookmark, "a", "http://a.example/");
    add(r, BmItem::Menu, "Bookmarks");
    add(r, BmItem::Shared, "Shared");
    doc->setTreeWithRoot(r, false);

    const QString text = doc->documentInfoText();
    const std::pair<const char *, QString> files[] = {{"Favorites", doc->store()->filePathBar()},
                                                      {"Bookmarks", doc->store()->filePathMenu()},
                                                      {"Shared", doc->store()->filePathShared()}};
    for (const auto &[name, path] : files) {
        // The expected line is built from the path itself, so an empty path could match an equally
        // empty line. It has to be ruled out separately.
        EXPECT_FALSE(path.isEmpty()) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("filePath (%1): %2\n").arg(QLatin1String(name), path)))
            << name << "\n" << text.toStdString();
    }
    // The bar, menu and shared nodes are not counted as folders, hence 0 folders with a single
    // bookmark.
    EXPECT_TRUE(text.startsWith("contains: 0 folders, 1 bookmark\n\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n\nfileFormat: OmniWeb")) << text.toStdString();

    doc->documentInfo();
    EXPECT_TRUE(transcript().contains("fileFormat: OmniWeb")) << transcript().toStdString();
}
