#pragma once

// Timers of work that waits long: one-shot calls after a delay, on the main thread. The
// watcher's jobs and the link checks' time-outs are timed through this interface so that
// tests can run days of delays in no time; in use the clock is the event loop's.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

class JobClock {
public:
    using TimerId = uint64_t;
    virtual ~JobClock() = default;
    // Calls fire once after the delay (seconds); answers an identifier for cancelTimer.
    virtual TimerId startTimer(double seconds, std::function<void()> fire) = 0;
    // A timer that has fired or was cancelled is left alone.
    virtual void cancelTimer(TimerId id) = 0;
};

// The event loop's timers. Every delay is multiplied by the scale (1 in use; tests of the
// whole program shrink the watcher's minutes to moments).
class EventLoopJobClock : public JobClock {
public:
    explicit EventLoopJobClock(double scale = 1.0) : scale_(scale) {}
    ~EventLoopJobClock() override;
    TimerId startTimer(double seconds, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

private:
    double scale_;
    TimerId next_ = 0;
    std::map<TimerId, QTimer *> timers_;
};
