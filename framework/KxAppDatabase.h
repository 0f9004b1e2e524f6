#pragma once

// KxAppDatabase: a small store of per-item values in a SQLite 3 file. Each table holds items
// by a 32-bit identifier (its first column, "identifier INTEGER PRIMARY KEY"); each further
// column holds one named value of the item as a binary property list (a "blob" column).
// The application's controller opens it on first use (KxAppController::database) in the
// file "Database" of the application's Application Support folder.
//
// Table and column names always reach the SQL as quoted identifiers, so a name is only ever a
// name; values only ever travel as bound parameters. A column type given by a caller must be
// a plain type name ("integer", "text", "varchar(20)"); anything else is refused.
//
// Every SQLite failure is reported through showError (a log line and a critical alert on the
// shared alert) with the number of the place it happened ("from") and SQLite's result code;
// the operation then ends with an empty or nil result. Nothing is thrown.
//
//   from  place                                     from  place
//    1    create a table                            13    set a value: the existence query
//    2    create a table of blobs                         (code 12: no such table); read a
//    4    remove a table: the drop                        value, read all data: finalize
//    5    remove a table: the vacuum; setting a     14    list the tables
//         value: the commit                         15    read a value: no property list (999)
//    6    set a value: begin                        16    list the identifiers
//    7    set a value: prepare                      18-22 add an item: begin, prepare, bind,
//    8    set a value: bind (or a value that can          step, commit
//         be no property list)                      23    remove an item
//    9    set a value: step                         24    count the columns
//   11    read a value, read all data: prepare
//
// A value whose bind failed is never written: the row keeps what it held.
//
// Main thread only; one connection per object.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;

class KxAppDatabase {
public:
    // The file "Database" in the application's folder of the domain's Application Support
    // folder (both made when missing), opened or created. Null, with a log line, when that
    // fails.
    static std::unique_ptr<KxAppDatabase> initInDomain(int16_t domain);
    // The database at a path, opened or created; null when it cannot be.
    static std::unique_ptr<KxAppDatabase> openAtPath(const QString &path);
    ~KxAppDatabase();
    KxAppDatabase(const KxAppDatabase &) = delete;
    KxAppDatabase &operator=(const KxAppDatabase &) = delete;

    QString filePathName() const { return filePathName_; }
    sqlite3 *db() const { return db_; }

    // "SQL error from <from>.\n  <code>: <message>" to the log and in a critical alert.
    void showError(const char *message, int from, int code);

    // A table with the identifier column and the given column definitions ("name type").
    void createTableNamed(const QString &table, const QStringList &keysAndTypes);
    // A table with the identifier column and one blob column per key.
    void createTableOfBlobsNamed(const QString &table, const QStringList &keys);
    // Drops the table (nothing when there is none) and compacts the file.
    void removeTableNamed(const QString &table);
    // Every table's name, in name order.
    QStringList allTableNames();
    std::vector<int32_t> allIdentifiersInTableNamed(const QString &table);
    // The number of columns of the table's rows; 0 for a table without rows.
    int numberOfColumnsInTableNamed(const QString &table);

    // Stores the value under the key (a column of the table) for the item: updates the
    // item's row, or inserts one (its other columns empty). A nil value is refused.
    void setObject(const platform::Value &value, const QString &key, int32_t item, const QString &table);
    // The value, or nil for an item or key never stored (no alert for those).
    platform::Value objectForKey(const QString &key, int32_t item, const QString &table);
    // Every row as an array of its columns: the property list a column holds, its raw bytes
    // when they are none, or "NoData" when it is empty.
    platform::Array debugReadAllDataInTable(const QString &table);
    // A new row for the item with the values of the attributes (keys are columns).
    void addNewItemWithIdentifier(int32_t item, const platform::Dict &attributes, const QString &table);
    void removeItem(int32_t item, const QString &table);

    // Timing runs: 60,000 prepared inserts, and 20,000 inserts each compiled from its own
    // text, into a new table (a, b, c); the rate goes to the log. Errors are ignored.
    void demonstrateInsertPreparedTableNamed(const QString &table);
    void demonstrateInsertCompiledTableNamed(const QString &table);

    // "Using SQLite version <version>".
    static QString versionString();

private:
    KxAppDatabase(sqlite3 *db, const QString &path);
    // Runs a statement with no parameters; SQLite's result code, the message reported as
    // (from, code) when it is not OK.
    int execute(const QString &sql, int from);
    void reportFailure(const char *what, int from, int code);

    sqlite3 *db_ = nullptr;
    QString filePathName_;
};

// "identifier INTEGER PRIMARY KEY" followed by ",<definition>" for each column definition,
// its name quoted ("name type" gives "\"name\" type"). Null when a definition is no plain
// name and type.
QString KxAppDatabaseKeysAndTypesFromArray(const QStringList &definitions);
// The same with each key a blob column.
QString KxAppDatabaseKeysAndBlobsFromArray(const QStringList &keys);
// A name as an SQL identifier in double quotes (inner quotes doubled); null for an empty
// name or one holding a NUL character.
QString KxAppDatabaseQuotedIdentifier(const QString &name);
