#pragma once

// Migration: the document of one migration between two collections (the source and the
// destination, in one direction or both), with the options that say how to treat duplicates,
// separators, folders and tags. It is saved as a small binary property list (a dictionary of
// the two collection identifiers and nine flags; reading accepts XML too), shown in its own
// window (the windows layer makes it through windowMaker()), and run from that window or by a
// script. Each run hands every direction to the migration engine, which replaces the
// destination document's tree as one undoable step of the application's undo manager.
//
// Every change of one of the eleven values (by the window, a script or a read) goes through
// valueDidChange: the dependency rules (both ways forces merge, avoiding duplicates and
// favouring the destination; options the two collections cannot have are switched off), the
// remembered "lastMigrationValues", the edited mark and the window's refresh.
//
// The open migration documents live in the document controller's migration list. Main thread
// only.

#include "app/document/MigrationEngine.h"
#include "app/stores/Browfile.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class KxUndoManager;

// What the document asks of its window.
class MigrationWindowLink {
public:
    virtual ~MigrationWindowLink() = default;
    // The collection menus are to be rebuilt from the document's list.
    virtual void migrationBrowfilesDidChange() = 0;
    // The controls are to show the document's values and states (controlState()).
    virtual void migrationValuesDidChange() = 0;
    virtual void showWindow() = 0;
    // Closes the window without asking (the document is closing).
    virtual void closeWindow() = 0;
    // The progress indicator beside the direction that runs (second: the way back).
    virtual void setMigrating(bool spinning, bool secondDirection) = 0;
};

class Migration : public std::enable_shared_from_this<Migration> {
public:
    static constexpr const char *kDocumentType = "Quendle Migration";
    static constexpr const char *kFileExtension = "quendlemigration";
    static constexpr const char *kLastValuesKey = "lastMigrationValues";
    // The file's keys.
    static constexpr const char *kSource = "Source";
    static constexpr const char *kDestination = "Destination";
    static constexpr const char *kBilateral = "Bilateral";
    static constexpr const char *kMerge = "Merge";
    static constexpr const char *kAvoidDupes = "AvoidDupes";
    static constexpr const char *kFavorDestination = "FavorDestination";
    static constexpr const char *kAddParentNamesAsTags = "addParentNamesAsTags";
    static constexpr const char *kCreateFoldersFromTags = "createFoldersFromTags";
    static constexpr const char *kCreateFoldersMultiple = "createFoldersMultiple";
    static constexpr const char *kMakeSharedSource = "makeSharedSource";
    static constexpr const char *kMakeSharedDestin = "makeSharedDestin";
    // Script errors of the migrate command and the collection properties.
    enum : int { kErrorFailed = 8, kErrorNotAvailable = 1257, kErrorSameCollection = 1258 };

    // The nine flag keys of the file, in their order.
    static const QStringList &allBoolKeys();

    // A new document with the collections known now; null (after the alert that says why)
    // when fewer than two are known. Its values are unset until setUpValues or a read.
    static std::shared_ptr<Migration> init();
    // Opens a migration file: a new document read from it (null, after the alert, when it
    // cannot be read or names a collection that is not available).
    static std::shared_ptr<Migration> openFile(const QString &path);
    ~Migration();
    Migration(const Migration &) = delete;
    Migration &operator=(const Migration &) = delete;

    // The values of a new document's window: the first two open bookmarks documents, else the
    // remembered last values when both name built-in collections, else the first two
    // collections; the flags from the remembered values (merging when none is remembered).
    // Leaves the document unedited.
    void setUpValues();

    // ---- Values
    bool boolValue(const QString &key) const;
    // fromControl: the key of the control that made the change (the user's), else empty.
    void setBoolValue(const QString &key, bool value, const QString &fromControl = {});
    bool bilateral() const { return boolValue(QLatin1String(kBilateral)); }
    bool merge() const { return boolValue(QLatin1String(kMerge)); }
    bool avoidDupes() const { return boolValue(QLatin1String(kAvoidDupes)); }
    bool favorDestination() const { return boolValue(QLatin1String(kFavorDestination)); }
    QString identifierSource() const { return identifierSource_; }
    QString identifierDestination() const { return identifierDestination_; }
    // With fixBoomerangs, giving one side the other side's collection moves the other side to
    // the next collection of the list.
    void setIdentifierSource(const QString &identifier, const QString &fromControl = {});
    void setIdentifierDestination(const QString &identifier, const QString &fromControl = {});
    bool fixBoomerangs() const { return fixBoomerangs_; }
    void setFixBoomerangs(bool v) { fixBoomerangs_ = v; }
    bool loadedFromFile() const { return loadedFromFile_; }
    // Every flag from the dictionary, NO where a key is missing or not a boolean.
    void setAllBoolInstanceValuesFaultlesslyFromDictionary(const platform::Dict &dictionary);
    platform::Dict dictionaryRepresentation() const;
    QString description() const;
    QString descriptionExecution() const;

    // ---- Collections
    const BrowfileList &browfiles() const { return browfiles_; }
    // -1 when none has that identifier.
    int indexOfBrowfileWithIdentifier(const QString &identifier) const;
    QString identifierOfNextBrowfileAfterBrowfileWithIdentifier(const QString &identifier) const;
    BrowfilePtr browfileWithIdentifier(const QString &identifier) const;
    // Adds the collections known now that the list lacks (none is ever dropped).
    void rebuildBrowfiles();
    // The list again, sides not in it replaced by the first (source) or second (destination)
    // collection; with fewer than two collections the document closes.
    void rebuildBrowfilesMenusAndDependentControlViews();

    // ---- What the window shows
    struct ControlState {
        QString titleUnilateral, titleBilateral, titleReplace, titleMerge;
        QString titleAddParentNamesAsTags, titleCreateFoldersFromTags, titleSharedSource, titleSharedDestin;
        bool mergeEnabled = true;
        bool avoidDupesEnabled = true;
        bool avoidDupesShownOn = false;  // ticked whatever the value (the destination drops duplicates)
        bool favorEnabled = true;
        bool favorTextsEnabled = true;   // the first two favour texts
        bool favorText3Enabled = true;   // the third
        bool addParentNamesAsTagsEnabled = true;
        bool createFoldersFromTagsEnabled = true;
        bool createFoldersMultipleEnabled = true;
        bool sharedSourceEnabled = false;
        bool sharedDestinEnabled = false;
    };
    ControlState controlState() const;

    // ---- Running
    // Runs one direction, or both; show: from the window (documents opened with their windows,
    // the result in an alert), else for a script (statistics in resultStatistics). True when
    // every direction succeeded.
    bool executeShowGUI(bool show);
    // The OK button.
    void doMigrate() { executeShowGUI(true); }
    const MigrationExecution &execution() const { return execution_; }
    const platform::Dict &resultStatistics() const { return resultStatistics_; }
    // The migrate script command: 0, or kErrorSameCollection / kErrorFailed with the error's
    // text; the statistics are resultStatistics() in every case.
    int handleMigrateScriptCommand(QString *errorText);
    // The runner of one direction (the engine; tests replace it).
    static std::function<MigrationResult(const MigrationExecution &)> &engine();

    // ---- Script properties: a collection's name ("Firefox" for "Firefox.default"); setting a
    // name that is not a built-in collection gives kErrorNotAvailable and changes nothing.
    QString scriptSource() const;
    QString scriptDestination() const;
    int setScriptSource(const QString &name, QString *errorText);
    int setScriptDestination(const QString &name, QString *errorText);

    // ---- File
    QString filePath() const { return filePath_; }
    QString displayName() const;
    QString representedFilename() const { return filePath_; }
    bool isDocumentEdited() const { return edited_; }
    QByteArray dataRepresentationOfType(const QString &type) const;
    // Reads the file's data into the document; false (after the alerts) when it names a
    // collection that is not available or is no migration.
    bool loadDataRepresentation(const QByteArray &data);
    // Writes the document to path (atomically); false with the reason when it failed.
    bool writeToFile(const QString &path, QString *error = nullptr);
    // Save: to its file, or where the save panel says; false when not saved.
    bool saveDocument();
    bool saveDocumentAs();
    // The save panel: (suggested path) -> chosen path, empty when cancelled. Tests answer it.
    static std::function<QString(const QString &suggested)> &savePanel();
    // Asks about unsaved changes (save, cancel, don't save); false when it stays open.
    bool askToSaveBeforeClosing();
    // Leaves the document controller's list and closes the window (no question).
    void close();

    // ---- Window
    // Makes the document's window (windowMaker()) when there is none, and shows it.
    void showWindow();
    const std::shared_ptr<MigrationWindowLink> &window() const { return window_; }
    static std::function<std::shared_ptr<MigrationWindowLink>(const std::shared_ptr<Migration> &)> &windowMaker();
    KxUndoManager *undoManager() const;
    void help() const;

    // ---- Texts and lookups shared with the scripting
    static bool isBuiltinBrowfileIdentifier(const QString &identifier);
    // The identifier of a script's collection name; null when it is not a built-in collection.
    static QString scriptableBrowfileIdentifier(const QString &name);
    static QString migrationResultMessage(const Browfile &source, const Browfile &destination, int copied, int ignored,
                                          int deleted, bool success);
    static void alertNotAvailableBrowserIdentifier(const QString &identifier);

private:
    Migration() = default;
    // The dependency rules, the remembered values, the edited mark and the window's refresh.
    void valueDidChange(const QString &key, const QString &fromControl);
    void setIdentifier(QString &side, const QString &other, const QString &identifier, const QString &key,
                       const QString &fromControl);
    BrowfilePtr executionBrowfile(const QString &identifier) const;
    void observeOpenDocuments();

    std::map<QString, bool> flags_;
    QString identifierSource_, identifierDestination_;
    MigrationExecution execution_;
    platform::Dict resultStatistics_;
    BrowfileList browfiles_;
    bool fixBoomerangs_ = false;
    bool loadedFromFile_ = false;
    bool edited_ = false;
    bool settingUp_ = false;
    int changeDepth_ = 0;
    QString filePath_;
    std::shared_ptr<MigrationWindowLink> window_;
};
