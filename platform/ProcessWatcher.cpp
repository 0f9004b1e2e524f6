/*
 * Reports process launches and quits by comparing each reading of the process list with the one
 * before, both held as maps keyed by pid and start ticks. start() forgets the old reading and
 * takes a new one at once; from then on the timer drives poll().
 */
#include "platform/ProcessWatcher.h"

#include <QPointer>

namespace platform {

ProcessWatcher::ProcessWatcher(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<platform::ProcessInfo>();
    connect(&timer_, &QTimer::timeout, this, &ProcessWatcher::poll);
}

void ProcessWatcher::start(int intervalMs)
{
    known_.clear();
    haveBaseline_ = false;
    poll();
    timer_.start(intervalMs > 0 ? intervalMs : 1000);
}

void ProcessWatcher::stop()
{
    timer_.stop();
}

void ProcessWatcher::poll()
{
    std::map<Key, ProcessInfo> now;
    for (ProcessInfo &info : ProcessScanner::processes(ProcessScanner::Scope::CurrentSession)) {
        const Key key{info.pid, info.startTicks};
        now.emplace(key, std::move(info));
    }
    std::vector<ProcessInfo> gone;
    std::vector<ProcessInfo> arrived;
    for (const auto &[key, info] : known_) {
        if (!now.count(key))
            gone.push_back(info);
    }
    if (haveBaseline_) {
        for (const auto &[key, info] : now) {
            if (!known_.count(key))
                arrived.push_back(info);
        }
    }
    // Stored before the signals go out, so a receiver that calls poll() itself compares with this
    // reading and does not get the same changes twice.
    known_ = std::move(now);
    haveBaseline_ = true;
    // A receiver may delete the watcher.
    QPointer<ProcessWatcher> self(this);
    for (const ProcessInfo &info : gone) {
        emit terminated(info);
        if (!self)
            return;
    }
    for (const ProcessInfo &info : arrived) {
        emit launched(info);
        if (!self)
            return;
    }
}

}  // namespace platform
