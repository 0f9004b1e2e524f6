// PlistTypeStore: parsing the file and reading its values into the document's tree. The
// writing of the tree back lies in PlistTypeStoreWriting.cpp.
#include "app/stores/PlistTypeStore.h"

#include "framework/KxLog.h"

#include <algorithm>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

const QString &PlistTypeStore::childrenKey()
{
    static const QString key = QString::fromLatin1(kChildren);
    return key;
}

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
    properties.insert(QString::fromLatin1(kPlistBinaryLayout),
                      info.format == platform::PlistFormat::Binary ? info.binaryLayout.toValue() : Value());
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
