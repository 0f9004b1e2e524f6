#pragma once

// Which of our programs run in this desktop session, on these settings. Quendle and its
// watcher, Vigilor, find each other here, never by process name: a process announces itself
// by owning a name on the session bus, and the others follow that name through the bus's
// owner-change signal. The name is the program's bundle identifier followed by a digest of the
// settings folder ("org.quendle.Vigilor.s3f1c…"), so programs working on another home's
// settings in the same session are strangers to each other.
//
// Where there is no session bus, the announcing process holds a lock in the user's runtime
// folder (<runtime>/quendle/<name>.lock, which names its pid and start) and followers look at
// it once a second. Both the bus name and the lock end with their process, however it ends.
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <memory>

namespace platform {

class SessionPresence : public QObject {
    Q_OBJECT
public:
    // The name of the program with that bundle identifier on the present settings.
    static QString nameFor(const QString &bundleIdentifier);

    // Announces this process as the program with that bundle identifier for as long as it
    // runs. With `queue`, a process that finds the name owned waits in line for it (it becomes
    // the owner when the earlier one ends; on the bus only). Answers whether this process now
    // owns the name; when another does, *holder is its pid (0 when unknown).
    static bool announce(const QString &bundleIdentifier, bool queue = false, pid_t *holder = nullptr);

    // Follows the program with that bundle identifier, on the present settings.
    explicit SessionPresence(const QString &bundleIdentifier, QObject *parent = nullptr);
    ~SessionPresence() override;

    const QString &name() const { return name_; }
    // As last told by the bus (or the lock's last look).
    bool isPresent() const { return present_; }
    // Asks again now; emits appeared() or disappeared() when that changed.
    bool checkNow();
    // The process that owns the name; 0 when none.
    pid_t pid() const;
    // Whether this follower goes by the session bus (else by the runtime folder's lock).
    bool usesBus() const { return usesBus_; }

signals:
    void appeared();
    void disappeared();

private:
    void setPresent(bool present);
    bool lockIsHeld(pid_t *pid) const;

    QString name_;
    bool usesBus_ = false;
    bool present_ = false;
    QTimer lockPoll_;
    std::unique_ptr<QObject> busWatcher_;
};

}  // namespace platform
