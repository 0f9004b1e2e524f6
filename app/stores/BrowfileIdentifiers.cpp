// Browfile: identifiers, the numbering of standalone files, the "Browfiles" registry and the
// discovery of collections.

#include "app/stores/Browfile.h"

#include "app/stores/CollectionRoots.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/FirefoxProfiles.h"
#include "app/stores/IdentifierStringExtras.h"
#include "framework/FixedNumberFormat.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/ExtendedAttributes.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

QString browfilesKey()
{
    return QLatin1String(Browfile::kBrowfilesKey);
}

QString tag()
{
    return QLatin1String(Browfile::kCommentTag);
}

// The comment of a file; empty when it has none or cannot be read.
QString fileComment(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString text;
    platform::ExtendedAttributes::comment(path, &text);
    return text;
}

// Identifiers of standalone files begin with a digit and the others do not;
// storeMediaForIdentifier and decodeFromIdentifier both rely on this test to tell them apart.
bool startsWithDigit(const QString &s)
{
    return beginsWithCharacterFromSet(s, platform::CharacterSet::decimalDigits());
}

// The identity of a file for comparing two paths: its canonical path when it exists.
QString fileIdentity(const QString &path)
{
    // Symbolic links are resolved here, so two spellings of one existing file compare equal.
    // canonicalFilePath is empty for a file that does not exist; such a path is only tidied of "."
    // and ".." and compares by its text.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Splits a path with the leading "/" as a component of its own: "/Volumes/Disk/Users/ann" gives
// "/", "Volumes", "Disk", "Users", "ann". otherHomeColon indexes into this layout, so dropping the
// root component would shift its positions by one.
QStringList pathComponents(const QString &path)
{
    QStringList parts;
    if (path.startsWith(QLatin1Char('/')))
        parts.append(QStringLiteral("/"));
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(part);
    return parts;
}

// The registry as a dictionary (empty when absent or not a dictionary).
Dict registry()
{
    return Browfile::dicOfBrowfileDicsFromUserDefaults().dict();
}

}  // namespace

// ---- Identifiers

QString Browfile::identifier() const
{
    // A standalone record answers with its stored number alone, without browser or path, so the
    // identifier stays the same when the file moves.
    if (storeMedia_ >= kStoreMediaStandalone)
        return standaloneIdentifier_;
    QString id = browservName_;
    if (!profileName_.isEmpty())
        id += QLatin1Char('.') + profileName_;
    // The leading colon marks another home for storeMediaForIdentifier. With "Disk:ann:" from
    // otherHomeColon, Firefox profile "default" becomes ":Disk:ann:Firefox.default", which
    // decodeFromIdentifier splits again at the colons.
    if (storeMedia_ == kStoreMediaOtherHome)
        id = QLatin1Char(':') + otherHomeColon() + id;
    return id;
}

// Gives the part of the identifier that names the other home, each piece closed by a colon, or an
// empty string for a record of another kind. Component 2 of the path is the volume, and component
// 3 decides whether a user name follows.
QString Browfile::otherHomeColon() const
{
    if (storeMedia_ != kStoreMediaOtherHome)
        return QLatin1String("");
    const QStringList parts = pathComponents(CollectionRoots::current().identifierLayoutPath(definingFilePath()));
    // The home lies directly on the volume: "/Volumes/OldHome/Library" has "Library" at index 3
    // and gives "OldHome:". The size test comes first because at(3) needs four components.
    if (parts.size() > 3 && parts.at(3) != QLatin1String("Users"))
        return parts.at(2) + QLatin1Char(':');
    // A user's home below "Users": "/Volumes/Disk/Users/ann/Library" gives "Disk:ann:".
    if (parts.size() >= 5 && parts.at(3) == QLatin1String("Users"))
        return parts.at(2) + QLatin1Char(':') + parts.at(4) + QLatin1Char(':');
    KxLog(0, "Corrupt definingFilePath for browfile");
    KxLog(0, "returning identifier as standaloneIdentifier %@", standaloneIdentifier_);
    return standaloneIdentifier_;
}

// Tells the kind from the first characters alone: "12" is standalone, ":Disk:Safari" another home,
// "server:x" a server, and the rest this home. An account identifier such as "Google.ann" has none
// of these marks and so counts as this home.
int Browfile::storeMediaForIdentifier(const QString &identifier)
{
    if (startsWithDigit(identifier))
        return kStoreMediaStandalone;
    if (identifier.startsWith(QLatin1Char(':')))
        return kStoreMediaOtherHome;
    if (identifier.startsWith(QStringLiteral("server:")))
        return kStoreMediaServer;
    return kStoreMediaThisHome;
}

// Reverses identifier(). ":Disk:ann:Firefox.default" gives the folder for volume "Disk" and user
// "ann", browser "Firefox" and profile "default"; ":Disk:Safari" gives the folder for "Disk" alone
// and "Safari". A plain "Safari" leaves the home null, which initWithBrowservName takes as this
// user's home.
void Browfile::decodeFromIdentifier(const QString &identifier, QString *browservName, QString *profileName,
                                    QString *homePath)
{
    const QStringList pieces = identifier.split(QLatin1Char(':'));
    QString home;
    QString rest;
    // The leading colon makes the first piece empty, so the volume is at index 1. Four pieces mean
    // volume, user and browser; three mean volume and browser.
    if (pieces.size() >= 4) {
        home = CollectionRoots::current().folderForVolume(pieces.at(1), pieces.at(2));
        rest = pieces.at(3);
    } else if (pieces.size() == 3) {
        home = CollectionRoots::current().folderForVolume(pieces.at(1));
        rest = pieces.at(2);
    } else {
        rest = identifier;
    }
    QString browser;
    QString profile;
    // A standalone number names neither browser nor profile, so both stay null and the caller must
    // look in the registry entry, as browfileWithIdentifier does.
    if (!startsWithDigit(rest)) {
        // The first dot separates, so a profile may hold dots itself: "Firefox.default.old" gives
        // "Firefox" and "default.old". A dot at the very end leaves the profile null.
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        browser = dot < 0 ? rest : rest.left(dot);
        if (dot >= 0 && dot + 1 < rest.size())
            profile = rest.mid(dot + 1);
    }
    if (browservName)
        *browservName = browser;
    if (profileName)
        *profileName = profile;
    if (homePath)
        *homePath = home;
}

// This text is the key of the registry entry, while a file's comment holds the bare number.
// Changing the number of places would separate tagged files from their existing entries.
QString Browfile::standaloneIdentifierWithIndex(int64_t index)
{
    return KxStringByFixedNumberFormat(QString::number(index), KxFixedNumberFormatWithPlaces(5, KxNoFractionalPart));
}

// Reads the number after the first tag: "red Quendle=12 car" gives 12. A missing tag, a tag
// without digits and a number too large for 64 bits all give 0, which stands for "no index".
int64_t Browfile::standaloneIndexFromComment(const QString &comment)
{
    const qsizetype at = comment.indexOf(tag());
    if (at < 0)
        return 0;
    qsizetype end = at + tag().size();
    qsizetype digitsStart = end;
    // The sign is part of the number, so "Quendle=-3" reads as -3;
    // acceptedStandaloneIndexFromCommentsForPath then turns anything below 1 away.
    if (end < comment.size() && (comment.at(end) == QLatin1Char('-') || comment.at(end) == QLatin1Char('+')))
        ++end;
    while (end < comment.size() && comment.at(end).isDigit())
        ++end;
    bool ok = false;
    const int64_t index = comment.mid(digitsStart, end - digitsStart).toLongLong(&ok);
    return ok ? index : 0;
}

// Cuts out the first tag with its sign and digits and leaves the user's own text around it. The
// scan must match the one in standaloneIndexFromComment, or parts of a number would remain in the
// comment.
QString Browfile::commentWithAnyExistingQuendleCommentRemoved(const QString &comment)
{
    const qsizetype at = comment.indexOf(tag());
    if (at < 0)
        return comment;
    qsizetype end = at + tag().size();
    if (end < comment.size() && (comment.at(end) == QLatin1Char('-') || comment.at(end) == QLatin1Char('+')))
        ++end;
    while (end < comment.size() && comment.at(end).isDigit())
        ++end;
    return comment.left(at) + comment.mid(end);
}

QString Browfile::commentWithQuendleTag(const QString &comment, int64_t index)
{
    QString text = commentWithAnyExistingQuendleCommentRemoved(comment);
    // Puts the tag on a line of its own below the user's text. Tagging again adds no blank lines:
    // "note\nQuendle=12" is first cut to "note\n", already ends in a newline, and becomes
    // "note\nQuendle=15".
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + tag() + QString::number(index);
}

int64_t Browfile::standaloneIdentifierIndexFromFileSpotlightCommentsForPath(const QString &path)
{
    return standaloneIndexFromComment(fileComment(path));
}

QString Browfile::fileSpotlightCommentsWithAnyExistingQuendleCommentRemovedForPath(const QString &path)
{
    return commentWithAnyExistingQuendleCommentRemoved(fileComment(path));
}

int64_t Browfile::standaloneIdentifierIndexFromFileSpotlightComments() const
{
    return standaloneIdentifierIndexFromFileSpotlightCommentsForPath(definingFilePath());
}

void Browfile::setStandaloneIdentifierToFileSpotlightCommentsIfNeeded() const
{
    if (storeMedia_ != kStoreMediaStandalone)
        return;
    const QString path = definingFilePath();
    if (path.isEmpty())
        return;
    // The identifier goes through a number, so the tag carries it without padding, and the rest of
    // the existing comment is kept.
    const QString comment = commentWithQuendleTag(fileComment(path), standaloneIdentifier_.toLongLong());
    QString error;
    const auto status = platform::ExtendedAttributes::setComment(path, comment, &error);
    // A failure is only logged. The file can still be recognised without its tag through
    // registeredStandaloneIdentifierForPath, provided its path is in the registry.
    if (status != platform::ExtendedAttributes::Status::Ok)
        KxLog(0, "Could not write the comment of %@: %@", path, error);
}

// The counter only rises here. With "lastUsedSI" at 7 and a file tagged 12, it becomes 12 and
// nextStandaloneIndex goes on with 13, so a number already in a file's comment is not handed out a
// second time.
void Browfile::noteStandaloneIndexSeen(int64_t index)
{
    UserDefaults &defaults = UserDefaults::standard();
    if (index > defaults.integerForKey(QLatin1String(kLastUsedSIKey))) {
        defaults.setInteger(index, QLatin1String(kLastUsedSIKey));
        defaults.synchronize();
    }
}

// The number counts as used once this returns, whether or not the caller keeps it. A negative
// counter is treated as 0, so the first index is 1 and 0 stays free to mean "none".
int64_t Browfile::nextStandaloneIndex()
{
    UserDefaults &defaults = UserDefaults::standard();
    const int64_t index = std::max<int64_t>(defaults.integerForKey(QLatin1String(kLastUsedSIKey)), 0) + 1;
    defaults.setInteger(index, QLatin1String(kLastUsedSIKey));
    defaults.synchronize();
    return index;
}

int64_t Browfile::acceptedStandaloneIndexFromCommentsForPath(const QString &path)
{
    const int64_t index = standaloneIdentifierIndexFromFileSpotlightCommentsForPath(path);
    if (index <= 0)
        return 0;
    // Comes before the ownership checks so that the number is taken into account even when this
    // file is refused it.
    noteStandaloneIndexSeen(index);
    const QString identifier = standaloneIdentifierWithIndex(index);
    // No entry claims the number, so there is no other file to confuse it with and the file keeps
    // its tag.
    if (!hasBrowfileDictionaryForIdentifier(identifier))
        return index;
    // A copy of a tagged file carries the original's tag: the index stays with the file the
    // registry knows under it. A file that was moved or renamed is still that file: its alias
    // finds it, or the registered path names nothing any more.
    const Dict entry = browfileDictionaryFromUserDefaultsForIdentifier(identifier);
    // The cheap comparison of paths comes first; the alias is resolved only when that fails, since
    // resolving may have to wait for a volume to mount.
    const QString self = fileIdentity(path);
    const QString stored = entry.value(QStringLiteral("filePath")).toString();
    if (!stored.isEmpty() && fileIdentity(stored) == self)
        return index;
    const Value aliasData = entry.value(QStringLiteral("aliasData"));
    QString resolved;
    if (aliasData.isData() && !aliasData.toData().isEmpty())
        resolved = CollectionServices::resolveAlias(
            aliasData.toData(), UserDefaults::standard().doubleForKey(QStringLiteral("timeoutMountingVolumes")));
    // An alias that resolves decides alone: it must lead to this file. Without one, the file gets
    // the index only if the registered path is empty or gone. So if "/a/x.html" is copied to
    // "/b/x.html" the copy is refused while the original exists, but after a move to "/b/x.html"
    // the file is accepted.
    if (!resolved.isEmpty() ? fileIdentity(resolved) == self : stored.isEmpty() || !QFileInfo::exists(stored))
        return index;
    KxLog(0, "Index %i in the comment of %@ belongs to another file; giving the file a new one.", index, path);
    return 0;
}

QString Browfile::registeredStandaloneIdentifierForPath(const QString &path)
{
    const QString self = fileIdentity(path);
    // Compares by fileIdentity, so a path registered through a symbolic link still matches. The
    // first matching entry wins.
    for (const auto &[identifier, value] : registry()) {
        if (!value.isDict() || storeMediaForIdentifier(identifier) != kStoreMediaStandalone)
            continue;
        const QString stored = value.dict().value(QStringLiteral("filePath")).toString();
        if (!stored.isEmpty() && fileIdentity(stored) == self)
            return identifier;
    }
    return {};
}

// Both values are compared before they are set, so reopening an unchanged file does not touch the
// registry. The browser name has to be stored because a standalone identifier does not contain it;
// browfileWithIdentifier reads it back from here.
void Browfile::registerStandalonePath() const
{
    if (storeMedia() != kStoreMediaStandalone)
        return;
    const QString path = definingFilePath();
    const Dict entry = browfileDictionaryFromUserDefaultsForIdentifier(identifier());
    if (entry.value(QStringLiteral("filePath")).toString() != path)
        setPrefObject(Value(path), QStringLiteral("filePath"));
    if (entry.value(QStringLiteral("browserName")).toString() != browservName())
        setPrefObject(Value(browservName()), QStringLiteral("browserName"));
}

// ---- Registry

Value Browfile::dicOfBrowfileDicsFromUserDefaults()
{
    const Value value = UserDefaults::standard().objectForKey(browfilesKey());
    // A stored value of another type is treated like a missing one, so callers need not check
    // before they look up entries.
    return value.isDict() ? value : Value();
}

Dict Browfile::browfileDictionaryFromUserDefaultsForIdentifier(const QString &identifier)
{
    return registry().value(identifier).dict();
}

bool Browfile::hasBrowfileDictionaryForIdentifier(const QString &identifier)
{
    return registry().value(identifier).isDict();
}

void Browfile::inUserDefaultsSetNewBrowfilesDic(const Dict &browfiles, bool write)
{
    // The whole dictionary is replaced, not merged. A caller must start from a fresh registry()
    // and change that, or it loses what was stored since its copy was taken.
    const QString host = CollectionServices::hostAppBundleIdentifier();
    if (!host.isEmpty()) {
        UserDefaults::setObjectInDomain(Value(browfiles), browfilesKey(), host);
        // The value is set in the host's domain but not yet synchronized; the caller that passed
        // false has to do that.
        if (!write)
            return;
        KxLog(5, "84704 synchronized CFPreferences to host app");
        if (!UserDefaults::synchronizeDomain(host))
            KxLog(0, "Internal Error 483-2897.  Could not write to host app prefs.");
        return;
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(Value(browfiles), browfilesKey());
    if (write)
        defaults.synchronize();
}

void Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(const Browfile &browfile)
{
    const QString id = browfile.identifier();
    if (id.isEmpty())
        return;
    Dict browfiles = registry();
    // An existing entry is left as it is, because inserting a new one would wipe the collection's
    // settings.
    if (browfiles.contains(id))
        return;
    Dict entry;
    if (!browfile.browservName().isEmpty())
        entry.insert(QStringLiteral("browserName"), Value(browfile.browservName()));
    // The entry goes in even when it is empty: its presence alone makes
    // hasBrowfileDictionaryForIdentifier true.
    browfiles.insert(id, Value(entry));
    inUserDefaultsSetNewBrowfilesDic(browfiles);
}

void Browfile::removeFromUserDefaultsIdentifier(const QString &identifier)
{
    Dict browfiles = registry();
    // Settings are written only if there was an entry to remove.
    if (browfiles.remove(identifier))
        inUserDefaultsSetNewBrowfilesDic(browfiles);
}

void Browfile::removeFromUserDefaultsUndoTarget(BrowfileUndoTarget *target) const
{
    const QString id = identifier();
    // The undo must be registered before the removal, because it takes its copy of the entry from
    // the registry. A null target removes without undo.
    if (target) {
        const Value entry = registry().value(id);
        target->registerUndoDeleteBrowfileInfo(
            Dict{{QStringLiteral("BrowfileDic"), entry}, {QStringLiteral("BrowfileIdentifier"), Value(id)}},
            KxLocalizedString(QStringLiteral("delete%0"), "@", KxLocalizedStringForKey(QStringLiteral("preferences"))));
    }
    removeFromUserDefaultsIdentifier(id);
}

// Finds the file of a standalone entry and, with useAlias, repairs the entry on the way, so a call
// can write the registry. A null answer means neither path nor alias; kPathNotFound means there is
// alias data but no path could be had from it. Callers prune on null only, so the two must stay
// distinct.
QString Browfile::standalonePathForBrowfileDic(const Dict &entry, bool useAlias, const QString &identifier)
{
    const QString stored = entry.value(QStringLiteral("filePath")).toString();
    if (!useAlias)
        return stored;
    const Value aliasData = entry.value(QStringLiteral("aliasData"));
    QString resolved;
    if (aliasData.isData() && !aliasData.toData().isEmpty()) {
        const double timeout = UserDefaults::standard().doubleForKey(QStringLiteral("timeoutMountingVolumes"));
        resolved = CollectionServices::resolveAlias(aliasData.toData(), timeout);
    }
    if (stored.isEmpty() && resolved.isEmpty())
        return aliasData.isData() ? QString::fromLatin1(kPathNotFound) : QString();
    if (!resolved.isEmpty() && resolved == stored)
        return stored;

    Dict changed = entry;
    QString answer;
    // A resolved alias outranks the stored path, since it follows the file: with "/a/x.html"
    // stored and the alias leading to "/b/x.html", the entry is changed to "/b/x.html" and that is
    // the answer.
    if (!resolved.isEmpty()) {
        KxLog(0, "Setting new filePath %@ in user defaults for browfile %@.", resolved, identifier);
        changed.insert(QStringLiteral("filePath"), Value(resolved));
        answer = resolved;
    } else {
        // The path is known but the alias is missing or does not resolve, so a new alias is made
        // from the path. If none can be made the entry stays unchanged, and the stored path is
        // still returned.
        const QByteArray alias = CollectionServices::makeAlias(stored);
        if (!alias.isEmpty()) {
            KxLog(0, "Setting new file alias to %@ in user defaults for browfile %@.", stored, identifier);
            changed.insert(QStringLiteral("aliasData"), Value(alias));
        }
        answer = stored;
    }
    if (changed != entry) {
        // The registry is read afresh here so that only this one entry is replaced, even when the
        // caller is walking an older snapshot.
        Dict browfiles = registry();
        browfiles.insert(identifier, Value(changed));
        inUserDefaultsSetNewBrowfilesDic(browfiles);
    }
    return answer;
}

BrowfilePtr Browfile::browfileWithIdentifier(const QString &identifier, bool useAlias)
{
    const int storeMedia = storeMediaForIdentifier(identifier);
    QString browser;
    QString profile;
    QString home;
    decodeFromIdentifier(identifier, &browser, &profile, &home);
    QString standalonePath;
    // Here the identifier does not say which browser it is, so the name and the path come from the
    // registry entry. For the other kinds the path stays null.
    if (storeMedia == kStoreMediaStandalone || browser.isEmpty()) {
        const Dict entry = browfileDictionaryFromUserDefaultsForIdentifier(identifier);
        browser = entry.value(QStringLiteral("browserName")).toString();
        standalonePath = standalonePathForBrowfileDic(entry, useAlias, identifier);
    }
    return initWithBrowservName(browser, profile, storeMedia, home, identifier, standalonePath);
}

// Also serves web accounts: allBrowfilesForWebService passes the service as the browser and the
// account as the profile.
BrowfilePtr Browfile::browfileEasyBuiltinWithBrowservName(const QString &browservName, const QString &profileName)
{
    return initWithBrowservName(browservName, profileName, kStoreMediaThisHome, QString(), QString(), QString());
}

BrowfileList Browfile::allBrowfilesToOpenOnLaunch()
{
    BrowfileList result;
    // The loop walks a copy because standalonePathForBrowfileDic may store a repaired entry while
    // it runs.
    const Dict snapshot = registry();
    QStringList removed;
    for (const auto &[identifier, value] : snapshot) {
        if (!value.isDict() || !value.dict().value(QStringLiteral("openOnLaunch")).toBool())
            continue;
        const Dict &entry = value.dict();
        const int storeMedia = storeMediaForIdentifier(identifier);
        QString browser;
        QString profile;
        QString home;
        QString path;
        if (storeMedia < kStoreMediaStandalone) {
            decodeFromIdentifier(identifier, &browser, &profile, &home);
        } else {
            path = standalonePathForBrowfileDic(entry, true, identifier);
            // Tests for null, not for empty: an entry whose alias cannot be resolved now answers
            // kPathNotFound, keeps its place in the registry and goes on to initWithBrowservName.
            if (path.isNull()) {
                // Neither path nor alias: the file is gone, and the entry goes instead of
                // opening as a new empty collection.
                removed.append(identifier);
                continue;
            }
        }
        // Built-in entries carry their browser in the identifier; only a standalone entry (or one
        // written with it) names it in the registry.
        const QString named = entry.value(QStringLiteral("browserName")).toString();
        if (!named.isEmpty())
            browser = named;
        if (browser.isEmpty())
            continue;
        if (BrowfilePtr b = initWithBrowservName(browser, profile, storeMedia, home, identifier, path))
            result.push_back(b);
    }
    if (!removed.isEmpty()) {
        // Must be read again rather than taken from the snapshot, which would put back the old
        // paths and aliases of entries repaired in the loop.
        Dict browfiles = registry();
        for (const QString &identifier : removed)
            browfiles.remove(identifier);
        inUserDefaultsSetNewBrowfilesDic(browfiles);
    }
    return result;
}

void Browfile::removeUnsavedBrowfilesFromUserDefaults()
{
    const Dict snapshot = registry();
    QStringList removed;
    for (const auto &[identifier, value] : snapshot) {
        // Only a null path counts as unsaved. Files that merely cannot be reached now answer
        // kPathNotFound and keep their settings. As aliases are resolved here, entries may be
        // repaired along the way.
        if (value.isDict() && storeMediaForIdentifier(identifier) == kStoreMediaStandalone &&
            standalonePathForBrowfileDic(value.dict(), true, identifier).isNull())
            removed.append(identifier);
    }
    if (removed.isEmpty())
        return;
    Dict browfiles = registry();
    for (const QString &identifier : removed)
        browfiles.remove(identifier);
    inUserDefaultsSetNewBrowfilesDic(browfiles);
}

BrowfileList Browfile::allBuiltinBrowfilesReferencedInUserDefaults()
{
    // The watcher, working for the main application, leaves the registry's pruning to it.
    const bool prune = CollectionServices::hostAppBundleIdentifier().isEmpty();
    BrowfileList result;
    const Dict snapshot = registry();
    QStringList removed;
    for (const auto &[identifier, value] : snapshot) {
        // Passing false for useAlias takes the stored path as it is, so listing the collections
        // neither resolves aliases nor rewrites entries.
        if (BrowfilePtr b = browfileWithIdentifier(identifier, false)) {
            result.push_back(b);
            continue;
        }
        if (!prune)
            continue;
        // A browser of the table that gives no record now (a Firefox profile that is missing
        // from profiles.ini) keeps its entry and settings for when the profile is back.
        QString browser;
        decodeFromIdentifier(identifier, &browser, nullptr, nullptr);
        // For a standalone number the decoded browser is empty, so the name comes from the entry.
        if (browser.isEmpty() || storeMediaForIdentifier(identifier) == kStoreMediaStandalone)
            browser = value.dict().value(QStringLiteral("browserName")).toString();
        // "Firefox.work" stays when that profile is missing, because "Firefox" is in the table.
        // Services are not in supportedBrowsers, so an account entry that gives no record is
        // removed, as is an unknown browser.
        if (storeMediaForIdentifier(identifier) != kStoreMediaServer && supportedBrowsers().contains(browser)) {
            KxLog(5, "No collection for %@ now; its entry stays.", identifier);
            continue;
        }
        KxLog(0, "Will remove from user defaults: unrecognizable Bookmarks Document identifier: %@", identifier);
        removed.append(identifier);
    }
    if (!removed.isEmpty()) {
        Dict browfiles = registry();
        for (const QString &identifier : removed)
            browfiles.remove(identifier);
        inUserDefaultsSetNewBrowfilesDic(browfiles);
    }
    return result;
}

// ---- Discovery

QStringList Browfile::supportedBrowsers()
{
    // The object-graph store of Shiira and of the Delicious cache is SQLite here, always present.
    return {QStringLiteral("Camino"), QStringLiteral("Firefox"), QStringLiteral("Navigator"), QStringLiteral("OmniWeb"),
            QStringLiteral("Opera"),  QStringLiteral("Safari"),  QStringLiteral("Shiira")};
}

QStringList Browfile::supportedServices()
{
    return {QStringLiteral("Delicious"), QStringLiteral("Google")};
}

// The host is also what allBrowfilesForWebService searches the keychain for, so setting
// "googleServiceHost" changes which accounts are found. A name with no rule here is returned
// unchanged as its own host.
QString Browfile::hostNameForServiceName(const QString &serviceName)
{
    if (serviceName == QLatin1String("Google")) {
        // The setting lets the collection talk to another host of the service.
        const QString host = platform::UserDefaults::standard().stringForKey(QStringLiteral("googleServiceHost"));
        return host.isEmpty() ? QLatin1String(kGoogleServiceHost) : host;
    }
    if (serviceName == QLatin1String("Delicious"))
        return QLatin1String(kDeliciousAPIHost);
    return serviceName;
}

// For display only; identifiers and registry entries keep the plain browser name. U+2122 is the
// trade mark sign.
QString Browfile::displayNameForBrowservName(const QString &browservName)
{
    if (browservName == QLatin1String("Firefox"))
        return QStringLiteral("Firefox 1.5-2.x");
    if (browservName == QLatin1String("Google"))
        return QStringLiteral("Google") + QChar(0x2122);
    if (browservName == QLatin1String("Delicious"))
        return QStringLiteral("del.icio.us");
    if (browservName == QLatin1String("Magnolia"))
        return QStringLiteral("Ma.gnolia");
    return browservName;
}

BrowfileList Browfile::allBrowfilesThisHomeLogTo(QString *log)
{
    QString ignored;
    // Binds to a scratch string when no log is wanted, so the code below can append without
    // testing for null.
    QString &out = log ? *log : ignored;
    out += QStringLiteral("*** Listing candidate browsers and profiles in this home...\n\n");
    BrowfileList candidates;
    for (const QString &browser : supportedBrowsers()) {
        if (browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator")) {
            const QStringList profiles = QuendleFirefoxProfileNames(browser, log);
            out += kxlog::format("   Got %i %@ profiles:\n      %@\n", {profiles.size(), browser, profiles});
            int listed = 0;
            for (const QString &profile : profiles) {
                // Gives null for a profile that cannot be found, so only usable profiles become
                // candidates.
                if (BrowfilePtr b = browfileEasyBuiltinWithBrowservName(browser, profile)) {
                    out += kxlog::format("   Listed candidate: %@\n", {b->identifier()});
                    candidates.push_back(b);
                    ++listed;
                }
            }
            if (listed == 0)
                out += kxlog::format("   Omitted candidate: %@, since none of its profiles were found.\n", {browser});
        } else if (BrowfilePtr b = browfileEasyBuiltinWithBrowservName(browser, QString())) {
            out += kxlog::format("   Listed candidate: %@\n", {browser});
            candidates.push_back(b);
        }
    }

    out += QStringLiteral("\n\n*** Deleting candidate browsers with no paths...\n\n");
    // The browsers of the other system have no application here; their collection counts when
    // its file is here (a home copied over or mounted).
    std::vector<bool> keep(candidates.size(), true);
    // Counts down without letting the unsigned index pass below zero; the log therefore names the
    // candidates in reverse. Nothing is erased here: keep marks the survivors, and the last loop
    // copies them in their original order.
    for (size_t i = candidates.size(); i-- > 0;) {
        const Browfile &b = *candidates[i];
        out += kxlog::format("   %@: Ask path to %@\n", {b.browservName(), b.browserBundleIdentifier()});
        QString path = b.browservPathOrDomain();
        if (path.isEmpty() && QFileInfo::exists(b.definingFilePath()))
            path = b.definingFilePath();
        if (!path.isEmpty()) {
            out += kxlog::format("      browservPathOrDomain: %@\n", {path});
        } else {
            keep[i] = false;
            out += kxlog::format("      Omitting %@ since path not found.\n", {b.identifier()});
        }
    }
    BrowfileList result;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (keep[i])
            result.push_back(candidates[i]);
    return result;
}

BrowfileList Browfile::allBrowfilesForWebService(const QString &serviceName, QString *log)
{
    QStringList accounts;
    const QStringList identifiers = registry().keys();
    for (const QString &identifier : identifiers) {
        // The size test asks for at least one character after the separator: "Google.ann" is
        // longer than 7, and mid(7) gives "ann", while a bare "Google" is no account.
        if (identifier.startsWith(serviceName) && identifier.size() > serviceName.size() + 1) {
            const QString account = identifier.mid(serviceName.size() + 1);
            if (!accounts.contains(account))
                accounts.append(account);
        }
    }
    // Adds accounts known to the keychain that the registry does not have yet; an account in both
    // is listed once.
    for (const QString &account : CollectionServices::keychainAccountsForHost(hostNameForServiceName(serviceName)))
        if (!account.isEmpty() && !accounts.contains(account))
            accounts.append(account);
    // The registry and the keychain each bring their own order, so the merged names are sorted the
    // way the user's locale does.
    std::sort(accounts.begin(), accounts.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    BrowfileList result;
    for (const QString &account : accounts) {
        if (BrowfilePtr b = browfileEasyBuiltinWithBrowservName(serviceName, account)) {
            if (log)
                *log += kxlog::format("   Listed candidate: %@\n", {b->identifier()});
            result.push_back(b);
        }
    }
    return result;
}

BrowfileList Browfile::allBrowfilesBuiltinLogTo(QString *log)
{
    BrowfileList result = allBrowfilesThisHomeLogTo(log);
    if (log)
        *log += QStringLiteral("\n\n*** Listing candidate web services and accounts...\n\n");
    // Accounts follow the browsers in the result, grouped by service in the order of
    // supportedServices().
    for (const QString &service : supportedServices()) {
        const BrowfileList accounts = allBrowfilesForWebService(service, log);
        result.insert(result.end(), accounts.begin(), accounts.end());
    }
    if (log) {
        QStringList descriptions;
        for (const BrowfilePtr &b : result)
            descriptions.append(b->description());
        *log += kxlog::format("\n\n*** Final list of available browser/profiles:\n%@\n", {descriptions});
    }
    return result;
}
