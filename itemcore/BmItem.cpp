/*
 * Holds a tree of bookmarks, folders and separators in which a parent owns its children and a
 * child points back without owning. Changes of structure pass through insertChild, detachChild and
 * setChildren, which keep list, back pointer and linked-tree flag in step and tell the document
 * that follows the tree. Attributes go through setObject, which also tells of tags and renews the
 * normalized url, or through quicker paths that leave some of that to the caller. Most walks use a
 * list of their own instead of recursion, and the tidying, duplicate, identifier and check-result
 * methods are built on these walks and changes.
 */
#include "itemcore/BmItem.h"

#include "framework/KxLog.h"
#include "itemcore/BmDocLink.h"
#include "itemcore/BmLocation.h"
#include "itemcore/BmOutlineLink.h"
#include "itemcore/FirefoxIDGen.h"
#include "itemcore/UrlHelpers.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

using platform::Value;

const QString BmItem::kName = QStringLiteral("name");
const QString BmItem::kUrl = QStringLiteral("url");
const QString BmItem::kTags = QStringLiteral("tags");
const QString BmItem::kPersistentIdentifier = QStringLiteral("persistentidentifier");
const QString BmItem::kChildren = QStringLiteral("children");
namespace {
const QString kAddDateKey = QStringLiteral("adddate");
const QString kLastModifiedDateKey = QStringLiteral("lastmodifieddate");
const QString kLastVisitedDateKey = QStringLiteral("lastvisiteddate");
const QString kCommentsKey = QStringLiteral("comments");
}  // namespace
// Indexed by FixedSlot, so the order here has to be that of the enum; fixedSlotOf compares keys
// through this table.
const QString *const BmItem::kFixedKeys[BmAttributeTable::kFixedSlots] = {
    &kName, &kUrl, &kPersistentIdentifier, &kAddDateKey, &kLastModifiedDateKey, &kLastVisitedDateKey, &kCommentsKey,
    &kTags};

// Lets std::make_shared reach the private constructor.
struct BmItem::MakeShared : BmItem {
    explicit MakeShared(uint32_t nodeType) : BmItem(nodeType) {}
};

BmItem::BmItem(uint32_t nodeType) : nodeType_(nodeType) {}

namespace {
// Document links of roots, kept apart: few items have one, and every item is smaller.
std::mutex gDocLinksMutex;
// Callers hold gDocLinksMutex while they use the map. It is built at the first call, so it does
// not depend on the order in which static objects are set up.
QHash<const BmItem *, std::weak_ptr<BmDocLink>> &docLinks()
{
    static QHash<const BmItem *, std::weak_ptr<BmDocLink>> links;
    return links;
}
}  // namespace

namespace {
// Calls fn on top and every item under it, parents before their children and in order, with a
// list of its own in place of the call stack (a tree of any depth is walked); stops at the
// first item for which fn answers true, and gives that item (null when none).
template <typename Fn>
const BmItem *firstInSubtree(const BmItem &top, Fn &&fn)
{
    // These are plain pointers, so fn must not let go of items that are still to be visited.
    std::vector<const BmItem *> pending{&top};
    while (!pending.empty()) {
        const BmItem *item = pending.back();
        pending.pop_back();
        if (fn(*item))
            return item;
        // The children are read after fn has run and pushed last first: for children A and B, B
        // goes in before A, so A is popped next with its whole subtree ahead of B.
        const BmItemList &kids = item->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}
}  // namespace

BmItem::~BmItem()
{
    // The map is keyed by address, so an entry left behind could be taken for that of a later item
    // at the same place. The flag spares items without a link the lock.
    if (hasDocLink_) {
        std::lock_guard<std::mutex> lock(gDocLinksMutex);
        docLinks().remove(this);
    }
    // Children that outlive us (held elsewhere) must not point back at a dead parent. The
    // subtree goes without recursion, however deep it is: an item about to go hands its
    // children to this list first, so each is freed childless.
    BmItemList pending = std::move(children_);
    children_.clear();
    for (const BmItemPtr &child : pending)
        if (child->parent_ == this)
            child->parent_ = nullptr;
    while (!pending.empty()) {
        BmItemPtr item = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means this local pointer is the only owner and the item goes at the end of
        // this round. An item held elsewhere keeps its children, and its subtree stays whole.
        if (item.use_count() == 1 && !item->children_.empty()) {
            for (BmItemPtr &child : item->children_) {
                if (child->parent_ == item.get())
                    child->parent_ = nullptr;
                pending.push_back(std::move(child));
            }
            item->children_.clear();
        }
    }
}

BmItemPtr BmItem::bmItem()
{
    return bmItemNodeType(Bookmark);
}

BmItemPtr BmItem::bmItemNodeType(uint32_t nodeType)
{
    return std::make_shared<MakeShared>(nodeType);
}

BmItemPtr BmItem::deepOrphanedCopySameIDs(bool sameIDs) const
{
    // Copies one item without its children, parent or document link. The attributes share the
    // original's block until one side changes.
    const auto copyOne = [sameIDs](const BmItem &from) {
        BmItemPtr copy = bmItemNodeType(from.nodeType_);
        copy->attrs_ = from.attrs_;
        // Clearing the identifier gives the copy a block of its own; when the original has no
        // identifier, nothing is written and the block stays shared.
        if (!sameIDs)
            copy->attrs_.setFixed(BmAttributeTable::kPersistentIdentifier, Value());
        copy->urlNormalized_ = from.urlNormalized_;
        copy->hasChildrenList_ = from.hasChildrenList_;
        copy->children_.reserve(from.children_.size());
        return copy;
    };
    // Each item copied is paired with its original, whose children are copied in turn: a list
    // of its own in place of the call stack, so a tree of any depth is copied.
    BmItemPtr top = copyOne(*this);
    std::vector<std::pair<const BmItem *, BmItem *>> pending{{this, top.get()}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (const BmItemPtr &child : from->children_) {
            BmItemPtr c = copyOne(*child);
            c->parent_ = to;
            // The children are appended here in order, so the order in which pending is emptied
            // does not show in the copy.
            if (!child->children_.empty())
                pending.emplace_back(child.get(), c.get());
            to->children_.push_back(std::move(c));
        }
    }
    return top;
}

// ---------------------------------------------------------------- structure

BmItemPtr BmItem::parentPtr() const
{
    return parent_ ? parent_->shared_from_this() : nullptr;
}

// Sets the back pointer alone and adds nothing to the parent's list, so a parent that does not
// already hold this item is refused. Null is accepted without a check. The search starts at the
// end, where an appended child stands.
void BmItem::setParent(BmItem *parent)
{
    if (parent) {
        const BmItemList &kids = parent->children_;
        const bool held =
            std::any_of(kids.rbegin(), kids.rend(), [this](const BmItemPtr &c) { return c.get() == this; });
        if (!held) {
            KxLog(0, "BmItem: setParent with a parent that does not hold %@", KxLogPrivate(description()));
            return;
        }
    }
    parent_ = parent;
}

BmItemPtr BmItem::childAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= children_.size())
        return nullptr;
    return children_[size_t(index)];
}

void BmItem::setChildren(std::optional<BmItemList> children)
{
    // Its destructor tells the document on each way out, the early return included. As told is
    // declared before old, it runs after old has released the former children, when the new list
    // is in place.
    struct Told {
        BmItem *item;
        ~Told()
        {
            if (const auto doc = item->followingDoc())
                doc->treeDidReplaceChildren(*item);
        }
    } told{this};
    // The old children are let go first, so one that also appears in the new list has no parent by
    // then and is not detached a second time below.
    for (const BmItemPtr &child : children_) {
        if (child->parent_ == this) {
            child->parent_ = nullptr;
            markInLinkedTree(child.get(), false);
        }
    }
    BmItemList old = std::move(children_);  // keeps the old children alive until the end
    children_.clear();
    // No list and an empty list are kept apart: nullopt clears this flag, while an empty list sets
    // it.
    hasChildrenList_ = children.has_value();
    if (!children)
        return;
    children_.reserve(children->size());
    for (BmItemPtr &child : *children) {
        if (!child || child.get() == this || hasIncestWithProposedChild(child.get())) {
            KxLog(0, "BmItem: refused a child that would make a loop: %@", KxLogPrivate(child ? child->description() : QString()));
            continue;
        }
        // This takes the child out of another parent, or out of this one when the list names it
        // twice: A, B, A ends as B, A.
        if (child->parent_)
            child->parent_->detachChild(child.get());
        child->parent_ = this;
        markInLinkedTree(child.get(), inLinkedTree_);
        children_.push_back(std::move(child));
    }
}

int BmItem::index() const
{
    if (!parent_)
        return -1;
    // The position is not stored, so each call searches the parent's list and costs time in step
    // with the number of siblings.
    const BmItemList &siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

BmItem *BmItem::rootItem()
{
    BmItem *item = this;
    while (item->parent_)
        item = item->parent_;
    return item;
}

const BmItem *BmItem::rootItem() const
{
    const BmItem *item = this;
    while (item->parent_)
        item = item->parent_;
    return item;
}

// Expects a child that has left its former parent and would not close a loop;
// moveToQuendleParentAtIndex sees to both before it calls.
void BmItem::insertChild(const BmItemPtr &child, int index)
{
    const int count = int(children_.size());
    // A negative index or one past the end appends: with 3 children, -1 and 9 both become 3.
    if (index < 0 || index > count)
        index = count;
    // Fetched once, so that the calls before and after the change reach the same document.
    const auto doc = followingDoc();
    if (doc)
        doc->treeWillInsertChild(*this, index);
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    markInLinkedTree(child.get(), inLinkedTree_);
    hasChildrenList_ = true;
    if (doc)
        doc->treeDidInsertChild(*this, index);
}

void BmItem::detachChild(BmItem *child)
{
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            // Taken before the erase, since both calls to the document need the place the child
            // had.
            const int index = int(it - children_.begin());
            const auto doc = followingDoc();
            if (doc)
                doc->treeWillRemoveChild(*this, index);
            // The child is updated before it is erased, because afterwards it may no longer exist.
            // Its subtree loses the linked mark except where an item has a link of its own.
            child->parent_ = nullptr;
            markInLinkedTree(child, false);
            children_.erase(it);  // may destroy the child when nobody else holds it
            if (doc)
                doc->treeDidRemoveChild(*this, index);
            return;
        }
    }
    // Reached when the list does not hold the child; its parent pointer is cleared all the same,
    // and no document is told.
    child->parent_ = nullptr;
}

void BmItem::setToQuendleParent(BmItem *parent)
{
    moveToQuendleParentAtIndex(parent, kAppendIndex);
}

void BmItem::setToQuendleParentAtIndex(BmItem *parent, int index)
{
    moveToQuendleParentAtIndex(parent, index);
}

// Takes the item out of its old parent and inserts it in the new one; a null parent leaves it an
// orphan. The index applies to the list after the removal: in A, B, C, moving A to index 1 gives
// B, A, C.
void BmItem::moveToQuendleParentAtIndex(BmItem *parent, int index)
{
    // Checked before anything changes, so a refused move leaves the tree as it was.
    if (parent && parent->hasIncestWithProposedChild(this)) {
        KxLog(0, "BmItem: cannot move %@ into itself or its own descendant", KxLogPrivate(description()));
        return;
    }
    BmItemPtr self = shared_from_this();  // alive while it changes hands
    if (parent_)
        parent_->detachChild(this);
    if (parent)
        parent->insertChild(self, index);
}

bool BmItem::isDescendantOf(const BmItem *ancestor) const
{
    for (const BmItem *p = parent_; p; p = p->parent_)
        if (p == ancestor)
            return true;
    return false;
}

bool BmItem::hasIncestWithProposedChild(const BmItem *child) const
{
    // An item without children holds nobody: appending a new item costs nothing however deep
    // its new parent stands.
    return child && (child == this || (!child->children_.empty() && isDescendantOf(child)));
}

BmItemPtr BmItem::firstChildOfNodeType(uint32_t nodeType) const
{
    for (const BmItemPtr &child : children_)
        if (child->nodeType_ == nodeType)
            return child;
    return nullptr;
}

BmItem *BmItem::collection() const
{
    const BmItem *item = this;
    if (item->isRoot() || !item->parent_)
        return const_cast<BmItem *>(item);
    // Climbs to the item just below the root. With root > C > F > b, where C is a collection, b
    // climbs to C, which is returned. With root > F > b it stops at F, which is no collection, so
    // the root is returned. Without a root at the top, the topmost item is returned unless the one
    // below it is a collection.
    while (item->parent_ && !item->parent_->isRoot() && item->parent_->parent_)
        item = item->parent_;
    if (item->isCollection())
        return const_cast<BmItem *>(item);
    return item->parent_ ? item->parent_ : const_cast<BmItem *>(item);
}

void BmItem::setBmDoc_Weakly(std::weak_ptr<BmDocLink> doc)
{
    {
        std::lock_guard<std::mutex> lock(gDocLinksMutex);
        // A document that is already gone counts as none, so an empty or expired pointer removes
        // the link.
        hasDocLink_ = !doc.expired();
        if (hasDocLink_)
            docLinks().insert(this, std::move(doc));
        else
            docLinks().remove(this);
    }
    inLinkedTree_ = !hasDocLink_;  // so that the walk below does not stop at once
    // An item that loses its own link falls back to its parent's flag, so one inside a linked tree
    // stays marked.
    markInLinkedTree(this, parent_ && parent_->inLinkedTree_);
}

void BmItem::markInLinkedTree(BmItem *subtree, bool linked)
{
    // Each item's flag is its own link or its parent's flag: a subtree whose top already
    // agrees agrees throughout.
    std::vector<std::pair<BmItem *, bool>> pending{{subtree, linked}};
    while (!pending.empty()) {
        auto [item, parentLinked] = pending.back();
        pending.pop_back();
        const bool flag = parentLinked || item->hasDocLink_;
        if (item->inLinkedTree_ == flag)
            continue;
        item->inLinkedTree_ = flag;
        for (const BmItemPtr &child : item->children_)
            pending.emplace_back(child.get(), flag);
    }
}

std::shared_ptr<BmDocLink> BmItem::bmDoc() const
{
    // Only the root's link is asked; a link set on an item further down has no effect here while
    // that item has a parent.
    const BmItem *root = rootItem();
    if (!root->hasDocLink_)
        return nullptr;
    std::lock_guard<std::mutex> lock(gDocLinksMutex);
    // The map holds weak pointers, so this is null once the document is gone, and otherwise keeps
    // it alive for the caller.
    return docLinks().value(root).lock();
}

// ---------------------------------------------------------------- walking

void BmItem::extractBookmarksOnly(BmItemList &out) const
{
    // Depth first, in order, with a list of open containers in place of the call stack.
    std::vector<std::pair<const BmItem *, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto &[container, next] = open.back();
        if (next == container->children_.size()) {
            open.pop_back();
            continue;
        }
        // next is advanced before emplace_back below, which may move the vector and leave
        // container and next pointing at freed memory.
        const BmItemPtr &child = container->children_[next++];
        if (child->nodeType_ == Bookmark)
            out.push_back(child);
        else if (!child->children_.empty())
            open.emplace_back(child.get(), 0);
    }
}

BmItemList BmItem::extractBookmarksOnly() const
{
    BmItemList out;
    // The other overload collects only what lies under an item, so a bookmark asked for its own
    // list is added here.
    if (nodeType_ == Bookmark)
        out.push_back(std::const_pointer_cast<BmItem>(shared_from_this()));
    extractBookmarksOnly(out);
    return out;
}

static void flattenInto(const BmItemPtr &top, BmItemList *immoveable, BmItemList *folders, BmItemList *bookmarks,
                        BmItemList *separators, bool addTags)
{
    // Depth first with a list of open containers (their children as they were when reached)
    // in place of the call stack; lineage holds the names of the open folders that have one.
    struct Open {
        BmItemList kids;
        size_t next = 0;
        bool pushedName = false;
    };
    QStringList lineage;
    std::vector<Open> open;
    const auto visit = [&](const BmItemPtr &item) {
        const uint32_t type = item->nodeType();
        // Types numbered below kMaxContainerType go to the immoveable list. What is neither that,
        // nor a folder, nor a separator is taken for a bookmark.
        if (type < BmItem::kMaxContainerType) {
            if (immoveable)
                immoveable->push_back(item);
        } else if (type == BmItem::Folder) {
            if (folders)
                folders->push_back(item);
        } else if (type == BmItem::Separator) {
            if (separators)
                separators->push_back(item);
        } else if (bookmarks) {
            bookmarks->push_back(item);
            if (addTags && !lineage.isEmpty()) {
                // The folder names are added to the tags the bookmark has: one tagged "x" in Work
                // > Tools ends with x, Work and Tools.
                platform::StringSet tags = item->tags();
                for (const QString &name : lineage)
                    tags.insert(name);
                item->setTags(Value(tags));
            }
        }
        if (item->children().empty())
            return;
        // Only folders with a name lend it as a tag. The choice is kept in pushedName, so that
        // lineage loses a name exactly when the container that added one is closed.
        const bool pushName = addTags && type == BmItem::Folder && !item->name().isEmpty();
        if (pushName)
            lineage.push_back(item->name());
        open.push_back({item->children(), 0, pushName});
    };
    visit(top);
    while (!open.empty()) {
        Open &o = open.back();
        if (o.next < o.kids.size()) {
            // Copied rather than referenced, because visit may grow open and move the lists in it.
            const BmItemPtr child = o.kids[o.next++];
            visit(child);  // o may move from here on
            continue;
        }
        if (o.pushedName)
            lineage.pop_back();
        open.pop_back();
    }
}

void BmItem::flattenAndSortByNodeTypeImmoveableContainers(BmItemList *immoveableContainers, BmItemList *folders,
                                                          BmItemList *bookmarks, BmItemList *separators, bool addTags)
{
    flattenInto(shared_from_this(), immoveableContainers, folders, bookmarks, separators, addTags);
}

// The walks below keep a list of their own in place of the call stack, so a tree of any depth
// is walked; each meets the items in the order a recursive walk would.

void BmItem::recursivelyPerformSelector(const std::function<void(BmItem &)> &fn)
{
    recursivelyPerformSelector(fn, INT_MAX, 0);
}

void BmItem::visitTree(const std::function<void(BmItem &)> &fn)
{
    firstInSubtree(*this, [&fn](const BmItem &item) {
        fn(const_cast<BmItem &>(item));
        return false;
    });
}

void BmItem::recursivelyPerformSelector(const std::function<void(BmItem &)> &fn, int toDepth, int currentDepth)
{
    // Each item is held while it and its subtree are walked; its children are those it has
    // once fn has run on it.
    std::vector<std::pair<BmItemPtr, int>> pending{{shared_from_this(), currentDepth}};
    while (!pending.empty()) {
        auto [item, depth] = std::move(pending.back());
        pending.pop_back();
        // With toDepth 1 and currentDepth 0, fn runs on this item and its children; the
        // grandchildren are queued but dropped here.
        if (depth > toDepth)
            continue;
        fn(*item);
        // Children queued here are still visited if fn, run on an earlier sibling, takes them out
        // of the tree.
        const BmItemList &kids = item->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
}

void BmItem::recursivelyPerformSelectorDepthFirst(const std::function<void(BmItem &)> &fn)
{
    // An item's children as they were when it was reached, then the item itself.
    struct Open {
        BmItemPtr item;
        BmItemList kids;
        size_t next = 0;
    };
    std::vector<Open> open;
    open.push_back({shared_from_this(), children_});
    while (!open.empty()) {
        Open &o = open.back();
        if (o.next < o.kids.size()) {
            BmItemPtr child = o.kids[o.next++];
            BmItemList kids = child->children_;
            open.push_back({std::move(child), std::move(kids)});  // o may move from here on
            continue;
        }
        // The item is moved out before its record is popped, which keeps it alive through fn and
        // lets fn remove it from its parent.
        const BmItemPtr item = std::move(o.item);
        open.pop_back();
        fn(*item);
    }
}

BmItemList BmItem::arrayOfBmItemsWithChildrenOfPermanentFixturesAddedToTop(const BmItemList &items)
{
    BmItemList top, rest;
    for (const BmItemPtr &item : items) {
        if (!item)
            continue;
        // A collection is replaced by its children, which go ahead of the plain items: b1, C
        // holding x and y, b2 becomes x, y, b1, b2. An empty collection adds nothing, and null
        // entries are skipped.
        if (item->isCollection())
            top.insert(top.end(), item->children_.begin(), item->children_.end());
        else
            rest.push_back(item);
    }
    top.insert(top.end(), rest.begin(), rest.end());
    return top;
}

void BmItem::expandInOutline(BmOutlineLink *outline)
{
    if (outline && isContainer() && !isRoot() && !children_.empty())
        outline->expandItem(*this);
}

BmLocation BmItem::locationUp1() const
{
    const int i = index();
    // Covers both the first child (0) and an item without a parent (-1); neither has a place above
    // it.
    if (i <= 0)
        return BmLocation(nullptr, 0);
    return BmLocation(parentPtr(), i - 1);
}

BmLocation BmItem::locationDown1() const
{
    const int i = index();
    if (i < 0 || i + 1 >= parent_->numberOfChildren())
        return BmLocation(nullptr, 0);
    // The move removes the item before it inserts, so two places on lands one lower.
    return BmLocation(parentPtr(), i + 2);
}

// ---------------------------------------------------------------- attributes

platform::Dict BmItem::attributes() const
{
    platform::Dict all;
    all.reserve(attrs_.othersSize() + BmAttributeTable::kFixedSlots);
    visitAttributes([&all](const QString &key, const Value &value) { all.insert(key, value); });
    return all;
}

int BmItem::fixedSlotOf(const QString &key)
{
    // Every lookup of an attribute comes here first: the length of the key picks the one
    // fixed key it can be (or two, for "name" and "tags"), compared by shared text first.
    const auto is = [&key](BmAttributeTable::FixedSlot slot) {
        // The characters are compared in place, no call made.
        const QString &fixed = *kFixedKeys[slot];
        // Equal pointers are enough without a look at the length, because the switch below has
        // already matched the key's length to that of the fixed key.
        return key.constData() == fixed.constData()
            || (key.size() == fixed.size() && std::memcmp(key.constData(), fixed.constData(), size_t(fixed.size()) * sizeof(QChar)) == 0);
    };
    // A fixed key needs a case for its length here, or it would be stored among the other
    // attributes. For example, "persistentidentifier" has 20 characters.
    switch (key.size()) {
    case 3: return is(BmAttributeTable::kUrl) ? BmAttributeTable::kUrl : -1;
    case 4:
        if (is(BmAttributeTable::kName))
            return BmAttributeTable::kName;
        return is(BmAttributeTable::kTags) ? BmAttributeTable::kTags : -1;
    case 7: return is(BmAttributeTable::kAddDate) ? BmAttributeTable::kAddDate : -1;
    case 8: return is(BmAttributeTable::kComments) ? BmAttributeTable::kComments : -1;
    case 15: return is(BmAttributeTable::kLastVisitedDate) ? BmAttributeTable::kLastVisitedDate : -1;
    case 16: return is(BmAttributeTable::kLastModifiedDate) ? BmAttributeTable::kLastModifiedDate : -1;
    case 20: return is(BmAttributeTable::kPersistentIdentifier) ? BmAttributeTable::kPersistentIdentifier : -1;
    default: return -1;
    }
}

// The bare store: it tells no document, leaves urlNormalized_ as it is and does not treat
// "children" apart. Callers see to these where they matter.
void BmItem::storeAttribute(const QString &key, Value &&value)
{
    if (const int slot = fixedSlotOf(key); slot >= 0)
        attrs_.setFixed(BmAttributeTable::FixedSlot(slot), std::move(value));
    else
        attrs_.setOther(key, std::move(value));
}

// Gives a reference into the attribute block, or to the shared nil value. It must not be used
// after this item's attributes change, as the block may then be replaced.
const Value &BmItem::objectForKey(const QString &key) const
{
    if (const int slot = fixedSlotOf(key); slot >= 0)
        return attrs_.fixed(BmAttributeTable::FixedSlot(slot));
    const Value *stored = attrs_.findOther(key);
    return stored ? *stored : Value::nil();
}

Value BmItem::valueForKey(const QString &key) const
{
    const Value &stored = objectForKey(key);
    // A stored value wins over the computed ones below, so an attribute stored as "index" hides
    // the item's real position.
    if (!stored.isNil())
        return stored;
    // Nil without a url, but an empty string when a url is set and no normalized form came of it.
    if (key == QLatin1String("urlnormalized"))
        return attrs_.fixed(BmAttributeTable::kUrl).isNil() ? Value() : Value(urlNormalized_);
    if (key == QLatin1String("parentName"))
        return parent_ ? parent_->attrs_.fixed(BmAttributeTable::kName) : Value();
    if (key == QLatin1String("nodeType"))
        return Value(int64_t(nodeType_));
    if (key == QLatin1String("index"))
        return parent_ ? Value(index()) : Value();
    return Value();
}

void BmItem::setObject(const QString &key, const Value &value)
{
    if (key == kChildren) {
        // Only nil and an empty array can be turned into a list here; other values are logged and
        // the children stay as they are.
        if (value.isNil())
            setChildren(std::nullopt);
        else if (value.isArray() && value.count() == 0)
            setChildren(BmItemList{});
        else
            KxLog(0, "BmItem: \"children\" takes items through setChildren, not %@", value);
        return;
    }
    // Only a bookmark's tags are told to the document; for other keys and item types doc stays
    // null and both calls are skipped.
    const auto doc = nodeType_ == Bookmark && key == kTags ? followingDoc() : nullptr;
    if (doc)
        doc->treeWillChangeTags(*this);
    storeAttribute(key, Value(value));
    // marksSameSiteAs compares the normalized form, so it has to follow each change of the url.
    if (key == kUrl)
        recomputeNormalizedURL();
    if (doc)
        doc->treeDidChangeTags(*this);
}

void BmItem::addEntriesFromDictionary(const platform::Dict &entries)
{
    for (const auto &[key, value] : entries)
        setObject(key, value);
}

void BmItem::addEntriesFromDictionary(platform::Dict &&entries)
{
    // The url may have been stored without its normalized form, so that is computed once after all
    // entries are in.
    addEntriesFromDictionaryLeavingNormalizedURL(std::move(entries));
    recomputeNormalizedURL();
}

void BmItem::addEntriesFromDictionaryLeavingNormalizedURL(platform::Dict &&entries)
{
    // The quick path below needs an empty table, whose block can be made in one go. It also cannot
    // take "children", which storeAttribute would keep as an ordinary value.
    if (!attrs_.isEmpty() || entries.contains(kChildren)) {
        addEntriesFromDictionary(std::as_const(entries));
        return;
    }
    const auto doc = nodeType_ == Bookmark && entries.contains(kTags) ? followingDoc() : nullptr;
    if (doc)
        doc->treeWillChangeTags(*this);
    // The entries are this call's own: their values are taken, not copied.
    uint32_t fixed = 0;
    qsizetype others = 0;
    // Counted first so that the block is allocated once. A name, a url and two other keys give two
    // bits in fixed and 2 in others.
    for (const auto &[key, value] : entries) {
        if (const int slot = fixedSlotOf(key); slot >= 0)
            fixed |= BmAttributeTable::bitOf(BmAttributeTable::FixedSlot(slot));
        else
            ++others;
    }
    attrs_.reserve(fixed, others);
    for (auto &[key, value] : entries)
        storeAttribute(key, std::move(value));
    if (doc)
        doc->treeDidChangeTags(*this);
}

void BmItem::reserveAttributesFor(const QString *const *keys, int n)
{
    uint32_t fixed = 0;
    // Starts from the entries already there and adds the keys that are missing. A key named twice
    // is counted twice, which only makes the block roomier.
    qsizetype others = attrs_.othersSize();
    for (int i = 0; i < n; ++i) {
        if (const int slot = fixedSlotOf(*keys[i]); slot >= 0)
            fixed |= BmAttributeTable::bitOf(BmAttributeTable::FixedSlot(slot));
        else if (!attrs_.findOther(*keys[i]))
            ++others;
    }
    attrs_.reserve(fixed, others);
}

void BmItem::setAttributeLeavingNormalizedURL(const QString &key, Value &&value)
{
    // The children and the tags are more than a stored value (a list of items, a document told).
    if (key == kChildren || key == kTags)
        setObject(key, value);
    else
        storeAttribute(key, std::move(value));
}

void BmItem::recomputeNormalizedURL()
{
    const Value &url = attrs_.fixed(BmAttributeTable::kUrl);
    // A url that is not a string gives an empty form, which marksSameSiteAs treats as matching
    // nothing.
    urlNormalized_ = url.isString() ? urlhelp::normalizedURL(url.toString()) : QString();
}

QString BmItem::name() const
{
    return attrs_.fixed(BmAttributeTable::kName).toString();
}

QString BmItem::url() const
{
    return attrs_.fixed(BmAttributeTable::kUrl).toString();
}

QString BmItem::persistentidentifier() const
{
    return attrs_.fixed(BmAttributeTable::kPersistentIdentifier).toString();
}

platform::StringSet BmItem::tags() const
{
    return objectForKey(kTags).set();
}

QString BmItem::parentName() const
{
    return valueForKey(QStringLiteral("parentName")).toString();
}

// ---------------------------------------------------------------- duplicates

bool BmItem::marksSameSiteAs(const BmItem &other) const
{
    // An item is no duplicate of itself, and bookmarks without a normalized url do not match each
    // other.
    return &other != this && nodeType_ == Bookmark && other.nodeType_ == Bookmark && !urlNormalized_.isEmpty()
        && urlNormalized_ == other.urlNormalized_;
}

namespace {
// What a user put into a bookmark, weighed for choosing which of two duplicates to keep.
struct InfoScore {
    int fields = 0;      // comments, shortcut, tags, feed, visits, own name
    int64_t visits = 0;
    qsizetype text = 0;  // length of comments and number of tags
    bool operator>(const InfoScore &o) const
    {
        // Later measures count only on a tie: 3 fields and no visits beat 2 fields and 500 visits.
        if (fields != o.fields)
            return fields > o.fields;
        if (visits != o.visits)
            return visits > o.visits;
        return text > o.text;
    }
};

InfoScore infoScore(const BmItem &item)
{
    InfoScore s;
    const QString comments = item.comments().toString();
    const platform::StringSet tags = item.tags();
    if (!comments.trimmed().isEmpty())
        ++s.fields;
    if (!item.shortcut().toString().isEmpty())
        ++s.fields;
    if (!tags.isEmpty())
        ++s.fields;
    if (!item.feedurl().toString().isEmpty())
        ++s.fields;
    if (!item.lastvisiteddate().isNil())
        ++s.fields;
    const QString name = item.name();
    // A name that merely repeats the url tells nothing of its own and earns no point.
    if (!name.trimmed().isEmpty() && name != item.url())
        ++s.fields;
    s.visits = item.visitcount().toInt();
    // Characters and tags are simply added: a comment of 10 characters with 2 tags gives 12.
    s.text = comments.size() + tags.size();
    return s;
}
}  // namespace

bool BmItem::hasMoreInfoThan(const BmItem &other) const
{
    // Strictly more: of two equal bookmarks neither has more than the other, so the caller needs a
    // rule of its own for a tie.
    return infoScore(*this) > infoScore(other);
}

BmItemPtr BmItem::bmItemWithSameNormalizedURLInArray(const BmItemList &items) const
{
    // The first match wins. Unlike marksSameSiteAs this compares the normalized form alone, so the
    // item itself can be found if it is in the array, and two empty forms are equal.
    for (const BmItemPtr &i : items)
        if (i && i->urlNormalized_ == urlNormalized_)
            return i;
    return nullptr;
}

// ---------------------------------------------------------------- identifiers

QString BmItem::newUUIDString()
{
    // Without braces the text has 32 digits and 4 hyphens, 36 characters in all, which is just
    // within the limit of isSafePersistentIdentifier.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool BmItem::isSafePersistentIdentifier(const QString &identifier)
{
    if (identifier.isEmpty() || identifier.size() > 36)
        return false;
    // One blank, quote, closing angle bracket or line separator refuses the whole identifier;
    // isSpace adds the Unicode spaces that are not named here.
    for (QChar c : identifier) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'"' || u == u'\'' || u == u'>' || u == u'\n' || u == u'\r' || u == u'\t'
            || u == 0x2028 || u == 0x2029 || c.isSpace())
            return false;
    }
    return true;
}

QString BmItem::persistentIdentifierCreateIfNoneTryHard(bool tryHard)
{
    QString id = persistentidentifier();
    // An identifier already there is returned as it stands, whatever the store.
    if (!id.isEmpty())
        return id;
    const std::shared_ptr<BmDocLink> doc = bmDoc();
    // Without a document the name is empty, matches no store below and leads to a new UUID.
    const QString store = doc ? doc->storeClass() : QString();
    if (store == QLatin1String("GoogleStore")) {
        doc->makeSurePersistentIDGetFromGoogleIfNeededOrCacheForItem(*this, tryHard);
        // Read again after the request, and still empty if the document found no identifier.
        return persistentidentifier();
    }
    if (store == QLatin1String("ShiiraStore") || store == QLatin1String("OmniWebStore"))
        return QString();  // these keep identifiers of their own making
    if (store == QLatin1String("NetscapeStore") || store == QLatin1String("FirefoxStore")
        || store == QLatin1String("NavigatorStore")) {
        // Made once and used for later calls as well, whenever firefoxIDGen is not set.
        static FirefoxIDGen fallback;
        id = (firefoxIDGen ? firefoxIDGen.get() : &fallback)->generate();
    } else if (store == QLatin1String("DeliciousStore")) {
        if (url().isEmpty())
            return QString();
        // Derived from the url as stored, not the normalized one, so the same url gives the same
        // identifier each time. Without a url there is nothing to derive it from.
        id = urlhelp::md5HashAsLowercaseHex(url());
    } else {
        id = newUUIDString();
    }
    // Stored at once, so the next call returns this identifier instead of making another.
    setPersistentidentifier(id);
    return id;
}

void BmItem::regenerateUUIDPersistentidentifier()
{
    setPersistentidentifier(newUUIDString());
}

int64_t BmItem::operaIDCreateIfNone(bool create)
{
    static const QString kOperaID = QStringLiteral("operaid");
    const Value &existing = objectForKey(kOperaID);
    if (existing.isNumber())
        return existing.toInt();
    if (!create)
        return 0;
    int64_t highest = 0;
    // Searches the whole tree from the root, not just this subtree, so the number is new to the
    // tree: with 3 and 7 in use the result is 8, and the first one given is 1.
    rootItem()->recursivelyPerformSelector([&](BmItem &item) {
        highest = std::max(highest, item.objectForKey(kOperaID).toInt());
    });
    setObject(kOperaID, Value(highest + 1));
    return highest + 1;
}

// ---------------------------------------------------------------- verification

int BmItem::fixDisposition(int dispose302Perm, int dispose302Unsure) const
{
    // The order decides: a false alarm outranks a stored Fix, and the two arguments matter only
    // when Fix is 0.
    if (falsealarm().toBool())
        return 3;
    const Value &fix = objectForKey("Fix");
    // With no Fix stored, an item without a code gives 0 and one with a code gives 9.
    if (fix.isNil())
        return code().isNil() ? 0 : 9;
    const int64_t f = fix.toInt();
    if (f != 0)
        return int(f);
    const Value &subtype = objectForKey("subtype302");
    // A missing subtype counts as 2 and so ends at dispose302Unsure. With Fix 0 and subtype 0, a
    // dispose302Perm of 6 gives 6.
    const int64_t sub = subtype.isNil() ? 2 : subtype.toInt();
    if (sub == 1)
        return 3;
    return sub == 0 ? dispose302Perm : dispose302Unsure;
}

namespace {
// The slot of brokenStats's counts for a bookmark.
int brokenStatsSlot(const BmItem &item)
{
    if (item.falsealarm().toBool())
        return 3;
    if (item.code().isNil())
        return 0;  // never checked, or skipped by the user after a check (the code is taken away)
    const Value &fix = item.objectForKey("Fix");
    const int64_t c = item.code().toInt();
    // A missing Fix counts as 9, which none of the tests below picks out, so the code alone
    // decides at the end: code 404 then lands in slot 8.
    const int64_t f = fix.isNil() ? 9 : fix.toInt();
    if (f == 3)
        return c == 200 ? 1 : 2;
    if (f == 0) {
        // Subtype 1 goes to slot 5, 0 to slot 6, and others, a missing one included, to slot 7.
        const Value &subtype = item.objectForKey("subtype302");
        const int64_t sub = subtype.isNil() ? 2 : subtype.toInt();
        return sub == 1 ? 5 : (sub == 0 ? 6 : 7);
    }
    if (f == 6)
        return c == 301 ? 4 : 12;
    return c == 404 ? 8 : (c == -1001 ? 9 : (c == -1003 ? 10 : 11));
}
}  // namespace

void BmItem::brokenStats(int32_t *stats) const
{
    // The counts are added to what stats already holds, so the caller clears them first for a
    // fresh count. Slots run from 0 to 12, so the array needs 13 places.
    if (!stats)
        return;
    firstInSubtree(*this, [stats](const BmItem &item) {
        if (item.isBookmark())
            ++stats[brokenStatsSlot(item)];
        return false;
    });
}

BmItemPtr BmItem::nextManualFixBookmark(int dispose302Perm, int dispose302Unsure) const
{
    const BmItem *found = firstInSubtree(*this, [&](const BmItem &item) {
        // The code is tested too, because a stored Fix of 9 gives disposition 9 even on a bookmark
        // without a code. The first match in tree order is returned.
        return item.isBookmark() && !item.code().isNil() && item.fixDisposition(dispose302Perm, dispose302Unsure) == 9;
    });
    return found ? std::const_pointer_cast<BmItem>(found->shared_from_this()) : nullptr;
}

// ---------------------------------------------------------------- texts

QStringList BmItem::lineageNamesMinimumNodeType(uint32_t minimumNodeType, bool includeSelf) const
{
    QStringList names;
    // The walk goes upwards and each name is put in front, so the topmost comes first. An item
    // below the minimum type is left out, but its ancestors are still looked at.
    for (const BmItem *item = includeSelf ? this : parent_; item; item = item->parent_)
        if (item->nodeType_ >= minimumNodeType)
            names.prepend(item->name());
    return names;
}

QString BmItem::lineageLine() const
{
    return lineageNamesMinimumNodeType(Bar, false).join(QStringLiteral(" \u25B8 "));
}

QString BmItem::pathIndentedIncludingSelf(bool includeSelf) const
{
    const QStringList names = lineageNamesMinimumNodeType(Bar, includeSelf);
    QStringList lines;
    // Each level is indented by three more spaces than the one above: 0, 3, 6.
    for (qsizetype i = 0; i < names.size(); ++i)
        lines << QString(int(i) * 3, QLatin1Char(' ')) + names.at(i);
    return lines.join(QLatin1Char('\n'));
}

BmItem::FolderStatistics BmItem::addFolderStatistics() const
{
    FolderStatistics stats;
    firstInSubtree(*this, [this, &stats](const BmItem &item) {
        // The item itself is not counted, but answering false lets the walk go on to its children.
        if (&item == this)
            return false;
        if (item.nodeType_ == Folder)
            ++stats.folders;
        else if (item.nodeType_ == Bookmark)
            ++stats.bookmarks;
        return false;
    });
    return stats;
}

QString BmItem::displayStatistics() const
{
    return displayStatistics(addFolderStatistics());
}

QString BmItem::displayStatistics(const FolderStatistics &s)
{
    // The text is empty only when both counts are 0; one folder without bookmarks reads "1 folder,
    // 0 bookmarks".
    if (s.folders == 0 && s.bookmarks == 0)
        return QString();
    const QString folders = s.folders == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(s.folders);
    const QString bookmarks =
        s.bookmarks == 1 ? QStringLiteral("1 bookmark") : QStringLiteral("%1 bookmarks").arg(s.bookmarks);
    return folders + QStringLiteral(", ") + bookmarks;
}

QString BmItem::description() const
{
    // Name and url are put in by a single arg call, so a "%3" inside a name is not taken for the
    // url's place. The node type is shown in hexadecimal.
    return QStringLiteral("BmItem(0x%1 \"%2\" %3)").arg(nodeType_, 0, 16).arg(name(), url());
}

// ---------------------------------------------------------------- tidying

void BmItem::removeIfIsSeparator()
{
    if (isSeparator() && parent_)
        removeFromParent();
}

void BmItem::removeIfIsEmptyFolder()
{
    if (isFolder() && parent_ && children_.empty())
        removeFromParent();
}

void BmItem::removeAllSeparators()
{
    // Items may be removed during this walk, because it holds those still to come by shared
    // pointers.
    recursivelyPerformSelector([](BmItem &item) { item.removeIfIsSeparator(); });
}

int BmItem::removeAndRemoveChildlessAncestors()
{
    // Keeps the item alive for the rest of the method, since its parent may have been the only
    // owner.
    BmItemPtr self = shared_from_this();
    BmItemPtr up = parentPtr();
    removeFromParent();
    int removed = 0;
    // Climbs as long as the removal left an empty folder. With root > A > B > b and no other
    // items, removing b takes B and A too and returns 2, as the item itself is not counted. A
    // folder at the top of a tree stays.
    while (up && up->isFolder() && up->children_.empty() && up->parent_) {
        // Read before the removal, which clears the parent pointer.
        BmItemPtr next = up->parentPtr();
        up->removeFromParent();
        ++removed;
        up = next;
    }
    return removed;
}

void BmItem::moveFeedURLToURL()
{
    // A copy and not a reference, because setUrl may replace the block in which the value lies.
    const Value feed = feedurl();
    if (feed.isNil())
        return;
    setUrl(feed);
    setFeedurl(Value());
}

namespace {
// Merges the same-named folders among item's children (a master folder is the one kept).
void consolidateFoldersAmongChildren(BmItem &item)
{
    QHash<QString, BmItem *> keeper;
    for (const BmItemPtr &child : item.children()) {
        if (!child->isFolder())
            continue;
        BmItem *&k = keeper[child->name()];
        // The first folder of a name is kept unless a later one is a master and the kept one is
        // not. Of X, X (master), X the second stays. Names are matched exactly, so folders without
        // a name are merged with each other.
        if (!k || (child->isMaster() && !k->isMaster()))
            k = child.get();
    }
    // The loop runs over a copy, because removing folders changes the item's own list; the copy
    // also keeps alive the folders that keeper points to.
    const BmItemList kids = item.children();
    for (const BmItemPtr &child : kids) {
        if (!child->isFolder())
            continue;
        BmItem *k = keeper.value(child->name());
        if (!k || k == child.get())
            continue;
        // Copied for the same reason: each move takes a child out of this list. The moved children
        // are appended to the kept folder in their order.
        const BmItemList moving = child->children();
        for (const BmItemPtr &m : moving)
            m->moveToQuendleParent(k);
        child->removeFromParent();
    }
}
}  // namespace

void BmItem::consolidateFolders()
{
    // Each container's folders are merged, then its containers' in turn, with a list of its
    // own in place of the call stack so a tree of any depth is tidied.
    std::vector<BmItemPtr> pending{shared_from_this()};
    while (!pending.empty()) {
        const BmItemPtr item = std::move(pending.back());
        pending.pop_back();
        consolidateFoldersAmongChildren(*item);
        // Read after the merge, so a kept folder is tidied in its turn with the subfolders it has
        // just taken in.
        const BmItemList &kids = item->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->isContainer())
                pending.push_back(*it);
    }
}

void BmItem::createFoldersFromTagsMultiple(bool multiple)
{
    // Only the children present at the start are handled; the folders made below are appended to
    // children_ while this copy is walked.
    const BmItemList kids = children_;
    const auto folderNamed = [this](const QString &tag) {
        // Looks in the current list, so a folder made for an earlier bookmark is found and used
        // again.
        for (const BmItemPtr &child : children_)
            if (child->isFolder() && child->name() == tag)
                return child;
        BmItemPtr folder = bmItemNodeType(Folder);
        folder->setName(Value(tag));
        folder->setChildren(BmItemList{});
        folder->setToQuendleParent(this);
        return folder;
    };
    for (const BmItemPtr &child : kids) {
        if (!child->isBookmark())
            continue;
        QStringList tags = child->tags().values();
        // An empty tag would otherwise make a folder without a name.
        tags.removeAll(QString());
        if (tags.isEmpty())
            continue;
        // A set has no order to rely on, so sorting settles which folder gets the original. With
        // tags c, A and b it goes to A, and b and c get copies without its identifier; when
        // multiple is false no copies are made.
        tags.sort(Qt::CaseInsensitive);
        for (qsizetype i = 1; multiple && i < tags.size(); ++i)
            child->deepOrphanedCopySameIDs(false)->setToQuendleParent(folderNamed(tags.at(i)));
        child->moveToQuendleParent(folderNamed(tags.first()));
    }
}

void BmItem::ifPersonalBarPositionMoveToBar(BmItem *bar)
{
    if (!bar)
        return;
    BmItemList found;
    std::function<void(const BmItemPtr &)> walk = [&](const BmItemPtr &item) {
        // The bar and what it holds are passed over, so items already there keep their places.
        if (item.get() == bar)
            return;
        // A folder that contains the bar cannot move into it, so the walk looks among its children
        // instead. An item that is taken brings its whole subtree, which is therefore not searched
        // further.
        if (!item->isCollection() && !item->operapersonalbarposition().isNil() && !bar->isDescendantOf(item.get())) {
            found.push_back(item);
            return;
        }
        for (const BmItemPtr &child : item->children_)
            walk(child);
    };
    walk(shared_from_this());
    // The moves wait until the walk is over, as they change the lists it reads. Equal positions
    // keep their tree order: of 3, 1, 3 the 1 comes first, then the two 3s as they were met.
    std::stable_sort(found.begin(), found.end(), [](const BmItemPtr &a, const BmItemPtr &b) {
        return a->operapersonalbarposition().toInt() < b->operapersonalbarposition().toInt();
    });
    for (const BmItemPtr &item : found)
        item->moveToQuendleParent(bar);
}

void BmItem::replaceDelimiterSpoofsInTagsWithUnderscore(const QString &delimiter)
{
    // Each string contains the empty string, so an empty delimiter would make each tag count as
    // spoofed.
    if (delimiter.isEmpty())
        return;
    recursivelyPerformSelector([&delimiter](BmItem &item) {
        const Value &tags = item.objectForKey(kTags);
        if (!tags.isSet())
            return;
        bool changed = false;
        platform::StringSet out;
        for (const QString &tag : tags.set()) {
            if (tag.contains(delimiter)) {
                changed = true;
                // Two tags can fall together: with "," as delimiter, "a,b" and "a_b" become the
                // single tag "a_b".
                out.insert(QString(tag).replace(delimiter, QStringLiteral("_")));
            } else {
                out.insert(tag);
            }
        }
        // Untouched tags are not written back, so the item is not changed for nothing.
        if (changed)
            item.setTags(Value(out));
    });
}

// ---------------------------------------------------------------- legacy name tags

namespace {
const char *const kLegacyTags[] = {"(&)", "(*)", "(+)", "(OK)"};

// The legacy tags at the end of a name, last first, and the name without them.
QStringList legacyTagsOf(QString name, QString *stripped = nullptr)
{
    QStringList found;
    // Peels one tag off the end per round, in whatever order they stand: "News (&) (OK)" gives
    // "(OK)", then "(&)", and leaves "News".
    for (bool again = true; again;) {
        again = false;
        for (const char *tag : kLegacyTags) {
            const QString t = QString::fromLatin1(tag);
            const QString trimmed = name.trimmed();
            // The name must be longer than the tag, so a name that consists of a tag alone is kept
            // and not emptied.
            if (trimmed.endsWith(t) && trimmed.size() > t.size()) {
                found << t;
                name = trimmed.left(trimmed.size() - t.size());
                while (name.endsWith(QLatin1Char(' ')))
                    name.chop(1);
                again = true;
                break;
            }
        }
    }
    if (stripped)
        *stripped = name;
    return found;
}
}  // namespace

void BmItem::setSortedAndAllowedDupeConvertingFromLegacy()
{
    const QStringList found = legacyTagsOf(name());
    // The tags come last first and a later one overwrites an earlier one, so the leftmost in the
    // name wins: a folder "X (&) (*)" ends up sorted. "(OK)" is left to updateLegacyFalseAlarms.
    for (const QString &t : found) {
        if (t == QLatin1String("(&)") && isContainer())
            setSorted(Value(true));
        else if (t == QLatin1String("(*)") && isContainer())
            setSorted(Value(false));
        else if (t == QLatin1String("(+)") && isBookmark())
            setAlloweddupe(Value(true));
    }
}

void BmItem::removeLegacySortedUnsortedAndAllowedDupeNameTags()
{
    QString stripped;
    // The other legacy methods read their tags from the name, so they have to run before this one.
    // A name without tags is not written, which also keeps its outer blanks.
    if (!legacyTagsOf(name(), &stripped).isEmpty())
        setName(Value(stripped));
}

void BmItem::updateLegacyFalseAlarms()
{
    recursivelyPerformSelector([](BmItem &item) {
        // The tag stays in the name; only the attribute is set, and bookmarks without the tag keep
        // the value they have.
        if (item.isBookmark() && legacyTagsOf(item.name()).contains(QStringLiteral("(OK)")))
            item.setFalsealarm(Value(true));
    });
}
