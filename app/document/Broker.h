#pragma once

// Broker: the link verifier of one document. Only its interface is here so far: every
// operation logs that link verification is not available, and the statistics count nothing.

#include "framework/KxDocChildObject.h"

#include <array>
#include <cstdint>
#include <memory>

class BmDoc;

// Sixteen counters: countUnknown, count200, countOtherOK, countFalseAlarms, count301,
// count302Agree, count302Disagree, count302Unsure, count404, count1001, count1003,
// countOthersManual, countOthersAuto, totalOK, totalAuto, totalManual.
struct BrokenBookmarksStatistics {
    std::array<int32_t, 16> counts{};
    int32_t totalManual() const { return counts[15]; }
};

class Broker : public KxDocChildObject {
public:
    explicit Broker(const std::shared_ptr<BmDoc> &doc);  // initWithDoc

    BrokenBookmarksStatistics statisticsFromTree() const { return {}; }
    void verifyAll();
    int verifyPhase() const { return 0; }
    void restartThrottle() {}
    void abortLongTask() {}
    void doFixAuto() {}
    void clear() {}
};
