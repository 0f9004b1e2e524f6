#pragma once

// One node of a bookmark tree: the root, a collection (bar, menu, shared), a folder, a
// bookmark or a separator, with its attributes and ordered children.
//
// Ownership: items live in std::shared_ptr (make them with BmItem::bmItem*); a parent owns
// its children, the parent link is a plain back-link that is cleared when the child leaves.
// Anyone may keep an item alive across edits (undo keeps removed items) by holding its
// pointer. Attributes are platform::Values under the exact key names of the file formats and
// tools ("name", "url", "tags", ...); setting nil removes a key, so absent (nil), the null
// marker and an empty value stay distinct. A container may have no children list at all,
// which is not the same as an empty one.
//
// Reading from several threads at once is safe while nobody edits the tree (the duplicate
// search reads a snapshot on a worker thread); every edit belongs to the main thread.

#include "itemcore/BmAttributeTable.h"
#include "itemcore/BmSortSettings.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BmDocLink;
class BmOutlineLink;
class BmItem;
class BmLocation;
using BmItemPtr = std::shared_ptr<BmItem>;
using BmItemList = std::vector<BmItemPtr>;

class BmItem : public std::enable_shared_from_this<BmItem> {
public:
    enum NodeType : uint32_t {
        Root = 1,
        Bar = 2,
        Menu = 3,
        Shared = 4,
        Folder = 0x100,
        Bookmark = 0x1000,
        Separator = 0x4000,
    };
    static constexpr uint32_t kMaxContainerType = 0x100;  // every type up to this is a container
    static constexpr int kAppendIndex = 2147483647;        // index that appends
    // The deepest nesting of folders a reader of any bookmark file accepts: a file whose
    // folders go deeper is refused as corrupt, so that no walk of a tree read runs out of
    // stack. (The property-list readers stop at as many levels of containers.)
    static constexpr int kMaxReadDepth = 512;

    // Making. Every new item is detached and owned by the caller. The plain form is a
    // bookmark.
    static BmItemPtr bmItem();
    static BmItemPtr bmItemNodeType(uint32_t nodeType);
    static BmItemPtr initWithNodeType(uint32_t nodeType) { return bmItemNodeType(nodeType); }
    // Parentless deep copy; with sameIDs NO the copies carry no persistent identifiers.
    BmItemPtr deepOrphanedCopySameIDs(bool sameIDs) const;

    ~BmItem();
    BmItem(const BmItem &) = delete;
    BmItem &operator=(const BmItem &) = delete;

    // ---- Structure
    uint32_t nodeType() const { return nodeType_; }
    void setNodeType(uint32_t nodeType) { nodeType_ = nodeType; }
    bool isContainer() const { return nodeType_ <= kMaxContainerType; }
    bool isRoot() const { return nodeType_ == Root; }
    bool isBookmarksBar() const { return nodeType_ == Bar; }
    bool isBookmarksMenu() const { return nodeType_ == Menu; }
    bool isBookmarksShared() const { return nodeType_ == Shared; }
    bool isCollection() const { return nodeType_ < kMaxContainerType; }  // root, bar, menu, shared
    bool isFolder() const { return nodeType_ == Folder; }
    bool isBookmark() const { return nodeType_ == Bookmark; }
    bool isSeparator() const { return nodeType_ == Separator; }

    BmItem *parent() const { return parent_; }
    BmItemPtr parentPtr() const;
    // Sets the back-link only (a reader that has already appended the child calls it; it
    // does not touch any children list). A parent that does not hold the item is refused
    // (logged), so the link never outlives its target. Prefer setToQuendleParent.
    void setParent(BmItem *parent);

    // The children; empty when there is no list. hasChildrenList tells the two apart.
    const BmItemList &children() const { return children_; }
    bool hasChildrenList() const { return hasChildrenList_; }
    int numberOfChildren() const { return int(children_.size()); }
    BmItemPtr childAtIndex(int index) const;
    // Replaces the children (detaching the old ones); nullopt removes the list.
    void setChildren(std::optional<BmItemList> children);
    // Index among the parent's children; -1 without parent.
    int index() const;
    BmItem *rootItem();
    const BmItem *rootItem() const;

    // Appends as last child (detaching from a former parent first).
    void setToQuendleParent(BmItem *parent);
    void setToQuendleParent(const BmItemPtr &parent) { setToQuendleParent(parent.get()); }
    // Inserts at index (clamped; kAppendIndex appends).
    void setToQuendleParentAtIndex(BmItem *parent, int index);
    void setToQuendleParentAtIndex(const BmItemPtr &p, int index) { setToQuendleParentAtIndex(p.get(), index); }
    // Detaches and inserts; a nil parent only detaches.
    void moveToQuendleParent(BmItem *parent) { moveToQuendleParentAtIndex(parent, kAppendIndex); }
    void moveToQuendleParent(const BmItemPtr &parent) { moveToQuendleParent(parent.get()); }
    void moveToQuendleParentAtIndex(BmItem *parent, int index);
    void moveToQuendleParentAtIndex(const BmItemPtr &p, int index) { moveToQuendleParentAtIndex(p.get(), index); }
    void removeFromParent() { moveToQuendleParentAtIndex(nullptr, 0); }

    // YES when this item (a proposed parent) is the child itself or lies inside it.
    bool hasIncestWithProposedChild(const BmItem *child) const;
    bool isDescendantOf(const BmItem *ancestor) const;

    BmItemPtr firstChildOfNodeType(uint32_t nodeType) const;
    // The top-level collection holding the item (bar, menu, shared), or the root for items
    // directly under the root; the item itself when it is a collection or the root.
    BmItem *collection() const;

    // Document link: held weakly by the root; items answer it through their root.
    void setBmDoc_Weakly(std::weak_ptr<BmDocLink> doc);
    std::shared_ptr<BmDocLink> bmDoc() const;

    // ---- Walking
    // The subtree's bookmarks, depth first in tree order (the item itself when a bookmark).
    BmItemList extractBookmarksOnly() const;
    void extractBookmarksOnly(BmItemList &out) const;
    // Appends the item and its descendants to the list for its kind (a null list skips the
    // kind). With addTags, each bookmark's tags gain the names of the folders above it within
    // the flattened subtree.
    void flattenAndSortByNodeTypeImmoveableContainers(BmItemList *immoveableContainers, BmItemList *folders,
                                                      BmItemList *bookmarks, BmItemList *separators,
                                                      bool addTags);
    // Calls fn on the item and then on every descendant (children taken before the call, so fn
    // may detach the item it gets).
    void recursivelyPerformSelector(const std::function<void(BmItem &)> &fn);
    // The same walk for fn that changes no list of children (the lists are not copied).
    void visitTree(const std::function<void(BmItem &)> &fn);
    // The same down to toDepth, counting depth from currentDepth at this item.
    void recursivelyPerformSelector(const std::function<void(BmItem &)> &fn, int toDepth, int currentDepth);
    // Calls fn on the descendants first, then on the item.
    void recursivelyPerformSelectorDepthFirst(const std::function<void(BmItem &)> &fn);
    // Replaces a root or collection among the items by its children, those placed first.
    static BmItemList arrayOfBmItemsWithChildrenOfPermanentFixturesAddedToTop(const BmItemList &items);
    // Opens the item's row in the outline when it is a container with children (the root,
    // which has no row, does nothing). Walk a tree with recursivelyPerformSelector and a depth.
    void expandInOutline(BmOutlineLink *outline);
    // Moves one place up / down in the parent; the location's parent is null when impossible.
    BmLocation locationUp1() const;
    BmLocation locationDown1() const;

    // ---- Attributes
    // Every stored attribute, sorted by key: a dictionary made for the call (the item keeps its
    // attributes otherwise), so take what you need of it before it goes.
    platform::Dict attributes() const;
    // Calls fn(key, value) on every stored attribute without a copy: the name, the url and the
    // persistent identifier first, then the others in the order they were first set (a reader
    // sets them in the order of its file).
    template <typename Fn>
    void visitAttributes(Fn &&fn) const
    {
        for (int slot = 0; slot < BmAttributeTable::kFixedSlots; ++slot)
            if (const platform::Value &v = attrs_.fixed(BmAttributeTable::FixedSlot(slot)); !v.isNil())
                fn(*kFixedKeys[slot], v);
        for (const auto &[key, value] : attrs_)
            fn(key, value);
    }
    const platform::Value &objectForKey(const QString &key) const;
    const platform::Value &objectForKey(const char *key) const { return objectForKey(QString::fromLatin1(key)); }
    // Stored attributes plus the computed ones ("urlnormalized", "parentName" when not
    // stored, "nodeType", "index").
    platform::Value valueForKey(const QString &key) const;
    // nil removes. The key "children" takes an empty array (empty list) or nil (no list);
    // items are not values, so any other value for it is refused (logged, nothing changes).
    void setObject(const QString &key, const platform::Value &value);
    void setObject(const char *key, const platform::Value &value) { setObject(QString::fromLatin1(key), value); }
    void setValue(const QString &key, const platform::Value &value) { setObject(key, value); }
    void removeObjectForKey(const QString &key) { setObject(key, platform::Value()); }
    void removeObjectForKey(const char *key) { setObject(key, platform::Value()); }
    void addEntriesFromDictionary(const platform::Dict &entries);
    // The same; an item without attributes takes the entries as they stand (a reader building
    // an item hands them over at once, in key order).
    void addEntriesFromDictionary(platform::Dict &&entries);
    // The same for a reader making many items, but the normalised url is left for it to bring
    // up to date with recomputeNormalizedURL before anyone uses the item (it may do so for
    // many items side by side, on several threads).
    void addEntriesFromDictionaryLeavingNormalizedURL(platform::Dict &&entries);
    // Brings the normalised url up to date with the url (see above; every change of the url
    // through this class does so itself).
    void recomputeNormalizedURL();
    // For a reader making an item without a dictionary first: room made at once for the
    // attributes under keys, then each set (nil removes) as addEntriesFromDictionaryLeaving-
    // NormalizedURL sets it, the normalised url left for recomputeNormalizedURL.
    void reserveAttributesFor(const QString *const *keys, int n);
    void setAttributeLeavingNormalizedURL(const QString &key, platform::Value &&value);
    // Room for n attributes besides those in places of their own (the name, the url, the
    // persistent identifier, the dates, the comments and the tags).
    void reserveAttributes(int n) { attrs_.reserveOthers(n); }

    // Named attributes (nil when absent; setting nil clears).
    QString name() const;
    void setName(const platform::Value &v) { setObject(kName, v); }
    QString url() const;
    void setUrl(const platform::Value &v) { setObject(kUrl, v); }
    // The normalised form of the url (empty without url); kept up to date with the url.
    QString urlnormalized() const { return urlNormalized_; }
    QString persistentidentifier() const;
    void setPersistentidentifier(const platform::Value &v) { setObject(kPersistentIdentifier, v); }
    platform::StringSet tags() const;
    void setTags(const platform::Value &v) { setObject(kTags, v); }
#define BMITEM_ATTRIBUTE(getter, setter, key) \
    const platform::Value &getter() const { return objectForKey(QStringLiteral(key)); } \
    void setter(const platform::Value &v) { setObject(QStringLiteral(key), v); }
    BMITEM_ATTRIBUTE(urlprior, setUrlprior, "urlprior")
    BMITEM_ATTRIBUTE(urlProposed, setUrlProposed, "urlProposed")
    BMITEM_ATTRIBUTE(comments, setComments, "comments")
    BMITEM_ATTRIBUTE(shortcut, setShortcut, "shortcut")
    BMITEM_ATTRIBUTE(feedurl, setFeedurl, "feedurl")
    BMITEM_ATTRIBUTE(adddate, setAdddate, "adddate")
    BMITEM_ATTRIBUTE(lastmodifieddate, setLastmodifieddate, "lastmodifieddate")
    BMITEM_ATTRIBUTE(lastvisiteddate, setLastvisiteddate, "lastvisiteddate")
    BMITEM_ATTRIBUTE(visitcount, setVisitcount, "visitcount")
    BMITEM_ATTRIBUTE(code, setCode, "code")
    BMITEM_ATTRIBUTE(reason, setReason, "reason")
    BMITEM_ATTRIBUTE(advice, setAdvice, "advice")
    BMITEM_ATTRIBUTE(sorted, setSorted, "sorted")
    BMITEM_ATTRIBUTE(alloweddupe, setAlloweddupe, "alloweddupe")
    BMITEM_ATTRIBUTE(falsealarm, setFalsealarm, "falsealarm")
    BMITEM_ATTRIBUTE(autotab, setAutotab, "autotab")
    BMITEM_ATTRIBUTE(dockmenu, setDockmenu, "dockmenu")
    BMITEM_ATTRIBUTE(isshared, setIsshared, "isshared")
    BMITEM_ATTRIBUTE(operapersonalbarposition, setOperapersonalbarposition, "operapersonalbarposition")
    BMITEM_ATTRIBUTE(operapanelposition, setOperapanelposition, "operapanelposition")
    BMITEM_ATTRIBUTE(otherID, setOtherID, "otherID")
    BMITEM_ATTRIBUTE(lastCharSet, setLastCharSet, "lastCharSet")
    BMITEM_ATTRIBUTE(disposition, setDisposition, "disposition")
#undef BMITEM_ATTRIBUTE
    // The stored "parentName", else the parent's name.
    QString parentName() const;

    // Marks used while merging two trees (not attributes; never written to a file).
    bool isMaster() const { return master_; }
    void setMasterYES() { master_ = true; }
    void setMasterNO() { master_ = false; }

    // ---- Sorting
    // Sorts the subtree in place by the collection's settings read through the document
    // (defaults without a document).
    void sortTree();
    void sortTree(const BmSortSettings &settings);
    // Whether the children of this container are put in order by a sort.
    bool isSortedEffective(const BmSortSettings &settings) const;
    // The folder's "sorted" value when one is stored (forced), else nil.
    platform::Value sortedKeyIfForced() const;

    // ---- Duplicates
    // YES when both are bookmarks with the same normalised address. Read-only; safe on a
    // worker thread while the tree is not edited.
    bool marksSameSiteAs(const BmItem &other) const;
    // YES when this bookmark carries strictly more of what a user put into it.
    bool hasMoreInfoThan(const BmItem &other) const;
    // The first of the items whose normalised address equals this item's, or null.
    BmItemPtr bmItemWithSameNormalizedURLInArray(const BmItemList &items) const;
    template <typename Set>  // any container of BmItemPtr (QSet, std::set, ...)
    BmItemPtr bmItemWithSameNormalizedURLInSet(const Set &items) const
    {
        for (const BmItemPtr &i : items)
            if (i && i->urlNormalized_ == urlNormalized_)
                return i;
        return nullptr;
    }

    // ---- Persistent identifiers
    // The identifier, made when there is none (by the document's store kind); empty when none
    // can be made.
    QString persistentIdentifierCreateIfNoneTryHard(bool tryHard);
    void regenerateUUIDPersistentidentifier();
    // A fresh UUID text (upper case, 36 characters).
    static QString newUUIDString();
    // Safe in every file format: not empty, at most 36 characters, no blank, quote, '>' or
    // line end.
    static bool isSafePersistentIdentifier(const QString &identifier);
    // The "operaid" number, given the next free one of the tree when there is none.
    int64_t operaIDCreateIfNone(bool create);

    // ---- Verification
    // 0 unclassified, 3 OK, 6 fixed automatically, 9 to fix by hand (redirects judged by
    // the two dispositions the user chose for 302s).
    int fixDisposition(int dispose302Perm = 6, int dispose302Unsure = 9) const;
    // Adds the subtree's bookmarks to the thirteen counters (see the statistics record).
    void brokenStats(int32_t *stats13) const;
    // The first bookmark in tree order left to fix by hand under the redirect dispositions.
    BmItemPtr nextManualFixBookmark(int dispose302Perm = 6, int dispose302Unsure = 9) const;

    // ---- Texts
    QString lineageLine() const;
    QStringList lineageNamesMinimumNodeType(uint32_t minimumNodeType, bool includeSelf) const;
    QString pathIndentedIncludingSelf(bool includeSelf) const;
    struct FolderStatistics {
        int folders = 0;
        int bookmarks = 0;
    };
    FolderStatistics addFolderStatistics() const;
    QString displayStatistics() const;
    // "N folders, M bookmarks" (empty for none of either).
    static QString displayStatistics(const FolderStatistics &statistics);

    // ---- Tree tidying used by migration and the tools
    void removeIfIsSeparator();
    void removeIfIsEmptyFolder();
    void removeAllSeparators();
    // Detaches the item and every folder above it left without children; answers how many
    // ancestors went.
    int removeAndRemoveChildlessAncestors();
    void moveFeedURLToURL();
    // Merges same-named folders among the children (a master folder is the one kept), then
    // recurses.
    void consolidateFolders();
    // Files the bookmarks among the children into folders named after their tags; with
    // multiple, a bookmark with several tags is copied into each.
    void createFoldersFromTagsMultiple(bool multiple);
    // Moves the items that carry an Opera personal-bar position into the bar.
    void ifPersonalBarPositionMoveToBar(BmItem *bar);
    // Replaces the tag delimiter inside each tag by "_" (subtree).
    void replaceDelimiterSpoofsInTagsWithUnderscore(const QString &delimiter);

    // ---- Legacy marks in names: " (&)" sorted, " (*)" unsorted, " (+)" allowed duplicate,
    // " (OK)" false alarm.
    void setSortedAndAllowedDupeConvertingFromLegacy();
    void removeLegacySortedUnsortedAndAllowedDupeNameTags();
    void updateLegacyFalseAlarms();

    QString description() const;

    struct SortContext;  // internal to the sorting

    // Shared key texts.
    static const QString kName, kUrl, kTags, kPersistentIdentifier, kChildren;

private:
    explicit BmItem(uint32_t nodeType);
    struct MakeShared;
    void insertChild(const BmItemPtr &child, int index);
    void detachChild(BmItem *child);
    // The sort of a tree: the containers under this one (itself first) with whether each is
    // sorted, and the sort of one container's children.
    void gatherContainersToSort(const SortContext &ctx, bool sorted,
                                std::vector<std::pair<BmItem *, bool>> &containers);
    void sortChildren(const SortContext &ctx, bool sorted);

    // Shared with the item's copies until one of them changes an attribute (the table copies
    // on write); holds nothing for none.
    BmAttributeTable attrs_;
    // The keys of the attributes in places of their own, by place.
    static const QString *const kFixedKeys[BmAttributeTable::kFixedSlots];
    // The place of key, -1 for the other attributes.
    static int fixedSlotOf(const QString &key);
    // Sets a stored attribute (nil removes it), telling nobody and leaving the normalised url.
    void storeAttribute(const QString &key, platform::Value &&value);
    BmItemList children_;
    QString urlNormalized_;
    BmItem *parent_ = nullptr;
    uint32_t nodeType_;
    bool hasChildrenList_ = false;
    bool master_ = false;
    bool hasDocLink_ = false;  // the document link lives in a side table (roots only)
    // This item or an ancestor holds a document link: only then are changes told to a
    // document, and finding out costs nothing for the trees of no document.
    bool inLinkedTree_ = false;
    // Brings the flag of a subtree in line with its new place (linked: the parent's flag).
    static void markInLinkedTree(BmItem *subtree, bool linked);
    // The document to tell of a change here, if any.
    std::shared_ptr<BmDocLink> followingDoc() const { return inLinkedTree_ ? bmDoc() : nullptr; }
};
