#pragma once

// The Delicious store's sense of time: the current date (the 120-second download rule), the
// main-thread pause of the 503 countdown, the pause before the next upload step, and the
// time one attempt of a request may take. Tests replace them.

#include "platform/Value.h"

#include <functional>

struct DeliciousClock {
    std::function<platform::Date()> now;
    // Blocks the main thread for the countdown's step.
    std::function<void(double seconds)> sleep;
    // Runs step once, seconds from now, on the main thread's event loop.
    std::function<void(double seconds, std::function<void()> step)> after;
    // The seconds an attempt of a request may really take, for a time-out of that many.
    std::function<double(double seconds)> attemptTimeout;

    static DeliciousClock &shared();
    // Back to the real clock.
    static void reset();
};
