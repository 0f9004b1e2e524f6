#pragma once

// The undo manager. Every undoable change registers its exact inverse: a target identity
// (the object the inverse acts on, compared by address) and a callable that performs it.
//
// Registrations are collected in groups; one group is one step of Undo or Redo. With
// groupsByEvent (the default) the first registration in a pass of the event loop opens a
// group that closes when the event loop comes round again, so everything one user action
// registers is undone at once. beginUndoGrouping/endUndoGrouping open nested groups inside
// it (or, without groupsByEvent, the top-level groups themselves). A group's actions run in
// the reverse order of their registration; a group that closes empty is dropped.
//
// While an undo runs, registrations go to a new group on the redo stack (named like the
// step being undone); while a redo runs, to the undo stack. Any other registration clears
// the redo stack.
//
// Notifications on the default centre, with the manager as object, and the matching
// signals: will-undo/did-undo around every undo, will-redo/did-redo around every redo.
//
// Main thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KxUndoManager : public QObject {
    Q_OBJECT

public:
    static constexpr const char *WillUndoChangeNotification = "NSUndoManagerWillUndoChangeNotification";
    static constexpr const char *DidUndoChangeNotification = "NSUndoManagerDidUndoChangeNotification";
    static constexpr const char *WillRedoChangeNotification = "NSUndoManagerWillRedoChangeNotification";
    static constexpr const char *DidRedoChangeNotification = "NSUndoManagerDidRedoChangeNotification";

    explicit KxUndoManager(QObject *parent = nullptr);
    ~KxUndoManager() override;

    // Registers action as the inverse of a change of target. Ignored while registration is
    // disabled; refused (with a log line) outside any group when groupsByEvent is off.
    void registerUndoWithTarget(const void *target, std::function<void()> action);

    // Undo: closes the group of the current event if it is the only one open, then runs
    // the actions of the latest undo step. Nothing when there is none, and refused while
    // an explicit group is still open or while an undo or redo runs.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return int(open_.size()); }
    void setGroupsByEvent(bool groupsByEvent);
    bool groupsByEvent() const { return groupsByEvent_; }

    // Names the step being built (the open group; during an undo, the redo step being
    // built), or, when no group is open, the latest undo step.
    void setActionName(const QString &actionName);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>", "Redo" or "Redo <name>".
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;
    static QString undoMenuTitleForUndoActionName(const QString &actionName);
    static QString redoMenuTitleForUndoActionName(const QString &actionName);

    // Forgets every step (and what the open groups hold). During an undo or redo, the
    // actions of the running step that have not run yet are dropped as well.
    void removeAllActions();
    // Forgets every action of target, in both stacks and the open groups, dropping steps
    // left empty. During an undo or redo, target's actions still to run are skipped.
    void removeAllActionsWithTarget(const void *target);

    // Nested: registration is enabled again after as many enables as disables.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

signals:
    void willUndo();
    void didUndo();
    void willRedo();
    void didRedo();

private:
    struct Group;
    using GroupPtr = std::unique_ptr<Group>;

    void openEventGroup();
    void scheduleEventGroupEnd();
    void endEventGroup();
    void closeTopLevel(GroupPtr group);
    void perform(bool undoing);
    void runGroup(const Group &group);
    Group *currentUndoGroup() const;
    static bool purge(Group &group, const void *target);
    static void purge(std::vector<GroupPtr> &stack, const void *target);
    void post(const char *notificationName);

    std::vector<GroupPtr> undoStack_;  // latest step last
    std::vector<GroupPtr> redoStack_;
    std::vector<GroupPtr> open_;       // open_[0] is the top-level group
    bool eventGroupOpen_ = false;      // open_[0] was opened for the current event
    bool eventEndScheduled_ = false;
    bool groupsByEvent_ = true;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    // The step that runs now: what removeAll* say about the rest of it.
    bool runAborted_ = false;
    std::vector<const void *> runRemovedTargets_;
};
