/*
 * Builds and runs the main window of a bookmark document: controls on top, a split view with tags
 * and the outline, and a status line. makeWindow creates the widgets and awakeFromNib fills them
 * from the collection's settings; afterwards updateWindow refreshes the whole. Calls that must
 * show something make the window if needed, while queries answer empty when it does not exist. The
 * display mode in currentDisplayHierarchy_ ties the outline, the mode buttons, the expand menu and
 * the column heading together. Results, tasks and verification report through one progress field,
 * whose links hold the document weakly.
 */
#include "app/windows/MainWindowController.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/Broker.h"
#include "app/document/QuendleDocumentController.h"
#include "app/document/UIManager.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/MainWindowTagFilter.h"
#include "app/windows/QuendleIcons.h"
#include "app/windows/QuendleOutlineView.h"
#include "app/windows/QuendleTableColumn.h"
#include "app/windows/VerifyProgressController.h"
#include "app/windows/WindowParts.h"
#include "framework/KxDateUtilities.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxAppFontsAndColors.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxProgTextField.h"
#include "framework/widgets/KxRolloverButton.h"
#include "framework/widgets/KxTruncatingTextField.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using platform::Value;

MainWindowController::MainWindowController(const std::shared_ptr<BmDoc> &doc)
    : BmItemDocChildWindowController(QStringLiteral("MainWindow"), doc, QStringLiteral("Main"))
{
}

MainWindowController::~MainWindowController()
{
    // The controller owns its window; one whose window was not made has nothing to delete.
    if (isWindowLoaded())
        delete window();
}

void MainWindowController::installAsMainWindowMaker()
{
    // Registers a factory, so document code can ask BmWindowServices for a main window without
    // knowing this class. shared_from_this() needs a document that a shared pointer already holds.
    BmWindowServices::mainWindowMaker() = [](BmDoc &doc) -> std::shared_ptr<BmMainWindow> {
        return std::make_shared<MainWindowController>(doc.shared_from_this());
    };
}

// ---- The window ---------------------------------------------------------------------------------

KxDocChildWindow *MainWindowController::makeWindow()
{
    // Makes the widgets and their lasting connections. The pull-down menus, the saved split state
    // and the choice of enabled items depend on the collection and wait for awakeFromNib.
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(760, 560);
    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("windowContentView"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(4);

    // Controls above the outline.
    auto *controls = new QHBoxLayout;
    pullDownAddNew_ = new QToolButton(content);
    pullDownAddNew_->setObjectName(QStringLiteral("pullDownAddNew"));
    pullDownAddNew_->setPopupMode(QToolButton::InstantPopup);
    pullDownAddNew_->setText(KxLocalizedString(QStringLiteral("addNew")));
    pullDownExpandToDepth_ = new QToolButton(content);
    pullDownExpandToDepth_->setObjectName(QStringLiteral("pullDownExpandToDepth"));
    pullDownExpandToDepth_->setPopupMode(QToolButton::InstantPopup);
    auto *flat = new QToolButton(content);
    flat->setObjectName(QStringLiteral("switchDisplayHierarchyFlat"));
    flat->setCheckable(true);
    flat->setText(KxLocalizedString(QStringLiteral("displayFlat")));
    auto *tree = new QToolButton(content);
    tree->setObjectName(QStringLiteral("switchDisplayHierarchyTree"));
    tree->setCheckable(true);
    tree->setText(KxLocalizedString(QStringLiteral("displayHierarchy")));
    // The ids are part of the logic: 0 is flat and 1 is the tree. The document takes the clicked
    // id as its segment, and setDisplayHierarchyOn finds the button to check by the same numbers.
    switchDisplayHierarchy_ = new QButtonGroup(content);
    switchDisplayHierarchy_->setExclusive(true);
    switchDisplayHierarchy_->addButton(flat, 0);
    switchDisplayHierarchy_->addButton(tree, 1);
    stepperTableFontSize_ = new QSpinBox(content);
    stepperTableFontSize_->setObjectName(QStringLiteral("stepperTableFontSize"));
    stepperTableFontSize_->setRange(8, 24);
    auto *help = new QToolButton(content);
    help->setObjectName(QStringLiteral("buttonHelp"));
    help->setText(QStringLiteral("?"));
    controls->addWidget(pullDownAddNew_);
    controls->addWidget(pullDownExpandToDepth_);
    controls->addWidget(flat);
    controls->addWidget(tree);
    controls->addStretch(1);
    // The tag filter switch and the search field.
    tags_ = new MainWindowTagFilter(*this);
    controls->addWidget(tags_->makeFilterBar(content));
    searchField_ = new KxSearchField(content);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setMaximumWidth(220);
    tags_->setSearchField(searchField_);
    controls->addWidget(searchField_);
    controls->addWidget(stepperTableFontSize_);
    controls->addWidget(help);
    column->addLayout(controls);

    // The split view: the upper pane (tags) and the outline.
    splitView_ = new QSplitter(Qt::Vertical, content);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitTop_ = new QWidget(splitView_);
    splitTop_->setObjectName(QStringLiteral("splitTop"));
    tags_->makeBigCloudPane(splitTop_);
    outline_ = new QuendleOutlineView(bmDoc(), this, splitView_);
    splitView_->addWidget(splitTop_);
    splitView_->addWidget(outline_);
    // Gives extra height to the outline when the window grows; the tag pane has no stretch of its
    // own.
    splitView_->setStretchFactor(1, 1);
    column->addWidget(splitView_, 1);

    // The status line.
    auto *status = new QHBoxLayout;
    progressCircularFileIO_ = new QProgressBar(content);
    progressCircularFileIO_->setObjectName(QStringLiteral("progressCircularFileIO"));
    // An empty range makes the bar show activity without a percentage.
    progressCircularFileIO_->setRange(0, 0);
    progressCircularFileIO_->setTextVisible(false);
    progressCircularFileIO_->setFixedWidth(24);
    progressCircularFileIO_->hide();
    progTextField_ = new KxProgTextField(QRect(0, 0, 360, KxProgTextField::kHeight), content);
    progTextField_->setObjectName(QStringLiteral("progTextField"));
    // Not added to the status line like its neighbours: it is handed to makeSelectionDetail below.
    textLineage_ = plainLabel(content, QStringLiteral("textLineage"));
    textFileFormat_ = plainLabel(content, QStringLiteral("textFileFormat"));
    textLastMod_ = plainLabel(content, QStringLiteral("textLastMod"));
    status->addWidget(progressCircularFileIO_);
    status->addWidget(progTextField_, 1);
    status->addWidget(textFileFormat_);
    status->addWidget(textLastMod_);
    column->addLayout(status);
    column->addWidget(tags_->makeSelectionDetail(content, textLineage_));
    window->setCentralWidget(content);
    verifyProgress_ = new VerifyProgressController(window);

    // idClicked comes from user clicks and not from setChecked(), so checking a button in
    // setDisplayHierarchyOn does not lead back here.
    QObject::connect(switchDisplayHierarchy_, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto d = bmDoc())
            d->setDisplayHierarchyFromSelectedSegment(id);
        // Reads the mode back from the collection instead of trusting the clicked id, so the
        // window shows what the document really accepted.
        setDisplayHierarchyOn(browfileIsHierarchicalAndIsDisplayingHierarchy());
    });
    QObject::connect(stepperTableFontSize_, &QSpinBox::valueChanged, this, [this](int size) {
        setTableFontSize(size);
    });
    QObject::connect(help, &QToolButton::clicked, this, [] { KxHelpBook::openPage(QStringLiteral("Basics")); });
    QObject::connect(outline_, &QuendleOutlineView::selectionDidChange, this,
                     [this] { updateSelectionDetailViews(); });
    return window;
}

void MainWindowController::awakeFromNib()
{
    BmItemDocChildWindowController::awakeFromNib();
    const auto d = bmDoc();
    const BrowfilePtr b = d ? d->browfile() : nullptr;
    // False also when there is no document or no collection, which leaves the folder item disabled
    // and the depth items without effect.
    const bool hierarchical = b && b->isHierarchical();

    searchField_->awaken();

    // The split view's state.
    if (b) {
        // Written by windowWillClose as base64 text. A value that is not a string leaves the
        // splitter at its default layout.
        const Value state = b->prefObjectForKey(QStringLiteral("mainWinSplitState"));
        if (state.isString())
            splitView_->restoreState(QByteArray::fromBase64(state.toString().toLatin1()));
    }
    // The clouds, the filter switch and whether the upper pane shows.
    tags_->awake();

    // The expand pull-down.
    auto *expandMenu = new QMenu(pullDownExpandToDepth_);
    // The position in this list is the menu tag. Entry 0 is the button's own title, 1 to 6 are
    // depths, and the infinity sign gets 7, which expandOutlineToDepth treats as no practical
    // limit.
    const QStringList depthKeys{QStringLiteral("expandToDepth"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("3"),             QStringLiteral("4"), QStringLiteral("5"),
                                QStringLiteral("6"),             QString(QChar(0x221E))};
    pullDownExpandToDepth_->setText(KxLocalizedString(depthKeys.front()));
    for (int tag = 1; tag < depthKeys.size(); ++tag) {
        QAction *a = expandMenu->addAction(KxLocalizedString(depthKeys.at(tag)));
        a->setData(tag);
        // For a collection without hierarchy the items are listed but not connected.
        if (hierarchical)
            QObject::connect(a, &QAction::triggered, this, [this, tag] { expandOutlineToDepthInPopUpMenu(tag); });
    }
    pullDownExpandToDepth_->setMenu(expandMenu);

    // The add pull-down.
    auto *addMenu = new QMenu(pullDownAddNew_);
    struct AddItem {
        const char *key;
        int tag;
        bool enabled;
    };
    // The numbers are the tags addNew expects: 0 folder, 1 bookmark, 2 separator. Folders need a
    // hierarchical collection and separators one that allows them.
    for (const AddItem &item : {AddItem{"000_Safari_folder", 0, hierarchical}, AddItem{"000_Safari_bookmark", 1, true},
                                AddItem{"001_Camino_separator", 2, b && b->allowsSeparators()}}) {
        QAction *a = addMenu->addAction(KxLocalizedString(QString::fromLatin1(item.key)));
        a->setObjectName(QStringLiteral("addNew%1").arg(item.tag));
        a->setData(item.tag);
        a->setEnabled(item.enabled);
        if (item.enabled)
            QObject::connect(a, &QAction::triggered, this, [this, tag = item.tag] { addNew(tag); });
    }
    pullDownAddNew_->setMenu(addMenu);

    // The font size.
    {
        // setValue() emits valueChanged, which would run setTableFontSize and write the setting
        // back while the window is still being set up. A stored size outside 8 to 24 is limited in
        // the box without being saved.
        const QSignalBlocker block(stepperTableFontSize_);
        stepperTableFontSize_->setValue(QuendleTableColumn::tableFontSize());
    }

    updateWindow();
    setDisplayHierarchyOn(b && b->displayHierarchy());
    expandOutlineToUsersDefaultDepthIfDisplayingHierarchy();
    updateDisplayedDocumentProperties();
    // Button 1 is the tree mode, which a flat collection cannot show.
    switchDisplayHierarchy_->button(1)->setEnabled(hierarchical);
}

bool MainWindowController::isVisible() const
{
    // Testing for a loaded window first makes this a pure question that does not create one. The
    // cast is needed because window() is not const.
    return isWindowLoaded() && const_cast<MainWindowController *>(this)->window()->isVisible();
}

void MainWindowController::showWindow()
{
    // A window made now was refreshed as it was set up.
    if (isWindowLoaded())
        updateWindow();
    else
        ensureWindow();
    KxDocChildWindowController::showWindow();
}

void MainWindowController::windowWillClose()
{
    // This local pointer keeps the document alive for the rest of the method. The order below
    // matters: the split state is saved while the collection is still there, the outline lets go
    // of its model, and then the document closes.
    const auto d = bmDoc();
    if (d && d->browfile() && splitView_)
        d->browfile()->setPrefObject(Value(QString::fromLatin1(splitView_->saveState().toBase64())),
                                     QStringLiteral("mainWinSplitState"));
    // Without a model the outline cannot ask for rows of a document that is closing.
    if (outline_)
        outline_->setModel(nullptr);
    if (d) {
        // The document lives on until this event is over: closing it lets the document
        // controller go of it, and it owns this controller and its window. The holder goes
        // with the next deferred deletion; when the application ends first, the pending
        // deletion is dropped with the holder unreleased, so the document is never torn down
        // inside the application's own teardown (under its event queue's lock).
        auto *holder = new QObject();
        QObject::connect(holder, &QObject::destroyed, [keep = d]() mutable { keep.reset(); });
        holder->deleteLater();
        d->close();
    }
    KxDocChildWindowController::windowWillClose();
}

// ---- Accessors -----------------------------------------------------------------------------------

QuendleOutlineView *MainWindowController::bookmarksOutlineView()
{
    ensureWindow();
    return outline_;
}

BmItemList MainWindowController::selectedObjects() const
{
    // Does not make the window: before there is an outline, the selection is simply empty.
    return outline_ ? outline_->selectedObjects() : BmItemList();
}

BmItemPtr MainWindowController::selectedObject() const
{
    const BmItemList items = selectedObjects();
    // With several items selected, the last one in the outline's list stands for the selection;
    // addNew places a new item by it.
    return items.empty() ? nullptr : items.back();
}

bool MainWindowController::focusIsInTable() const
{
    return outline_ && outline_->hasFocus();
}

// ---- The progress field -------------------------------------------------------------------------

KxProgTextField *MainWindowController::progTextField()
{
    ensureWindow();
    return progTextField_;
}

KxSearchField *MainWindowController::searchField()
{
    ensureWindow();
    return searchField_;
}

QString MainWindowController::progressText() const
{
    return progTextField_ ? progTextField_->textField()->text() : QString();
}

QString MainWindowController::progressLinkText() const
{
    // A hidden button means there is no link. isHidden() looks at the button itself, so a link
    // still counts while the window around it is out of sight.
    if (!progTextField_ || progTextField_->hyperButton()->isHidden())
        return {};
    return progTextField_->hyperButton()->text();
}

void MainWindowController::clickProgressLink()
{
    if (progTextField_ && !progTextField_->hyperButton()->isHidden())
        progTextField_->hyperButton()->click();
}

void MainWindowController::startIndeterminateProgress(const QString &verbKey)
{
    progTextField()->displayIndeterminateWithLocalizableVerb(true, verbKey);
}

void MainWindowController::clearProgress()
{
    progTextField()->displayClearAll();
}

void MainWindowController::setProgressCancelAction(std::function<void()> action)
{
    // An empty function takes the cancel button away, so one call serves both setting and
    // clearing.
    if (action)
        progTextField()->setHasCancelButtonWithTarget(std::move(action));
    else
        progTextField()->hideCancelButton();
}

void MainWindowController::setProgressValue(double value, double maxValue)
{
    // The accessor makes the window if needed, after which the member used on the next line is
    // valid. The maximum is set first so that the value is measured against the new scale.
    progTextField()->setMaxValue(maxValue);
    progTextField_->setDoubleValue(value);
}

void MainWindowController::setProgressValue(double value)
{
    progTextField()->setDoubleValue(value);
}

void MainWindowController::incrementProgressValue(double by)
{
    progTextField()->incrementDoubleValueBy(by);
}

void MainWindowController::setProgressText(const QString &text)
{
    progTextField()->setVerb(text, true);
}

void MainWindowController::setProgressIndeterminate(bool indeterminate)
{
    progTextField()->setIndeterminate(indeterminate);
}

void MainWindowController::startProgressCircularFileIO()
{
    ensureWindow();
    textLastMod_->clear();
    // repaint() draws at once instead of waiting for the event loop, so the old date is gone even
    // if the file work that follows blocks the loop.
    textLastMod_->repaint();
    progressCircularFileIO_->show();
    // While this is set, updateViewLastModifiedPersistore returns early and the date stays blank.
    progressCircularFileIOIsAnimating_ = true;
}

void MainWindowController::stopProgressCircularFileIO()
{
    ensureWindow();
    progressCircularFileIO_->hide();
    // Must be cleared before the next call, which would otherwise return early and leave the date
    // blank.
    progressCircularFileIOIsAnimating_ = false;
    updateViewLastModifiedPersistore();
}

// ---- Texts ------------------------------------------------------------------------------------------

QString MainWindowController::lastModifiedTextFor(const BmDoc &doc)
{
    const BrowfilePtr b = doc.browfile();
    if (!b)
        return {};
    const Value date = b->prefObjectForKey(QStringLiteral("lastModifiedAtServer"));
    // A missing value or one that is not a date counts as 0, and like any time at or before the
    // epoch it gives an empty text.
    const double seconds = date.isDate() ? date.toDate().seconds : 0;
    if (seconds <= 0)
        return {};
    const QString label = KxLocalizedString(b->isAnInstallableApp() ? QStringLiteral("lastModified")
                                                                     : QStringLiteral("lastModifiedOnline"));
    return QStringLiteral("%1: %2").arg(label, KxColloquialDateAndTime(date.toDate(), false, false));
}

QString MainWindowController::nameColumnHeadingFor(bool hierarchy, const QString &rootStatistics, int rows,
                                                   int bookmarks)
{
    QString word = KxLocalizedString(QStringLiteral("name"));
    // The test protects word[0] from an empty translation.
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    // In tree mode the ready-made statistics go in and the two numbers are ignored. In flat mode
    // 12 rows of 340 bookmarks give 12/340 inside the "found" text.
    const QString count = hierarchy ? rootStatistics
                                    : KxLocalizedString(QStringLiteral("found%0"), "@",
                                                        QStringLiteral("%1/%2").arg(rows).arg(bookmarks));
    return QStringLiteral("%1  (%2)").arg(word, count);
}

std::pair<QString, QString> MainWindowController::sortResultTexts(int sortStatus)
{
    // The second text is the link's title. Status 0 offers sorting; the other states return an
    // empty link, as there is nothing left to do.
    switch (sortStatus) {
    case 0:
        return {KxLocalizedString(QStringLiteral("bookmarksUnsorted")), KxLocalizedString(QStringLiteral("080_sort"))};
    case 1:
        return {KxLocalizedString(QStringLiteral("bookmarksWereJustSorted")), {}};
    default:
        return {KxLocalizedString(QStringLiteral("bookmarksAreSorted")), {}};
    }
}

QString MainWindowController::verifyResultText(const BrokenBookmarksStatistics &s)
{
    const int countUnknown = s[0];
    const int totalOK = s[13];
    const int totalAuto = s[14];
    const int totalManual = s[15];
    // The total in s[13] includes the unknown ones, so they are taken out of the OK figure: 90 in
    // total with 15 unknown shows as 75 OK and 15 unknown.
    return QStringLiteral("%1 %2,  %3 %4,  %5 %6,  %7 %8.")
        .arg(totalOK - countUnknown)
        .arg(KxLocalizedString(QStringLiteral("ok")))
        .arg(countUnknown)
        .arg(KxLocalizedString(QStringLiteral("unknown")))
        .arg(totalAuto)
        .arg(KxLocalizedString(QStringLiteral("fixedAutomatically")))
        .arg(totalManual)
        .arg(KxLocalizedString(QStringLiteral("headingBroken")));
}

QString MainWindowController::lastModifiedText() const
{
    return textLastMod_ ? textLastMod_->text() : QString();
}

QString MainWindowController::fileFormatText() const
{
    return textFileFormat_ ? textFileFormat_->text() : QString();
}

QString MainWindowController::lineageText() const
{
    return textLineage_ ? textLineage_->text() : QString();
}

QString MainWindowController::nameColumnHeading() const
{
    return outline_ ? outline_->model()->headerData(BmDataSource::kNameColumn, Qt::Horizontal).toString() : QString();
}

// ---- Display ----------------------------------------------------------------------------------------

void MainWindowController::updateWindow()
{
    // Makes no window of its own; showWindow relies on awakeFromNib for the first refresh and
    // calls this for later ones.
    if (!isWindowLoaded())
        return;
    updateViewLastModifiedPersistore();
    if (pullDownAddNew_)
        pullDownAddNew_->setText(KxLocalizedString(QStringLiteral("addNew")));
    const auto d = bmDoc();
    // The collection's icon: it changes when a Save As makes the document a file of its own.
    if (d && d->browfile())
        window()->setWindowIcon(QuendleIcons::forBrowfile(*d->browfile()));
    // The collection's display setting may have changed since the last refresh.
    if (currentDisplayHierarchy_ != 0 && (browfileIsHierarchicalAndIsDisplayingHierarchy() ? 1 : -1)
                                             != currentDisplayHierarchy_)
        setDisplayHierarchyOn(browfileIsHierarchicalAndIsDisplayingHierarchy());
    else if (d && d->root())
        reloadData();
    // Comes after the reload above because the flat heading counts the rows the outline's model
    // has now.
    updateNameColumnHeading();
    if (d)
        setDocumentEdited(d->isDocumentEdited());
    // While the queue is busy the progress field belongs to the running task, and the sort result
    // would overwrite its text.
    if (browfileIsHierarchicalAndIsDisplayingHierarchy() && !queue_.isBusy())
        showResultsSort();
    updateSelectionDetailViews();
}

void MainWindowController::reloadData()
{
    if (outline_)
        outline_->reloadData();
    if (tags_)
        tags_->reloadTags();
}

void MainWindowController::setDocumentEdited(bool edited)
{
    if (!isWindowLoaded())
        return;
    // The title shows the edited mark where it holds the placeholder.
    QWidget *w = window();
    w->setWindowTitle(titleWithEditedMarkPlaceholder(w->windowTitle()));
    // Qt shows the modified mark at the placeholder, so the title must contain it before this flag
    // is set.
    w->setWindowModified(edited);
}

void MainWindowController::updateViewLastModifiedPersistore()
{
    // File work in progress holds back the window title as well as the date;
    // stopProgressCircularFileIO catches up on both.
    if (progressCircularFileIOIsAnimating_ || !textLastMod_)
        return;
    const auto d = bmDoc();
    textLastMod_->setText(d ? lastModifiedTextFor(*d) : QString());
    synchronizeWindowTitleWithDocumentName();
}

bool MainWindowController::windowShouldClose()
{
    // The base class can refuse first, and then the application is not asked. If there are no
    // application services or no document, the window may close.
    if (!BmItemDocChildWindowController::windowShouldClose())
        return false;
    BmAppControllerServices *app = BmAppControllerServices::installed();
    const std::shared_ptr<BmDoc> doc = bmDoc();
    return !app || !doc || app->shouldCloseDocument(*doc);
}

void MainWindowController::updateDisplayedDocumentProperties()
{
    const auto d = bmDoc();
    if (textFileFormat_) {
        QString text;
        if (d && d->storeMedia() > 3)
            text = d->descriptionForKeyPath(QStringLiteral("browservName"), KxLocalizedString(QStringLiteral("fileFormat")));
        // Set in each case, so a document without a format to show clears the text of an earlier
        // state.
        textFileFormat_->setText(text);
    }
    BmItemDocChildWindowController::updateDisplayedDocumentProperties();
}

void MainWindowController::updateNameColumnHeading()
{
    if (!outline_)
        return;
    const auto d = bmDoc();
    if (!d || !d->root())
        return;
    const bool hierarchy = currentDisplayHierarchy_ == 1;
    // Counted from the root, so the bookmark figure covers the whole collection while rowCount()
    // gives the rows listed in flat mode.
    const BmItem::FolderStatistics counts = outline_->dataSource()->statisticsOf(d->root().get());
    const QString heading = nameColumnHeadingFor(hierarchy, hierarchy ? BmItem::displayStatistics(counts) : QString(),
                                                 hierarchy ? 0 : outline_->model()->rowCount(),
                                                 hierarchy ? 0 : counts.bookmarks);
    // The heading is stored in the data source; nameColumnHeading reads it back through the
    // outline's model.
    outline_->dataSource()->setHeaderData(BmDataSource::kNameColumn, Qt::Horizontal, heading);
}

void MainWindowController::updateSelectionDetailViews()
{
    if (tags_)
        tags_->updateSelectionDetailViews();
}

void MainWindowController::search()
{
    if (tags_)
        tags_->search();
}

void MainWindowController::showResultsSort()
{
    const auto d = bmDoc();
    if (!d || !d->uiManager())
        return;
    const auto [text, link] = sortResultTexts(d->uiManager()->sortStatus());
    // The link may be clicked long after this call. The document owns this controller, so a strong
    // pointer kept in the field would keep the document alive through its own window.
    std::weak_ptr<BmDoc> weak = d;
    progTextField()->displayOnlyText(text, link, [weak] {
        if (const auto doc = weak.lock())
            doc->sort();
    });
}

void MainWindowController::showResultsAnalyze()
{
    const auto d = bmDoc();
    // A collection that removes duplicates silently has no result to report, so the field keeps
    // its present text.
    if (!d || !d->browfile() || d->browfile()->silentlyRemovesDuplicates())
        return;
    std::weak_ptr<BmDoc> weak = d;
    // Without duplicates the link title is empty and just the message shows.
    progTextField()->displayOnlyText(d->messageYouGotDupes(),
                    d->nDupes() > 0 ? KxLocalizedString(QStringLiteral("windowTitleFixDupes")) : QString(), [weak] {
                        if (const auto doc = weak.lock())
                            doc->fixDupes();
                    });
}

void MainWindowController::showResultsVerify()
{
    const auto d = bmDoc();
    if (!d)
        return;
    // Weak for the same reason as in showResultsSort: the link must not keep the document alive.
    std::weak_ptr<BmDoc> weak = d;
    progTextField()->displayOnlyText(verifyResultText(d->broker()->statisticsFromTree()), KxLocalizedString(QStringLiteral("report")),
                    [weak] {
                        if (const auto doc = weak.lock())
                            doc->showReport();
                    });
}

void MainWindowController::setDisplayHierarchyOn(bool on)
{
    ensureWindow();
    // Stored as 1 or -1, which leaves 0 for a display that has not been set. With 0 stored the
    // early return below does not apply, so the first call does the whole setup.
    const int value = on ? 1 : -1;
    if (value == currentDisplayHierarchy_)
        return;
    // Read before the reload, which may drop the selection, so that it can be restored below.
    const BmItemList selected = selectedObjects();
    // Set before the refreshes, because updateNameColumnHeading chooses its wording by this field.
    currentDisplayHierarchy_ = value;
    outline_->setRootIsDecorated(on);
    reloadData();
    // A selection is brought back with the folders above it opened; without one the outline opens
    // to the user's usual depth.
    if (!selected.empty())
        showItems(selected, true, true);
    else
        expandOutlineToUsersDefaultDepthIfDisplayingHierarchy();
    // Keeps the buttons right when the change came from code rather than a click. The ids match
    // those given in makeWindow.
    if (QAbstractButton *button = switchDisplayHierarchy_->button(on ? 1 : 0))
        button->setChecked(true);
    pullDownExpandToDepth_->setEnabled(on);
    updateSelectionDetailViews();
    updateNameColumnHeading();
}

void MainWindowController::expandOutlineToDepth(int depth)
{
    const auto d = bmDoc();
    if (!d || !d->root() || !outline_)
        return;
    const BmItemList selected = selectedObjects();
    // Starts from a closed tree; otherwise going from depth 5 to depth 2 would leave the deeper
    // folders open.
    outline_->collapseItem(d->root().get(), true);
    // Tag 7, the infinity sign, becomes 2048 levels. Smaller depths pass unchanged, and the walk
    // below gets one more than that because it begins at the root: depth 3 calls it with 4.
    const int m = depth > 6 ? 2048 : depth;
    QuendleOutlineView *view = outline_;
    view->beginBatchExpansion();
    d->root()->recursivelyPerformSelector([view](BmItem &item) { item.expandInOutline(view); }, m + 1, 0);
    // Selects the earlier items again but does not open the folders above them, which would undo
    // the depth just set.
    showItems(selected, true, false);
}

void MainWindowController::expandOutlineToUsersDefaultDepthIfDisplayingHierarchy()
{
    const auto d = bmDoc();
    if (!d || !d->browfile() || !browfileIsHierarchicalAndIsDisplayingHierarchy())
        return;
    // A default of 0 means no fixed depth: the last one picked from the pull-down, stored by
    // expandOutlineToDepthInPopUpMenu, is used instead.
    int depth = int(d->browfile()->prefIntegerForKey(QStringLiteral("defaultExpansion")));
    if (depth == 0)
        depth = int(d->browfile()->prefIntegerForKey(QStringLiteral("keyLastOutlineExpansionDepth")));
    expandOutlineToDepth(depth);
}

void MainWindowController::expandOutlineToDepthInPopUpMenu(int tag)
{
    // Remembers the choice for the next time the outline opens to its usual depth, then applies it
    // now.
    if (const auto d = bmDoc(); d && d->browfile())
        d->browfile()->setPrefInteger(tag, QStringLiteral("keyLastOutlineExpansionDepth"));
    expandOutlineToDepth(tag);
}

void MainWindowController::showItems(const std::vector<std::shared_ptr<BmItem>> &items, bool select, bool expand)
{
    const auto d = bmDoc();
    if (!d || !outline_)
        return;
    BmItemList taken;
    // Leaves out null entries and items of other documents. Walking backwards reverses the order,
    // and selectObjects receives the items that way round.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (*it && BmTreeEditor::docOf(*it) == d)
            taken.push_back(*it);
    if (taken.empty())
        return;
    bool allVisible = true;
    QModelIndex firstRow;
    for (const BmItemPtr &item : taken) {
        if (expand) {
            // The row shows once every folder above it is open, from the top down.
            std::vector<BmItem *> ancestors;
            for (BmItem *a = item->parent(); a; a = a->parent())
                ancestors.push_back(a);
            for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a)
                outline_->expandItem(**a);
        }
        // Looked up after the folders above were opened, as the position on screen depends on
        // them. The loop keeps the topmost row, whatever the order of the items.
        const QModelIndex index = outline_->indexOfItem(item.get());
        if (index.isValid()
            && (!firstRow.isValid() || outline_->visualRect(index).top() < outline_->visualRect(firstRow).top()))
            firstRow = index;
        if (allVisible)
            allVisible = outline_->isVisibleItem(item.get());
    }
    // Scrolls if at least one item is out of view and then puts the topmost one at the upper edge.
    // If they are all visible the view stays still.
    if (!allVisible && firstRow.isValid())
        outline_->scrollTo(firstRow, QAbstractItemView::PositionAtTop);
    // Replaces the present selection instead of adding to it.
    if (select)
        selectObjects(taken, false);
}

void MainWindowController::selectObjects(const BmItemList &items, bool extendSelection)
{
    if (outline_)
        outline_->selectObjects(items, extendSelection);
}

void MainWindowController::deselectAll()
{
    if (outline_)
        outline_->deselectAll();
}

void MainWindowController::addNew(int tag)
{
    const auto d = bmDoc();
    BmTreeEditor *editor = treeEditor();
    if (!d || !d->root() || !editor || !outline_)
        return;
    // Tags other than 0 and 1 make a separator.
    const uint32_t nodeType = tag == 0 ? BmItem::Folder : tag == 1 ? BmItem::Bookmark : BmItem::Separator;
    const BmItemPtr selected = selectedObject();
    BmItemPtr parent;
    int index = 0;
    if (!selected || selected->isRoot()) {
        // With nothing or the root selected, a type too high for the root goes into the bookmarks
        // menu; if there is none, it goes to the root after all.
        parent = nodeType > d->maximumNodeTypeAllowedAtRoot() ? d->bookmarksMenu() : d->root();
        if (!parent)
            parent = d->root();
    } else if (selected->isContainer()) {
        // A selected container takes the new item as its first child, since index is still 0.
        parent = selected;
    } else {
        parent = selected->parentPtr();
        // Next to an ordinary item the new one goes right behind it: with index 3 selected, it
        // becomes 4.
        index = selected->index() + 1;
    }
    // The root may reserve its first places. If the smallest index allowed is 2, a wanted 0
    // becomes 2 while 4 stays.
    if (parent == d->root())
        index = std::max(index, d->minIndexForInsertionIntoRoot());
    BmItemPtr item = BmItem::initWithNodeType(nodeType);
    item->setName(Value(KxLocalizedString(nodeType == BmItem::Separator ? QStringLiteral("001_Camino_separator")
                                                                         : QStringLiteral("untitled"))));
    if (nodeType == BmItem::Bookmark)
        item->setUrl(Value(QStringLiteral("http://")));
    editor->parentingAction(BmTreeEditor::kAdd, {item}, {parent}, {index});
    // Refreshes the views before the new item's row is looked up; an outline that did not know the
    // item yet could not show or edit it.
    d->updateViews();
    // A separator has no name to type, so it is neither selected nor opened for editing.
    if (nodeType != BmItem::Separator) {
        showItems({item}, true, true);
        const QModelIndex row = outline_->indexOfItem(item.get());
        // An item without a row, for instance one the outline does not list at present, is kept
        // but not opened for editing.
        if (row.isValid()) {
            outline_->setCurrentIndex(row);
            outline_->edit(row);
        }
    }
}

void MainWindowController::setTableFontSize(int size)
{
    // The setting is written before the fonts are made and the views refreshed, so code that reads
    // the stored size finds the new one.
    platform::UserDefaults::standard().setObject(Value(int64_t(size)), QStringLiteral("tableFontSize"));
    platform::UserDefaults::standard().synchronize();
    KxAppMakeGlobalFontObjects();
    if (outline_) {
        outline_->reset();
        outline_->viewport()->update();
    }
    updateWindow();
}

void MainWindowController::increaseWindowWidthBy50()
{
    window()->resize(window()->width() + 50, window()->height());
}

void MainWindowController::reduceWindowWidthBy50()
{
    window()->resize(window()->width() - 50, window()->height());
}

// ---- Tasks and verification -----------------------------------------------------------------------

void MainWindowController::queueInvocation(std::function<void()> task, const QString &verbKey)
{
    // Shown before the task is queued, so the user sees the verb even if the task has to wait or
    // starts at once.
    progTextField()->displayIndeterminateWithLocalizableVerb(true, verbKey);
    queue_.queueInvocation(std::move(task));
}

VerifyProgressController *MainWindowController::verifyProgressController()
{
    ensureWindow();
    return verifyProgress_;
}

void MainWindowController::startVerifyProgressWithVerb(const QString &verbKey, int limit, Broker *worker)
{
    // The panel gets its worker before it opens. The accessor also makes the window, so
    // verifyProgress_ is valid on the next line.
    verifyProgressController()->startVerifyWithWorker(worker);
    verifyProgress_->open();
    progTextField()->displayIndeterminateWithLocalizableVerb(true, verbKey);
    // Sets the scale in advance: later values and increments are measured against this limit.
    progTextField_->setMaxValue(limit);
}

void MainWindowController::setVerifyNWaiting(int nWaiting)
{
    verifyProgressController()->setLevelIndication(nWaiting);
}

void MainWindowController::appendToVerifyLog(const void *handle, const QString &name)
{
    // The handle is passed on as a mere key; removeFromVerifyLog must be given the same pointer to
    // find the entry.
    verifyProgressController()->appendToLog(handle, name);
}

void MainWindowController::removeFromVerifyLog(const void *handle)
{
    verifyProgressController()->removeFromLog(handle);
}

void MainWindowController::verifyIsDone()
{
    // Closes just the panel. The progress field keeps its text until another call, such as
    // showResultsVerify, replaces it.
    verifyProgressController()->close();
}

void MainWindowController::updateThrottleView()
{
    verifyProgressController()->updateThrottleView();
}

void MainWindowController::shortenVerifyVerbTo(const QString &text)
{
    progTextField()->setVerb(text, false);
}
