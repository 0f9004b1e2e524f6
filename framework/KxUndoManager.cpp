/*
 * Keeps finished steps on an undo and a redo stack, and groups still being filled on a third
 * stack, open_. registerUndoWithTarget appends to the innermost open group; endUndoGrouping folds
 * a nested group into its parent, or hands the outermost one to closeTopLevel, which picks the
 * stack by the undoing flag. perform takes the newest step off one stack and runs it while a fresh
 * open group gathers what its actions register, so the opposite step lands on the other stack. The
 * removal methods reach the stacks, the open groups and, through the run fields, the rest of a
 * running step.
 */
#include "framework/KxUndoManager.h"

#include "framework/KxLog.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Passes when no application object exists. Q_ASSERT_X is normally compiled out of release builds,
// so the check helps in debugging only.
void assertMainThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "KxUndoManager", "used off the main thread");
}

}  // namespace

// An item is either a target with its action or a nested group. runGroup and purge test nested
// first, because a nested item has a null target.
struct KxUndoManager::Group {
    struct Item {
        const void *target = nullptr;
        std::function<void()> action;
        GroupPtr nested;  // set for a nested group, which then has no action of its own
    };
    QString actionName;
    std::vector<Item> items;
};

KxUndoManager::KxUndoManager(QObject *parent)
    : QObject(parent)
{
}

// Defaulted here because the header only declares Group, and destroying the unique_ptr members
// needs the complete type.
KxUndoManager::~KxUndoManager() = default;

void KxUndoManager::registerUndoWithTarget(const void *target, std::function<void()> action)
{
    assertMainThread();
    if (!action) {
        KxLog(0, "KxUndoManager: registration without an action ignored");
        return;
    }
    // Returns before the redo stack is touched, so changes made while registration is off leave
    // the redo steps in place.
    if (disabled_ > 0)
        return;
    if (open_.empty()) {
        if (!groupsByEvent_) {
            KxLog(0, "KxUndoManager: registration outside any undo group ignored");
            return;
        }
        openEventGroup();
    }
    // A fresh change leaves the redo steps without the state they were recorded for. Registrations
    // from a running step must not clear them: with two redo steps waiting, redoing one has to
    // keep the other.
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    open_.back()->items.push_back(Group::Item{target, std::move(action), nullptr});
}

void KxUndoManager::openEventGroup()
{
    open_.push_back(std::make_unique<Group>());
    eventGroupOpen_ = true;
    scheduleEventGroupEnd();
}

void KxUndoManager::scheduleEventGroupEnd()
{
    // One pending timer is enough, since endEventGroup looks at the state it finds when it runs.
    if (eventEndScheduled_)
        return;
    eventEndScheduled_ = true;
    // A zero timer runs on the next pass of the event loop, once the current event is done.
    QTimer::singleShot(0, this, [this] { endEventGroup(); });
}

void KxUndoManager::endEventGroup()
{
    // Cleared even when the group stays open; otherwise the later request from endUndoGrouping
    // would be taken for a duplicate and no timer would start.
    eventEndScheduled_ = false;
    // An explicit group still open at this point stays open; its end reschedules this.
    if (eventGroupOpen_ && open_.size() == 1 && !undoing_ && !redoing_)
        endUndoGrouping();
}

void KxUndoManager::beginUndoGrouping()
{
    assertMainThread();
    // The event group goes underneath, so groupingLevel goes from 0 to 2 and the explicit group
    // becomes part of the event's single step.
    if (open_.empty() && groupsByEvent_)
        openEventGroup();
    open_.push_back(std::make_unique<Group>());
}

void KxUndoManager::endUndoGrouping()
{
    assertMainThread();
    if (open_.empty()) {
        KxLog(0, "KxUndoManager: endUndoGrouping without an open group ignored");
        return;
    }
    GroupPtr group = std::move(open_.back());
    open_.pop_back();
    if (!open_.empty()) {
        if (!group->items.empty())
            open_.back()->items.push_back(Group::Item{nullptr, {}, std::move(group)});
        // The timer may have fired, and done nothing, while the nested group was open. Asking
        // again makes sure the event group still gets its end.
        if (open_.size() == 1 && eventGroupOpen_)
            scheduleEventGroupEnd();
        return;
    }
    eventGroupOpen_ = false;
    closeTopLevel(std::move(group));
}

// Only undoing_ selects the redo stack, so groups closed during a redo return to the undo stack
// like ordinary ones.
void KxUndoManager::closeTopLevel(GroupPtr group)
{
    if (group->items.empty())
        return;
    (undoing_ ? redoStack_ : undoStack_).push_back(std::move(group));
}

// Affects groups opened from now on; an event group already open still closes by its timer.
void KxUndoManager::setGroupsByEvent(bool groupsByEvent)
{
    groupsByEvent_ = groupsByEvent;
}

void KxUndoManager::undo()
{
    perform(true);
}

void KxUndoManager::redo()
{
    perform(false);
}

void KxUndoManager::perform(bool undoing)
{
    assertMainThread();
    if (undoing_ || redoing_) {
        KxLog(0, "KxUndoManager: %s requested while an undo or redo runs; ignored", undoing ? "undo" : "redo");
        return;
    }
    // Only the group of the current event is closed here; an explicit group must be ended
    // by whoever began it.
    if (open_.size() > 1 || (open_.size() == 1 && !eventGroupOpen_)) {
        KxLog(0, "KxUndoManager: %s requested with %i undo groups open; ignored", undoing ? "undo" : "redo",
              int(open_.size()));
        return;
    }
    if (open_.size() == 1)
        endUndoGrouping();

    // A reference, not a copy: the observers called below may change the stack, and the second
    // check must see that.
    std::vector<GroupPtr> &from = undoing ? undoStack_ : redoStack_;
    if (from.empty())
        return;
    if (undoing) {
        post(WillUndoChangeNotification);
        emit willUndo();
    } else {
        post(WillRedoChangeNotification);
        emit willRedo();
    }
    if (from.empty())  // an observer emptied the stack
        return;

    // Owned locally while it runs, so an action that calls removeAllActions cannot destroy the
    // closure being executed.
    GroupPtr step = std::move(from.back());
    from.pop_back();
    (undoing ? undoing_ : redoing_) = true;
    runAborted_ = false;
    runRemovedTargets_.clear();
    // What the actions register forms the opposite step, under the same name.
    auto opposite = std::make_unique<Group>();
    opposite->actionName = step->actionName;
    open_.push_back(std::move(opposite));
    // The opposite group belongs to no event, so ending a nested group inside an action schedules
    // no timer for it.
    eventGroupOpen_ = false;

    runGroup(*step);

    while (open_.size() > 1)  // groups the actions left open
        endUndoGrouping();
    if (open_.size() == 1)
        endUndoGrouping();  // pushes onto the opposite stack while the flag is still set
    // Reset before the did-notifications, so an observer of those can request another undo or redo
    // without being refused.
    undoing_ = redoing_ = false;
    runAborted_ = false;
    runRemovedTargets_.clear();

    if (undoing) {
        post(DidUndoChangeNotification);
        emit didUndo();
    } else {
        post(DidRedoChangeNotification);
        emit didRedo();
    }
}

// Nested groups are run backwards in place: items 1, [2, 3], 4 run as 4, 3, 2, 1.
void KxUndoManager::runGroup(const Group &group)
{
    for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
        if (runAborted_)
            return;
        if (it->nested) {
            runGroup(*it->nested);
            continue;
        }
        // Looked up anew for each item, because an earlier action may have removed a target during
        // this run.
        if (std::find(runRemovedTargets_.cbegin(), runRemovedTargets_.cend(), it->target) != runRemovedTargets_.cend())
            continue;
        it->action();
    }
}

KxUndoManager::Group *KxUndoManager::currentUndoGroup() const
{
    // The group of the current event counts as the latest step once it holds something:
    // undo() closes it and undoes it.
    if (open_.size() == 1 && !undoing_ && !redoing_ && !open_[0]->items.empty())
        return open_[0].get();
    return undoStack_.empty() ? nullptr : undoStack_.back().get();
}

bool KxUndoManager::canUndo() const
{
    return currentUndoGroup() != nullptr;
}

bool KxUndoManager::canRedo() const
{
    return !redoStack_.empty();
}

// The name goes to the outermost group even when set inside a nested one, since a step has a
// single name. It is lost if that group closes empty.
void KxUndoManager::setActionName(const QString &actionName)
{
    assertMainThread();
    if (!open_.empty())
        open_.front()->actionName = actionName;
    else if (!undoStack_.empty())
        undoStack_.back()->actionName = actionName;
}

QString KxUndoManager::undoActionName() const
{
    const Group *group = currentUndoGroup();
    return group ? group->actionName : QString();
}

QString KxUndoManager::redoActionName() const
{
    return redoStack_.empty() ? QString() : redoStack_.back()->actionName;
}

QString KxUndoManager::undoMenuTitleForUndoActionName(const QString &actionName)
{
    return actionName.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + actionName;
}

QString KxUndoManager::redoMenuTitleForUndoActionName(const QString &actionName)
{
    return actionName.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + actionName;
}

QString KxUndoManager::undoMenuItemTitle() const
{
    return undoMenuTitleForUndoActionName(undoActionName());
}

QString KxUndoManager::redoMenuItemTitle() const
{
    return redoMenuTitleForUndoActionName(redoActionName());
}

void KxUndoManager::removeAllActions()
{
    assertMainThread();
    undoStack_.clear();
    redoStack_.clear();
    // The groups are emptied but not closed, so that pending endUndoGrouping calls still find
    // their partners.
    for (GroupPtr &group : open_)
        group->items.clear();
    if (undoing_ || redoing_)
        runAborted_ = true;
}

// Removes target's items at every depth, drops nested groups left empty, and returns true when
// nothing remains, which tells the caller to drop this group too.
bool KxUndoManager::purge(Group &group, const void *target)
{
    auto &items = group.items;
    std::vector<Group::Item> kept;
    kept.reserve(items.size());
    for (Group::Item &item : items) {
        const bool drop = item.nested ? purge(*item.nested, target) : item.target == target;
        if (!drop)
            kept.push_back(std::move(item));
    }
    items = std::move(kept);
    return items.empty();
}

void KxUndoManager::purge(std::vector<GroupPtr> &stack, const void *target)
{
    stack.erase(std::remove_if(stack.begin(), stack.end(), [target](GroupPtr &g) { return purge(*g, target); }),
                stack.end());
}

void KxUndoManager::removeAllActionsWithTarget(const void *target)
{
    assertMainThread();
    purge(undoStack_, target);
    purge(redoStack_, target);
    for (GroupPtr &group : open_)
        purge(*group, target);  // open groups stay open even when emptied
    // The running step is on neither stack, so purge cannot reach it; runGroup consults this list
    // instead.
    if (undoing_ || redoing_)
        runRemovedTargets_.push_back(target);
}

void KxUndoManager::disableUndoRegistration()
{
    assertMainThread();
    ++disabled_;
}

void KxUndoManager::enableUndoRegistration()
{
    assertMainThread();
    if (disabled_ == 0) {
        KxLog(0, "KxUndoManager: enableUndoRegistration without a matching disable ignored");
        return;
    }
    --disabled_;
}

void KxUndoManager::post(const char *notificationName)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(notificationName), this);
}
