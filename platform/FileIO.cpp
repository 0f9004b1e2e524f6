#include "platform/FileIO.h"

#include "platform/Log.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<FileIO::WriteStep> gFailAtStep{FileIO::WriteStep::None};

bool injectedFailure(FileIO::WriteStep step)
{
    if (gFailAtStep.load() != step)
        return false;
    errno = EIO;
    return true;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The file opened for reading (retried when a signal interrupts the call), or -1 with errno.
int openForReading(const QString &path)
{
    const QByteArray name = encoded(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The permission bits a new file gets: 0666 less the process's umask. The umask is read
// from /proc so that no other thread ever sees it changed.
mode_t newFileMode()
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
                break;
            }
        }
    }
    return 0666 & ~mask;
}

// Writes at the file's position, or at offset when it is not negative (the position then
// stays where it was).
bool writeFully(int fd, const char *bytes, size_t size, off_t offset = -1)
{
    while (size > 0) {
        if (injectedFailure(FileIO::WriteStep::Write))
            return false;
        const size_t chunk = size < (size_t(1) << 30) ? size : (size_t(1) << 30);
        const ssize_t n = offset < 0 ? ::write(fd, bytes, chunk) : ::pwrite(fd, bytes, chunk, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes += n;
        size -= size_t(n);
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// Copies the extended attributes of the file at source onto the open file fd. Attributes
// outside the user namespace (security labels, access lists) are copied where the process
// may; a user attribute that cannot be copied fails the copy, since it carries the file's
// identity (the collection tag in the comment).
bool copyExtendedAttributes(const QByteArray &source, int fd, QString *error)
{
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(source.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP || errno == ENODATA)
                return true;
            setError(error, QStringLiteral("cannot list the extended attributes: %1").arg(errnoText(errno)));
            return false;
        }
        if (size == 0)
            return true;
        names.resize(size_t(size));
        const ssize_t got = ::listxattr(source.constData(), names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            break;
        }
        if (errno != ERANGE) {
            setError(error, QStringLiteral("cannot list the extended attributes: %1").arg(errnoText(errno)));
            return false;
        }
    }

    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char *name = names.data() + at;
        const size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (length == 0)
            continue;
        const bool required = std::strncmp(name, "user.", 5) == 0;
        ssize_t size = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            size = ::getxattr(source.constData(), name, nullptr, 0);
            if (size < 0)
                break;
            value.resize(size_t(size) + 1);
            size = ::getxattr(source.constData(), name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE)
                break;
        }
        if (size < 0) {
            if (errno == ENODATA)  // removed meanwhile
                continue;
            if (!required) {
                platform::logMessage(5, "Not copying extended attribute %s: %@", name, errnoText(errno));
                continue;
            }
            setError(error, QStringLiteral("cannot read extended attribute %1: %2")
                                .arg(QString::fromUtf8(name), errnoText(errno)));
            return false;
        }
        if (::fsetxattr(fd, name, value.data(), size_t(size), 0) != 0) {
            if (!required) {
                platform::logMessage(5, "Not copying extended attribute %s: %@", name, errnoText(errno));
                continue;
            }
            setError(error, QStringLiteral("cannot copy extended attribute %1: %2")
                                .arg(QString::fromUtf8(name), errnoText(errno)));
            return false;
        }
    }
    return true;
}

// What the name of a temporary file has between the name of the file it replaces (with a dot
// before it) and six random characters.
constexpr char kTempInfix[] = ".quendle-save.";
// Beside files committed as one: the renames still to be done, one "temporary\ttarget" line each.
constexpr char kGroupRecord[] = ".quendle-commit";

FileIO::Identity identityFromStat(const struct stat &info)
{
    FileIO::Identity identity;
    identity.exists = true;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Removes the temporary files that writes of the file whose temporary names begin with prefix
// left in folder when they were cut short (the process killed): those that no write holds
// locked. A write still going on, in this process or another, keeps its own.
void removeLeftovers(const QByteArray &folder, const QByteArray &prefix)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length != size_t(prefix.size()) + 6 || std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const QByteArray path = folder + "/" + entry->d_name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            platform::logMessage(3, "Removing %s, left by a save that did not finish", entry->d_name);
            ::unlink(path.constData());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

bool FileIO::makePrivateFolder(const QString &folder)
{
    QByteArray partial;
    for (const QByteArray &piece : encoded(folder).split('/')) {
        partial += piece;
        if (!partial.isEmpty())
            ::mkdir(partial.constData(), 0700);
        partial += '/';
    }
    struct stat info;
    return ::stat(encoded(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileIO::writePrivately(const QString &path, const QByteArray &data, QString *error)
{
    makePrivateFolder(path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1)));
    AtomicWrite write(path);
    write.setPrivate();
    return write.begin(error) && write.append(data.constData(), size_t(data.size()), error) && write.finish(error)
        && write.commit(error);
}

FileIO::Identity FileIO::identityOf(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(encoded(path).constData(), &info) != 0)
        return {};
    return identityFromStat(info);
}

void FileIO::failWritesAtStepForTesting(WriteStep step)
{
    gFailAtStep.store(step);
}

bool FileIO::writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    AtomicWrite write(path);
    return write.begin(error) && write.append(data.constData(), size_t(data.size()), error) && write.finish(error)
        && write.commit(error);
}

namespace {

// The file a path names once its symbolic links are followed, also when the last one points
// at nothing yet (that missing file is the answer). False, with errno, for a loop of links.
bool followLinks(QByteArray &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        if (char *resolved = ::realpath(path.constData(), nullptr)) {
            path = QByteArray(resolved);
            std::free(resolved);
            return true;
        }
        // A link whose target is missing: where it points, relative to its own folder.
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            return false;
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = link;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

FileIO::AtomicWrite::AtomicWrite(const QString &path) : path_(path) {}

FileIO::AtomicWrite::~AtomicWrite()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_.isEmpty())
        ::unlink(temp_.constData());
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool FileIO::AtomicWrite::fail(QString *error, const QString &message)
{
    const int saved = errno;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    errno = saved;
    setError(error, message);
    return false;
}

bool FileIO::AtomicWrite::begin(QString *error)
{
    if (path_.isEmpty()) {
        setError(error, QStringLiteral("no file name"));
        return false;
    }
    target_ = encoded(path_);
    struct stat link;
    if (private_ && ::lstat(target_.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        errno = ELOOP;
        setError(error, QStringLiteral("%1 is a symbolic link: a private file is not written through it").arg(path_));
        return false;
    }

    // Follow a symbolic link, so that the link stays and the file it names is replaced, or
    // made when it is missing (the link then names it).
    if (!followLinks(target_)) {
        setError(error, QStringLiteral("cannot follow the links of %1: %2").arg(path_, errnoText(errno)));
        return false;
    }

    struct stat old;
    if (::stat(target_.constData(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            setError(error, QStringLiteral("%1 is not a regular file").arg(path_));
            return false;
        }
        // A file without write permission is locked: it is not replaced behind its
        // owner's back (renaming over it would need no permission on the file itself).
        const uid_t me = ::geteuid();
        const mode_t writable = old.st_uid == me ? S_IWUSR : (S_IWUSR | S_IWGRP | S_IWOTH);
        if ((old.st_mode & writable) == 0) {
            errno = EACCES;
            setError(error, QStringLiteral("%1 is locked: it may not be written").arg(path_));
            return false;
        }
        // Another user's file is replaced only by one that keeps its owner.
        if (old.st_uid != me && me != 0) {
            errno = EPERM;
            setError(error, QStringLiteral("%1 belongs to another user").arg(path_));
            return false;
        }
        hadOld_ = true;
        oldMode_ = old.st_mode & 07777;
        oldUid_ = old.st_uid;
        oldGid_ = old.st_gid;
    } else if (errno != ENOENT) {
        setError(error, QStringLiteral("cannot examine %1: %2").arg(path_, errnoText(errno)));
        return false;
    }

    const qsizetype slash = target_.lastIndexOf('/');
    folder_ = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target_.left(slash);
    QByteArray base = slash < 0 ? target_ : target_.mid(slash + 1);
    if (base.isEmpty()) {
        setError(error, QStringLiteral("%1 names no file").arg(path_));
        return false;
    }
    base.truncate(200);  // room for the prefix and suffix within a name's length limit
    const QByteArray prefix = "." + base + kTempInfix;
    removeLeftovers(folder_, prefix);
    QByteArray temp = folder_ + "/" + prefix + "XXXXXX";

    if (!injectedFailure(WriteStep::Create))
        fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        setError(error, QStringLiteral("cannot create a temporary file beside %1: %2").arg(path_, errnoText(errno)));
        return false;
    }
    temp_ = temp;  // removed by the destructor unless committed
    // The lock says the file is being written; it lasts until the write is committed or
    // given up (or the process ends), on a descriptor of its own that finish() leaves open.
    ::flock(fd_, LOCK_EX);
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return true;
}

bool FileIO::AtomicWrite::append(const char *bytes, size_t size, QString *error)
{
    if (fd_ < 0) {
        setError(error, QStringLiteral("%1: no temporary file to write into").arg(path_));
        return false;
    }
    if (!writeFully(fd_, bytes, size))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path_, errnoText(errno)));
    return true;
}

bool FileIO::AtomicWrite::writeAt(qint64 offset, const char *bytes, size_t size, QString *error)
{
    if (fd_ < 0) {
        setError(error, QStringLiteral("%1: no temporary file to write into").arg(path_));
        return false;
    }
    if (offset < 0)
        errno = EINVAL;
    if (offset < 0 || !writeFully(fd_, bytes, size, off_t(offset)))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path_, errnoText(errno)));
    return true;
}

bool FileIO::AtomicWrite::finish(QString *error)
{
    if (fd_ < 0) {
        setError(error, QStringLiteral("%1: no temporary file to write into").arg(path_));
        return false;
    }
    // Attributes first: a read-only mode would forbid writing user attributes afterwards.
    if (hadOld_) {
        QString copyError;
        if (!copyExtendedAttributes(target_, fd_, &copyError))
            return fail(error, QStringLiteral("%1: %2").arg(path_, copyError));
    }
    // The old file's owner and group where we may give them (its group when we are one of
    // its members; both when we may change owners), then its mode: changing the owner
    // clears the set-user and set-group bits.
    if (hadOld_ && ::fchown(fd_, oldUid_, oldGid_) != 0) {
        if (oldUid_ != ::geteuid())
            return fail(error, QStringLiteral("cannot keep the owner of %1: %2").arg(path_, errnoText(errno)));
        if (::fchown(fd_, uid_t(-1), oldGid_) != 0)
            platform::logMessage(5, "Could not keep the group of %@: %@", path_, errnoText(errno));
    }
    const mode_t mode = private_ ? 0600 : hadOld_ ? oldMode_ : newFileMode();
    if (::fchmod(fd_, mode) != 0)
        return fail(error, QStringLiteral("cannot set the permissions of %1: %2").arg(path_, errnoText(errno)));

    if (injectedFailure(WriteStep::Sync) || ::fsync(fd_) != 0)
        return fail(error, QStringLiteral("cannot flush %1 to the disk: %2").arg(path_, errnoText(errno)));
    struct stat info;
    written_ = ::fstat(fd_, &info) == 0 ? identityFromStat(info) : Identity();
    const int closing = fd_;
    fd_ = -1;
    if (::close(closing) != 0)
        return fail(error, QStringLiteral("cannot close %1: %2").arg(path_, errnoText(errno)));
    prepared_ = true;
    return true;
}

bool FileIO::AtomicWrite::commit(QString *error)
{
    if (!prepared_) {
        setError(error, QStringLiteral("%1: nothing was written to put in its place").arg(path_));
        return false;
    }
    prepared_ = false;
    if (injectedFailure(WriteStep::Rename)) {
        setError(error, QStringLiteral("cannot replace %1: %2").arg(path_, errnoText(errno)));
        return false;
    }
    if (expected_ ? !replaceExpected(error) : ::rename(temp_.constData(), target_.constData()) != 0) {
        if (!expected_)
            setError(error, QStringLiteral("cannot replace %1: %2").arg(path_, errnoText(errno)));
        return false;
    }
    temp_.clear();
    ::close(lockFd_);
    lockFd_ = -1;

    // The new contents are in place; a failure to flush the folder is only logged.
    const int dirFd = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || ::fsync(dirFd) != 0)
        platform::logMessage(5, "Could not flush the folder of %@: %@", path_, errnoText(errno));
    if (dirFd >= 0)
        ::close(dirFd);
    return true;
}

bool FileIO::AtomicWrite::replaceExpected(QString *error)
{
    const Identity &expected = *expected_;
    auto changed = [&](const char *how) {
        changed_ = true;
        setError(error, QStringLiteral("%1 was %2 by another program since it was read").arg(path_, QLatin1String(how)));
        return false;
    };
    auto cannot = [&] {
        setError(error, QStringLiteral("cannot replace %1: %2").arg(path_, errnoText(errno)));
        return false;
    };
    // A file system that cannot swap or refuse in one step: looked at just before the rename.
    auto lookThenRename = [&] {
        const Identity now = identityOf(QFile::decodeName(target_));
        if (now != expected)
            return changed(expected.exists ? (now.exists ? "replaced" : "removed") : "made");
        return ::rename(temp_.constData(), target_.constData()) == 0 || cannot();
    };
    auto unsupported = [] { return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    if (!expected.exists) {
        if (::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, target_.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            return changed("made");
        return unsupported() ? lookThenRename() : cannot();
    }
    if (::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, target_.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT)
            return changed("removed");
        return unsupported() ? lookThenRename() : cannot();
    }
    // The old file now has the temporary name: the one read goes, another is put back.
    struct stat info;
    const Identity swapped = ::lstat(temp_.constData(), &info) == 0 ? identityFromStat(info) : Identity();
    if (swapped == expected) {
        ::unlink(temp_.constData());
        return true;
    }
    if (::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, target_.constData(), RENAME_EXCHANGE) != 0) {
        // Never removed: the other program's file stays under the temporary name.
        platform::logMessage(0, "Could not put back the file another program wrote to %@; it is kept as %@", path_,
                             QFile::decodeName(temp_));
        temp_.clear();
    }
    return changed("replaced");
}

bool FileIO::commitGroup(const std::vector<AtomicWrite *> &writes, QString *error)
{
    if (writes.empty())
        return true;
    const QByteArray folder = writes.front()->folder_;
    for (AtomicWrite *write : writes) {
        if (!write->prepared_ || write->folder_ != folder) {
            setError(error, QStringLiteral("%1: not ready to be committed with the others").arg(write->path_));
            return false;
        }
        // Every file is looked at before any is replaced.
        if (write->expected_ && identityOf(QFile::decodeName(write->target_)) != *write->expected_) {
            write->changed_ = true;
            setError(error, QStringLiteral("%1 was changed by another program since it was read").arg(write->path_));
            return false;
        }
    }
    QByteArray record;
    for (AtomicWrite *write : writes)
        record += baseName(write->temp_) + '\t' + baseName(write->target_) + '\n';
    const QString recordPath = QFile::decodeName(folder + "/" + kGroupRecord);
    if (!writeAtomically(recordPath, record, error))
        return false;
    struct Old {
        bool had = false;
        QByteArray data;
    };
    std::vector<Old> olds(writes.size());
    for (size_t i = 0; i < writes.size(); ++i)
        olds[i].had = readAll(QFile::decodeName(writes[i]->target_), &olds[i].data);
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i]->commit(error))
            continue;
        for (size_t j = 0; j < i; ++j) {
            if (olds[j].had)
                writeAtomically(writes[j]->path_, olds[j].data);
            else
                QFile::remove(writes[j]->path_);
        }
        QFile::remove(recordPath);
        return false;
    }
    QFile::remove(recordPath);
    return true;
}

void FileIO::completeGroupCommit(const QString &folder)
{
    const QByteArray dir = encoded(folder);
    const QString recordPath = QFile::decodeName(dir + "/" + kGroupRecord);
    QByteArray record;
    if (!readAll(recordPath, &record))
        return;
    for (const QByteArray &line : record.split('\n')) {
        const QList<QByteArray> names = line.split('\t');
        if (names.size() != 2)
            continue;
        const QByteArray &temp = names[0];
        const QByteArray &target = names[1];
        // Only a temporary file of ours for a file of this folder is renamed.
        if (target.isEmpty() || target.contains('/') || target == "." || target == ".." || temp.contains('/')
            || !temp.startsWith("." + target.left(200) + kTempInfix))
            continue;
        const QByteArray tempPath = dir + "/" + temp;
        const int fd = ::open(tempPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;  // already in place
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;  // its writer is still at work and finishes it
        }
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            platform::logMessage(3, "Completing a save that was cut short: %s", target.constData());
            ::rename(tempPath.constData(), (dir + "/" + target).constData());
        }
        ::close(fd);
    }
    QFile::remove(recordPath);
}

bool FileIO::readAll(const QString &path, QByteArray *data, QString *error, int *errorNumber, Identity *identity)
{
    auto fail = [&](const QString &message, int err) {
        setError(error, message);
        if (errorNumber)
            *errorNumber = err;
        return false;
    };
    if (errorNumber)
        *errorNumber = 0;
    const int fd = openForReading(path);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, errnoText(errno)), errno);

    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(QStringLiteral("cannot examine %1: %2").arg(path, errnoText(err)), err);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1 is a folder").arg(path), EISDIR);
    }
    if (identity)
        *identity = identityFromStat(info);

    QByteArray result;
    // The size is only a hint: the file may shrink or grow while we read.
    if (S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size < INT_MAX)
        result.reserve(qsizetype(info.st_size) + 1);
    // Read straight into the buffer, which grows when the file turns out longer.
    qsizetype used = 0;
    for (;;) {
        if (used == result.size()) {
            result.resize(std::max({used + 65536, 2 * used, result.capacity()}));
        }
        const ssize_t n = ::read(fd, result.data() + used, size_t(result.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return fail(QStringLiteral("cannot read %1: %2").arg(path, errnoText(err)), err);
        }
        if (n == 0)
            break;
        used += qsizetype(n);
    }
    ::close(fd);
    result.resize(used);
    if (used < result.capacity() / 2)
        result.squeeze();
    if (data)
        *data = std::move(result);
    return true;
}

}  // namespace platform
