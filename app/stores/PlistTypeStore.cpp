#include "app/stores/PlistTypeStore.h"

#include "framework/KxLog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

namespace {

const QString &childrenKey()
{
    static const QString key = QString::fromLatin1(PlistTypeStore::kChildren);
    return key;
}

}  // namespace

PlistTypeStore::ItemToStoreConverter PlistTypeStore::reformatQuendleToStore() const
{
    KxLog(0, "Forgot to override reformatQuendleToStore?");
    return nullptr;
}

int PlistTypeStore::setTreeFromStoreTree(const Value &root)
{
    Value shared = root;
    return readStoreTree(shared, false);
}

Value PlistTypeStore::parsePlistData(const QByteArray &data)
{
    platform::PlistReadInfo info;
    platform::PlistError error;
    Value root = PropertyList::read(data, &info, &error);
    if (!error.ok() || root.isNil()) {
        KxLog(1, "%@: not a property list (%@) in %@", className(), error.message, filePath());
        return {};
    }
    Dict &properties = mutableFileProperties();
    properties.insert(QString::fromLatin1(kPlistFormat), Value(int(info.format)));
    properties.insert(QString::fromLatin1(kPlistDoctype),
                      info.doctypePublicId.isEmpty() ? Value() : Value(info.doctypePublicId));
    return root;
}

int PlistTypeStore::setTreeFromPlistData(const QByteArray &data)
{
    Value root = parsePlistData(data);
    return root.isNil() ? kResultBadData : takeStoreTree(std::move(root));
}


BmItemPtr PlistTypeStore::reformatToQuendleFromStoreClass(const Value &entry, StoreItemConverter storeClass)
{
    return storeClass ? storeClass(entry) : Store::bmItemFromStoreItem(entry);
}

std::vector<Value> PlistTypeStore::childrenWithUppercaseC(const Value &entry)
{
    const Value &kids = entry[childrenKey()];
    return kids.isArray() ? kids.array() : std::vector<Value>();
}

const Value &PlistTypeStore::children(const Value &entry)
{
    return entry[childrenKey()];
}

qsizetype PlistTypeStore::numberOfChildren(const Value &entry)
{
    return entry[childrenKey()].count();
}

void PlistTypeStore::moveToNewPlistParent(Value &entry, Value &newParent)
{
    if (newParent.isNil() || !newParent.isDict())
        return;
    Dict &parent = newParent.mutableDict();
    if (Value *kids = parent.find_value(childrenKey()); kids && kids->isArray())
        kids->mutableArray().push_back(std::move(entry));
    else
        parent.insert(childrenKey(), Value(Array{std::move(entry)}));
}

PlistTypeStore::EntryCheck PlistTypeStore::readStoreItem(const Value &entry, bool atRoot, BmItemPtr *item,
                                                         QString *why) const
{
    const EntryCheck check = checkStoreItem(entry, atRoot, why);
    if (check == EntryCheck::Ok && item)
        *item = reformatToQuendleFromStoreClass(entry, storeItemConverter());
    return check;
}

int PlistTypeStore::readTree(Value &entry, bool atRoot, int depth, bool consume, BmItemPtr *item) const
{
    QString why;
    switch (readStoreItem(entry, atRoot, item, &why)) {
    case EntryCheck::Skip:
        KxLog(3, "%@: skipped an entry that is not read (%@)", className(), why);
        if (item)
            item->reset();
        return 0;
    case EntryCheck::Bad:
        KxLog(1, "%@: malformed entry at depth %d: %@", className(), depth, why);
        return kResultBadData;
    case EntryCheck::Ok:
        break;
    }
    const Value &kids = entry[childrenKey()];
    if (!kids.isNil() && !kids.isArray()) {
        KxLog(1, "%@: \"Children\" is no array at depth %d", className(), depth);
        return kResultBadData;
    }
    if (kids.count() == 0)
        return 0;
    // The children of an entry that makes no item are checked, not converted.
    BmItem *const parent = item ? item->get() : nullptr;
    BmItemList children;
    if (parent)
        children.reserve(size_t(kids.count()));
    const auto readKid = [&](Value &kid) {
        BmItemPtr child;
        const int result = readTree(kid, false, depth + 1, consume, parent ? &child : nullptr);
        if (child)
            children.push_back(std::move(child));
        return result;
    };
    if (consume) {
        for (Value &kid : entry.mutableDict().find_value(childrenKey())->mutableArray()) {
            if (const int result = readKid(kid))
                return result;
            kid = Value();
        }
    } else {
        for (const Value &kid : kids.array()) {
            Value shared = kid;
            if (const int result = readKid(shared))
                return result;
        }
    }
    if (!children.empty())
        parent->setChildren(std::move(children));
    return 0;
}

int PlistTypeStore::readStoreTree(Value &root, bool consume)
{
    if (!root.isDict()) {
        KxLog(1, "%@: the file's root is no dictionary in %@", className(), filePath());
        return kResultBadData;
    }
    const Value &rootChildren = root[childrenKey()];
    if (!rootChildren.isNil() && !rootChildren.isArray()) {
        KxLog(1, "%@: the root's \"Children\" is no array in %@", className(), filePath());
        return kResultBadData;
    }
    const bool rootChildrenAbsent = rootChildren.isNil();
    Array entries;
    Dict attributes;
    if (consume) {
        Dict &rootDict = root.mutableDict();
        if (Value *kids = rootDict.find_value(childrenKey()))
            entries = std::move(kids->mutableArray());
        rootDict.remove(childrenKey());
        attributes = std::move(rootDict);
        root = Value();
    } else {
        entries = rootChildren.array();
        attributes = root.dict();
        attributes.remove(childrenKey());
    }

    // One pass over the root's entries: each is checked and converted in file order, and
    // what the file properties learn is kept aside until the whole file has passed.
    Dict learnt;
    BmItemPtr barItem, menuItem;
    bool haveBar = false, haveMenu = false;
    BmItemList rootItems;
    rootItems.reserve(entries.size());
    Array proxies, proxyPositions;
    qsizetype position = 0;
    for (Value &entry : entries) {
        const RootRole role = roleOfRootEntry(entry, haveBar, haveMenu);
        const bool converted = role != RootRole::Proxy && role != RootRole::Skip;
        BmItemPtr item;
        if (const int result = readTree(entry, true, 1, consume && converted, converted ? &item : nullptr))
            return result;
        switch (role) {
        case RootRole::Proxy:
            proxies.push_back(std::move(entry));  // kept whole
            proxyPositions.push_back(Value(position));
            break;
        case RootRole::Bar:
            haveBar = true;
            barItem = std::move(item);
            learnt.insert(QString::fromLatin1(kPositionBar), Value(position));
            learnt.insert(QString::fromLatin1(kNameBarInFile), entry["Title"]);
            break;
        case RootRole::Menu:
            haveMenu = true;
            menuItem = std::move(item);
            learnt.insert(QString::fromLatin1(kPositionMenu), Value(position));
            learnt.insert(QString::fromLatin1(kNameMenuInFile), entry["Title"]);
            break;
        case RootRole::Ordinary:
            if (item)
                rootItems.push_back(std::move(item));
            break;
        case RootRole::Skip:
            break;
        }
        if (consume && role != RootRole::Proxy)
            entry = Value();
        ++position;
    }

    Dict &properties = mutableFileProperties();
    properties.insert(QString::fromLatin1(kRootAttributes), Value(std::move(attributes)));
    if (rootChildrenAbsent)
        properties.insert(QString::fromLatin1(kRootChildrenAbsent), Value(true));
    for (auto &[key, value] : learnt)
        properties.insert(key, std::move(value));
    if (!proxies.empty()) {
        properties.insert(QString::fromLatin1(kPositionsProxies), Value(std::move(proxyPositions)));
        properties.insert(QString::fromLatin1(kProxyCollections), Value(std::move(proxies)));
    }

    BmItemPtr rootItem = BmItem::bmItemNodeType(BmItem::Root);
    rootItem->setChildren(std::move(rootItems));
    if (const auto doc = bmDoc())
        doc->setTreeWithRoot(rootItem, true, barItem, menuItem, nullptr);
    return 0;
}

namespace {

// The entries of item's children that convert to something, with their items.
std::vector<std::pair<Value, const BmItem *>> convertedChildren(const BmItem &item, const PlistTypeStore &store,
                                                                 PlistTypeStore::ItemToStoreConverter convert)
{
    std::vector<std::pair<Value, const BmItem *>> copies;
    copies.reserve(item.children().size());
    for (const BmItemPtr &kid : item.children()) {
        Value copy = convert(*kid, store);
        if (!copy.isNil())
            copies.emplace_back(std::move(copy), kid.get());
    }
    return copies;
}

// Makes room in parent for children written as they come, as storeTreeOf attaches them: a
// non-empty list it holds already is taken out (its elements come first), and an empty one
// holds the children's place in key order.
Value placeChildren(Dict &parent)
{
    Value existing;
    if (Value *list = parent.find_value(childrenKey()); list && list->isArray() && list->count() > 0)
        existing = std::move(*list);
    parent.insert(childrenKey(), Value(Array{}));
    return existing;
}

}  // namespace

Value PlistTypeStore::storeTreeOf(const BmItem &item, Value entry, ItemToStoreConverter convert) const
{
    if (item.children().empty() || !entry.isDict())
        return entry;  // an item that converts to nothing takes its children with it
    std::vector<std::pair<Value, const BmItem *>> copies = convertedChildren(item, *this, convert);
    if (copies.empty())
        return entry;
    // Attached as moveToNewPlistParent attaches them, all at once, after a list held already.
    Dict &parent = entry.mutableDict();
    Value existing = placeChildren(parent);
    Array list;
    if (existing.isArray())
        list = std::move(existing.mutableArray());
    list.reserve(list.size() + copies.size());
    for (auto &[copy, kid] : copies)
        list.push_back(storeTreeOf(*kid, std::move(copy), convert));
    parent.insert(childrenKey(), Value(std::move(list)));
    return entry;
}

namespace {

// A dictionary whose children go in its key's place, written by writeElements(indent) inside
// the list; without elements, the list is written empty.
template <typename WriteElements>
bool writeXmlOfDict(platform::PlistXmlStream &out, const Dict &parent, int indent, bool hasElements,
                    WriteElements &&writeElements)
{
    if (!out.open(Value::Type::Dict, indent))
        return false;
    for (const auto &[key, value] : parent) {
        out.key(key, indent + 1);
        if (key != childrenKey() || !hasElements) {
            if (!out.value(value, indent + 1))
                return false;
            continue;
        }
        if (!out.open(Value::Type::Array, indent + 1) || !writeElements(indent + 2))
            return false;
        out.close(Value::Type::Array, indent + 1);
    }
    out.close(Value::Type::Dict, indent);
    return true;
}

// What storeTreeOf makes for item, written as it is made: the children are converted before
// their parent is written (an entry whose children all convert to nothing is written as it
// is), and each child's subtree is written by writeKid(kid, entry, indent), in order.
template <typename WriteKid>
bool writeXmlOfEntry(platform::PlistXmlStream &out, const PlistTypeStore &store, const BmItem &item, Value entry,
                     int indent, PlistTypeStore::ItemToStoreConverter convert, WriteKid &&writeKid)
{
    if (item.children().empty() || !entry.isDict())
        return out.value(entry, indent);
    std::vector<std::pair<Value, const BmItem *>> copies = convertedChildren(item, store, convert);
    if (copies.empty())
        return out.value(entry, indent);
    Dict &parent = entry.mutableDict();
    const Value existing = placeChildren(parent);
    return writeXmlOfDict(out, parent, indent, true, [&](int elementIndent) {
        if (existing.isArray()) {
            for (const Value &element : existing.array())
                if (!out.value(element, elementIndent))
                    return false;
        }
        for (auto &[copy, kid] : copies)
            if (!writeKid(*kid, std::move(copy), elementIndent))
                return false;
        return true;
    });
}

// The items of a subtree; the count of each item with children goes into sizes.
size_t countSubtree(const BmItem &item, std::unordered_map<const BmItem *, size_t> &sizes)
{
    const BmItemList &kids = item.children();
    if (kids.empty())
        return 1;
    size_t count = 1;
    for (const BmItemPtr &kid : kids)
        count += countSubtree(*kid, sizes);
    sizes.emplace(&item, count);
    return count;
}

// The size of the pieces of an XML output.
constexpr size_t kXmlPieceBytes = size_t(512) << 10;

}  // namespace

bool PlistTypeStore::writeXmlOfItem(platform::PlistXmlStream &out, const BmItem &item, Value entry, int indent,
                                    ItemToStoreConverter convert) const
{
    return writeXmlOfEntry(out, *this, item, std::move(entry), indent, convert,
                           [&](const BmItem &kid, Value kidEntry, int kidIndent) {
                               return writeXmlOfItem(out, kid, std::move(kidEntry), kidIndent, convert);
                           });
}

bool PlistTypeStore::storeLayoutRestoringAsRead(bool restoringAsRead, StoreLayout *layout)
{
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    const ItemToStoreConverter convert = reformatQuendleToStore();
    if (!root || !convert) {
        KxLog(0, "%@: no tree to write", className());
        return false;
    }
    layout->convert = convert;

    using Element = StoreLayout::Element;
    Element bar, menu;
    std::vector<Element> &kids = layout->elements;
    kids.reserve(root->children().size() + 4);
    for (const BmItemPtr &child : root->children()) {
        Element element{convert(*child, *this), child.get()};
        if (child->isBookmarksBar())
            bar = std::move(element);
        else if (child->isBookmarksMenu())
            menu = std::move(element);
        else if (!element.entry.isNil())
            kids.push_back(std::move(element));
    }

    const Value &properties = fileProperties();
    const Array &proxies = properties[kProxyCollections].array();
    const Value &proxyPositions = properties[kPositionsProxies];
    if (restoringAsRead) {
        std::vector<std::pair<int64_t, Element>> pending;
        const auto addPending = [&pending](Element &element, const Value &recorded) {
            const int64_t position = recorded.isNil() ? 0 : recorded.toInt();
            if (!element.entry.isNil() && position != kPositionNone)
                pending.emplace_back(position, std::move(element));
        };
        addPending(bar, properties[kPositionBar]);
        addPending(menu, properties[kPositionMenu]);
        for (size_t i = 0; i < proxies.size(); ++i)
            pending.emplace_back(proxyPositions.at(qsizetype(i)).toInt(), Element{proxies[i], nullptr});
        std::stable_sort(pending.begin(), pending.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &[position, element] : pending) {
            const int64_t at = std::clamp<int64_t>(position, 0, int64_t(kids.size()));
            kids.insert(kids.begin() + at, std::move(element));
        }
    } else {
        for (const Value &proxy : proxies)
            kids.insert(kids.begin(), Element{proxy, nullptr});
        if (!menu.entry.isNil())
            kids.insert(kids.begin(), std::move(menu));
        if (!bar.entry.isNil())
            kids.insert(kids.begin(), std::move(bar));
    }

    layout->rootAttributes = properties[kRootAttributes].dict();
    layout->writeChildren = !(kids.empty() && properties[kRootChildrenAbsent].toBool());

    // Binary where the file was read so, else XML.
    const int recorded = int(properties[kPlistFormat].toInt());
    if (recorded == int(PlistFormat::OpenStep))
        KxLog(1, "%@: the file was read in the old text form, which cannot be written; writing XML", className());
    layout->format = recorded == int(PlistFormat::Binary) ? PlistFormat::Binary : PlistFormat::Xml;
    if (properties[kPlistDoctype].isString())
        layout->options.doctypePublicId = properties[kPlistDoctype].toString();
    return true;
}

template <typename WriteItem>
bool PlistTypeStore::writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out,
                                      WriteItem &&writeItem) const
{
    out.beginDocument(layout.options);
    Dict root = layout.rootAttributes;
    if (!layout.writeChildren) {
        if (!out.value(Value(root), 0))
            return false;
    } else {
        placeChildren(root);
        const bool written = writeXmlOfDict(out, root, 0, !layout.elements.empty(), [&](int indent) {
            for (const StoreLayout::Element &element : layout.elements)
                if (!(element.item ? writeItem(*element.item, element.entry, indent) : out.value(element.entry, indent)))
                    return false;
            return true;
        });
        if (!written)
            return false;
    }
    out.endDocument();
    return out.error().ok();
}

bool PlistTypeStore::writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out) const
{
    return writeXmlOfLayout(layout, out, [&](const BmItem &item, const Value &entry, int indent) {
        return writeXmlOfItem(out, item, entry, indent, layout.convert);
    });
}

struct PlistTypeStore::BinaryRun {
    platform::PlistBinaryStream &out;
    ItemToStoreConverter convert;
    std::unordered_map<const BmItem *, size_t> sizes;
    size_t budget;

    size_t sizeOf(const BmItem &item) const
    {
        const auto found = sizes.find(&item);
        return found == sizes.end() ? 1 : found->second;
    }
};

namespace {

// The items of a subtree of two thousand items or fewer are made into values before they are
// written: the values of a run of siblings take this many items at most.
constexpr size_t kBinaryRunItems = 2048;

}  // namespace

bool PlistTypeStore::writeBinaryOfChildren(BinaryRun &run, std::vector<std::pair<Value, const BmItem *>> &children,
                                           int level, std::vector<platform::PlistBinaryStream::Id> *ids) const
{
    // A subtree larger than a run is opened; a smaller one is made into values, written whole
    // and let go.
    for (auto &[entry, item] : children) {
        if (item && run.sizeOf(*item) > run.budget) {
            platform::PlistBinaryStream::Id id;
            if (!writeBinaryOfItem(run, *item, std::move(entry), level, &id))
                return false;
            ids->push_back(id);
            continue;
        }
        const Value value = item ? storeTreeOf(*item, std::move(entry), run.convert) : std::move(entry);
        if (!run.out.values(&value, 1, level, ids))
            return false;
    }
    return true;
}

bool PlistTypeStore::writeBinaryOfItem(BinaryRun &run, const BmItem &item, Value entry, int level,
                                       platform::PlistBinaryStream::Id *id) const
{
    // What storeTreeOf makes, met in the order the writer walks it.
    std::vector<std::pair<Value, const BmItem *>> copies;
    if (entry.isDict())
        copies = convertedChildren(item, *this, run.convert);
    if (copies.empty()) {
        std::vector<platform::PlistBinaryStream::Id> ids;
        const bool ok = run.out.values(&entry, 1, level, &ids);
        if (ok)
            *id = ids.front();
        return ok;
    }
    Dict &parent = entry.mutableDict();
    std::vector<std::pair<Value, const BmItem *>> elements;
    if (const Value existing = placeChildren(parent); existing.isArray())
        for (const Value &element : existing.array())
            elements.emplace_back(element, nullptr);
    std::move(copies.begin(), copies.end(), std::back_inserter(elements));
    copies = {};
    return writeBinaryOfDict(run, parent, elements, level, id);
}

bool PlistTypeStore::writeBinaryOfDict(BinaryRun &run, const Dict &parent,
                                       std::vector<std::pair<Value, const BmItem *>> &elements, int level,
                                       platform::PlistBinaryStream::Id *id) const
{
    // The dictionary's keys, then its values, the children in their key's place, then itself.
    std::vector<platform::PlistBinaryStream::Id> refs;
    refs.reserve(size_t(parent.size()) * 2);
    for (const auto &[key, value] : parent) {
        platform::PlistBinaryStream::Id keyId;
        if (!run.out.key(key, &keyId))
            return false;
        refs.push_back(keyId);
    }
    for (const auto &[key, value] : parent) {
        if (key != childrenKey()) {
            if (!run.out.values(&value, 1, level + 1, &refs))
                return false;
            continue;
        }
        std::vector<platform::PlistBinaryStream::Id> children;
        children.reserve(elements.size());
        platform::PlistBinaryStream::Id listId;
        if (!writeBinaryOfChildren(run, elements, level + 2, &children)
            || !run.out.container(Value::Type::Array, children, level + 1, &listId))
            return false;
        refs.push_back(listId);
    }
    return run.out.container(Value::Type::Dict, refs, level, id);
}

bool PlistTypeStore::writeBinaryOfLayout(const StoreLayout &layout, platform::PlistBinaryStream &out) const
{
    BinaryRun run{out, layout.convert, {}, kBinaryRunItems};
    std::vector<std::pair<Value, const BmItem *>> elements;
    elements.reserve(layout.elements.size());
    for (const StoreLayout::Element &element : layout.elements) {
        if (element.item)
            countSubtree(*element.item, run.sizes);
        elements.emplace_back(element.entry, element.item);
    }
    Dict root = layout.rootAttributes;
    platform::PlistBinaryStream::Id top;
    if (!layout.writeChildren) {
        std::vector<platform::PlistBinaryStream::Id> ids;
        const Value whole(root);
        if (!out.values(&whole, 1, 0, &ids))
            return false;
        top = ids.front();
    } else {
        placeChildren(root);
        if (!writeBinaryOfDict(run, root, elements, 0, &top))
            return false;
    }
    return out.finish(top);
}

QByteArray PlistTypeStore::storeDataFromTreeRestoringAsRead(bool restoringAsRead)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return {};
    platform::PlistError error;
    QByteArray data;
    if (layout.format == PlistFormat::Binary) {
        platform::PlistBinaryStream out;
        if (writeBinaryOfLayout(layout, out))
            data = out.take();
        error = out.error();
    } else {
        platform::PlistXmlStream out;
        if (writeXmlOfLayout(layout, out))
            data = out.take();
        error = out.error();
    }
    if (!error.ok()) {
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
        return {};
    }
    return data;
}

bool PlistTypeStore::writeStoreDataFromTree(bool restoringAsRead, const platform::PlistPieceSink &sink)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return false;
    bool ok;
    platform::PlistError error;
    if (layout.format == PlistFormat::Binary) {
        platform::PlistBinaryStream out(sink);
        ok = writeBinaryOfLayout(layout, out);
        error = out.error();
    } else {
        platform::PlistXmlStream out(sink, kXmlPieceBytes);
        ok = writeXmlOfLayout(layout, out);
        ok = out.finish() && ok;
        error = out.error();
    }
    // A sink that stops taking pieces (a comparison that found a difference) is no fault.
    if (!ok && error.code != platform::PlistError::Stopped)
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
    return ok;
}

bool PlistTypeStore::writesBackIdentically(const QByteArray &bytes)
{
    qsizetype at = 0;
    const bool made = writeStoreDataFromTree(true, [&](QByteArray &piece) {
        if (piece.size() > bytes.size() - at
            || std::memcmp(piece.constData(), bytes.constData() + at, size_t(piece.size())) != 0)
            return false;
        at += piece.size();
        return true;
    });
    return made && at == bytes.size();
}
