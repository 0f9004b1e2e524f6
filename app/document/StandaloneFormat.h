#pragma once

// StandaloneFormat: the bookmark files opened on their own, as standalone collections: the
// document types a file is opened as, and which browser's format a file's contents are in.

#include <QByteArray>
#include <QString>

class StandaloneFormat {
public:
    // The document types a file is opened as.
    static constexpr const char *kTypeHtml = "HTML Document";
    static constexpr const char *kTypePropertyList = "Property List";
    static constexpr const char *kTypeDocument = "Document";
    static constexpr const char *kTypeOperaBookmarks = "Opera Bookmarks";
    // Shiira's bookmarks database (an SQLite file of the object-graph layout).
    static constexpr const char *kTypeShiiraDatabase = "Shiira Database";
    // The 16 bytes an SQLite file begins with (the text and its terminating zero).
    static constexpr char kSQLiteHeader[] = "SQLite format 3";

    // The browser whose format data (a file of the type typeName) is in: "Firefox",
    // "OmniWeb", "Safari", "Camino", "Opera" or "Shiira"; empty when it is none of them.
    static QString browserNameOfData(const QByteArray &data, const QString &typeName);
};
