/*
 * Checks which actions are enabled for a given selection, and that nudging an item moves it one
 * place and can be undone. The validation tests need no window: they build a small tree, wrap some
 * of its items in a selection context and pass that to the static validateAction. The nudging test
 * goes through a window subclass whose selection is set by hand, with a tree editor and an undo
 * manager behind it. That editor is registered through a static setter, so it has to be set before
 * the first nudge and cleared before it goes out of scope.
 */
#include "app/windows/BmItemDocChildWindowController.h"

#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "itemcore/BmItem.h"
#include "support/LogCapture.h"

#include <QAction>

#include <gtest/gtest.h>

using platform::Value;

namespace {

// Creates an item and hangs it below its parent. The tests count on siblings standing in the order
// of these calls: a has to be first in its folder and c last.
BmItemPtr make(uint32_t type, const QString &name, const BmItemPtr &parent)
{
    BmItemPtr item = BmItem::bmItemNodeType(type);
    item->setName(Value(name));
    if (type == BmItem::Bookmark)
        item->setUrl(Value(QStringLiteral("http://example.com/") + name));
    // The root passes no parent and stays at the top of its tree.
    if (parent)
        item->setToQuendleParent(parent);
    return item;
}

// root > bar > open (a, b, c), sorted (" top", "~bottom", plain, sub > deep)
struct Tree {
    // Members are initialised in the order of their declaration, so a parent has to be declared
    // above its children. Moving open below a would hand make a pointer that is not constructed
    // yet.
    BmItemPtr root = make(BmItem::Root, "root", nullptr);
    BmItemPtr bar = make(BmItem::Bar, "bar", root);
    BmItemPtr open = make(BmItem::Folder, "open", bar);
    BmItemPtr a = make(BmItem::Bookmark, "a", open);
    BmItemPtr b = make(BmItem::Bookmark, "b", open);
    BmItemPtr c = make(BmItem::Bookmark, "c", open);
    BmItemPtr sorted = make(BmItem::Folder, "sorted", bar);
    // The leading space and the tilde are what the "at top" and "at bottom" actions look for. With
    // plain, which has neither, the three names cover each state.
    BmItemPtr top = make(BmItem::Bookmark, " top", sorted);
    BmItemPtr bottom = make(BmItem::Bookmark, "~bottom", sorted);
    BmItemPtr plain = make(BmItem::Bookmark, "plain", sorted);
    BmItemPtr sub = make(BmItem::Folder, "sub", sorted);
    BmItemPtr deep = make(BmItem::Bookmark, "deep", sub);
    BmItemPtr separator = make(BmItem::Separator, "-", sorted);
    Tree() { sorted->setSorted(Value(true)); }
};

using Ctx = BmItemDocChildWindowController::SelectionContext;

// The defaults describe the case in which the selection alone decides: focus in the list, a
// hierarchy shown, no other sort order. A row that tests one of these conditions changes just that
// argument.
Ctx ctx(BmItemList items, bool focus = true, bool hierarchy = true, int sortBy = 0)
{
    return Ctx{std::move(items), focus, hierarchy, sortBy};
}

bool allowed(const char *action, const Ctx &c)
{
    return BmItemDocChildWindowController::validateAction(QString::fromLatin1(action), QStringLiteral("title"), c);
}

}  // namespace

TEST(BmItemDocChildWindowController, ValidationFollowsTheSelection)
{
    Tree t;
    // One row: a text for the failure message, the action, the context it is asked in and the
    // expected answer.
    struct Case {
        const char *what;
        const char *action;
        Ctx context;
        bool enabled;
    };
    const Case cases[] = {
        {"visit: a folder with bookmarks below", "visitSelectedItems", ctx({t.sorted}), true},
        {"visit: only a separator", "visitSelectedItems", ctx({t.separator}), false},
        {"visit: nothing", "visitSelectedItems", ctx({}), false},
        {"delete: two items", "deleteSelectedItems", ctx({t.a, t.b}), true},
        {"delete: nothing", "deleteSelectedItems", ctx({}), false},
        {"sorted: a container among them", "setSelectionSorted", ctx({t.a, t.open}), true},
        {"sorted: no container", "setSelectionSorted", ctx({t.a, t.b}), false},
        {"nudge up: one item in an open folder", "nudgeSelectionUp", ctx({t.b}), true},
        {"nudge up: first item", "nudgeSelectionUp", ctx({t.a}), false},
        {"nudge down: last item", "nudgeSelectionDown", ctx({t.c}), false},
        {"nudge down: two items", "nudgeSelectionDown", ctx({t.a, t.b}), false},
        {"nudge up: inside a sorted folder", "nudgeSelectionUp", ctx({t.plain}), false},
        {"nudge up: flat list or tag-based", "nudgeSelectionUp", ctx({t.b}, true, false), false},
        {"at top: plain name", "sortSelectionAtTop", ctx({t.plain}), true},
        {"at top: already has a space", "sortSelectionAtTop", ctx({t.top}), false},
        {"at top: two items", "sortSelectionAtTop", ctx({t.plain, t.top}), false},
        {"at top: focus elsewhere", "sortSelectionAtTop", ctx({t.plain}, false), false},
        {"at top: collection sorted by date", "sortSelectionAtTop", ctx({t.plain}, true, true, 1), false},
        {"at top: parent not sorted", "sortSelectionAtTop", ctx({t.a}), false},
        {"at top: a separator", "sortSelectionAtTop", ctx({t.separator}), false},
        {"at top: a folder", "sortSelectionAtTop", ctx({t.sub}), true},
        {"normally: space", "sortSelectionNormally", ctx({t.top}), true},
        {"normally: tilde", "sortSelectionNormally", ctx({t.bottom}), true},
        {"normally: plain", "sortSelectionNormally", ctx({t.plain}), false},
        {"at bottom: tilde", "sortSelectionAtBottom", ctx({t.bottom}), false},
        {"at bottom: space", "sortSelectionAtBottom", ctx({t.top}), true},
        {"swap: no prior url", "swapPriorAndCurrentURLsOfSelectedItems", ctx({t.a}), false},
        {"swap: nothing selected", "swapPriorAndCurrentURLsOfSelectedItems", ctx({}), true},
        {"copy: always", "copy", ctx({}), true},
        {"new ids: always", "newIDsThroughoutSelection", ctx({}), true},
    };
    // The rows use EXPECT, so one failing row does not hide the others.
    for (const Case &c : cases)
        EXPECT_EQ(allowed(c.action, c.context), c.enabled) << c.what;

    // Set after the table has run, because the contexts there point to the same item and the "no
    // prior url" row needs it without one.
    t.a->setUrlprior(Value("http://old.example.com/"));
    EXPECT_TRUE(allowed("swapPriorAndCurrentURLsOfSelectedItems", ctx({t.a})));
    // b has no prior URL, so adding it to the selection turns the action off again.
    EXPECT_FALSE(allowed("swapPriorAndCurrentURLsOfSelectedItems", ctx({t.a, t.b})));
    // Counts below folders too: three bookmarks directly in sorted, one in sub and a itself make
    // 5. The folder sub and the separator do not count.
    EXPECT_EQ(BmItemDocChildWindowController::countOfBookmarksIn({t.sorted, t.a}), 5);
}

TEST(BmItemDocChildWindowController, AnUnknownActionIsLoggedAndLeftEnabled)
{
    Tree t;
    // The capture has to exist before the call whose message it is to catch.
    testsupport::LogCapture log(0);
    EXPECT_TRUE(allowed("frobnicate", ctx({})));
    EXPECT_TRUE(log.contains("Internal Error 584-9914 Cannot validate item title.  action=frobnicate")) << log.text().toStdString();
}

namespace {
// A window without a document whose selection is whatever the test puts into item. It is null
// until then.
class OneSelected : public BmItemDocChildWindowController {
public:
    OneSelected() : BmItemDocChildWindowController(QStringLiteral("None"), std::shared_ptr<BmDoc>()) {}
    BmItemPtr item;
    BmItemPtr selectedObject() const override { return item; }
};
}  // namespace

TEST(BmItemDocChildWindowController, NudgingMovesOnePlaceAndUndoes)
{
    Tree t;
    KxUndoManager undo;
    // Grouping by event is turned off so that the test opens and closes the groups itself, and
    // each nudge becomes one undo step.
    undo.setGroupsByEvent(false);
    BmTreeEditor editor(&undo);
    // The setter is static, so the editor applies to the class and not just to the window made
    // below.
    BmItemDocChildWindowController::setTreeEditor(&editor);
    OneSelected w;
    auto names = [&] {
        QStringList n;
        for (const BmItemPtr &i : t.open->children())
            n << i->name();
        return n;
    };
    // A move puts a copy in the new place: the selection is the item found there.
    auto select = [&](const char *name) {
        // If no child has the name, the former selection stays as it was.
        for (const BmItemPtr &i : t.open->children())
            if (i->name() == QLatin1String(name))
                w.item = i;
    };
    // Runs one nudge on the item named a, looked up afresh each time, inside an undo group of its
    // own.
    auto step = [&](void (BmItemDocChildWindowController::*nudge)()) {
        select("a");
        undo.beginUndoGrouping();
        (w.*nudge)();
        undo.endUndoGrouping();
    };
    // The order goes from a, b, c to b, a, c, then to b, c, a, and the nudge up brings back b, a,
    // c.
    step(&BmItemDocChildWindowController::nudgeSelectionDown);
    EXPECT_EQ(names(), (QStringList{"b", "a", "c"}));
    step(&BmItemDocChildWindowController::nudgeSelectionDown);
    EXPECT_EQ(names(), (QStringList{"b", "c", "a"}));
    step(&BmItemDocChildWindowController::nudgeSelectionUp);
    EXPECT_EQ(names(), (QStringList{"b", "a", "c"}));
    // Takes back the last group only, so the result is b, c, a and not the order at the start.
    editor.undoManager()->undo();
    EXPECT_EQ(names(), (QStringList{"b", "c", "a"}));
    // The editor is a local variable, and the static pointer would otherwise outlive it into later
    // tests.
    BmItemDocChildWindowController::setTreeEditor(nullptr);
}
