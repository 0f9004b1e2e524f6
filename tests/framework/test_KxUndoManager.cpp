#include "framework/KxUndoManager.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

using platform::Notification;
using platform::NotificationCenter;

namespace {

// A list of names whose edits register their exact inverse, as the document's edits do.
struct Model {
    KxUndoManager &um;
    QStringList items;

    void insert(int at, const QString &s)
    {
        items.insert(at, s);
        um.registerUndoWithTarget(this, [this, at] { remove(at); });
    }
    void remove(int at)
    {
        const QString s = items.takeAt(at);
        um.registerUndoWithTarget(this, [this, at, s] { insert(at, s); });
    }
    void rename(int at, const QString &s)
    {
        const QString old = items[at];
        items[at] = s;
        um.registerUndoWithTarget(this, [this, at, old] { rename(at, old); });
    }
};

void endOfEvent()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

TEST(KxUndoManager, OneStepPerEventWithActionNames)
{
    KxUndoManager um;
    Model m{um, {}};
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo");

    m.insert(0, "a");
    m.insert(1, "b");
    um.setActionName("Add (items)");
    EXPECT_EQ(um.groupingLevel(), 1);
    endOfEvent();
    EXPECT_EQ(um.groupingLevel(), 0);
    m.rename(0, "A");
    um.setActionName("Change name (a)");
    endOfEvent();

    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Change name (a)");
    um.undo();
    EXPECT_EQ(m.items, QStringList({"a", "b"}));
    EXPECT_EQ(um.undoActionName(), "Add (items)");
    EXPECT_EQ(um.redoMenuItemTitle(), "Redo Change name (a)");

    // Both inserts of one event go at once, latest first.
    um.undo();
    EXPECT_TRUE(m.items.isEmpty());
    EXPECT_FALSE(um.canUndo());
    EXPECT_EQ(um.redoActionName(), "Add (items)");

    // What the undo registered is the redo, and what the redo registers is the undo again.
    um.redo();
    EXPECT_EQ(m.items, QStringList({"a", "b"}));
    um.redo();
    EXPECT_EQ(m.items, QStringList({"A", "b"}));
    EXPECT_FALSE(um.canRedo());
    um.undo();
    um.undo();
    EXPECT_TRUE(m.items.isEmpty());
    um.redo();
    EXPECT_EQ(m.items, QStringList({"a", "b"}));
    EXPECT_TRUE(um.canRedo());  // registering while redoing keeps the redo stack
}

TEST(KxUndoManager, UndoWithinTheEventClosesItsGroupFirst)
{
    KxUndoManager um;
    Model m{um, {"x"}};
    m.remove(0);
    EXPECT_TRUE(um.canUndo());
    um.undo();  // same pass of the event loop
    EXPECT_EQ(m.items, QStringList({"x"}));
    EXPECT_EQ(um.groupingLevel(), 0);
    EXPECT_TRUE(um.canRedo());
}

TEST(KxUndoManager, NestedExplicitGroups)
{
    KxUndoManager um;
    um.setGroupsByEvent(false);
    Model m{um, {}};

    um.registerUndoWithTarget(&m, [] { FAIL() << "registration outside a group must be refused"; });
    EXPECT_FALSE(um.canUndo());

    um.beginUndoGrouping();
    m.insert(0, "a");
    um.beginUndoGrouping();
    m.insert(1, "b");
    um.beginUndoGrouping();  // stays empty: dropped
    um.endUndoGrouping();
    m.rename(0, "A");
    um.endUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 1);
    m.insert(2, "c");
    um.setActionName("Step");
    um.undo();  // refused while the caller's group is open
    EXPECT_EQ(m.items, QStringList({"A", "b", "c"}));
    um.endUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 0);

    um.undo();
    EXPECT_TRUE(m.items.isEmpty());
    EXPECT_FALSE(um.canUndo());
    um.redo();
    EXPECT_EQ(m.items, QStringList({"A", "b", "c"}));
    EXPECT_EQ(um.undoActionName(), "Step");

    // With groupsByEvent an explicit group nests in the event's group.
    um.setGroupsByEvent(true);
    um.beginUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 2);
    m.remove(2);
    um.endUndoGrouping();
    um.beginUndoGrouping();
    m.remove(1);
    um.endUndoGrouping();
    endOfEvent();
    um.undo();
    EXPECT_EQ(m.items, QStringList({"A", "b", "c"}));
}

TEST(KxUndoManager, NewRegistrationClearsRedo)
{
    KxUndoManager um;
    Model m{um, {}};
    m.insert(0, "a");
    endOfEvent();
    m.insert(1, "b");
    endOfEvent();
    um.undo();
    EXPECT_TRUE(um.canRedo());
    m.insert(1, "c");
    EXPECT_FALSE(um.canRedo());
    endOfEvent();
    um.undo();
    um.undo();
    EXPECT_TRUE(m.items.isEmpty());
    um.redo();
    um.redo();
    EXPECT_EQ(m.items, QStringList({"a", "c"}));
}

TEST(KxUndoManager, ActionNameDuringUndoNamesTheRedoStep)
{
    KxUndoManager um;
    QString state = "unsorted";
    std::function<void()> sort;
    std::function<void()> unsort = [&] {
        state = "unsorted";
        um.registerUndoWithTarget(&state, sort);
        um.setActionName("Sort again");
    };
    sort = [&] {
        state = "sorted";
        um.registerUndoWithTarget(&state, unsort);
        um.setActionName("Sort");
    };
    sort();
    endOfEvent();
    um.undo();
    EXPECT_EQ(state, "unsorted");
    EXPECT_EQ(um.redoActionName(), "Sort again");
    um.redo();
    EXPECT_EQ(um.undoActionName(), "Sort");

    // With no group open the latest step is renamed.
    um.setActionName("Sort Safari");
    EXPECT_EQ(um.undoMenuItemTitle(), "Undo Sort Safari");
}

TEST(KxUndoManager, RemoveAllActionsWithTargetKeepsOtherTargets)
{
    KxUndoManager um;
    Model a{um, {}}, b{um, {}};
    a.insert(0, "a1");
    endOfEvent();
    b.insert(0, "b1");
    endOfEvent();
    a.insert(1, "a2");
    b.insert(1, "b2");
    endOfEvent();
    um.undo();  // b2 and a2
    EXPECT_TRUE(um.canRedo());

    um.removeAllActionsWithTarget(&a);
    EXPECT_TRUE(um.canRedo());  // the mixed step keeps b's part
    um.redo();
    EXPECT_EQ(a.items, QStringList({"a1"}));
    EXPECT_EQ(b.items, QStringList({"b1", "b2"}));
    um.undo();
    um.undo();
    EXPECT_TRUE(b.items.isEmpty());
    EXPECT_FALSE(um.canUndo());  // a's own step went entirely
    EXPECT_EQ(a.items, QStringList({"a1"}));

    um.removeAllActions();
    EXPECT_FALSE(um.canUndo());
    EXPECT_FALSE(um.canRedo());
}

TEST(KxUndoManager, RemovalDuringUndoSkipsTheRest)
{
    KxUndoManager um;
    QStringList ran;
    int closing = 0, other = 0;
    um.registerUndoWithTarget(&other, [&] { ran << "other"; });
    um.registerUndoWithTarget(&closing, [&] { ran << "closing"; });
    um.registerUndoWithTarget(&other, [&] {
        ran << "forget closing";
        um.removeAllActionsWithTarget(&closing);
    });
    um.undo();
    EXPECT_EQ(ran, QStringList({"forget closing", "other"}));

    ran.clear();
    um.registerUndoWithTarget(&other, [&] { ran << "never"; });
    um.registerUndoWithTarget(&other, [&] {
        ran << "close document";
        um.removeAllActions();
    });
    um.undo();
    EXPECT_EQ(ran, QStringList({"close document"}));
    EXPECT_FALSE(um.canRedo());
}

TEST(KxUndoManager, NotificationsAndSignals)
{
    KxUndoManager um, otherManager;
    QStringList events;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    for (const char *name : {KxUndoManager::WillUndoChangeNotification, KxUndoManager::DidUndoChangeNotification,
                             KxUndoManager::WillRedoChangeNotification, KxUndoManager::DidRedoChangeNotification}) {
        center.addObserver(&events, [&events, &um](const Notification &n) {
            events << n.name.mid(13) + (um.isUndoing() || um.isRedoing() ? "(running)" : "");
        }, QString::fromLatin1(name), &um);
    }
    QSignalSpy willUndo(&um, &KxUndoManager::willUndo);
    QSignalSpy didRedo(&um, &KxUndoManager::didRedo);

    Model m{um, {}};
    m.insert(0, "a");
    um.registerUndoWithTarget(&m, [&] { events << QString("action undoing=%1").arg(um.isUndoing()); });
    endOfEvent();
    um.undo();
    um.redo();
    otherManager.registerUndoWithTarget(&m, [] {});
    otherManager.undo();  // another manager's notifications are filtered out

    EXPECT_EQ(events, QStringList({"WillUndoChangeNotification", "action undoing=1", "DidUndoChangeNotification",
                                   "WillRedoChangeNotification", "DidRedoChangeNotification"}));
    EXPECT_EQ(willUndo.count(), 1);
    EXPECT_EQ(didRedo.count(), 1);

    // Nothing to undo: no notification.
    events.clear();
    um.removeAllActions();
    um.undo();
    EXPECT_TRUE(events.isEmpty());
    center.removeObserver(&events);
}

TEST(KxUndoManager, DisabledRegistrationIsDropped)
{
    KxUndoManager um;
    Model m{um, {}};
    um.disableUndoRegistration();
    um.disableUndoRegistration();
    m.insert(0, "a");
    um.enableUndoRegistration();
    EXPECT_FALSE(um.isUndoRegistrationEnabled());
    m.insert(1, "b");
    um.enableUndoRegistration();
    EXPECT_TRUE(um.isUndoRegistrationEnabled());
    EXPECT_FALSE(um.canUndo());
    um.enableUndoRegistration();  // unbalanced: ignored, stays enabled
    m.insert(2, "c");
    um.undo();
    EXPECT_EQ(m.items, QStringList({"a", "b"}));
}
