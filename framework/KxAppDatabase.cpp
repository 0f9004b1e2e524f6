/*
 * Keeps property-list values in SQLite tables whose rows are found by an integer identifier and
 * whose cells are blobs. Names are quoted or refused before they go into SQL text, while stored
 * values go in as bound binary property lists and are parsed again on reading. Writes of values
 * run in a transaction that is committed on the failure paths too, so that the connection is not
 * left inside it. Failures in the table and item calls reach one reporter, which logs them and
 * shows a modal alert, so a caller sees just an empty, nil or zero result. One object owns one
 * connection from opening to destruction.
 */
#include "framework/KxAppDatabase.h"

#include "framework/KxAlert.h"
#include "framework/KxFileUtilities.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/PropertyList.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <optional>

using platform::Value;

namespace {

// Both column-list builders start with this column, and the item calls look rows up by its name.
// As INTEGER PRIMARY KEY it is SQLite's own row key, so a table cannot hold the same identifier
// twice.
const QString kIdentifierColumn = QStringLiteral("identifier INTEGER PRIMARY KEY");
// Shown where an SQLite result code would stand, for bytes that were read without trouble but
// could not be parsed.
constexpr int kNotAPropertyList = 999;

// A column type as a caller may give it: words, and one parenthesised size or precision.
bool isPlainColumnType(const QString &type)
{
    // The type goes into the SQL unquoted, so the pattern must keep out anything that could end
    // the column definition. "varchar(20)" and "decimal(10, 2)" pass; "text, x" and "text); drop"
    // do not, because a comma or bracket is accepted just inside the one size group of numbers.
    static const QRegularExpression plain(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_ ]*(\(\s*[+-]?\d+\s*(,\s*[+-]?\d+\s*)?\))?\s*$)"));
    return type.isEmpty() || plain.match(type).hasMatch();
}

// A statement that finalises itself.
class Statement {
public:
    // Not copyable, because two objects holding the same handle would finalise it twice.
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // Overwrites the held handle without finalising it, so prepare once per object, or call
    // finalize() in between. When SQLite refuses the SQL the handle is null, and finalising that
    // does nothing.
    int prepare(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        return sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr);
    }
    // Returns the error of the last failed step, if there was one, which lets a reader loop over
    // rows first and check for failure once at the end. Clearing the handle keeps the destructor
    // from finalising it again.
    int finalize()
    {
        const int rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return rc;
    }
    sqlite3_stmt *get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// What a blob column holds, as a value: nil when empty, nullopt when no property list.
std::optional<Value> valueOfColumn(sqlite3_stmt *stmt, int column)
{
    // The blob is asked for before its size, the order SQLite advises, since fetching the blob may
    // convert the column and change its length.
    const void *bytes = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    if (!bytes || size <= 0)
        return Value();
    // Copies the bytes, because SQLite's pointer lasts just until the next step or finalise of the
    // statement.
    const QByteArray data(static_cast<const char *>(bytes), size);
    platform::PlistError error;
    Value value = platform::PropertyList::read(data, nullptr, &error);
    if (!error.ok())
        return std::nullopt;
    return value;
}

// A value as a binary property list; empty when the value can be none.
QByteArray serialized(const Value &value)
{
    if (value.isNil())
        return {};
    platform::PlistError error;
    QByteArray data = platform::PropertyList::writeBinary(value, &error);
    return error.ok() ? data : QByteArray();
}

// Empty data stands for a value that serialized() could not write, nil included. It comes back as
// SQLITE_MISMATCH, without a call to SQLite, so that the callers can word that case differently
// from a real bind error.
int bindBlob(sqlite3_stmt *stmt, int index, const QByteArray &data)
{
    if (data.isEmpty())
        return SQLITE_MISMATCH;
    // SQLITE_TRANSIENT makes SQLite take its own copy; callers pass a temporary that is gone
    // before the statement is stepped.
    return sqlite3_bind_blob(stmt, index, data.constData(), int(data.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Returns the name in double quotes with inner quotes doubled, so that a"b becomes "a""b". A null
// string means the name was refused, being empty or holding a NUL character that would cut the SQL
// short; callers must test for it before building a statement.
QString KxAppDatabaseQuotedIdentifier(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return QString();
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Turns the definitions "a integer" and "b" into identifier INTEGER PRIMARY KEY,"a" integer,"b".
// One refused name or type makes the whole result null, so that a table is not created with a
// column left out.
QString KxAppDatabaseKeysAndTypesFromArray(const QStringList &definitions)
{
    QString text = kIdentifierColumn;
    for (const QString &definition : definitions) {
        const QString trimmed = definition.trimmed();
        // The name ends at the first space; the rest, such as "varchar(20) " with its outer spaces
        // trimmed, is the type. Without a space the whole text is the name and the column has no
        // type.
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        const QString name = KxAppDatabaseQuotedIdentifier(space < 0 ? trimmed : trimmed.left(space));
        const QString type = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
        if (name.isNull() || !isPlainColumnType(type))
            return QString();
        text += QLatin1Char(',') + name;
        if (!type.isEmpty())
            text += QLatin1Char(' ') + type;
    }
    return text;
}

// Here each key is a whole column name, spaces included, unlike the definitions that are split
// into name and type.
QString KxAppDatabaseKeysAndBlobsFromArray(const QStringList &keys)
{
    QString text = kIdentifierColumn;
    for (const QString &key : keys) {
        const QString name = KxAppDatabaseQuotedIdentifier(key);
        if (name.isNull())
            return QString();
        text += QLatin1Char(',') + name + QStringLiteral(" blob");
    }
    return text;
}

// Takes over the open connection, which the destructor closes.
KxAppDatabase::KxAppDatabase(sqlite3 *db, const QString &path) : db_(db), filePathName_(path)
{
}

KxAppDatabase::~KxAppDatabase()
{
    sqlite3_close(db_);
}

// Null when the folder could not be had or the file could not be opened; in the second case
// openAtPath has already logged SQLite's reason.
std::unique_ptr<KxAppDatabase> KxAppDatabase::initInDomain(int16_t domain)
{
    const QString folder = KxApplicationSupportDirectoryPathNameCreateIfNeeded(domain);
    std::unique_ptr<KxAppDatabase> database;
    if (!folder.isEmpty())
        database = openAtPath(folder + QStringLiteral("/Database"));
    if (!database)
        KxLog(0, "-[KxAppDatabase initInDomain] failed to get db.  Returning nil.");
    return database;
}

std::unique_ptr<KxAppDatabase> KxAppDatabase::openAtPath(const QString &path)
{
    sqlite3 *db = nullptr;
    // Creates the file when it does not exist yet.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        KxLog(0, "Could not open the database %@: %s", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite usually hands out a connection even when opening fails, and it must be closed;
        // its error text is read before that. Closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<KxAppDatabase>(new KxAppDatabase(db, path));
}

// The from number tells which step failed, but it is not unique: 5 is the vacuum of
// removeTableNamed as well as the commit of setObject. The alert is modal, so the calling method
// goes on after the user has answered it.
void KxAppDatabase::showError(const char *message, int from, int code)
{
    // The message is filled in last, so that a percent sign and digit inside it are not taken for
    // a place marker.
    const QString text = QStringLiteral("SQL error from %1.\n  %2: %3")
                             .arg(from)
                             .arg(code)
                             .arg(message ? QString::fromUtf8(message) : QStringLiteral("[No error message from sqlite.]"));
    KxLog(0, "%@", text);
    KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("sorry")), text, {}, 1);
}

void KxAppDatabase::reportFailure(const char *what, int from, int code)
{
    // SQLite keeps this text just until a later call on the connection, so call this straight
    // after the failure. Building the message copies the text before the alert opens.
    const QByteArray message = QByteArray(what) + ": " + sqlite3_errmsg(db_);
    showError(message.constData(), from, code);
}

// For SQL that returns no rows of interest. A failure is already reported when this returns, so
// callers use the result just to decide whether to go on.
int KxAppDatabase::execute(const QString &sql, int from)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK)
        showError(message, from, rc);
    // The message was allocated by SQLite and must be released by it, after showError has used it;
    // it is null on success.
    sqlite3_free(message);
    return rc;
}

// A table that already exists is an error reported from 1, since the statement has no "if not
// exists".
void KxAppDatabase::createTableNamed(const QString &table, const QStringList &keysAndTypes)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    const QString columns = KxAppDatabaseKeysAndTypesFromArray(keysAndTypes);
    if (name.isNull() || columns.isNull()) {
        showError("Not a plain table name or column definition", 1, SQLITE_MISUSE);
        return;
    }
    execute(QStringLiteral("create table %1 (%2)").arg(name, columns), 1);
}

void KxAppDatabase::createTableOfBlobsNamed(const QString &table, const QStringList &keys)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    const QString columns = KxAppDatabaseKeysAndBlobsFromArray(keys);
    if (name.isNull() || columns.isNull()) {
        showError("Not a table or column name", 2, SQLITE_MISUSE);
        return;
    }
    execute(QStringLiteral("create table %1 (%2)").arg(name, columns), 2);
}

void KxAppDatabase::removeTableNamed(const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull()) {
        showError("Not a table name", 4, SQLITE_MISUSE);
        return;
    }
    // A missing table is no error here. The drop must be complete before the vacuum, which SQLite
    // refuses to run inside a transaction, so do not call this with one open.
    if (execute(QStringLiteral("drop table if exists %1").arg(name), 4) != SQLITE_OK)
        return;
    // The whole file is rebuilt without the dropped table's pages.
    execute(QStringLiteral("vacuum"), 5);
}

QStringList KxAppDatabase::allTableNames()
{
    QStringList names;
    Statement stmt;
    int rc = stmt.prepare(db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    if (rc == SQLITE_OK) {
        // The result code of the last step stays in rc: SQLITE_DONE after the last row, otherwise
        // the error. A failed prepare skips the loop and reaches the same check below.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
    }
    if (rc != SQLITE_DONE)
        reportFailure("list tables", 14, rc);
    return names;
}

// After an error part way through, the identifiers read so far are still returned.
std::vector<int32_t> KxAppDatabase::allIdentifiersInTableNamed(const QString &table)
{
    std::vector<int32_t> identifiers;
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull()) {
        showError("Not a table name", 16, SQLITE_MISUSE);
        return identifiers;
    }
    Statement stmt;
    int rc = stmt.prepare(db_, QStringLiteral("SELECT identifier FROM %1").arg(name));
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            identifiers.push_back(int32_t(sqlite3_column_int(stmt.get(), 0)));
    }
    if (rc != SQLITE_DONE)
        reportFailure("list identifiers", 16, rc);
    return identifiers;
}

int KxAppDatabase::numberOfColumnsInTableNamed(const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull()) {
        showError("Not a table name", 24, SQLITE_MISUSE);
        return 0;
    }
    Statement stmt;
    int rc = stmt.prepare(db_, QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(name));
    int columns = 0;
    // Columns are counted once a row has arrived, so a table without rows gives 0 and no error.
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        columns = sqlite3_column_count(stmt.get());
        // Stopping after the one row is success, so the code is set to what the shared check below
        // expects.
        rc = SQLITE_DONE;
    }
    if (rc != SQLITE_DONE)
        reportFailure("count columns", 24, rc);
    return columns;
}

// Updates the column when the row exists, and otherwise inserts a row with just this column
// filled. A nil value cannot be stored: it serialises to nothing, and the bind reports it.
void KxAppDatabase::setObject(const Value &value, const QString &key, int32_t item, const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    const QString column = KxAppDatabaseQuotedIdentifier(key);
    if (name.isNull() || column.isNull()) {
        showError("Not a table or column name", 7, SQLITE_MISUSE);
        return;
    }

    // The work sits in a lambda so that its early returns all lead to the commit below. The
    // statements inside are finalised by then, as their destructors run when the lambda ends.
    [&] {
        // The inner block finalises the query before the transaction begins.
        bool exists = false;
        {
            Statement query;
            int rc = query.prepare(db_, QStringLiteral("SELECT * FROM %1 WHERE identifier=?").arg(name));
            if (rc == SQLITE_OK) {
                sqlite3_bind_int(query.get(), 1, item);
                rc = sqlite3_step(query.get());
                exists = rc == SQLITE_ROW;
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                const QByteArray message = sqlite3_errmsg(db_);
                // SQLite gives a missing table the same general error code as other bad SQL, so
                // the text of the message is what tells it apart; it is then reported with code
                // 12.
                const bool noTable = message.toLower().contains("no such table");
                showError(message.constData(), 13, noTable ? 12 : rc);
                return;
            }
        }
        if (execute(QStringLiteral("begin transaction"), 6) != SQLITE_OK)
            return;

        Statement stmt;
        const QString sql = exists ? QStringLiteral("UPDATE %1 SET %2=? WHERE identifier=?").arg(name, column)
                                   : QStringLiteral("INSERT INTO %1 (identifier,%2) VALUES (?,?)").arg(name, column);
        int rc = stmt.prepare(db_, sql);
        if (rc != SQLITE_OK) {
            reportFailure("prepare", 7, rc);
            return;
        }
        // The parameters come in opposite order: the UPDATE has value 1 and identifier 2, the
        // INSERT identifier 1 and value 2.
        const int blobIndex = exists ? 1 : 2;
        sqlite3_bind_int(stmt.get(), exists ? 2 : 1, item);
        rc = bindBlob(stmt.get(), blobIndex, serialized(value));
        if (rc != SQLITE_OK) {
            // Nothing is written: a failed bind would put NULL over the stored value.
            showError(rc == SQLITE_MISMATCH ? "bind_blob: the value can be no property list" : "bind_blob", 8, rc);
            return;
        }
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_DONE)
            reportFailure("step", 9, rc);
    }();

    // Also when no transaction was begun: SQLite then reports that, from 5.
    execute(QStringLiteral("commit transaction"), 5);
}

// Nil without an alert means that there is no such row or that its cell is empty. Bytes that are
// no property list also give nil, but are reported from 15.
Value KxAppDatabase::objectForKey(const QString &key, int32_t item, const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    const QString column = KxAppDatabaseQuotedIdentifier(key);
    if (name.isNull() || column.isNull()) {
        showError("Not a table or column name", 11, SQLITE_MISUSE);
        return {};
    }
    Statement stmt;
    int rc = stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2 WHERE identifier=?").arg(column, name));
    if (rc != SQLITE_OK) {
        reportFailure("prepare", 11, rc);
        return {};
    }
    sqlite3_bind_int(stmt.get(), 1, item);
    Value result;
    if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        if (const std::optional<Value> value = valueOfColumn(stmt.get(), 0))
            result = *value;
        else
            showError("Could not make plist from data", 15, kNotAPropertyList);
    }
    // The step above is not checked on its own; finalising returns its error, which is how a
    // failed read is told from a missing row.
    rc = stmt.finalize();
    if (rc != SQLITE_OK)
        reportFailure("finalize", 13, rc);
    return result;
}

platform::Array KxAppDatabase::debugReadAllDataInTable(const QString &table)
{
    platform::Array rows;
    // This also reports a refused table name, so the null check below returns without a second
    // alert. For a table without rows the count is 0 and the result is empty.
    const int columns = numberOfColumnsInTableNamed(table);
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull())
        return rows;
    Statement stmt;
    int rc = stmt.prepare(db_, QStringLiteral("SELECT * FROM %1").arg(name));
    if (rc != SQLITE_OK) {
        reportFailure("prepare", 11, rc);
        return rows;
    }
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        platform::Array row;
        for (int c = 0; c < columns; ++c) {
            const void *bytes = sqlite3_column_blob(stmt.get(), c);
            const int size = sqlite3_column_bytes(stmt.get(), c);
            // An empty cell becomes the text "NoData", which keeps the cells of a row lined up
            // with the table's columns.
            if (!bytes || size <= 0)
                row.push_back(Value(QStringLiteral("NoData")));
            else if (const std::optional<Value> value = valueOfColumn(stmt.get(), c))
                row.push_back(*value);
            else
                row.push_back(Value(QByteArray(static_cast<const char *>(bytes), size)));
        }
        rows.push_back(Value(row));
    }
    rc = stmt.finalize();
    if (rc != SQLITE_OK)
        reportFailure("finalize", 13, rc);
    return rows;
}

// Inserts one row with all its attributes. For item 7 with keys a and b the SQL is INSERT INTO "t"
// (identifier,"a","b") VALUES (7,?,?). An identifier already in use makes the step fail, reported
// from 21, and the existing row stays as it was.
void KxAppDatabase::addNewItemWithIdentifier(int32_t item, const platform::Dict &attributes, const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    QString columns = QStringLiteral("identifier");
    QString values = QString::number(item);
    for (const auto &[key, value] : attributes) {
        const QString column = KxAppDatabaseQuotedIdentifier(key);
        if (column.isNull()) {
            showError("Not a column name", 19, SQLITE_MISUSE);
            return;
        }
        columns += QLatin1Char(',') + column;
        values += QStringLiteral(",?");
    }
    if (name.isNull()) {
        showError("Not a table name", 19, SQLITE_MISUSE);
        return;
    }

    // The names are checked before this point, so those returns leave no transaction open.
    if (execute(QStringLiteral("begin transaction"), 18) != SQLITE_OK)
        return;
    [&] {
        Statement stmt;
        int rc = stmt.prepare(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, columns, values));
        if (rc != SQLITE_OK) {
            reportFailure("prepare", 19, rc);
            return;
        }
        // The identifier is written into the SQL as a number, so parameter 1 is the first
        // attribute. The dictionary is walked in the same order as when the column list was built,
        // which pairs each value with its column.
        int index = 1;
        for (const auto &entry : attributes) {
            rc = bindBlob(stmt.get(), index++, serialized(entry.second));
            if (rc != SQLITE_OK) {
                // The row is made with every value or not at all.
                showError(rc == SQLITE_MISMATCH ? "bind_blob: the value can be no property list" : "bind_blob", 20, rc);
                return;
            }
        }
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_DONE)
            reportFailure("step", 21, rc);
    }();
    // Runs after a failed bind or step as well; a transaction left open would make the next "begin
    // transaction" fail.
    execute(QStringLiteral("commit transaction"), 22);
}

// Deleting an identifier that is not in the table is no error.
void KxAppDatabase::removeItem(int32_t item, const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull()) {
        showError("Not a table name", 23, SQLITE_MISUSE);
        return;
    }
    execute(QStringLiteral("DELETE FROM %1 WHERE identifier=%2").arg(name, QString::number(item)), 23);
}

// Measures inserts through one statement that is prepared once and reused. Results are not
// checked: the create fails harmlessly when the table exists, so this and the compiled variant can
// fill the same table.
void KxAppDatabase::demonstrateInsertPreparedTableNamed(const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull())
        return;
    constexpr int kCount = 60000;
    const QByteArray create = QStringLiteral("create table %1 (a integer, b float, c text)").arg(name).toUtf8();
    const QByteArray insert = QStringLiteral("insert into %1 values (?, ?, ?)").arg(name).toUtf8();
    sqlite3_exec(db_, create.constData(), nullptr, nullptr, nullptr);
    const time_t start = time(nullptr);
    sqlite3_exec(db_, "begin transaction", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db_, insert.constData(), -1, &stmt, nullptr);
    for (int i = 0; i < kCount; ++i) {
        const float b = float(i * 1.1);
        char text[64];
        snprintf(text, sizeof text, "sample %d %f", i, double(b));
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_double(stmt, 2, double(b));
        // The text buffer is written anew in each round, so SQLite is told to copy it.
        sqlite3_bind_text(stmt, 3, text, -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A statement must be reset before it can be bound and run again.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db_, "commit transaction", nullptr, nullptr, nullptr);
    const double seconds = double(time(nullptr) - start);
    KxLog(0, "Executed %d inserts prepared in %.0f seconds, %.0f inserts/sec", kCount, seconds, kCount / seconds);
}

// The counterpart that has SQLite parse a fresh statement for each row, with fewer rows; the
// logged rate per second is what compares the two.
void KxAppDatabase::demonstrateInsertCompiledTableNamed(const QString &table)
{
    const QString name = KxAppDatabaseQuotedIdentifier(table);
    if (name.isNull())
        return;
    constexpr int kCount = 20000;
    const QByteArray create = QStringLiteral("create table %1 (a integer, b float, c text)").arg(name).toUtf8();
    sqlite3_exec(db_, create.constData(), nullptr, nullptr, nullptr);
    const time_t start = time(nullptr);
    sqlite3_exec(db_, "begin transaction", nullptr, nullptr, nullptr);
    const QByteArray prefix = QStringLiteral("insert into %1 values ").arg(name).toUtf8();
    for (int i = 0; i < kCount; ++i) {
        const float b = float(i * 1.1);
        char text[64];
        snprintf(text, sizeof text, "sample %d %f", i, double(b));
        char values[160];
        // Row 10 gives (10, 11.000000, 'sample 10 11.000000'). The sample text is made of letters,
        // digits, spaces and a point, so it needs no escaping between the quotes.
        snprintf(values, sizeof values, "(%d, %#f, '%s')", i, double(b), text);
        sqlite3_exec(db_, (prefix + values).constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db_, "commit transaction", nullptr, nullptr, nullptr);
    const double seconds = double(time(nullptr) - start);
    KxLog(0, "Executed %d inserts compiled in %.0f seconds, %.0f inserts/sec", kCount, seconds, kCount / seconds);
}

QString KxAppDatabase::versionString()
{
    // Asks the library in use at run time, which may differ from the header compiled against.
    return QStringLiteral("Using SQLite version %1").arg(QString::fromLatin1(sqlite3_libversion()));
}
