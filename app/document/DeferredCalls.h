#pragma once

// Calls kept for later: a member function with its arguments, bound for the document's task
// queue and save steps, and running a call on the main thread.

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

// Runs fn on the main thread. Waiting, it runs at once when called there and otherwise blocks
// the caller until the main thread has run it; not waiting, it is queued for the main thread's
// event loop even when called there. Without an application object it runs at once.
void performOnMainThread(std::function<void()> fn, bool waitUntilDone);

// A call of target's method with copies of the arguments. The target is held weakly: a call
// made after the target has gone does nothing, so a queue that outlives its owner never
// reaches a dead object.
template <typename T, typename R, typename... Params, typename... Args>
std::function<void()> invocationWithTarget(const std::shared_ptr<T> &target, R (T::*method)(Params...),
                                           Args &&...args)
{
    return [weak = std::weak_ptr<T>(target), method,
            bound = std::make_tuple(std::decay_t<Params>(std::forward<Args>(args))...)]() {
        if (const std::shared_ptr<T> t = weak.lock())
            std::apply([&](const auto &...a) { ((*t).*method)(a...); }, bound);
    };
}
