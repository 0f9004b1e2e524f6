/*
 * Presents one document's bookmarks to Qt views as a two-column model, either as the tree itself
 * or as a flat, filtered list sorted by name. Indexes carry raw item pointers, and row numbers,
 * folder statistics and the flat list are cached, so much of the code decides when these may still
 * be used. In tree mode the document announces a change before and after it happens, and the pair
 * becomes a row insertion or removal; a change that cannot be followed waits for reload, which
 * resets the model. Cell edits and drops go to the tree editor, and the rows follow from the
 * document's announcements.
 */
#include "app/document/BmDataSource.h"
#include "app/document/ItemListExtras.h"

#include "app/document/BmDoc.h"
#include "app/document/BmPasteboard.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/ItemListExtras.h"
#include "app/document/UIManager.h"
#include "app/stores/PlistTypeStore.h"
#include "app/stores/SafariStore.h"
#include "framework/KxFileUtilities.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTreeTransformer.h"
#include "framework/StringExtras.h"
#include "platform/PropertyList.h"

#include <QMimeData>

using platform::Value;

namespace {

// Marks that may stand before a container's name in edited text; setObjectValue strips a leading
// one so that it is not stored with the name.
const QChar kMarkerSorted(0x229E);
const QChar kMarkerUnsorted(0x22A0);

QString typeName(const char *type)
{
    return QString::fromLatin1(type);
}

// The tree of each bookmark dictionary of another browser's list, with new identifiers.
BmItemList itemsFromBookmarkDictionaryList(const QByteArray &data)
{
    BmItemList items;
    const Value list = platform::PropertyList::read(data);
    // Data that is no array gives an empty list, which acceptDrop answers with a refusal.
    if (!list.isArray()) {
        KxLog(2, "A dropped bookmark list is no list of bookmarks.");
        return items;
    }
    using Converter = PlistTypeStore::StoreItemConverter;
    // The transformer gets three functions: one converts an entry, one finds its children, one
    // attaches a converted child to its parent. The last argument is the converter handed to the
    // first of them.
    KxTreeTransformer<Value, BmItemPtr, Converter> transformer(
        [](const Value &entry, const Converter *storeClass) {
            return PlistTypeStore::reformatToQuendleFromStoreClass(entry, storeClass ? *storeClass : nullptr);
        },
        PlistTypeStore::childrenWithUppercaseC,
        [](BmItemPtr &child, BmItemPtr &parent) {
            if (parent)
                child->setToQuendleParent(parent);
        },
        Converter(&SafariStore::bmItemFromStoreItem));
    for (const Value &entry : list.array()) {
        BmItemPtr item = transformer.deepTransformedCopyOf(entry);
        if (!item)
            continue;
        // The whole converted subtree gets fresh identifiers, so dropping the same list twice does
        // not produce two sets of items with equal ones.
        item->recursivelyPerformSelector([](BmItem &i) { i.regenerateUUIDPersistentidentifier(); });
        items.push_back(std::move(item));
    }
    return items;
}

BmItemPtr newBookmark(const QString &name, const QString &url)
{
    BmItemPtr bookmark = BmItem::bmItemNodeType(BmItem::Bookmark);
    bookmark->setName(Value(name));
    // Without an address the url is left unset instead of being stored as an empty string.
    if (!url.isEmpty())
        bookmark->setUrl(Value(url));
    return bookmark;
}

}  // namespace

BmDataSource::BmDataSource(const std::shared_ptr<BmDoc> &doc, BmTreeEditor *editor, QObject *parent)
    : QAbstractItemModel(parent), KxDocChildObject(doc, doc.get()), editor_(editor)
{
    hierarchical_ = readDisplayMode();
    // Counting through the signal catches a reset whichever method began it. setData compares the
    // count before and after an edit.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { ++resets_; });
    if (doc)
        doc->addTreeFollower(this);
}

BmDataSource::~BmDataSource()
{
    // The document must not keep calling a follower that is gone.
    if (const auto d = bmDoc())
        d->removeTreeFollower(this);
    // The document's flat view no longer depends on this filter.
    if (const auto d = bmDoc(); d && d->uiManager() && (!filterString_.isEmpty() || !filterTags_.isEmpty()))
        d->uiManager()->tellSearchFilterChanged();
}

std::shared_ptr<BmDoc> BmDataSource::bmDoc() const
{
    // The constructor takes nothing but a BmDoc, so the cast holds. The result can be null, and
    // callers test for it.
    return std::static_pointer_cast<BmDoc>(doc());
}

QString BmDataSource::columnIdentifier(int column)
{
    // headerData also uses these identifiers as keys for the localized headings, so renaming one
    // changes the heading lookup too.
    switch (column) {
    case kNameColumn:
        return QStringLiteral("name");
    case kUrlColumn:
        return QStringLiteral("url");
    default:
        return {};
    }
}

// ---------------------------------------------------------------- display mode and filter

bool BmDataSource::readDisplayMode() const
{
    // Reads the collection's setting afresh, while hierarchical_ keeps the mode of the last reset;
    // followsTree compares the two. Without a document or a collection the answer is the flat
    // list.
    const auto d = bmDoc();
    return d && d->browfile() && d->browfile()->displayHierarchy();
}

void BmDataSource::setFilterDisplayedStrings(const QString &text, const QStringList &tags, int logic)
{
    // The new filter is stored inside the reset, and the list is not built here: flatRows builds
    // it when a row is first asked for.
    beginResetModel();
    filterString_ = text;
    filterTags_ = tags;
    filterLogic_ = logic;
    hierarchical_ = readDisplayMode();
    // The filter is this list's own: it is stale now, whatever the clock says.
    hasFlatCache_ = false;
    if (const auto d = bmDoc(); d && d->uiManager())
        d->uiManager()->tellSearchFilterChanged();
    flatRowsOfItems_.clear();
    endResetModel();
}

bool BmDataSource::flatCacheIsStale() const
{
    // For a list built at stamp 1000, a change stamped 1000 or later makes it stale, and one
    // stamped 999 does not. Without a document or its UI manager an existing list counts as fresh.
    if (!hasFlatCache_)
        return true;
    const auto d = bmDoc();
    // The freshness stamps tick in milliseconds: a change stamped in the same tick as the
    // last build may have come after it, so an equal stamp counts as later.
    return d && d->uiManager() && d->uiManager()->tFlatViewAffected() >= lastCacheRefreshTime_;
}

void BmDataSource::rebuildFlatCache()
{
    const auto d = bmDoc();
    // The stamp is taken before the list is built, so a change that arrives during the build is
    // stamped equal or later and makes the list stale.
    lastCacheRefreshTime_ = UIManager::now();
    flatCache_ = d ? d->allBookmarksOnlySortedBy(QStringLiteral("name"), filterString_, filterTags_, filterLogic_)
                   : BmItemList();
    // This holds for the empty list of a missing document as well, so the build is not tried again
    // at each request.
    hasFlatCache_ = true;
    flatRowsOfItems_.clear();
}

const BmItemList &BmDataSource::flatCache()
{
    // A new list means new rows: the model is reset for it.
    if (hasFlatCache_ && flatCacheIsStale())
        reload();
    return flatRows();
}

const BmItemList &BmDataSource::flatRows() const
{
    // Rows keep to the list of the last reset; only a missing list is built here.
    if (!hasFlatCache_)
        const_cast<BmDataSource *>(this)->rebuildFlatCache();
    return flatCache_;
}

void BmDataSource::reload()
{
    beginResetModel();
    hierarchical_ = readDisplayMode();
    // A flat list that is still fresh survives the reload, which spares filtering and sorting it
    // again.
    if (flatCacheIsStale())
        hasFlatCache_ = false;
    containerRows_.clear();
    flatRowsOfItems_.clear();
    statistics_.clear();
    changedElsewhere_ = false;
    const auto d = bmDoc();
    // The root is remembered so that a later replacement can be told apart from changes inside the
    // same tree.
    rootAtReset_ = d ? d->root() : BmItemPtr();
    // Incremental updates apply to the tree alone; the flat list gets new rows through a reset.
    following_ = hierarchical_ && d && d->root();
    changesSinceSettled_ = 0;
    endResetModel();
}

bool BmDataSource::followsTree() const
{
    // A setting switched since the last reset also ends the following, because the rows on show
    // still belong to the old mode.
    if (!following_ || changedElsewhere_ || readDisplayMode() != hierarchical_)
        return false;
    const auto d = bmDoc();
    // The remembered root may have been freed; lock then gives null and the tree counts as not
    // followed.
    const BmItemPtr root = rootAtReset_.lock();
    return d && root && d->root() == root;
}

// ---------------------------------------------------------------- following the tree

namespace {

// A batch of more changes than this between two refreshes ends in one reset instead: the
// model's persistent indexes are moved at every change, a reset does it once.
constexpr int kMostChangesFollowed = 256;

}  // namespace

bool BmDataSource::mayFollowChangeOf(const BmItem &parent)
{
    // This is more than a test: each change that passes the checks is counted below, so it should
    // be asked once per change.
    if (changeInFlight_ || !followsTree())
        return false;
    const auto d = bmDoc();
    // A change in another tree, or below an item that has no row here, must not become a row
    // signal.
    if (!d || parent.rootItem() != d->root().get() || !(parent.isRoot() || containsItem(&parent)))
        return false;
    // Change 256 is still followed; change 257 switches following_ off, and later ones fail at
    // followsTree until a reload.
    if (++changesSinceSettled_ > kMostChangesFollowed) {
        following_ = false;
        return false;
    }
    return true;
}

QModelIndex BmDataSource::indexOfContainer(BmItem &parent) const
{
    // The root has no row of its own: in Qt an invalid parent index stands for the top level.
    if (parent.isRoot() || !parent.parent())
        return {};
    return createIndex(rowOfContainer(&parent), 0, &parent);
}

void BmDataSource::forgetRowsOfChildren(const BmItem &parent)
{
    // One insertion or removal shifts the siblings behind it, so all cached rows under this parent
    // are dropped. rowOfContainer learns them again when asked.
    for (const BmItemPtr &child : parent.children())
        containerRows_.erase(child.get());
}

void BmDataSource::adjustStatistics(const BmItem &parent, const BmItem &child, int sign)
{
    // With nothing cached there is nothing to correct, and the walk over the subtree is spared.
    if (statistics_.empty())
        return;
    const auto d = bmDoc();
    if (!d || parent.rootItem() != d->root().get())
        return;
    // The subtree's own counts (the child and everything below it).
    BmItem::FolderStatistics counts;
    // Removing a folder that holds three bookmarks counts one folder and three bookmarks. With
    // sign -1, each ancestor that has a cached entry loses exactly those numbers. The explicit
    // stack keeps a deep tree from becoming deep recursion.
    std::vector<const BmItem *> pending{&child};
    while (!pending.empty()) {
        const BmItem *item = pending.back();
        pending.pop_back();
        if (item->isFolder())
            ++counts.folders;
        else if (item->isBookmark())
            ++counts.bookmarks;
        if (item->isContainer()) {
            // The entries of containers being removed must go, because they are kept by address
            // and the address may be used again.
            if (sign < 0)
                statistics_.erase(item);
            for (const BmItemPtr &c : item->children())
                pending.push_back(c.get());
        }
    }
    // The walk starts at the parent itself and ends above the root. Ancestors without an entry are
    // skipped, since statisticsOf computes theirs in full when asked.
    for (const BmItem *up = &parent; up; up = up->parent()) {
        auto it = statistics_.find(up);
        if (it == statistics_.end())
            continue;
        it->second.folders += sign * counts.folders;
        it->second.bookmarks += sign * counts.bookmarks;
    }
}

void BmDataSource::treeWillInsertChild(BmItem &parent, int index)
{
    if (!mayFollowChangeOf(parent))
        return;
    // The flag tells the matching did-call that beginInsertRows was made; Qt needs each begin
    // paired with one end.
    changeInFlight_ = true;
    beginInsertRows(indexOfContainer(parent), index, index);
}

void BmDataSource::treeDidInsertChild(BmItem &parent, int index)
{
    // The counts are corrected even when the rows are not being followed. It happens here because
    // the child was not yet in the parent before the insertion.
    if (const BmItemPtr child = parent.childAtIndex(index))
        adjustStatistics(parent, *child, 1);
    if (!changeInFlight_)
        return;
    // The rows are forgotten and the flag is cleared before endInsertRows, whose signal lets views
    // ask for rows at once.
    forgetRowsOfChildren(parent);
    changeInFlight_ = false;
    endInsertRows();
}

void BmDataSource::treeWillRemoveChild(BmItem &parent, int index)
{
    // The child is still in place: its counts and cached rows go now.
    if (const BmItemPtr child = parent.childAtIndex(index)) {
        adjustStatistics(parent, *child, -1);
        containerRows_.erase(child.get());
    }
    if (!mayFollowChangeOf(parent))
        return;
    changeInFlight_ = true;
    beginRemoveRows(indexOfContainer(parent), index, index);
}

void BmDataSource::treeDidRemoveChild(BmItem &parent, int)
{
    // A removal that was not followed has no begin call to finish; its counts were already
    // corrected beforehand.
    if (!changeInFlight_)
        return;
    forgetRowsOfChildren(parent);
    changeInFlight_ = false;
    endRemoveRows();
}

void BmDataSource::treeDidReplaceChildren(BmItem &)
{
    // Items may have gone with the old list: no cached entry can be trusted.
    following_ = false;
    statistics_.clear();
    containerRows_.clear();
}

BmItem::FolderStatistics BmDataSource::statisticsOf(const BmItem *container) const
{
    if (!container)
        return {};
    // Entries are kept by address: after a change not followed (another thread, a new
    // root) an address may stand for another item.
    const auto d = bmDoc();
    // Clearing the map costs no more than a new count, as the entry asked for is computed again
    // just below.
    if (changedElsewhere_ || !d || d->root() != rootAtReset_.lock())
        statistics_.clear();
    auto it = statistics_.find(container);
    if (it == statistics_.end())
        it = statistics_.emplace(container, container->addFolderStatistics()).first;
    return it->second;
}

void BmDataSource::docWillClose()
{
    // Taken off the list first, so no tree change reaches this model while it is being emptied.
    if (const auto d = bmDoc())
        d->removeTreeFollower(this);
    // The reset encloses the closing and the clearing, so views give up their indexes, whose raw
    // pointers may not outlast the document's items.
    beginResetModel();
    KxDocChildObject::docWillClose();
    containerRows_.clear();
    flatRowsOfItems_.clear();
    statistics_.clear();
    flatCache_.clear();
    hasFlatCache_ = false;
    endResetModel();
}

// ---------------------------------------------------------------- items and rows

BmItem *BmDataSource::itemAtIndex(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, carries a pointer of a different meaning, so the
    // model is checked before the cast.
    return index.isValid() && index.model() == this ? static_cast<BmItem *>(index.internalPointer()) : nullptr;
}

BmItemPtr BmDataSource::itemPtrAtIndex(const QModelIndex &index) const
{
    BmItem *item = itemAtIndex(index);
    return item ? item->shared_from_this() : nullptr;
}

BmItem *BmDataSource::containerOf(const QModelIndex &parent) const
{
    // An invalid index means the root in both modes. In the flat list a valid index has no rows
    // below it, hence the null further down.
    if (!parent.isValid()) {
        const auto d = bmDoc();
        return d ? d->root().get() : nullptr;
    }
    if (!displaysHierarchy())
        return nullptr;
    return itemAtIndex(parent);
}

int BmDataSource::rowOfContainer(const BmItem *item) const
{
    const BmItem *parent = item ? item->parent() : nullptr;
    if (!parent)
        return -1;
    const BmItemList &siblings = parent->children();
    // A cached row counts only while the item really stands there. If the cache says 4 but an item
    // was inserted before it, position 4 holds a sibling, the test fails, and the pass below finds
    // 5.
    auto valid = [&](int row) { return row >= 0 && size_t(row) < siblings.size() && siblings[size_t(row)].get() == item; };
    if (auto it = containerRows_.find(item); it != containerRows_.end() && valid(it->second))
        return it->second;
    // Only containers are ever parents of rows: one pass over the siblings remembers all of
    // theirs, so a tree of many bookmarks costs no entry per bookmark.
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i]->isContainer())
            containerRows_[siblings[i].get()] = int(i);
    if (auto it = containerRows_.find(item); it != containerRows_.end() && valid(it->second))
        return it->second;
    // Reached when the pass did not record the item, as for one that is no container; the item
    // then works out its own position.
    return item->index();
}

int BmDataSource::rowOfItem(const BmItem *item) const
{
    if (!displaysHierarchy()) {
        const BmItemList &rows = flatRows();
        // The map is built at the first lookup and emptied whenever the list changes. An item the
        // filter leaves out is not in it and gets -1, which indexOfItem turns into an invalid
        // index.
        if (flatRowsOfItems_.empty())
            for (size_t i = 0; i < rows.size(); ++i)
                flatRowsOfItems_[rows[i].get()] = int(i);
        auto it = flatRowsOfItems_.find(item);
        return it == flatRowsOfItems_.end() ? -1 : it->second;
    }
    return item->isContainer() ? rowOfContainer(item) : item->index();
}

QModelIndex BmDataSource::indexOfItem(const BmItem *item, int column)
{
    if (!item || !containsItem(item) || column < 0 || column >= kColumnCount)
        return {};
    // An item of another document can pass containsItem, which looks at the kind alone; comparing
    // roots keeps it from getting an index here.
    const auto d = bmDoc();
    if (!d || !d->root() || item->rootItem() != d->root().get())
        return {};
    const int row = rowOfItem(item);
    if (row < 0)
        return {};
    return createIndex(row, column, const_cast<BmItem *>(item));
}

bool BmDataSource::containsItem(const BmItem *item) const
{
    if (!item)
        return false;
    // The comparisons rest on the order of the node type values, so a type added in the middle
    // changes what each mode shows. Whether the filter lets an item through is not decided here.
    return displaysHierarchy() ? item->nodeType() >= BmItem::Bar : item->nodeType() >= BmItem::Bookmark;
}

QString BmDataSource::displayedName(const BmItem &item)
{
    const QString name = item.name();
    // Only the text on display is replaced. The item keeps its stored name, which the edit role in
    // data returns.
    if (item.isContainer() && name == QLatin1String("com.apple.ReadingList"))
        return KxLocalizedString(QStringLiteral("000_Safari_ReadingList"));
    return name;
}

QString BmDataSource::objectValue(const BmItem *item, int column) const
{
    if (!item)
        return {};
    if (column == kNameColumn) {
        if (item->isSeparator()) {
            const QString separatorWord = KxLocalizedString(QStringLiteral("001_Camino_separator"));
            // A separator that bears the plain localized word is drawn as a line of eight
            // characters. One named "Work", where that word is "separator", shows as
            // "Work---(separator)".
            if (item->name() == separatorWord)
                return QString(8, QChar(0x2500));
            return QStringLiteral("%1---(%2)").arg(item->name(), separatorWord);
        }
        return displayedName(*item);
    }
    if (item->isBookmark())
        return item->url();
    if (item->isContainer()) {
        // A collection's statistics walk its whole subtree once; the changes followed keep
        // them up to date.
        const QString statistics = BmItem::displayStatistics(statisticsOf(item));
        return statistics.isEmpty() ? QString() : QStringLiteral("(%1)").arg(statistics);
    }
    if (item->isSeparator())
        return {};
    KxLog(0, "outlineView:outlineView:objectValueForTableColumn:byItem has made an internal error.");
    return {};
}

bool BmDataSource::setObjectValue(const QString &valueIn, int column, const BmItemPtr &item)
{
    // True is returned when the edit went to the editor, false when it was refused or changed
    // nothing; setData reports changed cells on true alone.
    if (!item || item->isSeparator())
        return false;
    QString value = valueIn;
    QString key;
    if (column == kNameColumn) {
        if (KxIsAllWhite(value))
            return false;
        if (item->isContainer()) {
            // With a marker, a space and "News" two characters go, and with a marker directly
            // before "News" one goes; both leave "News". The size is tested before at(1), which
            // needs a second character.
            if ((value.startsWith(kMarkerSorted) || value.startsWith(kMarkerUnsorted)) && value.size() > 1
                && value.at(1) == QLatin1Char(' '))
                value.remove(0, 2);
            else if (value.startsWith(kMarkerSorted) || value.startsWith(kMarkerUnsorted))
                value.remove(0, 1);
        }
        key = QStringLiteral("name");
    } else {
        // The url column of a container shows its statistics: it is no address to store.
        if (!item->isBookmark())
            return false;
        key = QStringLiteral("url");
    }
    // Leaving a cell with its value unchanged must not produce an undoable edit.
    if (item->objectForKey(key) == Value(value))
        return false;
    if (!editor_) {
        KxLog(0, "BmDataSource: no tree editor, the edit of %@ is dropped.", key);
        return false;
    }
    editor_->changeObjectProperty(key, item, Value(value));
    return true;
}

// ---------------------------------------------------------------- QAbstractItemModel

QModelIndex BmDataSource::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= kColumnCount)
        return {};
    // Following Qt's convention for trees, children hang from the first column, so rowCount
    // answers 0 for the others as well.
    if (parent.isValid() && parent.column() != 0)
        return {};
    if (!displaysHierarchy()) {
        if (parent.isValid()) {
            KxLog(0, "Internal Error 519-7154");
            return {};
        }
        const BmItemList &rows = flatRows();
        // The row is checked against the list of the last reset, the same one rowCount measured.
        if (size_t(row) >= rows.size())
            return {};
        return createIndex(row, column, rows[size_t(row)].get());
    }
    const BmItem *container = containerOf(parent);
    if (!container || row >= container->numberOfChildren())
        return {};
    return createIndex(row, column, container->children()[size_t(row)].get());
}

QModelIndex BmDataSource::parent(const QModelIndex &child) const
{
    const BmItem *item = itemAtIndex(child);
    if (!item || !displaysHierarchy())
        return {};
    BmItem *parentItem = item->parent();
    // An item directly under the root has no parent row, so its parent index is invalid. A
    // bookmark in a folder lower down gets that folder's index.
    if (!parentItem || parentItem->isRoot() || !parentItem->parent())
        return {};
    const int row = rowOfContainer(parentItem);
    if (row < 0)
        return {};
    // The column is 0 because that is where index and rowCount place the children.
    return createIndex(row, 0, parentItem);
}

int BmDataSource::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    if (!displaysHierarchy()) {
        if (!parent.isValid())
            return int(flatRows().size());
        const BmItem *item = itemAtIndex(parent);
        if (item && item->isContainer())
            KxLog(0, "BmDataSource error: Requested number of children for folder which cannot exist in this outline.");
        return 0;
    }
    const BmItem *container = containerOf(parent);
    return container ? container->numberOfChildren() : 0;
}

int BmDataSource::columnCount(const QModelIndex &) const
{
    return kColumnCount;
}

bool BmDataSource::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        const auto d = bmDoc();
        // The top level claims children as soon as there is a root, even if rowCount then finds
        // none.
        return d && d->root();
    }
    return rowCount(parent) > 0;
}

QVariant BmDataSource::data(const QModelIndex &index, int role) const
{
    const BmItem *item = itemAtIndex(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return objectValue(item, index.column());
    case Qt::EditRole:
        // Editing starts from the stored name, not from the localized or decorated text on
        // display.
        return index.column() == kNameColumn ? item->name() : objectValue(item, index.column());
    case Qt::ToolTipRole: {
        const QString text = objectValue(item, index.column());
        // An invalid variant for an empty text means that no tip is shown.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return {};
    }
}

bool BmDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // The shared pointer keeps the item alive during the edit, which may reset the model and make
    // the index useless.
    const BmItemPtr item = itemPtrAtIndex(index);
    const quint64 resetsBefore = resets_;
    if (!item || !setObjectValue(value.toString(), index.column(), item))
        return false;
    // A window that reloaded on the document's refresh has no such index any more.
    if (resets_ == resetsBefore)
        emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(kColumnCount - 1));
    return true;
}

QVariant BmDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == kColumnIdentifierRole)
        return columnIdentifier(section);
    if (role == Qt::DisplayRole) {
        // A heading given through setHeaderData goes first; an empty one falls back to the
        // localized identifier.
        if (section >= 0 && section < headings_.size() && !headings_.at(section).isEmpty())
            return headings_.at(section);
        return KxLocalizedString(columnIdentifier(section));
    }
    return {};
}

bool BmDataSource::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Earlier sections are padded with empty strings: setting section 1 first leaves section 0
    // empty, so it keeps its default heading.
    while (headings_.size() <= section)
        headings_.append(QString());
    if (headings_.at(section) == value.toString())
        return true;
    headings_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags BmDataSource::flags(const QModelIndex &index) const
{
    const BmItem *item = itemAtIndex(index);
    // The invalid index stands for the empty area of the view, which accepts drops for the top
    // level.
    if (!item)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // In the flat list a bookmark still takes drops, since tags are dropped onto it.
    if (displaysHierarchy() || item->isBookmark())
        f |= Qt::ItemIsDropEnabled;
    // Collections keep their names; separators are never edited; the url column edits
    // only addresses.
    const bool editable = index.column() == kNameColumn ? (item->isFolder() || item->isBookmark())
                                                         : item->isBookmark();
    if (editable)
        f |= Qt::ItemIsEditable;
    return f;
}

Qt::DropActions BmDataSource::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions BmDataSource::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList BmDataSource::mimeTypes() const
{
    return {typeName(BmPasteboard::kItemsType), typeName(BmPasteboard::kBookmarkDictionaryListType),
            typeName(BmPasteboard::kUriListType), typeName(BmPasteboard::kTextType),
            typeName(BmPasteboard::kTabularTokenType), typeName(BmPasteboard::kTokenType)};
}

QMimeData *BmDataSource::mimeDataForItems(const BmItemList &items)
{
    auto *data = new QMimeData;
    // Within this process acceptDrop fetches the dragged items from dragArray, not from these
    // bytes. The text beside them serves receivers that do not know the item format.
    data->setData(typeName(BmPasteboard::kItemsType), BmPasteboard::beginItemsDrag(items));
    data->setText(urlsFormattedAsList(items));
    return data;
}

QMimeData *BmDataSource::mimeData(const QModelIndexList &indexes) const
{
    BmItemList items;
    // A selected row may arrive as one index per column. Both point to the same item, which is
    // taken once, in the order of first appearance.
    std::unordered_map<const BmItem *, bool> seen;
    for (const QModelIndex &index : indexes) {
        BmItem *item = itemAtIndex(index);
        if (item && seen.emplace(item, true).second)
            items.push_back(item->shared_from_this());
    }
    // Qt starts no drag when it gets null here.
    if (items.empty())
        return nullptr;
    return const_cast<BmDataSource *>(this)->mimeDataForItems(items);
}

BmDataSource::DropValidation BmDataSource::validateDrop(const QMimeData *data, const BmItemPtr &proposedItem,
                                                        int childIndex)
{
    DropValidation v;
    v.location = BmLocation(proposedItem, childIndex);
    if (!data)
        return v;
    // Only a drag of this process's own items counts as internal: the item format from
    // anywhere else is outside data.
    const bool internal = BmPasteboard::hasOwnItems(data);
    bool mayRetarget = false;
    if (internal || !BmPasteboard::filePaths(data).isEmpty()
        || data->hasFormat(typeName(BmPasteboard::kBookmarkDictionaryListType))) {
        v.operation = kDropCopyOrMove;
        mayRetarget = true;
    } else if (data->hasFormat(typeName(BmPasteboard::kTokenType))
               || data->hasFormat(typeName(BmPasteboard::kTabularTokenType))) {
        // Tags leave mayRetarget off: moving the drop to another place would take it away from the
        // bookmark it was aimed at.
        KxLog(5, "considering validating drop of tag");
        // Tags are dropped onto a bookmark.
        v.operation = proposedItem && proposedItem->isBookmark() ? kDropCopyOrMove : kDropNone;
    } else if (!BmPasteboard::droppedText(data).isEmpty()) {
        KxLog(5, "considering validating drop of NSString");
        v.operation = kDropCopyOrMove;
        mayRetarget = true;
    } else {
        KxLog(4, "Quendle does not take drops of these types: %@", data->formats().join(QStringLiteral(", ")));
        return v;
    }
    if (internal && v.operation != kDropNone) {
        const BmItemList dragged = BmPasteboard::dragArray();
        const auto d = bmDoc();
        // This concerns items dragged within the same document. Items from another document go on
        // to the insertion check.
        if (!displaysHierarchy() && !dragged.empty() && d && BmTreeEditor::docOf(dragged.front()) == d) {
            // A flat list has no places to drop into.
            v.operation = kDropNone;
        } else if (proposedItem && !BmTreeEditor::checkOKToInsertItems(dragged, proposedItem)) {
            v.operation = kDropNone;
        }
    }
    if (v.operation != kDropNone && mayRetarget) {
        v.location.retargetIfNeededCheckOutlineView(nullptr);
        // This tells dropMimeData to take parent and index from the location, which may differ
        // from the proposed ones.
        v.retargeted = true;
    }
    return v;
}

bool BmDataSource::acceptDrop(const QMimeData *data, const BmItemPtr &item, int childIndex, bool moveAllowed)
{
    const auto d = bmDoc();
    if (!data || !d || !d->root())
        return false;
    if (!editor_) {
        KxLog(0, "BmDataSource: no tree editor, the drop is refused.");
        return false;
    }
    // A missing item means the root. The tag branch looks at item itself instead, because the root
    // takes no tags.
    const BmItemPtr parent = item ? item : d->root();
    const int index = childIndex;
    auto addItems = [&](const BmItemList &items) {
        editor_->parentingAction(BmTreeEditor::kAdd, items, {parent}, {index});
    };

    BmItemList items;
    int action = BmTreeEditor::kCopy;
    // Own items must be tested first: their drag also carries text, and the text branch would make
    // new bookmarks out of the addresses instead of moving or copying the items. Own items and
    // bookmark lists go on to the checks at the end; the other branches finish by themselves.
    if (BmPasteboard::hasOwnItems(data)) {
        KxLog(5, "Got a drop of type QuendleBmItemPboardType");
        items = BmPasteboard::dragArray();
        action = moveAllowed ? BmTreeEditor::kMove : BmTreeEditor::kCopy;
    } else if (data->hasFormat(typeName(BmPasteboard::kBookmarkDictionaryListType))) {
        items = itemsFromBookmarkDictionaryList(data->data(typeName(BmPasteboard::kBookmarkDictionaryListType)));
        action = BmTreeEditor::kCopy;
    } else if (const QStringList paths = BmPasteboard::filePaths(data); !paths.isEmpty()) {
        // The text is put together only when this log level is wanted, as it lists each path.
        if (KxLogWants(5)) {
            QString lines = QStringLiteral("Got a drop of %1 files with paths:\n").arg(paths.size());
            for (const QString &path : paths)
                lines += QStringLiteral("   PATH: \"%1\"\n").arg(path);
            KxLog(5, "%@", lines);
        }
        const platform::Array records = KxWeblocFilenamesAndURLs(paths);
        if (records.empty())
            return false;
        BmItemList bookmarks;
        for (const Value &record : records)
            bookmarks.push_back(newBookmark(record[QStringLiteral("filename")].toString(),
                                            record[QStringLiteral("url")].toString()));
        KxLog(5, "got filenamesAndURLs: %d records", int(records.size()));
        addItems(bookmarks);
        return true;
    } else if (data->hasFormat(typeName(BmPasteboard::kTabularTokenType))
               || data->hasFormat(typeName(BmPasteboard::kTokenType))) {
        if (!item || !item->isBookmark())
            return false;
        QStringList tags;
        if (data->hasFormat(typeName(BmPasteboard::kTabularTokenType)))
            tags = QString::fromUtf8(data->data(typeName(BmPasteboard::kTabularTokenType))).split(QLatin1Char('\t'));
        else
            tags << QString::fromUtf8(data->data(typeName(BmPasteboard::kTokenType)));
        // A null string equals an empty one in Qt, so this drops the gaps: "news", two tabs and
        // "tech" leave two tags.
        tags.removeAll(QString());
        if (tags.isEmpty())
            return false;
        editor_->addTags(tags, {item});
        return true;
    } else if (const QString text = BmPasteboard::droppedText(data); !text.isEmpty()) {
        // One bookmark per address: a line break belongs in no address.
        BmItemList bookmarks;
        const QString untitled = KxLocalizedString(QStringLiteral("untitled"));
        // Trimming also removes a carriage return left at the end of a line, and blank lines yield
        // no bookmark.
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (const QString address = line.trimmed(); !address.isEmpty())
                bookmarks.push_back(newBookmark(untitled, address));
        if (bookmarks.empty())
            return false;
        addItems(bookmarks);
        return true;
    } else {
        KxLog(3, "Sorry, got a drop of a type Quendle cannot handle.");
        return false;
    }
    // Covers a drag whose items are gone as well as a bookmark list that could not be read.
    if (items.empty())
        return false;
    // Into the root the edit itself finds the collection that takes what the root refuses.
    if (!parent->isRoot() && !BmTreeEditor::checkOKToInsertItems(items, parent))
        return false;
    editor_->parentingAction(action, items, {parent}, {index});
    return true;
}

bool BmDataSource::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent) const
{
    (void)column;
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    // Hovering and dropping both ask validateDrop, so the view does not offer a place that
    // dropMimeData would refuse for its operation.
    return const_cast<BmDataSource *>(this)->validateDrop(data, itemPtrAtIndex(parent), row).operation
           != kDropNone;
}

bool BmDataSource::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                const QModelIndex &parent)
{
    (void)column;
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    const BmItemPtr proposed = itemPtrAtIndex(parent);
    const DropValidation v = validateDrop(data, proposed, row);
    if (v.operation == kDropNone)
        return false;
    BmItemPtr item = proposed;
    // Qt passes row -1 when the drop is on the item itself and not between two rows.
    int index = row;
    if (v.retargeted) {
        item = v.location.parent();
        index = v.location.index();
    }
    if (!item) {
        // The top level: the root, at the index among its children.
        const auto d = bmDoc();
        if (!d || !d->root())
            return false;
        // A row of the flat list is no position among the root's children, so there the items are
        // appended. In the tree the row is used as it is. The location is then retargeted, as the
        // root may not be where the items belong.
        BmLocation top(d->root(), displaysHierarchy() ? row : BmItem::kAppendIndex);
        top.retargetIfNeededCheckOutlineView(nullptr);
        item = top.parent();
        index = top.index();
    }
    // A move is passed on as permission; acceptDrop uses it for own items alone, and everything
    // else is added or copied.
    return acceptDrop(data, item, index, action == Qt::MoveAction);
}
