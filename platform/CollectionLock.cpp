/*
 * Gives a process exclusive use of a collection through an flock on a file named after the
 * collection's key. acquire first looks in a process-wide map of weak pointers for a lock already
 * held here, and otherwise opens the file and tries until it succeeds or the waiting time is used
 * up. The holder writes its pid and name into the file, which readHolder reports to those who give
 * up. The destructor undoes this when the last shared pointer goes. The map has no mutex, so calls
 * must stay on one thread.
 */
#include "platform/CollectionLock.h"

#include "platform/Log.h"
#include "platform/StandardPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The locks this process holds, by key.
std::map<QString, std::weak_ptr<CollectionLock>> &heldLocks()
{
    // Weak pointers, so that the map itself does not keep a lock alive.
    static std::map<QString, std::weak_ptr<CollectionLock>> locks;
    return locks;
}

QString lockFilePath(const QString &key)
{
    // Keys are usually paths; the digest turns one of any length, slashes included, into a single
    // file name, the same in every process.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return CollectionLock::lockFolder() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("pid") : name;
}

}  // namespace

QString CollectionLock::Holder::description() const
{
    return QStringLiteral("%1 (process %2)").arg(program.isEmpty() ? QStringLiteral("another program") : program)
        .arg(pid);
}

QString CollectionLock::lockFolder()
{
    const QString runtime = StandardPaths::runtimeDirectory();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/quendle/collections");
}

QString CollectionLock::keyForFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool CollectionLock::isHeldHere(const QString &key)
{
    const auto it = heldLocks().find(key);
    return it != heldLocks().end() && !it->second.expired();
}

CollectionLock::Holder CollectionLock::readHolder(int fd)
{
    // "<pid>\n<program>\n", written by the holder once it has the lock.
    Holder holder;
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return holder;
    const QStringList lines = QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'));
    bool ok = false;
    // An emptied file gives no number, so `ok` is false and nobody is named. Signal 0 sends
    // nothing and just tests for the process; an EPERM error means it exists under another user,
    // so its pid is kept.
    const pid_t pid = pid_t(lines.value(0).toLong(&ok));
    // A pid that no longer runs names nobody (the file of a holder that has gone).
    if (!ok || pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
        return holder;
    holder.pid = pid;
    holder.program = lines.value(1).left(64);
    return holder;
}

std::shared_ptr<CollectionLock> CollectionLock::acquire(const QString &key, int waitMs, const Pause &pause,
                                                        Holder *holder)
{
    if (holder)
        *holder = Holder();
    if (const auto it = heldLocks().find(key); it != heldLocks().end())
        if (std::shared_ptr<CollectionLock> held = it->second.lock())
            return held;

    const QString path = key.isEmpty() ? QString() : lockFilePath(key);
    int fd = -1;
    if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())) {
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Opened without O_TRUNC because another process may hold the lock, and its name must stay
        // readable. A symbolic link in the file's place makes the open fail.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) {
        logMessage(0, "No lock for the collection %@ (%s): working without one", key,
                   path.isEmpty() ? "no runtime folder" : std::strerror(errno));
        std::shared_ptr<CollectionLock> none(new CollectionLock(key, -1));
        // Registered like a real lock, so a second acquire gets the same object and isHeldHere
        // answers true for it.
        heldLocks()[key] = none;
        return none;
    }

    int waited = 0;
    for (;;) {
        // Does not block, so that the waiting time can be limited and `pause` gets its turn
        // between tries.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            logMessage(0, "Could not lock %@: %s", path, std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        // Tested after a try, so waitMs 0 still makes one. With 120 the steps are 50, 50 and 20,
        // which makes four tries. The sum counts the requested pauses, not the time they really
        // took.
        if (waited >= waitMs) {
            if (holder)
                *holder = readHolder(fd);
            ::close(fd);
            return nullptr;
        }
        const int step = std::min(kRetryMs, waitMs - waited);
        if (pause)
            pause(step);
        else
            QThread::msleep(ulong(step));
        waited += step;
    }
    const QByteArray who = QByteArray::number(qint64(::getpid())) + '\n' + programName().toUtf8() + '\n';
    // Truncated first, so that a shorter entry leaves no tail of an older one. A failure here
    // costs only the name: the lock is already held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.constData(), size_t(who.size()), 0) != who.size())
        logMessage(3, "Could not name the holder in %@", path);
    std::shared_ptr<CollectionLock> lock(new CollectionLock(key, fd));
    heldLocks()[key] = lock;
    return lock;
}

CollectionLock::~CollectionLock()
{
    const auto it = heldLocks().find(key_);
    // The last shared pointer is gone by now, so this lock's own entry has expired; one that has
    // not belongs to a newer lock under the same key and must stay.
    if (it != heldLocks().end() && it->second.expired())
        heldLocks().erase(it);
    if (fd_ >= 0) {
        // Emptied first, so that the file names no holder once it is free.
        [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace platform
