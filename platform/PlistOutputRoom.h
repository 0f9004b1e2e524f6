#pragma once

// How much room the property-list writers give their growing output, how its pages are made
// ready ahead of the writing, and how it goes to a sink piece by piece.

#include "platform/PagePrefault.h"
#include "platform/PropertyList.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace platform {

// The room for an output of `current` bytes that must now hold `needed`. It doubles while
// it is small; past 1 MB it gets far more than it needs at once (eight times, at least
// 64 MB, and no more than a gigabyte beyond what it needs, so that a very large output does
// not ask for more address space than a machine would give): room never written to costs no
// memory, while moving what was written, as growing a large block often does, costs a great
// deal.
inline qsizetype plistOutputRoom(qsizetype current, qsizetype needed)
{
    qsizetype room = std::max(needed + 4096, current * 2);
    if (room > (qsizetype(1) << 20))
        room = std::max(std::min(room * 8, room + (qsizetype(1) << 30)), qsizetype(64) << 20);
    return room;
}

// Has helpers make the pages of a large output ready a little ahead of the writing (the XML
// writer; the binary writer's output is small beside its tree and goes without, which keeps
// its peak memory down). The writer says where it is every kStep bytes or so (reach), and
// where the output lies each time it moves (moved), and stops the helpers before it gives the
// output away.
class PlistOutputPrefault {
public:
    static constexpr qsizetype kStep = qsizetype(1) << 20;
    void moved(char *data, qsizetype used, qsizetype size)
    {
        prefault_.reset();
        prefault_.emplace(data + used, size_t(size - used), kWindow);
    }
    void reach(const char *position)
    {
        if (prefault_)
            prefault_->reach(position);
    }
    void stop() { prefault_.reset(); }

private:
    // How far ahead of the writing pages are made ready.
    static constexpr size_t kWindow = size_t(4) << 20;
    std::optional<PagePrefault> prefault_;
};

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
