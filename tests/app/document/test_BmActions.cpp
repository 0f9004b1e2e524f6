// The item actions: each takes the helpee's selection to the application controller's
// matching edit; the new-identifier warning proceeds only on its proceed button and gives the
// key window back either way; forwarding by name.

#include "DocumentTestEnv.h"

#include "app/document/BmActions.h"

#include <QObject>

using platform::Value;

namespace {

// The tests fill the list directly, and each query returns the list as it stands at that moment.
struct Selection : BmSelectionHost {
    BmItemList items;
    BmItemList selectedObjects() const override { return items; }
};

// Records what the actions ask of the application.
struct RecordingApp : BmAppControllerServices {
    QStringList calls;
    QObject window1, window2;
    // Tests set this directly to choose the starting key window; makeKeyWindow moves it.
    QObject *key = &window1;

    // Joins the names in list order, so items a and b give "a,b" and an empty list gives an empty
    // string.
    QString names(const Items &items)
    {
        QStringList n;
        for (const auto &i : items)
            n << i->name();
        return n.join(QLatin1Char(','));
    }
    void showItems(const Items &items, bool select, bool extend, bool expand, bool front) override
    {
        // The four flags print as adjoining digits in the order select, extend, expand, front:
        // "1011" means all but extend.
        calls << QStringLiteral("show %1 %2%3%4%5").arg(names(items)).arg(select).arg(extend).arg(expand).arg(front);
    }
    bool copyCut(bool cut, const Items &items) override
    {
        // Copy and cut arrive through this one call; the digit tells them apart, 0 for copy and 1
        // for cut.
        calls << QStringLiteral("copyCut %1 %2").arg(cut).arg(names(items));
        return true;
    }
    void swapPriorAndCurrentURLsOfItems(const Items &items) override { calls << "swap " + names(items); }
    void clearFalseAlarmsOfItems(const Items &items) override { calls << "clearFalseAlarms " + names(items); }
    void prefixNameToSortAtTopItems(const Items &items) override { calls << "top " + names(items); }
    void prefixNameToSortAtBottomItems(const Items &items) override { calls << "bottom " + names(items); }
    void prefixNameToSortNormallyItems(const Items &items) override { calls << "normally " + names(items); }
    void assignNewPersistentIdentifiersTo(const Items &items) override { calls << "newIDs " + names(items); }
    // Reading the key window is not recorded, so it never shows up in the expected calls.
    QObject *keyWindow() const override { return key; }
    void makeKeyWindow(QObject *window) override
    {
        key = window;
        // Compares the pointer, so any window but window1, null included, is logged as "key
        // other".
        calls << (window == &window1 ? "key window1" : "key other");
    }
};

class BmActionsTest : public DocumentTestEnv {
protected:
    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        // Must follow the base SetUp. The base TearDown installs null again, before the fixture's
        // app member is destroyed.
        BmAppControllerServices::install(&app);
        for (const char *name : {"a", "b"}) {
            BmItemPtr item = BmItem::bmItem();
            item->setName(Value(QString::fromLatin1(name)));
            selection->items.push_back(item);
        }
        actions.setHelpee(selection);
    }
    RecordingApp app;
    std::shared_ptr<Selection> selection = std::make_shared<Selection>();
    BmActions actions;
};

}  // namespace

TEST_F(BmActionsTest, EachActionAsksTheApplicationWithTheSelection)
{
    actions.showSelectedItemsInMainWindow();
    actions.copy();
    actions.cut();
    actions.swapPriorAndCurrentURLsOfSelectedItems();
    actions.clearFalseAlarmsOfSelectedItems();
    actions.addSortAtTopPrefixToNamesOfSelectedItems();
    actions.addSortAtBottomPrefixToNamesOfSelectedItems();
    actions.removeSortAtPrefixFromNamesOfSelectedItems();
    // The whole list is compared, so a missing, extra or reordered call fails the test.
    EXPECT_EQ(app.calls, QStringList({"show a,b 1011", "copyCut 0 a,b", "copyCut 1 a,b", "swap a,b",
                                      "clearFalseAlarms a,b", "top a,b", "bottom a,b", "normally a,b"}));
}

TEST_F(BmActionsTest, NewIdentifiersOnlyOnProceedAndTheKeyWindowComesBack)
{
    struct Case {
        std::optional<int> button;  // nothing scripted: the default button
        bool proceeds;
    } cases[] = {{std::nullopt, false}, {0, false}, {-1, true}};
    // Calls and key window are reset each round, so each case is judged alone.
    for (const Case &c : cases) {
        app.calls.clear();
        app.key = &app.window1;
        // With no button given the queue stays empty, since SetUp cleared it, and the alert falls
        // back on its default.
        if (c.button)
            backEnd().queueAnswer(*c.button);
        actions.newIDsThroughoutSelection();
        // When proceeding, the identifiers must be assigned before the key window is given back.
        // The failure message prints 1 for the default case.
        EXPECT_EQ(app.calls, c.proceeds ? QStringList({"newIDs a,b", "key window1"}) : QStringList({"key window1"}))
            << c.button.value_or(1);
    }
    // The transcript is not cleared between rounds, so this shows that the warning appeared in at
    // least one of them.
    EXPECT_TRUE(transcript().contains("newIDWarning")) << transcript().toStdString();
}

TEST_F(BmActionsTest, ForwardingByName)
{
    auto other = std::make_shared<Selection>();
    // Holds only a, so the recorded "copyCut 0 a" proves that the copy used this host and not the
    // fixture's a and b.
    other->items.push_back(selection->items.front());
    EXPECT_TRUE(BmActions::respondsToAction("cut"));
    EXPECT_FALSE(BmActions::respondsToAction("sort"));
    EXPECT_TRUE(actions.performAction("copy", other));
    EXPECT_EQ(actions.helpee(), other);
    EXPECT_FALSE(actions.performAction("sort", selection));
    EXPECT_EQ(actions.helpee(), other) << "an unknown action leaves the helpee";
    EXPECT_EQ(app.calls, QStringList({"copyCut 0 a"}));

    // Without an application nothing happens.
    BmAppControllerServices::install(nullptr);
    actions.copy();
    // The one call is the earlier forwarded copy; the recorder is still alive, so a second copy
    // reaching it would be counted.
    EXPECT_EQ(app.calls.size(), 1);
}
