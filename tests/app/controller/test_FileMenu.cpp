// The File menu as a person uses it, on the offscreen platform with real windows: Open... and
// Save As... through their panels (the tests answer them), New empty document of each format,
// Revert to Saved, Open Recent, and the enabling of the document commands.

#include "AppControllerTestEnv.h"

#include "app/document/BmTreeEditor.h"
#include "app/document/BmWindowServices.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QRegularExpression>

namespace {

// Works the File and Edit menus against real main windows, with the open and save panels replaced
// by hooks that return whatever the test put in the fixture's fields. A test sets the panel answer
// first, then chooses an item by its action name; the menus are validated, the action runs, the
// hook reads the answer, and the test examines the document, its file and its window. Edits go
// through the controller's tree editor, so they count as changes and can be undone. Tests that
// compare contents flatten the tree to text before and after a round trip through the disk.
class FileMenuTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        // Returning from the base SetUp does not stop this one, so a skip requested there has to
        // be checked before anything is launched.
        if (IsSkipped())
            return;
        // Has to precede the opening of any document, since the tests cast each document's window
        // controller to MainWindowController.
        MainWindowController::installAsMainWindowMaker();
        setNotFirstRun();
        launch();
        // The answer is read when the panel is asked for, not now, so a test can change it between
        // two uses.
        ApplicationController::openPanel() = [this](const QStringList &extensions) {
            panelExtensions = extensions;
            return panelAnswer;
        };
        // An answer ending in "/" is a folder: the file takes the suggested name there.
        BmWindowServices::savePanel() = [this](BmDoc &, const QString &suggested) {
            // Every request adds one name, which lets a test check that the panel was asked
            // exactly once.
            suggestedNames << suggested;
            // For an answer of "/new/A/" and a suggestion of "/tmp/b.html" the result is
            // "/new/A/b.html": only the last part of the suggestion is used.
            if (savePanelAnswer.endsWith(QLatin1Char('/')))
                return savePanelAnswer + QFileInfo(suggested).fileName();
            return savePanelAnswer;
        };
    }
    void TearDown() override
    {
        // Loops over a copy, because closing a document changes the list of open ones; the copy
        // also keeps each document alive during its close.
        for (const auto &doc : std::vector<std::shared_ptr<BmDoc>>(openDocs()))
            doc->close();
        // Lets events posted by the closing run before the window maker is taken away.
        QCoreApplication::processEvents();
        BmWindowServices::mainWindowMaker() = nullptr;
        // The hook captured this fixture, so it must not outlast it.
        ApplicationController::openPanel() = nullptr;
        AppControllerTestEnv::TearDown();
    }

    // Chooses a menu item as the user does: its menu opens (and enables it) first.
    bool choose(const QString &actionName)
    {
        // A missing item is reported as a test failure, while a disabled one only returns false,
        // which a caller may expect.
        QAction *a = item(actionName);
        if (!a) {
            ADD_FAILURE() << "no item " << actionName.toStdString();
            return false;
        }
        // The enabled state may be left over from before the last edit, so it is refreshed before
        // it is read.
        controller->validateAllMenuItems();
        if (!a->isEnabled())
            return false;
        a->trigger();
        // Work that the action posts to the event loop is finished before the caller looks at the
        // result.
        QCoreApplication::processEvents();
        return true;
    }
    bool enabled(const QString &actionName)
    {
        controller->validateAllMenuItems();
        QAction *a = item(actionName);
        // A missing item also counts as not enabled, so a misspelt action name would pass a check
        // that expects false.
        return a && a->isEnabled();
    }
    // Adds a bookmark at the top of the collection, as an undoable edit.
    void addBookmark(BmDoc &doc, const QString &name)
    {
        // The bookmarks bar is preferred when the collection has one. There index 0 is the top; in
        // the root the document gives the first index where an insertion is allowed.
        BmItemPtr parent = doc.root();
        if (BmItemPtr bar = doc.bookmarksBar())
            parent = bar;
        BmItemPtr bookmark = BmItem::bmItemNodeType(BmItem::Bookmark);
        bookmark->setName(platform::Value(name));
        bookmark->setUrl(platform::Value(QStringLiteral("http://added.example/")));
        const int index = parent == doc.root() ? doc.minIndexForInsertionIntoRoot() : 0;
        controller->treeEditor()->parentingAction(0, {bookmark}, {parent}, {index});
        QCoreApplication::processEvents();
    }
    std::shared_ptr<BmDoc> openFromPanel(const QString &path)
    {
        // Set before choosing, because the panel hook reads it while the action runs. If the item
        // is disabled the result is null.
        panelAnswer = {path};
        if (!choose(QStringLiteral("openDocument:")))
            return {};
        return QuendleDocumentController::sharedDocumentController().currentBookmarksDocument();
    }
    std::shared_ptr<BmDoc> reopen(const QString &path)
    {
        return QuendleDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path);
    }
    static bool treeHas(const BmDoc &doc, const QString &name)
    {
        // This looks for a piece of text in the whole flattened tree, so a name that is part of
        // another one also matches. Tests need names that are unlikely to occur otherwise.
        return doc.root() && flattenTree(*doc.root()).join(QLatin1Char('\n')).contains(name);
    }

    QStringList panelAnswer;
    QStringList panelExtensions;
    // A full path is used as it is; one ending in a slash names only the folder.
    QString savePanelAnswer;
    QStringList suggestedNames;
};

}  // namespace

TEST_F(FileMenuTest, OpenEditSaveAsAndReopenNetscapeAndOperaFiles)
{
    struct Case {
        const char *fixture;
        const char *browser;
    };
    for (const Case &c : {Case{"/netscape-html/firefox46-export-nested.html", "Firefox"},
                          Case{"/opera/opera10-profile-pl.bookmarks.adr", "Opera"}}) {
        SCOPED_TRACE(c.fixture);
        const QString name = QFileInfo(QLatin1String(c.fixture)).fileName();
        // Works on a copy under the test's own root, so the fixture stays untouched and can serve
        // as the reference for the comparison after Save As.
        const QString path = write(root + QStringLiteral("/docs/") + name,
                                   testsupport::readFile(testsupport::realworldFixturesDir() + QLatin1String(c.fixture)));
        const auto doc = openFromPanel(path);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->browservName(), QLatin1String(c.browser));
        EXPECT_TRUE(panelExtensions.contains(QStringLiteral("html")) && panelExtensions.contains(QStringLiteral("adr")));
        // The panel shows folders (OmniWeb's collections) and the files of those extensions.
        const QuendleDocumentController &documents = QuendleDocumentController::sharedDocumentController();
        EXPECT_TRUE(documents.shouldShowFilename(root));
        EXPECT_TRUE(documents.shouldShowFilename(path));
        // No such file was written here, so this is decided by the suffix. The name without a
        // suffix further down is refused, as there is no folder of that name either.
        EXPECT_TRUE(documents.shouldShowFilename(root + QStringLiteral("/x/Bookmarks.plist")));
        EXPECT_FALSE(documents.shouldShowFilename(root + QStringLiteral("/notes.txt")));
        EXPECT_FALSE(documents.shouldShowFilename(root + QStringLiteral("/bookmarks")));
        // A document just opened has nothing to save; this is the starting point for the check
        // after the edit.
        EXPECT_FALSE(enabled(QStringLiteral("saveDocument:")));

        addBookmark(*doc, QStringLiteral("Added by hand"));
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_TRUE(enabled(QStringLiteral("saveDocument:")));
        // The new name differs from the opened one, so the later comparison can tell whether Save
        // As wrote over the original.
        savePanelAnswer = root + QStringLiteral("/docs/saved-") + name;
        ASSERT_TRUE(choose(QStringLiteral("saveDocumentAs:")));
        EXPECT_FALSE(doc->isDocumentEdited()) << transcript().toStdString();
        // After Save As the document belongs to the new file, not just a copy of it: it is
        // unedited and its path has moved.
        EXPECT_EQ(doc->browfile()->filePath(), savePanelAnswer);
        EXPECT_EQ(doc->browfile()->storeMedia(), int(Browfile::kStoreMediaStandalone));
        EXPECT_EQ(testsupport::readFile(path), testsupport::readFile(testsupport::realworldFixturesDir()
                                                                     + QLatin1String(c.fixture)))
            << "the file opened stays as it was";
        // Taken before the display is switched and the document closed, to be compared with what
        // is read back from disk.
        const QStringList saved = flattenTree(*doc->root());
        // The new file's settings reach the document: Show Folders changes what the outline
        // shows, not only its check mark.
        ASSERT_EQ(doc->browfile()->bmDoc(), doc);
        auto *main = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
        ASSERT_TRUE(main);
        // Show Folders is a command for the window in front, so the collection's window is made
        // active first.
        QApplication::setActiveWindow(main->window());
        const bool folders = doc->browfile()->displayHierarchy();
        const int rowsBefore = main->bookmarksOutlineView()->model()->rowCount();
        ASSERT_TRUE(choose(QStringLiteral("setDisplayHierarchy:")));
        EXPECT_NE(doc->browfile()->displayHierarchy(), folders);
        EXPECT_NE(main->bookmarksOutlineView()->model()->rowCount(), rowsBefore);
        // Chosen a second time to put the setting back as it was before the document closes.
        ASSERT_TRUE(choose(QStringLiteral("setDisplayHierarchy:")));

        // Closed before reopening, so that the tree compared next comes from the saved file and
        // not from the document in memory.
        doc->close();
        const auto again = reopen(savePanelAnswer);
        ASSERT_TRUE(again);
        EXPECT_EQ(flattenTree(*again->root()), saved);
        EXPECT_TRUE(treeHas(*again, QStringLiteral("Added by hand")));
        again->close();
    }
}

TEST_F(FileMenuTest, NewEmptyDocumentOfEachFormatTakesABookmarkAndIsSavedWithSaveAs)
{
    QMenu *formats = nullptr;
    // The submenu is found by what it contains, not by its title, so a change of wording does not
    // break the test.
    for (QAction *a : controller->fileMenu()->actions())
        if (a->menu() && menuItemWithActionName(a->menu(), QStringLiteral("newBookmarksDocument:")))
            formats = a->menu();
    ASSERT_TRUE(formats);
    int made = 0;
    for (QAction *format : formats->actions()) {
        // Passes over separators and any other entries that do not make a new document.
        if (menuItemActionName(format) != QLatin1String("newBookmarksDocument:"))
            continue;
        const QString browser = QString(format->text()).remove(QLatin1Char('&'));  // without its Alt key
        SCOPED_TRACE(browser.toStdString());
        const size_t before = openDocs().size();
        format->trigger();
        ASSERT_EQ(openDocs().size(), before + 1) << transcript().toStdString();
        // The count has just been seen to grow by one, and the newest document is expected at the
        // end of the list.
        const auto doc = openDocs().back();
        EXPECT_EQ(doc->browservName(), browser);
        EXPECT_TRUE(doc->root());
        // Its bookmarks bar has the name a new file of that browser gives it.
        if (const BmItemPtr bar = doc->bookmarksBar(); bar && browser != QLatin1String("Safari")
                                                          && browser != QLatin1String("Camino")) {
            EXPECT_FALSE(bar->name().isEmpty());
        }
        addBookmark(*doc, QStringLiteral("First of ") + browser);
        // Save asks where, suggesting the format's own file name: the document has no file yet.
        // OmniWeb's collection is a folder of its files.
        const QString folder = root + QStringLiteral("/new/") + browser;
        QDir().mkpath(folder);
        // OmniWeb's answer has no slash at the end, so the hook returns it unchanged; the other
        // formats get the folder plus their suggested name.
        savePanelAnswer = browser == QLatin1String("OmniWeb") ? folder + QStringLiteral("/OmniWeb Bookmarks")
                                                              : folder + QLatin1Char('/');
        // Names from the previous format are dropped, so the size of 1 below means one request for
        // this format.
        suggestedNames.clear();
        ASSERT_TRUE(choose(QStringLiteral("saveDocument:")));
        ASSERT_EQ(suggestedNames.size(), 1);
        if (browser != QLatin1String("OmniWeb")) {
            EXPECT_FALSE(QFileInfo(suggestedNames.at(0)).suffix().isEmpty()) << suggestedNames.at(0).toStdString();
        }
        EXPECT_FALSE(doc->isDocumentEdited()) << transcript().toStdString();
        // The path is taken from the document, because for most formats the panel answer was only
        // a folder.
        const QString saved = doc->browfile()->definingFilePath();
        if (browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator")) {
            const QByteArray written = testsupport::readFile(saved);
            // Asks for at least one character between the end of the heading's opening tag and its
            // closing tag, so a toolbar folder with an empty name does not match.
            const QRegularExpression namedBar(QStringLiteral("PERSONAL_TOOLBAR_FOLDER=\"true\"[^>]*>[^<]+</H3>"));
            EXPECT_TRUE(QString::fromUtf8(written).contains(namedBar)) << written.toStdString();
        }
        doc->close();

        const auto again = reopen(saved);
        ASSERT_TRUE(again) << transcript().toStdString();
        // Navigator's files are Netscape files, which open as Firefox's format.
        EXPECT_EQ(again->browservName(), browser == QLatin1String("Navigator") ? QStringLiteral("Firefox") : browser);
        EXPECT_TRUE(treeHas(*again, QStringLiteral("First of ") + browser));
        again->close();
        ++made;
    }
    // Without a lower bound the test would pass even if the loop had skipped every format.
    EXPECT_GE(made, 5);
}

TEST_F(FileMenuTest, RevertToSavedThrowsTheEditAwayAndOpenRecentListsWhatWasOpened)
{
    const QString path = write(root + QStringLiteral("/docs/bookmarks.html"), firefoxFile());
    const auto doc = openFromPanel(path);
    ASSERT_TRUE(doc);
    const QStringList before = flattenTree(*doc->root());
    addBookmark(*doc, QStringLiteral("Thrown away"));
    // Queued before the command, which asks for confirmation while it runs.
    backEnd().queueAnswer(1);  // "Revert"
    ASSERT_TRUE(choose(QStringLiteral("revertDocumentToSaved:")));
    const auto reverted = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(
        doc->identifier());
    ASSERT_TRUE(reverted);
    // Reverting puts a new document in place of the old under the same identifier. The pointer
    // held from before is the replaced one, so the rest of the test works with the new one.
    EXPECT_NE(reverted, doc);
    EXPECT_FALSE(reverted->isDocumentEdited());
    EXPECT_EQ(flattenTree(*reverted->root()), before);

    // Open Recent lists the file; choosing it after closing opens it again.
    QMenu *recent = opened(submenuOfItemWithTag(controller->fileMenu(), ApplicationController::kTagOpenRecent));
    ASSERT_TRUE(recent);
    QAction *entry = menuItemWithActionName(recent, QStringLiteral("openRecentDocument:"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("bookmarks.html"));
    // The list holds the path once, although the file was opened and then reverted.
    EXPECT_EQ(controller->recentDocumentPaths(), QStringList{path});
    // Closed first, so that the single open document counted below must come from the recent
    // entry.
    reverted->close();
    entry->trigger();
    EXPECT_EQ(openDocs().size(), 1u);
    // Clear Menu empties it.
    menuItemWithActionName(recent, QStringLiteral("clearRecentDocuments:"))->trigger();
    EXPECT_TRUE(controller->recentDocumentPaths().isEmpty());
}

TEST_F(FileMenuTest, DocumentCommandsFollowTheDocumentsState)
{
    // Nothing open: no document command.
    for (const char *action : {"saveDocument:", "saveDocumentAs:", "sort:", "documentInfo:", "revertDocumentToSaved:",
                               "viewOnline:", "showReport:", "fixManual:", "nudgeSelectionUp:"})
        EXPECT_FALSE(enabled(QLatin1String(action))) << action;
    // Shows that the commands above are off because no document is open, not because everything is
    // disabled.
    EXPECT_TRUE(enabled(QStringLiteral("openDocument:")));

    // Zeta stands before Alpha on purpose: Sort is only enabled while something is out of order.
    const QString path = write(root + QStringLiteral("/docs/bookmarks.html"),
                               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n"
                               "<DL><p>\n    <DT><H3>Folder</H3>\n    <DL><p>\n"
                               "        <DT><A HREF=\"http://zeta.example/\">Zeta</A>\n"
                               "        <DT><A HREF=\"http://alpha.example/\">Alpha</A>\n"
                               "    </DL><p>\n</DL><p>\n");
    const auto doc = openFromPanel(path);
    ASSERT_TRUE(doc);
    struct State {
        const char *when;
        // The values in each check below follow this order: save, sort, save all.
        bool save, sort, saveAll;
    };
    const auto check = [&](const State &s) {
        SCOPED_TRACE(s.when);
        EXPECT_EQ(enabled(QStringLiteral("saveDocument:")), s.save);
        EXPECT_EQ(enabled(QStringLiteral("saveAllBookmarksDocuments:")), s.saveAll);
        EXPECT_EQ(enabled(QStringLiteral("sort:")), s.sort);
        // A file's collection is no web service, and nothing was verified.
        EXPECT_TRUE(enabled(QStringLiteral("saveDocumentAs:")));
        EXPECT_TRUE(enabled(QStringLiteral("documentInfo:")));
        EXPECT_FALSE(enabled(QStringLiteral("viewOnline:")));
        EXPECT_FALSE(enabled(QStringLiteral("showReport:")));
        EXPECT_FALSE(enabled(QStringLiteral("fixManual:")));
        EXPECT_FALSE(enabled(QStringLiteral("fixDupes:")));
    };
    // Nothing has been edited, so both saves are off, while the unsorted folder already allows
    // sorting.
    check({"opened", false, true, false});
    addBookmark(*doc, QStringLiteral("New"));
    check({"edited", true, true, true});
    ASSERT_TRUE(choose(QStringLiteral("sort:")));
    // Sorting is itself an edit, so saving stays possible, but there is nothing left to sort.
    check({"sorted", true, false, true});
    ASSERT_TRUE(choose(QStringLiteral("saveDocument:")));
    // Saving clears the edit and keeps the order, so all three are off now, which lets the nudge
    // at the end show that it turns Save on again.
    check({"saved", false, false, false});

    // The selection commands: none with nothing selected; one bookmark of a folder that is
    // not kept sorted moves up a place with Nudge Up.
    auto *window = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    ASSERT_TRUE(window);
    // Clears whatever the window may have selected earlier, so the commands are tested with an
    // empty selection.
    window->deselectAll();
    for (const char *action : {"nudgeSelectionUp:", "nudgeSelectionDown:", "sortSelectionAtTop:"})
        EXPECT_FALSE(enabled(QLatin1String(action))) << action;
    const BmItemPtr zeta = find(doc->root(), QStringLiteral("Zeta"));
    ASSERT_TRUE(zeta && zeta->parent());
    zeta->parent()->setSorted(platform::Value(false));
    // The brackets hold a folder's children. Sort has put Alpha before Zeta, so Zeta has one place
    // to move up.
    ASSERT_EQ(shape(*doc->root()), QStringLiteral("Folder[Alpha,Zeta],New"));
    window->showItems({zeta}, true, false);
    ASSERT_EQ(window->selectedObject(), zeta);
    EXPECT_TRUE(enabled(QStringLiteral("nudgeSelectionUp:")));
    ASSERT_TRUE(choose(QStringLiteral("nudgeSelectionUp:")));
    // Zeta goes from index 1 to 0 within its folder and nothing outside the folder moves.
    EXPECT_EQ(shape(*doc->root()), QStringLiteral("Folder[Zeta,Alpha],New"));
    EXPECT_TRUE(enabled(QStringLiteral("saveDocument:")));
}

// File > Close acts on the window in front: a panel or a window of its own closes, and the
// collection behind it stays open, edited or not.
TEST_F(FileMenuTest, CloseClosesTheWindowInFrontAndNotACollectionBehindIt)
{
    const QString path = write(root + QStringLiteral("/docs/bookmarks.html"), firefoxFile());
    const auto doc = openFromPanel(path);
    ASSERT_TRUE(doc);
    auto *main = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    ASSERT_TRUE(main && main->window()->isVisible());

    struct Case {
        const char *name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"Find", [this] { controller->find(); }},
        {"Preferences", [this] { controller->preferences(); }},
        {"Inspector", [this] { controller->inspector(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Remembered so that a window already in front is not mistaken for the one about to be
        // shown.
        QWidget *before = QApplication::activeWindow();
        c.show();
        QCoreApplication::processEvents();
        // The window just shown is the one in front.
        QWidget *shown = nullptr;
        // The list of top-level widgets also has hidden ones, menus and the application's menu
        // window, so these and the collection's window are filtered out.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow() && top != main->window() && top != controller->menuWindow()
                && top != before && !qobject_cast<QMenu *>(top))
                shown = top;
        // Reached when nothing new was found, for example when the window shown was already the
        // active one.
        if (!shown)
            shown = QApplication::activeWindow();
        ASSERT_TRUE(shown && shown != main->window());
        // Made active explicitly, so that Close does not depend on which window the platform
        // brought to the front.
        QApplication::setActiveWindow(shown);
        ASSERT_TRUE(choose(QStringLiteral("performClose:")));
        EXPECT_FALSE(shown->isVisible());
        // Together with the document checks below, this shows that Close stopped at the front
        // window and did not go on to the collection.
        EXPECT_TRUE(main->window()->isVisible());
        ASSERT_EQ(openDocs().size(), 1u);
        EXPECT_EQ(openDocs().front(), doc);
    }
    // The collection's own window in front: Close closes the collection.
    QApplication::setActiveWindow(main->window());
    // The same command now ends with no document open, since this time the active window is the
    // collection's own.
    ASSERT_TRUE(choose(QStringLiteral("performClose:")));
    EXPECT_TRUE(openDocs().empty());
}

// Undo and Redo say what they undo and redo.
TEST_F(FileMenuTest, UndoAndRedoNameTheAction)
{
    const QString path = write(root + QStringLiteral("/docs/bookmarks.html"), firefoxFile());
    const auto doc = openFromPanel(path);
    ASSERT_TRUE(doc);
    QAction *undo = item(QStringLiteral("undo:"));
    QAction *redo = item(QStringLiteral("redo:"));
    ASSERT_TRUE(undo && redo);
    // value(0) gives null for an empty list and the cast passes null on, so an action without a
    // menu ends at the assertion.
    QMenu *edit = qobject_cast<QMenu *>(undo->associatedObjects().value(0));
    ASSERT_TRUE(edit);
    // The titles are brought up to date when the menu opens, so it is opened again before each
    // round of checks.
    opened(edit);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undo->isEnabled());
    addBookmark(*doc, QStringLiteral("New"));
    // The name is taken from the undo manager, so the test does not depend on its wording. It is
    // kept here because after the undo it belongs to Redo.
    const QString name = controller->undoManager()->undoActionName();
    ASSERT_FALSE(name.isEmpty());
    opened(edit);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo ") + name);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));
    undo->trigger();
    QCoreApplication::processEvents();
    opened(edit);
    // The name has moved across: Redo carries it now, and Undo is back to its bare title because
    // that was the only edit.
    EXPECT_EQ(redo->text(), QStringLiteral("Redo ") + name);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
}
