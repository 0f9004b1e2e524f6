#pragma once

// What the bookmarks document asks of its windows. The window layer installs a maker of main
// windows; without one (tests, the watcher) a document has no main window and every call that
// would reach it does nothing.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BmDoc;
class BmItem;
class Broker;

// A document's main window, as the document drives it.
class BmMainWindow {
public:
    virtual ~BmMainWindow() = default;
    virtual bool isVisible() const { return false; }
    virtual void showWindow() {}
    virtual void updateWindow() {}
    virtual void setDocumentEdited(bool edited) { (void)edited; }
    virtual void endEditing() {}
    // Status-line progress: indeterminate with a localisable verb, or cleared.
    virtual void startIndeterminateProgress(const QString &verbKey) { (void)verbKey; }
    virtual void clearProgress() {}
    // The progress field's cancel button: shown calling action; an empty action hides it.
    virtual void setProgressCancelAction(std::function<void()> action) { (void)action; }
    // Status-line progress with a bar: value out of maxValue; raised by a step.
    virtual void setProgressValue(double value, double maxValue) { (void)value, (void)maxValue; }
    virtual void incrementProgressValue(double by) { (void)by; }
    virtual void startProgressCircularFileIO() {}
    virtual void stopProgressCircularFileIO() {}
    virtual void reloadOutline() {}
    virtual void deselectAll() {}
    // Shows the items of this window's document, selecting them and expanding their
    // ancestors when asked.
    virtual void showItems(const std::vector<std::shared_ptr<BmItem>> &items, bool select, bool expand)
    {
        (void)items, (void)select, (void)expand;
    }
    virtual void expandOutlineToUsersDefaultDepthIfDisplayingHierarchy() {}
    virtual void showResultsSort() {}
    // The result of a duplicate analysis, with a link to the duplicates window when there
    // are pairs.
    virtual void showResultsAnalyze() {}
    virtual void setBusy(bool busy) { (void)busy; }
    // The verification drawer and progress field, as a link verification run drives them.
    // startVerifyProgressWithVerb: takes the worker (its abortLongTask, verifyPhase and
    // restartThrottle), opens the drawer, shows the verb (a localisation key) with an
    // indeterminate bar and sets the progress maximum to limit.
    virtual void startVerifyProgressWithVerb(const QString &verbKey, int limit, Broker *worker)
    {
        (void)verbKey;
        (void)limit;
        (void)worker;
    }
    virtual void shortenVerifyVerbTo(const QString &text) { (void)text; }
    virtual void setVerifyNWaiting(int nWaiting) { (void)nWaiting; }
    // The drawer's list of checks in flight: a check's bookmark name goes in under the
    // check's handle and leaves by that handle (two bookmarks may share a name).
    virtual void appendToVerifyLog(const void *handle, const QString &name) { (void)handle, (void)name; }
    virtual void removeFromVerifyLog(const void *handle) { (void)handle; }
    virtual void verifyIsDone() {}
    virtual void updateThrottleView() {}
    virtual void showResultsVerify() {}
    virtual void setProgressText(const QString &text) { (void)text; }
    virtual void setProgressIndeterminate(bool indeterminate) { (void)indeterminate; }
    virtual void setProgressValue(double value) { (void)value; }
    // Appends a long task to the window's task queue.
    virtual void queueInvocation(std::function<void()> task, const QString &verbKey)
    {
        (void)verbKey;
        if (task)
            task();
    }
};

// One of a document's child windows (duplicates, fix-by-hand, verification report), as the
// document drives it.
class BmDocWindow {
public:
    virtual ~BmDocWindow() = default;
    virtual bool isVisible() const { return false; }
    virtual void showWindow() {}
    // Refreshes the window from its document.
    virtual void updateWindow() {}
};

class BmWindowServices {
public:
    using MainWindowMaker = std::function<std::shared_ptr<BmMainWindow>(BmDoc &doc)>;
    // The save panel: asks where to save the document, starting with the suggested file name;
    // answers the chosen path, empty when the user cancelled.
    using SavePanel = std::function<QString(BmDoc &doc, const QString &suggestedName)>;
    using DocWindowMaker = std::function<std::shared_ptr<BmDocWindow>(BmDoc &doc)>;

    // The maker of main windows, or empty when there are no windows.
    static MainWindowMaker &mainWindowMaker()
    {
        static MainWindowMaker maker;
        return maker;
    }
    // The makers of the child windows, each empty when there are no windows.
    static DocWindowMaker &dupesWindowMaker()
    {
        static DocWindowMaker maker;
        return maker;
    }
    static DocWindowMaker &fixManualWindowMaker()
    {
        static DocWindowMaker maker;
        return maker;
    }
    static DocWindowMaker &verifyReportWindowMaker()
    {
        static DocWindowMaker maker;
        return maker;
    }
    // The save panel, or empty when there are no windows (nothing then is saved without a file).
    static SavePanel &savePanel()
    {
        static SavePanel panel;
        return panel;
    }
};
