/*
 * Watches folders through inotify and calls a handler for each collection whose folder changed. A
 * reader thread collects events, reduces them to one change per folder and queues deliver() to the
 * thread of this object, where the handler and the bookkeeping run. A collection whose folder is
 * missing goes into waiting_, and its nearest existing parent is watched until the folder appears.
 * The two threads share byDescriptor_ under mutex_, besides the atomic flags; byPath_, watchees_
 * and waiting_ belong to the object's thread.
 */
#include "watcher/DirWatcher.h"

#include "framework/KxLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Entries made, removed or renamed in the folder; the folder itself going away.
constexpr uint32_t kFolderMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool sameIdentifier(const BrowfilePtr &a, const Browfile &b)
{
    return a && a->identifier() == b.identifier();
}

}  // namespace

// One inotify watch, possibly serving several collections and, at the same time, missing folders
// below it. It is held by shared pointer, so a queued delivery can still read it after the watch
// has ended.
struct DirWatcher::Folder {
    QString path;
    int wd = -1;
    BrowfileList browfiles;     // collections whose file is in this folder
    std::atomic<int> waitingChildren{0};  // missing folders below it, watched for on their behalf
    // Set when the watch is dropped, so that deliveries still in the queue are ignored.
    std::atomic<bool> gone{false};
};

DirWatcher::DirWatcher(ChangeHandler onChange, Announcer announce)
    : onChange_(std::move(onChange)), announce_(std::move(announce))
{
    // Non-blocking, so that a read with nothing to fetch returns to poll(), where the stop signal
    // is also seen.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        KxLog(0, "Failed to initialize inotify: %d: %s", errno, strerror(errno));
        return;
    }
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        KxLog(0, "Failed to initialize inotify: %d: %s", errno, strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    KxLog(5, "inotify descriptor %i", fd_);
    // Started last, since the loop uses both descriptors from its first step.
    thread_ = std::thread([this] { readLoop(); });
}

DirWatcher::~DirWatcher()
{
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!::write(wakePipe_[1], &stop, 1);
        // The byte in the pipe ends the endless poll(). The thread is joined before the
        // descriptors are closed, or it could go on using closed ones.
        thread_.join();
    }
    for (int fd : {fd_, wakePipe_[0], wakePipe_[1]})
        if (fd >= 0)
            ::close(fd);
}

void DirWatcher::readLoop()
{
    // Aligned for the event struct, because the events are read in place from the buffer.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                KxLog(0, "Error when waiting for inotify: %d: %s", errno, strerror(errno));
            continue;
        }
        // The stop signal is looked at before the events, so that pending changes do not delay the
        // end.
        if (fds[1].revents)
            return;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                KxLog(0, "Error when reading inotify: %d: %s", errno, strerror(errno));
            continue;
        }
        // One change per folder for everything this read brought.
        std::set<int> changed, gone;
        bool overflow = false;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Events vary in size: len counts the name and its padding, so this sum leads to the
            // next header.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            // The kernel lost events and does not say for which folders, so each watched folder is
            // reported as changed.
            if (event->mask & IN_Q_OVERFLOW)
                overflow = true;
            else if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                gone.insert(event->wd);
            else
                changed.insert(event->wd);
        }
        std::vector<std::pair<FolderPtr, bool>> deliveries;
        {
            std::lock_guard lock(mutex_);
            // Descriptors no longer in the map are skipped, which drops the late events of a watch
            // already removed.
            for (const auto &[wd, folder] : byDescriptor_) {
                const bool isGone = gone.count(wd) > 0;
                if (overflow || isGone || changed.count(wd))
                    deliveries.emplace_back(folder, isGone);
            }
        }
        // The queued call checks this token before it touches the object, in case the watcher is
        // gone by then.
        const std::weak_ptr<char> alive = alive_;
        for (auto &[folder, isGone] : deliveries) {
            // Changes while suspended are dropped here; the folder's own loss is always told.
            if (!isGone && !watching_.load() && folder->waitingChildren == 0) {
                KxLog(5, "A change in %@ while watching is suspended: dropped", folder->path);
                continue;
            }
            QMetaObject::invokeMethod(
                this,
                [this, alive, folder = folder, isGone = isGone] {
                    if (!alive.expired())
                        deliver(folder, isGone);
                },
                Qt::QueuedConnection);
        }
    }
}

void DirWatcher::deliver(const FolderPtr &folder, bool folderGone)
{
    // A folder unwatched while its change was on the way is done with.
    if (folder->gone.load())
        return;
    if (folderGone) {
        KxLog(5, "Watched folder %@ went away", folder->path);
        // Copied before the list is cleared: with no collections and no waiting children left,
        // unwatchIfUnused() really lets the folder go. The collections then wait for the folder to
        // return.
        const BrowfileList browfiles = folder->browfiles;
        folder->browfiles.clear();
        folder->waitingChildren = 0;
        unwatchIfUnused(folder);
        for (const BrowfilePtr &b : browfiles)
            waiting_.push_back(b);
        retryWaiting();
        return;
    }
    // Comes before the test for suspension, so that a missing folder is picked up even while
    // changes are not reported.
    if (folder->waitingChildren > 0)
        retryWaiting();
    if (!watching_.load())
        return;
    // A copy, so that the loop stays valid if the handler changes the watch lists. The change is
    // known per folder, not per file, so each collection in it is reported.
    const BrowfileList browfiles = folder->browfiles;
    for (const BrowfilePtr &b : browfiles)
        onChange_(b);
}

// Without a recorded parent the folder comes from the file path: /a/b/marks.html gives /a/b.
// Cleaning makes /a/b/ and /a/b the same key in byPath_. Empty means that no folder is known.
QString DirWatcher::folderOf(const Browfile &browfile)
{
    QString folder = browfile.filePathParent();
    if (folder.isEmpty() && !browfile.filePath().isEmpty())
        folder = QFileInfo(browfile.filePath()).absolutePath();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

DirWatcher::FolderPtr DirWatcher::watchFolder(const QString &path, bool *ok)
{
    *ok = false;
    // Collections in one folder share a watch, and so do a collection and a missing folder that
    // waits below it.
    if (const auto it = byPath_.find(path); it != byPath_.end()) {
        *ok = true;
        return it->second;
    }
    // The mask covers entries of the folder: a file replaced by a rename is reported, one written
    // in place is not.
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), kFolderMask);
    if (wd < 0)
        return {};
    auto folder = std::make_shared<Folder>();
    folder->path = path;
    folder->wd = wd;
    {
        std::lock_guard lock(mutex_);
        byDescriptor_[wd] = folder;
    }
    byPath_[path] = folder;
    *ok = true;
    return folder;
}

void DirWatcher::unwatchIfUnused(const FolderPtr &folder)
{
    // Each of the two uses keeps the watch; it is dropped when both are gone.
    if (!folder->browfiles.empty() || folder->waitingChildren > 0)
        return;
    folder->gone.store(true);
    {
        std::lock_guard lock(mutex_);
        // Taken out of the map before the kernel watch is removed, because the removal itself
        // raises IN_IGNORED, which would otherwise be read as a lost folder.
        byDescriptor_.erase(folder->wd);
    }
    byPath_.erase(folder->path);
    // Fails harmlessly for a folder the kernel already dropped.
    ::inotify_rm_watch(fd_, folder->wd);
}

bool DirWatcher::startWatching(const BrowfilePtr &browfile)
{
    const QString path = folderOf(*browfile);
    if (path.isEmpty())
        return false;
    bool ok = false;
    const FolderPtr folder = QFileInfo(path).isDir() ? watchFolder(path, &ok) : FolderPtr();
    if (!ok) {
        KxLog(0, "Error add/removing=%i inotify for path %@: %d: %s", 1, path, errno, strerror(errno));
        return false;
    }
    folder->browfiles.push_back(browfile);
    return true;
}

void DirWatcher::retryWaiting()
{
    // Drop the parents watched for the missing folders, then try each again.
    std::vector<FolderPtr> parents;
    for (auto &[path, folder] : byPath_)
        if (folder->waitingChildren > 0)
            parents.push_back(folder);
    // The parents were gathered in a list first, as unwatchIfUnused() erases from the map that
    // loop walked. Setting the counts to zero lets the loop below count afresh.
    for (const FolderPtr &parent : parents) {
        parent->waitingChildren = 0;
        unwatchIfUnused(parent);
    }
    BrowfileList still;
    for (const BrowfilePtr &b : std::exchange(waiting_, {})) {
        if (startWatching(b)) {
            KxLog(5, "Now watching the folder of %@", b->identifier());
            continue;
        }
        still.push_back(b);
        // The nearest existing parent tells when the folder appears.
        QString parent = folderOf(*b);
        // With /a/b/c missing and only /a present, this climbs to /a. When b is made there, the
        // next retry watches /a/b, and when c follows, the folder itself. The climb ends at the
        // root.
        while (!parent.isEmpty() && !QFileInfo(parent).isDir() && parent != QLatin1String("/"))
            parent = QFileInfo(parent).absolutePath();
        bool ok = false;
        if (FolderPtr p = parent.isEmpty() ? FolderPtr() : watchFolder(parent, &ok); ok)
            ++p->waitingChildren;
    }
    waiting_ = std::move(still);
}

// watchees_ lists what was asked for, whether its folder is watched or still missing; waiting_
// holds those still missing. Both must be kept in step when adding and removing.
void DirWatcher::addRemoveBrowfileFromWatch(const BrowfilePtr &browfile, bool add)
{
    if (!browfile || !isValid())
        return;
    if (add) {
        watchees_.push_back(browfile);
        if (!startWatching(browfile)) {
            waiting_.push_back(browfile);
            // Tries the folder once more and, if it is still missing, sets the watch on a parent.
            retryWaiting();
            return;
        }
        announce_({QStringLiteral("Added"), browfile->browservName(), QStringLiteral("to watch.")});
        return;
    }
    const auto it = std::find_if(watchees_.begin(), watchees_.end(),
                                 [&](const BrowfilePtr &b) { return sameIdentifier(b, *browfile); });
    if (it == watchees_.end())
        return;
    watchees_.erase(it);
    const auto waitingIt = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](const BrowfilePtr &b) { return sameIdentifier(b, *browfile); });
    if (waitingIt != waiting_.end()) {
        waiting_.erase(waitingIt);
        // Counts the parents again, so that one watched just for this collection is released.
        retryWaiting();
        return;
    }
    for (auto &[path, folder] : byPath_) {
        auto &list = folder->browfiles;
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const BrowfilePtr &b) { return sameIdentifier(b, *browfile); });
        if (found == list.end())
            continue;
        list.erase(found);
        announce_({QStringLiteral("Removed"), browfile->browservName(), QStringLiteral("from watch.")});
        // unwatchIfUnused() may erase the map entry that folder refers to, so a copy of the
        // pointer is passed, and the loop is left right after.
        const FolderPtr keep = folder;
        unwatchIfUnused(keep);
        return;
    }
}

void DirWatcher::reviseBrowfilesToWatch(const BrowfileList &browfiles)
{
    const auto listed = [](const BrowfileList &list, const Browfile &b) {
        return std::any_of(list.begin(), list.end(), [&](const BrowfilePtr &x) { return sameIdentifier(x, b); });
    };
    // Gathered before anything changes, since removing alters watchees_ itself.
    BrowfileList toRemove;
    for (const BrowfilePtr &b : watchees_)
        if (!listed(browfiles, *b))
            toRemove.push_back(b);
    BrowfileList seen;
    for (const BrowfilePtr &b : browfiles) {
        if (!b || listed(watchees_, *b) || listed(seen, *b))
            continue;
        seen.push_back(b);
        addRemoveBrowfileFromWatch(b, true);
    }
    // Removals follow the additions: if one collection leaves a folder and another joins it, the
    // folder is never without a user and its watch stays in place.
    for (const BrowfilePtr &b : toRemove)
        addRemoveBrowfileFromWatch(b, false);
}

void DirWatcher::setWatching(bool watching)
{
    // Only the flag changes. The kernel watches remain, so the loss or return of a folder is still
    // followed during a suspension.
    watching_.store(watching);
    if (watching) {
        for (const BrowfilePtr &b : watchees_)
            announce_({QStringLiteral("Begin watching"), b->identifier(), QStringLiteral("for changes.")});
    } else {
        announce_({QStringLiteral("Suspended watching for changes.")});
    }
}

// Looks at the folders really watched, not at watchees_, so a collection waiting for its folder
// gives false. Suspension makes no difference here.
bool DirWatcher::isWatchingBrowfile(const Browfile &browfile) const
{
    for (const auto &[path, folder] : byPath_)
        for (const BrowfilePtr &b : folder->browfiles)
            if (sameIdentifier(b, browfile))
                return true;
    return false;
}

BrowfileList DirWatcher::watchees() const
{
    return watchees_;
}
