/*
 * Gives typed access to the attributes of one database object, keeps the tree over these objects
 * and converts them to and from BmItem. The tree is held twice: the attribute "parent" stores the
 * parent's primary key, and children_ is a list in memory that linkChildren rebuilds and
 * addChildrenObject extends. On a read, reformatShiiraToQuendle puts the object's URI into the
 * item; on a write, ShiiraStore finds the object by that URI and calls takeValuesOfBmItem, or
 * bookmarkWithBmItem when no object fits. Changes stay in the context until the store saves it.
 */
#include "plugin/SRBookmark.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/ShiiraURLKinds.h"

#include <QHash>

#include <algorithm>

using platform::AttributeDescription;
using platform::Value;

namespace {
const QString kTitle = QStringLiteral("title");
const QString kType = QStringLiteral("type");
const QString kBrowser = QStringLiteral("browser");
const QString kIsMutable = QStringLiteral("isMutable");
const QString kIndex = QStringLiteral("index");
const QString kUrlString = QStringLiteral("urlString");
const QString kIsAutoTab = QStringLiteral("isAutoTab");
const QString kParent = QStringLiteral("parent");
}  // namespace

platform::EntityDescription SRBookmark::entityDescription()
{
    using K = AttributeDescription::Kind;
    platform::EntityDescription e;
    e.name = QString::fromLatin1(kEntityName);
    e.attributes = {{QStringLiteral("browser"), K::String},  {QStringLiteral("index"), K::Integer},
                    {QStringLiteral("isAutoTab"), K::Bool},   {QStringLiteral("isMutable"), K::Bool},
                    {QStringLiteral("parent"), K::ToOne},     {QStringLiteral("title"), K::String},
                    {QStringLiteral("type"), K::String},      {QStringLiteral("urlString"), K::String},
                    {QStringLiteral("iconData"), K::Data, true}};
    // Objects the context makes for this entity are therefore SRBookmark, which the static casts
    // in linkChildren rely on.
    e.makeObject = [] { return std::shared_ptr<SRBookmark>(new SRBookmark()); };
    return e;
}

SRBookmarkPtr SRBookmark::cast(const platform::ManagedObjectPtr &object)
{
    return std::dynamic_pointer_cast<SRBookmark>(object);
}

// Clears the lists of all objects before any is filled, so a second call, such as the one after a
// rollback in ShiiraStore::put, leaves no stale or doubled children. The key map must be complete
// before the second loop, because a child may be fetched ahead of its parent.
void SRBookmark::linkChildren(platform::ManagedObjectContext &context)
{
    const std::vector<platform::ManagedObjectPtr> all = context.fetch(QString::fromLatin1(kEntityName));
    QHash<qint64, SRBookmark *> byKey;
    byKey.reserve(qsizetype(all.size()));
    for (const auto &object : all) {
        auto *b = static_cast<SRBookmark *>(object.get());
        b->children_.clear();
        byKey.insert(b->primaryKey(), b);
    }
    for (const auto &object : all) {
        const Value &parent = object->valueForKey(kParent);
        if (parent.isNil())
            continue;
        // A parent key with no fetched object gives a null pointer, and an object that names
        // itself as parent is skipped; both stay out of every list. Longer circles are still
        // linked here.
        SRBookmark *p = byKey.value(parent.toInt());
        if (p && p != object.get())
            p->children_.push_back(std::static_pointer_cast<SRBookmark>(object));
    }
}

QString SRBookmark::title() const { return valueForKey(kTitle).toString(); }
void SRBookmark::setTitle(const QString &title) { setValueForKey(title.isNull() ? Value() : Value(title), kTitle); }
QString SRBookmark::type() const { return valueForKey(kType).toString(); }
void SRBookmark::setType(const QString &type) { setValueForKey(Value(type), kType); }
QString SRBookmark::browser() const { return valueForKey(kBrowser).toString(); }
void SRBookmark::setBrowser(const QString &browser) { setValueForKey(Value(browser), kBrowser); }
Value SRBookmark::isMutable() const { return valueForKey(kIsMutable); }
void SRBookmark::setIsMutable(const Value &value) { setValueForKey(value, kIsMutable); }
Value SRBookmark::index() const { return valueForKey(kIndex); }
void SRBookmark::setIndex(const Value &value) { setValueForKey(value, kIndex); }
QString SRBookmark::urlString() const { return valueForKey(kUrlString).toString(); }
void SRBookmark::setUrlString(const QString &url) { setValueForKey(url.isNull() ? Value() : Value(url), kUrlString); }
Value SRBookmark::isAutoTab() const { return valueForKey(kIsAutoTab); }
void SRBookmark::setIsAutoTab(const Value &value) { setValueForKey(value, kIsAutoTab); }

SRBookmarkPtr SRBookmark::parent() const
{
    const Value &p = valueForKey(kParent);
    // Null for an object without a parent, and for one that belongs to no context, since the key
    // can only be resolved there.
    if (p.isNil() || !managedObjectContext())
        return {};
    return cast(managedObjectContext()->objectWithPrimaryKey(QString::fromLatin1(kEntityName), p.toInt()));
}

std::vector<SRBookmarkPtr> SRBookmark::sortedChildren() const
{
    std::vector<SRBookmarkPtr> sorted = children_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SRBookmarkPtr &a, const SRBookmarkPtr &b) {
        const Value &ia = a->index();
        const Value &ib = b->index();
        // An object without an index sorts first, and two without one compare as equal, which
        // keeps the ordering strict as std::stable_sort requires. Indexes 2, nil, 0 come out as
        // nil, 0, 2; equal indexes keep their order in children_.
        if (ia.isNil() || ib.isNil())
            return ia.isNil() && !ib.isNil();
        return ia.toInt() < ib.toInt();
    });
    return sorted;
}

void SRBookmark::addChildrenObject(const SRBookmarkPtr &child)
{
    if (!child || std::find(children_.begin(), children_.end(), child) != children_.end())
        return;
    // The old parent has to be found before "parent" is overwritten below; otherwise the child
    // would remain in two lists, and deleting the old folder would delete it as well.
    if (const SRBookmarkPtr old = child->parent(); old && old.get() != this)
        std::erase(old->children_, child);
    children_.push_back(child);
    child->setValueForKey(Value(primaryKey()), kParent);
}

void SRBookmark::removeChildrenObject(const SRBookmarkPtr &child)
{
    if (!child)
        return;
    std::erase(children_, child);
    // Everything still linked below the child goes with it, so contents meant to survive must
    // first be moved with addChildrenObject, as ShiiraStore::put does by deleting after it has
    // stored the items.
    child->deleteWithContents();
}

// Walks the tree with a stack of its own instead of recursion, so deep nesting does not use up the
// call stack. The parent's list is not touched; removeChildrenObject takes the object out of it
// first.
void SRBookmark::deleteWithContents()
{
    platform::ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    std::vector<SRBookmarkPtr> stack{cast(context->objectWithPrimaryKey(QString::fromLatin1(kEntityName), primaryKey()))};
    while (!stack.empty()) {
        SRBookmarkPtr b = std::move(stack.back());
        stack.pop_back();
        if (!b)
            continue;
        // The children are copied to the stack before the list is cleared, or the walk would lose
        // them. The empty list also lets the loop end should parent links run in a circle.
        stack.insert(stack.end(), b->children_.begin(), b->children_.end());
        b->children_.clear();
        context->deleteObject(b);
    }
}

bool SRBookmark::isFolder() const
{
    const QString t = type();
    return t == QLatin1String(kTypeFolder) || t == QLatin1String(kTypeBar) || t == QLatin1String(kTypeMenu)
        || t == QLatin1String(kTypeRoot);
}

void SRBookmark::insertBookmarks(const std::vector<SRBookmarkPtr> &bookmarks, unsigned position)
{
    if (!isFolder())
        return;
    const std::vector<SRBookmarkPtr> sorted = sortedChildren();
    position = std::min<unsigned>(position, unsigned(sorted.size()));
    // New items continue from the index of the item before them, and the followers are renumbered
    // without gaps. With indexes 0, 1, 2 and two bookmarks put at position 1, first is 1 and next
    // is 3: the old 1 and 2 become 3 and 4, and the new ones get 1 and 2.
    const qint64 first = position == 0 ? 0 : sorted[position - 1]->index().toInt() + 1;
    qint64 next = first + qint64(bookmarks.size());
    for (size_t i = position; i < sorted.size(); ++i)
        sorted[i]->setIndex(Value(next++));
    for (size_t i = 0; i < bookmarks.size(); ++i) {
        bookmarks[i]->setIndex(Value(first + qint64(i)));
        addChildrenObject(bookmarks[i]);
    }
}

void SRBookmark::addBookmarks(const std::vector<SRBookmarkPtr> &bookmarks)
{
    insertBookmarks(bookmarks, unsigned(children_.size()));
}

void SRBookmark::removeBookmarks(const std::vector<SRBookmarkPtr> &bookmarks)
{
    if (!isFolder())
        return;
    for (const SRBookmarkPtr &b : bookmarks)
        removeChildrenObject(b);
}

bool SRBookmark::isDescendantOf(const SRBookmark *object) const
{
    if (type() == QLatin1String(kTypeRoot))
        return false;
    SRBookmarkPtr walk = object && object->managedObjectContext()
        ? cast(object->managedObjectContext()->objectWithPrimaryKey(QString::fromLatin1(kEntityName), object->primaryKey()))
        : SRBookmarkPtr();
    // The bound ends the walk if parent links run in a circle.
    for (int guard = 0; walk && guard < 100000; ++guard) {
        if (walk.get() == this)
            return true;
        walk = walk->parent();
    }
    return false;
}

// Several types share one node type: HTML, JavaScript and RSS all become Bookmark, so the way back
// has to work out the type from the URL again. A type not listed gives 0, and isKnownKind must
// name the same types as this method.
uint32_t SRBookmark::nodeType() const
{
    const QString t = type();
    if (t == QLatin1String(kTypeHTML))
        return BmItem::Bookmark;
    if (t == QLatin1String(kTypeFolder))
        return BmItem::Folder;
    if (t == QLatin1String(kTypeJavaScript) || t == QLatin1String(kTypeRSS))
        return BmItem::Bookmark;
    if (t == QLatin1String(kTypeRoot))
        return BmItem::Root;
    if (t == QLatin1String(kTypeBar))
        return BmItem::Bar;
    if (t == QLatin1String(kTypeMenu))
        return BmItem::Menu;
    KxLog(0, "Unsupported Shiira type=\"%@\" for item:\n%@", t, objectIDURIString());
    return 0;
}

QString SRBookmark::iconName() const
{
    const QString t = type();
    if (t == QLatin1String(kTypeFolder))
        return QStringLiteral("bookmarkFolder");
    if (t == QLatin1String(kTypeBar))
        return QStringLiteral("bookmarkBar");
    if (t == QLatin1String(kTypeMenu))
        return QStringLiteral("bookmarkMenu");
    // From here the URL decides, not the stored type, so a row of type "RSS" with a plain web page
    // address shows as "bookmarkPage".
    const QString url = urlString();
    if (url.isEmpty())
        return QString();
    if (HMIsRSSURLString(url))
        return QStringLiteral("rssPage");
    if (HMIsJavaScriptURLString(url))
        return QStringLiteral("javaScriptPage");
    if (url.startsWith(QLatin1String("shiira://shelf")))
        return QStringLiteral("shelfPage");
    return QStringLiteral("bookmarkPage");
}

BmItemPtr SRBookmark::reformatShiiraToQuendle() const
{
    BmItemPtr item = BmItem::bmItem();
    const uint32_t type = nodeType();
    item->setNodeType(type);
    item->setName(valueForKey(kTitle));
    // The key by which ShiiraStore::storeTree finds this object again on a write.
    item->setPersistentidentifier(Value(objectIDURIString()));
    item->setUrl(valueForKey(kUrlString));
    item->setAutotab(valueForKey(kIsAutoTab));
    if (type <= BmItem::kMaxContainerType)
        item->setChildren(BmItemList{});
    return item;
}

SRBookmarkPtr SRBookmark::insertNew(platform::ManagedObjectContext &context)
{
    SRBookmarkPtr b = cast(context.insertNewObject(QString::fromLatin1(kEntityName)));
    if (b)
        b->setBrowser(QString::fromLatin1(kBrowserShiira));
    return b;
}

SRBookmarkPtr SRBookmark::bookmarkForBookmarkBar(platform::ManagedObjectContext &context)
{
    SRBookmarkPtr b = insertNew(context);
    if (!b)
        return b;
    b->setType(QString::fromLatin1(kTypeBar));
    b->setTitle(KxLocalizedStringForKey(QStringLiteral("000_Safari_bookmarksBar")));
    b->setIsMutable(Value(true));
    return b;
}

SRBookmarkPtr SRBookmark::folderWithTitle(const QString &title, platform::ManagedObjectContext &context)
{
    SRBookmarkPtr b = insertNew(context);
    if (!b)
        return b;
    b->setType(QString::fromLatin1(kTypeFolder));
    b->setTitle(HMTitleCleanedOfNewLines(title));
    b->setIsMutable(Value(true));
    b->setIsAutoTab(Value(false));
    return b;
}

SRBookmarkPtr SRBookmark::bookmarkWithTitle(const QString &title, const QString &url,
                                            platform::ManagedObjectContext &context)
{
    SRBookmarkPtr b = insertNew(context);
    if (!b)
        return b;
    b->setTitle(HMTitleCleanedOfNewLines(title));
    b->setUrlString(url);
    b->setIsMutable(Value(true));
    // RSS is tested before JavaScript, and what matches neither is HTML. A URL whose path ends in
    // "news.xml" gives "RSS".
    b->setType(QString::fromLatin1(HMIsRSSURLString(url)           ? kTypeRSS
                                   : HMIsJavaScriptURLString(url) ? kTypeJavaScript
                                                                  : kTypeHTML));
    return b;
}

bool SRBookmark::isKnownKind() const
{
    const QString t = type();
    return isFolder() || t == QLatin1String(kTypeHTML) || t == QLatin1String(kTypeJavaScript)
        || t == QLatin1String(kTypeRSS);
}

bool SRBookmark::takeValuesOfBmItem(const BmItem &item, int index)
{
    const uint32_t kind = item.nodeType();
    // An object of unknown type counts as 0 here without asking nodeType, which would log it. A
    // mismatch leaves before anything is changed, so the caller can make a new object instead.
    if (kind != (isKnownKind() ? nodeType() : 0u))
        return false;
    switch (kind) {
    case BmItem::Bookmark: {
        setTitle(HMTitleCleanedOfNewLines(item.name()));
        const QString url = item.url();
        // The type is worked out again just when the URL changes, so a feed that the URL tests
        // would not recognise keeps the "RSS" it was read with.
        if (url != urlString()) {
            setUrlString(url);
            setType(QString::fromLatin1(HMIsRSSURLString(url)           ? kTypeRSS
                                        : HMIsJavaScriptURLString(url) ? kTypeJavaScript
                                                                       : kTypeHTML));
            setValueForKey(Value(), QStringLiteral("iconData"));  // the icon of the old address
        }
        break;
    }
    case BmItem::Folder:
        setTitle(HMTitleCleanedOfNewLines(item.name()));
        setIsAutoTab(item.autotab());
        break;
    case BmItem::Bar: setTitle(KxLocalizedStringForKey(QStringLiteral("000_Safari_bookmarksBar"))); break;
    case BmItem::Menu:
        // The document names the menu itself when it reads it: Shiira's own title stays unless
        // the user gave the menu another.
        if (item.name() != KxLocalizedStringForKey(QStringLiteral("000_Safari_bookmarksMenu")))
            setTitle(item.name());
        break;
    case BmItem::Root: return true;  // no place among siblings
    default: break;
    }
    // Rows of unknown type also get here through the default case, so their position is the one
    // value they take.
    setIndex(index >= 0 ? Value(index) : Value());
    return true;
}

SRBookmarkPtr SRBookmark::bookmarkWithBmItem(const BmItem &item, platform::ManagedObjectContext &context)
{
    return bookmarkWithBmItem(item, item.index(), context);
}

SRBookmarkPtr SRBookmark::bookmarkWithBmItem(const BmItem &item, int index, platform::ManagedObjectContext &context)
{
    SRBookmarkPtr b;
    switch (item.nodeType()) {
    case BmItem::Bookmark: b = bookmarkWithTitle(item.name(), item.url(), context); break;
    case BmItem::Folder:
        b = folderWithTitle(item.name(), context);
        if (b)
            b->setIsAutoTab(item.autotab());
        break;
    case BmItem::Bar: b = bookmarkForBookmarkBar(context); break;
    case BmItem::Menu:
        // The bookmarks menu read from the database goes back as Shiira's menu node.
        b = insertNew(context);
        if (b) {
            b->setType(QString::fromLatin1(kTypeMenu));
            b->setTitle(item.name());
            b->setIsMutable(Value(true));
        }
        break;
    case BmItem::Root:
        b = bookmarkForBookmarkBar(context);
        if (b)
            b->setType(QString::fromLatin1(kTypeRoot));
        break;
    // Nothing has been inserted yet, so a refused item leaves no stray object in the context.
    default:
        KxLog(0, "Cannot convert an item to Shiira due to unsupported nodeType %i", int(item.nodeType()));
        return {};
    }
    if (b) {
        // The root has no position.
        b->setIndex(index >= 0 ? Value(index) : Value());
        b->setBrowser(QString::fromLatin1(kBrowserShiira));
    }
    return b;
}
