#include "plugin/ShiiraStore.h"

#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLog.h"
#include "framework/KxTreeTransformer.h"
#include "itemcore/BmItem.h"

#include <unordered_set>

using platform::Value;

ShiiraStore::~ShiiraStore()
{
    storedObjects_.clear();
}

platform::ManagedObjectContext *ShiiraStore::managedObjectContext()
{
    if (!context_ && !openTried_) {
        openTried_ = true;
        KxError error;
        // Shiira's own file only: one that is not there is never made here, since it would
        // lack Shiira's model.
        context_ = platform::ManagedObjectContext::open(filePath(), {SRBookmark::entityDescription()},
                                                        platform::ManagedObjectContext::Open::ExistingOnly, &error);
        if (!context_)
            KxAlert::presentError(error);
        else
            SRBookmark::linkChildren(*context_);
    }
    return context_.get();
}

std::vector<SRBookmarkPtr> ShiiraStore::fetchRoots(KxError *error)
{
    std::vector<SRBookmarkPtr> roots;
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!context) {
        if (error)
            *error = KxError(QString::fromLatin1(platform::ManagedObjectContext::kErrorDomain), 256,
                             QStringLiteral("Shiira's bookmarks database could not be opened"));
        return roots;
    }
    const auto found = context->fetch(QString::fromLatin1(SRBookmark::kEntityName), [](const platform::ManagedObject &o) {
        const auto &b = static_cast<const SRBookmark &>(o);
        return b.type() == QLatin1String(SRBookmark::kTypeRoot)
            && b.browser() == QLatin1String(SRBookmark::kBrowserShiira);
    }, error);
    for (const auto &object : found)
        roots.push_back(SRBookmark::cast(object));
    return roots;
}

SRBookmarkPtr ShiiraStore::rootBookmark()
{
    KxError error;
    const std::vector<SRBookmarkPtr> roots = fetchRoots(&error);
    if (!error.isNull())
        KxLog(0, "%@", error.localizedDescription());
    if (!roots.empty())
        return roots.front();
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return {};
    SRBookmarkPtr root = SRBookmark::cast(context->insertNewObject(QString::fromLatin1(SRBookmark::kEntityName)));
    if (root) {
        root->setType(QString::fromLatin1(SRBookmark::kTypeRoot));
        root->setBrowser(QString::fromLatin1(SRBookmark::kBrowserShiira));
    }
    return root;
}

bool ShiiraStore::treeIsSound(const SRBookmarkPtr &shiiraRoot, QString *why)
{
    // One walk, without recursion: every bookmark is met once (a parent link that leads back
    // into the tree would meet one again) and no folder lies deeper than any reader accepts.
    std::unordered_set<const SRBookmark *> met{shiiraRoot.get()};
    std::vector<std::pair<const SRBookmark *, int>> stack{{shiiraRoot.get(), 0}};
    while (!stack.empty()) {
        const auto [bookmark, depth] = stack.back();
        stack.pop_back();
        for (const SRBookmarkPtr &child : bookmark->children()) {
            if (!met.insert(child.get()).second) {
                *why = QStringLiteral("Corrupt file.  Its parent links run in a circle.");
                return false;
            }
            if (depth + 1 > BmItem::kMaxReadDepth) {
                *why = QStringLiteral("Corrupt file.  Its folders are nested more than %1 deep.")
                           .arg(BmItem::kMaxReadDepth);
                return false;
            }
            stack.emplace_back(child.get(), depth + 1);
        }
    }
    return true;
}

int ShiiraStore::fetch()
{
    const SRBookmarkPtr shiiraRoot = rootBookmark();
    if (!shiiraRoot)
        return 231;
    if (QString why; !treeIsSound(shiiraRoot, &why)) {
        KxLog(0, "Shiira's database %@ is not read: %@", filePath(), why);
        KxAlert::presentError(KxError(gAppName, kResultCorrupt, why));
        return kResultCorrupt;
    }
    SRBookmarkPtr bar;
    SRBookmarkPtr menu;
    std::vector<SRBookmarkPtr> others;
    for (const SRBookmarkPtr &child : shiiraRoot->sortedChildren()) {
        const uint32_t type = child->nodeType();
        if (type == BmItem::Bar && !bar) {
            bar = child;
            KxLog(5, "Found bar named %@", KxLogPrivate(child->title()));
        } else if (type == BmItem::Menu && !menu) {
            menu = child;
            KxLog(5, "Found menu named %@", KxLogPrivate(child->title()));
        } else {
            others.push_back(child);
        }
    }
    const KxTreeTransformer<SRBookmarkPtr, BmItemPtr> transformer(
        [](const SRBookmarkPtr &b, const Value *) { return b->reformatShiiraToQuendle(); },
        [](const SRBookmarkPtr &b) { return b->sortedChildren(); },
        [](BmItemPtr &child, BmItemPtr &parent) { child->setToQuendleParent(parent); });
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    const BmItemPtr barItem = bar ? transformer.deepTransformedCopyOf(bar) : BmItemPtr();
    const BmItemPtr menuItem = menu ? transformer.deepTransformedCopyOf(menu) : BmItemPtr();
    BmItemList children;
    children.reserve(others.size());
    for (const SRBookmarkPtr &other : others) {
        BmItemPtr item = transformer.deepTransformedCopyOf(other);
        item->setParent(root.get());
        children.push_back(std::move(item));
    }
    root->setChildren(std::move(children));
    if (const auto doc = bmDoc())
        doc->setTreeWithRoot(root, true, barItem, menuItem, {});
    return 0;
}

void ShiiraStore::storeTree(const BmItemPtr &item, int index, const SRBookmarkPtr &shiiraParent)
{
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!item || !context)
        return;
    // The object the item was read from, when it is still there to take the item's values.
    SRBookmarkPtr bookmark;
    if (const auto it = readObjects_.find(item->persistentidentifier());
        it != readObjects_.end() && it.value()->takeValuesOfBmItem(*item, index)) {
        bookmark = it.value();
        readObjects_.erase(it);
    }
    if (!bookmark)
        bookmark = SRBookmark::bookmarkWithBmItem(*item, index, *context);
    if (bookmark) {
        if (shiiraParent)
            shiiraParent->addChildrenObject(bookmark);
        storedObjects_.push_back({item, bookmark});
    } else {
        KxLog(0, "Cannot store an item of node type %i to Shiira", int(item->nodeType()));
    }
    // The contents of an item that Shiira has no form of are not written: they would lie
    // outside the root's tree.
    if (!bookmark)
        return;
    const BmItemList &children = item->children();
    for (size_t i = 0; i < children.size(); ++i)
        storeTree(children[i], int(i), bookmark);
}

// The objects under Shiira's root, each folder before its contents.
static std::vector<SRBookmarkPtr> objectsUnder(const SRBookmarkPtr &root)
{
    std::vector<SRBookmarkPtr> all;
    std::vector<SRBookmarkPtr> stack{root};
    while (!stack.empty()) {
        SRBookmarkPtr b = std::move(stack.back());
        stack.pop_back();
        stack.insert(stack.end(), b->children().begin(), b->children().end());
        all.push_back(std::move(b));
    }
    return all;
}

// The write changes the database in place: each object read takes the values of the item it
// was read as (so that its identifier, and what Shiira keeps in it beyond the store's values,
// stay), new items get new objects, and the objects of items gone are deleted. Rows of a type
// the store does not know stay while their folder does.
void ShiiraStore::put()
{
    setError(std::nullopt);
    KxError error;
    const std::vector<SRBookmarkPtr> roots = fetchRoots(&error);
    if (!error.isNull()) {
        KxLog(0, "%@", error.localizedDescription());
    } else if (roots.size() != 1) {
        KxLog(0, "Error: Shiira store has %i Shiira roots", int(roots.size()));
        error = KxError(gAppName, kErrorRoots);
    }
    storedObjects_.clear();
    platform::ManagedObjectContext *context = managedObjectContext();
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    bool saved = false;
    if (error.isNull() && context && root) {
        const SRBookmarkPtr shiiraRoot = roots.front();
        const std::vector<SRBookmarkPtr> before = objectsUnder(shiiraRoot);
        readObjects_.clear();
        for (const SRBookmarkPtr &b : before)
            if (b != shiiraRoot)
                readObjects_.insert(b->objectIDURIString(), b);
        // The document's root is Shiira's root.
        if (root->nodeType() == BmItem::Root) {
            storedObjects_.push_back({root, shiiraRoot});
            const BmItemList &children = root->children();
            for (size_t i = 0; i < children.size(); ++i)
                storeTree(children[i], int(i), shiiraRoot);
        } else {
            storeTree(root, -1, {});
        }
        for (const SRBookmarkPtr &b : before) {
            if (!readObjects_.contains(b->objectIDURIString()) || b->isDeleted())
                continue;
            const SRBookmarkPtr parent = b->parent();
            if (!b->isKnownKind() && parent && !parent->isDeleted())
                continue;
            if (parent)
                parent->removeChildrenObject(b);
            else
                b->deleteWithContents();
        }
        readObjects_.clear();
        saved = context->save(&error);
        if (!error.isNull())
            KxLog(0, "-[ShiiraStore put] p%@", error.localizedDescription());
        else if (!saved) {
            error = KxError(QString::fromLatin1(kUnknownSaveDomain), kErrorUnknownSave);
            KxLog(0, "-[ShiiraStore put] unknown error during moc save");
        }
    }
    if (saved) {
        for (const StoredObject &stored : storedObjects_)
            stored.item->setPersistentidentifier(Value(stored.bookmark->objectIDURIString()));
    } else if (context) {
        // Nothing of a failed write stays in the context: the items keep their identifiers,
        // and the tree read last is there again for the next write.
        context->rollback();
        SRBookmark::linkChildren(*context);
        storedObjects_.clear();
    }
    if (!error.isNull())
        setError(error);
    putDidSomething(true);
}
