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

// Gathers what the root's entries make, so that a malformed entry late in the file leaves the
// document's tree as it was; installTree hands it all over at the end. The position counts proxies
// and skipped entries too, so it is an index into the file's own list: for a proxy, the bar, a
// bookmark and the menu, the proxy gets 0, the bar 1 and the menu 3.
struct PlistTypeStore::RootEntries {
    Dict learnt;
    BmItemPtr bar, menu;
    bool haveBar = false, haveMenu = false;
    BmItemList items;
    Array proxies, proxyPositions;
    qsizetype position = 0;

    // The next entry of the root's list, of the given role, with its item (converted already).
    void take(Value &entry, RootRole role, BmItemPtr &&item)
    {
        switch (role) {
        case RootRole::Proxy:
            proxies.push_back(std::move(entry));  // kept whole
            proxyPositions.push_back(Value(position));
            break;
        case RootRole::Bar:
            // Set even when the entry made no item, because roleOfRootEntry is told that a bar was
            // met, not that one was built.
            haveBar = true;
            bar = std::move(item);
            learnt.insert(QString::fromLatin1(kPositionBar), Value(position));
            // The title comes from the entry itself, so a caller may clear the entry after this
            // call but not before.
            learnt.insert(QString::fromLatin1(kNameBarInFile), entry["Title"]);
            break;
        case RootRole::Menu:
            haveMenu = true;
            menu = std::move(item);
            learnt.insert(QString::fromLatin1(kPositionMenu), Value(position));
            learnt.insert(QString::fromLatin1(kNameMenuInFile), entry["Title"]);
            break;
        case RootRole::Ordinary:
            // The item is null when the entry was skipped or its converter made nothing; the
            // position still moves on.
            if (item)
                items.push_back(std::move(item));
            break;
        case RootRole::Skip:
            break;
        }
        ++position;
    }
};

int PlistTypeStore::setTreeFromStoreTree(const Value &root)
{
    // The shared reader takes a reference it may change, so it gets a copy, and consume is false
    // to leave the caller's values whole.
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
    // Set on each successful parse, with nil when the file names no DOCTYPE; the binary layout
    // below is likewise nil for other formats.
    properties.insert(QString::fromLatin1(kPlistDoctype),
                      info.doctypePublicId.isEmpty() ? Value() : Value(info.doctypePublicId));
    properties.insert(QString::fromLatin1(kPlistBinaryLayout),
                      info.format == platform::PlistFormat::Binary ? info.binaryLayout.toValue() : Value());
    return root;
}

// Tries the reading a list at a time first. When that gives up it has changed nothing, so the
// whole reading can start again from the same bytes and its result and logs are the ones that
// count. Other formats go straight to the whole reading.
int PlistTypeStore::setTreeFromPlistData(const QByteArray &data)
{
    const PlistFormat format = PropertyList::sniff(data);
    if ((format == PlistFormat::Xml || format == PlistFormat::Binary) && readTreeAsHandedOver(data, format))
        return 0;
    Value root = parsePlistData(data);
    // The parsed root is held by nobody else here, which is what the consuming reading requires.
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

// Moves entry to the end of the parent's list, leaving entry moved from. A parent that is nil or
// no dictionary leaves entry untouched. Where the parent has no list, or something other than an
// array in its place, a new array holding just this entry is put there.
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

// Checks an entry, converts it if item is given, then does the same for its children depth first
// and attaches them last. A null item means check only. A skipped entry gives 0 and its children
// are not looked at, while one malformed entry at any depth reached ends the whole reading with
// kResultBadData.
int PlistTypeStore::readTree(Value &entry, bool atRoot, int depth, bool consume, BmItemPtr *item) const
{
    QString why;
    switch (readStoreItem(entry, atRoot, item, &why)) {
    case EntryCheck::Skip:
        KxLog(3, "%@: skipped an entry that is not read (%@)", className(), why);
        // A subclass's readStoreItem may have left something here before deciding to skip; the
        // null tells the caller to drop the entry.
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
    // Leaves early for an absent or empty list, so the code below can count on the key being there
    // with an array.
    if (kids.count() == 0)
        return 0;
    // The children of an entry that makes no item are checked, not converted.
    BmItem *const parent = item ? item->get() : nullptr;
    BmItemList children;
    if (parent)
        children.reserve(size_t(kids.count()));
    const auto readKid = [&](Value &kid) {
        BmItemPtr child;
        // Without a parent item the children get no place for theirs either, so the whole subtree
        // below is checked without being converted.
        const int result = readTree(kid, false, depth + 1, consume, parent ? &child : nullptr);
        // A skipped child leaves no gap: of three children with the middle one skipped, the parent
        // gets the first and third, in that order.
        if (child)
            children.push_back(std::move(child));
        return result;
    };
    if (consume) {
        for (Value &kid : entry.mutableDict().find_value(childrenKey())->mutableArray()) {
            if (const int result = readKid(kid))
                return result;
            // Each child's values are let go as soon as its item exists, so values and items do
            // not pile up side by side.
            kid = Value();
        }
    } else {
        for (const Value &kid : kids.array()) {
            Value shared = kid;
            if (const int result = readKid(shared))
                return result;
        }
    }
    // The list can be non-empty only when parent is set, since children are converted only then;
    // hence no test of parent.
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
    // Noted now because rootChildren refers into root, which the consuming branch takes apart.
    const bool rootChildrenAbsent = rootChildren.isNil();
    Array entries;
    Dict attributes;
    if (consume) {
        Dict &rootDict = root.mutableDict();
        if (Value *kids = rootDict.find_value(childrenKey()))
            entries = std::move(kids->mutableArray());
        // The other keys are kept as the root's attributes; the list must not be among them, since
        // its entries live on in the tree and in the proxy collections.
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
    RootEntries taken;
    taken.items.reserve(entries.size());
    for (Value &entry : entries) {
        const RootRole role = roleOfRootEntry(entry, taken.haveBar, taken.haveMenu);
        const bool converted = role != RootRole::Proxy && role != RootRole::Skip;
        BmItemPtr item;
        // A proxy is checked like the rest, but not consumed: take keeps it whole, and consuming
        // would have emptied its children first.
        if (const int result = readTree(entry, true, 1, consume && converted, converted ? &item : nullptr))
            return result;
        taken.take(entry, role, std::move(item));
        // A proxy has already been moved into taken; the values of the other entries are no longer
        // needed.
        if (consume && role != RootRole::Proxy)
            entry = Value();
    }
    installTree(std::move(attributes), rootChildrenAbsent, std::move(taken));
    return 0;
}

void PlistTypeStore::installTree(Dict &&attributes, bool rootChildrenAbsent, RootEntries &&entries)
{
    Dict &properties = mutableFileProperties();
    properties.insert(QString::fromLatin1(kRootAttributes), Value(std::move(attributes)));
    if (rootChildrenAbsent)
        properties.insert(QString::fromLatin1(kRootChildrenAbsent), Value(true));
    for (auto &[key, value] : entries.learnt)
        properties.insert(key, std::move(value));
    if (!entries.proxies.empty()) {
        properties.insert(QString::fromLatin1(kPositionsProxies), Value(std::move(entries.proxyPositions)));
        properties.insert(QString::fromLatin1(kProxyCollections), Value(std::move(entries.proxies)));
    }

    BmItemPtr rootItem = BmItem::bmItemNodeType(BmItem::Root);
    // The bar and menu are not among these children. The document receives them as separate
    // arguments, null where the file gave none.
    rootItem->setChildren(std::move(entries.items));
    if (const auto doc = bmDoc())
        doc->setTreeWithRoot(rootItem, true, entries.bar, entries.menu, nullptr);
}

// For a root list holding one folder with bookmarks a and b, the calls run: begin, begin, element
// a, element b, end with 2, element folder, end with 1. The bookmarks wait in the inner List, move
// to ended when it closes, and become the folder's children when the folder arrives.
bool PlistTypeStore::readTreeAsHandedOver(const QByteArray &data, PlistFormat format)
{
    // The reader hands over each list's elements in order, each once read whole (the list it
    // holds handed over just before it, the null marker in its place), then the list's end:
    // the items are made bottom up, each list's items waiting for the entry that holds them.
    struct List {
        BmItemList items;
        qsizetype count = 0;
    };
    std::vector<List> lists;  // the lists being read, innermost last
    BmItemList ended;         // the items of the list that ended last, for the entry holding it
    qsizetype endedCount = 0;
    // True from a list's end until the entry holding it arrives. Another begin or end in between
    // means the list went unclaimed, and the reading is given up.
    bool justEnded = false;
    RootEntries taken;
    std::vector<QString> skipped;
    static const Value kEmptyList{Array{}};

    platform::PlistListSink sink;
    sink.begin = [&] {
        if (justEnded)
            return false;  // a list that no entry took
        lists.emplace_back();
        return true;
    };
    sink.end = [&](qsizetype count) {
        if (justEnded || lists.empty() || lists.back().count != count)
            return false;
        ended = std::move(lists.back().items);
        endedCount = count;
        lists.pop_back();
        justEnded = true;
        return true;
    };
    sink.element = [&](Value &&entry) {
        if (lists.empty())
            return false;
        // An entry holds the list that ended just before it, in whose place it has the null
        // marker; an entry holding anything else there is left to the whole reading.
        Value *place = entry.isDict() ? entry.mutableDict().find_value(childrenKey()) : nullptr;
        const bool holdsList = justEnded;
        justEnded = false;
        // Two cases pass: a list has just ended and the null marker stands in its place, or no
        // list ended and the entry has no such key. A string there, or a null of the file's own,
        // fails.
        if (holdsList != (place && place->isNull()) || (place && !holdsList))
            return false;
        BmItemList kids = holdsList ? std::move(ended) : BmItemList();
        if (holdsList)
            *place = kEmptyList;  // as the converters see an entry's list: there, and an array
        List &list = lists.back();
        // Counted before the entry can be skipped, because end compares this with the number of
        // all elements in the list.
        ++list.count;
        const bool atRoot = lists.size() == 1;
        // Roles apply to the root's direct entries; anything deeper is converted as ordinary.
        const RootRole role = atRoot ? roleOfRootEntry(entry, taken.haveBar, taken.haveMenu) : RootRole::Ordinary;
        const bool converted = role != RootRole::Proxy && role != RootRole::Skip;
        // An entry kept whole keeps its list as read, which is gone.
        if (!converted && holdsList && endedCount > 0)
            return false;
        BmItemPtr item;
        QString why;
        switch (readStoreItem(entry, atRoot, converted ? &item : nullptr, &why)) {
        case EntryCheck::Bad:
            return false;
        // The children of a skipped entry came first and were checked already. Had one been
        // malformed, this reading would have given up, and the whole reading, which does not look
        // below a skipped entry, would decide.
        case EntryCheck::Skip:
            skipped.push_back(why);
            item.reset();
            break;
        case EntryCheck::Ok:
            // An entry that makes no item lets its children go (they were checked already).
            if (item && !kids.empty())
                item->setChildren(std::move(kids));
            break;
        }
        // Root entries go to taken instead of the list's items, so the outermost list ends with
        // none waiting.
        if (atRoot)
            taken.take(entry, role, std::move(item));
        else if (item)
            list.items.push_back(std::move(item));
        return true;
    };

    platform::PlistReadInfo info;
    platform::PlistError error;
    Value root = format == PlistFormat::Binary
        ? PropertyList::readBinaryHandingOverLists(data, childrenKey(), sink, &error, &info)
        : PropertyList::readXmlHandingOverLists(data, childrenKey(), sink, &error, &info);
    // A list still open here was begun but not ended, so the items are incomplete.
    if (!error.ok() || !root.isDict() || !lists.empty())
        return false;
    Dict attributes = std::move(root.mutableDict());
    const Value *rootList = attributes.find_value(childrenKey());
    // With the key present, it must hold the null marker and a list must just have ended; with it
    // absent, no list may be left over.
    if (rootList ? !(rootList->isNull() && justEnded) : justEnded)
        return false;  // the root's list not handed over: no array, or another list
    const bool rootChildrenAbsent = !rootList;
    attributes.remove(childrenKey());

    // Held back until nothing can fail any more; otherwise the whole reading would log the same
    // skips again.
    for (const QString &why : skipped)
        KxLog(3, "%@: skipped an entry that is not read (%@)", className(), why);
    // The first change to the store comes here, after the last way to return false, which is what
    // lets the caller fall back.
    Dict &properties = mutableFileProperties();
    properties.insert(QString::fromLatin1(kPlistFormat), Value(int(info.format)));
    properties.insert(QString::fromLatin1(kPlistDoctype),
                      info.doctypePublicId.isEmpty() ? Value() : Value(info.doctypePublicId));
    properties.insert(QString::fromLatin1(kPlistBinaryLayout),
                      info.format == PlistFormat::Binary ? info.binaryLayout.toValue() : Value());
    installTree(std::move(attributes), rootChildrenAbsent, std::move(taken));
    return true;
}
