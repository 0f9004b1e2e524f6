// The Copy To and Move To menus: their entries level by level over the open documents, which
// entries refuse, and what choosing one does.

#include "DocumentTestEnv.h"

#include "app/document/KxHierarchicalMenuHost.h"
#include "app/document/MenuOutlineDataSource.h"

using platform::Value;
using Action = MenuOutlineDataSource::EntryAction;

namespace {

// A new item under parent; a bookmark gets the address http://NAME.example/.
BmItemPtr addNamed(const BmItemPtr &parent, uint32_t type, const QString &name)
{
    return add(parent, type, name,
               type == BmItem::Bookmark ? QStringLiteral("http://") + name + QStringLiteral(".example/") : QString());
}

// Stands in for the window that owns the menu. Tests assign the selection between calls and the
// next entry follows it, so the menu reads it afresh and keeps no copy.
struct Host : KxHierarchicalMenuHost {
    BmItemList selection;
    BmItemList selectedObjects() const override { return selection; }
};

// Counts only sounds asked for with an empty name: the comparison adds 1 for those and 0 for a
// named sound.
struct App : BmAppControllerServices {
    int beeps = 0;
    void playSound(const QString &name) override { beeps += name.isEmpty(); }
};

// The menu holds pointers to host and to the base class's editor, so host must stay declared
// before it: members are built in order and destroyed in reverse.
class MenuOutlineDataSourceTest : public DocumentEditTestEnv {
protected:
    void SetUp() override
    {
        DocumentEditTestEnv::SetUp();
        BmAppControllerServices::install(&app);
        editor.alertCannotCopyHandler() = [this] { ++cannotCopyAlerts; };
    }
    // An open document of a standalone file with the given top-level tree.
    std::shared_ptr<BmDoc> openDoc(const QString &file, const std::function<void(const BmItemPtr &root)> &fill)
    {
        auto doc = docWithTree(standaloneFirefox(file), fill);
        // The menu is never handed a document; it finds this one through the shared controller, so
        // without this call the top level would not list it.
        QuendleDocumentController::sharedDocumentController().addDocument(doc);
        return doc;
    }
    // Marks an entry that opens a further level with ">", so one string list checks both titles
    // and submenus.
    static QStringList titles(const std::vector<MenuOutlineDataSource::Entry> &entries)
    {
        QStringList out;
        for (const auto &e : entries)
            out << e.title + (e.hasSubmenu ? QStringLiteral(">") : QString());
        return out;
    }

    App app;
    Host host;
    MenuOutlineDataSource menu{&host, &editor};
    int cannotCopyAlerts = 0;
};

TEST_F(MenuOutlineDataSourceTest, ListsOpenDocumentsThenTheirFoldersLevelByLevel)
{
    auto first = openDoc("first.html", [](const BmItemPtr &r) {
        BmItemPtr bar = addNamed(r, BmItem::Bar, "bar");
        BmItemPtr f = addNamed(bar, BmItem::Folder, "F");
        addNamed(f, BmItem::Folder, "Inner");
        addNamed(f, BmItem::Bookmark, "x");
        addNamed(bar, BmItem::Bookmark, "a");
        addNamed(bar, BmItem::Separator, "sep");
        addNamed(bar, BmItem::Folder, "Empty");
        addNamed(r, BmItem::Menu, "menu");
    });
    auto flat = openDoc("second.html", [](const BmItemPtr &r) { addNamed(r, BmItem::Bookmark, "only"); });

    const auto top = menu.entriesOfMenu(nullptr);
    ASSERT_EQ(top.size(), 2u);
    // The second document holds just a bookmark, which is no target, so its entry has no submenu.
    EXPECT_EQ(titles(top), (QStringList{first->displayName() + ">", flat->displayName()}));
    EXPECT_EQ(top[0].representedItem, first->root());
    EXPECT_EQ(top[1].representedItem, flat->root());

    EXPECT_EQ(titles(menu.entriesOfMenu(first->root())), (QStringList{"bar>", "menu"}));
    const BmItemPtr bar = first->bookmarksBar();
    // The bookmark and the separator are skipped, so entry indexes differ from child indexes:
    // Empty is child 3 of the bar but entry 1.
    EXPECT_EQ(titles(menu.entriesOfMenu(bar)), (QStringList{"F>", "Empty"}));
    EXPECT_EQ(menu.numberOfItemsInMenu(bar->childAtIndex(0)), 1);
    EXPECT_EQ(menu.entryAtIndex(bar->childAtIndex(0), 0).title, "Inner");
    // Two entries exist, so index 2 is one past the end; it gives an entry without an item instead
    // of failing.
    EXPECT_FALSE(menu.entryAtIndex(bar, 2).representedItem);
    EXPECT_FALSE(menu.entryAtIndex(nullptr, 2).representedItem);

    // Built anew when a level opens: a folder added since shows.
    addNamed(bar, BmItem::Folder, "New");
    EXPECT_EQ(titles(menu.entriesOfMenu(bar)), (QStringList{"F>", "Empty", "New"}));
    first->close();
    EXPECT_EQ(titles(menu.entriesOfMenu(nullptr)), (QStringList{flat->displayName()}));
}

TEST_F(MenuOutlineDataSourceTest, EntriesRefuseWhatCannotBeCopiedOrInserted)
{
    auto doc = openDoc("doc.html", [](const BmItemPtr &r) {
        BmItemPtr bar = addNamed(r, BmItem::Bar, "bar");
        BmItemPtr f = addNamed(bar, BmItem::Folder, "F");
        addNamed(f, BmItem::Folder, "Inner");
        addNamed(r, BmItem::Menu, "menu");
    });
    const BmItemPtr f = doc->bookmarksBar()->childAtIndex(0);
    const BmItemPtr inner = f->childAtIndex(0);

    host.selection = {f};
    EXPECT_EQ(menu.entryAtIndex(f, 0).action, Action::AbortBecauseMoveNotAllowed);  // Inner lies in F
    // Entry 0 of the bar is F itself, and a folder cannot go into itself any more than into its
    // own subfolder.
    EXPECT_EQ(menu.entryAtIndex(doc->bookmarksBar(), 0).action, Action::AbortBecauseMoveNotAllowed);
    EXPECT_EQ(menu.entryAtIndex(doc->root(), 1).action, Action::MoveOrCopySelection);

    host.selection = {inner, doc->bookmarksMenu()};
    // Inner alone could go to the bar, but the menu collection is in the selection too, and one
    // item that cannot be copied refuses the whole.
    EXPECT_EQ(menu.entryAtIndex(doc->root(), 0).action, Action::AbortBecauseCopyNotAllowed);

    const QString before = shape(*doc->root());
    menu.performEntry(menu.entryAtIndex(doc->root(), 0), {0, MenuOutlineDataSource::kCopyToTag});
    EXPECT_EQ(cannotCopyAlerts, 1);
    host.selection = {f};
    menu.performEntry(menu.entryAtIndex(f, 0), {0, MenuOutlineDataSource::kMoveToTag});
    EXPECT_EQ(cannotCopyAlerts, 1);
    // Both refusals together beep twice, while the alert handler ran for the copy refusal alone.
    EXPECT_EQ(app.beeps, 2);
    EXPECT_EQ(shape(*doc->root()), before);
    // A refused choice must leave no empty step on the undo stack.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(MenuOutlineDataSourceTest, ChoosingAFolderMovesOrCopiesTheSelectionToItsTop)
{
    auto doc = openDoc("doc.html", [](const BmItemPtr &r) {
        BmItemPtr bar = addNamed(r, BmItem::Bar, "bar");
        addNamed(bar, BmItem::Bookmark, "a");
        addNamed(bar, BmItem::Bookmark, "b");
        BmItemPtr menuItem = addNamed(r, BmItem::Menu, "menu");
        addNamed(menuItem, BmItem::Bookmark, "m");
    });
    auto other = openDoc("other.html", [](const BmItemPtr &r) { addNamed(r, BmItem::Menu, "menu"); });
    const QString before = shape(*doc->root());
    const BmItemPtr target = doc->bookmarksMenu();
    // Selected in reverse of tree order, so the results below show that the selection's order
    // decides: b comes before a.
    host.selection = {doc->bookmarksBar()->childAtIndex(1), doc->bookmarksBar()->childAtIndex(0)};

    // With 1 ahead of 2 the result is a move, with 2 ahead of 1 a copy; tags holding neither, as
    // in {0, 5}, give a copy.
    EXPECT_EQ(MenuOutlineDataSource::actionForOwnerTags({0, 0, 1, 2}), BmTreeEditor::kMove);
    EXPECT_EQ(MenuOutlineDataSource::actionForOwnerTags({0, 2, 1}), BmTreeEditor::kCopy);
    EXPECT_EQ(MenuOutlineDataSource::actionForOwnerTags({0, 5}), BmTreeEditor::kCopy);

    // Move To: the items lead the folder; one step undoes it.
    undo.beginUndoGrouping();
    // Two items move, and the grouping opened by hand around the call lets the single undo below
    // bring both back.
    menu.moveOrCopySelectionTo(target, {0, MenuOutlineDataSource::kMoveToTag});
    undo.endUndoGrouping();
    EXPECT_EQ(shape(*doc->root()), "bar[],menu[b,a,m]");
    undo.undo();
    EXPECT_EQ(shape(*doc->root()), before);

    // Copy To another document.
    undo.beginUndoGrouping();
    menu.moveOrCopySelectionTo(other->bookmarksMenu(), {0, 0, MenuOutlineDataSource::kCopyToTag});
    undo.endUndoGrouping();
    EXPECT_EQ(shape(*doc->root()), before);
    // The copies keep the selection's order as well, and the source tree compared above is
    // unchanged.
    EXPECT_EQ(shape(*other->root()), "menu[b,a]");
    EXPECT_EQ(app.beeps, 0);
}

}  // namespace
