/*
 * Keeps one heap-allocated single-shot QTimer per pending identifier; firing and cancelling both
 * remove the map entry.
 */
#include "framework/JobClock.h"

#include <QTimer>

#include <cmath>

EventLoopJobClock::~EventLoopJobClock()
{
    for (auto &[id, timer] : timers_)
        delete timer;
}

JobClock::TimerId EventLoopJobClock::startTimer(double seconds, std::function<void()> fire)
{
    const TimerId id = ++next_;
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        // Deletion is deferred because the running lambda belongs to this timer's connection.
        it->second->deleteLater();
        // Erased first, so cancelling this id inside fire finds nothing.
        timers_.erase(it);
        fire();
    });
    timers_[id] = timer;
    // Negative delays become 0; 1.5 seconds at scale 0.01 gives 15 ms.
    timer->start(int(std::lround(std::max(0.0, seconds * scale_) * 1000.0)));
    return id;
}

void EventLoopJobClock::cancelTimer(TimerId id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}
