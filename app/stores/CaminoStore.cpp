/*
 * Converts single entries of a Camino bookmarks property list to bookmark items and back. Reading
 * puts known keys into item attributes and gathers unknown ones in one extra attribute; writing
 * starts from those extras and lays the known keys over them, so that data not understood here
 * survives the round trip. Root entries are also sorted into bar, menu and ordinary folders, and
 * value types can be checked, since the reader passes over wrong ones silently.
 */
#include "app/stores/CaminoStore.h"

#include "framework/KxLocalizedString.h"

#include <QSet>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

// The comma expression yields a bool to initialise, which makes the registration run during static
// initialisation without a caller.
const bool registered = (Store::registerStoreClass(QStringLiteral("CaminoStore"), CaminoStore::storeWithBmDoc), true);

const QString kFolderType = QStringLiteral("FolderType");
const QString kTitle = QStringLiteral("Title");
const QString kUUID = QStringLiteral("UUID");
const QString kChildrenKey = QStringLiteral("Children");
const QString kFolderDescription = QStringLiteral("FolderDescription");
const QString kFolderKeyword = QStringLiteral("FolderKeyword");
const QString kURL = QStringLiteral("URL");
const QString kDescription = QStringLiteral("Description");
const QString kKeyword = QStringLiteral("Keyword");
const QString kStatus = QStringLiteral("Status");
const QString kLastVisitedDate = QStringLiteral("LastVisitedDate");
const QString kLinkedFaviconURL = QStringLiteral("LinkedFaviconURL");
const QString kVisitCount = QStringLiteral("VisitCount");

const QString kStatusAttribute = QStringLiteral("caminostatus");
const QString kFaviconAttribute = QStringLiteral("faviconurl");
const QString kExtrasAttribute = QString::fromLatin1(CaminoStore::kExtraKeysAttribute);
const QString kNoTypeAttribute = QString::fromLatin1(CaminoStore::kNoFolderTypeAttribute);

// Keys the reader handles for a folder; any other key goes into the extras. A key listed here but
// not read would be lost on writing.
const QSet<QString> &folderKeys()
{
    static const QSet<QString> keys{kFolderType, kTitle, kUUID, kChildrenKey, kFolderDescription, kFolderKeyword};
    return keys;
}

const QSet<QString> &bookmarkKeys()
{
    static const QSet<QString> keys{kTitle, kUUID, kURL, kDescription, kKeyword, kStatus, kLastVisitedDate,
                                    kLinkedFaviconURL, kVisitCount, kChildrenKey};
    return keys;
}

// Either key is enough, so a folder without FolderType is still recognised by its Children.
bool isFolderEntry(const Value &entry)
{
    return entry.dict().contains(kFolderType) || entry.dict().contains(kChildrenKey);
}

// A real number passes if it is whole: 2.0 does and 2.5 does not, because toInt() would lose its
// fraction.
bool isIntegerOrAbsent(const Value &v)
{
    return v.isNil() || v.isInteger() || (v.isReal() && v.toDouble() == double(v.toInt()));
}

void setIfString(BmItem &item, const QString &attribute, const Value &v)
{
    if (v.isString())
        item.setObject(attribute, v);
}

}  // namespace

// Gives null for an entry that is no dictionary. A known key with a value of the wrong type
// reaches neither its attribute nor the extras, so it takes checkStoreItem() to report it.
BmItemPtr CaminoStore::bmItemFromStoreItem(const Value &entry)
{
    if (!entry.isDict())
        return {};
    BmItemPtr item;
    const QSet<QString> *known = nullptr;
    if (isFolderEntry(entry)) {
        item = BmItem::bmItemNodeType(BmItem::Folder);
        known = &folderKeys();
        const Value &type = entry[kFolderType];
        const int64_t bits = type.toInt() & 0xff;
        // Remembered so that writing does not add a FolderType the file did not have.
        if (type.isNil())
            item->setObject(kNoTypeAttribute, Value(true));
        if (bits & kFolderTypeTabGroup)
            item->setAutotab(Value(true));
        if (bits & kFolderTypeDockMenu)
            item->setDockmenu(Value(true));
        setIfString(*item, BmItem::kName, entry[kTitle]);
        setIfString(*item, BmItem::kPersistentIdentifier, entry[kUUID]);
        setIfString(*item, QStringLiteral("comments"), entry[kFolderDescription]);
        setIfString(*item, QStringLiteral("shortcut"), entry[kFolderKeyword]);
        // Only an empty list is set; the entries in the array are not converted here.
        if (entry[kChildrenKey].isArray())
            item->setChildren(BmItemList{});
    } else {
        const Value &status = entry[kStatus];
        known = &bookmarkKeys();
        if (status.isNumber() && status.toInt() == kStatusSeparator) {
            item = BmItem::bmItemNodeType(BmItem::Separator);
            item->setName(Value(KxLocalizedString(QStringLiteral("001_Camino_separator"))));
        } else {
            item = BmItem::bmItemNodeType(BmItem::Bookmark);
            setIfString(*item, BmItem::kName, entry[kTitle]);
        }
        setIfString(*item, BmItem::kPersistentIdentifier, entry[kUUID]);
        setIfString(*item, BmItem::kUrl, entry[kURL]);
        setIfString(*item, QStringLiteral("comments"), entry[kDescription]);
        setIfString(*item, QStringLiteral("shortcut"), entry[kKeyword]);
        setIfString(*item, kFaviconAttribute, entry[kLinkedFaviconURL]);
        if (status.isNumber())
            item->setObject(kStatusAttribute, Value(status.toInt()));
        if (entry[kLastVisitedDate].isDate())
            item->setLastvisiteddate(entry[kLastVisitedDate]);
        if (entry[kVisitCount].isNumber())
            item->setVisitcount(Value(entry[kVisitCount].toInt()));
    }

    Dict extras;
    for (const auto &[key, value] : entry.dict())
        if (!known->contains(key))
            extras.insert(key, value);
    if (!extras.isEmpty())
        item->setObject(kExtrasAttribute, Value(std::move(extras)));
    return item;
}

// The reverse of bmItemFromStoreItem(). A separator is written as its Status alone, and an item
// that is no separator, container or bookmark gives an empty value.
Value CaminoStore::storeItemForCaminoStore(const BmItem &item, const PlistTypeStore &store)
{
    if (item.isSeparator())
        return Value(Dict{{kStatus, Value(kStatusSeparator)}});
    if (!item.isContainer() && !item.isBookmark())
        return {};

    const Value &properties = store.fileProperties();
    // The unknown keys go in first, so that a known key inserted later wins.
    Dict entry = item.objectForKey(kExtrasAttribute).dict();
    const auto putIfPresent = [&entry, &item](const QString &key, const QString &attribute) {
        const Value &v = item.objectForKey(attribute);
        if (!v.isNil() && !v.isNull())
            entry.insert(key, v);
    };
    if (item.isContainer()) {
        Value title = item.objectForKey(BmItem::kName);
        // The bar and the menu take the title held in the file's properties, and their own name
        // only if there is none.
        if (item.isBookmarksBar())
            title = properties[kNameBarInFile].isNil() ? title : properties[kNameBarInFile];
        else if (item.isBookmarksMenu())
            title = properties[kNameMenuInFile].isNil() ? title : properties[kNameMenuInFile];
        entry.insert(kTitle, title);
        int64_t type = item.isBookmarksBar() ? kFolderTypeBar : 0;
        if (item.dockmenu().toBool())
            type += kFolderTypeDockMenu;
        if (item.autotab().toBool())
            type += kFolderTypeTabGroup;
        // Type 0 is left out only for a folder that was read without FolderType. Such a folder
        // still gets the key once it has a flag, for instance as a dock menu.
        if (type != 0 || !item.objectForKey(kNoTypeAttribute).toBool())
            entry.insert(kFolderType, Value(type));
        // Written for an empty folder too, since isFolderEntry() has nothing else to go by when
        // FolderType is left out.
        entry.insert(kChildrenKey, Value(Array{}));
        putIfPresent(kUUID, BmItem::kPersistentIdentifier);
        putIfPresent(kFolderDescription, QStringLiteral("comments"));
        putIfPresent(kFolderKeyword, QStringLiteral("shortcut"));
        return Value(std::move(entry));
    }
    entry.insert(kTitle, item.objectForKey(BmItem::kName));
    entry.insert(kURL, item.objectForKey(BmItem::kUrl));
    putIfPresent(kUUID, BmItem::kPersistentIdentifier);
    putIfPresent(kDescription, QStringLiteral("comments"));
    putIfPresent(kKeyword, QStringLiteral("shortcut"));
    putIfPresent(kLastVisitedDate, QStringLiteral("lastvisiteddate"));
    putIfPresent(kLinkedFaviconURL, kFaviconAttribute);
    putIfPresent(kStatus, kStatusAttribute);
    putIfPresent(kVisitCount, QStringLiteral("visitcount"));
    return Value(std::move(entry));
}

// The bar flag is tested first, or a bar at the head of the file would be taken for the menu. A
// plain, a flagged and a plain folder become menu, bar and ordinary if the caller updates both
// arguments in between.
PlistTypeStore::RootRole CaminoStore::roleOfRootEntry(const Value &entry, bool haveBar, bool haveMenu) const
{
    if (!entry.isDict() || !isFolderEntry(entry))
        return RootRole::Skip;
    if (!haveBar && (entry[kFolderType].toInt() & kFolderTypeBar))
        return RootRole::Bar;
    if (!haveMenu)
        return RootRole::Menu;
    return RootRole::Ordinary;
}

// An unusable root entry can be skipped, while a value of the wrong type is bad at any level. The
// reason goes into why, which must not be null and is left untouched when the entry is fine.
PlistTypeStore::EntryCheck CaminoStore::checkStoreItem(const Value &entry, bool atRoot, QString *why) const
{
    if (!entry.isDict()) {
        *why = QStringLiteral("an entry that is no dictionary");
        return atRoot ? EntryCheck::Skip : EntryCheck::Bad;
    }
    if (atRoot && !isFolderEntry(entry)) {
        *why = QStringLiteral("a root entry that is no folder");
        return EntryCheck::Skip;
    }
    // Absent keys pass, and folder and bookmark keys are checked alike on both kinds of entry.
    for (const QString &key : {kTitle, kUUID, kURL, kDescription, kKeyword, kFolderDescription, kFolderKeyword,
                               kLinkedFaviconURL}) {
        const Value &v = entry[key];
        if (!v.isNil() && !v.isString()) {
            *why = QStringLiteral("\"%1\" is no string").arg(key);
            return EntryCheck::Bad;
        }
    }
    for (const QString &key : {kFolderType, kStatus, kVisitCount}) {
        if (!isIntegerOrAbsent(entry[key])) {
            *why = QStringLiteral("\"%1\" is no integer").arg(key);
            return EntryCheck::Bad;
        }
    }
    const Value &date = entry[kLastVisitedDate];
    if (!date.isNil() && !date.isDate()) {
        *why = QStringLiteral("\"LastVisitedDate\" is no date");
        return EntryCheck::Bad;
    }
    return EntryCheck::Ok;
}
