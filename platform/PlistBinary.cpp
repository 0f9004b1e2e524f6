// Binary property lists ("bplist00"): reader and writer.
//
// Layout: the 8-byte header, the objects, a table of object offsets, and a 32-byte trailer
// (6 unused bytes, offset-table entry size, object-reference size, object count, top
// object, offset-table position; integers big-endian). Each object starts with a marker
// byte: the high nibble its type, the low nibble a size or count (0xF: the count follows
// as an integer object).
#include "platform/PropertyList.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
        const SharedObject &o = shared_[ref];
        if (depth + o.extent.height > PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth),
                        offsetTable_ + ref * uint64_t(offsetSize_));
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
    Value v;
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
                QString k = key.toString();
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
        state_[ref] = Shared;
        shared_.insert(ref, SharedObject{v, extent});
    } else {
        state_[ref] = ReadOnce;
    }
    out = std::move(v);
    return true;
}

// ---- Writer
//
// One pass over the value, children before their container: each object is written as
// it is first met (a string is hashed and copied while it is in the cache), and a
// container once its children have ids. Ids follow the order of writing, so the objects
// lie in id order. References are written four bytes wide and narrowed at the end when
// fewer objects allow.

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
    QByteArray write(const Value &top, PlistError *error);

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

    bool fail(PlistError::Code code, const QString &message)
    {
        if (error_.ok())
            error_ = PlistError{code, message, -1};
        return false;
    }
    bool add(const Value &v, int depth, uint32_t &id);
    bool addString(QStringView s, uint32_t &id);
    bool addContainer(const Value &v, int depth, uint32_t &id);

    // Room for n more bytes; returns where they go.
    char *reserve(size_t n)
    {
        if (len_ + n > size_t(out_.size())) {
            out_.resize(qsizetype(std::max(len_ + n + 4096, size_t(out_.size()) * 2)));
            buf_ = out_.data();
        }
        return buf_ + len_;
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
    // Whether the string object written as id holds these characters.
    bool writtenStringIs(uint32_t id, const char16_t *chars, qsizetype n) const;
    static size_t objectSize(const uchar *p, int refSize);
    // Starts loading what a value refers to (a string's characters, a container).
    static void prefetchTarget(const Value &v)
    {
        if (const QString *s = v.stringIf())
            __builtin_prefetch(s->constData());
        else if (v.isDict())
            __builtin_prefetch(&v.dict());
        else if (v.isArray())
            __builtin_prefetch(&v.array());
    }
    static char *putInt(char *out, uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i) {
            out[i] = char(v & 0xFF);
            v >>= 8;
        }
        return out + bytes;
    }
    static char *putMarker(char *out, uchar type, uint64_t count);
    void narrowReferences(int refSize);

    QByteArray out_;
    char *buf_ = nullptr;
    size_t len_ = 0;
    uint64_t objects_ = 0;
    uint64_t lastOffset_ = 0;
    std::vector<uint32_t> offsets_;  // of each object, by id
    std::vector<uint32_t> children_;  // ids of the children of the containers being written
    // Strings by content: open addressing, each slot the low 32 bits of the hash (which also
    // place it) and the string object's id + 1 (0: empty). The characters are compared with
    // the object already written.
    std::vector<uint64_t> stringSlots_ = std::vector<uint64_t>(1024, 0);
    size_t stringCount_ = 0;
    std::vector<RecentString> recent_ = std::vector<RecentString>(kRecentStrings);
    QHash<int64_t, uint32_t> ints_;
    QHash<uint64_t, uint32_t> reals_;
    QHash<uint64_t, uint32_t> dates_;
    QHash<QByteArray, uint32_t> datas_;
    uint32_t bools_[2] = {~0u, ~0u};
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

bool BinaryWriter::writtenStringIs(uint32_t id, const char16_t *chars, qsizetype n) const
{
    const uchar *p = reinterpret_cast<const uchar *>(buf_) + offsets_[id];
    uint64_t count = p[0] & 0x0F;
    const uchar *body = p + 1;
    if (count == 0x0F) {
        const int bytes = 1 << (p[1] & 0x0F);
        count = readBE(p + 2, bytes);
        body = p + 2 + bytes;
    }
    if (count != uint64_t(n))
        return false;
    if ((p[0] >> 4) == 0x5) {
        for (qsizetype i = 0; i < n; ++i)
            if (chars[i] != body[i])
                return false;
        return true;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (chars[i] != char16_t((body[2 * i] << 8) | body[2 * i + 1]))
            return false;
    return true;
}

bool BinaryWriter::addString(QStringView s, uint32_t &id)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    if (uint64_t(n) > 0xFFFFFFFFu)
        return fail(PlistError::Unsupported, QStringLiteral("string too long"));
    RecentString &recent = recent_[(reinterpret_cast<uintptr_t>(chars) >> 4) & (kRecentStrings - 1)];
    if (recent.chars == chars && recent.size == uint64_t(n) && chars) {
        id = recent.id;
        return true;
    }
    // A slot's tag is the low half of the hash, which also places it: the table is
    // rebuilt from the slots alone.
    const uint64_t tag = hashChars(chars, n) & 0xFFFFFFFFu;
    size_t mask = stringSlots_.size() - 1;
    size_t i = size_t(tag) & mask;
    for (;; i = (i + 1) & mask) {
        const uint64_t slot = stringSlots_[i];
        if (slot == 0)
            break;
        if ((slot >> 32) != tag)
            continue;
        const uint32_t candidate = uint32_t(slot & 0xFFFFFFFFu) - 1;
        if (writtenStringIs(candidate, chars, n)) {
            id = candidate;
            recent = RecentString{chars, uint32_t(n), id};
            return true;
        }
    }
    if (!newObject(id))
        return false;
    recent = RecentString{chars, uint32_t(n), id};
    stringSlots_[i] = (tag << 32) | (uint64_t(id) + 1);
    if (++stringCount_ * 4 > stringSlots_.size() * 3) {
        std::vector<uint64_t> old(stringSlots_.size() * 2, 0);
        old.swap(stringSlots_);
        mask = stringSlots_.size() - 1;
        for (uint64_t slot : old) {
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
        len_ = size_t(body + n - buf_);
    } else {
        *start = char(0x60 | (*start & 0x0F));
        qToBigEndian<char16_t>(chars, n, body);
        len_ = size_t(body + 2 * n - buf_);
    }
    return true;
}

bool BinaryWriter::add(const Value &v, int depth, uint32_t &id)
{
    // Numbers, dates and data: written once for each distinct value.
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
            len_ = size_t(out + d.size() - buf_);
        });
    }
    case Value::Type::String: {
        // The characters stay alive in the value being written.
        return addString(*v.stringIf(), id);
    }
    case Value::Type::Array:
    case Value::Type::Dict: return addContainer(v, depth, id);
    }
    return fail(PlistError::Unsupported, QStringLiteral("unknown value type"));
}

bool BinaryWriter::addContainer(const Value &v, int depth, uint32_t &id)
{
    if (depth >= PropertyList::kMaxDepth)
        return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
    const size_t mark = children_.size();
    uint64_t count;
    if (v.isArray()) {
        const Array &a = v.array();
        count = a.size();
        for (size_t i = 0; i < a.size(); ++i) {
            // The elements' own objects lie elsewhere in memory: asked for a few steps
            // ahead, so that waiting for them overlaps the work on this one.
            if (i + 4 < a.size())
                prefetchTarget(a[i + 4]);
            if (i + 2 < a.size() && a[i + 2].isDict() && !a[i + 2].dict().isEmpty())
                __builtin_prefetch(&*a[i + 2].dict().begin());
            uint32_t c;
            if (!add(a[i], depth + 1, c))
                return false;
            children_.push_back(c);
        }
    } else {
        // All the keys, then all the values (whose strings and containers are asked for
        // from memory all at once first).
        const Dict &d = v.dict();
        count = uint64_t(d.size());
        for (const auto &entry : d) {
            uint32_t c;
            if (!addString(entry.first, c))
                return false;
            children_.push_back(c);
        }
        for (const auto &entry : d)
            prefetchTarget(entry.second);
        for (const auto &entry : d) {
            uint32_t c;
            if (!add(entry.second, depth + 1, c))
                return false;
            children_.push_back(c);
        }
    }
    if (!newObject(id))
        return false;
    const size_t refs = children_.size() - mark;
    char *const start = reserve(10 + refs * kWideRef);
    char *out = putMarker(start, v.isArray() ? 0xA : 0xD, count);
    for (size_t i = mark; i < children_.size(); ++i)
        out = putInt(out, children_[i], kWideRef);
    len_ = size_t(out - buf_);
    children_.resize(mark);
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
    std::memcpy(reserve(8), "bplist00", 8);
    len_ = 8;
    uint32_t topId = 0;
    if (!add(top, 0, topId)) {
        if (error)
            *error = error_;
        return {};
    }
    // The tables are done with: give their memory back before the offset table grows the
    // output.
    stringSlots_ = {};
    recent_ = {};
    const uint64_t n = objects_;
    const int refSize = bytesFor(n - 1);
    if (refSize < kWideRef)
        narrowReferences(refSize);
    const uint64_t tablePos = len_;
    const int offsetSize = bytesFor(lastOffset_);
    char *out = reserve(n * size_t(offsetSize) + kTrailerSize);
    for (const uint32_t offset : offsets_)
        out = putInt(out, offset, offsetSize);
    offsets_ = {};
    std::memset(out, 0, 6);
    out += 6;
    *out++ = char(offsetSize);
    *out++ = char(refSize);
    out = putInt(out, n, 8);
    out = putInt(out, topId, 8);
    out = putInt(out, tablePos, 8);
    out_.resize(qsizetype(out - buf_));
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

QByteArray PropertyList::writeBinary(const Value &value, PlistError *error)
{
    BinaryWriter writer;
    return writer.write(value, error);
}

}  // namespace platform
