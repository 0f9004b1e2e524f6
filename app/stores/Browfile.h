#pragma once

// Browfile: the record of one bookmark collection.
//
// A collection is a browser's bookmarks in this user's home (with a profile for Firefox and
// Navigator), the same in another home (on a mounted volume or another user's home on this
// machine), an account of a web bookmark service, or a standalone bookmark file. The record
// names the browser or service, holds the file paths, answers the capability questions of the
// browser table, names the collection with an identifier that survives launches, and reaches
// the collection's settings in the "Browfiles" registry of the user defaults.
//
// Three files implement it: Browfile.cpp (the record and the browser table),
// BrowfileIdentifiers.cpp (identifiers, standalone numbering, the registry and discovery) and
// BrowfileInnerPrefs.cpp (the per-collection settings).

#include "platform/Value.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class BmDoc;
class Browfile;
class BrowfileDocuments;
using BrowfilePtr = std::shared_ptr<Browfile>;
using BrowfileList = std::vector<BrowfilePtr>;

// Where the Preferences window puts back a registry entry it removed: registers with its
// window's undo manager an undo that calls its undoDeleteBrowfileInfo with the dictionary
// {"BrowfileDic": entry, "BrowfileIdentifier": identifier}, under the given action name.
class BrowfileUndoTarget {
public:
    virtual ~BrowfileUndoTarget() = default;
    virtual void registerUndoDeleteBrowfileInfo(const platform::Dict &info, const QString &actionName) = 0;
};

class Browfile {
public:
    // storeMedia values.
    enum : int {
        kStoreMediaThisHome = 0,
        kStoreMediaOtherHome = 2,
        kStoreMediaServer = 3,
        kStoreMediaStandalone = 4,
    };
    // fileType values.
    enum : int { kFileTypePlist = 0, kFileTypeHtml = 1, kFileTypeOperaHotlist = 2, kFileTypeWebService = 3,
                 kFileTypeDatabase = 4 };

    static constexpr const char *kPathNotFound = "PathNotFound";
    // The distant past, about year 0001: a date that stands for "never". The settings keep no
    // such date (readers of the file refuse it); a missing date reads as it.
    static constexpr double kDistantPast = -63114076800.0;
    static constexpr const char *kBrowfilesKey = "Browfiles";
    static constexpr const char *kLastUsedSIKey = "lastUsedSI";
    static constexpr const char *kCommentTag = "Quendle=";
    static constexpr const char *kVigilorPossibleRequirementChange = "VigilorPossibleRequirementChange";
    // The service addresses.
    static constexpr const char *kGoogleServiceHost = "www.google.com";
    static constexpr const char *kDeliciousAPIHost = "api.del.icio.us";
    static constexpr const char *kDeliciousImageHost = "images.del.icio.us";

    // The designated initialiser: a record filled from the browser table, or null for a
    // browser name outside the table, and for a Firefox or Navigator profile that is not
    // found. homePath empty means this user's home.
    static BrowfilePtr initWithBrowservName(const QString &browservName, const QString &profileName, int storeMedia,
                                            const QString &homePath, const QString &standaloneIdentifier,
                                            const QString &standalonePath);
    ~Browfile();

    // ---- Accessors
    QString nameOfBundleContainingCode() const { return nameOfBundleContainingCode_; }
    void setNameOfBundleContainingCode(const QString &v) { nameOfBundleContainingCode_ = v; }
    QString filePathParent() const { return filePathParent_; }
    void setFilePathParent(const QString &v) { filePathParent_ = v; }
    QString filePath() const { return filePath_; }
    void setFilePath(const QString &v) { filePath_ = v; }
    QString filePathBar() const { return filePathBar_; }
    void setFilePathBar(const QString &v) { filePathBar_ = v; }
    QString filePathMenu() const { return filePathMenu_; }
    void setFilePathMenu(const QString &v) { filePathMenu_ = v; }
    QString filePathShared() const { return filePathShared_; }
    void setFilePathShared(const QString &v) { filePathShared_ = v; }
    QString filenameDefault() const { return filenameDefault_; }
    void setFilenameDefault(const QString &v) { filenameDefault_ = v; }
    QString accountSignature() const { return accountSignature_; }
    void setAccountSignature(const QString &v) { accountSignature_ = v; }
    QString browserBundleIdentifier() const { return browserBundleIdentifier_; }
    void setBrowserBundleIdentifier(const QString &v) { browserBundleIdentifier_ = v; }
    QString standaloneIdentifier() const { return standaloneIdentifier_; }
    void setStandaloneIdentifier(const QString &v) { standaloneIdentifier_ = v; }
    int storeMedia() const { return storeMedia_; }
    void setStoreMedia(int v) { storeMedia_ = v; }
    bool isHierarchical() const { return isHierarchical_; }
    void setIsHierarchical(bool v) { isHierarchical_ = v; }
    bool isNotHierarchical() const { return !isHierarchical_; }
    bool isAnInstallableApp() const { return isAnInstallableApp_; }
    void setIsAnInstallableApp(bool v) { isAnInstallableApp_ = v; }
    bool allowsSeparators() const { return allowsSeparators_; }
    void setAllowsSeparators(bool v) { allowsSeparators_ = v; }
    float minBrowserVersion() const { return minBrowserVersion_; }
    void setMinBrowserVersion(float v) { minBrowserVersion_ = v; }
    float minAppKitVersionForMinBrowserVersion() const { return minAppKitVersionForMinBrowserVersion_; }
    void setMinAppKitVersionForMinBrowserVersion(float v) { minAppKitVersionForMinBrowserVersion_ = v; }
    // The document that uses this record, held without ownership.
    void setBmDoc_Weakly(const std::weak_ptr<BmDoc> &doc) { bmDoc_ = doc; }
    std::shared_ptr<BmDoc> bmDoc() const { return bmDoc_.lock(); }
    QString browservName() const { return browservName_; }
    void setBrowservName(const QString &v) { browservName_ = v; }
    QString profileName() const { return profileName_; }
    void setProfileName(const QString &v) { profileName_ = v; }

    // Read-only flags of the browser table.
    unsigned maximumNodeTypeAllowedAtRoot() const { return maximumNodeTypeAllowedAtRoot_; }
    bool browserSupportsFeedURL() const { return browserSupportsFeedURL_; }
    bool hasNastyBrowser() const { return hasNastyBrowser_; }
    bool isPublic() const { return isPublic_; }
    bool silentlyRemovesDuplicates() const { return silentlyRemovesDuplicates_; }
    bool catchesChangesDuringSave() const { return catchesChangesDuringSave_; }
    bool quendleCanGeneratePersistentIdentifiers() const { return quendleCanGeneratePersistentIdentifiers_; }
    bool repairable() const { return repairable_; }
    bool hasBar() const { return hasBar_; }
    bool hasMenu() const { return hasMenu_; }
    bool hasShared() const { return hasShared_; }
    bool dateRef1970Not2001() const { return dateRef1970Not2001_; }
    bool firefoxFileFormat() const { return firefoxFileFormat_; }
    bool browserCanHaveMultipleProfiles() const { return browserCanHaveMultipleProfiles_; }
    int minIndexForInsertionIntoRoot() const { return minIndexForInsertionIntoRoot_; }
    int quendleFileType() const { return fileType_; }

    // The open documents the records reach (null: none); the document layer hands them in.
    static void setDocuments(const BrowfileDocuments *documents);
    static const BrowfileDocuments *documents();

    // ---- Derived answers
    std::shared_ptr<BmDoc> alreadyOpenActualBmDoc() const;
    QString browservDisplayName() const;
    // The installed browser application (installable applications), else filePath.
    QString browservPathOrDomain() const;
    QString displayName() const;
    QUrl fileURL() const;
    QString representedFilename() const;
    QString fileName() const;
    QString definingFilePath() const;
    // The browser's own interface strings (Opera only; empty otherwise), loaded once.
    platform::Dict localizedStrings();
    QString omniWebFilePathForName(const QString &name) const;
    void refreshOmniWebFilePaths();
    QString description() const;
    // A multi-line diagnostic text. The account signature is left out.
    QString longDescription() const;
    bool isEqual(const Browfile &other) const { return identifier() == other.identifier(); }
    bool operator==(const Browfile &other) const { return isEqual(other); }

    // Opera's strings.
    platform::Dict loadLocalizedStringsForOpera() const;
    static QString valueForOperaLanguageStringKey(const QString &key, const QString &text, const QString &lineEnd);

    // Options of migrations between two collections (either may be null).
    static bool canAddParentNamesAsTagsBrowfile1(const Browfile *b1, const Browfile *b2, bool bilateral,
                                                 QString *localizedTitle);
    static bool canCreateFoldersFromTagsBrowfile1(const Browfile *b1, const Browfile *b2, bool bilateral,
                                                  QString *localizedTitle);
    static QString legendForKey(const QString &key, const QStringList &browservNames);

    // ---- Identifiers (BrowfileIdentifiers.cpp)
    QString identifier() const;
    QString otherHomeColon() const;
    static int storeMediaForIdentifier(const QString &identifier);
    // Any of the out-parameters may be null; those not decoded are set to null strings.
    static void decodeFromIdentifier(const QString &identifier, QString *browservName, QString *profileName,
                                     QString *homePath);
    static QString standaloneIdentifierWithIndex(int64_t index);
    static int64_t standaloneIdentifierIndexFromFileSpotlightCommentsForPath(const QString &path);
    static QString fileSpotlightCommentsWithAnyExistingQuendleCommentRemovedForPath(const QString &path);
    // The same two on a comment's text.
    static int64_t standaloneIndexFromComment(const QString &comment);
    static QString commentWithAnyExistingQuendleCommentRemoved(const QString &comment);
    // The comment with this index tagged at its end, any earlier tag removed.
    static QString commentWithQuendleTag(const QString &comment, int64_t index);
    int64_t standaloneIdentifierIndexFromFileSpotlightComments() const;
    void setStandaloneIdentifierToFileSpotlightCommentsIfNeeded() const;
    // The index in a standalone file's comment when the registry lets the file have it (no
    // entry under it, or the entry names this same file); 0 otherwise. Raises "lastUsedSI" to
    // the index found.
    static int64_t acceptedStandaloneIndexFromCommentsForPath(const QString &path);
    // The identifier of the standalone entry of the registry whose path names this file (a file
    // opened before it was ever saved has no tag in its comment yet); empty when none does.
    static QString registeredStandaloneIdentifierForPath(const QString &path);
    // Records a standalone collection's file and format in its registry entry, so that the file
    // opens as the same collection again.
    void registerStandalonePath() const;
    // Raises "lastUsedSI" to at least index.
    static void noteStandaloneIndexSeen(int64_t index);
    // One more than "lastUsedSI", stored back at once.
    static int64_t nextStandaloneIndex();

    // ---- Registry (BrowfileIdentifiers.cpp)
    static platform::Value dicOfBrowfileDicsFromUserDefaults();
    static platform::Dict browfileDictionaryFromUserDefaultsForIdentifier(const QString &identifier);
    static bool hasBrowfileDictionaryForIdentifier(const QString &identifier);
    // Replaces the registry (in the host's settings for the watcher) and writes the settings,
    // unless write is false (a caller with more changes to make writes them all at once).
    static void inUserDefaultsSetNewBrowfilesDic(const platform::Dict &browfiles, bool write = true);
    static void addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(const Browfile &browfile);
    static void removeFromUserDefaultsIdentifier(const QString &identifier);
    void removeFromUserDefaultsUndoTarget(BrowfileUndoTarget *target) const;
    static QString standalonePathForBrowfileDic(const platform::Dict &entry, bool useAlias, const QString &identifier);
    static BrowfilePtr browfileWithIdentifier(const QString &identifier, bool useAlias);
    static BrowfilePtr browfileEasyBuiltinWithBrowservName(const QString &browservName, const QString &profileName);
    static BrowfileList allBrowfilesToOpenOnLaunch();
    static void removeUnsavedBrowfilesFromUserDefaults();
    static BrowfileList allBuiltinBrowfilesReferencedInUserDefaults();

    // ---- Discovery (BrowfileIdentifiers.cpp)
    static QStringList supportedBrowsers();
    static QStringList supportedServices();
    static QString hostNameForServiceName(const QString &serviceName);
    static QString displayNameForBrowservName(const QString &browservName);
    static BrowfileList allBrowfilesThisHomeLogTo(QString *log);
    // The folders of this home where the browsers' collections are looked for, "~" for the
    // home, in the order of supportedBrowsers().
    static QStringList foldersLookedInThisHome();
    static BrowfileList allBrowfilesForWebService(const QString &serviceName, QString *log);
    static BrowfileList allBrowfilesBuiltinLogTo(QString *log);

    // ---- Per-collection settings (BrowfileInnerPrefs.cpp)
    static platform::Dict defaultDefaults();
    platform::Value prefObjectForKey(const QString &key) const;
    void setPrefObject(const platform::Value &value, const QString &key) const;
    void removePrefObjectForKey(const QString &key) const;
    void setPrefBool(bool value, const QString &key) const;
    bool prefBoolForKey(const QString &key) const;
    void setPrefInteger(int64_t value, const QString &key) const;
    int64_t prefIntegerForKey(const QString &key) const;
    void setPrefTristate(int64_t value, const QString &key) const;
    int64_t prefTristateForKey(const QString &key) const;

    void setOpenOnLaunch(const platform::Value &v) const;
    platform::Value openOnLaunch() const;
    void setSortOnLaunch(const platform::Value &v) const;
    platform::Value sortOnLaunch() const;
    void setAnalyzeOnLaunch(const platform::Value &v) const;
    platform::Value analyzeOnLaunch() const;
    void setDefaultSortSetting(const platform::Value &v) const;
    platform::Value defaultSortSetting() const;
    void setDefaultExpansion(const platform::Value &v) const;
    platform::Value defaultExpansion() const;
    void setBrowserVisit(const platform::Value &v) const;
    platform::Value browserVisit() const;
    void setAddParentNamesAsTags(const platform::Value &v) const;
    platform::Value addParentNamesAsTags() const;
    void setCreateFoldersFromTags(const platform::Value &v) const;
    platform::Value createFoldersFromTags() const;
    void setMakeBookmarksShared(const platform::Value &v) const;
    platform::Value makeBookmarksShared() const;
    void setSortRoot(const platform::Value &v) const;
    platform::Value sortRoot() const;
    void setIgnoreDupesInDifferentCollections(const platform::Value &v) const;
    platform::Value ignoreDupesInDifferentCollections() const;
    void setBarkAfterSort(const platform::Value &v) const;
    platform::Value barkAfterSort() const;
    void setShowDupesIfAny(const platform::Value &v) const;
    platform::Value showDupesIfAny() const;
    void setLastModifiedAtServer(const platform::Value &v) const;
    platform::Value lastModifiedAtServer() const;
    void setLastSyncedWithServer(const platform::Value &v) const;
    platform::Value lastSyncedWithServer() const;
    void setSortBy(const platform::Value &v) const;
    platform::Value sortBy() const;
    void setSortFoldersAt(const platform::Value &v) const;
    platform::Value sortFoldersAt() const;
    void setFilterIgnoredPrefixes(const platform::Value &v) const;
    platform::Value filterIgnoredPrefixes() const;
    void setWatchFile(const platform::Value &v) const;
    platform::Value watchFile() const;
    void setWatchQuit(const platform::Value &v) const;
    platform::Value watchQuit() const;
    void setWatchLogin(const platform::Value &v) const;
    platform::Value watchLogin() const;

    // Key-value access to the named settings by key: the named accessor of the key, its
    // effects included; false for a key that has none.
    bool setValueForKey(const platform::Value &value, const QString &key) const;
    platform::Value valueForKey(const QString &key) const;

    void setLastModifiedAtServerToBeNoEarlierThanDate(const platform::Date &date) const;
    // The seconds of a date setting to the microsecond; the settings file keeps whole seconds,
    // rounded up, so that a time read back after a restart is no earlier than the one stored.
    // A date never set (no date) reads as the distant past.
    static double settingSeconds(const platform::Value &date);
    bool displayHierarchy() const;
    void setDisplayHierarchyOn(bool on) const;
    bool sortedByName() const;
    bool canVigilor() const;
    bool canWatchFile() const;
    bool isWatchingSomething() const;

private:
    Browfile() = default;
    void tellSortingRulesChanged() const;
    void postPossibleRequirementChange() const;

    QString browservName_;
    QString nameOfBundleContainingCode_;
    QString profileName_;
    QString browserBundleIdentifier_;
    QString filePathParent_;
    QString filePath_;
    QString filePathBar_;
    QString filePathMenu_;
    QString filePathShared_;
    QString filenameDefault_;
    QString accountSignature_;
    platform::Dict localizedStrings_;
    bool localizedStringsLoaded_ = false;
    std::weak_ptr<BmDoc> bmDoc_;
    bool hasNastyBrowser_ = false;
    bool isPublic_ = false;
    bool silentlyRemovesDuplicates_ = false;
    bool catchesChangesDuringSave_ = false;
    bool quendleCanGeneratePersistentIdentifiers_ = false;
    bool repairable_ = false;
    bool hasBar_ = false;
    bool hasMenu_ = false;
    bool hasShared_ = false;
    bool browserCanHaveMultipleProfiles_ = false;
    unsigned maximumNodeTypeAllowedAtRoot_ = 0;
    bool browserSupportsFeedURL_ = false;
    int fileType_ = 0;
    int minIndexForInsertionIntoRoot_ = 0;
    bool dateRef1970Not2001_ = false;
    bool firefoxFileFormat_ = false;
    int storeMedia_ = 0;
    bool isHierarchical_ = false;
    bool isAnInstallableApp_ = false;
    bool allowsSeparators_ = false;
    QString standaloneIdentifier_;
    float minBrowserVersion_ = 0;
    float minAppKitVersionForMinBrowserVersion_ = 0;
};
