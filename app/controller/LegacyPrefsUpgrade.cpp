/*
 * Carries the settings of earlier releases forward in steps, each working on what the one before
 * it left in the user defaults. The entry point picks the steps from the upgrade state and the
 * version last run: an Ordinex import writes application-wide keys, the step to 3 moves such keys
 * into Safari's entry of the registry, and the steps to 4.2.4 and 4.4 rewrite the registry's
 * entries. The order therefore matters. Steps end in one helper that stores the registry, and a
 * shared flag makes it leave the disk write to the end of the chain.
 */
#include "app/controller/LegacyPrefsUpgrade.h"

#include "app/controller/ApplicationController.h"

#include "app/controller/QuendleCron.h"
#include "app/controller/QuendleInitialize.h"
#include "app/document/BmDoc.h"
#include "framework/KxAlert.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLog.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <vector>

using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

const QString kBrowfilesKey = QStringLiteral("Browfiles");
const QString kIgnoredPrefixesKey = QStringLiteral("ignoredPrefixes");
const QString kItemPropsKey = QStringLiteral("itemProps");
const QString kWindowFramePrefix = QStringLiteral("NSWindow Frame ");
const QString kPrefsWindowFrameKey = QStringLiteral("NSWindow Frame windowPrefs");

// Whether a version comes before major.minor.patch.
bool isBefore(const KxVersion &v, int major, int minor, int patch)
{
    // A lower part counts only when the higher ones are equal: 4.1.9 comes before 4.2.4 on its
    // minor number, whatever the patch. Equal versions give false, so a release does not repeat
    // its own upgrade.
    if (v.major != major)
        return v.major < major;
    if (v.minor != minor)
        return v.minor < minor;
    return v.patch < patch;
}

// The registry as stored, when it is a dictionary.
std::optional<Dict> storedRegistry()
{
    const Value registry = UserDefaults::standard().objectForKey(kBrowfilesKey);
    // No result means there is nothing to rewrite, which the later steps pass on to
    // storeRegistryAndSynchronize() so that no empty registry is stored in its place.
    if (!registry.isDict())
        return std::nullopt;
    return registry.dict();
}

// While the whole chain runs, its steps leave the writing of the settings to its end: a home
// with a large settings file (many item properties) is then written once, not once a step.
bool gChainRunning = false;

// The end of a step: the new registry, when there is one, is stored, and every change of the
// step written at once (unless the chain writes them at its end).
void storeRegistryAndSynchronize(const std::optional<Dict> &registry)
{
    // Without a new registry a step may still have set or removed other keys, so a step run by
    // itself synchronizes here; within the chain both branches leave that to the end.
    if (registry)
        Browfile::inUserDefaultsSetNewBrowfilesDic(*registry, !gChainRunning);
    else if (!gChainRunning)
        UserDefaults::standard().synchronize();
}

// An informational alert with no title.
void informationalAlert(const QString &message)
{
    KxAlert::runModalDialogTitle(QStringLiteral(""), message);
}

// The per-collection keys of releases before 4.2.4 and their names since.
QString keyOf4_2_4(const QString &key)
{
    // None of the new names is itself an old name in this table, so translating a key twice gives
    // the same result as translating it once.
    static const QHash<QString, QString> renamed = {
        {QStringLiteral("keySortBy"), QStringLiteral("sortBy")},
        {QStringLiteral("keySortFoldersAt"), QStringLiteral("sortFoldersAt")},
        {QStringLiteral("keyFilterIgnoredPrefixes"), QStringLiteral("filterIgnoredPrefixes")},
        {QStringLiteral("keyIgnoreDupesInDifferentCollections"), QStringLiteral("ignoreDupesInDifferentCollections")},
        {QStringLiteral("keyBookmarksPriorSecsSince2001"), QStringLiteral("bookmarksPriorSecsSince2001")},
        {QStringLiteral("AddParentTags"), QStringLiteral("addParentNamesAsTags")},
        {QStringLiteral("CreateFolderTags"), QStringLiteral("createFoldersFromTags")},
    };
    // A key outside the table keeps its name.
    return renamed.value(key, key);
}

// The side properties with the false alarms of the items named marked, for the collection:
// one pass over both in key order, so that a store of any size is made in linear time.
Dict withFalseAlarms(const Dict &itemProps, std::vector<std::pair<QString, Value>> &alarms, const QString &collection)
{
    // The merge below needs both sides in ascending key order. With properties kept for A and C
    // and alarms for C and B, the alarms become B, C; then A is copied, B is added as a new record
    // and C is copied with its marks.
    std::sort(alarms.begin(), alarms.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto marked = [&collection](const Value &props) {
        // The properties already kept for the item stay; only FA and BSN are set or replaced.
        Dict d = props.dict();
        d.insert(QStringLiteral("FA"), Value(true));
        d.insert(QStringLiteral("BSN"), Value(collection));
        return Value(std::move(d));
    };
    Dict merged;
    merged.reserve(itemProps.size() + qsizetype(alarms.size()));
    auto it = itemProps.begin();
    for (size_t i = 0; i < alarms.size(); ++i) {
        if (i > 0 && alarms[i].first == alarms[i - 1].first)
            continue;
        QString &uuid = alarms[i].first;
        // Copies the records that sort before this alarm. The iterator only moves forward, which
        // is enough because the next alarm does not sort earlier.
        for (; it != itemProps.end() && it->first < uuid; ++it)
            merged.append(QString(it->first), Value(it->second));
        if (it != itemProps.end() && it->first == uuid) {
            merged.append(std::move(uuid), marked(it->second));
            ++it;
        } else {
            merged.append(std::move(uuid), marked(Value()));
        }
    }
    // Records after the last alarm, or all of them when there are no alarms, are carried over as
    // they are.
    for (; it != itemProps.end(); ++it)
        merged.append(QString(it->first), Value(it->second));
    return merged;
}

}  // namespace

void LegacyPrefsUpgrade::transcribeOldPrefsIfNeeded()
{
    // Set before the first step so that none of them writes by itself. The guard's destructor
    // clears the flag and synchronizes on every way out, including the early returns.
    gChainRunning = true;
    struct WriteAtEnd {
        ~WriteAtEnd()
        {
            gChainRunning = false;
            UserDefaults::standard().synchronize();
        }
    } writeAtEnd;
    const KxVersion previous = gPreviousVersion;
    bool ordinexImported = false;
    if (gUpgradeState == 4) {
        QByteArray data;
        Value prefs;
        // If the file can't be read, prefs stays nil; then, as with content that is not a
        // dictionary, nothing is imported and the version test further down decides.
        if (platform::FileIO::readAll(QuendleOrdinexPrefsPath(), &data))
            prefs = platform::PropertyList::read(data);
        if (prefs.isDict()) {
            // The import has to come first: it fills the application-wide keys that the step to 3
            // then moves into Safari's entry.
            upgradeToQuendle1or2OrdinexPrefs(prefs.dict());
            ordinexImported = true;
            if (!upgradeFromQuendle1or2to3())
                return;
        }
    }
    // The flag keeps the step to 3 from running a second time after an import. A false result
    // means the user chose to quit and upgrade later, so the remaining steps must not run.
    if (!ordinexImported && previous.major == 2 && !upgradeFromQuendle1or2to3())
        return;
    // Both tests use the version last run, not the result of the step before. From 3.0.0 both
    // steps run; from 4.2.4 only the one to 4.4 does, since 2 is less than 4 in the minor number.
    // The first must precede the second, as in the releases themselves.
    if (isBefore(previous, 4, 2, 4))
        upgradeTo4_2_4();
    if (isBefore(previous, 4, 4, 0))
        upgradeTo4_4();
}

void LegacyPrefsUpgrade::upgradeToQuendle1or2OrdinexPrefs(const Dict &p)
{
    KxLog(0, "Upgrading the Ordinex preferences");
    UserDefaults &defaults = UserDefaults::standard();
    // A key missing from the old preferences is not written, so a value already in the defaults
    // survives.
    const auto copy = [&](const QString &from, const QString &to) {
        if (p.contains(from))
            defaults.setObject(p.value(from), to);
    };
    for (const char *key : {"bookmarksPriorSecsSince2001", "sortBy", "sortCollectionsTop"})
        copy(QString::fromLatin1(key), QString::fromLatin1(key));
    // The old yes or no becomes a number under another name: true gives 1, false gives 0, and a
    // missing key writes nothing.
    if (p.contains(QStringLiteral("keyPutFoldersAtTop")))
        defaults.setInteger(p.value(QStringLiteral("keyPutFoldersAtTop")).toBool() ? 1 : 0, QStringLiteral("sortFoldersAt"));

    translateCollectionSortingPrefsFromOrdinexPrefs(p, QStringLiteral("sortBar"), QStringLiteral("barMin"),
                                                    QStringLiteral("invisibleTagsBar"));
    translateCollectionSortingPrefsFromOrdinexPrefs(p, QStringLiteral("sortMenu"), QStringLiteral("menuMin"),
                                                    QStringLiteral("invisibleTagsMenu"));
    translateCollectionSortingPrefsFromOrdinexPrefs(p, QStringLiteral("sortOthers"), QStringLiteral("othersMin"),
                                                    QStringLiteral("invisibleTagsOthers"));

    for (const char *key : {"filterIgnoredPrefixes", "ignoredPrefixes", "ignoreDupesInDifferentCollections", "sortOnLaunch"})
        copy(QString::fromLatin1(key), QString::fromLatin1(key));
    copy(QStringLiteral("analyze"), QStringLiteral("analyzeOnLaunch"));
    // The import touches only application-wide keys, so there is no registry to hand over.
    storeRegistryAndSynchronize(std::nullopt);
}

void LegacyPrefsUpgrade::translateCollectionSortingPrefsFromOrdinexPrefs(const Dict &p, const QString &keySort,
                                                                           const QString &keyMin,
                                                                           const QString &keyInvTags)
{
    // Unlike the plain copies, this writes both keys even when the old ones are missing: the sort
    // flag then counts as true and the minimum as 1, so both results are true. With sortBar true
    // and barMin 2, sortBar becomes false but invisibleTagsBar true; with sortBar false both are
    // false, whatever the minimum.
    const bool sortIn = p.contains(keySort) ? p.value(keySort).toBool() : true;
    const int64_t min = p.contains(keyMin) ? p.value(keyMin).toInt() : 1;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(sortIn && min <= 1, keySort);
    defaults.setBool(sortIn, keyInvTags);
}

// Returns false only when the user chooses to quit and upgrade later, which tells the caller to
// stop. The sections before that question have taken effect by then, and they remove the old keys
// they read. A later run therefore finds those keys gone, unless an Ordinex import has written
// them again, and does not overwrite what was stored with empty values.
bool LegacyPrefsUpgrade::upgradeFromQuendle1or2to3()
{
    UserDefaults &defaults = UserDefaults::standard();

    KxLog(0, "Upgrading from 1 or 2 to 3: the scheduled run");
    const ScheduledSortInfo scheduled = QuendleCronReadScheduledSortInfo();
    // The user is told only if there was a scheduled line, and only after the removal has been
    // requested, because the message speaks of it as done.
    if (scheduled.foundScheduledLine) {
        removeLegacyCronJobFromCrontab();
        informationalAlert(
            QStringLiteral("This version features \"Vigilor\" which replaces daily Scheduled Runs.  Quendle's daily "
                           "Scheduled Run has been removed from your crontab.  To activate Vigilor, click on the "
                           "\"Preferences\" tab in any Main Window. and select \"Vigilor\"."));
    }

    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    // Without a built-in Safari collection the settings are still kept, under the plain name as
    // identifier. The bookmarks part further down is skipped in that case.
    const QString safariId = safari ? safari->identifier() : QStringLiteral("Safari");

    KxLog(0, "Upgrading from 1 or 2 to 3: window frames");
    const struct {
        const char *oldKey;
        const char *newName;
    } frames[] = {{"NSWindow Frame windowBrokenFixManual", "FixManual"},
                  {"NSWindow Frame windowDupes", "Dupes"},
                  {"NSWindow Frame windowOutline", "Main"}};
    for (const auto &f : frames) {
        const QString oldKey = QString::fromLatin1(f.oldKey);
        const Value frame = defaults.objectForKey(oldKey);
        // The new key joins prefix, window name and identifier: with the identifier "Safari", the
        // frame of windowDupes goes to "NSWindow Frame DupesSafari". A missing frame creates no
        // new key, and the old key is removed either way.
        if (!frame.isNil())
            defaults.setObject(frame, kWindowFramePrefix + QString::fromLatin1(f.newName) + safariId);
        defaults.removeObject(oldKey);
    }
    defaults.removeObject(kPrefsWindowFrameKey);

    KxLog(0, "Upgrading from 1 or 2 to 3: false alarms");
    const Value falseAlarms = defaults.objectForKey(QStringLiteral("falseAlarms"));
    if (falseAlarms.isArray()) {
        // Side properties already kept stay; the false alarms join them.
        std::vector<std::pair<QString, Value>> alarms;
        for (const Value &alarm : falseAlarms.array()) {
            const Value &uuid = alarm[QStringLiteral("uuid")];
            // An alarm without a non-empty text identifier can't be tied to an item and is left
            // out.
            if (uuid.isString() && !uuid.toString().isEmpty())
                alarms.emplace_back(uuid.toString(), Value());
        }
        defaults.setObject(Value(withFalseAlarms(defaults.dictionaryForKey(kItemPropsKey), alarms, safariId)),
                           kItemPropsKey);
    }
    // Removed even when it was not an array, so that no leftover is looked at again.
    defaults.removeObject(QStringLiteral("falseAlarms"));

    KxLog(0, "Upgrading from 1 or 2 to 3: sort settings of Safari");
    // These were settings of the whole application and become settings of the Safari collection.
    // The step to 4.2.4 later gathers ignoredPrefixes back into one list, and the step to 4.4
    // turns bookmarksPriorSecsSince2001 into a date.
    static const char *const moved[] = {
        "bookmarksPriorSecsSince2001", "sortBy", "sortFoldersAt", "sortCollectionsTop", "sortBar",
        "sortMenu", "sortOthers", "invisibleTagsBar", "invisibleTagsMenu", "invisibleTagsOthers",
        "ignoredPrefixes", "filterIgnoredPrefixes", "ignoreDupesInDifferentCollections", "sortOnLaunch",
        "analyzeOnLaunch"};
    // These are removed without being carried over to the collection.
    static const char *const dropped[] = {
        "autoSortVerbosity", "barMin", "menuMin", "othersMin", "analyze", "sortEveryDay", "keySortSpecialScheme",
        "keyNestLevelToStartSorting", "barAll", "menuAll", "othersAll", "sortEverything"};
    // The collection's settings are changed together and the registry written once.
    Dict registry = storedRegistry().value_or(Dict{});
    // Starts from what the registry already holds for Safari, so that settings not named in the
    // list above stay in its entry.
    Dict entry = registry.value(safariId).dict();
    bool anyMoved = false;
    for (const char *key : moved) {
        const QString name = QString::fromLatin1(key);
        const Value value = defaults.objectForKey(name);
        // A setting that was never stored must not enter the entry as nil, and it does not count
        // as a change to the registry.
        if (!value.isNil()) {
            entry.insert(name, value);
            anyMoved = true;
        }
        defaults.removeObject(name);
    }
    for (const char *key : dropped)
        defaults.removeObject(QString::fromLatin1(key));
    if (anyMoved)
        registry.insert(safariId, Value(entry));
    // When nothing was moved, the registry stays as it was, but the removals above still need
    // writing if this step runs outside the chain.
    storeRegistryAndSynchronize(anyMoved ? std::optional<Dict>(registry) : std::nullopt);

    KxLog(0, "Upgrading from 1 or 2 to 3: the name tags of Safari's bookmarks");
    ApplicationController *controller = ApplicationController::shared();
    // Without a running controller or a Safari collection there is no document, which leads to the
    // question below just as a failed opening does.
    const std::shared_ptr<BmDoc> doc = controller && safari ? controller->openBmDocForBrowfile(safari, false, true) : nullptr;
    if (doc && doc->root()) {
        const BmItemPtr root = doc->root();
        // Holds for 2.0.0 to 2.0.6 only; 2.0.7 and 2.1.0 skip it. It comes before the passes
        // below, which change the items' name tags.
        if (gPreviousVersion.major == 2 && gPreviousVersion.minor == 0 && gPreviousVersion.patch <= 6)
            root->updateLegacyFalseAlarms();
        // Two passes over the whole tree, in this order: the first records what the tags say, and
        // the second takes them off the names. The other way round there would be nothing left to
        // record.
        root->recursivelyPerformSelector([](BmItem &item) { item.setSortedAndAllowedDupeConvertingFromLegacy(); });
        root->recursivelyPerformSelector([](BmItem &item) { item.removeLegacySortedUnsortedAndAllowedDupeNameTags(); });
        // Written after both passes, so that the file gets the names without their tags.
        doc->writeBookmarksFile(false);
        informationalAlert(QStringLiteral(
            "This version of Quendle does not use the name tag suffixes (&), (*), (+) or (OK) which were inserted "
            "by earlier versions of Quendle to remember Sorted, Unsorted, Allowed Duplicates or False Alarms.\n\n"
            "If you had any items with these name tags, they have been noted in Quendle's database, and the name "
            "tags have been removed."));
        return true;
    }

    const int answer = KxAlert::runModalDialogTitle(
        QStringLiteral(""),
        QStringLiteral("Quendle could not read your Safari bookmarks, and therefore could not read their name tags "
                       "(&), (*), (+) or (OK) for upgrading to this new version."),
        {QStringLiteral("Lose Name Tags and Continue"), QStringLiteral("Quit Quendle and Upgrade Later")}, 1);
    // Answer 1 continues without the tags, and the caller goes on with the later steps. Any other
    // answer takes the quitting path.
    if (answer == 1)
        return true;

    // Later means later: the version last run goes back, so the next launch upgrades again.
    const KxVersion v = gPreviousVersion;
    // A version of 0.0.0 is put back by removing the key instead of storing "0.0.0"; 2.0.5 is
    // stored as the text "2.0.5".
    if (v.major == 0 && v.minor == 0 && v.patch == 0)
        defaults.removeObject(QStringLiteral("versionString"));
    else
        defaults.setObject(Value(QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch)),
                           QStringLiteral("versionString"));
    // Called directly, not through the helper, because within the chain the helper would put the
    // write off, and the request to terminate comes next.
    defaults.synchronize();
    KxLog(0, "Quitting to upgrade later; the version last run stays %i.%i.%i", v.major, v.minor, v.patch);
    // Without a controller the application's own hook is used, if one is set. The false result is
    // returned in each case, so the caller stops even if termination does not happen at once.
    if (controller)
        controller->terminate();
    else if (KxAppHooks::terminateApplication)
        KxAppHooks::terminateApplication();
    return false;
}

void LegacyPrefsUpgrade::upgradeTo4_2_4()
{
    KxLog(0, "Upgrading to 4.2.4: the names of the collections' settings");
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removeObject(kPrefsWindowFrameKey);
    // Stays empty when there is no stored registry, in which case nothing is stored back.
    std::optional<Dict> renamed;
    if (const std::optional<Dict> registry = storedRegistry()) {
        renamed.emplace();
        // Collects the ignored prefixes of all collections into one list, in the order first met
        // and each once: [The, A] in one and [A, An] in another give The, A, An. Upper and lower
        // case count as different.
        QStringList prefixes;
        for (const auto &[identifier, value] : *registry) {
            // An entry that is not a dictionary has no settings to rename and is kept as it is.
            if (!value.isDict()) {
                renamed->append(QString(identifier), Value(value));
                continue;
            }
            Dict entry;
            if (identifier.startsWith(QLatin1String("Google"))) {
                // Asked of the user, unless the old settings say otherwise.
                entry.insert(QStringLiteral("addParentNamesAsTags"), Value(int64_t(-1)));
                entry.insert(QStringLiteral("createFoldersFromTags"), Value(int64_t(-1)));
            }
            for (const auto &[key, setting] : value.dict()) {
                if (key == kIgnoredPrefixesKey) {
                    for (const Value &prefix : setting.array()) {
                        if (prefix.isString() && !prefixes.contains(prefix.toString()))
                            prefixes << prefix.toString();
                    }
                    // Skipping the insert drops the key from the collection, since the prefixes
                    // now belong to the whole application.
                    continue;
                }
                entry.insert(keyOf4_2_4(key), setting);
            }
            renamed->append(QString(identifier), Value(std::move(entry)));
        }
        // The collected list replaces the application-wide one; when no collection had any
        // prefixes, that one is left alone.
        if (!prefixes.isEmpty()) {
            platform::Array values;
            for (const QString &prefix : prefixes)
                values.push_back(Value(prefix));
            defaults.setObject(Value(values), kIgnoredPrefixesKey);
        }
    }
    storeRegistryAndSynchronize(renamed);
}

void LegacyPrefsUpgrade::upgradeTo4_4()
{
    UserDefaults &defaults = UserDefaults::standard();
    KxLog(0, "Upgrading to 4.4: window frames");
    const Value domain = UserDefaults::persistentDomainForName(UserDefaults::applicationIdentifier());
    // The keys have to be listed from the stored domain because frames are known only by their
    // prefix; the rest of each name varies with window and collection.
    for (const auto &entry : domain.dict()) {
        if (entry.first.startsWith(kWindowFramePrefix))
            defaults.removeObject(entry.first);
    }
    KxLog(0, "Upgrading to 4.4: collection identifiers and sort dates");
    std::optional<Dict> upgraded;
    if (const std::optional<Dict> registry = storedRegistry()) {
        const QString oldGoogle = QStringLiteral("Google Bookmarks\u2122");
        upgraded.emplace();
        for (const auto &[identifier, value] : *registry) {
            const QString id = identifier.startsWith(oldGoogle)
                                   ? QStringLiteral("Google") + identifier.mid(oldGoogle.size())
                                   : identifier;
            Value entry = value;
            if (value.isDict()) {
                Dict settings = value.dict();
                const Value seconds = settings.value(QStringLiteral("bookmarksPriorSecsSince2001"));
                // A number is stored as a date under the new key without any arithmetic, and the
                // old key goes. If the value is missing or is not a number, the settings stay as
                // they are.
                if (seconds.isNumber()) {
                    settings.remove(QStringLiteral("bookmarksPriorSecsSince2001"));
                    settings.insert(QStringLiteral("lastSortedWereStored"), Value::date(seconds.toDouble()));
                }
                entry = Value(settings);
            }
            upgraded->append(QString(id), std::move(entry));
        }
    }
    storeRegistryAndSynchronize(upgraded);
}

void LegacyPrefsUpgrade::removeLegacyCronJobFromCrontab()
{
    // Does not check whether there is such a job; the step to 3 looks for the scheduled line first
    // and calls this only when it was found.
    KxLog(0, "Removing the scheduled run of an earlier release from the crontab");
    QuendleCronRemoveLegacyJob();
}
