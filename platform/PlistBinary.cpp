// Binary property lists ("bplist00"): reader and writer.
//
// Layout: the 8-byte header, the objects, a table of object offsets, and a 32-byte trailer
// (6 unused bytes, offset-table entry size, object-reference size, object count, top
// object, offset-table position; integers big-endian). Each object starts with a marker
// byte: the high nibble its type, the low nibble a size or count (0xF: the count follows
// as an integer object).
#include "platform/PropertyList.h"
#include "platform/PlistOutputRoom.h"

#include <QHash>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <tuple>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

uint64_t hashBytes(const uchar *p, size_t bytes)
{
    // Eight bytes at a time, multiply and fold.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes;
    while (bytes >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
        p += 8;
        bytes -= 8;
    }
    uint64_t tail = 0;
    if (bytes)  // an empty string may have no characters at all
        std::memcpy(&tail, p, bytes);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

uint64_t readBE(const uchar *p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// ---- Reader

class BinaryReader {
public:
    explicit BinaryReader(const QByteArray &data, PlistBinaryLayout *layout)
        : data_(reinterpret_cast<const uchar *>(data.constData())), size_(uint64_t(data.size())), layout_(layout)
    {
    }
    // The lists under key are handed to sink as they are met (see readBinaryHandingOverLists).
    BinaryReader(const QByteArray &data, PlistBinaryLayout *layout, const QString &key, const PlistListSink &sink)
        : BinaryReader(data, layout)
    {
        listKey_ = key;
        sink_ = &sink;
    }

    Value read(PlistError *error);

private:
    enum State : uint8_t { Unvisited, InProgress, ReadOnce, Shared };
    // What a read object stands for: how many values once shared objects are expanded
    // (a few bytes of shared arrays can otherwise describe a tree too large to write
    // out), and how many containers deep it goes.
    struct Extent {
        uint64_t values = 1;
        int height = 0;
    };
    struct SharedObject {
        Value value;
        Extent extent;
    };

    bool fail(PlistError::Code code, const QString &message, uint64_t offset)
    {
        if (error_.ok())
            error_ = PlistError{code, message, qint64(offset)};
        return false;
    }
    // handsOver: a dictionary read here for the first time hands its list over (the root, and
    // the dictionaries among the elements of a list handed over).
    bool readObject(uint64_t ref, int depth, Value &out, Extent &extent, bool handsOver = false);
    // Whether the dictionary whose count of entries was just read (its key references at
    // refs) holds the list key once, with an array: that array's object, else none.
    std::optional<uint64_t> listToHandOver(const uchar *refs, uint64_t count);
    // The elements of the array at ref, each handed to the sink once read, then its end.
    bool handOverList(uint64_t ref, int depth);
    bool unknownMarker(uchar marker, uint64_t at)
    {
        return fail(PlistError::Malformed,
                    QStringLiteral("unknown marker 0x%1 at %2").arg(marker, 2, 16, QLatin1Char('0')).arg(at), at);
    }
    bool readCount(uint64_t &pos, uchar marker, uint64_t &count);
    bool readRef(const uchar *p, uint64_t &ref)
    {
        ref = readBE(p, refSize_);
        if (ref < numObjects_)
            return true;
        return fail(PlistError::Malformed, QStringLiteral("object reference %1 out of range").arg(ref),
                    uint64_t(p - data_));
    }
    bool readInteger(uint64_t pos, int nibble, Value &out);
    bool need(uint64_t pos, uint64_t n, uint64_t objectStart)
    {
        if (pos <= objectsEnd_ && n <= objectsEnd_ - pos)
            return true;
        return fail(PlistError::Truncated, QStringLiteral("object at %1 runs past the object area").arg(objectStart),
                    objectStart);
    }

    // Whether the file holds two objects of true, or of false (used or not).
    bool repeatsBooleans() const
    {
        int seen[2] = {0, 0};
        for (uint64_t i = 0; i < numObjects_; ++i) {
            const uint64_t at = readBE(data_ + offsetTable_ + i * uint64_t(offsetSize_), offsetSize_);
            if (at < objectsEnd_ && (data_[at] == 0x08 || data_[at] == 0x09) && ++seen[data_[at] & 1] > 1)
                return true;
        }
        return false;
    }

    std::pair<uint64_t, uint64_t> scalarBytes(uint64_t at) const;
    // The values held as separate objects though equal, and the copy each use refers to.
    void findCopies(uint64_t top);
    static constexpr uint64_t kLookForCopiesBelow = uint64_t(1) << 20;

    const uchar *data_;
    uint64_t size_;
    // What the layout says beyond the values, when asked for: the order of each set of keys
    // not listed sorted, and how true and false were written (objects of each, uses of one).
    PlistBinaryLayout *layout_;
    bool booleanReused_ = false;
    uint64_t objectsEnd_ = 0;  // objects lie in [kHeaderSize, objectsEnd_)
    uint64_t offsetTable_ = 0;
    int offsetSize_ = 0;
    int refSize_ = 0;
    uint64_t numObjects_ = 0;
    PlistError error_;

    // The state tells a cycle (an object met again while it is being read) from a share.
    // An object is read again when it is met a second time, and kept from then on: most
    // objects are met once, so only the shared ones are held, and each is read at most
    // twice.
    std::vector<State> state_;
    QHash<uint64_t, SharedObject> shared_;
    std::vector<QString> keysRead_;
    QString listKey_;
    const PlistListSink *sink_ = nullptr;
    uint64_t valuesLimit_ = 0;
    // The values a container met more than once brings in again each further time. Writers
    // share strings, numbers and the like, hardly ever a container; a file whose shared
    // containers stand for more values than a small part of its bytes is refused, so that
    // what it expands to (a tree of items, say) stays the size of an ordinary file's.
    uint64_t reused_ = 0;
    bool chargeReuse(const Extent &extent, uint64_t ref)
    {
        if (extent.height == 0)
            return true;
        reused_ += extent.values;
        if (reused_ <= kReuseBase + size_ / 8)
            return true;
        return fail(PlistError::Malformed, QStringLiteral("shared containers expand to too many values"),
                    offsetTable_ + ref * uint64_t(offsetSize_));
    }
    static constexpr uint64_t kReuseBase = 4096;
};

Value BinaryReader::read(PlistError *error)
{
    Value result;
    auto finish = [&]() -> Value {
        if (error)
            *error = error_;
        return error_.ok() ? result : Value();
    };

    if (size_ < 8 || std::memcmp(data_, "bplist", 6) != 0) {
        fail(PlistError::NotAPropertyList, QStringLiteral("no bplist header"), 0);
        return finish();
    }
    if (std::memcmp(data_ + 6, "00", 2) != 0) {
        fail(PlistError::Unsupported, QStringLiteral("binary property list version is not 00"), 6);
        return finish();
    }
    if (size_ < uint64_t(kHeaderSize + kTrailerSize + 1)) {
        fail(PlistError::Truncated, QStringLiteral("too short for a binary property list"), 0);
        return finish();
    }
    const uchar *trailer = data_ + size_ - kTrailerSize;
    const uint64_t trailerPos = size_ - kTrailerSize;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    numObjects_ = readBE(trailer + 8, 8);
    const uint64_t top = readBE(trailer + 16, 8);
    offsetTable_ = readBE(trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
        fail(PlistError::Malformed, QStringLiteral("bad offset or reference size in trailer"), qint64(trailerPos));
        return finish();
    }
    if (numObjects_ < 1 || top >= numObjects_) {
        fail(PlistError::Malformed, QStringLiteral("bad object count or top object in trailer"), trailerPos);
        return finish();
    }
    if (offsetTable_ < uint64_t(kHeaderSize + 1) || offsetTable_ > trailerPos
        || numObjects_ > (trailerPos - offsetTable_) / uint64_t(offsetSize_)) {
        fail(PlistError::Malformed, QStringLiteral("offset table outside the file"), trailerPos);
        return finish();
    }
    objectsEnd_ = offsetTable_;
    state_.assign(numObjects_, Unvisited);
    // Without shared containers a file holds at most one value per reference byte.
    valuesLimit_ = (uint64_t(1) << 20) + 8 * size_;

    Extent extent;
    readObject(top, 0, result, extent, sink_ != nullptr);
    if (layout_ && error_.ok()) {
        // A writer that gives each use of true or false an object of its own (the uses all
        // referring to the first) shows it where a value has two objects; one that shares
        // them, where an object is used twice and there is no other.
        layout_->sharedBooleans = booleanReused_ && !repeatsBooleans();
        layout_->bytes = qint64(size_);
        // A writer that lists keys in an order of its own (the platform's) unites values by
        // their place in memory, and may write equal ones as separate objects; writers that
        // sort their keys mostly unite them by value, and a large file of theirs is not looked
        // at (the hunt costs a pass over every object).
        if (!layout_->keyOrders.isEmpty() || size_ < kLookForCopiesBelow)
            findCopies(top);
    }
    return finish();
}

// The bytes of the object at offset (no container, no boolean), or none when they do not fit.
std::pair<uint64_t, uint64_t> BinaryReader::scalarBytes(uint64_t at) const
{
    if (at < uint64_t(kHeaderSize) || at >= objectsEnd_)
        return {0, 0};
    const uchar marker = data_[at];
    const int nibble = marker & 0x0F;
    uint64_t size = 0;
    switch (marker >> 4) {
    case 0x0:
        if (marker != 0x08 && marker != 0x09)
            return {0, 0};
        size = 1;
        break;
    case 0x1:
    case 0x2:
        if (nibble > 4)
            return {0, 0};
        size = 1 + (uint64_t(1) << nibble);
        break;
    case 0x3: size = 9; break;
    case 0x4:
    case 0x5:
    case 0x6: {
        uint64_t count = uint64_t(nibble);
        uint64_t head = 1;
        if (nibble == 0x0F) {
            if (at + 1 >= objectsEnd_ || (data_[at + 1] & 0xF0) != 0x10 || (data_[at + 1] & 0x0F) > 3)
                return {0, 0};
            const int n = 1 << (data_[at + 1] & 0x0F);
            if (at + 2 + uint64_t(n) > objectsEnd_)
                return {0, 0};
            count = readBE(data_ + at + 2, n);
            head = 2 + uint64_t(n);
        }
        const uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
        if (count > (objectsEnd_ - at) / unit)
            return {0, 0};
        size = head + count * unit;
        break;
    }
    default: return {0, 0};
    }
    if (size > objectsEnd_ - at)
        return {0, 0};
    return {at, size};
}

void BinaryReader::findCopies(uint64_t top)
{
    // Objects of equal bytes: a table of (low half of the hash, object + 1).
    size_t slotCount = 1024;
    while (slotCount < numObjects_ + numObjects_ / 2)
        slotCount *= 2;
    std::vector<uint64_t> table(slotCount, 0);
    std::vector<int32_t> group(numObjects_, -1);
    std::vector<std::vector<uint64_t>> groups;  // the objects of each set of equal ones
    auto offsetOf = [&](uint64_t ref) { return readBE(data_ + offsetTable_ + ref * uint64_t(offsetSize_), offsetSize_); };
    // Each object's hash is taken some objects ahead, and its place in the table asked for
    // then: the table is far larger than the caches.
    struct Ahead {
        uint64_t at = 0, size = 0, hash = 0;
    };
    constexpr uint64_t kAhead = 16;
    Ahead ahead[kAhead];
    const auto look = [&](uint64_t ref) {
        Ahead &a = ahead[ref % kAhead];
        a = Ahead{};
        if (ref >= numObjects_)
            return;
        std::tie(a.at, a.size) = scalarBytes(offsetOf(ref));
        if (a.size == 0)
            return;
        a.hash = hashBytes(data_ + a.at, a.size);
        __builtin_prefetch(&table[size_t(a.hash & 0xFFFFFFFFu) & (slotCount - 1)]);
    };
    for (uint64_t ref = 0; ref < kAhead; ++ref)
        look(ref);
    for (uint64_t ref = 0; ref < numObjects_; ++ref) {
        const Ahead now = ahead[ref % kAhead];
        look(ref + kAhead);
        const uint64_t at = now.at, size = now.size;
        if (size == 0)
            continue;
        const uint64_t tag = now.hash & 0xFFFFFFFFu;
        for (size_t i = size_t(tag) & (slotCount - 1);; i = (i + 1) & (slotCount - 1)) {
            if (table[i] == 0) {
                table[i] = (tag << 32) | (ref + 1);
                break;
            }
            if ((table[i] >> 32) != tag)
                continue;
            const uint64_t other = (table[i] & 0xFFFFFFFFu) - 1;
            const auto [otherAt, otherSize] = scalarBytes(offsetOf(other));
            if (otherSize != size || std::memcmp(data_ + otherAt, data_ + at, size) != 0)
                continue;
            if (group[other] < 0) {
                group[other] = int32_t(groups.size());
                groups.push_back({other});
            }
            group[ref] = group[other];
            groups[size_t(group[other])].push_back(ref);
            break;
        }
    }
    if (groups.empty())
        return;

    // The uses, in the order the writer meets them: a container, its keys, then its values,
    // each whole; for each use of a copied value, which of its objects (in the order first met).
    std::vector<std::vector<uint32_t>> uses(groups.size());
    std::vector<std::vector<uint64_t>> met(groups.size());
    std::vector<uint64_t> pending{top};
    uint64_t visits = 0;
    while (!pending.empty()) {
        const uint64_t ref = pending.back();
        pending.pop_back();
        if (++visits > valuesLimit_)
            return;
        if (group[ref] >= 0) {
            std::vector<uint64_t> &objects = met[size_t(group[ref])];
            const auto found = std::find(objects.begin(), objects.end(), ref);
            uses[size_t(group[ref])].push_back(uint32_t(found - objects.begin()));
            if (found == objects.end())
                objects.push_back(ref);
            continue;
        }
        const uint64_t at = offsetOf(ref);
        if (at < uint64_t(kHeaderSize) || at >= objectsEnd_)
            continue;
        const uchar type = data_[at] >> 4;
        if (type != 0xA && type != 0xD)
            continue;
        uint64_t pos = at;
        uint64_t count;
        if (!readCount(pos, data_[at], count))
            return;
        const uint64_t refs = count * (type == 0xD ? 2 : 1);
        if (refs > (objectsEnd_ - std::min(pos, objectsEnd_)) / uint64_t(refSize_))
            return;
        for (uint64_t i = refs; i-- > 0;) {
            const uint64_t child = readBE(data_ + pos + i * uint64_t(refSize_), refSize_);
            if (child >= numObjects_)
                return;
            pending.push_back(child);
        }
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        if (met[g].size() < 2)
            continue;  // the copies are not used, or only one of them
        Value value;
        Extent extent;
        if (!readObject(met[g].front(), 0, value, extent))
            return;
        layout_->copies.add(value, std::move(uses[g]));
    }
}

bool BinaryReader::readCount(uint64_t &pos, uchar marker, uint64_t &count)
{
    const uint64_t start = pos;
    count = marker & 0x0F;
    ++pos;
    if (count != 0x0F)
        return true;
    if (!need(pos, 1, start))
        return false;
    const uchar intMarker = data_[pos];
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
        return fail(PlistError::Malformed, QStringLiteral("bad extended count at %1").arg(start), start);
    const int n = 1 << (intMarker & 0x0F);
    if (!need(pos + 1, uint64_t(n), start))
        return false;
    count = readBE(data_ + pos + 1, n);
    pos += 1 + uint64_t(n);
    if (n == 8 && count > uint64_t(std::numeric_limits<int64_t>::max()))
        return fail(PlistError::Malformed, QStringLiteral("negative count at %1").arg(start), start);
    return true;
}

bool BinaryReader::readInteger(uint64_t pos, int nibble, Value &out)
{
    const uint64_t start = pos;
    if (nibble > 4)
        return fail(PlistError::Malformed, QStringLiteral("bad integer size at %1").arg(start), start);
    const uint64_t n = uint64_t(1) << nibble;
    if (!need(pos + 1, n, start))
        return false;
    const uchar *p = data_ + pos + 1;
    if (n < 8) {
        out = Value(int64_t(readBE(p, int(n))));
    } else if (n == 8) {
        out = Value(int64_t(readBE(p, 8)));
    } else {
        // 16 bytes, signed: written for unsigned 64-bit values above the signed range.
        // What fits in 64 bits signed is an integer; anything larger keeps its magnitude
        // as a real, since the value type holds signed 64-bit integers only.
        const uint64_t high = readBE(p, 8);
        const uint64_t low = readBE(p + 8, 8);
        const bool lowNegative = (low >> 63) != 0;
        if ((high == 0 && !lowNegative) || (high == ~uint64_t(0) && lowNegative)) {
            out = Value(int64_t(low));
        } else if ((high >> 63) == 0) {
            out = Value(std::ldexp(double(high), 64) + double(low));
        } else {
            // Negative: -(two's complement magnitude).
            const uint64_t mlow = ~low + 1;
            const uint64_t mhigh = ~high + (mlow == 0 ? 1 : 0);
            out = Value(-(std::ldexp(double(mhigh), 64) + double(mlow)));
        }
    }
    return true;
}

std::optional<uint64_t> BinaryReader::listToHandOver(const uchar *refs, uint64_t count)
{
    // The key is compared where it lies: as ASCII or as UTF-16 characters.
    std::optional<uint64_t> list;
    const qsizetype n = listKey_.size();
    const char16_t *want = reinterpret_cast<const char16_t *>(listKey_.constData());
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t key = readBE(refs + i * uint64_t(refSize_), refSize_);
        if (key >= numObjects_)
            return std::nullopt;  // told when the entries are read
        const uint64_t at = readBE(data_ + offsetTable_ + key * uint64_t(offsetSize_), offsetSize_);
        const auto [start, size] = scalarBytes(at);
        if (size == 0)
            continue;
        const uchar marker = data_[start];
        const uint64_t head = (marker & 0x0F) == 0x0F ? 2 + (uint64_t(1) << (data_[start + 1] & 0x0F)) : 1;
        const uchar *chars = data_ + start + head;
        bool same = false;
        if (marker >> 4 == 0x5 && size == head + uint64_t(n)) {
            same = std::equal(want, want + n, chars, [](char16_t a, uchar b) { return a == b; });
        } else if (marker >> 4 == 0x6 && size == head + 2 * uint64_t(n)) {
            same = true;
            for (qsizetype c = 0; c < n && same; ++c)
                same = want[c] == char16_t(readBE(chars + 2 * c, 2));
        }
        if (!same)
            continue;
        if (list)
            return std::nullopt;  // the key twice: the dictionary comes whole
        const uint64_t value = readBE(refs + (count + i) * uint64_t(refSize_), refSize_);
        if (value >= numObjects_)
            return std::nullopt;
        const uint64_t valueAt = readBE(data_ + offsetTable_ + value * uint64_t(offsetSize_), offsetSize_);
        if (valueAt < uint64_t(kHeaderSize) || valueAt >= objectsEnd_ || data_[valueAt] >> 4 != 0xA
            || state_[value] != Unvisited)
            return std::nullopt;
        list = value;
    }
    return list;
}

bool BinaryReader::handOverList(uint64_t ref, int depth)
{
    const uint64_t start = readBE(data_ + offsetTable_ + ref * uint64_t(offsetSize_), offsetSize_);
    uint64_t pos = start;
    uint64_t count;
    if (!readCount(pos, data_[start], count))
        return false;
    if (count > (objectsEnd_ - std::min(pos, objectsEnd_)) / uint64_t(refSize_))
        return fail(PlistError::Truncated, QStringLiteral("container at %1 runs past the object area").arg(start),
                    start);
    if (depth >= PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep,
                    QStringLiteral("nesting deeper than %1 at %2").arg(PropertyList::kMaxDepth).arg(start), start);
    const auto refused = [&] { return fail(PlistError::Stopped, QStringLiteral("the list was refused"), start); };
    if (sink_->begin && !sink_->begin())
        return refused();
    state_[ref] = InProgress;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t r;
        Value element;
        Extent extent;
        if (!readRef(data_ + pos + i * uint64_t(refSize_), r) || !readObject(r, depth + 1, element, extent, true))
            return false;
        if (!sink_->element(std::move(element)))
            return refused();
    }
    state_[ref] = ReadOnce;
    return sink_->end(qsizetype(count)) || refused();
}

bool BinaryReader::readObject(uint64_t ref, int depth, Value &out, Extent &extent, bool handsOver)
{
    switch (state_[ref]) {
    case Shared: {
        const SharedObject &o = *shared_.constFind(ref);
        if (o.value.isBool())
            booleanReused_ = true;
        if (depth + o.extent.height > PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth),
                        offsetTable_ + ref * uint64_t(offsetSize_));
        if (!chargeReuse(o.extent, ref))
            return false;
        out = o.value;
        extent = o.extent;
        return true;
    }
    case InProgress:
        return fail(PlistError::Cycle, QStringLiteral("object %1 contains itself").arg(ref),
                    offsetTable_ + ref * uint64_t(offsetSize_));
    case Unvisited:
    case ReadOnce: break;
    }
    const uchar *entry = data_ + offsetTable_ + ref * uint64_t(offsetSize_);
    const uint64_t start = readBE(entry, offsetSize_);
    if (start < uint64_t(kHeaderSize) || start >= objectsEnd_)
        return fail(PlistError::Malformed, QStringLiteral("offset of object %1 outside the object area").arg(ref),
                    uint64_t(entry - data_));

    uint64_t pos = start;
    const uchar marker = data_[pos];
    const int nibble = marker & 0x0F;
    extent = Extent{};
    Value &v = out;
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x00) {
            v = Value::null();
        } else if (marker == 0x08 || marker == 0x09) {
            v = Value(marker == 0x09);
            if (state_[ref] != Unvisited)
                booleanReused_ = true;
        } else {
            return unknownMarker(marker, start);
        }
        break;
    case 0x1:
        if (!readInteger(pos, nibble, v))
            return false;
        break;
    case 0x2:
        if (nibble == 2) {
            if (!need(pos + 1, 4, start))
                return false;
            const uint32_t bits = uint32_t(readBE(data_ + pos + 1, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            v = Value(double(f));
        } else if (nibble == 3) {
            if (!need(pos + 1, 8, start))
                return false;
            const uint64_t bits = readBE(data_ + pos + 1, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            v = Value(d);
        } else {
            return fail(PlistError::Malformed, QStringLiteral("bad real size at %1").arg(start), start);
        }
        break;
    case 0x3: {
        if (marker != 0x33)
            return fail(PlistError::Malformed, QStringLiteral("bad date marker at %1").arg(start), start);
        if (!need(pos + 1, 8, start))
            return false;
        const uint64_t bits = readBE(data_ + pos + 1, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        v = Value::date(d);
        break;
    }
    case 0x4: {
        uint64_t count;
        if (!readCount(pos, marker, count) || !need(pos, count, start))
            return false;
        v = Value(QByteArray(reinterpret_cast<const char *>(data_ + pos), qsizetype(count)));
        break;
    }
    case 0x5: {
        uint64_t count;
        if (!readCount(pos, marker, count) || !need(pos, count, start))
            return false;
        v = Value(QString::fromLatin1(reinterpret_cast<const char *>(data_ + pos), qsizetype(count)));
        break;
    }
    case 0x6: {
        uint64_t count;
        if (!readCount(pos, marker, count))
            return false;
        if (count > (objectsEnd_ - std::min(pos, objectsEnd_)) / 2)
            return fail(PlistError::Truncated, QStringLiteral("string at %1 runs past the object area").arg(start),
                        start);
        QString s(qsizetype(count), Qt::Uninitialized);
        qFromBigEndian<char16_t>(data_ + pos, qsizetype(count), s.data());
        v = Value(std::move(s));
        break;
    }
    case 0x8: {
        // UID (keyed archives): nibble + 1 bytes, unsigned; read as {"CF$UID": n}.
        const uint64_t n = uint64_t(nibble) + 1;
        if (n > 8)
            return fail(PlistError::Malformed, QStringLiteral("UID too long at %1").arg(start), start);
        if (!need(pos + 1, n, start))
            return false;
        const uint64_t uid = readBE(data_ + pos + 1, int(n));
        if (uid > uint64_t(std::numeric_limits<int64_t>::max()))
            return fail(PlistError::Malformed, QStringLiteral("UID out of range at %1").arg(start), start);
        Dict d;
        d.append(QStringLiteral("CF$UID"), Value(int64_t(uid)));
        v = Value(std::move(d));
        extent.values = 2;
        break;
    }
    case 0xA:
    case 0xC:
    case 0xD: {
        const uchar type = marker >> 4;
        uint64_t count;
        if (!readCount(pos, marker, count))
            return false;
        const uint64_t refsPerEntry = type == 0xD ? 2 : 1;
        // Checked against the bytes there before anything is allocated.
        if (count > (objectsEnd_ - std::min(pos, objectsEnd_)) / (uint64_t(refSize_) * refsPerEntry))
            return fail(PlistError::Truncated, QStringLiteral("container at %1 runs past the object area").arg(start),
                        start);
        if (depth >= PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1 at %2")
                                                 .arg(PropertyList::kMaxDepth).arg(start), start);
        const uchar *refs = data_ + pos;
        const State before = state_[ref];
        // The list of a dictionary met for the first time goes to the sink as it is read, and
        // the null marker takes its place.
        std::optional<uint64_t> list;
        if (handsOver && type == 0xD && before == Unvisited)
            list = listToHandOver(refs, count);
        state_[ref] = InProgress;
        auto child = [&](uint64_t i, Value &cv) {
            uint64_t r;
            Extent e;
            if (!readRef(refs + i * uint64_t(refSize_), r) || !readObject(r, depth + 1, cv, e))
                return false;
            extent.values += e.values;
            extent.height = std::max(extent.height, e.height + 1);
            if (extent.values > valuesLimit_)
                return fail(PlistError::Malformed, QStringLiteral("shared objects expand to too many values"), start);
            return true;
        };
        extent.height = 1;
        if (type == 0xA) {
            Array a;
            a.reserve(count);
            for (uint64_t i = 0; i < count; ++i) {
                Value cv;
                if (!child(i, cv))
                    return false;
                a.push_back(std::move(cv));
            }
            v = Value(std::move(a));
        } else if (type == 0xC) {
            Array members;
            members.reserve(count);
            bool allStrings = true;
            for (uint64_t i = 0; i < count; ++i) {
                Value cv;
                if (!child(i, cv))
                    return false;
                allStrings = allStrings && cv.isString();
                members.push_back(std::move(cv));
            }
            if (allStrings) {
                StringSet set;
                set.reserve(qsizetype(count));
                for (const Value &m : members)
                    set.insert(m.toString());
                v = Value(set);
            } else {
                v = Value(std::move(members));
            }
        } else {
            // Keys come first, then values. Keys in order (as sorted writers give them)
            // go straight into the dictionary; otherwise (hash order) they are collected
            // and sorted, and a repeated key keeps its last value.
            Dict d;
            d.reserve(qsizetype(count));
            std::vector<Dict::Entry> unsorted;
            for (uint64_t i = 0; i < count; ++i) {
                Value key;
                if (!child(i, key))
                    return false;
                if (!key.isString())
                    return fail(PlistError::Malformed,
                                QStringLiteral("dictionary key is not a string at %1").arg(start), start);
                Value cv;
                if (list && readBE(refs + (count + i) * uint64_t(refSize_), refSize_) == *list
                    && key.stringIf() && *key.stringIf() == listKey_) {
                    if (!handOverList(*list, depth + 1))
                        return false;
                    cv = Value::null();
                } else if (!child(count + i, cv)) {
                    return false;
                }
                // The key value is this loop's own and dropped next: its string moves out.
                QString k = std::move(*const_cast<QString *>(key.stringIf()));
                if (unsorted.empty() && (d.isEmpty() || (d.end() - 1)->first < k)) {
                    d.append(std::move(k), std::move(cv));
                    continue;
                }
                if (unsorted.empty()) {
                    unsorted.reserve(count);
                    for (Dict::Entry &e : d)
                        unsorted.push_back(std::move(e));
                    d.clear();
                }
                unsorted.emplace_back(std::move(k), std::move(cv));
            }
            if (!unsorted.empty()) {
                if (layout_) {
                    keysRead_.clear();
                    for (const Dict::Entry &e : unsorted)
                        keysRead_.push_back(e.first);
                    layout_->keyOrders.learn(keysRead_.data(), keysRead_.size());
                }
                std::stable_sort(unsorted.begin(), unsorted.end(),
                                 [](const Dict::Entry &a, const Dict::Entry &b) { return a.first < b.first; });
                for (size_t i = 0; i < unsorted.size(); ++i) {
                    if (i + 1 < unsorted.size() && unsorted[i + 1].first == unsorted[i].first)
                        continue;
                    d.append(std::move(unsorted[i].first), std::move(unsorted[i].second));
                }
            }
            v = Value(std::move(d));
        }
        state_[ref] = before;
        break;
    }
    default:
        return unknownMarker(marker, start);
    }
    if (state_[ref] == ReadOnce) {
        if (!chargeReuse(extent, ref))
            return false;
        state_[ref] = Shared;
        shared_.insert(ref, SharedObject{v, extent});
    } else {
        state_[ref] = ReadOnce;
    }
    return true;
}

// ---- Writer
//
// The platform's layout: objects are numbered in the order a walk from the top meets them, a
// container before its children, a dictionary's keys before its values, each value's subtree
// whole before the next value; they lie in the file in that order. A container is written as
// it is met, with its children's references four bytes wide, each filled in as the child gets
// its number; at the end they are narrowed to what the count of objects needs.

int bytesFor(uint64_t v)
{
    if (v < (uint64_t(1) << 8))
        return 1;
    if (v < (uint64_t(1) << 16))
        return 2;
    if (v < (uint64_t(1) << 32))
        return 4;
    return 8;
}

uchar intMarker(int bytes)
{
    return uchar(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3));
}

uint64_t hashChars(const char16_t *s, qsizetype n)
{
    return hashBytes(reinterpret_cast<const uchar *>(s), size_t(n) * 2);
}

// Copies UTF-16 code units to bytes, telling whether all were ASCII.
bool copyAscii(const char16_t *u, qsizetype n, char *dst)
{
    qsizetype i = 0;
#ifdef __SSE2__
    __m128i all16 = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i + 8));
        all16 = _mm_or_si128(all16, _mm_or_si128(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(a, b));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(all16, _mm_set1_epi16(short(0xFF80))),
                                          _mm_setzero_si128()))
        != 0xFFFF)
        return false;
#endif
    uint64_t all = 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    for (; i + 4 <= n; i += 4) {
        uint64_t x;
        std::memcpy(&x, u + i, 8);
        all |= x;
        const uint32_t packed = uint32_t((x & 0xFF) | ((x >> 8) & 0xFF00) | ((x >> 16) & 0xFF0000)
                                         | ((x >> 24) & 0xFF000000));
        std::memcpy(dst + i, &packed, 4);
    }
#endif
    for (; i < n; ++i) {
        all |= u[i];
        dst[i] = char(u[i]);
    }
    return (all & 0xFF80FF80FF80FF80ULL) == 0;
}

class BinaryWriter {
public:
    // With patch, the output goes to sink piece by piece as it is made (see PlistBinaryStream).
    explicit BinaryWriter(const PlistPieceSink *sink = nullptr, const PlistBinaryLayout &layout = {},
                          const PlistPatchSink *patch = nullptr)
        : pieces_(sink), layout_(layout), patchSink_(patch), copies_(layout_.copies.size())
    {
    }
    QByteArray write(const Value &top, PlistError *error);

    // The same in steps, for a caller that walks a tree of its own (PlistBinaryStream): with
    // valuesLetGo, a value given may be freed once written. With expected, the output is
    // compared with it as it is made, and not kept: end() gives the error Stopped at the first
    // difference.
    void begin(bool valuesLetGo = false, const QByteArray *expected = nullptr);
    bool addValue(const Value &v);
    bool openDict(const Dict &d, std::vector<uint32_t> *order);
    bool openArray(size_t count);
    bool close();
    QByteArray end(PlistError *error);
    const PlistError &error() const { return error_; }

private:
    static constexpr int kWideRef = 4;
    static constexpr uint64_t kMaxObjects = 0xFFFFFFFEu;

    // Strings met recently, by where their characters lie: dictionary keys and repeated
    // values usually share one buffer, and are found here without hashing their text.
    struct RecentString {
        const char16_t *chars = nullptr;
        uint32_t size = 0;
        uint32_t id = 0;
    };
    static constexpr size_t kRecentStrings = 4096;

    static constexpr size_t kHashedValues = 12;
    // The part of the output held at a time when it is compared with the bytes expected.
    static constexpr size_t kWindow = size_t(1) << 20;
    // Elements of an array whose entries are asked for ahead of the walk.
    static constexpr size_t kElementsAhead = 4;

    // A container being written: where the references to its children go, and which comes
    // next. A dictionary's keys are written when it is opened; the frame then walks its
    // values, in the order of its keys in the file.
    struct Frame {
        const Dict::Entry *entries;  // a dictionary's, when walked from a value
        const Value *elements;       // an array's, when walked from a value
        const uint32_t *order;       // where a dictionary's keys go, or null (sorted)
        size_t refsAt;  // offset of the first child's reference
        size_t next;
        size_t size;
        // A small dictionary's string values, hashed as it is entered (their places in the
        // string table are asked for then, and are there when each is written); 0 for others.
        uint64_t hashes[kHashedValues];
    };

    bool fail(PlistError::Code code, const QString &message)
    {
        if (error_.ok())
            error_ = PlistError{code, message, -1};
        return false;
    }
    // A value written as one object (no container of children): its id.
    bool addLeaf(const Value &v, uint32_t &id);
    bool addString(const QString &s, uint64_t hash, uint32_t &id);
    // A new string object.
    void writeString(const char16_t *chars, qsizetype n);
    // A value the layout wants in copies (its entry there): the id of the copy this use refers
    // to, ~0u until that copy is written (and the id then goes there).
    uint32_t &copyFor(int entry)
    {
        Copies &c = copies_[size_t(entry)];
        const std::vector<uint32_t> &uses = layout_.copies.copyOfUse(entry);
        // A copy is one met before, or the next.
        const size_t copy = std::min<size_t>(c.uses < uses.size() ? uses[c.uses] : 0, c.ids.size());
        ++c.uses;
        if (copy == c.ids.size())
            c.ids.push_back(~0u);
        return c.ids[copy];
    }
    // The id of the copy of a value the layout wants in copies (entry), written by
    // writeObject when this use is its first.
    template <typename WriteObject>
    bool useCopy(int entry, uint32_t &id, WriteObject &&writeObject)
    {
        uint32_t &copy = copyFor(entry);
        if (copy == ~0u) {
            if (!newObject(copy))
                return false;
            writeObject();
        }
        id = copy;
        return true;
    }
    // Whether the string object written at offset holds these characters.
    bool stringObjectIs(size_t offset, const char16_t *chars, qsizetype n) const;
    // Writes the container's object with room for the references to its children; a
    // dictionary's keys are written at once, in the order the layout gives (order, when not
    // null, receives it).
    bool enter(const Value *container, const Dict *dict, size_t count, std::vector<uint32_t> *order, uint32_t &id);
    // Writes v (and, from a walk of its own, whatever is under it) as the child whose
    // reference goes at slot.
    bool addTree(const Value &v, size_t slot);
    // The child whose reference goes at slot (kTopSlot: the top object) is id.
    void fill(size_t slot, uint32_t id);
    static constexpr size_t kTopSlot = SIZE_MAX;
    // The reference to a child, once it has its id: in the output, or, when its part of the
    // output went already, kept for the patch sink or checked against the bytes expected.
    void patch(size_t slot, uint32_t id)
    {
        if (slot >= base_) {
            putInt(buf_ + (slot - base_), id, refWidth_);
            return;
        }
        if (patchSink_) {
            patches_.emplace_back(slot, id);
            return;
        }
        char ref[8];
        putInt(ref, id, refWidth_);
        if (std::memcmp(ref, expected_->constData() + slot, size_t(refWidth_)) != 0)
            differ();
    }
    // Compared with the expected bytes: the part of the output in the buffer is checked (but
    // for the references still to come) and the buffer starts again empty.
    void compareWindow();
    void differ() { fail(PlistError::Stopped, QStringLiteral("the output differs from the bytes expected")); }
    // Going out piece by piece: the output in the buffer goes to the sink (its references still
    // to come are written through the patch sink at the end) and the buffer starts again empty.
    void sendWindow();
    // The references kept for the patch sink, in runs of neighbours.
    bool sendPatches();
    // The reference slot of the next child of the innermost open container; false when it has
    // all its children.
    bool nextSlot(size_t &slot);
    bool tooDeep()
    {
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
    }
    // A dictionary {"CF$UID": n}: the reference of a keyed archive, written as such.
    static bool uidOf(const Value &v, uint64_t &uid);

    // Room for n more bytes; returns where they go.
    char *reserve(size_t n)
    {
        if (len_ - base_ + n > size_t(out_.size())) {
            if (expected_)
                compareWindow();
            else if (patchSink_ && objects_ >= kNarrowObjects)
                sendWindow();
            if (len_ - base_ + n > size_t(out_.size())) {
                out_.resize(plistOutputRoom(out_.size(), qsizetype(len_ - base_ + n)));
                buf_ = out_.data();
            }
        }
        return buf_ + (len_ - base_);
    }
    // Starts a new object: its id. Objects lie in id order, one after the other; their
    // offsets are noted as they start.
    bool newObject(uint32_t &id)
    {
        if (objects_ >= kMaxObjects)
            return fail(PlistError::Unsupported, QStringLiteral("too many objects"));
        if (len_ > UINT32_MAX)
            return fail(PlistError::Unsupported, QStringLiteral("more than 4 GB of objects"));
        id = uint32_t(objects_++);
        offsets_.push_back(uint32_t(len_));
        return true;
    }
    RecentString &recentFor(const char16_t *chars)
    {
        return recent_[(reinterpret_cast<uintptr_t>(chars) >> 4) & (kRecentStrings - 1)];
    }
    static size_t objectSize(const uchar *p, int refSize);
    static char *putInt(char *out, uint64_t v, int bytes)
    {
        switch (bytes) {
        case 1: *out = char(v); break;
        case 2: qToBigEndian(uint16_t(v), out); break;
        case 4: qToBigEndian(uint32_t(v), out); break;
        case 8: qToBigEndian(uint64_t(v), out); break;
        default:
            for (int i = bytes - 1; i >= 0; --i) {
                out[i] = char(v & 0xFF);
                v >>= 8;
            }
        }
        return out + bytes;
    }
    static char *putMarker(char *out, uchar type, uint64_t count);
    void narrowReferences(int refSize);

    PlistPieceOutput pieces_;
    PlistBinaryLayout layout_;
    QByteArray out_;
    char *buf_ = nullptr;
    size_t len_ = 0;   // bytes written
    size_t base_ = 0;  // where in the output buf_ begins (compared, the bytes before it went)
    // Compared with these bytes as it is made, instead of kept: only a window of the output
    // is held, and the references are written as wide as the expected ones from the start.
    const QByteArray *expected_ = nullptr;
    int refWidth_ = kWideRef;
    // The references of the container being entered that are still to be filled in.
    size_t unfilledFrom_ = 0;
    size_t unfilledTo_ = 0;
    // The reference of the child being written, filled in once it has its id.
    size_t pendingSlot_ = kTopSlot;
    // Going out piece by piece: references filled in after their piece went (place, id), and
    // the strings written (sharing the characters of the values they were written from), for
    // comparing a string met again whose object went. The tables that grow with the output
    // are double-ended queues: what they hold never moves, so a large table is not copied,
    // and twice held, as it grows.
    const PlistPatchSink *patchSink_ = nullptr;
    std::vector<std::pair<uint64_t, uint32_t>> patches_;
    struct StringSource {
        QString text;
        uint32_t id;
    };
    std::deque<StringSource> sources_;
    // References stay four bytes wide past this many objects: what is written is then final.
    static constexpr uint64_t kNarrowObjects = uint64_t(1) << 16;
    uint64_t objects_ = 0;
    std::deque<uint32_t> offsets_;  // of each object, by id
    std::vector<Frame> frames_;     // the containers open, outermost first
    uint32_t rootId_ = 0;
    bool rootWritten_ = false;
    // Strings by content: open addressing, each slot the low 32 bits of the hash (which also
    // place it) and the string's id + 1 (0: empty). A string met again is compared with its
    // object in the output (or, compared as it is made, in the bytes expected, which are the
    // same), so the values written may be let go once written; going out piece by piece, with
    // its source (the slot holds its place in sources_ + 1).
    size_t slotCount_ = 1024;
    std::vector<uint64_t> stringSlots_ = std::vector<uint64_t>(slotCount_);
    size_t stringCount_ = 0;
    // Only while the values written stay alive (not when they may be let go once written: a
    // string freed may give its characters to another).
    std::vector<RecentString> recent_ = std::vector<RecentString>(kRecentStrings);
    bool useRecent_ = true;
    QHash<int64_t, uint32_t> ints_;
    QHash<uint64_t, uint32_t> reals_;
    QHash<uint64_t, uint32_t> dates_;
    QHash<QByteArray, uint32_t> datas_;
    uint32_t bools_[2] = {~0u, ~0u};
    // For each value the layout wants in copies: its uses so far, and the id of each copy.
    struct Copies {
        size_t uses = 0;
        std::vector<uint32_t> ids;
    };
    std::vector<Copies> copies_;
    std::vector<uint32_t> orderScratch_;
    PlistError error_;
};

char *BinaryWriter::putMarker(char *out, uchar type, uint64_t count)
{
    if (count < 15) {
        *out++ = char((type << 4) | count);
        return out;
    }
    *out++ = char((type << 4) | 0x0F);
    const int n = bytesFor(count);
    *out++ = char(intMarker(n));
    return putInt(out, count, n);
}

// The string's object, found by where its characters lie or by the hash of their content,
// or written now.
bool BinaryWriter::addString(const QString &s, uint64_t hash, uint32_t &id)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    if (uint64_t(n) > 0xFFFFFFFFu)
        return fail(PlistError::Unsupported, QStringLiteral("string too long"));
    if (!copies_.empty()) {
        if (const int entry = layout_.copies.find(s); entry >= 0)
            return useCopy(entry, id, [&] { writeString(chars, n); });
    }
    RecentString unused;
    RecentString &recent = useRecent_ ? recentFor(chars) : unused;
    if (recent.chars == chars && recent.size == uint64_t(n) && chars) {
        id = recent.id;
        return true;
    }
    // A slot's tag is the low half of the hash, which also places it: the table is
    // rebuilt from the slots alone.
    const uint64_t tag = hash & 0xFFFFFFFFu;
    size_t mask = slotCount_ - 1;
    size_t i = size_t(tag) & mask;
    for (;; i = (i + 1) & mask) {
        const uint64_t slot = stringSlots_[i];
        if (slot == 0)
            break;
        if ((slot >> 32) != tag)
            continue;
        const uint32_t known = uint32_t(slot & 0xFFFFFFFFu) - 1;
        if (patchSink_) {
            const StringSource &source = sources_[known];
            if (source.text.size() == n && std::memcmp(source.text.constData(), chars, size_t(n) * 2) == 0) {
                id = source.id;
                return true;
            }
        } else if (stringObjectIs(offsets_[known], chars, n)) {
            id = known;
            recent = RecentString{chars, uint32_t(n), id};
            return true;
        }
    }
    if (!newObject(id))
        return false;
    recent = RecentString{chars, uint32_t(n), id};
    if (patchSink_) {
        sources_.push_back(StringSource{s, id});
        stringSlots_[i] = (tag << 32) | uint64_t(sources_.size());
    } else {
        stringSlots_[i] = (tag << 32) | (uint64_t(id) + 1);
    }
    if (++stringCount_ * 4 > slotCount_ * 3) {
        const std::vector<uint64_t> old = std::exchange(stringSlots_, std::vector<uint64_t>(slotCount_ * 2));
        const size_t oldCount = std::exchange(slotCount_, slotCount_ * 2);
        mask = slotCount_ - 1;
        for (size_t k = 0; k < oldCount; ++k) {
            const uint64_t slot = old[k];
            if (slot == 0)
                continue;
            size_t j = size_t(slot >> 32) & mask;
            while (stringSlots_[j] != 0)
                j = (j + 1) & mask;
            stringSlots_[j] = slot;
        }
    }

    writeString(chars, n);
    return true;
}

void BinaryWriter::writeString(const char16_t *chars, qsizetype n)
{
    // ASCII as bytes, anything else as UTF-16BE; the count is the same either way.
    char *const start = reserve(10 + 2 * size_t(n));
    char *body = putMarker(start, 0x5, uint64_t(n));
    if (copyAscii(chars, n, body)) {
        len_ = base_ + size_t(body + n - buf_);
    } else {
        *start = char(0x60 | (*start & 0x0F));
        qToBigEndian<char16_t>(chars, n, body);
        len_ = base_ + size_t(body + 2 * n - buf_);
    }
}

bool BinaryWriter::stringObjectIs(size_t offset, const char16_t *chars, qsizetype n) const
{
    // Written by this writer: an ASCII string's or a UTF-16 one's marker, its count (in the
    // marker or an integer after it), then the characters.
    const uchar *p = reinterpret_cast<const uchar *>(offset >= base_ ? buf_ + (offset - base_)
                                                                    : expected_->constData() + offset);
    const uchar marker = p[0];
    uint64_t count = marker & 0x0F;
    ++p;
    if (count == 0x0F) {
        const int bytes = 1 << (p[0] & 0x0F);
        count = readBE(p + 1, bytes);
        p += 1 + bytes;
    }
    if (count != uint64_t(n))
        return false;
    if ((marker >> 4) == 0x5) {
        for (qsizetype k = 0; k < n; ++k)
            if (chars[k] != p[k])
                return false;
        return true;
    }
    for (qsizetype k = 0; k < n; ++k)
        if (chars[k] != char16_t((p[2 * k] << 8) | p[2 * k + 1]))
            return false;
    return true;
}

bool BinaryWriter::uidOf(const Value &v, uint64_t &uid)
{
    if (!v.isDict() || v.count() != 1)
        return false;
    const Dict::Entry &e = *v.dict().begin();
    if (!e.second.isInteger() || e.first != QLatin1String("CF$UID"))
        return false;
    const int64_t n = e.second.toInt();
    if (n < 0 || n > int64_t(UINT32_MAX))
        return false;
    uid = uint64_t(n);
    return true;
}

// A value without children. Strings, numbers, dates and data are written once for each
// distinct value; true and false as the layout says; a keyed archive's reference once for
// each use.
bool BinaryWriter::addLeaf(const Value &v, uint32_t &id)
{
    auto unique = [&](auto &table, const auto &key, auto writeObject) {
        if (!copies_.empty()) {
            if (const int entry = layout_.copies.find(v); entry >= 0)
                return useCopy(entry, id, writeObject);
        }
        auto it = table.constFind(key);
        if (it != table.constEnd()) {
            id = *it;
            return true;
        }
        if (!newObject(id))
            return false;
        writeObject();
        table.insert(key, id);
        return true;
    };
    auto put8 = [&](uchar marker, uint64_t bits) {
        char *out = reserve(9);
        *out++ = char(marker);
        putInt(out, bits, 8);
        len_ += 9;
    };
    switch (v.type()) {
    case Value::Type::Nil:
        return fail(PlistError::Unsupported, QStringLiteral("nil cannot be written"));
    case Value::Type::Null:
        return fail(PlistError::Unsupported, QStringLiteral("the null marker cannot be written"));
    case Value::Type::Set:
        return fail(PlistError::Unsupported, QStringLiteral("a set cannot be written"));
    case Value::Type::Bool: {
        const uchar marker = v.toBool() ? 0x09 : 0x08;
        if (!copies_.empty()) {
            if (const int entry = layout_.copies.find(v); entry >= 0)
                return useCopy(entry, id, [&] {
                    *reserve(1) = char(marker);
                    ++len_;
                });
        }
        uint32_t &first = bools_[v.toBool() ? 1 : 0];
        if (first != ~0u && layout_.sharedBooleans) {
            id = first;
            return true;
        }
        // Each use an object of its own; every use refers to the first.
        if (!newObject(id))
            return false;
        *reserve(1) = char(marker);
        ++len_;
        if (first == ~0u)
            first = id;
        id = first;
        return true;
    }
    case Value::Type::Integer: {
        const int64_t i = v.toInt();
        return unique(ints_, i, [&] {
            const int n = i < 0 ? 8 : bytesFor(uint64_t(i));
            char *out = reserve(9);
            *out++ = char(intMarker(n));
            putInt(out, uint64_t(i), n);
            len_ += size_t(1 + n);
        });
    }
    case Value::Type::Real:
    case Value::Type::Date: {
        const double d = v.isReal() ? v.toDouble() : v.toDate().seconds;
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        if (v.isReal())
            return unique(reals_, bits, [&] { put8(0x23, bits); });
        return unique(dates_, bits, [&] { put8(0x33, bits); });
    }
    case Value::Type::Data: {
        const QByteArray &d = *v.dataIf();
        return unique(datas_, d, [&] {
            char *const start = reserve(10 + size_t(d.size()));
            char *out = putMarker(start, 0x4, uint64_t(d.size()));
            std::memcpy(out, d.constData(), size_t(d.size()));
            len_ = base_ + size_t(out + d.size() - buf_);
        });
    }
    case Value::Type::String: {
        const QString &s = *v.stringIf();
        return addString(s, hashChars(reinterpret_cast<const char16_t *>(s.constData()), s.size()), id);
    }
    case Value::Type::Dict: {
        uint64_t uid;
        if (uidOf(v, uid)) {
            if (!newObject(id))
                return false;
            const int n = bytesFor(uid);
            char *out = reserve(1 + size_t(n));
            *out++ = char(0x80 | (n - 1));
            putInt(out, uid, n);
            len_ += size_t(1 + n);
            return true;
        }
        break;
    }
    case Value::Type::Array: break;
    }
    return fail(PlistError::Unsupported, QStringLiteral("a container is not a single object"));
}

bool BinaryWriter::enter(const Value *container, const Dict *dict, size_t count, std::vector<uint32_t> *order,
                         uint32_t &id)
{
    if (frames_.size() >= size_t(PropertyList::kMaxDepth))
        return tooDeep();
    if (!newObject(id))
        return false;
    const size_t refs = dict ? 2 * count : count;
    char *const start = reserve(10 + refs * size_t(refWidth_));
    char *out = putMarker(start, dict ? 0xD : 0xA, count);
    len_ = base_ + size_t(out - buf_);
    Frame f{nullptr, nullptr, nullptr, len_, 0, count, {}};
    len_ += refs * size_t(refWidth_);
    // Until the frame is in place, its references are to come (the keys' written below).
    unfilledFrom_ = f.refsAt;
    unfilledTo_ = len_;
    if (dict) {
        const std::vector<uint32_t> *keyOrder = layout_.keyOrders.isEmpty() ? nullptr : layout_.keyOrders.orderOf(*dict);
        const Dict::Entry *entries = dict->begin();
        for (size_t i = 0; i < count; ++i) {
            const QString &key = entries[keyOrder ? (*keyOrder)[i] : i].first;
            uint32_t keyId;
            if (!addString(key, hashChars(reinterpret_cast<const char16_t *>(key.constData()), key.size()), keyId))
                return false;
            patch(f.refsAt + i * size_t(refWidth_), keyId);
            unfilledFrom_ += size_t(refWidth_);
        }
        f.refsAt += count * size_t(refWidth_);
        f.entries = container ? entries : nullptr;
        f.order = keyOrder ? keyOrder->data() : nullptr;
        if (f.entries && count <= kHashedValues) {
            for (size_t i = 0; i < count; ++i) {
                const QString *s = entries[f.order ? f.order[i] : i].second.stringIf();
                f.hashes[i] = s ? hashChars(reinterpret_cast<const char16_t *>(s->constData()), s->size()) : 0;
                if (s)
                    __builtin_prefetch(&stringSlots_[size_t(f.hashes[i] & 0xFFFFFFFFu) & (slotCount_ - 1)]);
            }
        }
        if (order) {
            if (keyOrder) {
                *order = *keyOrder;
            } else {
                order->resize(count);
                for (size_t i = 0; i < count; ++i)
                    (*order)[i] = uint32_t(i);
            }
        }
    } else if (container) {
        f.elements = container->array().data();
    }
    frames_.push_back(f);
    unfilledFrom_ = unfilledTo_ = 0;
    return true;
}

bool BinaryWriter::nextSlot(size_t &slot)
{
    if (frames_.empty()) {
        if (rootWritten_)
            return fail(PlistError::Unsupported, QStringLiteral("more than one top object"));
        slot = kTopSlot;
    } else {
        Frame &f = frames_.back();
        if (f.next == f.size)
            return fail(PlistError::Unsupported, QStringLiteral("more children than the container holds"));
        slot = f.refsAt + f.next++ * size_t(refWidth_);
    }
    pendingSlot_ = slot;
    return true;
}

void BinaryWriter::fill(size_t slot, uint32_t id)
{
    pendingSlot_ = kTopSlot;
    if (slot != kTopSlot) {
        patch(slot, id);
        return;
    }
    rootId_ = id;
    rootWritten_ = true;
}

bool BinaryWriter::addTree(const Value &top, size_t topSlot)
{
    uint64_t uid;
    uint32_t id;
    if ((!top.isArray() && !top.isDict()) || uidOf(top, uid)) {
        if (!addLeaf(top, id))
            return false;
        fill(topSlot, id);
        return true;
    }
    // Frames from here down belong to this walk.
    const size_t base = frames_.size();
    if (!enter(&top, top.isDict() ? &top.dict() : nullptr, size_t(top.count()), nullptr, id))
        return false;
    fill(topSlot, id);
    while (frames_.size() > base) {
        Frame &f = frames_.back();
        if (f.next == f.size) {
            frames_.pop_back();
            continue;
        }
        const size_t index = f.next++;
        const size_t slot = f.refsAt + index * size_t(refWidth_);
        pendingSlot_ = slot;
        const Value &child = f.entries ? f.entries[f.order ? f.order[index] : index].second : f.elements[index];
        if (!f.entries && index + kElementsAhead < f.size) {
            const Value &ahead = f.elements[index + kElementsAhead];
            if (ahead.isDict() && !ahead.dict().isEmpty())
                __builtin_prefetch(ahead.dict().begin());
        }
        if (f.entries && f.size <= kHashedValues && child.isString()) {
            const QString &s = *child.stringIf();
            if (!addString(s, f.hashes[index], id))
                return false;
        } else if ((child.isArray() || child.isDict()) && !uidOf(child, uid)) {
            if (!enter(&child, child.isDict() ? &child.dict() : nullptr, size_t(child.count()), nullptr, id))
                return false;
        } else if (!addLeaf(child, id)) {
            return false;
        }
        fill(slot, id);
    }
    return true;
}

bool BinaryWriter::addValue(const Value &v)
{
    size_t slot;
    return error_.ok() && nextSlot(slot) && addTree(v, slot);
}

bool BinaryWriter::openDict(const Dict &d, std::vector<uint32_t> *order)
{
    size_t slot;
    uint32_t id;
    if (!error_.ok() || !nextSlot(slot) || !enter(nullptr, &d, size_t(d.size()), order, id))
        return false;
    fill(slot, id);
    return true;
}

bool BinaryWriter::openArray(size_t count)
{
    size_t slot;
    uint32_t id;
    if (!error_.ok() || !nextSlot(slot) || !enter(nullptr, nullptr, count, nullptr, id))
        return false;
    fill(slot, id);
    return true;
}

bool BinaryWriter::close()
{
    if (!error_.ok())
        return false;
    if (frames_.empty() || frames_.back().next != frames_.back().size)
        return fail(PlistError::Unsupported, QStringLiteral("a container closed before all its children came"));
    frames_.pop_back();
    return true;
}

size_t BinaryWriter::objectSize(const uchar *p, int refSize)
{
    const int nibble = p[0] & 0x0F;
    size_t unit;
    switch (p[0] >> 4) {
    case 0x0: return 1;
    case 0x1:
    case 0x2:
    case 0x3: return 1 + (size_t(1) << nibble);
    case 0x8: return 2 + size_t(nibble);
    case 0x6: unit = 2; break;
    case 0xA: unit = size_t(refSize); break;
    case 0xD: unit = 2 * size_t(refSize); break;
    default: unit = 1; break;  // data and ASCII strings
    }
    if (nibble != 0x0F)
        return 1 + unit * size_t(nibble);
    const int n = 1 << (p[1] & 0x0F);
    return 2 + size_t(n) + unit * size_t(readBE(p + 2, n));
}

void BinaryWriter::narrowReferences(int refSize)
{
    // Objects move towards the start as references shrink; each is read before anything
    // is written over it.
    const uchar *b = reinterpret_cast<const uchar *>(buf_);
    size_t w = kHeaderSize;
    size_t object = 0;
    for (size_t r = kHeaderSize; r < len_; ++object) {
        const size_t end = r + objectSize(b + r, kWideRef);
        offsets_[object] = uint32_t(w);
        const uchar type = b[r] >> 4;
        if (type == 0xA || type == 0xD) {
            size_t header = 1;
            if ((b[r] & 0x0F) == 0x0F)
                header = 2 + (size_t(1) << (b[r + 1] & 0x0F));
            std::memmove(buf_ + w, buf_ + r, header);
            w += header;
            r += header;
            for (; r < end; r += kWideRef, w += size_t(refSize))
                putInt(buf_ + w, readBE(b + r, kWideRef), refSize);
        } else {
            std::memmove(buf_ + w, buf_ + r, end - r);
            w += end - r;
        }
        r = end;
    }
    len_ = w;
}

QByteArray BinaryWriter::write(const Value &top, PlistError *error)
{
    begin();
    addValue(top);
    return end(error);
}

void BinaryWriter::begin(bool valuesLetGo, const QByteArray *expected)
{
    useRecent_ = !valuesLetGo;
    expected_ = expected;
    if (expected_) {
        // A window of the output at a time; references as wide as those expected (a file
        // whose count of objects asks for other ones cannot be the same).
        out_.resize(qsizetype(kWindow));
        buf_ = out_.data();
        if (expected_->size() < kHeaderSize + kTrailerSize)
            differ();
        else
            refWidth_ = std::clamp<int>(uchar(expected_->at(expected_->size() - kTrailerSize + 7)), 1, kWideRef);
    } else if (patchSink_) {
        out_.resize(qsizetype(kWindow));
        buf_ = out_.data();
    } else if (layout_.bytes > 0 && layout_.bytes < (qint64(1) << 32)) {
        // A file written back is about as large as the file read (its references four bytes
        // wide until the end): room for that at once spares copying a growing output over
        // and over.
        out_.resize(qsizetype(layout_.bytes + layout_.bytes / 32 + 4096));
        buf_ = out_.data();
    }
    std::memcpy(reserve(8), "bplist00", 8);
    len_ = 8;
}

void BinaryWriter::compareWindow()
{
    if (!error_.ok() || len_ == base_)
        return;
    // The references still to come are those of the open containers' next children on.
    std::vector<std::pair<size_t, size_t>> open;
    const auto stillOpen = [&](size_t from, size_t to) {
        if (from < to && to > base_ && from < len_)
            open.emplace_back(std::max(from, base_), std::min(to, len_));
    };
    stillOpen(unfilledFrom_, unfilledTo_);
    if (pendingSlot_ != kTopSlot)
        stillOpen(pendingSlot_, pendingSlot_ + size_t(refWidth_));
    for (const Frame &f : frames_)
        stillOpen(f.refsAt + f.next * size_t(refWidth_), f.refsAt + f.size * size_t(refWidth_));
    std::sort(open.begin(), open.end());
    const char *expected = expected_->constData();
    const size_t expectedSize = size_t(expected_->size());
    size_t at = base_;
    auto same = [&](size_t from, size_t to) {
        return to <= expectedSize && std::memcmp(buf_ + (from - base_), expected + from, to - from) == 0;
    };
    for (const auto &[from, to] : open) {
        if (from > at && !same(at, from))
            return differ();
        at = std::max(at, to);
    }
    if (at < len_ && !same(at, len_))
        return differ();
    // What the open containers' references will be is compared as each is filled in.
    base_ = len_;
}

void BinaryWriter::sendWindow()
{
    if (!error_.ok() || len_ == base_)
        return;
    if (!pieces_.handOver(out_, qsizetype(len_ - base_)))
        fail(PlistError::Stopped, PlistPieceOutput::refusal());
    // The sink gave back a buffer for the next piece, or none.
    if (size_t(out_.size()) < kWindow)
        out_.resize(qsizetype(kWindow));
    buf_ = out_.data();
    base_ = len_;
}

bool BinaryWriter::sendPatches()
{
    std::sort(patches_.begin(), patches_.end());
    std::vector<char> run;
    for (size_t i = 0; i < patches_.size();) {
        const uint64_t from = patches_[i].first;
        run.clear();
        do {
            run.resize(run.size() + size_t(refWidth_));
            putInt(run.data() + run.size() - size_t(refWidth_), patches_[i].second, refWidth_);
            ++i;
        } while (i < patches_.size() && patches_[i].first == from + run.size());
        if (!(*patchSink_)(qint64(from), run.data(), run.size()))
            return fail(PlistError::Stopped, PlistPieceOutput::refusal());
    }
    patches_.clear();
    return true;
}

QByteArray BinaryWriter::end(PlistError *error)
{
    if (error_.ok() && (!rootWritten_ || !frames_.empty()))
        fail(PlistError::Unsupported, QStringLiteral("the document ended before its containers"));
    if (!error_.ok()) {
        if (error)
            *error = error_;
        return {};
    }
    // The tables are done with: give their memory back before the offset table grows the
    // output.
    stringSlots_ = {};
    recent_ = {};
    sources_ = {};
    const uint64_t n = objects_;
    // References as wide as the count of objects needs, offsets as the offset table's place.
    const int refSize = bytesFor(n);
    if (expected_ && refSize != refWidth_)
        differ();
    else if (refWidth_ == kWideRef && refSize < kWideRef && base_ == 0)
        narrowReferences(refSize);
    const uint64_t tablePos = len_;
    const int offsetSize = bytesFor(tablePos);
    char *out = reserve(n * size_t(offsetSize) + kTrailerSize);
    for (size_t i = 0; i < offsets_.size(); ++i)
        out = putInt(out, offsets_[i], offsetSize);
    offsets_ = {};
    std::memset(out, 0, 6);
    out += 6;
    *out++ = char(offsetSize);
    *out++ = char(refSize);
    out = putInt(out, n, 8);
    out = putInt(out, rootId_, 8);
    out = putInt(out, tablePos, 8);
    len_ = base_ + size_t(out - buf_);
    if (expected_) {
        compareWindow();
        if (error_.ok() && len_ != size_t(expected_->size()))
            differ();
        out_ = QByteArray();
        if (error)
            *error = error_;
        return {};
    }
    if (error)
        *error = PlistError{};
    if (!pieces_.active()) {
        out_.resize(qsizetype(len_));
        out_.squeeze();
        return std::move(out_);
    }
    // The finished output goes as it is, in one piece (or its last one).
    if (!pieces_.handOver(out_, qsizetype(len_ - base_)))
        fail(PlistError::Stopped, PlistPieceOutput::refusal());
    out_ = QByteArray();
    if (error_.ok() && patchSink_)
        sendPatches();
    if (error)
        *error = error_;
    return {};
}

}  // namespace

// ---- The layout learned by the reader

namespace {

uint64_t hashKeys(const QString *const *sorted, size_t count)
{
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ count;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ hashChars(reinterpret_cast<const char16_t *>(sorted[i]->constData()), sorted[i]->size()))
            * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

const QString kKeyOrdersKey = QStringLiteral("keyOrders");
const QString kSharedBooleansKey = QStringLiteral("sharedBooleans");
const QString kBytesKey = QStringLiteral("bytes");
const QString kCopiesKey = QStringLiteral("copies");

}  // namespace

const PlistKeyOrders::KeySet *PlistKeyOrders::find(uint64_t hash, const QString *const *sorted, size_t count) const
{
    auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(hash, uint32_t(0)));
    for (; it != index_.end() && it->first == hash; ++it) {
        const KeySet &set = sets_[it->second];
        if (set.sorted.size() != count)
            continue;
        size_t i = 0;
        while (i < count && set.sorted[i] == *sorted[i])
            ++i;
        if (i == count)
            return &set;
    }
    return nullptr;
}

void PlistKeyOrders::learn(const QString *keys, size_t count)
{
    for (const size_t set : recent_) {
        if (set >= sets_.size())
            continue;
        const std::vector<QString> &before = sets_[set].firstMet;
        if (before.size() == count && std::equal(before.begin(), before.end(), keys))
            return;  // the same keys in the same order as a dictionary before
    }
    std::vector<const QString *> sorted(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = keys + i;
    std::sort(sorted.begin(), sorted.end(), [](const QString *a, const QString *b) { return *a < *b; });
    for (size_t i = 1; i < count; ++i)
        if (*sorted[i] == *sorted[i - 1])
            return;  // a key listed twice: no set of keys
    // For each place in the file, the sorted index of the key there.
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = uint32_t(sorted[i] - keys);
    std::vector<uint32_t> place(count);
    for (size_t i = 0; i < count; ++i)
        place[order[i]] = uint32_t(i);
    const uint64_t hash = hashKeys(sorted.data(), count);
    if (const KeySet *known = find(hash, sorted.data(), count)) {
        if (known->order != place)
            const_cast<KeySet *>(known)->order.clear();  // met in two orders: written sorted
        met(size_t(known - sets_.data()));
        return;
    }
    KeySet set;
    set.sorted.reserve(count);
    for (const QString *k : sorted)
        set.sorted.push_back(*k);
    set.order = std::move(place);
    set.firstMet.assign(keys, keys + count);
    met(sets_.size());
    const auto at = std::upper_bound(index_.begin(), index_.end(), std::make_pair(hash, UINT32_MAX));
    index_.insert(at, {hash, uint32_t(sets_.size())});
    sets_.push_back(std::move(set));
}

void PlistKeyOrders::met(size_t set)
{
    if (std::find(std::begin(recent_), std::end(recent_), set) != std::end(recent_))
        return;
    std::move_backward(std::begin(recent_), std::end(recent_) - 1, std::end(recent_));
    recent_[0] = set;
}

const std::vector<uint32_t> *PlistKeyOrders::orderOf(const Dict &d) const
{
    const size_t count = size_t(d.size());
    if (count < 2)
        return nullptr;
    QVarLengthArray<const QString *, 16> sorted(qsizetype(count), nullptr);
    size_t i = 0;
    for (const Dict::Entry &e : d)
        sorted[qsizetype(i++)] = &e.first;
    const KeySet *set = find(hashKeys(sorted.data(), count), sorted.data(), count);
    return set && !set->order.empty() ? &set->order : nullptr;
}

Value PlistKeyOrders::toValue() const
{
    Array sets;
    for (const KeySet &set : sets_) {
        if (set.order.empty())
            continue;
        Array keys;
        keys.reserve(set.order.size());
        for (uint32_t i : set.order)
            keys.push_back(set.sorted[i]);
        sets.push_back(Value(std::move(keys)));
    }
    return Value(std::move(sets));
}

PlistKeyOrders PlistKeyOrders::fromValue(const Value &value)
{
    PlistKeyOrders orders;
    std::vector<QString> keys;
    for (const Value &set : value.array()) {
        keys.clear();
        for (const Value &key : set.array())
            if (key.isString())
                keys.push_back(key.toString());
        if (keys.size() == size_t(set.count()) && keys.size() > 1)
            orders.learn(keys.data(), keys.size());
    }
    return orders;
}

namespace {

// A number, date or data by type and bits, for finding it among the copies.
QByteArray copyKey(const Value &v)
{
    char type;
    uint64_t bits = 0;
    switch (v.type()) {
    case Value::Type::Bool:
        type = 'B';
        bits = v.toBool() ? 1 : 0;
        break;
    case Value::Type::Integer: {
        type = 'i';
        const int64_t i = v.toInt();
        std::memcpy(&bits, &i, 8);
        break;
    }
    case Value::Type::Real:
    case Value::Type::Date: {
        type = v.isReal() ? 'r' : 'd';
        const double d = v.isReal() ? v.toDouble() : v.toDate().seconds;
        std::memcpy(&bits, &d, 8);
        break;
    }
    case Value::Type::Data: return QByteArray(1, 'b') + *v.dataIf();
    default: return {};
    }
    QByteArray key(1, type);
    key.append(reinterpret_cast<const char *>(&bits), 8);
    return key;
}

}  // namespace

void PlistCopies::add(const Value &value, std::vector<uint32_t> copyOfUse)
{
    if (value.isString()) {
        if (strings_.contains(value.toString()))
            return;
        strings_.insert(value.toString(), int(entries_.size()));
    } else {
        const QByteArray key = copyKey(value);
        if (key.isEmpty() || others_.contains(key))
            return;
        others_.insert(key, int(entries_.size()));
    }
    entries_.emplace_back(value, std::move(copyOfUse));
}

int PlistCopies::find(const QString &s) const
{
    return strings_.value(s, -1);
}

int PlistCopies::find(const Value &v) const
{
    if (v.isString())
        return find(*v.stringIf());
    if (others_.isEmpty())
        return -1;
    return others_.value(copyKey(v), -1);
}

Value PlistCopies::toValue() const
{
    Array all;
    all.reserve(entries_.size());
    for (const auto &[value, uses] : entries_) {
        Array copies;
        copies.reserve(uses.size());
        for (uint32_t copy : uses)
            copies.push_back(Value(int64_t(copy)));
        all.push_back(Value(Array{value, Value(std::move(copies))}));
    }
    return Value(std::move(all));
}

PlistCopies PlistCopies::fromValue(const Value &value)
{
    PlistCopies copies;
    for (const Value &entry : value.array()) {
        std::vector<uint32_t> uses;
        for (const Value &copy : entry.at(1).array())
            uses.push_back(uint32_t(std::clamp<int64_t>(copy.toInt(), 0, UINT32_MAX)));
        copies.add(entry.at(0), std::move(uses));
    }
    return copies;
}

Value PlistBinaryLayout::toValue() const
{
    Dict d;
    if (!keyOrders.isEmpty())
        d.insert(kKeyOrdersKey, keyOrders.toValue());
    if (!copies.isEmpty())
        d.insert(kCopiesKey, copies.toValue());
    d.insert(kSharedBooleansKey, Value(sharedBooleans));
    d.insert(kBytesKey, Value(bytes));
    return Value(std::move(d));
}

PlistBinaryLayout PlistBinaryLayout::fromValue(const Value &value)
{
    PlistBinaryLayout layout;
    layout.sharedBooleans = value[kSharedBooleansKey].toBool();
    layout.keyOrders = PlistKeyOrders::fromValue(value[kKeyOrdersKey]);
    layout.copies = PlistCopies::fromValue(value[kCopiesKey]);
    layout.bytes = std::max<int64_t>(0, value[kBytesKey].toInt());
    return layout;
}

Value PropertyList::readBinaryHandingOverLists(const QByteArray &data, const QString &key, const PlistListSink &sink,
                                               PlistError *error, PlistReadInfo *info)
{
    BinaryReader reader(data, info ? &info->binaryLayout : nullptr, key, sink);
    Value v = reader.read(error);
    if (info && !v.isNil())
        info->format = PlistFormat::Binary;
    return v;
}

Value PropertyList::readBinary(const QByteArray &data, PlistError *error, PlistBinaryLayout *layout)
{
    if (layout)
        *layout = PlistBinaryLayout{};
    BinaryReader reader(data, layout);
    return reader.read(error);
}

struct PlistBinaryStream::Writer : BinaryWriter {
    using BinaryWriter::BinaryWriter;
};

PlistBinaryStream::PlistBinaryStream(const PlistBinaryLayout &layout) : w_(std::make_unique<Writer>(nullptr, layout))
{
    w_->begin(true);
}

PlistBinaryStream::PlistBinaryStream(const PlistPieceSink &sink, const PlistBinaryLayout &layout)
    : sink_(sink), w_(std::make_unique<Writer>(&sink_, layout))
{
    w_->begin(true);
}

PlistBinaryStream::PlistBinaryStream(const PlistPieceSink &sink, const PlistPatchSink &patch,
                                     const PlistBinaryLayout &layout)
    : sink_(sink), patch_(patch), w_(std::make_unique<Writer>(&sink_, layout, &patch_))
{
    w_->begin(true);
}

PlistBinaryStream::PlistBinaryStream(const QByteArray &expected, const PlistBinaryLayout &layout)
    : w_(std::make_unique<Writer>(nullptr, layout))
{
    w_->begin(true, &expected);
}

PlistBinaryStream::~PlistBinaryStream() = default;

bool PlistBinaryStream::value(const Value &value)
{
    return w_->addValue(value);
}

bool PlistBinaryStream::openDict(const Dict &d, std::vector<uint32_t> *order)
{
    return w_->openDict(d, order);
}

bool PlistBinaryStream::openArray(size_t count)
{
    return w_->openArray(count);
}

bool PlistBinaryStream::close()
{
    return w_->close();
}

bool PlistBinaryStream::finish()
{
    PlistError error;
    output_ = w_->end(&error);
    error_ = error;
    return error_.ok();
}

QByteArray PlistBinaryStream::take()
{
    return std::move(output_);
}

const PlistError &PlistBinaryStream::error() const
{
    return error_.ok() ? w_->error() : error_;
}

QByteArray PropertyList::writeBinary(const Value &value, PlistError *error, const PlistBinaryLayout &layout)
{
    BinaryWriter writer(nullptr, layout);
    return writer.write(value, error);
}

bool PropertyList::writeBinary(const Value &value, const PlistPieceSink &sink, PlistError *error,
                               const PlistBinaryLayout &layout)
{
    PlistError local;
    PlistError &e = error ? *error : local;
    BinaryWriter writer(&sink, layout);
    writer.write(value, &e);
    return e.ok();
}

}  // namespace platform
