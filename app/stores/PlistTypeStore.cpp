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

Value PlistTypeStore::storeTreeOf(const BmItem &item, ItemToStoreConverter convert) const
{
    Value entry = convert(item, *this);
    const BmItemList &kids = item.children();
    if (kids.empty() || !entry.isDict())
        return entry;  // an item that converts to nothing takes its children with it
    Array copies;
    copies.reserve(kids.size());
    for (const BmItemPtr &kid : kids) {
        Value copy = storeTreeOf(*kid, convert);
        if (!copy.isNil())
            copies.push_back(std::move(copy));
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

Value PlistTypeStore::storeTreeRestoringAsRead(bool restoringAsRead, PlistFormat *format,
                                               platform::PlistXmlOptions *options)
{
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    const ItemToStoreConverter convert = reformatQuendleToStore();
    if (!root || !convert) {
        KxLog(0, "%@: no tree to write", className());
        return Value();
    }

    Value barCopy, menuCopy;
    Array kids;
    kids.reserve(root->children().size() + 4);
    for (const BmItemPtr &child : root->children()) {
        Value copy = storeTreeOf(*child, convert);
        if (child->isBookmarksBar())
            barCopy = std::move(copy);
        else if (child->isBookmarksMenu())
            menuCopy = std::move(copy);
        else if (!copy.isNil())
            kids.push_back(std::move(copy));
    }

    const Value &properties = fileProperties();
    const Array &proxies = properties[kProxyCollections].array();
    const Value &proxyPositions = properties[kPositionsProxies];
    if (restoringAsRead) {
        std::vector<std::pair<int64_t, Value>> pending;
        const auto addPending = [&pending](Value &copy, const Value &recorded) {
            const int64_t position = recorded.isNil() ? 0 : recorded.toInt();
            if (!copy.isNil() && position != kPositionNone)
                pending.emplace_back(position, std::move(copy));
        };
        addPending(barCopy, properties[kPositionBar]);
        addPending(menuCopy, properties[kPositionMenu]);
        for (size_t i = 0; i < proxies.size(); ++i)
            pending.emplace_back(proxyPositions.at(qsizetype(i)).toInt(), proxies[i]);
        std::stable_sort(pending.begin(), pending.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &[position, element] : pending) {
            const int64_t at = std::clamp<int64_t>(position, 0, int64_t(kids.size()));
            kids.insert(kids.begin() + at, std::move(element));
        }
    } else {
        for (const Value &proxy : proxies)
            kids.insert(kids.begin(), proxy);
        if (!menuCopy.isNil())
            kids.insert(kids.begin(), std::move(menuCopy));
        if (!barCopy.isNil())
            kids.insert(kids.begin(), std::move(barCopy));
    }

    Dict rootDict = properties[kRootAttributes].dict();
    if (!(kids.empty() && properties[kRootChildrenAbsent].toBool()))
        rootDict.insert(childrenKey(), Value(std::move(kids)));

    // Binary where the file was read so, else XML.
    const int recorded = int(properties[kPlistFormat].toInt());
    if (recorded == int(PlistFormat::OpenStep))
        KxLog(1, "%@: the file was read in the old text form, which cannot be written; writing XML", className());
    *format = recorded == int(PlistFormat::Binary) ? PlistFormat::Binary : PlistFormat::Xml;
    if (properties[kPlistDoctype].isString())
        options->doctypePublicId = properties[kPlistDoctype].toString();
    return Value(std::move(rootDict));
}

QByteArray PlistTypeStore::storeDataFromTreeRestoringAsRead(bool restoringAsRead)
{
    PlistFormat format;
    platform::PlistXmlOptions options;
    Value written = storeTreeRestoringAsRead(restoringAsRead, &format, &options);
    if (written.isNil())
        return {};
    platform::PlistError error;
    QByteArray data = PropertyList::write(written, format, options, &error);
    if (!error.ok()) {
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
        return {};
    }
    return data;
}

bool PlistTypeStore::writeStoreDataFromTree(bool restoringAsRead, const platform::PlistPieceSink &sink, Value *tree)
{
    PlistFormat format;
    platform::PlistXmlOptions options;
    Value written = storeTreeRestoringAsRead(restoringAsRead, &format, &options);
    if (written.isNil())
        return false;
    platform::PlistError error;
    const bool ok = format == PlistFormat::Binary ? PropertyList::writeBinary(written, sink, &error)
                                                  : PropertyList::writeXml(written, options, sink, &error);
    if (tree)
        *tree = std::move(written);
    // A sink that stops taking pieces (a comparison that found a difference) is no fault.
    if (!ok && error.code != platform::PlistError::Stopped)
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
    return ok;
}
