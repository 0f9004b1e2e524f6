#pragma once

// Launches and quits of this user's processes of this login session (ProcessScanner's
// CurrentSession), found by reading /proc at an interval.
//
// The first reading after start() is the baseline: processes already running give no
// launched() signal. A process is known by its pid and start time, so a pid used again by
// a new process gives terminated() for the old one and launched() for the new.

#include "platform/ProcessScanner.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <utility>

namespace platform {

class ProcessWatcher : public QObject {
    Q_OBJECT
public:
    explicit ProcessWatcher(QObject *parent = nullptr);

    // Reads /proc now (the baseline) and then every intervalMs milliseconds.
    void start(int intervalMs = 1000);
    void stop();
    bool isActive() const { return timer_.isActive(); }

    // Reads /proc once and emits for what changed since the last reading.
    void poll();

signals:
    void launched(const platform::ProcessInfo &process);
    void terminated(const platform::ProcessInfo &process);

private:
    using Key = std::pair<pid_t, quint64>;
    QTimer timer_;
    std::map<Key, ProcessInfo> known_;
    bool haveBaseline_ = false;
};

}  // namespace platform
