/*
 * Holds pending callbacks in a vector and runs them inside advance(), on the caller's stack, so
 * timed code runs without real waiting.
 */
#pragma once

// A clock whose time moves only when the test says so.

#include "framework/JobClock.h"

#include <algorithm>
#include <functional>
#include <vector>

// Timers fire only in advance(), in order of their due time.
class FakeJobClock : public JobClock {
public:
    TimerId startTimer(double seconds, std::function<void()> fire) override
    {
        timers_.push_back({++next_, now + seconds, std::move(fire)});
        return next_;
    }
    void cancelTimer(TimerId id) override
    {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const T &t) { return t.id == id; }),
                      timers_.end());
    }
    void advance(double seconds)
    {
        const double end = now + seconds;
        // Searches afresh each round, since a callback may start or cancel timers: in advance(10)
        // from 0, one firing at 3 that starts a 4-second timer has that one fire at 7.
        for (;;) {
            auto due = std::min_element(timers_.begin(), timers_.end(),
                                        [](const T &a, const T &b) { return a.due < b.due; });
            if (due == timers_.end() || due->due > end)
                break;
            // Taken out before the call, because fire() may change timers_ and invalidate due.
            T t = std::move(*due);
            timers_.erase(due);
            now = t.due;
            t.fire();
        }
        now = end;
    }
    size_t pending() const { return timers_.size(); }
    double now = 0;

private:
    struct T {
        TimerId id;
        double due;
        std::function<void()> fire;
    };
    std::vector<T> timers_;
    TimerId next_ = 0;
};
