/*
 * Converts single entries of a Safari bookmarks property list into BmItem objects and back,
 * leaving the walk over children to the caller. Reading goes through readEntry, which finds the
 * known keys in one pass, checks their types and then, if an item is wanted, builds it; checking
 * and reading thus give the same verdict. Keys that the item does not model travel in an extras
 * attribute, and small differences, such as an address missing from the URI dictionary, in marker
 * attributes. storeItemForSafariStore uses both to rebuild the entry, so an attribute added on one
 * side needs its counterpart on the other.
 */
#include "app/stores/SafariStore.h"

#include "framework/FixedNumberFormat.h"

#include <algorithm>
#include <iterator>
#include <utility>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

// The comma expression runs the registration while this file's statics are initialised; the value
// true only gives the constant something to hold.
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

const QString kLastVisitedAttribute = QStringLiteral("lastvisiteddate");
const QString kAutotabAttribute = QStringLiteral("autotab");

bool isStringOrAbsent(const Value &v)
{
    return v.isNil() || v.isString();
}

// The keys of an entry that the format gives a meaning, found in one walk over the entry's
// dictionary: its keys are sorted, and so are these.
struct EntryKeys {
    // Each pointer refers to a value inside the entry's own dictionary, or is null when the key is
    // absent. The pointers hold only while that dictionary lives unchanged, and extraKeys relies
    // on them being the dictionary's own values, not copies.
    const Value *children = nullptr;
    const Value *title = nullptr;
    const Value *uri = nullptr;
    const Value *url = nullptr;
    const Value *autoTab = nullptr;
    const Value *identifier = nullptr;
    const Value *type = nullptr;
    const Value *uuid = nullptr;

    // Turns an absent key into a nil value, so that callers can test types without a null check
    // first.
    static const Value &of(const Value *v) { return v ? *v : Value::nil(); }
};

EntryKeys entryKeys(const Dict &entry)
{
    // The results come back by position, so this order must match both the sort order of the keys
    // and the field order of EntryKeys. A new key has to go into the same place in all three, the
    // return below included.
    static const QString *const wanted[] = {&kChildrenKey, &kTitle, &kURIDictionary, &kURLString,
                                            &kAutoTab,     &kIdentifier, &kType,     &kUUID};
    const Value *found[std::size(wanted)];
    entry.lookUpSorted(wanted, found);
    return EntryKeys{found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7]};
}

// The entry's keys that the item does not model, for an entry of the given kind.
Dict extraKeys(const Dict &entry, const EntryKeys &keys, bool leaf)
{
    // What counts as known depends on the kind: a bookmark's own Title or auto-tab key is an
    // extra, and so are a folder's URLString and URIDictionary. They are kept that way instead of
    // being lost on writing.
    const Value *const known[] = {keys.type,       keys.children,   keys.uuid, keys.identifier,
                                  leaf ? keys.url : keys.title, leaf ? keys.uri : keys.autoTab};
    // A bookmark with type, UUID, URLString and URIDictionary has four known keys present and a
    // size of four, so it returns early without extras. With a Title as well the size is five, and
    // room is made for one extra.
    const qsizetype present = std::count_if(std::begin(known), std::end(known), [](const Value *v) { return v; });
    Dict extras;
    if (entry.size() == present)
        return extras;
    extras.reserve(entry.size() - present);
    // Values are matched by address, not by key text, which works because the known pointers point
    // into this same dictionary. Walking it in order keeps the extras sorted, as append expects.
    for (const auto &[key, value] : entry)
        if (std::find(std::begin(known), std::end(known), &value) == std::end(known))
            extras.append(QString(key), Value(value));
    return extras;
}

}  // namespace

// With a null item this only checks. Otherwise the item is built even when a field has the wrong
// type and the result is Bad, but it stays untouched when the type itself rules the entry out or
// marks a proxy. The reason in why is written only when the result is not Ok.
PlistTypeStore::EntryCheck SafariStore::readEntry(const Value &entry, BmItemPtr *item, QString *why)
{
    if (!entry.isDict()) {
        *why = QStringLiteral("an entry that is no dictionary");
        return EntryCheck::Skip;
    }
    const Dict &dict = entry.dict();
    const EntryKeys keys = entryKeys(dict);
    const Value &type = EntryKeys::of(keys.type);
    if (!isStringOrAbsent(type)) {
        *why = QStringLiteral("\"WebBookmarkType\" is no string");
        return EntryCheck::Bad;
    }
    const QString *typeName = type.stringIf();
    const bool leaf = typeName && *typeName == kLeaf;
    // An entry without a type lands here too, as typeName is then null, and is skipped like one of
    // an unknown type.
    if (!leaf && !(typeName && *typeName == kList)) {
        if (typeName && *typeName == kProxy)
            return EntryCheck::Ok;  // kept whole, never converted
        *why = QStringLiteral("an entry of type \"%1\"").arg(type.toString());
        return EntryCheck::Skip;
    }

    // The check, in a fixed order so that the log names the same problem every time.
    EntryCheck check = EntryCheck::Ok;
    // Only the first problem is recorded; later calls change neither the reason nor the result.
    const auto fail = [&check, why](const QString &problem) {
        if (check == EntryCheck::Ok) {
            *why = problem;
            check = EntryCheck::Bad;
        }
    };
    for (const auto &[key, value] : {std::pair{&kTitle, keys.title}, std::pair{&kURLString, keys.url},
                                     std::pair{&kUUID, keys.uuid}, std::pair{&kIdentifier, keys.identifier}})
        if (!isStringOrAbsent(EntryKeys::of(value)))
            fail(QStringLiteral("\"%1\" is no string").arg(*key));
    const Value &uri = EntryKeys::of(keys.uri);
    if (!uri.isNil() && !uri.isDict())
        fail(QStringLiteral("\"URIDictionary\" is no dictionary"));
    // Sorted like the keys above, with results by position. This is reached even when uri is
    // absent or of the wrong type, so dict() has to cope with a value that is no dictionary.
    static const QString *const uriWanted[] = {&kURIAddress, &kURILastVisited, &kURITitle};
    const Value *uriFound[std::size(uriWanted)];
    uri.dict().lookUpSorted(uriWanted, uriFound);
    const Value &inner = EntryKeys::of(uriFound[0]);
    const Value &lastVisited = EntryKeys::of(uriFound[1]);
    const Value &uriTitle = EntryKeys::of(uriFound[2]);
    for (const auto &[key, value] : {std::pair{&kURITitle, &uriTitle}, std::pair{&kURIAddress, &inner},
                                     std::pair{&kURILastVisited, &lastVisited}})
        if (!isStringOrAbsent(*value))
            fail(QStringLiteral("\"URIDictionary\" holds a \"%1\" that is no string").arg(*key));
    bool visited = false;
    double seconds = 0;
    if (const QString *text = lastVisited.stringIf()) {
        // visited becomes true only if the whole text parses as a number, so "12.5" gives a date
        // and "12x" or an empty text gives a problem and no date.
        seconds = text->toDouble(&visited);
        if (!visited)
            fail(QStringLiteral("\"lastVisitedDate\" is no number"));
    }
    if (!item)
        return check;

    // The item, in attribute key order. Keys of the wrong type are left out.
    const Value &uuid = EntryKeys::of(keys.uuid);
    const Value &identifier = EntryKeys::of(keys.identifier);
    Dict extras = extraKeys(dict, keys, leaf);
    const Value &url = EntryKeys::of(keys.url);
    // A bookmark's name comes from its URI dictionary, a folder's from its Title key.
    const Value &title = EntryKeys::of(leaf ? &uriTitle : keys.title);
    // Set straight into the item, its room made at once: no dictionary made first.
    std::pair<const QString *, Value> attributes[8];
    // Eight is the most a bookmark can fill: inner address, number format, visit date, name,
    // persistent identifier, extras, URL and web identifier. A further attribute needs a larger
    // array, since append does not check the bound.
    const QString *names[std::size(attributes)];
    int n = 0;
    const auto append = [&](const QString &key, Value &&value) {
        // The address of key is kept until the loop at the end, so only constants that outlive
        // this call may be passed, not temporaries.
        names[n] = &key;
        attributes[n++] = {&key, std::move(value)};
    };
    // The keys bookmarks and folders share, which sort between their own.
    const auto appendNameIdentifierExtras = [&] {
        if (title.isString())
            append(BmItem::kName, Value(title));
        if (uuid.isString())
            append(BmItem::kPersistentIdentifier, Value(uuid));
        if (!extras.isEmpty())
            append(kExtrasAttribute, Value(std::move(extras)));
    };
    if (leaf) {
        *item = BmItem::bmItemNodeType(BmItem::Bookmark);
        // Three cases are told apart: no address in the dictionary gives a null marker, one that
        // differs from URLString is stored, and an equal one leaves no attribute. The writer reads
        // the missing attribute as "same as the URL".
        if (inner.isNil())
            append(kInnerURLAttribute, Value::null());
        else if (inner != url)
            append(kInnerURLAttribute, Value(inner));
        if (visited) {
            // The number format of the original text is stored beside the date, because the date
            // alone cannot tell how the number was written; the writer passes both to the
            // formatter.
            append(kFixedFormatAttribute, Value(KxFixedNumberFormatOfString(*lastVisited.stringIf())));
            append(kLastVisitedAttribute, Value::date(seconds));
        }
        appendNameIdentifierExtras();
        if (url.isString())
            append(BmItem::kUrl, Value(url));
    } else {
        *item = BmItem::bmItemNodeType(BmItem::Folder);
        // The presence of the key is what counts here; its value is not looked at.
        if (keys.autoTab)
            append(kAutotabAttribute, Value(true));
        appendNameIdentifierExtras();
        // An empty list records that the entry had a children key, so that a folder without one is
        // written back without one. The children themselves are not read here.
        if (EntryKeys::of(keys.children).isArray())
            (*item)->setChildren(BmItemList{});
    }
    if (identifier.isString())
        append(kIdentifierAttribute, Value(identifier));
    BmItem &made = **item;
    made.reserveAttributesFor(names, n);
    for (int i = 0; i < n; ++i)
        made.setAttributeLeavingNormalizedURL(*attributes[i].first, std::move(attributes[i].second));
    // The loop leaves the normalized URL alone, so it is worked out once here, after the URL has
    // been set.
    made.recomputeNormalizedURL();
    return check;
}

// Drops the check result: the item is null for a proxy or an entry that cannot be read, yet may be
// set for one with a faulty field.
BmItemPtr SafariStore::bmItemFromStoreItem(const Value &entry)
{
    BmItemPtr item;
    QString why;
    readEntry(entry, &item, &why);
    return item;
}

// Makes the entry for this item alone; a folder gets an empty children list that the tree writer
// fills. An item that is no container, bookmark or separator gives nil, and the writer then leaves
// it out together with its children.
Value SafariStore::storeItemForSafariStore(const BmItem &item, const PlistTypeStore &store)
{
    // The attributes the entry is made from.
    const Value &autotab = item.objectForKey(kAutotabAttribute);
    const Value &inner = item.objectForKey(kInnerURLAttribute);
    const Value &format = item.objectForKey(kFixedFormatAttribute);
    const Value &lastVisited = item.objectForKey(kLastVisitedAttribute);
    const Value &name = item.objectForKey(BmItem::kName);
    const Value &identifier = item.objectForKey(BmItem::kPersistentIdentifier);
    const Dict &extras = item.objectForKey(kExtrasAttribute).dict();
    const Value &url = item.objectForKey(BmItem::kUrl);
    const Value &webIdentifier = item.objectForKey(kIdentifierAttribute);
    const bool hasIdentifier = identifier.isString() && !identifier.stringIf()->isEmpty();
    // Starting from the extras puts the unmodelled keys back; the known keys are added among them.
    Dict entry = extras;
    entry.reserve(extras.size() + int(hasIdentifier) + int(webIdentifier.isString())
                  + (item.isContainer() ? 4 : 2 + int(!url.isNil())));
    // Each key is set once, in key order: appended, unless the extras hold keys that sort
    // after it. A key left without value is removed, which only the extras can hold.
    const bool withExtras = !extras.isEmpty();
    const auto put = [&entry, withExtras](const QString &key, Value &&value) {
        if (!value.isNil() || withExtras)
            entry.append(QString(key), std::move(value));
    };

    if (item.isContainer()) {
        const Value *title = &name;
        // The bar and the menu are written under the title recorded from the file, not the item's
        // name, with the fixed titles that roleOfRootEntry recognises as the fallback.
        if (item.isBookmarksBar() || item.isBookmarksMenu()) {
            const bool bar = item.isBookmarksBar();
            title = &store.fileProperties()[bar ? kNameBarInFile : kNameMenuInFile];
            if (title->isNil()) {
                static const Value kBar("BookmarksBar"), kMenu("BookmarksMenu");
                title = bar ? &kBar : &kMenu;
            }
        }
        put(kChildrenKey, item.hasChildrenList() ? Value(Array{}) : Value());
        put(kTitle, Value(*title));
        put(kAutoTab, autotab.toBool() ? Value(true) : Value());
        put(kType, Value(kList));
    } else if (item.isBookmark()) {
        Dict uri;
        uri.reserve(int(inner.isNil() ? !url.isNil() : !inner.isNull()) + int(lastVisited.isDate())
                    + int(!name.isNil()));
        // The reverse of readEntry's three cases: no attribute repeats the URL, a null marker
        // writes no address, and anything else is written as it is.
        if (inner.isNil()) {
            if (!url.isNil())
                uri.append(QString(kURIAddress), Value(url));
        } else if (!inner.isNull()) {
            uri.append(QString(kURIAddress), Value(inner));
        }
        if (lastVisited.isDate()) {
            // Without a recorded format the formatter gets no fixed one. If the document is gone,
            // a default StoreDocLink does the formatting.
            const std::optional<int> fixed = format.isNumber() ? std::optional<int>(int(format.toInt())) : std::nullopt;
            const auto doc = store.bmDoc();
            const QString text = doc ? doc->formattedTimeIntervalWithDate(lastVisited, fixed)
                                     : StoreDocLink().formattedTimeIntervalWithDate(lastVisited, fixed);
            uri.append(QString(kURILastVisited), Value(text));
        }
        if (!name.isNil())
            uri.append(QString(kURITitle), Value(name));
        put(kURIDictionary, Value(std::move(uri)));
        put(kURLString, Value(url));
        put(kType, Value(kLeaf));
    } else if (item.isSeparator()) {
        // Separators are written as bookmark leaves whose title draws the line: one vertical mark
        // directly inside the bookmarks bar, five horizontal ones elsewhere. readEntry would make
        // an ordinary bookmark of such an entry.
        const bool inBar = item.parent() && item.parent()->isBookmarksBar();
        Dict uri;
        uri.reserve(2);
        uri.append(QString(kURIAddress), Value(QStringLiteral("")));
        uri.append(QString(kURITitle), Value(inBar ? QString(QChar(0x2507)) : QString(5, QChar(0x2500))));
        put(kURIDictionary, Value(std::move(uri)));
        put(kURLString, Value(QStringLiteral("")));
        put(kType, Value(kLeaf));
    } else {
        return {};
    }
    put(kIdentifier, webIdentifier.isString() ? Value(webIdentifier) : Value());
    put(kUUID, hasIdentifier ? Value(identifier) : Value());
    return Value(std::move(entry));
}

// Proxies are sorted out first, whatever their title. The bar and menu roles go to the first match
// only: once haveBar is true, a second entry titled "BookmarksBar" is Ordinary.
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

// The null item makes readEntry stop after its checks, so nothing is built.
PlistTypeStore::EntryCheck SafariStore::checkStoreItem(const Value &entry, bool, QString *why) const
{
    return readEntry(entry, nullptr, why);
}

PlistTypeStore::EntryCheck SafariStore::readStoreItem(const Value &entry, bool, BmItemPtr *item, QString *why) const
{
    return readEntry(entry, item, why);
}
