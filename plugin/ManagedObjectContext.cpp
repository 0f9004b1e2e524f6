/*
 * Keeps the rows of one SQLite store in memory as objects and writes the differences back in a
 * single transaction. open() checks or makes the file and builds an EntityState for each entity of
 * the model; an entity's rows are read when a fetch, a lookup or an insertion first needs them.
 * Saved objects that differ from the file are listed in changed_, while new ones are recognised by
 * a key above the entity's maxPk, so both must be kept in step with the object maps. save() has
 * writeChanges() do the writing between BEGIN IMMEDIATE and COMMIT and then makes the written
 * values the saved state. Any failure there ends in rollback(), which restores the old values and
 * drops the new objects.
 */
#include "plugin/ManagedObjectContext.h"

#include "framework/KxLog.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <limits>

namespace platform {

namespace {

// A prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare leaves s_ null, so callers test the statement before they use it;
    // finalizing a null statement does nothing.
    Statement(sqlite3 *db, const QByteArray &sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    // A copy would finalize the same SQLite statement a second time.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    sqlite3_stmt *get() const { return s_; }

private:
    sqlite3_stmt *s_ = nullptr;
};

// Gives only success or failure; the error text stays on the connection, where sqliteError() can
// fetch it until the next SQLite call.
bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Goes by the type stored in this row first and by the attribute's kind second, because SQLite
// lets a column hold values of other types than the declared one. In a Bool column 0 becomes
// false, whereas NULL becomes nil.
Value columnValue(sqlite3_stmt *s, int column, AttributeDescription::Kind kind)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER:
        if (kind == AttributeDescription::Kind::Bool)
            return Value(sqlite3_column_int64(s, column) != 0);
        // A TIMESTAMP column has numeric affinity, so SQLite stores a date of whole seconds, such
        // as 86400.0, as the integer 86400. Without this case such a date would come back as a
        // plain number.
        if (kind == AttributeDescription::Kind::Date)
            return Value::date(double(sqlite3_column_int64(s, column)));
        // A number found in a string attribute becomes its decimal text, 42 giving "42", so
        // readers of the attribute meet a string.
        if (kind == AttributeDescription::Kind::String)
            return Value(QString::number(sqlite3_column_int64(s, column)));
        return Value(qint64(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT:
        if (kind == AttributeDescription::Kind::Date)
            return Value::date(sqlite3_column_double(s, column));
        if (kind == AttributeDescription::Kind::Bool)
            return Value(sqlite3_column_double(s, column) != 0);
        return Value(sqlite3_column_double(s, column));
    case SQLITE_TEXT: {
        // The text is asked for before its length, so that the length counts the bytes of the
        // UTF-8 form. The pointer belongs to the statement and dies at the next step; fromUtf8
        // makes the copy that outlives it.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        return Value(QString::fromUtf8(text, sqlite3_column_bytes(s, column)));
    }
    default:  // a blob where the model has none: kept as data, written back as it was
        // The constructor copies the bytes, which SQLite owns only until the next step. For a blob
        // of length zero SQLite gives a null pointer, which QByteArray accepts as empty.
        return Value(QByteArray(static_cast<const char *>(sqlite3_column_blob(s, column)), sqlite3_column_bytes(s, column)));
    }
}

// The counterpart of columnValue(). The kind decides the stored form; a String, Date or Data
// attribute whose value is of another type leaves the switch and is bound by the value's own type
// instead.
int bindValue(sqlite3_stmt *s, int index, const Value &value, AttributeDescription::Kind kind)
{
    // Comes before the switch, since a nil Bool or Integer would otherwise be converted to a
    // number and stored as such, losing the difference between no value and 0.
    if (value.isNil() || value.isNull())
        return sqlite3_bind_null(s, index);
    switch (kind) {
    case AttributeDescription::Kind::String:
        if (value.isString()) {
            const QByteArray utf8 = value.toString().toUtf8();
            // The byte array ends with this block, long before the statement is stepped, so
            // SQLITE_TRANSIENT is needed to make SQLite take its own copy.
            return sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        break;
    case AttributeDescription::Kind::Bool: return sqlite3_bind_int64(s, index, value.toBool() ? 1 : 0);
    case AttributeDescription::Kind::Integer:
    case AttributeDescription::Kind::ToOne: return sqlite3_bind_int64(s, index, value.toInt());
    case AttributeDescription::Kind::Date:
        if (value.isDate())
            return sqlite3_bind_double(s, index, value.toDate().seconds);
        break;
    case AttributeDescription::Kind::Data: break;
    }
    if (value.isData())
        return sqlite3_bind_blob(s, index, value.toData().constData(), int(value.toData().size()), SQLITE_TRANSIENT);
    // Asked before isNumber(), so that a real value such as 2.5 is bound with its fraction and
    // does not pass through toInt().
    if (value.isReal())
        return sqlite3_bind_double(s, index, value.toDouble());
    if (value.isNumber())
        return sqlite3_bind_int64(s, index, value.toInt());
    const QByteArray utf8 = value.toString().toUtf8();
    return sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool hasColumn(sqlite3 *db, const QByteArray &table, const QByteArray &column)
{
    Statement s(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    if (!s)
        return false;
    sqlite3_bind_text(s.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, column.constData(), int(column.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

// Only real tables count: a view of the same name is not accepted. The name is compared with its
// exact case.
bool hasTable(sqlite3 *db, const QByteArray &table)
{
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    if (!s)
        return false;
    sqlite3_bind_text(s.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

// Makes the tables of a new store file, in one transaction.
bool createSchema(sqlite3 *db, const std::vector<EntityDescription> &model, const QString &uuid)
{
    // Takes the write lock at once; other connections then see the tables, entity rows and
    // metadata appear together or not at all.
    if (!exec(db, "BEGIN IMMEDIATE"))
        return false;
    // From here on ok guards each step: after the first failure the remaining statements are
    // skipped, and its final value chooses between COMMIT and ROLLBACK.
    bool ok = exec(db, "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, "
                       "Z_MAX INTEGER)")
        && exec(db, "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)");
    int number = 0;
    for (const EntityDescription &entity : model) {
        // Entities are numbered from 1 in the order of the model, so the second one gets Z_ENT 2.
        // Z_MAX starts at 0, which makes 1 the first primary key.
        ++number;
        QByteArray sql = "CREATE TABLE " + entity.table() + " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER";
        for (const AttributeDescription &a : entity.attributes)
            sql += ", " + a.column() + ' ' + a.sqlType();
        sql += ')';
        ok = ok && exec(db, sql.constData());
        Statement s(db, "INSERT INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?, ?, 0, 0)");
        // Stored exactly as open() will look it up in Z_NAME, without the Z prefix and capitals of
        // the table name.
        const QByteArray name = entity.name.toUtf8();
        ok = ok && s && sqlite3_bind_int(s.get(), 1, number) == SQLITE_OK
            && sqlite3_bind_text(s.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(s.get()) == SQLITE_DONE;
    }
    Dict metadata;
    metadata.insert(QStringLiteral("NSStoreType"), Value(QStringLiteral("SQLite")));
    // The identifier goes both into the property list and into Z_UUID below; readStoreIdentifier()
    // turns to the list when the column gives none.
    metadata.insert(QStringLiteral("NSStoreUUID"), Value(uuid));
    metadata.insert(QStringLiteral("NSPersistenceFrameworkVersion"), Value(251));
    const QByteArray plist = PropertyList::writeBinary(Value(metadata));
    Statement s(db, "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)");
    const QByteArray uuidUtf8 = uuid.toUtf8();
    ok = ok && s && sqlite3_bind_text(s.get(), 1, uuidUtf8.constData(), int(uuidUtf8.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_bind_blob(s.get(), 2, plist.constData(), int(plist.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(s.get()) == SQLITE_DONE;
    exec(db, ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

// The store's identifier: Z_UUID, else the metadata's "NSStoreUUID". Null when the file has
// no readable metadata.
QString readStoreIdentifier(sqlite3 *db)
{
    // Both tables are required, so an SQLite file of some other layout yields a null string here
    // and is refused by open() and storeIsReadable().
    if (!hasTable(db, "Z_METADATA") || !hasTable(db, "Z_PRIMARYKEY"))
        return QString();
    Statement s(db, "SELECT Z_UUID, Z_PLIST FROM Z_METADATA ORDER BY Z_VERSION LIMIT 1");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
        return QString();
    QString uuid;
    if (sqlite3_column_type(s.get(), 0) == SQLITE_TEXT)
        uuid = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0)));
    // Reached with an empty uuid when Z_UUID is NULL, empty or not text. The blob is copied before
    // it is parsed, and a property list that is no dictionary leaves the identifier empty.
    if (uuid.isEmpty() && sqlite3_column_type(s.get(), 1) == SQLITE_BLOB) {
        const QByteArray blob(static_cast<const char *>(sqlite3_column_blob(s.get(), 1)), sqlite3_column_bytes(s.get(), 1));
        const Value plist = PropertyList::read(blob);
        if (plist.isDict())
            uuid = plist.dict().value(QStringLiteral("NSStoreUUID")).toString();
    }
    // A store whose metadata row names no identifier is still a store: the result must then be
    // non-null, because callers take a null string to mean that the file is none.
    return uuid.isEmpty() ? QStringLiteral("") : uuid;
}

}  // namespace

// One value shared by all contexts. open() reads it once per connection, so a change made through
// the reference reaches only contexts opened afterwards.
int &ManagedObjectContext::busyTimeoutMs()
{
    static int ms = 5000;
    return ms;
}

bool ManagedObjectContext::storeIsReadable(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const bool opened = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    // Opening proves little, because SQLite reads the file's content only when a statement needs
    // it; the query for the identifier is what exposes a file that is no database.
    const bool readable = opened && !readStoreIdentifier(db).isNull();
    // SQLite normally hands out a connection even when opening fails, so it is closed in either
    // case; closing null does nothing.
    sqlite3_close(db);
    return readable;
}

std::unique_ptr<ManagedObjectContext> ManagedObjectContext::open(const QString &path, std::vector<EntityDescription> model,
                                                                 Open mode, KxError *error)
{
    // Each failure leaves through here. The half-built context is a local of open(), so returning
    // null also destroys it and closes its connection.
    auto fail = [&](const QString &text, int code) {
        if (error)
            *error = KxError(QString::fromLatin1(kErrorDomain), code, text);
        return std::unique_ptr<ManagedObjectContext>();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No store file"), 256);
    // Decided once and used for the mode check, the CREATE flag and the making of tables. An empty
    // file that is already there therefore counts as existing: it gets no tables and is refused
    // below as no store.
    const bool exists = QFileInfo::exists(path);
    if (!exists && mode == Open::ExistingOnly)
        return fail(QStringLiteral("The store file %1 does not exist").arg(path), 260);
    std::unique_ptr<ManagedObjectContext> context(new ManagedObjectContext());
    context->path_ = path;
    const QByteArray file = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
    // On failure db_ usually still holds a connection, from which the message is read; the
    // context's destructor closes it.
    if (sqlite3_open_v2(file.constData(), &context->db_, flags, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("The store file %1 could not be opened: %2")
                        .arg(path, QString::fromUtf8(sqlite3_errmsg(context->db_))),
                    256);
    // Set before createSchema(), so that its BEGIN IMMEDIATE also waits for a lock.
    sqlite3_busy_timeout(context->db_, busyTimeoutMs());
    if (!exists) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!createSchema(context->db_, model, uuid))
            return fail(QStringLiteral("The store file %1 could not be made").arg(path), 256);
    }
    // Read back even from a file just made, so new and old files pass the same check.
    context->uuid_ = readStoreIdentifier(context->db_);
    if (context->uuid_.isNull())
        return fail(QStringLiteral("%1 is not a store file").arg(path), 259);
    for (EntityDescription &entity : model) {
        auto state = std::make_unique<EntityState>();
        // The entity number comes from the file and not from the position in the model: a store
        // made elsewhere may number the model's first entity 7, and its rows carry that 7 in
        // Z_ENT.
        Statement s(context->db_, "SELECT Z_ENT, Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?");
        const QByteArray name = entity.name.toUtf8();
        if (s)
            sqlite3_bind_text(s.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (!s || sqlite3_step(s.get()) != SQLITE_ROW || !hasTable(context->db_, entity.table()))
            return fail(QStringLiteral("%1 holds no entity %2").arg(path, entity.name), 134020);
        state->entityNumber = sqlite3_column_int(s.get(), 0);
        state->maxPk = sqlite3_column_int64(s.get(), 1);
        // An optional attribute without a column is dropped here, so no later SELECT, INSERT or
        // UPDATE names it. A required one stays, and its missing column makes the prepare in
        // loadEntity() fail.
        std::erase_if(entity.attributes, [&](const AttributeDescription &a) {
            return a.optional && !hasColumn(context->db_, entity.table(), a.column());
        });
        // The description is moved, so the name must be read from the state from now on. Objects
        // and byName_ keep raw pointers into the EntityState; it is held by unique_ptr so that its
        // address stays the same when entities_ grows.
        state->description = std::move(entity);
        context->byName_.insert(state->description.name, state.get());
        context->entities_.push_back(std::move(state));
    }
    return context;
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Callers may hold objects longer than the context lives; clearing the pointer keeps those
    // objects from reaching a destroyed context.
    for (const auto &state : entities_)
        for (auto &[pk, object] : state->objects)
            object->context_ = nullptr;
    sqlite3_close(db_);
}

ManagedObjectContext::EntityState *ManagedObjectContext::state(const QString &entityName)
{
    return byName_.value(entityName);
}

// Must be called before any further SQLite call on this connection, as that would replace the code
// and message it reads.
KxError ManagedObjectContext::sqliteError(const char *what) const
{
    return KxError(QString::fromLatin1(kErrorDomain), sqlite3_extended_errcode(db_),
                   QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db_))));
}

// Reads all rows of the entity once. A failure leaves loaded false, so the next fetch, lookup or
// insertion tries again.
bool ManagedObjectContext::loadEntity(EntityState &state, KxError *error)
{
    if (state.loaded)
        return true;
    const EntityDescription &entity = state.description;
    // Columns 0 and 1 are the key and the update count, so attribute i is read from column i + 2.
    // The attributes stand in the order of the description, which values_ follows as well.
    QByteArray sql = "SELECT Z_PK, Z_OPT";
    for (const AttributeDescription &a : entity.attributes)
        sql += ", " + a.column();
    sql += " FROM " + entity.table() + " WHERE Z_ENT = ? ORDER BY Z_PK";
    Statement s(db_, sql);
    if (!s) {
        if (error)
            *error = sqliteError("fetch");
        return false;
    }
    sqlite3_bind_int(s.get(), 1, state.entityNumber);
    const size_t n = entity.attributes.size();
    qint64 highest = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ManagedObjectPtr object = entity.makeObject();
        // Points at the description inside the EntityState; writeChanges() compares this address
        // to find an object's entity.
        object->entity_ = &entity;
        object->context_ = this;
        object->pk_ = sqlite3_column_int64(s.get(), 0);
        object->opt_ = sqlite3_column_int64(s.get(), 1);
        object->values_.reserve(n);
        for (size_t i = 0; i < n; ++i)
            object->values_.push_back(columnValue(s.get(), int(i) + 2, entity.attributes[i].kind));
        // Taken before the next line moves the pointer into the map. The rows arrive in key order,
        // so the end of the map is the right hint.
        highest = std::max(highest, object->pk_);
        state.objects.emplace_hint(state.objects.end(), object->pk_, std::move(object));
    }
    if (rc != SQLITE_DONE) {
        // Rows read before the error are dropped, or a partial list could pass for the whole
        // entity and a retry would start on a filled map.
        state.objects.clear();
        if (error)
            *error = sqliteError("fetch");
        return false;
    }
    // A key beyond Z_MAX (a file written carelessly) is never handed out twice.
    state.maxPk = std::max(state.maxPk, highest);
    // With a Z_MAX of 10 but a row with key 14, maxPk has become 14 and the next key is 15.
    resetKeys(state);
    state.loaded = true;
    return true;
}

// The keys after the last saved one are free again; none when the last saved one is the
// highest a key can be.
void ManagedObjectContext::resetKeys(EntityState &state)
{
    // At the highest qint64 maxPk + 1 would overflow, so the flag takes the place of a next key.
    // Otherwise a maxPk of 7 gives a nextPk of 8.
    state.keysUsedUp = state.maxPk == std::numeric_limits<qint64>::max();
    state.nextPk = state.keysUsedUp ? state.maxPk : state.maxPk + 1;
    state.refusedInserts = 0;
}

qint64 ManagedObjectContext::lastKeyHandedOut(const EntityState &state)
{
    // When the keys are used up nextPk stays on the highest number, which has itself been handed
    // out; subtracting 1 would report one key too few.
    return state.keysUsedUp ? std::numeric_limits<qint64>::max() : state.nextPk - 1;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::fetch(const QString &entityName,
                                                          const std::function<bool(const ManagedObject &)> &predicate,
                                                          KxError *error)
{
    std::vector<ManagedObjectPtr> found;
    EntityState *s = state(entityName);
    if (!s) {
        if (error)
            *error = KxError(QString::fromLatin1(kErrorDomain), 134020, QStringLiteral("No entity %1").arg(entityName));
        return found;
    }
    if (!loadEntity(*s, error))
        return found;
    // Clears what the caller's error held before, so an empty list with a null error means that
    // nothing matched.
    if (error)
        *error = KxError();
    // The map's order gives the key order of the result. The predicate runs while the map is
    // walked, so it must not delete an unsaved object, save or roll back, since these can erase
    // entries.
    for (const auto &[pk, object] : s->objects)
        if (!object->deleted_ && (!predicate || predicate(*object)))
            found.push_back(object);
    return found;
}

// Also finds objects inserted but not yet saved. An unknown entity, a failed load and a missing
// key all give null, without an error to tell them apart.
ManagedObjectPtr ManagedObjectContext::objectWithPrimaryKey(const QString &entityName, qint64 pk)
{
    EntityState *s = state(entityName);
    if (!s || !loadEntity(*s, nullptr))
        return {};
    const auto it = s->objects.find(pk);
    return it == s->objects.end() || it->second->deleted_ ? ManagedObjectPtr() : it->second;
}

ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString &entityName)
{
    EntityState *s = state(entityName);
    // Loading comes first, because it lifts maxPk to the highest key in the table and starts
    // nextPk after it; a key given earlier could collide with a row.
    if (!s || !loadEntity(*s, nullptr))
        return {};
    if (s->keysUsedUp) {
        // No key is left to give: the object is not made, and the save that would have
        // written it fails instead of writing less than it was asked to.
        if (s->refusedInserts++ == 0)
            KxLog(0, "%@ has used up the keys of %@: no object is added", path_, entityName);
        return {};
    }
    ManagedObjectPtr object = s->description.makeObject();
    object->entity_ = &s->description;
    object->context_ = this;
    object->pk_ = s->nextPk;
    // The highest number is still given to this object; only the insertion after it is refused.
    // Incrementing past it would overflow.
    if (s->nextPk == std::numeric_limits<qint64>::max())
        s->keysUsedUp = true;
    else
        ++s->nextPk;
    // The INSERT writes this count as it is, and the first later update writes 2.
    object->opt_ = 1;
    object->values_.resize(s->description.attributes.size());
    // Makes noteChanged() pass the object over: it is written through its key above maxPk and must
    // not also stand in changed_.
    object->inserted_ = true;
    s->objects.emplace_hint(s->objects.end(), object->pk_, object);
    return object;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    if (!object || object->context_ != this || object->deleted_)
        return;
    EntityState *s = state(object->entity_->name);
    // The key is not taken back, so a later insertion gets a higher one. With a maxPk of 10, new
    // objects 11 and 12 and 11 deleted, a save writes row 12 and a Z_MAX of 12.
    if (object->inserted_) {
        // Never saved: it simply goes.
        object->deleted_ = true;
        if (s)
            s->objects.erase(object->pk_);
        return;
    }
    // The object stays in the map, where fetches skip it, so that a save can delete its row and a
    // rollback can bring it back. If it was changed before, it is already listed and the save now
    // deletes it instead of updating it.
    object->deleted_ = true;
    noteChanged(*object);
}

// Must run before a value is altered, because it copies the present values as those to return to.
// Later calls return early, which keeps the first copy and lists the object once.
void ManagedObjectContext::noteChanged(ManagedObject &object)
{
    if (object.inserted_ || object.changed_)
        return;
    object.changed_ = true;
    object.committed_ = object.values_;
    EntityState *s = state(object.entity_->name);
    if (!s)
        return;
    const auto it = s->objects.find(object.pk_);
    if (it != s->objects.end())
        changed_.push_back(it->second);
}

bool ManagedObjectContext::hasChanges() const
{
    // The list covers saved objects only; new ones show below as a highest map key above maxPk. An
    // object inserted and deleted again is in neither, so it does not count as a change.
    if (!changed_.empty())
        return true;
    // Inserted objects are those above the last saved Z_MAX.
    for (const auto &state : entities_)
        if (!state->objects.empty() && state->objects.rbegin()->first > state->maxPk)
            return true;
    return false;
}

// Expects the transaction that save() has begun and a non-null error. On failure it returns at
// once and leaves the ROLLBACK to save().
bool ManagedObjectContext::writeChanges(KxError *error)
{
    for (const auto &state : entities_) {
        const EntityDescription &entity = state->description;
        // The three lists are built in one pass over the attributes, so placeholders and values
        // keep the same order: attributes start at parameter 4 of the INSERT and at parameter 2 of
        // the UPDATE.
        QByteArray columns = "Z_PK, Z_ENT, Z_OPT";
        QByteArray marks = "?, ?, ?";
        QByteArray sets = "Z_OPT = ?";
        for (const AttributeDescription &a : entity.attributes) {
            columns += ", " + a.column();
            marks += ", ?";
            sets += ", " + a.column() + " = ?";
        }
        Statement insert(db_, "INSERT INTO " + entity.table() + " (" + columns + ") VALUES (" + marks + ")");
        Statement update(db_, "UPDATE " + entity.table() + " SET " + sets + " WHERE Z_PK = ?");
        Statement remove(db_, "DELETE FROM " + entity.table() + " WHERE Z_PK = ?");
        Statement max(db_, "UPDATE Z_PRIMARYKEY SET Z_MAX = ? WHERE Z_ENT = ?");
        if (!insert || !update || !remove || !max) {
            *error = sqliteError("save");
            return false;
        }
        const size_t n = entity.attributes.size();
        for (const ManagedObjectPtr &object : changed_) {
            // The list mixes the objects of all entities; each pass writes only those whose
            // description is this very one.
            if (&object->entity() != &entity)
                continue;
            sqlite3_stmt *s = object->deleted_ ? remove.get() : update.get();
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes before the bindings of each object.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            if (object->deleted_) {
                sqlite3_bind_int64(s, 1, object->pk_);
            } else {
                // Only the row gets the higher count here; the object's own is raised after the
                // commit, so a failed save leaves it as it was.
                sqlite3_bind_int64(s, 1, object->opt_ + 1);
                for (size_t i = 0; i < n; ++i)
                    bindValue(s, int(i) + 2, object->values_[i], entity.attributes[i].kind);
                // The key follows the attributes: with two of them the count is parameter 1, the
                // values are 2 and 3, and the key is 4.
                sqlite3_bind_int64(s, int(n) + 2, object->pk_);
            }
            if (sqlite3_step(s) != SQLITE_DONE) {
                *error = sqliteError("save");
                return false;
            }
        }
        // Starts at the first key above the last saved one: with a maxPk of 10, the rows to insert
        // begin at 11.
        for (auto it = state->objects.upper_bound(state->maxPk); it != state->objects.end(); ++it) {
            const ManagedObject &object = *it->second;
            if (!object.inserted_)
                continue;
            sqlite3_stmt *s = insert.get();
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            sqlite3_bind_int64(s, 1, object.pk_);
            sqlite3_bind_int(s, 2, state->entityNumber);
            sqlite3_bind_int64(s, 3, object.opt_);
            for (size_t i = 0; i < n; ++i)
                bindValue(s, int(i) + 4, object.values_[i], entity.attributes[i].kind);
            if (sqlite3_step(s) != SQLITE_DONE) {
                *error = sqliteError("save");
                return false;
            }
        }
        // Goes by the keys handed out and not by the rows written, so the key of an object deleted
        // before its first save is also recorded as used.
        if (lastKeyHandedOut(*state) > state->maxPk) {
            sqlite3_bind_int64(max.get(), 1, lastKeyHandedOut(*state));
            sqlite3_bind_int(max.get(), 2, state->entityNumber);
            if (sqlite3_step(max.get()) != SQLITE_DONE) {
                *error = sqliteError("save");
                return false;
            }
        }
        // The rows of the entity now in the file are at least those meant to be there; fewer
        // (an insert that wrote nothing) fail the save before it is committed.
        if (state->loaded) {
            qint64 meant = 0;
            for (const auto &[pk, object] : state->objects)
                meant += object->deleted_ ? 0 : 1;
            // Runs inside the transaction and so counts the rows just written. With 10 rows
            // loaded, 1 deleted and 2 added, 11 are meant; more are accepted, as another
            // connection may have added some since the load.
            Statement count(db_, "SELECT COUNT(*) FROM " + entity.table() + " WHERE Z_ENT = ?");
            if (!count || sqlite3_bind_int(count.get(), 1, state->entityNumber) != SQLITE_OK
                || sqlite3_step(count.get()) != SQLITE_ROW) {
                *error = sqliteError("save");
                return false;
            }
            const qint64 there = sqlite3_column_int64(count.get(), 0);
            if (there < meant) {
                *error = KxError(QString::fromLatin1(kErrorDomain), kSaveFailed,
                                 QStringLiteral("The save would leave %1 of the %2 rows of %3 it meant to write")
                                     .arg(there)
                                     .arg(meant)
                                     .arg(entity.name));
                return false;
            }
        }
    }
    return true;
}

bool ManagedObjectContext::save(KxError *error)
{
    KxError failure;
    // Checked before hasChanges(), because a refused insertion leaves no object behind and the
    // save would otherwise report success with nothing to write.
    for (const auto &state : entities_)
        if (state->refusedInserts > 0)
            failure = KxError(QString::fromLatin1(kErrorDomain), kSaveFailed,
                              QStringLiteral("The database has no key left for a new %1: its keys reach the "
                                             "highest number one can hold")
                                  .arg(state->description.name));
    // With nothing to write no lock is taken, and the caller's error keeps the value it had.
    if (failure.isNull() && !hasChanges())
        return true;
    if (!failure.isNull()) {
        // Refused before anything is written.
    } else if (!exec(db_, "BEGIN IMMEDIATE")) {
        // No transaction was begun, for example because another connection kept its lock past the
        // time-out, so there is none to roll back.
        failure = sqliteError("save");
    } else if (!writeChanges(&failure) || !exec(db_, "COMMIT")) {
        // Still null only when the writing succeeded and COMMIT failed. The message is fetched
        // before ROLLBACK can replace it.
        if (failure.isNull())
            failure = sqliteError("save");
        // After some errors SQLite has already ended the transaction itself; this then merely
        // fails, and its result is ignored.
        exec(db_, "ROLLBACK");
    }
    if (!failure.isNull()) {
        KxLog(0, "Could not save %@: %@", path_, failure.localizedDescription());
        // The unsaved changes are gone after this, so a caller that wants to try again has to make
        // them anew.
        rollback();
        if (error)
            *error = failure;
        return false;
    }
    // What was written is now the saved state.
    for (const auto &state : entities_) {
        for (auto it = state->objects.begin(); it != state->objects.end();) {
            ManagedObject &object = *it->second;
            // The row is gone from the file, so the object leaves the map too; a caller still
            // holding it finds no context.
            if (object.deleted_) {
                object.context_ = nullptr;
                it = state->objects.erase(it);
                continue;
            }
            // Brings the count in memory level with the one the UPDATE wrote.
            if (object.changed_)
                ++object.opt_;
            object.inserted_ = false;
            object.changed_ = false;
            object.committed_.clear();
            ++it;
        }
        state->maxPk = lastKeyHandedOut(*state);
        resetKeys(*state);
    }
    changed_.clear();
    return true;
}

void ManagedObjectContext::rollback()
{
    // Each listed object gets back the values copied by noteChanged(), and a deleted one becomes
    // visible again, since it never left the map.
    for (const ManagedObjectPtr &object : changed_) {
        object->values_ = std::move(object->committed_);
        object->committed_.clear();
        object->changed_ = false;
        object->deleted_ = false;
    }
    changed_.clear();
    for (const auto &state : entities_) {
        // Objects above the last saved key are the unsaved ones. They are marked deleted and cut
        // off from the context before they are erased, because callers may still hold them.
        for (auto it = state->objects.upper_bound(state->maxPk); it != state->objects.end();) {
            it->second->deleted_ = true;
            it->second->context_ = nullptr;
            it = state->objects.erase(it);
        }
        // With a maxPk of 10 and keys 11 to 13 handed out since, the next insertion gets 11 again.
        // Refused insertions are forgotten as well, so they do not block the next save.
        resetKeys(*state);
    }
}

}  // namespace platform
