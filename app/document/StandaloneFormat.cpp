#include "app/document/StandaloneFormat.h"

#include "framework/KxLog.h"
#include "platform/PropertyList.h"

namespace {

// How far into an SQLite file its schema is looked for: the file manager's type of a Shiira
// database looks as far.
constexpr qsizetype kShiiraSchemaBytes = 16384;

}  // namespace

QString StandaloneFormat::browserNameOfData(const QByteArray &data, const QString &typeName)
{
    if (typeName == QLatin1String(kTypeHtml)) {
        // Read as ASCII: every byte one character, whatever the file's encoding.
        const QString start = QString::fromLatin1(data.left(256));
        if (start.contains(QLatin1String("NETSCAPE")))
            return QStringLiteral("Firefox");
        if (start.contains(QLatin1String("bookmarkInfo")))
            return QStringLiteral("OmniWeb");
        return {};
    }
    if (typeName == QLatin1String(kTypePropertyList)) {
        platform::PlistError error;
        const platform::Value plist = platform::PropertyList::read(data, nullptr, &error);
        if (!error.ok() || !plist.isDict())
            return {};
        if (plist.dict().contains(QStringLiteral("WebBookmarkType")))
            return QStringLiteral("Safari");
        if (plist.dict().contains(QStringLiteral("FolderType")))
            return QStringLiteral("Camino");
        return {};
    }
    if (typeName == QLatin1String(kTypeDocument) || typeName == QLatin1String(kTypeOperaBookmarks)) {
        // A character takes at most four bytes of UTF-8; a byte order mark is no character.
        QString start = QString::fromUtf8(data.left(4 * 256 + 3));
        if (start.startsWith(QChar(0xFEFF)))
            start.remove(0, 1);
        if (start.left(256).startsWith(QLatin1String("Opera")))
            return QStringLiteral("Opera");
        return {};
    }
    if (typeName == QLatin1String(kTypeShiiraDatabase)) {
        // An SQLite file whose schema (on its first pages) holds the table of Shiira's
        // "Bookmark" entity; the store checks the rest when it opens the file.
        if (!data.startsWith(QByteArrayView(kSQLiteHeader, sizeof kSQLiteHeader)))
            return {};
        if (!data.left(kShiiraSchemaBytes).contains("CREATE TABLE ZBOOKMARK"))
            return {};
        return QStringLiteral("Shiira");
    }
    KxLog(0, "Unrecognized file type");
    return {};
}
