#pragma once

// A strings table: the key-to-text map of one localisation file ("Localizable.strings").
//
// The file holds entries `"key" = "value";` and the shorthand `"key";` (the value is the
// key), with /* */ and // comments between them. Quoted texts take the escapes \" \\ \n \t
// \r \a \b \f \v, \Uxxxx (four hex digits, one UTF-16 unit) and \ooo (up to three octal
// digits); any other escaped character stands for itself. Unquoted keys and values are runs
// of letters, digits and _ $ + / : . -. The file is UTF-8 (with or without a byte-order mark)
// or UTF-16 with a byte-order mark. When a key appears twice the later entry wins.
//
// A file that cannot be read or parsed gives an empty table; fromFile() logs why.

#include <QHash>
#include <QString>

class QByteArray;

namespace platform {

class StringsTable {
public:
    StringsTable() = default;

    // Parses the bytes of a strings file; on failure returns an empty table and, when
    // error is given, what is wrong and on which line.
    static StringsTable fromData(const QByteArray &data, QString *error = nullptr);
    // Reads and parses a file; a failure is logged (level 0) and gives an empty table.
    static StringsTable fromFile(const QString &path);

    // The text for key, or null when the table has none.
    const QString *find(const QString &key) const;
    // The text for key, or fallback.
    QString value(const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &key) const { return entries_.contains(key); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QHash<QString, QString> &entries() const { return entries_; }

private:
    QHash<QString, QString> entries_;
};

}  // namespace platform
