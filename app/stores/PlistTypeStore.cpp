#include "app/stores/PlistTypeStore.h"

#include "framework/KxLog.h"
#include "framework/KxTreeTransformer.h"

#include <algorithm>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::PropertyList;
using platform::Value;

PlistTypeStore::ItemToStoreConverter PlistTypeStore::reformatQuendleToStore() const
{
    KxLog(0, "Forgot to override reformatQuendleToStore?");
    return nullptr;
}

int PlistTypeStore::setTreeFromStoreTree(const Value &)
{
    return 0;
}

int PlistTypeStore::setTreeFromPlistData(const QByteArray &data)
{
    platform::PlistReadInfo info;
    platform::PlistError error;
    const Value root = PropertyList::read(data, &info, &error);
    return setTreeFromParsedPlist(root, info, error);
}

int PlistTypeStore::setTreeFromPlistDataReleasing(QByteArray &data)
{
    platform::PlistReadInfo info;
    platform::PlistError error;
    const Value root = PropertyList::read(data, &info, &error);
    data = QByteArray();
    return setTreeFromParsedPlist(root, info, error);
}

int PlistTypeStore::setTreeFromParsedPlist(const Value &root, const platform::PlistReadInfo &info,
                                           const platform::PlistError &error)
{
    if (!error.ok() || root.isNil()) {
        KxLog(1, "%@: not a property list (%@) in %@", className(), error.message, filePath());
        return kResultBadData;
    }
    Dict &properties = mutableFileProperties();
    properties.insert(QString::fromLatin1(kPlistFormat), Value(int(info.format)));
    properties.insert(QString::fromLatin1(kPlistDoctype),
                      info.doctypePublicId.isEmpty() ? Value() : Value(info.doctypePublicId));
    return setTreeFromStoreTree(root);
}

BmItemPtr PlistTypeStore::reformatToQuendleFromStoreClass(const Value &entry, StoreItemConverter storeClass)
{
    return storeClass ? storeClass(entry) : Store::bmItemFromStoreItem(entry);
}

std::vector<Value> PlistTypeStore::childrenWithUppercaseC(const Value &entry)
{
    const Value &kids = entry[kChildren];
    return kids.isArray() ? kids.array() : std::vector<Value>();
}

const Value &PlistTypeStore::children(const Value &entry)
{
    return entry[kChildren];
}

qsizetype PlistTypeStore::numberOfChildren(const Value &entry)
{
    return entry[kChildren].count();
}

void PlistTypeStore::moveToNewPlistParent(Value &entry, Value &newParent)
{
    if (newParent.isNil() || !newParent.isDict())
        return;
    Dict &parent = newParent.mutableDict();
    const QString key = QString::fromLatin1(kChildren);
    if (Value *kids = parent.find_value(key); kids && kids->isArray())
        kids->mutableArray().push_back(std::move(entry));
    else
        parent.insert(key, Value(Array{std::move(entry)}));
}

int PlistTypeStore::checkTree(const Value &entry, bool atRoot, int depth) const
{
    QString why;
    switch (checkStoreItem(entry, atRoot, &why)) {
    case EntryCheck::Skip:
        KxLog(3, "%@: skipped an entry that is not read (%@)", className(), why);
        return 0;
    case EntryCheck::Bad:
        KxLog(1, "%@: malformed entry at depth %d: %@", className(), depth, why);
        return kResultBadData;
    case EntryCheck::Ok:
        break;
    }
    const Value &kids = entry[kChildren];
    if (!kids.isNil() && !kids.isArray()) {
        KxLog(1, "%@: \"Children\" is no array at depth %d", className(), depth);
        return kResultBadData;
    }
    for (const Value &kid : kids.array())
        if (const int result = checkTree(kid, false, depth + 1))
            return result;
    return 0;
}

int PlistTypeStore::readStoreTree(const Value &root)
{
    if (!root.isDict()) {
        KxLog(1, "%@: the file's root is no dictionary in %@", className(), filePath());
        return kResultBadData;
    }
    const Value &rootChildren = root[kChildren];
    if (!rootChildren.isNil() && !rootChildren.isArray()) {
        KxLog(1, "%@: the root's \"Children\" is no array in %@", className(), filePath());
        return kResultBadData;
    }
    for (const Value &entry : rootChildren.array())
        if (const int result = checkTree(entry, true, 1))
            return result;

    Dict &properties = mutableFileProperties();
    Dict attributes = root.dict();
    attributes.remove(QString::fromLatin1(kChildren));
    properties.insert(QString::fromLatin1(kRootAttributes), Value(std::move(attributes)));
    if (rootChildren.isNil())
        properties.insert(QString::fromLatin1(kRootChildrenAbsent), Value(true));

    Value bar, menu;
    std::vector<Value> ordinary;
    Array proxies, proxyPositions;
    qsizetype position = 0;
    for (const Value &entry : rootChildren.array()) {
        switch (roleOfRootEntry(entry, !bar.isNil(), !menu.isNil())) {
        case RootRole::Proxy:
            proxies.push_back(entry);
            proxyPositions.push_back(Value(position));
            break;
        case RootRole::Bar:
            bar = entry;
            properties.insert(QString::fromLatin1(kPositionBar), Value(position));
            properties.insert(QString::fromLatin1(kNameBarInFile), entry["Title"]);
            break;
        case RootRole::Menu:
            menu = entry;
            properties.insert(QString::fromLatin1(kPositionMenu), Value(position));
            properties.insert(QString::fromLatin1(kNameMenuInFile), entry["Title"]);
            break;
        case RootRole::Ordinary:
            ordinary.push_back(entry);
            break;
        case RootRole::Skip:
            break;
        }
        ++position;
    }
    if (!proxies.empty()) {
        properties.insert(QString::fromLatin1(kPositionsProxies), Value(std::move(proxyPositions)));
        properties.insert(QString::fromLatin1(kProxyCollections), Value(std::move(proxies)));
    }

    const KxTreeTransformer<Value, BmItemPtr, StoreItemConverter> transformer(
        [](const Value &entry, const StoreItemConverter *storeClass) {
            return reformatToQuendleFromStoreClass(entry, storeClass ? *storeClass : nullptr);
        },
        childrenWithUppercaseC,
        [](BmItemPtr &child, BmItemPtr &parent) {
            if (parent)
                child->setToQuendleParent(parent);
        },
        storeItemConverter());

    BmItemPtr rootItem = BmItem::bmItemNodeType(BmItem::Root);
    const BmItemPtr barItem = transformer.deepTransformedCopyOf(bar);
    const BmItemPtr menuItem = transformer.deepTransformedCopyOf(menu);
    BmItemList rootItems;
    rootItems.reserve(ordinary.size());
    for (const Value &entry : ordinary)
        if (BmItemPtr item = transformer.deepTransformedCopyOf(entry))
            rootItems.push_back(std::move(item));
    rootItem->setChildren(std::move(rootItems));

    if (const auto doc = bmDoc())
        doc->setTreeWithRoot(rootItem, true, barItem, menuItem, nullptr);
    return 0;
}

QByteArray PlistTypeStore::storeDataFromTreeRestoringAsRead(bool restoringAsRead)
{
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    const ItemToStoreConverter convert = reformatQuendleToStore();
    if (!root || !convert) {
        KxLog(0, "%@: no tree to write", className());
        return {};
    }

    const KxTreeTransformer<BmItemPtr, Value, const PlistTypeStore *> transformer(
        [convert](const BmItemPtr &item, const PlistTypeStore *const *store) { return convert(*item, **store); },
        [](const BmItemPtr &item) { return item->children(); },
        [](Value &child, Value &parent) { moveToNewPlistParent(child, parent); }, this);

    Value barCopy, menuCopy;
    Array kids;
    kids.reserve(root->children().size() + 4);
    for (const BmItemPtr &child : root->children()) {
        Value copy = transformer.deepTransformedCopyOf(child);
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
        const auto addPending = [&pending](const Value &copy, const Value &recorded) {
            const int64_t position = recorded.isNil() ? 0 : recorded.toInt();
            if (!copy.isNil() && position != kPositionNone)
                pending.emplace_back(position, copy);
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
        rootDict.insert(QString::fromLatin1(kChildren), Value(std::move(kids)));

    PlistFormat format = PlistFormat::Xml;
    const Value &recorded = properties[kPlistFormat];
    if (recorded.isNumber())
        format = PlistFormat(recorded.toInt());
    if (format == PlistFormat::OpenStep) {
        KxLog(1, "%@: the file was read in the old text form, which cannot be written; writing XML", className());
        format = PlistFormat::Xml;
    } else if (format != PlistFormat::Binary) {
        format = PlistFormat::Xml;
    }
    platform::PlistXmlOptions options;
    if (properties[kPlistDoctype].isString())
        options.doctypePublicId = properties[kPlistDoctype].toString();
    platform::PlistError error;
    QByteArray data = PropertyList::write(Value(std::move(rootDict)), format, options, &error);
    if (!error.ok()) {
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
        return {};
    }
    return data;
}
