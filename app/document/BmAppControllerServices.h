#pragma once

// What the bookmarks document asks of the application controller. The controller installs
// its implementation at launch; with none installed (tests, the watcher) every call does
// nothing or gives the neutral answer of the defaults below.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class BmActions;
class BmDoc;
class BmTreeEditor;
class BmItem;
class Browfile;
class KxUndoManager;
class QObject;

class BmAppControllerServices {
public:
    // Modifier keys of the event that ended the last dialog (Option, Command).
    enum : unsigned { kOptionKey = 1u << 19, kCommandKey = 1u << 20 };

    virtual ~BmAppControllerServices() = default;

    // The installed controller, or null.
    static BmAppControllerServices *installed() { return installed_; }
    static void install(BmAppControllerServices *services) { installed_ = services; }

    // The open document of an equal collection, or a new one loaded for it; null when the
    // collection is unavailable.
    virtual std::shared_ptr<BmDoc> openBmDocForBrowfile(const std::shared_ptr<Browfile> &, bool showWindow,
                                                        bool alertIfFail)
    {
        (void)showWindow, (void)alertIfFail;
        return {};
    }
    // The reviewed contact and system information for a problem report; nil when declined.
    // attachments: one line for each thing that goes with the report, shown to the user.
    virtual platform::Value userInfoWithProblem(const QString &problem, const QStringList &attachments = {})
    {
        (void)problem, (void)attachments;
        return {};
    }
    // The inspector's subject, when the inspector exists.
    virtual std::shared_ptr<BmItem> inspectorSubject() const { return {}; }
    // Commits the inspector's pending edit and clears its subject.
    virtual void inspectorEndEditingAndClearSubject() {}
    virtual void updateInspectorFields() {}
    virtual void updateSearchResultsLockScroll(bool lockScroll) { (void)lockScroll; }
    // Shows the Find window listing the collection's false alarms.
    virtual void findFalseAlarmsOfIdentifier(const QString &identifier) { (void)identifier; }
    // Shows the Find window with a preset ("showAutoFixedIdentifier:") applied to its
    // argument (a collection identifier), and the inspector.
    virtual void findWithSelector(const QString &selector, const QString &object) { (void)selector, (void)object; }
    // The automatically fixed bookmarks of a document: the advisory first while the user has not
    // turned it off, else the Find window listing them.
    virtual void fixAuto(const std::shared_ptr<BmDoc> &doc) { (void)doc; }
    // The application's one undo manager (null: the document uses the process's own).
    virtual KxUndoManager *undoManager() const { return nullptr; }
    // The modifier keys (kOptionKey, kCommandKey) of the current event.
    virtual unsigned currentModifierFlags() const { return 0; }
    // Whether a document whose main window is closing may close (the question about unsaved
    // changes); yes without an application.
    virtual bool shouldCloseDocument(BmDoc &doc)
    {
        (void)doc;
        return true;
    }
    // Adds the document to the recent documents of the Open Recent menu.
    virtual void noteRecentDocument(const BmDoc &doc) { (void)doc; }
    // Opens an address in the user's web browser.
    virtual void openURL(const QString &address) { (void)address; }
    // Plays a named sound ("QuendleBark") or beeps for an empty name.
    virtual void playSound(const QString &name) { (void)name; }


    // ---- Item actions
    using Items = std::vector<std::shared_ptr<BmItem>>;
    // The application's one forwarder of item actions; null when there is none.
    virtual BmActions *bmActions() { return nullptr; }
    // In every open document's main window: deselects unless extending, shows the items
    // (selecting and expanding as asked) and brings the window to the front when asked.
    virtual void showItems(const Items &items, bool select, bool extendSelection, bool expand, bool bringToFront)
    {
        (void)items, (void)select, (void)extendSelection, (void)expand, (void)bringToFront;
    }
    // The undoable edits of the application (see BmTreeEditor). copyCut answers YES when the
    // items went to the clipboard.
    virtual bool copyCut(bool cut, const Items &items)
    {
        (void)cut, (void)items;
        return false;
    }
    virtual void swapPriorAndCurrentURLsOfItems(const Items &items) { (void)items; }
    virtual void clearFalseAlarmsOfItems(const Items &items) { (void)items; }
    virtual void prefixNameToSortAtTopItems(const Items &items) { (void)items; }
    virtual void prefixNameToSortAtBottomItems(const Items &items) { (void)items; }
    virtual void prefixNameToSortNormallyItems(const Items &items) { (void)items; }
    virtual void assignNewPersistentIdentifiersTo(const Items &items) { (void)items; }
    // The application's undoable tree edits (null when there is none).
    virtual BmTreeEditor *treeEditor() const { return nullptr; }
    // The key window (null when none), and making a window key again.
    virtual QObject *keyWindow() const { return nullptr; }
    virtual void makeKeyWindow(QObject *window) { (void)window; }

private:
    static inline BmAppControllerServices *installed_ = nullptr;
};
