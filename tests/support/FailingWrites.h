#pragma once

#include "platform/FileIO.h"

namespace testsupport {

// While it lives, every atomic write fails at the given step; writes work again when it goes,
// also when an assertion ends the test early (a switch left on would fail later tests' saves).
class FailingWrites {
public:
    explicit FailingWrites(platform::FileIO::WriteStep step) { platform::FileIO::failWritesAtStepForTesting(step); }
    ~FailingWrites() { platform::FileIO::failWritesAtStepForTesting(platform::FileIO::WriteStep::None); }
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;
};

}  // namespace testsupport
