// Browfile: the per-collection settings, kept in the collection's entry of the "Browfiles"
// registry. A key the entry lacks reads as its default.

#include "app/stores/Browfile.h"

#include "app/stores/BrowfileDocuments.h"
#include "app/stores/CollectionServices.h"

#include <QHash>

#include <cmath>

using platform::Date;
using platform::Dict;
using platform::Value;

namespace {

QString k(const char *key)
{
    return QLatin1String(key);
}

}  // namespace

// A key missing here has no default, so lastModifiedAtServer and lastSyncedWithServer read as nil
// until they are set. The -1 entries are tristates still undecided, and the distant past in
// lastSortedWereStored stands for never.
Dict Browfile::defaultDefaults()
{
    return Dict{
        {k("sortBy"), Value(0)},
        {k("defaultSortSetting"), Value(0)},
        {k("sortFoldersAt"), Value(0)},
        {k("defaultExpansion"), Value(0)},
        {k("keyLastOutlineExpansionDepth"), Value(3)},
        {k("browserVisit"), Value(0)},
        {k("filterIgnoredPrefixes"), Value(false)},
        {k("ignoreDupesInDifferentCollections"), Value(false)},
        {k("watchFile"), Value(false)},
        {k("watchQuit"), Value(false)},
        {k("watchLogin"), Value(false)},
        {k("barkAfterSort"), Value(false)},
        {k("showDupesIfAny"), Value(false)},
        {k("openOnLaunch"), Value(false)},
        {k("sortOnLaunch"), Value(false)},
        {k("analyzeOnLaunch"), Value(false)},
        {k("sortRoot"), Value(true)},
        {k("sortCollectionsTop"), Value(true)},
        {k("sortBar"), Value(true)},
        {k("sortMenu"), Value(true)},
        {k("invisibleTagsBar"), Value(false)},
        {k("invisibleTagsMenu"), Value(false)},
        {k("invisibleTagsOthers"), Value(false)},
        {k("addParentNamesAsTags"), Value(-1)},
        {k("createFoldersFromTags"), Value(-1)},
        {k("makeBookmarksShared"), Value(-1)},
        {k("displayHierarchy"), Value(1)},
        {k("lastSortedWereStored"), Value(Date{kDistantPast})},
    };
}

// Falls back to the defaults only when the entry holds nil for the key, so a stored false or 0
// wins. With keyLastOutlineExpansionDepth stored as 0 the result is 0, and with nothing stored it
// is 3.
Value Browfile::prefObjectForKey(const QString &key) const
{
    // Kept as a local value because the reference taken on the next line points into it.
    const Value entry = dicOfBrowfileDicsFromUserDefaults()[identifier()];
    const Value &value = entry[key];
    if (!value.isNil())
        return value;
    return defaultDefaults().value(key);
}

// Reads the whole registry, changes this collection's entry and writes the whole registry back,
// creating the entry if there was none. It is const because the setting lives in the user defaults
// and not in this object. It sends no notice; the named setters that need one add it.
void Browfile::setPrefObject(const Value &value, const QString &key) const
{
    const QString id = identifier();
    Dict browfiles = dicOfBrowfileDicsFromUserDefaults().dict();
    Dict entry = browfiles.value(id).dict();
    entry.insert(key, value);  // nil removes
    // A date of the distant past means it never happened: it is left out, and so are any an
    // older release wrote into this entry.
    QStringList never;
    for (const auto &[name, v] : entry) {
        // The value just inserted is tested too. Storing the distant past under
        // lastSortedWereStored thus drops the key, and the default gives the same date back on
        // reading.
        if (v.isDate() && v.toDate().seconds <= kDistantPast)
            never.append(name);
    }
    // Removal waits for a second loop because taking keys out in the first would change the
    // dictionary it is walking.
    for (const QString &name : never)
        entry.remove(name);
    browfiles.insert(id, Value(entry));
    inUserDefaultsSetNewBrowfilesDic(browfiles);
}

// Makes the key read as its default again. The entry stays in the registry even when its last key
// goes.
void Browfile::removePrefObjectForKey(const QString &key) const
{
    const QString id = identifier();
    const Value registry = dicOfBrowfileDicsFromUserDefaults();
    // With nothing to remove, the registry is not rewritten and no empty entry is created.
    if (!registry[id].isDict() || !registry[id].dict().contains(key))
        return;
    Dict browfiles = registry.dict();
    Dict entry = browfiles.value(id).dict();
    entry.remove(key);
    browfiles.insert(id, Value(entry));
    inUserDefaultsSetNewBrowfilesDic(browfiles);
}

// False is stored as a value and not taken as absence, which lets it override a default of true
// such as that of sortRoot.
void Browfile::setPrefBool(bool value, const QString &key) const
{
    setPrefObject(Value(value), key);
}

bool Browfile::prefBoolForKey(const QString &key) const
{
    return prefObjectForKey(key).toBool();
}

void Browfile::setPrefInteger(int64_t value, const QString &key) const
{
    setPrefObject(Value(value), key);
}

int64_t Browfile::prefIntegerForKey(const QString &key) const
{
    return prefObjectForKey(key).toInt();
}

// Takes 0 and 1 as decided and -1 as undecided, which is expressed by removing the key; other
// numbers change nothing. For example, addParentNamesAsTags set to 1 and then to -1 loses its key
// and reads as its default, -1.
void Browfile::setPrefTristate(int64_t value, const QString &key) const
{
    if (value == 0 || value == 1)
        setPrefObject(Value(value), key);
    else if (value == -1)
        removePrefObjectForKey(key);
}

// A value that is neither number nor string, such as the nil of a key with no default, reads as
// undecided. Numbers are passed on without a check that they are 0 or 1.
int64_t Browfile::prefTristateForKey(const QString &key) const
{
    const Value value = prefObjectForKey(key);
    return value.isNumber() || value.isString() ? value.toInt() : -1;
}

// Named accessors.
#define BROWFILE_SETTING(getter, setter, key)                                                                          \
    void Browfile::setter(const Value &v) const { setPrefObject(v, QStringLiteral(key)); }                            \
    Value Browfile::getter() const { return prefObjectForKey(QStringLiteral(key)); }

// These setters store the value and notify nobody. The accessor, its key and its line in
// namedSettings() have to agree, or access by name would reach a different setting.
BROWFILE_SETTING(openOnLaunch, setOpenOnLaunch, "openOnLaunch")
BROWFILE_SETTING(sortOnLaunch, setSortOnLaunch, "sortOnLaunch")
BROWFILE_SETTING(analyzeOnLaunch, setAnalyzeOnLaunch, "analyzeOnLaunch")
BROWFILE_SETTING(defaultExpansion, setDefaultExpansion, "defaultExpansion")
BROWFILE_SETTING(browserVisit, setBrowserVisit, "browserVisit")
BROWFILE_SETTING(addParentNamesAsTags, setAddParentNamesAsTags, "addParentNamesAsTags")
BROWFILE_SETTING(createFoldersFromTags, setCreateFoldersFromTags, "createFoldersFromTags")
BROWFILE_SETTING(makeBookmarksShared, setMakeBookmarksShared, "makeBookmarksShared")
BROWFILE_SETTING(sortRoot, setSortRoot, "sortRoot")
BROWFILE_SETTING(ignoreDupesInDifferentCollections, setIgnoreDupesInDifferentCollections,
                 "ignoreDupesInDifferentCollections")
BROWFILE_SETTING(barkAfterSort, setBarkAfterSort, "barkAfterSort")
BROWFILE_SETTING(showDupesIfAny, setShowDupesIfAny, "showDupesIfAny")
BROWFILE_SETTING(lastModifiedAtServer, setLastModifiedAtServer, "lastModifiedAtServer")
BROWFILE_SETTING(lastSyncedWithServer, setLastSyncedWithServer, "lastSyncedWithServer")
#undef BROWFILE_SETTING

// Settings whose change also tells the open document that its sorting rules changed.
#define BROWFILE_SORT_SETTING(getter, setter, key)                                                                     \
    void Browfile::setter(const Value &v) const                                                                        \
    {                                                                                                                  \
        setPrefObject(v, QStringLiteral(key));                                                                         \
        tellSortingRulesChanged();                                                                                     \
    }                                                                                                                  \
    Value Browfile::getter() const { return prefObjectForKey(QStringLiteral(key)); }

BROWFILE_SORT_SETTING(defaultSortSetting, setDefaultSortSetting, "defaultSortSetting")
BROWFILE_SORT_SETTING(sortBy, setSortBy, "sortBy")
BROWFILE_SORT_SETTING(sortFoldersAt, setSortFoldersAt, "sortFoldersAt")
BROWFILE_SORT_SETTING(filterIgnoredPrefixes, setFilterIgnoredPrefixes, "filterIgnoredPrefixes")
#undef BROWFILE_SORT_SETTING

// Settings whose change may start or stop the background watcher.
#define BROWFILE_WATCH_SETTING(getter, setter, key)                                                                    \
    void Browfile::setter(const Value &v) const                                                                        \
    {                                                                                                                  \
        setPrefObject(v, QStringLiteral(key));                                                                         \
        postPossibleRequirementChange();                                                                               \
    }                                                                                                                  \
    Value Browfile::getter() const { return prefObjectForKey(QStringLiteral(key)); }

BROWFILE_WATCH_SETTING(watchFile, setWatchFile, "watchFile")
BROWFILE_WATCH_SETTING(watchQuit, setWatchQuit, "watchQuit")
BROWFILE_WATCH_SETTING(watchLogin, setWatchLogin, "watchLogin")
#undef BROWFILE_WATCH_SETTING

void Browfile::tellSortingRulesChanged() const
{
    // Only a document that is already open needs telling. The setters store first and call this
    // second, so the new rule can already be read when the notice arrives.
    if (const auto doc = alreadyOpenActualBmDoc())
        documents()->sortingRulesChanged(*doc);
}

void Browfile::postPossibleRequirementChange() const
{
    // Goes out on each call of a watch setter, even if the value is the one already stored, with
    // this collection as the object of the notification.
    CollectionServices::postNotification(QLatin1String(kVigilorPossibleRequirementChange), this);
}

namespace {

using Getter = Value (Browfile::*)() const;
using Setter = void (Browfile::*)(const Value &) const;

// Gives setValueForKey() and valueForKey() their way from a name to the accessors. A setting added
// through the macros above needs a line here as well to be reached by name; displayHierarchy and
// lastSortedWereStored have none.
const QHash<QString, std::pair<Getter, Setter>> &namedSettings()
{
    // Built once and then shared. The lookups depend on that, as they compare iterators obtained
    // from separate calls, which must belong to the same table.
    static const QHash<QString, std::pair<Getter, Setter>> table = {
        {k("openOnLaunch"), {&Browfile::openOnLaunch, &Browfile::setOpenOnLaunch}},
        {k("sortOnLaunch"), {&Browfile::sortOnLaunch, &Browfile::setSortOnLaunch}},
        {k("analyzeOnLaunch"), {&Browfile::analyzeOnLaunch, &Browfile::setAnalyzeOnLaunch}},
        {k("defaultSortSetting"), {&Browfile::defaultSortSetting, &Browfile::setDefaultSortSetting}},
        {k("defaultExpansion"), {&Browfile::defaultExpansion, &Browfile::setDefaultExpansion}},
        {k("browserVisit"), {&Browfile::browserVisit, &Browfile::setBrowserVisit}},
        {k("addParentNamesAsTags"), {&Browfile::addParentNamesAsTags, &Browfile::setAddParentNamesAsTags}},
        {k("createFoldersFromTags"), {&Browfile::createFoldersFromTags, &Browfile::setCreateFoldersFromTags}},
        {k("makeBookmarksShared"), {&Browfile::makeBookmarksShared, &Browfile::setMakeBookmarksShared}},
        {k("sortRoot"), {&Browfile::sortRoot, &Browfile::setSortRoot}},
        {k("ignoreDupesInDifferentCollections"),
         {&Browfile::ignoreDupesInDifferentCollections, &Browfile::setIgnoreDupesInDifferentCollections}},
        {k("barkAfterSort"), {&Browfile::barkAfterSort, &Browfile::setBarkAfterSort}},
        {k("showDupesIfAny"), {&Browfile::showDupesIfAny, &Browfile::setShowDupesIfAny}},
        {k("lastModifiedAtServer"), {&Browfile::lastModifiedAtServer, &Browfile::setLastModifiedAtServer}},
        {k("lastSyncedWithServer"), {&Browfile::lastSyncedWithServer, &Browfile::setLastSyncedWithServer}},
        {k("sortBy"), {&Browfile::sortBy, &Browfile::setSortBy}},
        {k("sortFoldersAt"), {&Browfile::sortFoldersAt, &Browfile::setSortFoldersAt}},
        {k("filterIgnoredPrefixes"), {&Browfile::filterIgnoredPrefixes, &Browfile::setFilterIgnoredPrefixes}},
        {k("watchFile"), {&Browfile::watchFile, &Browfile::setWatchFile}},
        {k("watchQuit"), {&Browfile::watchQuit, &Browfile::setWatchQuit}},
        {k("watchLogin"), {&Browfile::watchLogin, &Browfile::setWatchLogin}},
    };
    return table;
}

}  // namespace

// Uses the named setter and not setPrefObject(), so that its side effects happen: sortBy also
// tells the open document, and watchQuit posts the notification. An unknown name stores nothing
// and gives false.
bool Browfile::setValueForKey(const Value &value, const QString &key) const
{
    const auto it = namedSettings().constFind(key);
    if (it == namedSettings().constEnd())
        return false;
    (this->*(it->second))(value);
    return true;
}

Value Browfile::valueForKey(const QString &key) const
{
    const auto it = namedSettings().constFind(key);
    return it == namedSettings().constEnd() ? Value() : (this->*(it->first))();
}

// Rounds to whole microseconds, so 1.23456789 is scaled to 1234567.89, rounded to 1234568 and
// returned as 1.234568. A value that is no date gives the distant past, in keeping with
// setPrefObject(), which leaves such dates out.
double Browfile::settingSeconds(const Value &date)
{
    return date.isDate() ? std::round(date.toDate().seconds * 1e6) / 1e6 : kDistantPast;
}

// Moves a stored date forward and never back: with 100 seconds stored, 90 changes nothing and 120
// is written. If no date is stored, none is set.
void Browfile::setLastModifiedAtServerToBeNoEarlierThanDate(const Date &date) const
{
    const Value stored = prefObjectForKey(QStringLiteral("lastModifiedAtServer"));
    if (!stored.isDate())
        return;
    if (date.seconds > stored.toDate().seconds)
        setLastModifiedAtServer(Value(date));
}

// A collection that is not hierarchical gives false whatever is stored. For the others the default
// of 1 means true until 0 is stored.
bool Browfile::displayHierarchy() const
{
    if (!isHierarchical())
        return false;
    return prefObjectForKey(QStringLiteral("displayHierarchy")).toInt() != 0;
}

void Browfile::setDisplayHierarchyOn(bool on) const
{
    // The comparison is with the effective value, default included, so turning on what is already
    // on by default neither writes nor notifies.
    if (on == displayHierarchy())
        return;
    setPrefObject(Value(int64_t(on ? 1 : 0)), QStringLiteral("displayHierarchy"));
    if (const auto doc = bmDoc(); doc && documents())
        documents()->displayHierarchyChanged(*doc, on);
}

// The default of sortBy is also 0, so a collection that never stored an order counts as sorted by
// name.
bool Browfile::sortedByName() const
{
    return prefIntegerForKey(QStringLiteral("sortBy")) == 0;
}

bool Browfile::canVigilor() const
{
    // The watcher does not load the store plug-in: its collections (Shiira, Delicious) are
    // sorted from the application only.
    return isAnInstallableApp() && storeMediaForIdentifier(identifier()) == kStoreMediaThisHome
        && nameOfBundleContainingCode().isEmpty();
}

bool Browfile::canWatchFile() const
{
    return canVigilor() && browservName() == QLatin1String("Safari");
}

// Looks at the stored flags alone and does not ask canVigilor(), so true means that watching is
// switched on, not that it is possible for this collection.
bool Browfile::isWatchingSomething() const
{
    return prefBoolForKey(QStringLiteral("watchFile")) || prefBoolForKey(QStringLiteral("watchQuit")) ||
           prefBoolForKey(QStringLiteral("watchLogin"));
}
