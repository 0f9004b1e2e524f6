#pragma once

// ManagedObjectContext: one SQLite store file of the object-graph layout (ManagedObject.h)
// and the objects read from it, inserted into it or deleted from it since the last save.
//
// A fetch reads every row of the entity once and then answers from memory; a save writes the
// inserted, changed and deleted objects and the entities' Z_MAX in one transaction begun with
// BEGIN IMMEDIATE (waiting for another connection's lock up to the busy time-out). A failed
// save rolls the transaction and the context back: the objects are as they were after the last
// good save, the primary keys handed out since are handed out again.

#include "framework/KxError.h"
#include "plugin/ManagedObject.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace platform {

class ManagedObjectContext {
public:
    static constexpr const char *kErrorDomain = "NSSQLiteErrorDomain";
    static constexpr int kSaveFailed = 134030;  // a save refused: it would write less than it holds
    enum class Open {
        ExistingOnly,  // a file that is not there is an error, never made
        CreateIfMissing,  // a missing file is made with the model's tables
    };

    // Opens the store file with the given entities. nullptr with *error when the file cannot
    // be opened, is no store of this layout, or lacks one of the entities.
    static std::unique_ptr<ManagedObjectContext> open(const QString &path, std::vector<EntityDescription> model,
                                                      Open mode, KxError *error);
    // Whether the file is a store of this layout that can be read.
    static bool storeIsReadable(const QString &path);
    // How long a save waits for another connection's lock (milliseconds).
    static int &busyTimeoutMs();

    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext &) = delete;
    ManagedObjectContext &operator=(const ManagedObjectContext &) = delete;

    QString path() const { return path_; }
    QString storeIdentifier() const { return uuid_; }

    // The entity's objects (not deleted) that match the predicate (all for none), in primary
    // key order followed by those inserted since the last save. nullopt-like failure: an
    // empty list with *error set.
    std::vector<ManagedObjectPtr> fetch(const QString &entityName,
                                        const std::function<bool(const ManagedObject &)> &predicate = {},
                                        KxError *error = nullptr);
    // The object of the entity with this primary key (not deleted), or null.
    ManagedObjectPtr objectWithPrimaryKey(const QString &entityName, qint64 pk);
    // A new object with the next primary key; null when the entity's keys are used up (the
    // next save then fails before it changes anything).
    ManagedObjectPtr insertNewObject(const QString &entityName);
    void deleteObject(const ManagedObjectPtr &object);
    bool hasChanges() const;
    // False with *error when the write fails; the context is then rolled back.
    bool save(KxError *error);
    void rollback();

private:
    friend class ManagedObject;
    struct EntityState {
        EntityDescription description;
        int entityNumber = 0;
        qint64 maxPk = 0;          // Z_MAX as last saved
        qint64 nextPk = 0;         // the next key to hand out, unless keysUsedUp
        bool keysUsedUp = false;   // the last key the type can hold has been handed out
        int refusedInserts = 0;    // inserts refused for want of a key since the last save
        bool loaded = false;
        std::map<qint64, ManagedObjectPtr> objects;  // by primary key, saved and inserted
    };
    ManagedObjectContext() = default;
    bool loadEntity(EntityState &state, KxError *error);
    EntityState *state(const QString &entityName);
    void noteChanged(ManagedObject &object);
    bool writeChanges(KxError *error);
    static void resetKeys(EntityState &state);
    static qint64 lastKeyHandedOut(const EntityState &state);
    KxError sqliteError(const char *what) const;

    sqlite3 *db_ = nullptr;
    QString path_;
    QString uuid_;
    std::vector<std::unique_ptr<EntityState>> entities_;
    QHash<QString, EntityState *> byName_;
    std::vector<ManagedObjectPtr> changed_;  // changed saved objects, each once
};

}  // namespace platform
