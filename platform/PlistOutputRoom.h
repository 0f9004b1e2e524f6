#pragma once

// How much room the property-list writers give their growing output, and how it goes to a
// sink piece by piece.

#include "platform/PropertyList.h"

#include <QtGlobal>

#include <algorithm>

namespace platform {

// The room for an output of `current` bytes that must now hold `needed`: it doubles, so that
// an output grows in few steps.
inline qsizetype plistOutputRoom(qsizetype current, qsizetype needed)
{
    return std::max(needed + 4096, current * 2);
}

// Where a writer's output goes piece by piece, when it is given a sink: the sink takes each
// piece; once it refuses one, the rest are dropped and the writer stops as soon as it can.
class PlistPieceOutput {
public:
    // The size of a piece, give or take what one value needs.
    static constexpr size_t kPiece = size_t(2) << 20;

    explicit PlistPieceOutput(const PlistPieceSink *sink) : sink_(sink) {}
    bool active() const { return sink_ != nullptr; }
    bool refused() const { return refused_; }
    // Hands the first `used` bytes of buf to the sink and leaves buf empty (a buffer the sink
    // gave back, or none). False when the sink refuses (or has refused) a piece.
    bool handOver(QByteArray &buf, qsizetype used)
    {
        buf.resize(used);
        if (!refused_ && !(*sink_)(buf))
            refused_ = true;
        buf.resize(0);
        return !refused_;
    }
    static QString refusal() { return QStringLiteral("the output was not taken"); }

private:
    const PlistPieceSink *sink_;
    bool refused_ = false;
};

}  // namespace platform
