/*
 * Lets a process announce itself under a name in the session and lets others follow whether that
 * name is held. announce() takes the file lock first and then, where there is a bus, the bus name,
 * whose answer then decides ownership. A follower chooses bus or lock file once, when it is
 * constructed, and keeps to that choice. Both ways of following end in setPresent(), which turns
 * repeated answers into single appeared() and disappeared() signals. nameFor() gives both sides
 * the same name as long as they use the same settings folder.
 */
#include "platform/SessionPresence.h"

#include "platform/Log.h"
#include "platform/ProcessScanner.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

bool haveBus()
{
    QDBusConnection b = bus();
    // The interface pointer is checked too, since the callers here dereference it without a test
    // of their own.
    return b.isConnected() && b.interface();
}

QString lockPathFor(const QString &name)
{
    const QString runtime = StandardPaths::runtimeDirectory();
    // Without a runtime folder the path stays empty, and takeLock() gives up on that instead of
    // building a path from the root.
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/quendle/") + name + QStringLiteral(".lock");
}

// What this process announced: the name and, where it holds one, the runtime folder's lock.
struct Announced {
    QString name;
    bool onBus = false;
    int lockFd = -1;
};
std::map<QString, Announced> &announced()
{
    // Lives until the process exits. The descriptors recorded here are not closed in this code,
    // which is what keeps the locks held after announce() returns.
    static std::map<QString, Announced> all;
    return all;
}

// Takes the runtime folder's lock of the name and writes "<pid>\n<start ticks>\n" in it; the fd,
// or -1 when another process holds it (*holder its pid) or it cannot be made.
int takeLock(const QString &name, pid_t *holder)
{
    const QString path = lockPathFor(name);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return -1;
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock beyond this process's life. O_NOFOLLOW refuses a symbolic link as the
    // last part of the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        logMessage(0, "Cannot open %@: %s", path, std::strerror(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The zeroed buffer is read one byte short, so the text is always terminated; atol() stops
        // at the line break after the pid.
        char buffer[64] = {};
        if (holder && ::pread(fd, buffer, sizeof buffer - 1, 0) > 0)
            *holder = pid_t(atol(buffer));
        ::close(fd);
        return -1;
    }
    const ProcessInfo self = ProcessScanner::processInfo(::getpid());
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n' + QByteArray::number(self.startTicks) + '\n';
    // Written only once the lock is held, so another holder's record is never overwritten.
    // Truncating first leaves no tail of a longer earlier record. A failed write is logged, but
    // the lock is kept and returned.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
        logMessage(0, "Cannot write %@", path);
    return fd;
}

}  // namespace

QString SessionPresence::nameFor(const QString &bundleIdentifier)
{
    // The path is made absolute and cleaned before hashing, so different spellings such as "/a/b/"
    // and "/a/./b" give one digest.
    const QString folder = QDir::cleanPath(QFileInfo(UserDefaults::settingsFolder()).absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The "s" before the digest matters: an element of a well-known bus name may not begin with a
    // digit, and a hex digest can.
    return bundleIdentifier + QStringLiteral(".s") + QString::fromLatin1(digest);
}

bool SessionPresence::announce(const QString &bundleIdentifier, bool queue, pid_t *holder)
{
    if (holder)
        *holder = 0;
    const QString name = nameFor(bundleIdentifier);
    Announced a;
    a.name = name;
    // The lock is taken with or without a bus, for followers that have none.
    pid_t lockHolder = 0;
    a.lockFd = takeLock(name, &lockHolder);
    bool owner = a.lockFd >= 0;
    if (haveBus()) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus().interface()->registerService(
            name, queue ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        // A queued request counts as being on the bus though it is not ownership, so its record is
        // kept as well.
        a.onBus = reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
        // Replaces the lock's verdict: with a bus, holding the lock alone does not make this
        // process the owner.
        owner = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        if (!reply.isValid())
            logMessage(0, "Cannot own %@ on the session bus: %@", name, reply.error().message());
        // A reply that failed yields 0 here, the value for an unknown holder.
        if (!owner && holder)
            *holder = pid_t(bus().interface()->servicePid(name).value());
    } else if (!owner && holder) {
        *holder = lockHolder;
    }
    if (a.onBus || a.lockFd >= 0)
        announced()[bundleIdentifier] = a;
    logMessage(5, "Presence %@: %s", name, owner ? "owned" : "held by another process");
    return owner;
}

SessionPresence::SessionPresence(const QString &bundleIdentifier, QObject *parent)
    : QObject(parent), name_(nameFor(bundleIdentifier)), usesBus_(haveBus())
{
    if (usesBus_) {
        // Created without a parent, because busWatcher_ alone owns it.
        auto *watcher = new QDBusServiceWatcher(name_, bus(), QDBusServiceWatcher::WatchForOwnerChange);
        busWatcher_.reset(watcher);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    // One owner handing over to the next in line is no change of presence.
                    setPresent(!newOwner.isEmpty());
                });
    } else {
        connect(&lockPoll_, &QTimer::timeout, this, [this] { checkNow(); });
        lockPoll_.start(1000);
    }
    // Asked after the watcher is connected, so a change in between is not missed. It is set
    // directly, without a signal; callers read the starting state from isPresent().
    present_ = usesBus_ ? bus().interface()->isServiceRegistered(name_).value() : lockIsHeld(nullptr);
}

SessionPresence::~SessionPresence() = default;

bool SessionPresence::lockIsHeld(pid_t *pid) const
{
    // The holder's pid and start, checked against the process running with that pid now: a
    // lock file whose holder has ended (or whose pid was reused) names nobody.
    QFile file(lockPathFor(name_));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // value() gives an empty array for a missing line, which converts to 0. A file caught empty,
    // between truncating and writing, therefore counts as not held. "4321\n98765\n" gives pid 4321
    // and start 98765.
    const QList<QByteArray> lines = file.read(128).split('\n');
    const pid_t holder = pid_t(lines.value(0).toLong());
    const quint64 ticks = lines.value(1).toULongLong();
    if (holder <= 0)
        return false;
    const ProcessInfo now = ProcessScanner::processInfo(holder);
    if (!now.isValid() || now.startTicks != ticks)
        return false;
    if (pid)
        *pid = holder;
    return true;
}

bool SessionPresence::checkNow()
{
    setPresent(usesBus_ ? bus().interface()->isServiceRegistered(name_).value() : lockIsHeld(nullptr));
    return present_;
}

pid_t SessionPresence::pid() const
{
    if (usesBus_) {
        const QDBusReply<uint> reply = bus().interface()->servicePid(name_);
        return reply.isValid() ? pid_t(reply.value()) : 0;
    }
    pid_t holder = 0;
    return lockIsHeld(&holder) ? holder : 0;
}

void SessionPresence::setPresent(bool present)
{
    // Polls and owner changes often repeat the known state; only a real change passes, and
    // present_ is updated before the signal so that slots see the new value.
    if (present == present_)
        return;
    present_ = present;
    logMessage(5, "%@ %s", name_, present ? "appeared" : "went away");
    if (present)
        emit appeared();
    else
        emit disappeared();
}

}  // namespace platform
