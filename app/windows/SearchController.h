#pragma once

// SearchController: the one Find window of the application. It searches the collections the
// user ticks (each opened as a hidden document when it is not open yet), all at once, for a
// text under a rule (contains, is, begins with, ends with; ignoring case or not) in chosen
// attributes, restricted to bookmarks and/or folders and narrowed by yes/no boxes and
// criterion rows (visit count, verification code, dates), and lists the live items found in
// a table sorted by the column last clicked. The results' context menu, drag, double click
// and the application's menu commands (while the window is active) act on the selected
// results as a document window acts on its selection.
//
// A search runs in slices on the main thread (SearchRunner): a search asked for while one runs
// replaces it, so the keys typed into the search field never wait for a search that is out of
// date. A search that finishes within its first slice (any search of small collections) has
// filled the results when searchAndUpdateResultsLockScroll returns.
//
// Two presets fill the window from a collection's identifier: the bookmarks fixed
// automatically, and the bookmarks marked as false alarms.
//
// Main thread only.

#include "app/document/KxHierarchicalMenuHost.h"
#include "app/document/QuendleTreeSearcher.h"
#include "app/stores/Browfile.h"
#include "app/windows/BmItemDocChildWindowController.h"

#include "app/windows/KxSearchField.h"
#include "app/windows/SearchRunner.h"
#include "framework/widgets/KxTableView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QToolButton>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class Browboxic;
class BmDoc;
class CriterionController;
class FindResultsModel;
class MenuOutlineDataSource;
class QLabel;
class QMenu;
class QVBoxLayout;
class QWidget;
class FlowLayout;

class SearchController : public BmItemDocChildWindowController, public KxHierarchicalMenuHost {
    Q_OBJECT
public:
    static constexpr int kInitialStringRule = 0x3000;
    // How many criterion rows the criteria pane holds.
    static constexpr int kMaximumCriterionRows = 6;

    SearchController();
    ~SearchController() override;

    // Performs a preset by its name ("showAutoFixedIdentifier:", "showFalseAlarmsIdentifier:")
    // for a collection's identifier; false for another name.
    bool performPreset(const QString &selector, const QString &identifier);
    void showAutoFixedIdentifier(const QString &identifier);
    void showFalseAlarmsIdentifier(const QString &identifier);

    // ---- Query
    QStringList stringKeys() const;
    int searchFor() const;
    QuendleTreeSearcher::Criteria otherCriteria() const;
    int stringRule() const { return stringRule_; }

    // ---- Searching
    void searchAndUpdateResultsLockScroll(bool lockScroll);
    // Whether a search is under way (its later slices wait for the event loop).
    bool isSearching() const { return runner_.isRunning(); }
    // Runs what is left of a search under way to its end now.
    void finishSearch();
    // Searches run so far that were replaced before they finished.
    int droppedSearchCount() const { return runner_.droppedCount(); }

    // ---- Selection
    BmItemList selectedObjects() const override;
    BmItemPtr selectedObject() const override;
    bool focusIsInTable() const override;
    // Runs one of the application's item actions on the selected results.
    bool performSelectionAction(const QString &action) override;
    void selectRows(const std::vector<int> &rows, bool extend);

    // ---- Collection rows
    void updateBrowboxics();
    void addBrowboxicForBrowfile(const BrowfilePtr &browfile);
    void removeAllBrowboxics();
    void uncheckAllBrowfiles();
    QCheckBox *checkboxOfBrowfileWithIdentifier(const QString &identifier) const;
    // Unticks the collection's row and searches again, when it was ticked.
    void closeBrowfileIdentifier(const QString &identifier);
    const std::vector<QPointer<Browboxic>> &browboxics() const { return browboxics_; }
    // The lines the collection rows take now.
    int numberOfBrowboxicRows() const;

    // ---- What the controls do
    void hitSearchIn(QCheckBox *sender);
    void hitMenuStringRule(int position);
    void hitCaseInsensitiveStringRule();
    void hitSearchFor();
    void hitTargetString();
    void hitStringKeys();
    void help();
    // +1 shows the criteria pane, -1 hides it, 0 follows the More button.
    void showMoreOrLess(int direction);
    bool isMoreShown() const;

    // ---- Criterion rows
    void addDefaultOtherCriterion();
    void removeOtherCriterion(CriterionController *row);
    void removeOtherCriterionIndex(int index);
    void removeAllOtherCriteria();
    const std::vector<CriterionController *> &otherCriteriaControllers() const { return criterionRows_; }

    // ---- Results
    FindResultsModel *results() const { return results_; }
    KxTableView *tableResults() const { return table_; }
    // A click on a column's header: ascending, then descending, then ascending again.
    void tableViewDidClickTableColumn(int column);
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    // The context menu of a row (the caller owns it).
    QMenu *menuForTableColumnIndex(int column, int row);
    BmItemPtr clickedItem() const { return clickedItem_; }

    // ---- Controls (for the application's tests and pictures)
    KxSearchField *searchField() const { return searchField_; }
    QComboBox *popUpStringRule() const { return popUpStringRule_; }
    QCheckBox *checkboxAll() const { return checkboxAll_; }
    QCheckBox *checkboxBookmark() const { return checkboxBookmark_; }
    QCheckBox *checkboxFolder() const { return checkboxFolder_; }
    QCheckBox *checkboxIgnoreCase() const { return checkboxIgnoreCase_; }
    // The string-key boxes by key ("name", "tags", "comments", "shortcut", "url", "feedurl",
    // "urlprior"), the yes/no boxes by criterion key ("alloweddupe" ...).
    QCheckBox *stringKeyBox(const QString &key) const;
    QCheckBox *criterionBox(const QString &key) const;
    QToolButton *buttonMore() const { return buttonMore_; }
    QWidget *viewMore() const { return viewMore_; }
    QWidget *viewTop() const { return viewTop_; }

    // ---- Window
    KxUndoManager *windowWillReturnUndoManager() const override;
    void windowDidBecomeKey() override;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void docWillCloseNotification(const void *doc);
    void startSearch(bool lockScroll);
    void showResults(BmItemList found, bool lockScroll);
    void onSelectionChanged();
    // Grows or shrinks the window at its bottom so that the results keep that height.
    void keepResultsHeight(int tableHeight);
    void setStringKeyBoxes(bool on);
    void showPreset(const QString &identifier, bool falseAlarms);

    int stringRule_ = kInitialStringRule;
    bool isNowSearching_ = false;  // opening the ticked collections
    SearchRunner runner_;
    // The documents searches opened, with their collections' identifiers.
    std::vector<std::pair<const void *, QString>> searchedDocs_;
    std::vector<QPointer<Browboxic>> browboxics_;
    std::vector<CriterionController *> criterionRows_;
    std::unique_ptr<MenuOutlineDataSource> folderMenus_;
    BmItemPtr clickedItem_;
    std::array<int, 4> columnAscending_{};  // 0 no arrow, 1 ascending, 2 descending
    int sortColumn_ = 0;
    bool sortAscending_ = true;

    FindResultsModel *results_ = nullptr;
    QPointer<KxTableView> table_;
    QPointer<KxSearchField> searchField_;
    QPointer<QComboBox> popUpStringRule_;
    QPointer<QCheckBox> checkboxAll_, checkboxBookmark_, checkboxFolder_, checkboxIgnoreCase_;
    std::vector<std::pair<QString, QPointer<QCheckBox>>> stringKeyBoxes_;
    std::vector<std::pair<QString, QPointer<QCheckBox>>> criterionBoxes_;
    QPointer<QToolButton> buttonMore_, buttonHelp_;
    QPointer<QWidget> viewTop_, viewMore_, rowsView_;
    QPointer<QVBoxLayout> criterionColumn_;
    FlowLayout *rowsLayout_ = nullptr;
};
