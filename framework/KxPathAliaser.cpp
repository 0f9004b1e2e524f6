/*
 * Packs the identity and location of a file into a byte record and later turns such a record back
 * into a path. Writing and parsing must stay mirror images: the same field order, big-endian
 * numbers and length-prefixed strings. Resolving relies on one test, isSameFile, both for the
 * recorded path and for each candidate of the directory search. That search is bounded by an entry
 * budget and can be stopped from another thread through the abandon flag. No state is kept between
 * calls; each one works only on its own record.
 */
#include "framework/KxPathAliaser.h"

#include "framework/KxSynchronousPathAliaser.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtEndian>

#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kUserType[4] = {'K', 'x', 'A', 'l'};
// Version 2 adds the file's birth time after the strings, so that an inode number reused
// by another file after the original was deleted is not taken for the original.
constexpr quint16 kVersion = 2;
// Four bytes of type, two of size at offset 4 and two of version at offset 6; the device number
// follows at offset 8.
constexpr qsizetype kHeaderSize = 8;
// How many directory entries the identity search looks at before giving up.
constexpr int kSearchBudget = 100000;

// An empty mountPoint rules out the identity search, and an empty volumeName rules out looking on
// other volumes.
struct AliasRecord {
    quint64 device = 0;
    quint64 inode = 0;
    QString path;
    QString mountPoint;
    QString volumeName;
    qint64 birthNanoseconds = 0;  // 0: unknown
};

// A string above 65535 bytes would wrap its length here, but it also pushes the record over the
// limit that aliasDataForPath checks at the end, so such a record is never handed out.
void appendString(QByteArray &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    char len[2];
    qToBigEndian(quint16(utf8.size()), len);
    out.append(len, 2);
    out += utf8;
}

// Reads at pos and moves it past the string, so successive calls walk through the record. Both the
// length and the bytes are checked against the end of the data before they are touched.
bool readString(const QByteArray &data, qsizetype &pos, QString *s)
{
    if (pos + 2 > data.size())
        return false;
    const quint16 len = qFromBigEndian<quint16>(data.constData() + pos);
    pos += 2;
    if (pos + len > data.size())
        return false;
    *s = platform::textOfUtf8(data.constData() + pos, len);
    pos += len;
    return true;
}

// Accepts a record only when every byte is accounted for: the size field must equal the data's
// length, and parsing must end exactly at the end.
bool parseRecord(const QByteArray &data, AliasRecord *record)
{
    // The 16 bytes are the device and inode numbers, so the fixed reads below stay within the
    // data.
    if (data.size() < kHeaderSize + 16 || std::memcmp(data.constData(), kUserType, 4) != 0)
        return false;
    const qint64 size = KxPathAliaser::aliasRecordSize(data);
    const quint16 version = qFromBigEndian<quint16>(data.constData() + 6);
    if (size != data.size() || version < 1 || version > kVersion)
        return false;
    record->device = qFromBigEndian<quint64>(data.constData() + kHeaderSize);
    record->inode = qFromBigEndian<quint64>(data.constData() + kHeaderSize + 8);
    qsizetype pos = kHeaderSize + 16;
    if (!(readString(data, pos, &record->path) && readString(data, pos, &record->mountPoint)
          && readString(data, pos, &record->volumeName) && record->path.startsWith(QLatin1Char('/'))))
        return false;
    // A version 1 record ends after the strings; its birth time stays 0, which isSameFile takes as
    // unknown.
    if (version >= 2) {
        if (pos + 8 > data.size())
            return false;
        record->birthNanoseconds = qFromBigEndian<qint64>(data.constData() + pos);
        pos += 8;
    }
    return pos == data.size();
}

// The file's birth time in nanoseconds, or 0 where the file system does not keep one.
qint64 birthTime(const QString &path)
{
    struct statx stx;
    // Links are not followed, in keeping with the lstat in statPath: the times and inode numbers
    // both belong to the link itself.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0
        || !(stx.stx_mask & STATX_BTIME))
        return 0;
    return qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

bool statPath(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// Device and inode must match. The birth time can only rule a file out when it is known on both
// sides; if either is 0, the numbers alone decide.
bool isSameFile(const QString &path, const AliasRecord &r)
{
    struct stat st;
    if (!statPath(path, &st) || quint64(st.st_dev) != r.device || quint64(st.st_ino) != r.inode)
        return false;
    return r.birthNanoseconds == 0 || birthTime(path) == 0 || birthTime(path) == r.birthNanoseconds;
}

// Breadth-first search below dir, on the record's device only, for the record's inode;
// skip names a subfolder already searched. Symbolic links are not followed.
QString searchBelow(const QString &dir, const QString &skip, const AliasRecord &r, int &budget,
                    const std::atomic<bool> *abandon, bool *abandoned)
{
    std::deque<QString> queue{dir};
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        DIR *d = ::opendir(QFile::encodeName(current).constData());
        if (!d)
            continue;
        while (dirent *e = ::readdir(d)) {
            // Running out of budget leaves *abandoned false, so the caller goes on to its path
            // fallbacks; only the caller's flag counts as abandoning. The budget is tested first,
            // so it decides when both apply.
            if (--budget < 0 || (abandon && abandon->load(std::memory_order_relaxed))) {
                *abandoned = budget >= 0;
                ::closedir(d);
                return QString();
            }
            const char *name = e->d_name;
            if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
                continue;
            const QString child = (current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/'))
                + QFile::decodeName(name);
            // The inode number from the directory entry is a cheap filter that spares a stat for
            // most entries; isSameFile then confirms device and birth time.
            if (quint64(e->d_ino) == r.inode && isSameFile(child, r)) {
                ::closedir(d);
                return child;
            }
            bool isDir = e->d_type == DT_DIR;
            // Some file systems do not report entry types, so the type has to be asked for
            // separately.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = statPath(child, &st) && S_ISDIR(st.st_mode);
            }
            // A folder on another device is a mount point of a different volume, where the same
            // inode number would mean a different file.
            if (isDir && child != skip) {
                struct stat st;
                if (statPath(child, &st) && quint64(st.st_dev) == r.device)
                    queue.push_back(child);
            }
        }
        ::closedir(d);
    }
    return QString();
}

// The file with the record's identity, searched from the recorded folder (or its nearest
// existing ancestor) outwards up to the volume's mount point.
QString searchByIdentity(const AliasRecord &r, const std::atomic<bool> *abandon, bool *abandoned)
{
    struct stat st;
    // A different device at the mount point means another volume is there now, or none, so the
    // recorded inode number says nothing about its files.
    if (r.mountPoint.isEmpty() || !statPath(r.mountPoint, &st) || quint64(st.st_dev) != r.device)
        return QString();
    QString dir = QFileInfo(r.path).path();
    // For /vol/a/b/file with b deleted, the search starts in /vol/a.
    while (dir.size() > r.mountPoint.size() && !QFileInfo(dir).isDir())
        dir = QFileInfo(dir).path();
    if (!dir.startsWith(r.mountPoint))
        dir = r.mountPoint;
    // One budget serves all rounds, since searchBelow counts it down by reference; widening the
    // search does not renew it.
    int budget = kSearchBudget;
    QString searched;
    for (;;) {
        const QString found = searchBelow(dir, searched, r, budget, abandon, abandoned);
        if (!found.isNull() || budget < 0 || *abandoned)
            return found;
        // The test for the root also ends the loop where the parent of "/" would be "/" again.
        if (dir == r.mountPoint || dir == QLatin1String("/"))
            return QString();
        // The next round starts one folder higher and leaves out the one just finished: after
        // /vol/a/b comes /vol/a without b.
        searched = dir;
        dir = QFileInfo(dir).path();
    }
}

}  // namespace

qint64 KxPathAliaser::aliasRecordSize(const QByteArray &data)
{
    // Six bytes are enough here, because the size field occupies bytes 4 and 5.
    if (data.size() < 6)
        return -1;
    return qFromBigEndian<quint16>(data.constData() + 4);
}

QByteArray KxPathAliaser::aliasDataForPath(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat st;
    if (!statPath(absolute, &st))
        return QByteArray();
    const QStorageInfo volume(absolute);
    QByteArray record(kUserType, 4);
    record.append(4, '\0');  // size, version: filled in below
    char buf[8];
    qToBigEndian(quint64(st.st_dev), buf);
    record.append(buf, 8);
    qToBigEndian(quint64(st.st_ino), buf);
    record.append(buf, 8);
    appendString(record, absolute);
    appendString(record, volume.isValid() ? volume.rootPath() : QString());
    appendString(record, volume.isValid() ? volume.name() : QString());
    qToBigEndian(birthTime(absolute), buf);
    record.append(buf, 8);
    // The size field has two bytes, so a longer record cannot be described and none is made.
    if (record.size() > 0xFFFF)
        return QByteArray();
    qToBigEndian(quint16(record.size()), record.data() + 4);
    qToBigEndian(kVersion, record.data() + 6);
    return record;
}

QString KxPathAliaser::resolveAliasData(const QByteArray &data, int *status, const std::atomic<bool> *abandon)
{
    auto finish = [status](int code, const QString &path) {
        if (status)
            *status = code;
        return path;
    };
    AliasRecord r;
    if (!parseRecord(data, &r))
        return finish(kMalformedRecord, QString());
    if (isSameFile(r.path, r))
        return finish(0, r.path);
    bool abandoned = false;
    const QString moved = searchByIdentity(r, abandon, &abandoned);
    if (!moved.isNull())
        return finish(0, moved);
    // This must come before the path fallbacks, or a stopped search could report a different file
    // at the old path as found.
    if (abandoned)
        return finish(kAbandoned, QString());
    struct stat st;
    if (statPath(r.path, &st))
        return finish(0, r.path);
    // The same volume mounted somewhere else.
    if (!r.volumeName.isEmpty() && r.path.startsWith(r.mountPoint)) {
        // With mount point /media/a, the path /media/a/docs/x leaves /docs/x, which becomes
        // /media/b/docs/x on a volume at /media/b. cleanPath removes the doubled slash; the added
        // one is needed when the old mount point was "/".
        const QString relative = r.path.mid(r.mountPoint.size());
        for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
            if (volume.name() != r.volumeName || volume.rootPath() == r.mountPoint)
                continue;
            const QString candidate = QDir::cleanPath(volume.rootPath() + QLatin1Char('/') + relative);
            if (statPath(candidate, &st))
                return finish(0, candidate);
        }
    }
    return finish(kNotFoundCode, QString());
}

QString KxPathAliaser::pathFromAliasData(const QByteArray &data, double timeout, KxError *error)
{
    return KxSynchronousPathAliaser::synchronousPathFromAliasData(data, timeout, error);
}
