#pragma once

#include <utility>

namespace testsupport {

// Keeps what a global hook holds when made and puts it back when the scope ends, also when an
// assertion ends the test early (a hook left set would call into a finished test's locals).
template <typename T>
class HookGuard {
public:
    explicit HookGuard(T &hook) : hook_(hook), saved_(hook) {}
    ~HookGuard() { hook_ = std::move(saved_); }
    HookGuard(const HookGuard &) = delete;
    HookGuard &operator=(const HookGuard &) = delete;

private:
    T &hook_;
    T saved_;
};

}  // namespace testsupport
