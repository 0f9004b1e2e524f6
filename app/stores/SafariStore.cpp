#include "app/stores/SafariStore.h"

#include "framework/FixedNumberFormat.h"

#include <algorithm>
#include <array>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

const bool registered = (Store::registerStoreClass(QStringLiteral("SafariStore"), SafariStore::storeWithBmDoc), true);

const QString kType = QStringLiteral("WebBookmarkType");
const QString kLeaf = QStringLiteral("WebBookmarkTypeLeaf");
const QString kList = QStringLiteral("WebBookmarkTypeList");
const QString kProxy = QStringLiteral("WebBookmarkTypeProxy");
const QString kTitle = QStringLiteral("Title");
const QString kURLString = QStringLiteral("URLString");
const QString kURIDictionary = QStringLiteral("URIDictionary");
const QString kUUID = QStringLiteral("WebBookmarkUUID");
const QString kAutoTab = QStringLiteral("WebBookmarkAutoTab");
const QString kIdentifier = QStringLiteral("WebBookmarkIdentifier");
const QString kChildrenKey = QStringLiteral("Children");
const QString kURITitle = QStringLiteral("title");
const QString kURIAddress = QStringLiteral("");
const QString kURILastVisited = QStringLiteral("lastVisitedDate");
const QString kFixedFormatAttribute = QStringLiteral("lastVisitedDateFixedNumberFormat");
const QString kIdentifierAttribute = QStringLiteral("webBookmarkIdentifier");
const QString kInnerURLAttribute = QStringLiteral("innerstupidurl");
const QString kExtrasAttribute = QString::fromLatin1(SafariStore::kExtraKeysAttribute);

// The keys an entry's item holds in its own attributes; every other key is kept as it is.
// A plain list: an entry has a handful of keys, and most share their text with these.
using KnownKeys = std::array<const QString *, 6>;
const KnownKeys kLeafKeys{&kType, &kURLString, &kURIDictionary, &kUUID, &kIdentifier, &kChildrenKey};
const KnownKeys kListKeys{&kType, &kTitle, &kChildrenKey, &kAutoTab, &kUUID, &kIdentifier};

bool isKnown(const KnownKeys &known, const QString &key)
{
    return std::any_of(known.begin(), known.end(), [&key](const QString *k) { return *k == key; });
}

bool isStringOrAbsent(const Value &v)
{
    return v.isNil() || v.isString();
}

}  // namespace

BmItemPtr SafariStore::bmItemFromStoreItem(const Value &entry)
{
    if (!entry.isDict())
        return {};
    const QString type = entry[kType].toString();
    BmItemPtr item;
    const KnownKeys *known = nullptr;
    if (type == kLeaf) {
        item = BmItem::bmItemNodeType(BmItem::Bookmark);
        known = &kLeafKeys;
        const Value &uri = entry[kURIDictionary];
        if (uri[kURITitle].isString())
            item->setName(uri[kURITitle]);
        if (entry[kURLString].isString())
            item->setUrl(entry[kURLString]);
        const Value &lastVisited = uri[kURILastVisited];
        if (lastVisited.isString()) {
            bool ok = false;
            const double seconds = lastVisited.toString().toDouble(&ok);
            if (ok) {
                item->setLastvisiteddate(Value::date(seconds));
                item->setObject(kFixedFormatAttribute, Value(KxFixedNumberFormatOfString(lastVisited.toString())));
            }
        }
        const Value &inner = uri[kURIAddress];
        if (inner.isNil())
            item->setObject(kInnerURLAttribute, Value::null());
        else if (inner != entry[kURLString])
            item->setObject(kInnerURLAttribute, inner);
    } else if (type == kList) {
        item = BmItem::bmItemNodeType(BmItem::Folder);
        known = &kListKeys;
        if (entry[kTitle].isString())
            item->setName(entry[kTitle]);
        if (entry.dict().contains(kAutoTab))
            item->setAutotab(Value(true));
        if (entry[kChildrenKey].isArray())
            item->setChildren(BmItemList{});
    } else {
        return {};
    }
    if (entry[kUUID].isString())
        item->setPersistentidentifier(entry[kUUID]);
    if (entry[kIdentifier].isString())
        item->setObject(kIdentifierAttribute, entry[kIdentifier]);

    Dict extras;
    for (const auto &[key, value] : entry.dict())
        if (!isKnown(*known, key))
            extras.insert(key, value);
    if (!extras.isEmpty())
        item->setObject(kExtrasAttribute, Value(std::move(extras)));
    return item;
}

Value SafariStore::storeItemForSafariStore(const BmItem &item, const PlistTypeStore &store)
{
    const Value &properties = store.fileProperties();
    Dict entry = item.objectForKey(kExtrasAttribute).dict();
    const Value &identifier = item.objectForKey(BmItem::kPersistentIdentifier);
    const bool hasIdentifier = identifier.isString() && !identifier.toString().isEmpty();

    if (item.isContainer()) {
        Value title = item.objectForKey(BmItem::kName);
        if (item.isBookmarksBar()) {
            title = properties[kNameBarInFile];
            if (title.isNil())
                title = Value("BookmarksBar");
        } else if (item.isBookmarksMenu()) {
            title = properties[kNameMenuInFile];
            if (title.isNil())
                title = Value("BookmarksMenu");
        }
        entry.insert(kTitle, title);
        entry.insert(kType, Value(kList));
        if (item.hasChildrenList())
            entry.insert(kChildrenKey, Value(Array{}));
        else
            entry.remove(kChildrenKey);
        if (item.autotab().toBool())
            entry.insert(kAutoTab, Value(true));
        else
            entry.remove(kAutoTab);
    } else if (item.isBookmark()) {
        Dict uri;
        uri.insert(kURITitle, item.objectForKey(BmItem::kName));
        const Value &inner = item.objectForKey(kInnerURLAttribute);
        if (inner.isNil())
            uri.insert(kURIAddress, item.objectForKey(BmItem::kUrl));
        else if (!inner.isNull())
            uri.insert(kURIAddress, inner);
        const Value &lastVisited = item.lastvisiteddate();
        if (lastVisited.isDate()) {
            const Value &format = item.objectForKey(kFixedFormatAttribute);
            const std::optional<int> fixed = format.isNumber() ? std::optional<int>(int(format.toInt())) : std::nullopt;
            const auto doc = store.bmDoc();
            const QString text = doc ? doc->formattedTimeIntervalWithDate(lastVisited, fixed)
                                     : StoreDocLink().formattedTimeIntervalWithDate(lastVisited, fixed);
            uri.insert(kURILastVisited, Value(text));
        }
        entry.insert(kURIDictionary, Value(std::move(uri)));
        entry.insert(kURLString, item.objectForKey(BmItem::kUrl));
        entry.insert(kType, Value(kLeaf));
    } else if (item.isSeparator()) {
        const bool inBar = item.parent() && item.parent()->isBookmarksBar();
        Dict uri;
        uri.insert(kURITitle, Value(inBar ? QString(QChar(0x2507)) : QString(5, QChar(0x2500))));
        uri.insert(kURIAddress, Value(QStringLiteral("")));
        entry.insert(kURIDictionary, Value(std::move(uri)));
        entry.insert(kURLString, Value(QStringLiteral("")));
        entry.insert(kType, Value(kLeaf));
    } else {
        return {};
    }
    entry.insert(kUUID, hasIdentifier ? identifier : Value());
    const Value &webIdentifier = item.objectForKey(kIdentifierAttribute);
    entry.insert(kIdentifier, webIdentifier.isString() ? webIdentifier : Value());
    return Value(std::move(entry));
}

PlistTypeStore::RootRole SafariStore::roleOfRootEntry(const Value &entry, bool haveBar, bool haveMenu) const
{
    if (entry[kType].toString() == kProxy)
        return RootRole::Proxy;
    const Value &title = entry[kTitle];
    if (!haveBar && title.isString() && title.toString() == QLatin1String("BookmarksBar"))
        return RootRole::Bar;
    if (!haveMenu && title.isString() && title.toString() == QLatin1String("BookmarksMenu"))
        return RootRole::Menu;
    return RootRole::Ordinary;
}

PlistTypeStore::EntryCheck SafariStore::checkStoreItem(const Value &entry, bool, QString *why) const
{
    if (!entry.isDict()) {
        *why = QStringLiteral("an entry that is no dictionary");
        return EntryCheck::Skip;
    }
    const Value &type = entry[kType];
    if (!isStringOrAbsent(type)) {
        *why = QStringLiteral("\"WebBookmarkType\" is no string");
        return EntryCheck::Bad;
    }
    const QString typeName = type.toString();
    if (typeName == kProxy)
        return EntryCheck::Ok;  // kept whole, never converted
    if (typeName != kLeaf && typeName != kList) {
        *why = QStringLiteral("an entry of type \"%1\"").arg(typeName);
        return EntryCheck::Skip;
    }
    for (const QString &key : {kTitle, kURLString, kUUID, kIdentifier}) {
        if (!isStringOrAbsent(entry[key])) {
            *why = QStringLiteral("\"%1\" is no string").arg(key);
            return EntryCheck::Bad;
        }
    }
    const Value &uri = entry[kURIDictionary];
    if (!uri.isNil() && !uri.isDict()) {
        *why = QStringLiteral("\"URIDictionary\" is no dictionary");
        return EntryCheck::Bad;
    }
    for (const QString &key : {kURITitle, kURIAddress, kURILastVisited}) {
        if (!isStringOrAbsent(uri[key])) {
            *why = QStringLiteral("\"URIDictionary\" holds a \"%1\" that is no string").arg(key);
            return EntryCheck::Bad;
        }
    }
    if (uri[kURILastVisited].isString()) {
        bool ok = false;
        uri[kURILastVisited].toString().toDouble(&ok);
        if (!ok) {
            *why = QStringLiteral("\"lastVisitedDate\" is no number");
            return EntryCheck::Bad;
        }
    }
    return EntryCheck::Ok;
}
