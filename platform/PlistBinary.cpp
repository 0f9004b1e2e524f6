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
            return fail(PlistError::Malformed, QStringLiteral("unknown marker 0x%1 at %2").arg(marker, 2, 16, QLatin1Char('0')).arg(start), start);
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
                    return fail(PlistError::Malformed, QStringLiteral("dictionary key is not a string at %1").arg(start), start);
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
        return fail(PlistError::Malformed, QStringLiteral("unknown marker 0x%1 at %2").arg(marker, 2, 16, QLatin1Char('0')).arg(start), start);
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
    std::memcpy(&tail, p, bytes);
    h = (h ^ tail) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

class BinaryWriter {
public:
    QByteArray write(const Value &top, PlistError *error);

private:
    enum Kind : uint8_t { KString, KScalar, KContainer };
    struct Object {
        const void *p;  // KString: the characters; otherwise the Value
        uint32_t aux;   // KString: the length; KContainer: first of its references in refs_
        Kind kind;
    };

    bool fail(PlistError::Code code, const QString &message)
    {
        if (error_.ok())
            error_ = PlistError{code, message, -1};
        return false;
    }
    bool add(const Value &v, int depth, uint64_t &id);
    uint64_t addString(QStringView s);
    uint64_t newObject(const void *p, Kind kind, uint64_t aux = 0)
    {
        objects_.push_back(Object{p, uint32_t(aux), kind});
        return objects_.size() - 1;
    }

    char *putMarker(char *out, uchar type, uint64_t count);
    static char *putInt(char *out, uint64_t v, int bytes);
    char *putObject(char *out, const Object &o);

    std::vector<Object> objects_;
    // Object ids: 32 bits, which the object count is checked against.
    std::vector<uint32_t> refs_;
    // Strings by content: open addressing, each slot the object id + 1 (0: empty) and
    // 32 bits of the hash.
    std::vector<uint64_t> stringSlots_ = std::vector<uint64_t>(1024, 0);
    uint64_t stringCount_ = 0;
    QHash<int64_t, uint64_t> ints_;
    QHash<uint64_t, uint64_t> reals_;
    QHash<uint64_t, uint64_t> dates_;
    QHash<QByteArray, uint64_t> datas_;
    uint64_t bools_[2] = {~uint64_t(0), ~uint64_t(0)};
    uint64_t sizeBound_ = 0;  // bytes of the objects at most, references aside
    PlistError error_;
    int refSize_ = 1;
};

uint64_t BinaryWriter::addString(QStringView s)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(s.utf16());
    const uint64_t h = hashChars(chars, s.size());
    const uint64_t tag = h >> 32;
    size_t mask = stringSlots_.size() - 1;
    size_t i = size_t(h) & mask;
    for (;; i = (i + 1) & mask) {
        const uint64_t slot = stringSlots_[i];
        if (slot == 0)
            break;
        if ((slot >> 32) != tag)
            continue;
        const Object &o = objects_[(slot & 0xFFFFFFFFu) - 1];
        if (o.aux == uint64_t(s.size()) && std::memcmp(o.p, chars, size_t(s.size()) * 2) == 0)
            return (slot & 0xFFFFFFFFu) - 1;
    }
    const uint64_t id = newObject(chars, KString, uint64_t(s.size()));
    sizeBound_ += 10 + 2 * uint64_t(s.size());
    stringSlots_[i] = (tag << 32) | (id + 1);
    if (++stringCount_ * 2 > stringSlots_.size()) {
        std::vector<uint64_t> old(stringSlots_.size() * 2, 0);
        old.swap(stringSlots_);
        mask = stringSlots_.size() - 1;
        for (uint64_t slot : old) {
            if (slot == 0)
                continue;
            const uint64_t oh = hashChars(static_cast<const char16_t *>(objects_[(slot & 0xFFFFFFFFu) - 1].p),
                                          qsizetype(objects_[(slot & 0xFFFFFFFFu) - 1].aux));
            size_t j = size_t(oh) & mask;
            while (stringSlots_[j] != 0)
                j = (j + 1) & mask;
            stringSlots_[j] = slot;
        }
    }
    return id;
}

bool BinaryWriter::add(const Value &v, int depth, uint64_t &id)
{
    if (objects_.size() >= 0xFFFFFFFEu || refs_.size() >= 0xFFFFFFFFu)
        return fail(PlistError::Unsupported, QStringLiteral("too many objects"));
    auto unique = [&](auto &table, auto key, uint64_t size) {
        auto it = table.constFind(key);
        if (it != table.constEnd())
            return *it;
        const uint64_t n = newObject(&v, KScalar);
        sizeBound_ += size;
        table.insert(key, n);
        return n;
    };
    switch (v.type()) {
    case Value::Type::Nil:
        return fail(PlistError::Unsupported, QStringLiteral("nil cannot be written"));
    case Value::Type::Null:
        return fail(PlistError::Unsupported, QStringLiteral("the null marker cannot be written"));
    case Value::Type::Set:
        return fail(PlistError::Unsupported, QStringLiteral("a set cannot be written"));
    case Value::Type::Bool: {
        uint64_t &slot = bools_[v.toBool() ? 1 : 0];
        if (slot == ~uint64_t(0)) {
            slot = newObject(&v, KScalar);
            sizeBound_ += 1;
        }
        id = slot;
        return true;
    }
    case Value::Type::Integer: id = unique(ints_, v.toInt(), 9); return true;
    case Value::Type::Real: {
        uint64_t bits;
        const double d = v.toDouble();
        std::memcpy(&bits, &d, 8);
        id = unique(reals_, bits, 9);
        return true;
    }
    case Value::Type::Date: {
        uint64_t bits;
        const double d = v.toDate().seconds;
        std::memcpy(&bits, &d, 8);
        id = unique(dates_, bits, 9);
        return true;
    }
    case Value::Type::Data: {
        const QByteArray d = v.toData();
        id = unique(datas_, d, 10 + uint64_t(d.size()));
        return true;
    }
    case Value::Type::String: {
        // The characters stay alive in the value being written.
        const QString s = v.toString();
        if (uint64_t(s.size()) > 0xFFFFFFFFu)
            return fail(PlistError::Unsupported, QStringLiteral("string too long"));
        id = addString(s);
        return true;
    }
    case Value::Type::Array: {
        if (depth >= PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
        const Array &a = v.array();
        const uint64_t start = refs_.size();
        id = newObject(&v, KContainer, start);
        sizeBound_ += 10;
        refs_.resize(start + a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            uint64_t c;
            if (!add(a[i], depth + 1, c))
                return false;
            refs_[start + i] = uint32_t(c);
        }
        return true;
    }
    case Value::Type::Dict: {
        if (depth >= PropertyList::kMaxDepth)
            return fail(PlistError::TooDeep, QStringLiteral("nesting deeper than %1").arg(PropertyList::kMaxDepth));
        const Dict &d = v.dict();
        const uint64_t n = uint64_t(d.size());
        const uint64_t start = refs_.size();
        id = newObject(&v, KContainer, start);
        sizeBound_ += 10;
        refs_.resize(start + 2 * n);
        uint64_t i = 0;
        for (const auto &[key, value] : d) {
            refs_[start + i] = uint32_t(addString(key));
            uint64_t c;
            if (!add(value, depth + 1, c))
                return false;
            refs_[start + n + i] = uint32_t(c);
            ++i;
        }
        return true;
    }
    }
    return fail(PlistError::Unsupported, QStringLiteral("unknown value type"));
}

char *BinaryWriter::putInt(char *out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    return out + bytes;
}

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

char *BinaryWriter::putObject(char *out, const Object &o)
{
    if (o.kind == KString) {
        const char16_t *u = static_cast<const char16_t *>(o.p);
        const qsizetype n = qsizetype(o.aux);
        char16_t all = 0;
        for (qsizetype i = 0; i < n; ++i)
            all |= u[i];
        if (all < 0x80) {
            out = putMarker(out, 0x5, uint64_t(n));
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(u[i]);
            return out + n;
        }
        out = putMarker(out, 0x6, uint64_t(n));
        qToBigEndian<char16_t>(u, n, out);
        return out + 2 * n;
    }
    const Value &v = *static_cast<const Value *>(o.p);
    switch (v.type()) {
    case Value::Type::Bool: *out++ = char(v.toBool() ? 0x09 : 0x08); break;
    case Value::Type::Integer: {
        const int64_t i = v.toInt();
        const int n = i < 0 ? 8 : bytesFor(uint64_t(i));
        *out++ = char(intMarker(n));
        out = putInt(out, uint64_t(i), n);
        break;
    }
    case Value::Type::Real:
    case Value::Type::Date: {
        const double d = v.isReal() ? v.toDouble() : v.toDate().seconds;
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        *out++ = char(v.isReal() ? 0x23 : 0x33);
        out = putInt(out, bits, 8);
        break;
    }
    case Value::Type::Data: {
        const QByteArray d = v.toData();
        out = putMarker(out, 0x4, uint64_t(d.size()));
        std::memcpy(out, d.constData(), size_t(d.size()));
        out += d.size();
        break;
    }
    case Value::Type::Array:
    case Value::Type::Dict: {
        const bool dict = v.isDict();
        const uint64_t n = dict ? uint64_t(v.dict().size()) : uint64_t(v.array().size());
        out = putMarker(out, dict ? 0xD : 0xA, n);
        const uint32_t *refs = refs_.data() + o.aux;
        const uint64_t total = dict ? 2 * n : n;
        for (uint64_t i = 0; i < total; ++i)
            out = putInt(out, refs[i], refSize_);
        break;
    }
    default: break;  // strings are KString; the rest is refused in add()
    }
    return out;
}

QByteArray BinaryWriter::write(const Value &top, PlistError *error)
{
    uint64_t topId = 0;
    if (!add(top, 0, topId)) {
        if (error)
            *error = error_;
        return {};
    }
    const uint64_t n = objects_.size();
    refSize_ = bytesFor(n - 1);
    const uint64_t bound = kHeaderSize + sizeBound_ + refs_.size() * uint64_t(refSize_) + 8 * n + kTrailerSize;
    QByteArray result;
    result.resize(qsizetype(bound));  // the bytes beyond what is written are never touched
    char *const begin = result.data();
    char *out = begin;
    std::memcpy(out, "bplist00", 8);
    out += 8;
    std::vector<uint64_t> offsets(n);
    for (uint64_t i = 0; i < n; ++i) {
        offsets[i] = uint64_t(out - begin);
        out = putObject(out, objects_[i]);
    }
    const uint64_t tablePos = uint64_t(out - begin);
    const int offsetSize = bytesFor(offsets.back());
    for (uint64_t off : offsets)
        out = putInt(out, off, offsetSize);
    std::memset(out, 0, 6);
    out += 6;
    *out++ = char(offsetSize);
    *out++ = char(refSize_);
    out = putInt(out, n, 8);
    out = putInt(out, topId, 8);
    out = putInt(out, tablePos, 8);
    result.resize(qsizetype(out - begin));
    if (error)
        *error = PlistError{};
    return result;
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
