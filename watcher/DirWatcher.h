#pragma once

// DirWatcher: tells the watcher when a watched collection's bookmarks file may have changed.
// It watches, with inotify, the folder that holds the file of every collection given to it:
// an entry created, removed or renamed in the folder (or moved into or out of it) is a change;
// a file rewritten in place is not. The collections of one folder share its one watch. A
// thread of its own waits on the inotify descriptor; the events of one read are merged into
// one change per folder and handed to the main thread, which asks for a job for each of the
// folder's collections while watching is on.
//
// A folder that does not exist yet is not watched (isWatchingBrowfile answers no); its nearest
// existing parent is watched instead, and the folder is watched from the moment it appears.
// A folder that goes away goes back to waiting the same way.
//
// Everything but the waiting thread runs on the main thread.

#include "app/stores/Browfile.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class DirWatcher : public QObject {
public:
    // Called on the main thread for a change in the folder of a watched collection.
    using ChangeHandler = std::function<void(const BrowfilePtr &browfile)>;
    // The announcements ("Added", name, "to watch.").
    using Announcer = std::function<void(const QStringList &pieces)>;

    DirWatcher(ChangeHandler onChange, Announcer announce);
    ~DirWatcher() override;

    // False when inotify could not be set up: nothing is ever watched.
    bool isValid() const { return fd_ >= 0; }

    // Makes the watched set equal to the list, by identifier; collections that stay keep
    // their watch and nothing is announced for them.
    void reviseBrowfilesToWatch(const BrowfileList &browfiles);
    void addRemoveBrowfileFromWatch(const BrowfilePtr &browfile, bool add);
    // Suspends (false) or resumes (true) acting on changes; changes while suspended are
    // dropped, not kept for later.
    void setWatching(bool watching);
    // Whether a collection with that identifier is watched (its folder exists and has a watch).
    bool isWatchingBrowfile(const Browfile &browfile) const;
    // The collections given, watched or waiting for their folder, in the order they came.
    BrowfileList watchees() const;

private:
    struct Folder;
    using FolderPtr = std::shared_ptr<Folder>;

    void readLoop();
    void deliver(const FolderPtr &folder, bool folderGone);
    FolderPtr watchFolder(const QString &path, bool *ok);
    void unwatchIfUnused(const FolderPtr &folder);
    // Tries again to watch the collections whose folder was missing.
    void retryWaiting();
    bool startWatching(const BrowfilePtr &browfile);
    static QString folderOf(const Browfile &browfile);

    ChangeHandler onChange_;
    Announcer announce_;
    int fd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> watching_{false};
    std::thread thread_;
    // By watch descriptor; the waiting thread reads it under the lock.
    mutable std::mutex mutex_;
    std::map<int, FolderPtr> byDescriptor_;
    // Main thread only.
    std::map<QString, FolderPtr> byPath_;
    BrowfileList watchees_;
    // Collections whose folder is missing, and the parents watched on their behalf.
    BrowfileList waiting_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
