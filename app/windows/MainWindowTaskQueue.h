#pragma once

// MainWindowTaskQueue: a document's long tasks, run one at a time on the main thread. A task
// queued while nothing runs starts at once; otherwise a repeating 0.25 s timer checks the
// queue, and the next task starts at the first tick after the running one cleared the busy
// flag. A task started here must clear the flag (setBusy(false)) when it has finished, also
// when it had nothing to do; there is no time-out. The timer stops when a tick finds the
// queue empty.
//
// A task leaves the queue before it runs, so a check made while it runs (a nested event loop,
// a task that queues another) never starts it a second time.
//
// Main thread only.

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class MainWindowTaskQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 250;

    explicit MainWindowTaskQueue(QObject *parent = nullptr);

    // Appends the task and checks the queue at once.
    void queueInvocation(std::function<void()> task);
    void checkQueue();
    void setBusy(bool busy) { busy_ = busy; }
    bool isBusy() const { return busy_; }
    int count() const { return int(tasks_.size()); }
    bool timerIsRunning() const { return timer_.isActive(); }

private:
    std::deque<std::function<void()>> tasks_;
    QTimer timer_;
    bool busy_ = false;
};
