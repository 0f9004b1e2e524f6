/*
 * Handles file comments, application folders and the addresses in web-location files. Reading and
 * appending comments share readComment, and appending then goes through KxSetPathComment.
 * Web-location files are tried as property lists first; failing that, resourceForkOfAppleDouble
 * cuts the fork out of the companion file and resourceData finds one resource in it. Both parsers
 * must check a range with fits before be16 or be32 reads it, because those two check nothing.
 */
#include "framework/KxFileUtilities.h"

#include "framework/KxLog.h"
#include "platform/Bundle.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::ExtendedAttributes;

namespace {

// ---- File comments ----

int readComment(const QString &path, QString *comment)
{
    *comment = QString();
    // An empty path is no error: the result is 0 and the text stays null.
    if (path.isEmpty())
        return 0;
    QString text;
    QString error;
    switch (ExtendedAttributes::comment(path, &text, &error)) {
    case ExtendedAttributes::Status::Ok:
        *comment = text;
        return 0;
    // Both cases give an empty but non-null text, which callers can tell from the null text left
    // for a file that does not exist.
    case ExtendedAttributes::Status::Missing:
    case ExtendedAttributes::Status::Unsupported:
        *comment = QString(QLatin1String(""));
        return 0;
    case ExtendedAttributes::Status::NoSuchFile:
        return 0;
    case ExtendedAttributes::Status::Failed:
        break;
    }
    KxLog(0, "KxGetPathComment got error %@ for %@", error, path);
    return kKxPathCommentFailed;
}

// ---- Application Support ----

// The folder name of this application: the main bundle's executable.
QString applicationFolderName()
{
    const platform::Bundle *main = platform::Bundle::mainBundle();
    const platform::Value executable = main->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable"));
    // An absent, non-string or empty entry falls back to the bundle's name.
    if (executable.isString() && !executable.toString().isEmpty())
        return executable.toString();
    return main->name();
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// ---- Web-location files ----

uint32_t be32(const QByteArray &b, qsizetype at)
{
    // Reads the most significant byte first. The bytes are taken as unsigned, since a negative
    // char would be sign-extended and spoil the upper bits.
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t be16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return uint16_t((p[0] << 8) | p[1]);
}

bool fits(const QByteArray &b, qint64 at, qint64 length)
{
    // Subtracting avoids the overflow that at + length could cause, and testing at first keeps the
    // difference from going negative. With 10 bytes, at 8 a length of 2 fits and 3 does not; at 10
    // only length 0 fits.
    return at >= 0 && length >= 0 && at <= b.size() && length <= b.size() - at;
}

// The resource fork kept in an AppleDouble file (entry 2); nullopt when there is none.
std::optional<QByteArray> resourceForkOfAppleDouble(const QByteArray &file)
{
    // The entry count occupies bytes 24 and 25, so 26 bytes must be present before it is read.
    if (!fits(file, 0, 26) || be32(file, 0) != 0x00051607u)
        return std::nullopt;
    const uint16_t entries = be16(file, 24);
    for (uint16_t i = 0; i < entries; ++i) {
        // Each entry takes 12 bytes: id, offset and length, four bytes apiece. Entry 1 thus starts
        // at 38.
        const qint64 at = 26 + qint64(i) * 12;
        if (!fits(file, at, 12))
            return std::nullopt;
        if (be32(file, at) != 2)
            continue;
        // Held in 64 bits, a stored value above 0x7FFFFFFF stays positive and fails the range
        // check.
        const qint64 offset = be32(file, at + 4);
        const qint64 length = be32(file, at + 8);
        if (!fits(file, offset, length))
            return std::nullopt;
        return file.mid(offset, length);
    }
    return std::nullopt;
}

// The data of resource (type, id) in a resource fork; nullopt when absent or malformed.
std::optional<QByteArray> resourceData(const QByteArray &fork, const char type[4], int16_t id)
{
    if (!fits(fork, 0, 16))
        return std::nullopt;
    const qint64 dataOffset = be32(fork, 0);
    const qint64 mapOffset = be32(fork, 4);
    if (!fits(fork, mapOffset, 28))
        return std::nullopt;
    // The type list is located relative to the map, and the reference lists below relative to the
    // type list.
    const qint64 typeList = mapOffset + be16(fork, mapOffset + 24);
    if (!fits(fork, typeList, 2))
        return std::nullopt;
    const int types = be16(fork, typeList) + 1;  // stored less one; 0xFFFF: none
    if (be16(fork, typeList) == 0xFFFF)
        return std::nullopt;
    for (int t = 0; t < types; ++t) {
        // Type entries follow the two-byte count, 8 bytes each: the type code, the number of
        // resources less one, and the offset of their reference list.
        const qint64 entry = typeList + 2 + qint64(t) * 8;
        if (!fits(fork, entry, 8))
            return std::nullopt;
        if (std::memcmp(fork.constData() + entry, type, 4) != 0)
            continue;
        const int count = be16(fork, entry + 4) + 1;
        const qint64 refList = typeList + be16(fork, entry + 6);
        for (int r = 0; r < count; ++r) {
            const qint64 ref = refList + qint64(r) * 12;
            if (!fits(fork, ref, 12))
                return std::nullopt;
            // Ids are signed, so a stored 0xFFFF matches -1.
            if (int16_t(be16(fork, ref)) != id)
                continue;
            // Just the low 24 bits are the offset, counted from the start of the data area:
            // 0x20000100 gives 0x100.
            const qint64 at = dataOffset + (be32(fork, ref + 4) & 0x00FFFFFFu);
            if (!fits(fork, at, 4))
                return std::nullopt;
            // The data is preceded by its own four-byte length. With at 256 and length 30, the
            // result is bytes 260 to 289.
            const qint64 length = be32(fork, at);
            if (!fits(fork, at + 4, length))
                return std::nullopt;
            return fork.mid(at + 4, length);
        }
    }
    return std::nullopt;
}

QString appleDoublePath(const QString &path)
{
    // "/d/a.webloc" gives "/d/._a.webloc"; a bare name gives "./._name", since path() is then ".".
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/._") + info.fileName();
}

}  // namespace

int KxSetPathComment(const QString &path, const QString &comment)
{
    if (path.isNull())
        return 0;
    QString error;
    const ExtendedAttributes::Status status = ExtendedAttributes::setComment(path, comment, &error);
    if (status == ExtendedAttributes::Status::Ok)
        return 0;
    KxLog(0, "KxSetPathComment got error:\n%@ result:\n%@", error, ExtendedAttributes::statusName(status));
    return kKxPathCommentFailed;
}

int KxGetPathComment(const QString &path, QString *comment)
{
    QString text;
    const int result = readComment(path, &text);
    // The caller may pass null to learn the result code alone.
    if (comment)
        *comment = text;
    return result;
}

int KxAppendPathComment(const QString &path, const QString &addition)
{
    QString current;
    const int result = readComment(path, &current);
    // Stopping here keeps a comment that could not be read from being overwritten by the addition
    // alone.
    if (result > 0)
        return result;
    QString comment = current;
    if (!comment.isEmpty())
        comment += QLatin1Char('\n');
    comment += addition;
    return KxSetPathComment(path, comment);
}

QString KxApplicationSupportDirectoryPathNameCreateIfNeeded(int16_t domain)
{
    if (domain != kKxUserDomain && domain != 0 && domain != kKxOnAppropriateDisk) {
        KxLog(0, "No application support folder in domain %i", domain);
        KxLog(0, "Could not find or create application support directory.");
        return QString();
    }
    const QString base = platform::StandardPaths::applicationSupportDirectory();
    // The base is made with all its parents first, because the mkdir below adds a single level.
    if (base.isEmpty() || !QDir().mkpath(base)) {
        KxLog(0, "Could not find or create the data folder \"%@\"", base);
        KxLog(0, "Could not find or create application support directory.");
        return QString();
    }

    const QString path = platform::StandardPaths::applicationSupportDirectory(applicationFolderName());
    if (path.isEmpty()) {
        KxLog(0, "Could not find or create application support directory.");
        return QString();
    }
    // exists() follows links and is false for a dangling one. The link test skips creation in that
    // case, and the folder check below then returns null.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        KxLog(0, "Created new directory: %@", path);
        QDir().mkdir(path);
    }
    // Also covers a failed mkdir, whose result is not looked at, and a plain file standing at the
    // path.
    if (!isFolder(path)) {
        KxLog(0, "Could not find or create application support directory.");
        return QString();
    }
    return path;
}

QString KxThisUsersApplicationSupportFolder(const QString &name)
{
    const QString base = platform::StandardPaths::applicationSupportDirectory();
    if (base.isEmpty() || !QDir().mkpath(base)) {
        KxLog(0, "Could not find application support directory");
        return QString();
    }
    // Null alone selects the application's own folder; an empty, non-null name is passed on as it
    // stands.
    const QString folderName = name.isNull() ? applicationFolderName() : name;
    const QString path = platform::StandardPaths::applicationSupportDirectory(folderName);
    if (path.isEmpty()) {
        KxLog(0, "Not a folder name for application support: \"%@\"", folderName);
        return QString();
    }
    if (!isFolder(path) && !QDir().mkdir(path)) {
        KxLog(0, "Could not create %@", path);
        return QString();
    }
    return path;
}

bool KxCreateDirectoryIfNotExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QByteArray native = QFile::encodeName(path);
    // The second test catches a dangling link, for which exists() is false. unlink removes the
    // link itself and leaves its target; a link to a folder has already returned true above.
    if (info.exists() || info.isSymLink()) {
        if (::unlink(native.constData()) != 0)
            KxLog(0, "Could not remove existing file.");
    }
    // Makes one level, so the parent must exist. After a failed unlink this fails too, and the
    // result is false.
    if (::mkdir(native.constData(), 0777) == 0)
        return true;
    KxLog(0, "Could not create new file.");
    return false;
}

platform::Array KxWeblocFilenamesAndURLs(const QStringList &paths)
{
    platform::Array records;
    for (const QString &path : paths) {
        KxLog(5, "Will try and open resource fork for %@", path);
        const QFileInfo info(path);
        if (!info.isFile()) {
            KxLog(5, "Reading resource fork failed with OSErr %i", 1);
            continue;
        }
        // Only the last extension is cut: "a.b.webloc" gives "a.b".
        platform::Dict record{{QStringLiteral("filename"), info.completeBaseName()}};

        // The newer form: the file itself is a property list with the address.
        QByteArray contents;
        if (platform::FileIO::readAll(path, &contents) && !contents.isEmpty()) {
            const platform::Value plist = platform::PropertyList::read(contents);
            if (plist.isDict() && plist["URL"].isString()) {
                record.insert(QStringLiteral("url"), plist["URL"].toString());
                records.emplace_back(std::move(record));
                continue;
            }
        }

        // The older form: 'TEXT' resource 256 of the resource fork.
        QByteArray doubleFile;
        std::optional<QByteArray> fork;
        if (platform::FileIO::readAll(appleDoublePath(path), &doubleFile))
            fork = resourceForkOfAppleDouble(doubleFile);
        // Without a fork the file gives no record, whereas a fork lacking the resource still gives
        // one with the filename alone.
        if (!fork) {
            KxLog(5, "Reading resource fork failed with OSErr %i", 1);
            continue;
        }
        if (const std::optional<QByteArray> text = resourceData(*fork, "TEXT", 256)) {
            QString url;
            // Latin-1 assigns a character to every byte, so the fallback still yields a text.
            if (!platform::TextEncoding::decode(*text, platform::kMacOSRomanStringEncoding, &url))
                url = QString::fromLatin1(*text);
            record.insert(QStringLiteral("url"), url);
            KxLog(5, "'TEXT' resource data =\n   %@", *text);
        }
        records.emplace_back(std::move(record));
    }
    return records;
}
