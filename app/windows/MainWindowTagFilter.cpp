/*
 * Builds the tag cloud, the any/all switch and the selection detail around a bookmark outline, and
 * turns their state into a filter on the outline's data source. The make functions come before
 * awake(), which sets texts, connects the clouds and ends in reloadTags(). After that a choice in
 * the big cloud, a click on a switch segment and a search request all end in search(), which reads
 * the controls afresh each time. Edits in the little cloud and drops on the big one go to
 * MainWindowController::treeEditor() instead. The widgets are held by QPointer and belong to their
 * Qt parents, so they are tested before use.
 */
#include "app/windows/MainWindowTagFilter.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmPasteboard.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Browfile.h"
#include "app/stores/Store.h"
#include "app/windows/FitTextNice.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxMoveableToolTip.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <cmath>

using platform::Value;

namespace {

QString tagsWord()
{
    return KxLocalizedString(QStringLiteral("070_tags_Delicious"));
}

// The label of a segment of the filter switch, and its name in the switch's tool tip: a
// button's title, so it begins with a capital ("Any", "All").
QString segmentTitle(const char *key)
{
    QString title = KxLocalized(key);
    // An empty translation has no first character to change; "any" becomes "Any".
    if (!title.isEmpty())
        title[0] = title.at(0).toUpper();
    return title;
}

QScrollArea *cloudArea(QWidget *parent, TfTokenControl *cloud, const QString &name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    // The cloud keeps its own size instead of being stretched to the area. With the horizontal bar
    // switched off below, only content that overflows downwards gets a scroll bar.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    // setWidget() gives the area ownership of the cloud, which is why the callers create the cloud
    // without a parent.
    area->setWidget(cloud);
    return area;
}

}  // namespace

MainWindowTagFilter::MainWindowTagFilter(MainWindowController &window) : QObject(&window), window_(window) {}

MainWindowTagFilter::~MainWindowTagFilter()
{
    // The clouds outlive nothing of ours: they go with the window, and may go first.
    if (bigCloud_)
        bigCloud_->setDelegate(nullptr);
}

QPixmap MainWindowTagFilter::tagImage()
{
    QPixmap pixmap(18, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tag;
    tag.moveTo(1, 3);
    tag.lineTo(12, 3);
    tag.lineTo(17, 7);
    tag.lineTo(12, 11);
    tag.lineTo(1, 11);
    tag.closeSubpath();
    // The body is filled by fillPath() while the painter still has no brush, so drawPath() adds
    // only the outline. The white brush is set after that and reaches only the hole; set earlier,
    // it would make drawPath() paint the whole tag white.
    p.fillPath(tag, QColor(0xe8, 0xb8, 0x4a));
    p.setPen(QPen(QColor(0x8a, 0x62, 0x10), 1));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 7), 1.5, 1.5);
    return pixmap;
}

// ---- The widgets ------------------------------------------------------------------------------------

void MainWindowTagFilter::makeBigCloudPane(QWidget *upperPane)
{
    upperPane_ = upperPane;
    bigCloud_ = new TfTokenControl;
    bigCloud_->setObjectName(QStringLiteral("bigCloud"));
    bigCloudArea_ = cloudArea(upperPane, bigCloud_, QStringLiteral("bigCloudScrollView"));
    // This installs itself as the layout of the pane, so upperPane must arrive without one.
    auto *layout = new QVBoxLayout(upperPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bigCloudArea_);
}

QWidget *MainWindowTagFilter::makeFilterBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("tagFilterBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    imageTagFilter_ = new QLabel(bar);
    imageTagFilter_->setObjectName(QStringLiteral("imageTagFilter"));
    row->addWidget(imageTagFilter_);
    switchFilterLogic_ = new QWidget(bar);
    switchFilterLogic_->setObjectName(QStringLiteral("switchFilterLogic"));
    auto *segments = new QHBoxLayout(switchFilterLogic_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    switchSegments_ = new QButtonGroup(switchFilterLogic_);
    switchSegments_->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton(switchFilterLogic_);
        segment->setObjectName(QStringLiteral("switchFilterLogic%1").arg(i));
        segment->setCheckable(true);
        segment->setFixedWidth(40);
        // The button id is the number that filterLogic() returns and search() passes to the data
        // source, so the order of creation fixes the meaning: 0 off, 1 any, 2 all.
        switchSegments_->addButton(segment, i);
        segments->addWidget(segment);
    }
    // Segment 0 turns the tag filter off.
    switchSegments_->button(0)->setText(QString(QChar(0x2716)));
    // Tags chosen later filter by "any" until the user clicks another segment. idClicked reports
    // clicks only, so checking the button in code would start no search even after the connect
    // below.
    switchSegments_->button(1)->setChecked(true);
    row->addWidget(switchFilterLogic_);
    connect(switchSegments_, &QButtonGroup::idClicked, this, [this] { search(); });
    return bar;
}

QWidget *MainWindowTagFilter::makeSelectionDetail(QWidget *parent, QLabel *textLineage)
{
    auto *detail = new QWidget(parent);
    detail->setObjectName(QStringLiteral("selectionDetail"));
    auto *row = new QHBoxLayout(detail);
    row->setContentsMargins(0, 0, 0, 0);
    imageSelection_ = new QLabel(detail);
    imageSelection_->setObjectName(QStringLiteral("imageSelection"));
    row->addWidget(imageSelection_, 0, Qt::AlignTop);
    textLineage_ = textLineage;
    // The window's label moves into this row. It and the little cloud have the same stretch, so
    // they share the width when both show and either one takes it all when alone.
    textLineage->setParent(detail);
    row->addWidget(textLineage, 1);
    littleCloud_ = new TfTokenControl;
    littleCloud_->setObjectName(QStringLiteral("littleCloud"));
    littleCloudArea_ = cloudArea(detail, littleCloud_, QStringLiteral("littleCloudScrollView"));
    littleCloudArea_->setFixedHeight(46);
    // Hidden until updateSelectionDetailViews() finds a selection whose items agree in their tags.
    littleCloudArea_->hide();
    row->addWidget(littleCloudArea_, 1);
    return detail;
}

void MainWindowTagFilter::setSearchField(KxSearchField *field)
{
    // Drops the connection to the former field, so that only the current one starts searches. It
    // also keeps a second call with the same field from connecting it twice; null just detaches.
    if (searchField_)
        disconnect(searchField_, nullptr, this, nullptr);
    searchField_ = field;
    if (field)
        connect(field, &KxSearchField::searchRequested, this, [this] { search(); });
}

KxSearchField *MainWindowTagFilter::searchField() const
{
    // Converting the QPointer needs the complete KxSearchField type, which the header only
    // forward-declares.
    return searchField_;
}

bool MainWindowTagFilter::isHierarchical() const
{
    const auto d = window_.bmDoc();
    // Without a document or a browfile the answer is true, so such a window counts as folder-based
    // and showsTagPane() then depends on documentHasTags_ alone.
    return !d || !d->browfile() || d->browfile()->isHierarchical();
}

// Call this once, after the make functions. Widgets that do not exist yet are skipped and stay
// without texts and connections, while a second call would connect the clouds again and handle
// each change twice.
void MainWindowTagFilter::awake()
{
    const auto d = window_.bmDoc();
    const bool hierarchical = isHierarchical();
    if (bigCloud_) {
        bigCloud_->setToolTip(KxLocalizedString(QStringLiteral("tagCloud")));
        bigCloud_->setEditable(false);
        bigCloud_->setLinkDragType(QString::fromLatin1(BmPasteboard::kItemsType));
        bigCloud_->setDelegate(this);
        bigCloud_->setDragImage(tagImage());
        // Light boxes on the window's own background, each casting a soft shadow, as the
        // little cloud draws them: a dark pane with mirrored boxes reads as a hole in the window.
        bigCloud_->setAppendCountsToStrings(true);
        bigCloud_->setFixedFontSize(11);
        bigCloud_->setPlaceholderString(KxLocalizedString(QStringLiteral("no%0"), "@", tagsWord()));
        connect(bigCloud_, &TfTokenControl::selectedTokensChanged, this, [this] { search(); });
    }
    if (littleCloud_) {
        littleCloud_->setDragImage(tagImage());
        littleCloud_->setFixedFontSize(11);
        littleCloud_->setPlaceholderString(KxLocalizedString(QStringLiteral("no%0"), "@", tagsWord()));
        // A tag holding the store's delimiter would come back split.
        if (d && d->store())
            littleCloud_->setDisallowedCharacters(d->store()->tagDelimiter());
        connect(littleCloud_, &TfTokenControl::tokensChanged, this,
                [this](const platform::StringSet &, const platform::StringSet &newTexts) {
                    littleCloudTokensChanged(newTexts);
                });
    }
    if (imageTagFilter_)
        imageTagFilter_->setPixmap(tagImage());
    // Beside the selection detail: the lineage (a folder) or the tags.
    if (imageSelection_)
        imageSelection_->setPixmap(hierarchical ? imageSelection_->style()->standardIcon(QStyle::SP_DirIcon).pixmap(14, 14)
                                                : tagImage());
    if (switchSegments_) {
        switchSegments_->button(1)->setText(segmentTitle("any"));
        switchSegments_->button(2)->setText(segmentTitle("all"));
        fitTextNice(switchSegments_->buttons());
        // Disabled until search() finds chosen tags. The tool tip set here lasts until the first
        // search() that gets as far as the switch, which replaces it for both kinds of collection.
        switchFilterLogic_->setEnabled(false);
        if (hierarchical)
            switchFilterLogic_->setToolTip(KxLocalizedString(QStringLiteral("tagCloudControlTip1%0%1"), "@@",
                                                             d ? d->displayName() : QString(), tagsWord()));
        else
            switchFilterLogic_->setToolTip(switchFilterToolTipEnabled(false));
    }
    // Comes last, so that the cloud already has its font, count display and delegate when the
    // tokens arrive.
    reloadTags();
}

// ---- Tags and selection -------------------------------------------------------------------------

bool MainWindowTagFilter::showsTagPane() const
{
    return !isHierarchical() || documentHasTags_;
}

void MainWindowTagFilter::reloadTags()
{
    const auto d = window_.bmDoc();
    if (!d || !bigCloud_)
        return;
    const QHash<QString, int> counts = d->countedTags();
    // Must be set before showsTagPane() reads it. In a folder-based collection the pane thus
    // appears with the first tag and disappears with the last one; updateSelectionDetailViews()
    // uses the same flag for the little cloud.
    documentHasTags_ = !counts.isEmpty();
    if (upperPane_)
        upperPane_->setVisible(showsTagPane());
    bigCloud_->setCountedTokens(counts);
}

void MainWindowTagFilter::setLineage(const QString &text, bool enabled)
{
    if (!textLineage_)
        return;
    textLineage_->setText(text);
    QPalette palette = textLineage_->palette();
    palette.setColor(QPalette::WindowText,
                     textLineage_->palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    textLineage_->setPalette(palette);
    textLineage_->setEnabled(enabled);
}

void MainWindowTagFilter::updateSelectionDetailViews()
{
    if (!textLineage_)
        return;
    // Stays set while the little cloud is filled below, so that littleCloudTokensChanged() can
    // tell this refill from the user's typing.
    isChangingSelection_ = true;
    const BmItemList items = window_.selectedObjects();
    const QString none = KxLocalizedString(QStringLiteral("no%0"), "@", KxLocalizedString(QStringLiteral("selection")));
    const QString multiple =
        KxLocalizedString(QStringLiteral("multiple%0"), "@", KxLocalizedString(QStringLiteral("values")));
    // The tags every selected item has (an item without tags has none).
    bool sameTags = !items.empty();
    platform::StringSet tags;
    // The tag sets must be equal; no intersection is formed. Items with {a, b} and {a, b} give {a,
    // b}, but a third with {a} makes sameTags false and ends the loop. What is left in tags is
    // then not used. An empty selection starts as false.
    for (size_t i = 0; i < items.size() && sameTags; ++i) {
        const platform::StringSet itemTags = items[i]->tags();
        if (i == 0)
            tags = itemTags;
        else
            sameTags = itemTags == tags;
    }
    bool showLittleCloud = false;
    if (isHierarchical()) {
        if (items.empty()) {
            setLineage(none, false);
        } else {
            const QString line = items.front()->lineageLine();
            bool same = true;
            for (const BmItemPtr &item : items)
                same = same && item->lineageLine() == line;
            // One lineage that differs from the first is enough for the "multiple" text, shown
            // disabled like the text for no selection.
            if (same) {
                setLineage(line, true);
                textLineage_->setToolTip(line);
            } else {
                setLineage(multiple, false);
            }
        }
        // Folders with tags: the tags the selection shares show beside the lineage.
        showLittleCloud = documentHasTags_ && sameTags;
        // With folders the lineage stays visible and the little cloud may stand beside it. In the
        // tag-based branches below the two take turns.
        textLineage_->show();
    } else if (items.empty()) {
        setLineage(none, false);
        textLineage_->show();
    } else if (sameTags) {
        showLittleCloud = true;
        textLineage_->hide();
    } else {
        setLineage(multiple, false);
        textLineage_->show();
    }
    if (littleCloud_) {
        if (showLittleCloud)
            littleCloud_->setTokens(tags);
        // When the area is hidden the cloud keeps its former tokens, so its content matches the
        // selection only while the area is visible.
        littleCloudArea_->setVisible(showLittleCloud);
    }
    isChangingSelection_ = false;
}

void MainWindowTagFilter::littleCloudTokensChanged(const platform::StringSet &newTexts)
{
    // Filling the cloud for a new selection is not an edit. Without this return, a change
    // signalled during the refill would be written to the selected item as an undoable change.
    if (isChangingSelection_)
        return;
    // The last selected bookmark takes the tags, as one undoable change.
    const BmItemPtr item = window_.selectedObject();
    BmTreeEditor *editor = MainWindowController::treeEditor();
    if (item && editor)
        editor->changeObjectProperty(QStringLiteral("tags"), item, Value(newTexts));
}

// ---- The filter -----------------------------------------------------------------------------------------

int MainWindowTagFilter::filterLogic() const
{
    // checkedId() is -1 when no segment is checked; the lower bound turns that into 0, the same as
    // the filter being off.
    return switchSegments_ ? std::max(0, switchSegments_->checkedId()) : 0;
}

QAbstractButton *MainWindowTagFilter::filterSegment(int segment) const
{
    return switchSegments_ ? switchSegments_->button(segment) : nullptr;
}

QString MainWindowTagFilter::switchFilterToolTipEnabled(bool enabled) const
{
    // The format string has one "@" for each argument, matching the numbered places in the key:
    // one here, four in the text below. Keep the key, the format and the arguments in step.
    if (!enabled)
        return KxLocalizedString(QStringLiteral("tagCloudControlTip2%0"), "@", tagsWord());
    return KxLocalizedString(QStringLiteral("tagCloudControlTip3%0%1%2%3"), "@@@@", tagsWord(),
                             QString(QChar(0x2716)), segmentTitle("any"), segmentTitle("all"));
}

void MainWindowTagFilter::search()
{
    const auto d = window_.bmDoc();
    QuendleOutlineView *outline = window_.bookmarksOutlineView();
    if (!d || !outline || !outline->dataSource())
        return;
    const QString text = searchField_ ? searchField_->text() : QString();
    // The Find window's field and the other search fields share the text.
    KxSearchField::setFindString(text);

    // The selection and the rows in sight now.
    const BmItemList selected = window_.selectedObjects();
    // Items are remembered instead of model indexes, because the indexes would not survive the
    // reset of the rows further down.
    BmItemList visible;
    // The hint is -1 when the outline has no rows. The test below then skips the collection and
    // also prevents a division by zero.
    const int rowHeight = outline->sizeHintForRow(0);
    if (rowHeight > 0) {
        // Rounded up to count a partly visible last row: a viewport of 305 pixels with rows of 20
        // gives 15.25, so 16 rows. The loop ends sooner if the outline runs out of rows.
        const int rows = int(std::ceil(double(outline->viewport()->height()) / rowHeight));
        QModelIndex index = outline->indexAt(QPoint(0, 0));
        for (int i = 0; i < rows && index.isValid(); ++i, index = outline->indexBelow(index))
            if (const BmItemPtr item = outline->itemAtIndex(index))
                visible.push_back(item);
    }
    outline->deselectAll();

    const QStringList tags = bigCloud_ ? bigCloud_->selectedTokens() : QStringList();
    // With the filter off the chosen tags stay chosen for later, but show that they filter nothing.
    if (bigCloud_)
        bigCloud_->setSelectionMuted(filterLogic() == 0);
    // The new filter resets the outline's rows; the flat list is built once, for them.
    outline->dataSource()->setFilterDisplayedStrings(text, tags, filterLogic());
    if (d->browfile())
        d->browfile()->setDisplayHierarchyOn(false);
    // A window state of -1 is left as it is; any other value, 0 included, is set to false.
    if (window_.displayHierarchyOn() != -1)
        window_.setDisplayHierarchyOn(false);

    BmItemList kept;
    for (const BmItemPtr &item : selected)
        if (outline->indexOfItem(item.get()).isValid())
            kept.push_back(item);
    // Only items that still have a row are selected again: of three selected items with one
    // filtered out, two remain selected.
    outline->selectObjects(kept, false);
    // Done after the selection, so that any scrolling caused by selecting cannot displace the
    // former top row. If the filter removed that row, no scroll is made here.
    if (!visible.empty())
        if (const QModelIndex top = outline->indexOfItem(visible.front().get()); top.isValid())
            outline->scrollTo(top, QAbstractItemView::PositionAtTop);
    window_.updateNameColumnHeading();
    if (switchFilterLogic_) {
        // Any and all make a difference only when tags are chosen. Disabling the switch leaves its
        // checked segment alone, so the choice is still there when tags are selected again.
        switchFilterLogic_->setEnabled(!tags.isEmpty());
        switchFilterLogic_->setToolTip(switchFilterToolTipEnabled(!tags.isEmpty()));
    }
}

// ---- Drops onto the big cloud ------------------------------------------------------------------------

BmItemList MainWindowTagFilter::bookmarksInIntraAppDragArray()
{
    BmItemList bookmarks;
    for (const BmItemPtr &item : BmPasteboard::dragArray()) {
        if (!item)
            continue;
        // A bookmark is taken directly, while any other item gets the same list to add the
        // bookmarks it contains. A folder without bookmarks therefore contributes nothing.
        if (item->isBookmark())
            bookmarks.push_back(item);
        else
            item->extractBookmarksOnly(bookmarks);
    }
    return bookmarks;
}

Qt::DropAction MainWindowTagFilter::tokenControlDraggingEntered(TfTokenControl *cloud, const QMimeData *, QPointF)
{
    // Looks only at the cloud's selection, since without chosen tags there is nothing to assign.
    // Whether the drag carries this application's items is tested in
    // tokenControlDraggingUpdated().
    return cloud->selectedTokens().isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
}

Qt::DropAction MainWindowTagFilter::tokenControlDraggingUpdated(TfTokenControl *cloud, const QMimeData *data,
                                                               QPointF pos)
{
    const QStringList tags = cloud->selectedTokens();
    if (tags.isEmpty() || !BmPasteboard::hasOwnItems(data))
        return Qt::IgnoreAction;
    // The arguments are put in by a single arg() call, so a tag that itself contains "%1" is shown
    // as written. Two chosen tags a and b appear on separate lines under the word for tags.
    const QString tip = QStringLiteral("%1:\n\n%2:\n%3")
                            .arg(KxLocalizedString(QStringLiteral("tagBookmarks")), tagsWord(), tags.join(QLatin1Char('\n')));
    QWidget *window = cloud->window();
    // The tip's position is in the coordinates of the top-level window, 20 pixels to the right of
    // the pointer, so that it does not lie under it.
    KxMoveableToolTip::setString(tip, cloud->mapTo(window, pos.toPoint()) + QPointF(20, 0), window);
    // Tagging leaves the bookmarks where they are: a copy, for the drag's source.
    return Qt::CopyAction;
}

bool MainWindowTagFilter::tokenControlPerformDragOperation(TfTokenControl *cloud, const QMimeData *data, QPointF)
{
    // Done before the tests, so that the tip disappears on each way out, refused drops included.
    KxMoveableToolTip::goAway();
    // Only this process's own drag carries items; the type from elsewhere is refused.
    if (!BmPasteboard::hasOwnItems(data))
        return false;
    const QStringList tags = cloud->selectedTokens();
    const BmItemList bookmarks = bookmarksInIntraAppDragArray();
    BmTreeEditor *editor = MainWindowController::treeEditor();
    // Dragging only empty folders leaves no bookmarks. Refusing the drop here keeps an empty
    // change from reaching the editor.
    if (tags.isEmpty() || bookmarks.empty() || !editor)
        return false;
    editor->addTags(tags, bookmarks);
    return true;
}

void MainWindowTagFilter::tokenControlDraggingExited(TfTokenControl *)
{
    KxMoveableToolTip::goAway();
}
