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
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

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
    explicit BinaryReader(const QByteArray &data)
        : data_(reinterpret_cast<const uchar *>(data.constData())), size_(uint64_t(data.size()))
    {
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
    bool readObject(uint64_t ref, int depth, Value &out, Extent &extent);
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

    const uchar *data_;
    uint64_t size_;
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
    readObject(top, 0, result, extent);
    return finish();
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

bool BinaryReader::readObject(uint64_t ref, int depth, Value &out, Extent &extent)
{
    switch (state_[ref]) {
    case Shared: {
        const SharedObject &o = *shared_.constFind(ref);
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
        if (marker == 0x00)
            v = Value::null();
        else if (marker == 0x08)
            v = Value(false);
        else if (marker == 0x09)
            v = Value(true);
        else
            return unknownMarker(marker, start);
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
                if (!child(count + i, cv))
                    return false;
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
// One walk over the value in the order of writing, children before their container: each
// object is written as it is first met, and a container once its children have ids. Ids
// follow the order of writing, so the objects lie in id order. References are written four
// bytes wide and narrowed at the end when fewer objects allow.
//
// The walk runs some steps ahead of the writing, and what a step will need from memory (a
// dictionary's entries, a string's characters, its place in the string table) is asked for
// as soon as it is known: waiting for it then overlaps the work on the steps before.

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
    // Eight bytes at a time, multiply and fold: enough to spread keys, URLs and titles.
    const uchar *p = reinterpret_cast<const uchar *>(s);
    size_t bytes = size_t(n) * 2;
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

// Asks for the first bytes at p (up to four cache lines) to be loaded.
inline void prefetchBytes(const void *p, size_t bytes)
{
    const char *c = static_cast<const char *>(p);
    __builtin_prefetch(c);
    for (size_t at = 64; at < std::min<size_t>(bytes, 256); at += 64)
        __builtin_prefetch(c + at);
}

// Starts loading what a value refers to: a string's characters, a container's entries.
void prefetchTarget(const Value &v)
{
    switch (v.type()) {
    case Value::Type::String: {
        const QString &s = *v.stringIf();
        prefetchBytes(s.constData(), size_t(s.size()) * 2);
        break;
    }
    case Value::Type::Dict: {
        const Dict &d = v.dict();
        if (!d.isEmpty())
            prefetchBytes(d.begin(), size_t(d.size()) * sizeof(Dict::Entry));
        break;
    }
    case Value::Type::Array: __builtin_prefetch(&v.array()); break;
    default: break;
    }
}

// A growing array of plain values in blocks of fixed size: what it holds never moves, so
// memory once touched stays where it is (moving large blocks of fresh memory about is
// slow), and only the pages in use are ever touched.
template <typename T>
class BlockArray {
public:
    void push_back(const T &v)
    {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> kBlockBits) == blocks_.size())
            blocks_.emplace_back(new T[kBlock]);
        (*this)[size_++] = v;
    }
    T &operator[](size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    const T &operator[](size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    size_t size() const { return size_; }
    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }

private:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr int kBlockBits = 12;
    static constexpr size_t kBlock = size_t(1) << kBlockBits;
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

class BinaryWriter {
public:
    // With a sink, the output goes to it in pieces once the references are sure to stay four
    // bytes wide (more than 65,536 objects); a smaller output goes to it whole at the end.
    explicit BinaryWriter(const PlistPieceSink *sink = nullptr) : pieces_(sink) {}
    QByteArray write(const Value &top, PlistError *error);

    // The same in steps, for a caller that walks a tree of its own (PlistBinaryStream): the
    // header, then each object as the walk of write() would meet it, then the end. With
    // keepSources, a value given may be freed once written (the strings objects were written
    // from are kept for their characters), and the recent strings are forgotten before each
    // run of values (they are known by where their characters lie, which a string freed may
    // give to another).
    void begin(bool keepSources = false);
    bool addValues(const Value *values, size_t count, int level, std::vector<uint32_t> &ids);
    bool addKey(const QString &key, uint32_t &id);
    bool addContainer(bool isDict, const std::vector<uint32_t> &refs, int level, uint32_t &id);
    QByteArray end(uint32_t topId, PlistError *error);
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

    // One step of the walk: a string (key or value), another value without children, the
    // end of a container (its children all written), or nesting too deep (the last step).
    struct Step {
        enum Kind : uint8_t { String, Scalar, Close, TooDeep };
        const void *item = nullptr;  // the QString of a String step, else the Value
        uint64_t hash = 0;           // a String's, once looked at
        uint64_t count = 0;          // a Close's entries or elements
        uint32_t id = 0;             // a String's object, when the recent strings knew it
        Kind kind = Scalar;
        uint8_t seen = 0;  // a String's: 0 not looked at, 1 hash known, 2 id known
    };
    // A container being walked and which of its children comes next (a dictionary's keys
    // all come before its values).
    struct Frame {
        const Value *container;
        const Dict::Entry *entries;  // a dictionary's
        const Value *elements;       // an array's
        size_t next;
        size_t size;
        bool isDict;
        bool inKeys;
    };
    // Steps between the walk and the writing, and between looking at a string and writing it.
    static constexpr uint64_t kRing = 64;
    static constexpr uint64_t kWalkAhead = 24;
    static constexpr uint64_t kLookAhead = 10;
    // Containers of an array asked for that many elements ahead of the walk.
    static constexpr size_t kElementsAhead = 4;

    bool fail(PlistError::Code code, const QString &message)
    {
        if (error_.ok())
            error_ = PlistError{code, message, -1};
        return false;
    }
    bool add(const Value &v, uint32_t &id);
    bool addString(const QString &s, uint64_t hash, uint32_t &id, bool useRecent = true);
    // A dictionary or array object of count children whose references are at refs.
    bool writeContainer(bool isDict, size_t count, const uint32_t *refs, uint32_t &id);
    bool addTree(const Value &top, uint32_t &topId);
    void enter(const Value &container);
    bool walk(Step &step);
    void lookAt(Step &step);
    bool writeStep(const Step &step);
    bool tooDeep()
    {
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
    }

    // Room for n more bytes; returns where they go.
    char *reserve(size_t n)
    {
        if (len_ - base_ + n > room_)
            grow(n);
        return buf_ + (len_ - base_);
    }
    void grow(size_t n)
    {
        size_t used = len_ - base_;
        if (pieces_.active() && objects_ > kNarrowObjects && used > 0) {
            handOver(used);
            used = 0;
        }
        if (used + n > size_t(out_.size()))
            out_.resize(pieces_.active() && used == 0 ? qsizetype(std::max(n, PlistPieceOutput::kPiece))
                                                      : plistOutputRoom(out_.size(), qsizetype(used + n)));
        buf_ = out_.data();
        // With a sink, back here a piece's worth later, to hand it over once that may be done.
        room_ = pieces_.active() ? std::min(size_t(out_.size()), used + std::max(n, PlistPieceOutput::kPiece))
                                 : size_t(out_.size());
    }
    // The bytes written so far (used of them in the buffer) go to the sink, which gives back a
    // buffer for the next ones.
    void handOver(size_t used)
    {
        base_ = len_;
        if (!pieces_.handOver(out_, qsizetype(used)))
            fail(PlistError::Stopped, PlistPieceOutput::refusal());
        buf_ = out_.data();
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
        lastOffset_ = len_;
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

    // References stay four bytes wide above this many objects.
    static constexpr uint64_t kNarrowObjects = uint64_t(1) << 16;
    PlistPieceOutput pieces_;
    QByteArray out_;
    char *buf_ = nullptr;
    size_t len_ = 0;   // bytes written, from the start of the output
    size_t base_ = 0;  // where in the output buf_ begins (pieces before it went to the sink)
    size_t room_ = 0;  // how far into buf_ the writing goes before grow() is asked
    uint64_t objects_ = 0;
    uint64_t lastOffset_ = 0;
    BlockArray<uint32_t> offsets_;  // of each object, by id
    std::vector<uint32_t> children_;  // ids of the children of the containers being written
    std::vector<Frame> frames_;       // the containers being walked, outermost first
    Step steps_[kRing];
    // Strings by content: open addressing, each slot the low 32 bits of the hash (which also
    // place it) and the string's place in sources_ + 1 (0: empty). The characters are
    // compared with those of the value the string was first written from (still alive in the
    // tree being written): reading them back from far behind in the output is much slower.
    // A table is taken zeroed from the allocator: a large one is fresh memory, zero already,
    // and is not written over once more.
    struct FreeSlots {
        void operator()(uint64_t *p) const { std::free(p); }
    };
    using Slots = std::unique_ptr<uint64_t[], FreeSlots>;
    static Slots zeroedSlots(size_t n)
    {
        auto *p = static_cast<uint64_t *>(std::calloc(n, sizeof(uint64_t)));
        Q_CHECK_PTR(p);
        return Slots(p);
    }
    size_t slotCount_ = 1024;
    Slots stringSlots_ = zeroedSlots(slotCount_);
    size_t stringCount_ = 0;
    struct StringSource {
        const char16_t *chars;
        uint32_t size;
        uint32_t id;
    };
    BlockArray<StringSource> sources_;
    std::vector<RecentString> recent_ = std::vector<RecentString>(kRecentStrings);
    QHash<int64_t, uint32_t> ints_;
    QHash<uint64_t, uint32_t> reals_;
    QHash<uint64_t, uint32_t> dates_;
    QHash<QByteArray, uint32_t> datas_;
    uint32_t bools_[2] = {~0u, ~0u};
    PlistError error_;
    // Written in steps: the nesting level of the value being walked, and (values being let
    // go once written) the strings each string object was first written from, for their
    // characters.
    size_t baseDepth_ = 0;
    bool keepSources_ = false;
    // The characters of each, held by a reference to their block (a QString would take
    // three times the room).
    class KeptStrings {
    public:
        KeptStrings() = default;
        KeptStrings(const KeptStrings &) = delete;
        KeptStrings &operator=(const KeptStrings &) = delete;
        ~KeptStrings() { clear(); }
        void push_back(const QString &s)
        {
            QArrayData *d = const_cast<QString &>(s).data_ptr().d_ptr();
            if (!d)
                return;  // a literal's characters, or raw ones whose owner keeps them
            d->ref();
            blocks_.push_back(d);
        }
        void clear()
        {
            for (size_t i = 0; i < blocks_.size(); ++i)
                if (!blocks_[i]->deref())
                    QTypedArrayData<char16_t>::deallocate(blocks_[i]);
            blocks_.clear();
        }

    private:
        BlockArray<QArrayData *> blocks_;
    } kept_;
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
bool BinaryWriter::addString(const QString &s, uint64_t hash, uint32_t &id, bool useRecent)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    if (uint64_t(n) > 0xFFFFFFFFu)
        return fail(PlistError::Unsupported, QStringLiteral("string too long"));
    RecentString unused;
    RecentString &recent = useRecent ? recentFor(chars) : unused;
    if (recent.chars == chars && recent.size == uint64_t(n)) {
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
        const StringSource &source = sources_[uint32_t(slot & 0xFFFFFFFFu) - 1];
        if (source.size == uint64_t(n) && std::memcmp(source.chars, chars, size_t(n) * 2) == 0) {
            id = source.id;
            recent = RecentString{chars, uint32_t(n), id};
            return true;
        }
    }
    if (!newObject(id))
        return false;
    recent = RecentString{chars, uint32_t(n), id};
    sources_.push_back(StringSource{chars, uint32_t(n), id});
    if (keepSources_)
        kept_.push_back(s);
    stringSlots_[i] = (tag << 32) | uint64_t(sources_.size());
    if (++stringCount_ * 4 > slotCount_ * 3) {
        const Slots old = std::exchange(stringSlots_, zeroedSlots(slotCount_ * 2));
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
    return true;
}

// A value without children: written once for each distinct value.
bool BinaryWriter::add(const Value &v, uint32_t &id)
{
    auto unique = [&](auto &table, const auto &key, auto writeObject) {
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
        uint32_t &slot = bools_[v.toBool() ? 1 : 0];
        if (slot == ~0u) {
            if (!newObject(slot))
                return false;
            *reserve(1) = char(v.toBool() ? 0x09 : 0x08);
            ++len_;
        }
        id = slot;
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
        // The characters stay alive in the value being written.
        const QString &s = *v.stringIf();
        return addString(s, hashChars(reinterpret_cast<const char16_t *>(s.constData()), s.size()), id);
    }
    case Value::Type::Array:
    case Value::Type::Dict: break;
    }
    return fail(PlistError::Unsupported, QStringLiteral("unknown value type"));
}

void BinaryWriter::enter(const Value &container)
{
    Frame f{&container, nullptr, nullptr, 0, 0, container.isDict(), false};
    if (f.isDict) {
        const Dict &d = container.dict();
        f.entries = d.begin();
        f.size = size_t(d.size());
        f.inKeys = true;
        // The values are walked after all the keys: their strings and containers are
        // asked for now.
        for (size_t i = 0; i < std::min<size_t>(f.size, 16); ++i)
            prefetchTarget(f.entries[i].second);
    } else {
        const Array &a = container.array();
        f.elements = a.data();
        f.size = a.size();
        for (size_t i = 0; i < std::min(f.size, kElementsAhead); ++i)
            prefetchTarget(f.elements[i]);
    }
    frames_.push_back(f);
}

bool BinaryWriter::walk(Step &step)
{
    while (!frames_.empty()) {
        Frame &f = frames_.back();
        if (f.inKeys) {
            if (f.next < f.size) {
                const QString &key = f.entries[f.next++].first;
                __builtin_prefetch(key.constData());
                step = Step{};
                step.kind = Step::String;
                step.item = &key;
                return true;
            }
            f.inKeys = false;
            f.next = 0;
        }
        if (f.next == f.size) {
            step = Step{};
            step.kind = Step::Close;
            step.item = f.container;
            step.count = f.size;
            frames_.pop_back();
            return true;
        }
        const size_t index = f.next++;
        const Value &child = f.isDict ? f.entries[index].second : f.elements[index];
        if (f.isDict) {
            if (index + 16 < f.size)
                prefetchTarget(f.entries[index + 16].second);
        } else if (index + kElementsAhead < f.size) {
            prefetchTarget(f.elements[index + kElementsAhead]);
        }
        step = Step{};
        switch (child.type()) {
        case Value::Type::Array:
        case Value::Type::Dict:
            if (baseDepth_ + frames_.size() >= size_t(PropertyList::kMaxDepth)) {
                frames_.clear();
                step.kind = Step::TooDeep;
                return true;
            }
            enter(child);
            continue;
        case Value::Type::String:
            step.kind = Step::String;
            step.item = child.stringIf();
            return true;
        default:
            step.kind = Step::Scalar;
            step.item = &child;
            return true;
        }
    }
    return false;
}

void BinaryWriter::lookAt(Step &step)
{
    if (step.kind != Step::String)
        return;
    const QString &s = *static_cast<const QString *>(step.item);
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.constData());
    const RecentString &recent = recentFor(chars);
    if (recent.chars == chars && recent.size == uint64_t(s.size())) {
        step.id = recent.id;
        step.seen = 2;
        return;
    }
    step.hash = hashChars(chars, s.size());
    step.seen = 1;
    __builtin_prefetch(&stringSlots_[size_t(step.hash) & (slotCount_ - 1)]);
}

bool BinaryWriter::writeStep(const Step &step)
{
    uint32_t id;
    switch (step.kind) {
    case Step::String:
        if (step.seen == 2) {
            id = step.id;
        } else if (!addString(*static_cast<const QString *>(step.item), step.hash, id)) {
            return false;
        }
        break;
    case Step::Scalar:
        if (!add(*static_cast<const Value *>(step.item), id))
            return false;
        break;
    case Step::Close: {
        const bool isDict = static_cast<const Value *>(step.item)->isDict();
        const size_t mark = children_.size() - size_t(step.count) * (isDict ? 2 : 1);
        if (!writeContainer(isDict, size_t(step.count), children_.data() + mark, id))
            return false;
        children_.resize(mark);
        break;
    }
    case Step::TooDeep: return tooDeep();
    }
    children_.push_back(id);
    return true;
}

bool BinaryWriter::writeContainer(bool isDict, size_t count, const uint32_t *refs, uint32_t &id)
{
    const size_t n = count * (isDict ? 2 : 1);
    if (!newObject(id))
        return false;
    char *const start = reserve(10 + n * kWideRef);
    char *out = putMarker(start, isDict ? 0xD : 0xA, count);
    for (size_t i = 0; i < n; ++i)
        qToBigEndian(refs[i], out + i * kWideRef);
    len_ = base_ + size_t(out + n * kWideRef - buf_);
    return true;
}

bool BinaryWriter::addTree(const Value &top, uint32_t &topId)
{
    if (!top.isArray() && !top.isDict())
        return add(top, topId);
    frames_.reserve(size_t(PropertyList::kMaxDepth) + 1);
    enter(top);
    // Steps [written, looked) have been looked at, [looked, walked) not yet.
    uint64_t walked = 0;
    uint64_t looked = 0;
    uint64_t written = 0;
    bool more = true;
    for (;;) {
        while (more && walked - written < kWalkAhead) {
            more = walk(steps_[walked % kRing]);
            if (more)
                ++walked;
        }
        while (looked < walked && looked - written < kLookAhead)
            lookAt(steps_[looked++ % kRing]);
        if (written == walked)
            break;
        if (!writeStep(steps_[written++ % kRing]) || pieces_.refused())
            return false;
    }
    topId = children_.back();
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
        lastOffset_ = w;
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
    uint32_t topId = 0;
    if (!addTree(top, topId)) {
        if (error)
            *error = error_;
        return {};
    }
    return end(topId, error);
}

void BinaryWriter::begin(bool keepSources)
{
    keepSources_ = keepSources;
    std::memcpy(reserve(8), "bplist00", 8);
    len_ = 8;
}

bool BinaryWriter::addValues(const Value *values, size_t count, int level, std::vector<uint32_t> &ids)
{
    // What the recent strings point at may have been let go since the last values.
    std::fill(recent_.begin(), recent_.end(), RecentString{});
    for (size_t i = 0; i < count; ++i) {
        if (!error_.ok())
            return false;
        const Value &v = values[i];
        uint32_t id;
        if (v.isString()) {
            const QString &s = *v.stringIf();
            if (!addString(s, hashChars(reinterpret_cast<const char16_t *>(s.constData()), s.size()), id))
                return false;
        } else if (!v.isArray() && !v.isDict()) {
            if (!add(v, id))
                return false;
        } else {
            if (level >= PropertyList::kMaxDepth && level > 0)
                return tooDeep();
            baseDepth_ = size_t(level);
            const bool ok = addTree(v, id);
            baseDepth_ = 0;
            if (!ok)
                return false;
            children_.pop_back();
        }
        ids.push_back(id);
    }
    return error_.ok();
}

bool BinaryWriter::addKey(const QString &key, uint32_t &id)
{
    if (!error_.ok())
        return false;
    return addString(key, hashChars(reinterpret_cast<const char16_t *>(key.constData()), key.size()), id, false);
}

bool BinaryWriter::addContainer(bool isDict, const std::vector<uint32_t> &refs, int level, uint32_t &id)
{
    if (!error_.ok())
        return false;
    if (level >= PropertyList::kMaxDepth && level > 0)
        return tooDeep();
    return writeContainer(isDict, isDict ? refs.size() / 2 : refs.size(), refs.data(), id) && error_.ok();
}

QByteArray BinaryWriter::end(uint32_t topId, PlistError *error)
{
    if (!error_.ok()) {
        if (error)
            *error = error_;
        return {};
    }
    // The tables are done with: give their memory back before the offset table grows the
    // output.
    stringSlots_.reset();
    recent_ = {};
    sources_.clear();
    kept_.clear();
    const uint64_t n = objects_;
    const int refSize = bytesFor(n - 1);
    if (refSize < kWideRef)
        narrowReferences(refSize);
    const uint64_t tablePos = len_;
    const int offsetSize = bytesFor(lastOffset_);
    char *out = reserve(n * size_t(offsetSize) + kTrailerSize);
    for (size_t i = 0; i < offsets_.size(); ++i)
        out = putInt(out, offsets_[i], offsetSize);
    offsets_.clear();
    std::memset(out, 0, 6);
    out += 6;
    *out++ = char(offsetSize);
    *out++ = char(refSize);
    out = putInt(out, n, 8);
    out = putInt(out, topId, 8);
    out = putInt(out, tablePos, 8);
    if (pieces_.active()) {
        handOver(size_t(out - buf_));
        if (error)
            *error = error_;
        return {};
    }
    out_.resize(qsizetype(out - buf_));
    out_.squeeze();
    if (error)
        *error = PlistError{};
    return std::move(out_);
}

}  // namespace

Value PropertyList::readBinary(const QByteArray &data, PlistError *error)
{
    BinaryReader reader(data);
    return reader.read(error);
}

struct PlistBinaryStream::Writer : BinaryWriter {
    using BinaryWriter::BinaryWriter;
};

PlistBinaryStream::PlistBinaryStream() : w_(std::make_unique<Writer>())
{
    w_->begin(true);
}

PlistBinaryStream::PlistBinaryStream(const PlistPieceSink &sink) : sink_(sink), w_(std::make_unique<Writer>(&sink_))
{
    w_->begin(true);
}

PlistBinaryStream::~PlistBinaryStream() = default;

bool PlistBinaryStream::values(const Value *values, size_t count, int level, std::vector<Id> *ids)
{
    return w_->addValues(values, count, level, *ids);
}

bool PlistBinaryStream::key(const QString &key, Id *id)
{
    return w_->addKey(key, *id);
}

bool PlistBinaryStream::container(Value::Type type, const std::vector<Id> &refs, int level, Id *id)
{
    return w_->addContainer(type == Value::Type::Dict, refs, level, *id);
}

bool PlistBinaryStream::finish(Id top)
{
    PlistError error;
    output_ = w_->end(top, &error);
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

QByteArray PropertyList::writeBinary(const Value &value, PlistError *error)
{
    BinaryWriter writer;
    return writer.write(value, error);
}

bool PropertyList::writeBinary(const Value &value, const PlistPieceSink &sink, PlistError *error)
{
    PlistError local;
    PlistError &e = error ? *error : local;
    BinaryWriter writer(&sink);
    writer.write(value, &e);
    return e.ok();
}

}  // namespace platform
