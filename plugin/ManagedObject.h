#pragma once

// The object-graph store on SQLite: entity descriptions and the objects of one context.
//
// A store file has the tables of the object-graph layout: Z_PRIMARYKEY (one row per entity:
// Z_ENT, Z_NAME, Z_SUPER, Z_MAX, the highest primary key handed out), Z_METADATA (Z_VERSION,
// Z_UUID, Z_PLIST: a binary property list with the store's type and identifier) and one table
// per entity, named Z + the entity's name in capitals, with Z_PK, Z_ENT, Z_OPT (counted up on
// each update) and one column per attribute, named Z + the attribute's name in capitals.
// Columns that an entity description does not name are never touched.

#include "platform/Value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ManagedObject;
class ManagedObjectContext;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

struct AttributeDescription {
    // String: VARCHAR; Bool and Integer: INTEGER (a Bool reads back as a bool value); Date:
    // TIMESTAMP (seconds since 2001); ToOne: the primary key of the related object.
    // Data: BLOB.
    enum class Kind { String, Bool, Integer, Date, ToOne, Data };
    QString name;
    Kind kind = Kind::String;
    // A column that some store files lack: left out of the entity of a file without it.
    bool optional = false;
    // Z + the name in capitals.
    QByteArray column() const { return "Z" + name.toUpper().toUtf8(); }
    const char *sqlType() const;
};

struct EntityDescription {
    QString name;
    std::vector<AttributeDescription> attributes;
    // Makes an empty object of the entity's class.
    std::function<ManagedObjectPtr()> makeObject;

    QByteArray table() const { return "Z" + name.toUpper().toUtf8(); }
    int attributeIndex(const QString &attribute) const;
};

class ManagedObject {
public:
    virtual ~ManagedObject() = default;

    const EntityDescription &entity() const { return *entity_; }
    // The primary key: handed out at insertion, so the identifier is known before a save.
    qint64 primaryKey() const { return pk_; }
    ManagedObjectContext *managedObjectContext() const { return context_; }
    bool isDeleted() const { return deleted_; }
    bool hasChanges() const { return changed_; }
    // "x-coredata://<store identifier>/<entity>/p<primary key>".
    QString objectIDURIString() const;

    // The attribute's value; nil for no value (SQL NULL), which differs from 0 and NO.
    const Value &valueForKey(const QString &key) const;
    void setValueForKey(const Value &value, const QString &key);

protected:
    ManagedObject() = default;

private:
    friend class ManagedObjectContext;
    const EntityDescription *entity_ = nullptr;
    ManagedObjectContext *context_ = nullptr;
    qint64 pk_ = 0;
    qint64 opt_ = 0;
    std::vector<Value> values_;
    std::vector<Value> committed_;  // the values of the last save, kept while changed
    bool inserted_ = false;
    bool deleted_ = false;
    bool changed_ = false;
};

}  // namespace platform
