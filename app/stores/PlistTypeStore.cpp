#include "app/stores/PlistTypeStore.h"

#include "framework/KxLog.h"

#include <algorithm>
#include <iterator>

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

int PlistTypeStore::setTreeFromPlistDataReleasing(QByteArray &data)
{
    Value root = parsePlistData(data);
    data = QByteArray();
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

Value PlistTypeStore::storeTreeOf(const BmItem &item, Value entry, ItemToStoreConverter convert) const
{
    const BmItemList &kids = item.children();
    if (kids.empty() || !entry.isDict())
        return entry;  // an item that converts to nothing takes its children with it
    Array copies;
    copies.reserve(kids.size());
    for (const BmItemPtr &kid : kids) {
        Value copy = convert(*kid, *this);
        if (!copy.isNil())
            copies.push_back(storeTreeOf(*kid, std::move(copy), convert));
    }
    if (copies.empty())
        return entry;
    // Attached as moveToNewPlistParent attaches them, all at once.
    Dict &parent = entry.mutableDict();
    Value *list = parent.find_value(childrenKey());
    if (list && list->isArray() && list->count() > 0) {
        Array &existing = list->mutableArray();
        existing.insert(existing.end(), std::make_move_iterator(copies.begin()),
                        std::make_move_iterator(copies.end()));
    } else {
        parent.insert(childrenKey(), Value(std::move(copies)));
    }
    return entry;
}

bool PlistTypeStore::writeXmlOfItem(platform::PlistXmlStream &out, const BmItem &item, Value entry, int indent,
                                    ItemToStoreConverter convert) const
{
    // What storeTreeOf makes, written as it is made: the children are converted before their
    // parent is written (an entry whose children all convert to nothing is written as it is),
    // and each is written, and let go, before the next.
    const BmItemList &kids = item.children();
    if (kids.empty() || !entry.isDict())
        return out.value(entry, indent);
    std::vector<std::pair<Value, const BmItem *>> copies;
    copies.reserve(kids.size());
    for (const BmItemPtr &kid : kids) {
        Value copy = convert(*kid, *this);
        if (!copy.isNil())
            copies.emplace_back(std::move(copy), kid.get());
    }
    if (copies.empty())
        return out.value(entry, indent);
    Dict &parent = entry.mutableDict();
    Value existing;
    if (Value *list = parent.find_value(childrenKey()); list && list->isArray() && list->count() > 0)
        existing = std::move(*list);
    parent.insert(childrenKey(), Value(Array{}));  // holds the children's place in key order
    if (!out.open(Value::Type::Dict, indent))
        return false;
    for (const auto &[key, value] : std::as_const(parent)) {
        out.key(key, indent + 1);
        if (key != childrenKey()) {
            if (!out.value(value, indent + 1))
                return false;
            continue;
        }
        if (!out.open(Value::Type::Array, indent + 1))
            return false;
        if (existing.isArray()) {
            for (const Value &element : existing.array())
                if (!out.value(element, indent + 2))
                    return false;
        }
        for (auto &[copy, kid] : copies)
            if (!writeXmlOfItem(out, *kid, std::move(copy), indent + 2, convert))
                return false;
        out.close(Value::Type::Array, indent + 1);
    }
    out.close(Value::Type::Dict, indent);
    return true;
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

Value PlistTypeStore::storeTreeOfLayout(StoreLayout &layout, const PlistTypeStore &store)
{
    Dict rootDict = std::move(layout.rootAttributes);
    if (layout.writeChildren) {
        Array kids;
        kids.reserve(layout.elements.size());
        for (StoreLayout::Element &element : layout.elements)
            kids.push_back(element.item ? store.storeTreeOf(*element.item, std::move(element.entry), layout.convert)
                                        : std::move(element.entry));
        rootDict.insert(childrenKey(), Value(std::move(kids)));
    }
    return Value(std::move(rootDict));
}

bool PlistTypeStore::writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out) const
{
    out.beginDocument(layout.options);
    if (!layout.writeChildren) {
        if (!out.value(Value(layout.rootAttributes), 0))
            return false;
    } else {
        Dict root = layout.rootAttributes;
        root.insert(childrenKey(), Value(Array{}));  // holds the children's place in key order
        if (!out.open(Value::Type::Dict, 0))
            return false;
        for (const auto &[key, value] : std::as_const(root)) {
            out.key(key, 1);
            if (key != childrenKey() || layout.elements.empty()) {
                if (!out.value(value, 1))
                    return false;
                continue;
            }
            if (!out.open(Value::Type::Array, 1))
                return false;
            for (const StoreLayout::Element &element : layout.elements) {
                const bool written = element.item ? writeXmlOfItem(out, *element.item, element.entry, 2, layout.convert)
                                                  : out.value(element.entry, 2);
                if (!written)
                    return false;
            }
            out.close(Value::Type::Array, 1);
        }
        out.close(Value::Type::Dict, 0);
    }
    out.endDocument();
    return out.error().ok();
}

QByteArray PlistTypeStore::storeDataFromTreeRestoringAsRead(bool restoringAsRead)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return {};
    platform::PlistError error;
    QByteArray data;
    if (layout.format == PlistFormat::Binary) {
        data = PropertyList::writeBinary(storeTreeOfLayout(layout, *this), &error);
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

bool PlistTypeStore::writeStoreDataFromTree(bool restoringAsRead, const platform::PlistPieceSink &sink, Value *tree)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return false;
    bool ok;
    platform::PlistError error;
    if (layout.format == PlistFormat::Binary) {
        // The binary form numbers every object before it writes one: its tree is made whole.
        Value written = storeTreeOfLayout(layout, *this);
        ok = PropertyList::writeBinary(written, sink, &error);
        if (tree)
            *tree = std::move(written);
    } else {
        platform::PlistXmlStream out(sink);
        ok = writeXmlOfLayout(layout, out);
        ok = out.finish() && ok;
        error = out.error();
    }
    // A sink that stops taking pieces (a comparison that found a difference) is no fault.
    if (!ok && error.code != platform::PlistError::Stopped)
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
    return ok;
}
