#pragma once

// MainWindowController: the main window of a bookmarks document. The window shows the
// document's items in an outline (the folder hierarchy, or the flat list of bookmarks) and a
// status line with the progress field, the file's last-modification text, the file format of
// a standalone file and the lineage of the selection. It is also the document's place for
// long tasks: a queue of tasks run one at a time, and the progress field in which the
// document, its duplicate finder and its link verifier report progress and results.
//
// The document makes its main window through BmWindowServices; installAsMainWindowMaker()
// installs this class there. The document owns the controller; closing the window closes the
// document.
//
// Main thread only.

#include "app/document/BmWindowServices.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/MainWindowTaskQueue.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class BmDoc;
class KxProgTextField;
class KxSearchField;
class MainWindowTagFilter;
class QButtonGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QSpinBox;
class QSplitter;
class QToolButton;
class QuendleOutlineView;
class VerifyProgressController;
struct BrokenBookmarksStatistics;

class MainWindowController : public BmItemDocChildWindowController, public BmMainWindow {
    Q_OBJECT
public:
    explicit MainWindowController(const std::shared_ptr<BmDoc> &doc);  // initWithBmDoc
    ~MainWindowController() override;

    // Makes this class the maker of the documents' main windows.
    static void installAsMainWindowMaker();

    // ---- Accessors
    QuendleOutlineView *bookmarksOutlineView();
    // The status line's progress field.
    KxProgTextField *progTextField();
    // The search field above the outline (its text is the application's find string once
    // searched for).
    KxSearchField *searchField();
    // The verification drawer.
    VerifyProgressController *verifyProgressController();
    BmItemList selectedObjects() const override;
    BmItemPtr selectedObject() const override;
    bool focusIsInTable() const override;
    int displayHierarchyOn() const { return currentDisplayHierarchy_; }
    MainWindowTaskQueue &taskQueue() { return queue_; }
    QString unlocalizedWindowSubtitle() const override { return {}; }

    // The status line as it reads now (the progress field's text, its link, the others).
    QString progressText() const;
    QString progressLinkText() const;
    // Sends the progress field's link action (as a click on the link does).
    void clickProgressLink();
    QString lastModifiedText() const;
    QString fileFormatText() const;
    QString lineageText() const;
    QString nameColumnHeading() const;

    // ---- Display
    void reloadData();
    void updateViewLastModifiedPersistore();
    void updateDisplayedDocumentProperties() override;
    // Closing the main window closes the document: the application is asked first.
    bool windowShouldClose() override;
    void updateNameColumnHeading();
    void updateSelectionDetailViews();
    // The tags and the filter: the clouds, the filter switch and the search.
    MainWindowTagFilter *tagFilter() { return tags_; }
    void search();
    void showResultsAnalyze() override;
    void setDisplayHierarchyOn(bool on);
    void expandOutlineToDepth(int depth);
    void expandOutlineToDepthInPopUpMenu(int tag);
    void showItem(const BmItemPtr &item, bool select) { showItems({item}, select, true); }
    void selectObjects(const BmItemList &items, bool extendSelection);
    // Adds a folder (tag 0), bookmark (1) or separator (2) by the selection.
    void addNew(int tag);
    void setTableFontSize(int size);
    void increaseWindowWidthBy50();
    void reduceWindowWidthBy50();

    // ---- Texts, as functions of what they show
    // "lastModified: <when>" (browsers) or "lastModifiedOnline: <when>"; empty without a date.
    static QString lastModifiedTextFor(const BmDoc &doc);
    // "Name  (<root statistics>)" in the hierarchy, "Name  (found <rows>/<bookmarks>)" flat.
    static QString nameColumnHeadingFor(bool hierarchy, const QString &rootStatistics, int rows, int bookmarks);
    // The sort result's text and link text (empty: no link) for a sort status.
    static std::pair<QString, QString> sortResultTexts(int sortStatus);
    static QString verifyResultText(const BrokenBookmarksStatistics &statistics);

    // ---- BmMainWindow
    bool isVisible() const override;
    void showWindow() override;
    void updateWindow() override;
    void setDocumentEdited(bool edited) override;
    void endEditing() override { KxDocChildWindowController::endEditing(); }
    void startIndeterminateProgress(const QString &verbKey) override;
    void clearProgress() override;
    void setProgressCancelAction(std::function<void()> action) override;
    void setProgressValue(double value, double maxValue) override;
    void incrementProgressValue(double by) override;
    void startProgressCircularFileIO() override;
    void stopProgressCircularFileIO() override;
    void reloadOutline() override { reloadData(); }
    void deselectAll() override;
    void showItems(const std::vector<std::shared_ptr<BmItem>> &items, bool select, bool expand) override;
    void expandOutlineToUsersDefaultDepthIfDisplayingHierarchy() override;
    void showResultsSort() override;
    void setBusy(bool busy) override { queue_.setBusy(busy); }
    void startVerifyProgressWithVerb(const QString &verbKey, int limit, Broker *worker) override;
    void shortenVerifyVerbTo(const QString &text) override;
    void setVerifyNWaiting(int nWaiting) override;
    void appendToVerifyLog(const void *handle, const QString &name) override;
    void removeFromVerifyLog(const void *handle) override;
    void verifyIsDone() override;
    void updateThrottleView() override;
    void showResultsVerify() override;
    void setProgressText(const QString &text) override;
    void setProgressIndeterminate(bool indeterminate) override;
    void setProgressValue(double value) override;
    void queueInvocation(std::function<void()> task, const QString &verbKey) override;

    // ---- Window events
    void windowWillClose() override;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void ensureWindow() { window(); }

    QPointer<QuendleOutlineView> outline_;
    QPointer<QSplitter> splitView_;
    QPointer<QWidget> splitTop_;
    QPointer<KxProgTextField> progTextField_;
    QPointer<KxSearchField> searchField_;
    QPointer<VerifyProgressController> verifyProgress_;
    QPointer<QLabel> textLastMod_;
    QPointer<QLabel> textFileFormat_;
    QPointer<QLabel> textLineage_;
    QPointer<QProgressBar> progressCircularFileIO_;
    QPointer<QToolButton> pullDownExpandToDepth_;
    QPointer<QToolButton> pullDownAddNew_;
    QPointer<QSpinBox> stepperTableFontSize_;
    QPointer<QButtonGroup> switchDisplayHierarchy_;
    MainWindowTagFilter *tags_ = nullptr;
    MainWindowTaskQueue queue_;
    bool progressCircularFileIOIsAnimating_ = false;
    int currentDisplayHierarchy_ = 0;
};
