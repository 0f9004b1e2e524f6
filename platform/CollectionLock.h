#pragma once

// One writer per collection across processes: an advisory lock on a collection, keyed by the
// path of its file (or another stable name where it has none), that a process holds for as
// long as it works on the collection (the application from the load to the close of its
// document, the watcher for a job).
//
// The lock is an flock on a file of its own in the user's runtime folder
// (<runtime>/quendle/collections/<digest of the key>.lock), opened close-on-exec: the kernel lets
// go of it when its holder ends, however it ends, so no lock outlives its process and nothing
// is left to clean up. The file names its holder (program and pid) for the one who finds it
// held. Lock files stay (removing one would let two processes lock two different files).
//
// Within one process a collection's lock is shared: taking it again while it is held answers
// the same lock, released when the last holder lets go. Main thread only.

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>

namespace platform {

class CollectionLock {
public:
    struct Holder {
        pid_t pid = 0;
        QString program;
        bool isValid() const { return pid > 0; }
        // "Vigilor (process 1234)"
        QString description() const;
    };
    // How a waiting taker passes the time between two tries (milliseconds); the default sleeps.
    using Pause = std::function<void(int ms)>;
    static constexpr int kRetryMs = 50;

    // Takes the collection's lock, trying again for up to waitMs while another process holds
    // it. Null when it stays held; *holder then says by whom (invalid when that cannot be
    // read). When no lock file can be made (no runtime folder), the answer is a lock that holds
    // nothing, with a log line: work goes on as without locks.
    static std::shared_ptr<CollectionLock> acquire(const QString &key, int waitMs = 0, const Pause &pause = {},
                                                   Holder *holder = nullptr);
    // Whether this process holds the lock.
    static bool isHeldHere(const QString &key);
    // The key of the collection whose file is at path: its canonical path when it exists (so
    // that a link and its target are one collection), the clean absolute path otherwise.
    static QString keyForFile(const QString &path);
    // The folder of the lock files.
    static QString lockFolder();

    ~CollectionLock();
    CollectionLock(const CollectionLock &) = delete;
    CollectionLock &operator=(const CollectionLock &) = delete;

    const QString &key() const { return key_; }
    // False for the lock that holds nothing (no lock file could be made).
    bool isHeld() const { return fd_ >= 0; }

private:
    CollectionLock(QString key, int fd) : key_(std::move(key)), fd_(fd) {}
    static Holder readHolder(int fd);

    QString key_;
    int fd_ = -1;
};

}  // namespace platform
