/*
 * Supplies the date, pauses, timers and time-outs through one process-wide set of replaceable
 * functions, initially backed by QThread and QTimer.
 */
#include "plugin/DeliciousClock.h"

#include <QThread>
#include <QTimer>

namespace {
DeliciousClock realClock()
{
    DeliciousClock c;
    c.now = [] { return platform::Date::now(); };
    c.sleep = [](double seconds) { QThread::msleep(static_cast<unsigned long>(seconds * 1000.0)); };
    c.after = [](double seconds, std::function<void()> step) {
        QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, std::move(step));
    };
    c.attemptTimeout = [](double seconds) { return seconds; };
    return c;
}
}  // namespace

DeliciousClock &DeliciousClock::shared()
{
    static DeliciousClock clock = realClock();
    return clock;
}

void DeliciousClock::reset()
{
    // Assigns into the existing object, so references obtained earlier from shared() see the real
    // functions again.
    shared() = realClock();
}
