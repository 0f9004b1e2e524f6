/*
 * Runs the Find window: it builds the controls, turns their state into a query, has runner_ carry
 * it out and lists the items that come back. The widgets themselves hold the query, so the window
 * has to exist before the query is read. Handlers that change the query call
 * searchAndUpdateResultsLockScroll, which reaches runner_ through startSearch; the answer arrives
 * in showResults. While collections are being opened, isNowSearching_ holds off a second search
 * and a rebuild of the collection rows. Two notifications keep those rows up to date and take a
 * closing document's items out of the results.
 */
#include "app/windows/SearchController.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/MenuOutlineDataSource.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/QuendleSearchCriterion.h"
#include "app/windows/Browboxic.h"
#include "app/windows/CriterionController.h"
#include "app/windows/FindResultsModel.h"
#include "app/windows/FlowLayout.h"
#include "app/windows/ItemContextMenu.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/QuendleTableColumn.h"
#include "app/windows/WindowPanels.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxLayoutHelpers.h"
#include "framework/widgets/KxTableView.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

// The string-key boxes in the order their keys reach the searcher, with their titles.
struct KeyBox {
    // Besides naming the attribute, the key ends up in the box's object name: "url" gives
    // "checkbox_url".
    const char *key;
    const char *title;
    // When true, title is the key of a localized string; when false, it is the very text to show.
    bool localized;
};
constexpr KeyBox kStringKeyBoxes[] = {
    {"name", "name", true},           {"tags", "070_tags_Delicious", true},
    {"comments", "001_Camino_description", true}, {"shortcut", "070_shortcut_Camino", true},
    {"url", "URL", false},            {"feedurl", "RSS URL", false},
    {"urlprior", "priorURL", true},
};
// The yes/no boxes in the order their criteria reach the searcher.
constexpr KeyBox kCriterionBoxes[] = {
    {"alloweddupe", "allowedDupe", true},     {"autotab", "000_Safari_autoClick", true},
    {"dockmenu", "001_Camino_dockMenu", true}, {"falsealarm", "080_falseAlarm", true},
    {"isshared", "shared", true},             {"sorted", "sorted", true},
};

// The browsers and services named in the tool tips of the string-key boxes.
QStringList legendNamesForKey(const QString &key)
{
    if (key == QLatin1String("shortcut"))
        return {QStringLiteral("Camino"), QStringLiteral("Firefox"), QStringLiteral("Navigator"),
                QStringLiteral("OmniWeb"), QStringLiteral("Opera"), QStringLiteral("Magnolia")};
    if (key == QLatin1String("tags"))
        return {QStringLiteral("Delicious"), QStringLiteral("Google"), QStringLiteral("Magnolia")};
    if (key == QLatin1String("comments"))
        return {QStringLiteral("Camino"), QStringLiteral("Delicious"), QStringLiteral("Firefox"),
                QStringLiteral("Navigator"), QStringLiteral("Google"), QStringLiteral("OmniWeb"),
                QStringLiteral("Opera")};
    if (key == QLatin1String("autotab"))
        return {QStringLiteral("Camino"), QStringLiteral("Safari")};
    if (key == QLatin1String("name") || key == QLatin1String("url"))
        return {QStringLiteral("Camino"),   QStringLiteral("Delicious"), QStringLiteral("Firefox"),
                QStringLiteral("Navigator"), QStringLiteral("Magnolia"), QStringLiteral("OmniWeb"),
                QStringLiteral("Opera"),    QStringLiteral("Safari"),    QStringLiteral("Shiira")};
    // A key without a list gets no tool tip, since makeWindow skips an empty legend.
    return {};
}

QString capitalized(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

std::shared_ptr<BmDoc> docOfItem(const BmItem &item)
{
    // The document is reached through the root of the item's tree. The answer is null when there
    // is no root, or when the root's document is not a BmDoc; docWillCloseNotification counts such
    // an item among those to remove.
    const BmItem *root = item.rootItem();
    return root ? std::dynamic_pointer_cast<BmDoc>(root->bmDoc()) : nullptr;
}

// The arrow of the More button: down while the criteria are hidden, up while they show.
QIcon moreArrow(bool up)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    if (up)
        p.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(13, 11), QPointF(8, 4)}));
    else
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(13, 5), QPointF(8, 12)}));
    return QIcon(pixmap);
}

}  // namespace

SearchController::SearchController()
    : BmItemDocChildWindowController(QStringLiteral("Search"), std::shared_ptr<BmDoc>(), QStringLiteral("Find")),
      runner_(this, [this](BmItemList found, bool lockScroll) { showResults(std::move(found), lockScroll); })
{
    folderMenus_ = std::make_unique<MenuOutlineDataSource>(this, BmItemDocChildWindowController::treeEditor());
    results_ = new FindResultsModel(this);
    // The selection is read when the model calls this, not now, so a drag takes the rows selected
    // at that moment, in table order.
    results_->setDragSelection([this] { return selectedObjects(); });
    auto &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const platform::Notification &) { updateBrowboxics(); },
        QString::fromLatin1(QuendleDocumentController::kArrayOfOpenBmDocsDidChange));
    center.addObserver(
        this, [this](const platform::Notification &n) { docWillCloseNotification(n.object); },
        QString::fromLatin1(BmDoc::kDocumentWillClose));
}

SearchController::~SearchController()
{
    // The observers registered in the constructor capture this, so they have to go before the
    // object does.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A search that ended after this point would call showResults on a table that is about to be
    // deleted.
    runner_.cancel();
    if (isWindowLoaded())
        delete window();
}

// ---- The window ----------------------------------------------------------------------------------

KxDocChildWindow *SearchController::makeWindow()
{
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("SearchWindow"));
    window->resize(720, 520);
    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("windowContentView"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 6);
    column->setSpacing(4);

    // The upper part: the text, its rule, the attributes, the kinds and the collections.
    viewTop_ = new QWidget(content);
    viewTop_->setObjectName(QStringLiteral("viewTop"));
    auto *top = new QVBoxLayout(viewTop_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);

    auto *textRow = new QHBoxLayout;
    auto *labelSearchFor = new QLabel(KxLocalized("searchFor"), viewTop_);
    labelSearchFor->setTextFormat(Qt::PlainText);
    searchField_ = new KxSearchField(viewTop_);
    searchField_->setObjectName(QStringLiteral("searchField"));
    popUpStringRule_ = new QComboBox(viewTop_);
    popUpStringRule_->setObjectName(QStringLiteral("popUpStringRule"));
    checkboxIgnoreCase_ = new QCheckBox(KxLocalized("ignoreCase"), viewTop_);
    checkboxIgnoreCase_->setObjectName(QStringLiteral("checkboxIgnoreCase"));
    textRow->addWidget(labelSearchFor);
    textRow->addWidget(searchField_, 1);
    textRow->addWidget(popUpStringRule_);
    textRow->addWidget(checkboxIgnoreCase_);
    top->addLayout(textRow);

    // The kinds and the attributes: a line that wraps when the window is narrow.
    auto *keysView = new QWidget(viewTop_);
    auto *keysRow = new FlowLayout(keysView, 10, 2);
    checkboxBookmark_ = new QCheckBox(KxLocalized("000_Safari_Bookmarks").toLower(), keysView);
    checkboxBookmark_->setObjectName(QStringLiteral("checkboxBookmark"));
    checkboxFolder_ = new QCheckBox(KxLocalized("folders"), keysView);
    checkboxFolder_->setObjectName(QStringLiteral("checkboxFolder"));
    keysRow->addWidget(checkboxBookmark_);
    keysRow->addWidget(checkboxFolder_);
    auto *divider = new QLabel(QStringLiteral("|"), keysView);
    divider->setEnabled(false);
    keysRow->addWidget(divider);
    for (const KeyBox &k : kStringKeyBoxes) {
        const QString title =
            k.localized ? KxLocalizedString(QString::fromLatin1(k.title)) : QString::fromLatin1(k.title);
        // The string_view makes this a comparison of letters; two plain char pointers would be
        // compared by address.
        auto *box = new QCheckBox(k.key == std::string_view("name") ? capitalized(title) : title, keysView);
        box->setObjectName(QStringLiteral("checkbox_%1").arg(QLatin1String(k.key)));
        const QStringList legend = legendNamesForKey(QString::fromLatin1(k.key));
        if (!legend.isEmpty())
            box->setToolTip(Browfile::legendForKey(QString::fromLatin1(k.key), legend));
        keysRow->addWidget(box);
        // The pairs keep the order of kStringKeyBoxes, and stringKeys and startSearch walk them in
        // that order, so moving an entry in the table also changes the order of the keys in a
        // request.
        stringKeyBoxes_.emplace_back(QString::fromLatin1(k.key), box);
    }
    top->addWidget(keysView);

    auto *inRow = new QHBoxLayout;
    auto *labelSearchIn = new QLabel(QStringLiteral("%1:").arg(KxLocalized("searchIn")), viewTop_);
    labelSearchIn->setTextFormat(Qt::PlainText);
    labelSearchIn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    checkboxAll_ = new QCheckBox(KxLocalized("all"), viewTop_);
    checkboxAll_->setObjectName(QStringLiteral("checkboxAll"));
    rowsView_ = new QWidget(viewTop_);
    rowsView_->setObjectName(QStringLiteral("browboxics"));
    rowsLayout_ = new FlowLayout(rowsView_, 7, 2);
    auto *allColumn = new QVBoxLayout;
    allColumn->addWidget(checkboxAll_);
    allColumn->addStretch(1);
    inRow->addWidget(labelSearchIn, 0, Qt::AlignTop);
    inRow->addLayout(allColumn);
    inRow->addWidget(rowsView_, 1);
    top->addLayout(inRow);

    auto *buttonsRow = new QHBoxLayout;
    buttonHelp_ = new QToolButton(viewTop_);
    buttonHelp_->setObjectName(QStringLiteral("buttonHelp"));
    buttonHelp_->setText(QStringLiteral("?"));
    auto *labelHelp = new QLabel(KxLocalized("help"), viewTop_);
    buttonMore_ = new QToolButton(viewTop_);
    buttonMore_->setObjectName(QStringLiteral("buttonMore"));
    buttonMore_->setCheckable(true);
    buttonMore_->setIcon(moreArrow(false));
    auto *labelMore = new QLabel(KxLocalized("more"), viewTop_);
    buttonsRow->addWidget(buttonHelp_);
    buttonsRow->addWidget(labelHelp);
    buttonsRow->addSpacing(16);
    buttonsRow->addWidget(buttonMore_);
    buttonsRow->addWidget(labelMore);
    buttonsRow->addStretch(1);
    top->addLayout(buttonsRow);
    column->addWidget(viewTop_);

    // The criteria pane: the yes/no boxes and the criterion rows; shown on demand.
    viewMore_ = new QWidget(content);
    viewMore_->setObjectName(QStringLiteral("viewMore"));
    auto *more = new QVBoxLayout(viewMore_);
    more->setContentsMargins(0, 2, 0, 2);
    auto *boxesView = new QWidget(viewMore_);
    auto *boxesRow = new FlowLayout(boxesView, 10, 2);
    for (const KeyBox &k : kCriterionBoxes) {
        auto *box = new QCheckBox(KxLocalizedString(QString::fromLatin1(k.title)), boxesView);
        box->setObjectName(QStringLiteral("checkbox_%1").arg(QLatin1String(k.key)));
        // Three states are needed because "no" differs from "not asked": otherCriteria reads
        // ticked as 1, unticked as 0 and partly ticked as -1. The boxes are put in the partly
        // ticked state by awakeFromNib and by the presets.
        box->setTristate(true);
        if (k.key == std::string_view("isshared"))
            box->setToolTip(KxLocalized("shared_tooltip"));
        boxesRow->addWidget(box);
        criterionBoxes_.emplace_back(QString::fromLatin1(k.key), box);
    }
    more->addWidget(boxesView);
    criterionColumn_ = new QVBoxLayout;
    criterionColumn_->setSpacing(2);
    more->addLayout(criterionColumn_);
    // Hidden explicitly, as isMoreShown goes by this mark and not by what is on the screen.
    viewMore_->hide();
    column->addWidget(viewMore_);

    // The results.
    table_ = new KxTableView(content);
    table_->setObjectName(QStringLiteral("tableResults"));
    table_->setModel(results_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setDragEnabled(true);
    // Rows can be dragged out, but nothing can be dropped here: the list is the answer to a query
    // and not a place in a document's tree.
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Every row has the table font's height: the table lays out many rows without asking each.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->setColumnWidth(FindResultsModel::kName, 220);
    table_->setColumnWidth(FindResultsModel::kBrowserName, 90);
    table_->setColumnWidth(FindResultsModel::kParentName, 140);
    column->addWidget(table_, 1);
    window->setCentralWidget(content);
    return window;
}

void SearchController::awakeFromNib()
{
    BmItemDocChildWindowController::awakeFromNib();
    window()->setWindowTitle(KxLocalized("find"));

    updateBrowboxics();
    // The current document's collection starts ticked.
    const auto current = QuendleDocumentController::sharedDocumentController().currentDocumentOfQuendleClass
                             ? QuendleDocumentController::sharedDocumentController().currentDocumentOfQuendleClass(
                                   QuendleDocumentController::kClassBookmarks)
                             : QuendleDocumentController::sharedDocumentController().currentBookmarksDocument();
    // Without a current document, or when its collection has no row, nothing is ticked here.
    if (current)
        if (QCheckBox *box = checkboxOfBrowfileWithIdentifier(current->identifier()))
            box->setChecked(true);

    // The boxes are connected by clicked, which Qt emits for a user's click but not for
    // setChecked. Code such as showPreset can therefore set many boxes without starting a search
    // for each, and has to start the search itself afterwards.
    QObject::connect(checkboxAll_, &QCheckBox::clicked, this, [this] { hitSearchIn(checkboxAll_); });
    QObject::connect(searchField_, &KxSearchField::searchRequested, this, &SearchController::hitTargetString);

    // The order of these entries matters: hitMenuStringRule gets only the position of the chosen
    // one and looks up the rule by it.
    for (const QString &key : QuendleSearchCriterion::possibleDisplayOpsForType(QuendleSearchCriterion::kString))
        popUpStringRule_->addItem(KxLocalizedString(key));
    popUpStringRule_->setCurrentIndex(0);
    QObject::connect(popUpStringRule_, &QComboBox::activated, this, &SearchController::hitMenuStringRule);
    checkboxIgnoreCase_->setChecked(true);
    QObject::connect(checkboxIgnoreCase_, &QCheckBox::clicked, this, &SearchController::hitCaseInsensitiveStringRule);
    for (const auto &[key, box] : stringKeyBoxes_) {
        box->setChecked(true);
        QObject::connect(box, &QCheckBox::clicked, this, &SearchController::hitStringKeys);
    }
    for (QCheckBox *box : {checkboxBookmark_.data(), checkboxFolder_.data()}) {
        box->setChecked(true);
        QObject::connect(box, &QCheckBox::clicked, this, &SearchController::hitSearchFor);
    }
    for (const auto &[key, box] : criterionBoxes_) {
        box->setCheckState(Qt::PartiallyChecked);
        QObject::connect(box, &QCheckBox::clicked, this, [this] { searchAndUpdateResultsLockScroll(false); });
    }
    QObject::connect(buttonMore_, &QToolButton::clicked, this, [this] { showMoreOrLess(0); });
    QObject::connect(buttonHelp_, &QToolButton::clicked, this, &SearchController::help);
    // The pane starts with one row, and removeOtherCriterion keeps it from ever losing its last
    // one.
    addDefaultOtherCriterion();

    // The results table.
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     &SearchController::tableViewDidClickTableColumn);
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     &SearchController::onSelectionChanged);
    QObject::connect(table_, &QAbstractItemView::doubleClicked, this, [this] { visitSelectedItems(); });
    table_->setMenuProvider([this](int column, int row) { return menuForTableColumnIndex(column, row); });
    // A first click made by the program: it sets the sort column, the direction and the header's
    // arrow, which the first search sends along.
    tableViewDidClickTableColumn(FindResultsModel::kName);

    searchField_->awaken();
    searchField_->setFocus();
    window()->setFocusProxy(searchField_);

    // The text the last search of any search field looked for.
    const QString shared = KxSearchField::findString();
    if (!shared.isEmpty()) {
        searchField_->setText(shared);
        // This comes last because the search reads the ticks, the rule and the sort order, all of
        // which have been set up above.
        hitTargetString();
    }
}

KxUndoManager *SearchController::windowWillReturnUndoManager() const
{
    // The constructor names no document for this window, so undo goes to the application's own
    // manager; the answer is null while no application services are installed.
    BmAppControllerServices *app = BmAppControllerServices::installed();
    return app ? app->undoManager() : nullptr;
}

void SearchController::windowDidBecomeKey()
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kAppWindowsDidRearrange), this);
}

// ---- Query ----------------------------------------------------------------------------------------

QStringList SearchController::stringKeys() const
{
    QStringList keys;
    for (const auto &[key, box] : stringKeyBoxes_)
        if (box && box->checkState() == Qt::Checked)
            keys.append(key);
    // The list is empty when no box is ticked.
    return keys;
}

int SearchController::searchFor() const
{
    int bits = 0;
    if (checkboxBookmark_ && checkboxBookmark_->isChecked())
        bits |= QuendleTreeSearcher::kSearchBookmarks;
    if (checkboxFolder_ && checkboxFolder_->isChecked())
        bits |= QuendleTreeSearcher::kSearchContainers;
    // The bits add up: both boxes ticked give both bits, none ticked gives 0.
    return bits;
}

QuendleTreeSearcher::Criteria SearchController::otherCriteria() const
{
    QuendleTreeSearcher::Criteria criteria;
    for (const auto &[key, box] : criterionBoxes_) {
        if (!box)
            continue;
        const int state = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::Unchecked ? 0 : -1;
        // boolWithState may return nothing for a state, and then no criterion is added.
        if (auto c = QuendleSearchCriterion::boolWithState(state, key))
            criteria.push_back(std::move(c));
    }
    // A row still set to kAny puts no condition on an item, so it is left out. The rows' criteria
    // follow those of the boxes, and each keeps its order on the screen.
    for (const CriterionController *row : criterionRows_)
        if (row->criterion() && row->criterion()->op() != QuendleSearchCriterion::kAny)
            criteria.push_back(row->criterion());
    return criteria;
}

QCheckBox *SearchController::stringKeyBox(const QString &key) const
{
    for (const auto &[k, box] : stringKeyBoxes_)
        if (k == key)
            return box;
    return nullptr;
}

QCheckBox *SearchController::criterionBox(const QString &key) const
{
    for (const auto &[k, box] : criterionBoxes_)
        if (k == key)
            return box;
    return nullptr;
}

// ---- Searching ----------------------------------------------------------------------------------------

void SearchController::searchAndUpdateResultsLockScroll(bool lockScroll)
{
    window();  // the controls hold the query
    // A document changed: what it holds, and so the candidates, may have changed.
    if (lockScroll) {
        runner_.invalidateCandidates();
        // Nothing ticked and nothing listed: nothing to refresh.
        const bool anyTicked = std::any_of(browboxics_.begin(), browboxics_.end(),
                                           [](const QPointer<Browboxic> &row) { return row && row->state() == 1; });
        // A running search counts as something to refresh even while the table is empty, because
        // its results are still to come. The ticks are tested too, as a ticked collection may now
        // hold its first match.
        if (!anyTicked && results_->rowCount() == 0 && !runner_.isRunning())
            return;
    }
    startSearch(lockScroll);
}

void SearchController::startSearch(bool lockScroll)
{
    // Opening a collection can run an alert's event loop and post notifications that ask for
    // a search: such a search is dropped; the running one goes on.
    if (isNowSearching_)
        return;
    // runner_ gets a function that builds the request, not a finished request, so the collections
    // are opened and the controls read when it makes that call.
    runner_.start(lockScroll, [this] {
        SearchRunner::Request request;
        {
            isNowSearching_ = true;
            // The flag is cleared however the inner block is left, by an exception too; otherwise
            // one failed open would block every later search.
            struct Clear {
                bool &flag;
                ~Clear() { flag = false; }
            } clear{isNowSearching_};
            BmAppControllerServices *app = BmAppControllerServices::installed();
            // The loop walks over a copy, because opening a collection can run other code that
            // changes browboxics_. A row deleted meanwhile turns null in the copy as well, which
            // is why row is tested again after the open.
            const std::vector<QPointer<Browboxic>> rows = browboxics_;
            for (const QPointer<Browboxic> &row : rows) {
                if (!row || row->state() != 1)
                    continue;
                std::shared_ptr<BmDoc> doc =
                    app ? app->openBmDocForBrowfile(row->browfile(), false, true) : std::shared_ptr<BmDoc>();
                if (!doc || !doc->root()) {
                    // The open said why (once); the collection is not tried again at every search.
                    if (row) {
                        // "All" is unticked along with the row, as it would no longer be true.
                        row->setState(0);
                        checkboxAll_->setChecked(false);
                    }
                    continue;
                }
                // A document is noted once, with the identifier of its collection, however often
                // it is searched. docWillCloseNotification needs the pair to get from the address
                // it is given to the collection; the address is only compared, never followed.
                if (std::none_of(searchedDocs_.begin(), searchedDocs_.end(),
                                 [&doc](const auto &entry) { return entry.first == doc.get(); }))
                    searchedDocs_.emplace_back(doc.get(), doc->identifier());
                request.docs.push_back(std::move(doc));
            }
        }
        // The controls are read after the collections are open, so what the user changed during an
        // alert is part of this request.
        request.searchFor = searchFor();
        request.text = searchField_->text();
        // allKeys holds every attribute and keys only the ticked ones: with just name and url
        // ticked, keys has two entries and allKeys seven.
        for (const auto &[key, box] : stringKeyBoxes_)
            request.allKeys << key;
        request.keys = stringKeys();
        request.stringRule = stringRule_;
        request.criteria = otherCriteria();
        request.sortColumn = sortColumn_;
        request.ascending = sortAscending_;
        return request;
    });
}

void SearchController::finishSearch()
{
    runner_.finish();
}

void SearchController::showResults(BmItemList found, bool lockScroll)
{
    // Taken before the rows are replaced: the table selects by row number, and the same numbers
    // would stand for other items afterwards.
    const BmItemList selected = selectedObjects();
    BmItemPtr topItem;
    if (lockScroll && table_) {
        const int topRow = table_->rowAt(0);
        // The item at the top edge is remembered instead of its row. If it stood in row 10 and two
        // new matches sort above it, it is found in row 12 below and scrolled to the top again.
        topItem = results_->itemAtRow(topRow);
    }
    // Counted before found is moved into the model, after which its size can no longer be relied
    // on.
    const int count = int(found.size());
    // Replacing the rows and selecting again would report several changes, among them a selection
    // that is empty only for a moment. The signals stay off until the old selection is back, and
    // one report follows at the end if it is needed.
    table_->selectionModel()->blockSignals(true);
    results_->setArrangedObjects(std::move(found));
    table_->verticalHeader()->setDefaultSectionSize(int(KxRowHeightForFont(QuendleTableColumn::tableFont())) + 2);
    std::vector<int> rows;
    if (!selected.empty()) {
        // The map is built in one pass, so each selected item is found directly. With 5000 results
        // and 1000 selected items, searching the list for each could take millions of comparisons.
        // An item listed twice keeps its first row, as emplace does not replace an entry.
        std::unordered_map<const BmItem *, int> rowOf;
        const BmItemList &arranged = results_->arrangedObjects();
        for (size_t i = 0; i < arranged.size(); ++i)
            rowOf.emplace(arranged[i].get(), int(i));
        for (const BmItemPtr &item : selected)
            if (const auto it = rowOf.find(item.get()); it != rowOf.end())
                rows.push_back(it->second);
    }
    // Selected items that are no longer among the results have no row here and drop out; with no
    // rows left, this clears the selection.
    selectRows(rows, false);
    table_->selectionModel()->blockSignals(false);
    if (topItem) {
        const int row = results_->rowOfItem(topItem.get());
        // If the remembered item is gone, the table is left where it is. Only a new query, with
        // lockScroll false, goes back to the top.
        if (row >= 0)
            table_->scrollTo(results_->index(row, 0), QAbstractItemView::PositionAtTop);
    } else if (!lockScroll) {
        table_->scrollToTop();
    }
    results_->setNameHeader(QStringLiteral("%1 (%2)").arg(
        capitalized(KxLocalized("name")),
        KxLocalizedString(QStringLiteral("found%0"), "@", KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("items%0"), count), "i", count))));
    // With the signals off, the change has to be reported by hand. The lists are in row order, so
    // the same items in a new order count as a change too, while an untouched selection sends
    // nothing.
    if (selected != selectedObjects())
        onSelectionChanged();
}

// ---- Selection ------------------------------------------------------------------------------------------

BmItemList SearchController::selectedObjects() const
{
    if (!table_ || !table_->selectionModel())
        return {};
    QModelIndexList rows = table_->selectionModel()->selectedRows(0);
    // selectedRows promises no order. Others rely on table order: onSelectionChanged takes the
    // first item and selectedObject the last.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    BmItemList items;
    for (const QModelIndex &index : rows)
        if (BmItemPtr item = results_->itemAtRow(index.row()))
            items.push_back(item);
    return items;
}

BmItemPtr SearchController::selectedObject() const
{
    const BmItemList items = selectedObjects();
    // Of several selected rows, the lowest in the table is the one returned.
    return items.empty() ? nullptr : items.back();
}

bool SearchController::focusIsInTable() const
{
    return table_ && table_->hasFocus();
}

bool SearchController::performSelectionAction(const QString &action)
{
    return BmItemDocChildWindowController::performSelectionAction(action);
}

void SearchController::selectRows(const std::vector<int> &rows, bool extend)
{
    if (!table_)
        return;
    QItemSelection selection;
    // Rows outside the table are passed over. The range covers all columns because selectedRows,
    // which selectedObjects uses, reports only rows that are selected in full.
    for (int row : rows)
        if (row >= 0 && row < results_->rowCount())
            selection.select(results_->index(row, 0), results_->index(row, FindResultsModel::kColumnCount - 1));
    // Without extend, an empty list of rows clears the selection; showResults makes use of this.
    table_->selectionModel()->select(selection, (extend ? QItemSelectionModel::Select
                                                        : QItemSelectionModel::ClearAndSelect)
                                                    | QItemSelectionModel::Rows);
    // The keyboard position moves to the first of the rows. NoUpdate keeps this from altering the
    // selection just made.
    if (!rows.empty() && !extend)
        table_->selectionModel()->setCurrentIndex(results_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void SearchController::onSelectionChanged()
{
    const BmItemList items = selectedObjects();
    // The topmost selected item stands for the clicked one, until a right click in
    // menuForTableColumnIndex names another.
    clickedItem_ = items.empty() ? nullptr : items.front();
    platform::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("KxAppSelectionDidChange"), this);
}

// ---- Collection rows ----------------------------------------------------------------------------------

void SearchController::updateBrowboxics()
{
    // Opening a collection in startSearch can post the notification that leads here, and
    // rebuilding would delete the rows that search is working through. Before the window is loaded
    // there are no rows to update.
    if (isNowSearching_ || !isWindowLoaded())
        return;
    // The ticks are remembered by collection, because the rows are all deleted and made anew. They
    // are matched with isEqual below, so a tick survives even if the same collection now comes as
    // a different object; a collection that has left the list loses its tick.
    std::vector<BrowfilePtr> ticked;
    for (const QPointer<Browboxic> &row : browboxics_)
        if (row && row->state() == 1)
            ticked.push_back(row->browfile());
    removeAllBrowboxics();
    for (const BrowfilePtr &b : QuendleDocumentController::allBrowfilesKnown())
        addBrowboxicForBrowfile(b);
    for (const QPointer<Browboxic> &row : browboxics_)
        for (const BrowfilePtr &b : ticked)
            if (row && row->browfile() && b && row->browfile()->isEqual(*b))
                row->setState(1);
}

void SearchController::addBrowboxicForBrowfile(const BrowfilePtr &browfile)
{
    window();
    // The rows take the height of the "all" box beside them.
    const int height = checkboxAll_->sizeHint().height();
    // rowsView_ is the row's parent. browboxics_ holds guarded pointers, which turn null if a row
    // is deleted elsewhere, so the loops over it test each one.
    auto *row = new Browboxic(browfile, height, [this](Browboxic *r) { hitSearchIn(r->checkbox()); }, rowsView_);
    rowsLayout_->addWidget(row);
    browboxics_.emplace_back(row);
}

void SearchController::removeAllBrowboxics()
{
    for (auto it = browboxics_.rbegin(); it != browboxics_.rend(); ++it)
        if (*it) {
            // The layout lets go of the row before it is deleted, so it is not left with a dead
            // widget.
            rowsLayout_->removeWidget(*it);
            delete it->data();
        }
    browboxics_.clear();
}

int SearchController::numberOfBrowboxicRows() const
{
    if (!rowsLayout_ || browboxics_.empty())
        return 0;
    // This counts the lines the collections wrap into at the present width, not the collections:
    // ten of them may fill two lines.
    return rowsLayout_->lineCountForWidth(rowsView_->width());
}

void SearchController::uncheckAllBrowfiles()
{
    // No search starts here; that is left to the caller, which has more controls to set first.
    for (const QPointer<Browboxic> &row : browboxics_)
        if (row)
            row->setState(0);
}

QCheckBox *SearchController::checkboxOfBrowfileWithIdentifier(const QString &identifier) const
{
    for (const QPointer<Browboxic> &row : browboxics_)
        if (row && row->browfile() && row->browfile()->identifier() == identifier)
            return row->checkbox();
    return nullptr;
}

void SearchController::closeBrowfileIdentifier(const QString &identifier)
{
    QCheckBox *box = checkboxOfBrowfileWithIdentifier(identifier);
    // A collection that is not ticked takes no part in the search, so its closing needs no new
    // one.
    if (!box || !box->isChecked())
        return;
    box->setChecked(false);
    checkboxAll_->setChecked(false);
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::docWillCloseNotification(const void *object)
{
    runner_.invalidateCandidates();
    // No action may reach a closed document: its items leave the results whatever the ticks.
    const auto ofClosing = [object](const BmItemPtr &item) {
        const auto doc = docOfItem(*item);
        // An item whose document can no longer be found goes as well. The closing document is told
        // by its address alone, which is compared and not followed.
        return !doc || static_cast<const void *>(doc.get()) == object;
    };
    // A search under way may hold the document's items: it starts again below.
    const bool wasSearching = runner_.isRunning();
    // wasSearching is read before this line, since afterwards the runner no longer tells whether
    // there was a search.
    runner_.cancel();
    BmItemList kept = results_->arrangedObjects();
    const size_t before = kept.size();
    kept.erase(std::remove_if(kept.begin(), kept.end(), ofClosing), kept.end());
    // The remaining rows are shown with lockScroll true, so the table does not jump to the top
    // because another document closes.
    if (kept.size() != before)
        showResults(std::move(kept), true);
    // The document has left the open documents already: its collection is known from the
    // searches that opened it.
    const auto it = std::find_if(searchedDocs_.begin(), searchedDocs_.end(),
                                 [object](const auto &entry) { return entry.first == object; });
    if (it != searchedDocs_.end()) {
        // Copied, not referenced: the next line destroys the entry that holds the string.
        const QString identifier = it->second;
        // The entry must not outlive the document. A document opened later may get the same
        // address and would then be taken for the old collection.
        searchedDocs_.erase(it);
        closeBrowfileIdentifier(identifier);
    }
    // closeBrowfileIdentifier may have started a search already, if the collection was ticked; the
    // second test avoids starting that search over.
    if (wasSearching && !runner_.isRunning())
        searchAndUpdateResultsLockScroll(true);
}

// ---- What the controls do ---------------------------------------------------------------------------------

void SearchController::hitSearchIn(QCheckBox *sender)
{
    if (!sender)
        return;
    // Ticking "all" ticks every row, but unticking it leaves the rows as they are, so the user can
    // go on to remove single ones. In turn, unticking one row unticks "all", while ticking the
    // last open row does not tick it.
    if (sender == checkboxAll_) {
        if (checkboxAll_->isChecked())
            for (const QPointer<Browboxic> &row : browboxics_)
                if (row)
                    row->setState(1);
    } else {
        // A click whose collection has no row is ignored.
        const bool known = std::any_of(browboxics_.begin(), browboxics_.end(),
                                       [sender](const QPointer<Browboxic> &row) { return row && row->checkbox() == sender; });
        if (!known)
            return;
        if (!sender->isChecked())
            checkboxAll_->setChecked(false);
    }
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::hitMenuStringRule(int position)
{
    static const int rules[] = {0x2000, 0x4000, 0x6000, 0x8000};
    // One number holds both settings: 0x1000 is the ignore-case bit and the higher bits are the
    // rule from the menu. With 0x3000 set, choosing position 2 keeps 0x1000 and adds 0x6000, which
    // gives 0x7000. A position outside the menu adds 0 and leaves only the ignore-case bit.
    const int rule = (stringRule_ & 0x1000) + (position >= 0 && position < 4 ? rules[position] : 0);
    if (rule == stringRule_)
        return;
    stringRule_ = rule;
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::hitCaseInsensitiveStringRule()
{
    // Only the ignore-case bit changes, the menu's rule stays: unticking turns 0x7000 into 0x6000.
    // An unchanged number starts no search.
    const int rule = checkboxIgnoreCase_->isChecked() ? (stringRule_ | 0x1000) : (stringRule_ & ~0x1000);
    if (rule == stringRule_)
        return;
    stringRule_ = rule;
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::hitSearchFor()
{
    const bool bookmarks = checkboxBookmark_->isChecked();
    const bool folders = checkboxFolder_->isChecked();
    // The three boxes concern bookmarks and the next three folders, so each group can be used only
    // while its kind is ticked. Every key named here must be in kCriterionBoxes: criterionBox
    // returns null for others, and the result is used without a test.
    for (const char *key : {"alloweddupe", "falsealarm", "isshared"})
        criterionBox(QString::fromLatin1(key))->setEnabled(bookmarks);
    for (const char *key : {"autotab", "dockmenu", "sorted"})
        criterionBox(QString::fromLatin1(key))->setEnabled(folders);
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::hitTargetString()
{
    // The text is shared with the other search fields, and awakeFromNib reads it back when this
    // window is set up.
    KxSearchField::setFindString(searchField_->text());
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::hitStringKeys()
{
    searchAndUpdateResultsLockScroll(false);
}

void SearchController::help()
{
    KxHelpBook::openPage(QStringLiteral("Find.html"));
}

bool SearchController::isMoreShown() const
{
    // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
    // window is not on the screen, and showPreset asks before it shows the window.
    return viewMore_ && !viewMore_->isHidden();
}

void SearchController::showMoreOrLess(int direction)
{
    window();
    // Above zero shows the pane, below zero hides it, and in both cases the button is made to
    // agree. Zero comes from a click, by which time the button has switched itself, so its new
    // state says what to do. setChecked emits no clicked, so this does not call itself.
    if (direction > 0)
        buttonMore_->setChecked(true);
    else if (direction < 0)
        buttonMore_->setChecked(false);
    else
        direction = buttonMore_->isChecked() ? 1 : -1;
    const bool shown = isMoreShown();
    if ((shown && direction > 0) || (!shown && direction < 0))
        return;
    // The window grows or shrinks at its bottom edge by what the pane takes; the results keep
    // their height.
    const int tableHeight = table_->height();
    viewMore_->setVisible(direction > 0);
    buttonMore_->setIcon(moreArrow(direction > 0));
    QWidget::setTabOrder(buttonHelp_, direction > 0 ? static_cast<QWidget *>(checkboxBookmark_)
                                                    : static_cast<QWidget *>(table_));
    keepResultsHeight(tableHeight);
}

void SearchController::keepResultsHeight(int tableHeight)
{
    KxDocChildWindow *w = window();
    // The layout normally runs later, from the event loop. It is forced here because the table's
    // height would otherwise still be the old one.
    w->centralWidget()->layout()->activate();
    const int delta = tableHeight - table_->height();
    if (delta != 0) {
        // If the table was 300 high and the opened pane leaves it 220, delta is 80 and the window
        // grows by 80, which brings the table back to 300. When something is taken away delta is
        // negative and the window shrinks.
        w->resize(w->width(), w->height() + delta);
        w->centralWidget()->layout()->activate();
    }
}

// ---- Criterion rows --------------------------------------------------------------------------------------

void SearchController::addDefaultOtherCriterion()
{
    window();
    // The pane holds so many rows; past that, plus does nothing.
    if (int(criterionRows_.size()) >= kMaximumCriterionRows)
        return;
    const int tableHeight = table_->height();
    auto *row = new CriterionController(QuendleSearchCriterion::newDefaultListedCriterion(), this, viewMore_);
    criterionRows_.push_back(row);
    criterionColumn_->addWidget(row);
    // In a hidden pane the new row takes no room, so the window keeps its size.
    if (isMoreShown())
        keepResultsHeight(tableHeight);
}

void SearchController::removeOtherCriterion(CriterionController *row)
{
    // The last row stays; a row that is not found removes nothing.
    if (criterionRows_.size() <= 1)
        return;
    const auto it = std::find(criterionRows_.begin(), criterionRows_.end(), row);
    if (it == criterionRows_.end())
        return;
    removeOtherCriterionIndex(int(it - criterionRows_.begin()));
    searchAndUpdateResultsLockScroll(false);
}

// Unlike removeOtherCriterion, this takes even the last row and starts no search;
// removeAllOtherCriteria needs both.
void SearchController::removeOtherCriterionIndex(int index)
{
    if (index < 0 || size_t(index) >= criterionRows_.size())
        return;
    const int tableHeight = table_->height();
    CriterionController *row = criterionRows_[size_t(index)];
    criterionRows_.erase(criterionRows_.begin() + index);
    criterionColumn_->removeWidget(row);
    row->hide();
    // The removal may have been asked for by the row itself, whose code is then still running, so
    // it is deleted only once control is back in the event loop. Until then hide keeps it out of
    // sight.
    row->deleteLater();
    if (isMoreShown())
        keepResultsHeight(tableHeight);
}

void SearchController::removeAllOtherCriteria()
{
    // Taken from the end, each call removes exactly one row, so the loop ends. A fresh default row
    // follows at once, and the search is left to the caller.
    while (!criterionRows_.empty())
        removeOtherCriterionIndex(int(criterionRows_.size()) - 1);
    addDefaultOtherCriterion();
}

// ---- Presets ----------------------------------------------------------------------------------------------

bool SearchController::performPreset(const QString &selector, const QString &identifier)
{
    // An unknown selector returns false without touching the window.
    if (selector == QLatin1String("showAutoFixedIdentifier:"))
        showAutoFixedIdentifier(identifier);
    else if (selector == QLatin1String("showFalseAlarmsIdentifier:"))
        showFalseAlarmsIdentifier(identifier);
    else
        return false;
    return true;
}

void SearchController::setStringKeyBoxes(bool on)
{
    // The prior address is left alone because showPreset ticks it for both presets. For the
    // automatic fixes it is then the only ticked key, for false alarms all seven are ticked.
    for (const auto &[key, box] : stringKeyBoxes_)
        if (key != QLatin1String("urlprior"))
            box->setChecked(on);
}

void SearchController::showAutoFixedIdentifier(const QString &identifier)
{
    showPreset(identifier, false);
}

void SearchController::showFalseAlarmsIdentifier(const QString &identifier)
{
    showPreset(identifier, true);
}

void SearchController::showPreset(const QString &identifier, bool falseAlarms)
{
    // The bookmarks fixed automatically carry a prior address; false alarms carry their flag
    // (and a value for one of the attributes). The text rule stays as it was.
    window();
    searchField_->clear();
    // Conditions left from earlier searches are taken back first, so that the preset's own are the
    // only ones in force.
    for (const auto &[key, box] : criterionBoxes_)
        box->setCheckState(Qt::PartiallyChecked);
    if (falseAlarms)
        criterionBox(QStringLiteral("falsealarm"))->setCheckState(Qt::Checked);
    checkboxBookmark_->setChecked(true);
    checkboxFolder_->setChecked(false);
    checkboxIgnoreCase_->setChecked(true);
    stringKeyBox(QStringLiteral("urlprior"))->setChecked(true);
    setStringKeyBoxes(falseAlarms);
    removeAllOtherCriteria();
    uncheckAllBrowfiles();
    if (QCheckBox *box = checkboxOfBrowfileWithIdentifier(identifier)) {
        box->setChecked(true);
        // setChecked sends no click, so the handler is called as if the user had ticked the box,
        // and it starts the search.
        hitSearchIn(box);
    } else {
        // When the collection has no row, nothing is ticked and the request carries no documents;
        // the search still runs, so that the list does not keep showing an earlier query's items.
        checkboxAll_->setChecked(false);
        searchAndUpdateResultsLockScroll(false);
    }
    // The search has to be complete here, because the rows are counted below and the first one is
    // selected.
    finishSearch();
    // The false-alarm box shows with the criteria.
    showMoreOrLess(falseAlarms ? 1 : -1);
    showWindow();
    if (results_->rowCount() > 0)
        selectRows({0}, false);
}

// ---- Results ----------------------------------------------------------------------------------------------

void SearchController::tableViewDidClickTableColumn(int column)
{
    if (column < 0 || column >= FindResultsModel::kColumnCount)
        return;
    // Each column remembers its arrow: ascending turns descending, anything else ascending.
    const bool wasAscending = columnAscending_[size_t(column)] == 1;
    // 1 stands for ascending and 2 for descending. Clicking name, then url, then name again sorts
    // ascending, ascending and then descending, as name still remembers its 1.
    columnAscending_[size_t(column)] = wasAscending ? 2 : 1;
    sortColumn_ = column;
    sortAscending_ = !wasAscending;
    table_->horizontalHeader()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    const BmItemList selected = selectedObjects();
    BmItemList items = results_->arrangedObjects();
    // Only the order changes, so the items already found are sorted in place of a new search.
    // Later searches send the same column and direction with their request.
    SearchRunner::arrangeByColumn(items, sortColumn_, sortAscending_);
    // The same items stay selected and merely move to other rows, so the signals are held back and
    // no report follows.
    table_->selectionModel()->blockSignals(true);
    results_->setArrangedObjects(std::move(items));
    std::vector<int> rows;
    for (const BmItemPtr &item : selected)
        rows.push_back(results_->rowOfItem(item.get()));
    selectRows(rows, false);
    table_->selectionModel()->blockSignals(false);
}

QMenu *SearchController::menuForTableColumnIndex(int column, int row)
{
    (void)column;
    const BmItemPtr clicked = results_->itemAtRow(row);
    // A click below the last row meets no item, and there is no menu for it.
    if (!clicked)
        return nullptr;
    clickedItem_ = clicked;
    BmItemList selected = selectedObjects();
    // A right click inside the selection keeps all of it, so the menu acts on every selected item;
    // one outside makes the clicked row the whole selection first.
    if (std::find(selected.begin(), selected.end(), clicked) == selected.end()) {
        selectRows({row}, false);
        selected = selectedObjects();
    }
    ItemContextMenuSpec spec;
    spec.controller = this;
    spec.performSelectionAction = [this](const QString &action) { return performSelectionAction(action); };
    // The controller keeps ownership of the folder menus, and the function above captures this, so
    // the menu must not be used after the controller is gone.
    spec.folderMenus = folderMenus_.get();
    spec.showInspector = [] {
        if (WindowPanels *panels = BmItemDocChildWindowController::panels())
            panels->showInspector();
    };
    spec.withShowInMainWindow = true;
    return makeItemContextMenu(table_, selected, spec);
}
