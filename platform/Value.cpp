/*
 * Implements the conversions, container access, comparison and log text of Value, and the sorted
 * copy-on-write storage of Dict. Typed reads look at which alternative the variant holds and fall
 * back to a neutral result or a shared empty object. Arrays and sets sit behind a shared_ptr that
 * detached separates before a write; a Dict has its own counted block, separated by
 * detachWithRoom. Dict writes find a position first, keep it as an index because detaching moves
 * the entries, and then change the block. insert and append keep keys sorted and unique, which
 * findKey, lookUpSorted and equality rely on.
 */
#include "platform/Value.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <memory>
#include <new>
#include <cstring>

namespace platform {

namespace {
// Accessors that return a reference need an object to refer to when there is nothing stored. These
// serve all such calls, so the address of a result says nothing about where it came from.
const Array kEmptyArray;
const Dict kEmptyDict;
const StringSet kEmptySet;
const Value kNil;

// Numbers compare by value across bool, integer and real; not-a-number equals itself, as a
// value read equals the same value read again.
bool numbersEqual(const Value &a, const Value &b)
{
    if (a.isReal() || b.isReal()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Without a real on either side the comparison stays in 64-bit integers: 9007199254740993 and
    // 9007199254740992 differ here, but would be equal as doubles.
    return a.toInt() == b.toInt();
}
}  // namespace

Date Date::now()
{
    return fromUnix(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

Value::Value(Value &&other) noexcept = default;
Value &Value::operator=(Value &&other) noexcept = default;

// Arrays and sets are copied once into a shared_ptr, which later copies of the Value share. A Dict
// goes into the variant directly, since copying it only shares its block.
Value::Value(const Array &a) : v_(std::make_shared<Array>(a)) {}
Value::Value(Array &&a) : v_(std::make_shared<Array>(std::move(a))) {}
Value::Value(const Dict &d) : v_(d) {}
Value::Value(Dict &&d) : v_(std::move(d)) {}
Value::Value(const StringSet &s) : v_(std::make_shared<StringSet>(s)) {}

const Value &Value::nil()
{
    return kNil;
}

bool Value::toBool() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0.0;
    case Type::String: {
        const QString &s = std::get<QString>(v_);
        const QString t = s.trimmed();
        if (t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
            return true;
        // Other text counts only if all of it is a whole number: " 2 " is true, while "0", "1.5"
        // and "2x" are false.
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        return ok && n != 0;
    }
    default: return false;
    }
}

int64_t Value::toInt() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(v_);
    case Type::Real: {
        const double d = std::get<double>(v_);
        if (!std::isfinite(d))
            return 0;
        // The bound is 2^63, one above INT64_MAX, which a double cannot hold exactly. Converting a
        // double outside the integer range is undefined behaviour, so both ends are clamped before
        // the cast.
        if (d >= 9.2233720368547758e18)
            return INT64_MAX;
        if (d <= -9.2233720368547758e18)
            return INT64_MIN;
        return int64_t(d);
    }
    case Type::String: {
        bool ok = false;
        const QString t = std::get<QString>(v_).trimmed();
        // Integer parsing comes first because a detour through double would lose digits of large
        // numbers. Text that fails is tried as a real and takes the clamps above: "2.9" gives 2,
        // "1e30" gives INT64_MAX.
        const long long n = t.toLongLong(&ok);
        if (ok)
            return n;
        const double d = t.toDouble(&ok);
        return ok ? Value(d).toInt() : 0;
    }
    default: return 0;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer: return double(std::get<int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    // A date reads as its seconds since 2001 here, whereas toInt gives 0 for it.
    case Type::Date: return std::get<Date>(v_).seconds;
    case Type::String: {
        bool ok = false;
        const double d = std::get<QString>(v_).trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default: return 0.0;
    }
}

QString Value::toString() const
{
    if (const QString *s = std::get_if<QString>(&v_))
        return *s;
    return {};
}

Date Value::toDate() const
{
    if (const Date *d = std::get_if<Date>(&v_))
        return *d;
    // The neutral date has 0 seconds, which is also the valid moment 2001-01-01 00:00:00 UTC; only
    // isDate tells the two apart.
    return {};
}

QByteArray Value::toData() const
{
    if (const QByteArray *d = std::get_if<QByteArray>(&v_))
        return *d;
    return {};
}

const Array &Value::array() const
{
    if (auto *p = std::get_if<std::shared_ptr<Array>>(&v_))
        return **p;
    return kEmptyArray;
}

const Dict &Value::dict() const
{
    if (auto *p = std::get_if<Dict>(&v_))
        return *p;
    return kEmptyDict;
}

const StringSet &Value::set() const
{
    if (auto *p = std::get_if<std::shared_ptr<StringSet>>(&v_))
        return **p;
    return kEmptySet;
}

// Gives p a container of its own when other Values share it. The reference returned does not
// follow later sharing: if the Value is copied afterwards, a write through the old reference
// reaches both, so call the mutable accessor again after copying.
template <typename T>
static T &detached(std::shared_ptr<T> &p)
{
    if (p.use_count() > 1)
        p = std::make_shared<T>(*p);
    return *p;
}

Array &Value::mutableArray()
{
    if (auto *p = std::get_if<std::shared_ptr<Array>>(&v_))
        return detached(*p);
    // Whatever the Value held before is dropped: a string becomes an empty array.
    v_ = std::make_shared<Array>();
    return *std::get<std::shared_ptr<Array>>(v_);
}

Dict &Value::mutableDict()
{
    // The dictionary detaches itself on its first write.
    if (auto *p = std::get_if<Dict>(&v_))
        return *p;
    v_ = Dict();
    return std::get<Dict>(v_);
}

StringSet &Value::mutableSet()
{
    if (auto *p = std::get_if<std::shared_ptr<StringSet>>(&v_))
        return detached(*p);
    v_ = std::make_shared<StringSet>();
    return *std::get<std::shared_ptr<StringSet>>(v_);
}

// A miss gives nil, which can be indexed again, so nested lookups such as v["a"]["b"] need no
// check at each level.
const Value &Value::operator[](const QString &key) const
{
    if (auto *p = std::get_if<Dict>(&v_))
        return p->value(key);
    return kNil;
}

const Value &Value::at(qsizetype index) const
{
    if (auto *p = std::get_if<std::shared_ptr<Array>>(&v_)) {
        if (index >= 0 && size_t(index) < (*p)->size())
            return (**p)[size_t(index)];
    }
    return kNil;
}

qsizetype Value::count() const
{
    switch (type()) {
    case Type::Array: return qsizetype(array().size());
    case Type::Dict: return dict().size();
    case Type::Set: return set().size();
    default: return 0;
    }
}

bool Value::operator==(const Value &other) const
{
    const Type a = type(), b = other.type();
    // Numbers are compared before the types are, since true, 1 and 1.0 have different types but
    // are equal.
    if (isNumber() && other.isNumber())
        return numbersEqual(*this, other);
    if (a != b)
        return false;
    switch (a) {
    case Type::Nil:
    case Type::Null: return true;
    case Type::String: return std::get<QString>(v_) == std::get<QString>(other.v_);
    case Type::Date: return std::get<Date>(v_) == std::get<Date>(other.v_);
    case Type::Data: return std::get<QByteArray>(v_) == std::get<QByteArray>(other.v_);
    case Type::Array: {
        const auto &pa = std::get<std::shared_ptr<Array>>(v_);
        const auto &pb = std::get<std::shared_ptr<Array>>(other.v_);
        // The same container needs no walk. The shortcut agrees with the deep comparison because a
        // value equals itself, not-a-number included.
        return pa == pb || *pa == *pb;
    }
    case Type::Dict: return std::get<Dict>(v_) == std::get<Dict>(other.v_);
    case Type::Set: {
        const auto &pa = std::get<std::shared_ptr<StringSet>>(v_);
        const auto &pb = std::get<std::shared_ptr<StringSet>>(other.v_);
        return pa == pb || *pa == *pb;
    }
    default: return false;
    }
}

QString Value::debugDescription() const
{
    switch (type()) {
    case Type::Nil: return QStringLiteral("nil");
    case Type::Null: return QStringLiteral("<null>");
    case Type::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer: return QString::number(toInt());
    // Seventeen significant digits tell any two different doubles apart, at the price of 0.1
    // printing as 0.10000000000000001.
    case Type::Real: return QString::number(toDouble(), 'g', 17);
    case Type::String: return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Date: {
        // Rounding down rather than toward zero keeps times before 1970 in the right millisecond:
        // -0.0005 s becomes -1 ms, shown as 23:59:59.999 of the day before.
        const double unix = toDate().toUnix();
        return QStringLiteral("date(") + QDateTime::fromMSecsSinceEpoch(qint64(std::floor(unix * 1000.0)), Qt::UTC)
                                             .toString(Qt::ISODateWithMs)
            + QLatin1Char(')');
    }
    case Type::Data: return QStringLiteral("<") + QString::fromLatin1(toData().toHex()) + QStringLiteral(">");
    case Type::Array: {
        QStringList parts;
        for (const Value &v : array())
            parts << v.debugDescription();
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    case Type::Dict: {
        QStringList parts;
        for (const auto &[k, v] : dict())
            parts << k + QStringLiteral(" = ") + v.debugDescription();
        return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
    }
    case Type::Set: {
        QStringList members(set().begin(), set().end());
        // A QSet has no fixed order, so the members are sorted to give equal sets the same text.
        members.sort();
        return QStringLiteral("set(") + members.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    }
    return {};
}

// ---- Dict

namespace {
// Tests equality only, cheapest check first: length, shared characters, then bytes. Ordering must
// use compareKeys, as byte order differs from code-unit order on little-endian machines.
inline bool sameKey(const QString &a, const QString &b)
{
    return a.size() == b.size()
        && (a.constData() == b.constData()
            || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(char16_t)) == 0);
}

bool keyLess(const Dict::Entry &e, const QString &key)
{
    return compareKeys(e.first, key) < 0;
}

// Up to this many entries a straight scan for an equal key beats a binary search.
constexpr size_t kScanLimit = 12;

// Returns the entry with exactly this key, or end. With 12 entries it scans; from 13 on it uses
// lower_bound, which needs the entries sorted by compareKeys and may stop at a larger key, hence
// the final check.
template <typename It>
It findKey(It begin, It end, const QString &key)
{
    if (size_t(end - begin) <= kScanLimit) {
        for (It it = begin; it != end; ++it)
            if (sameKey(it->first, key))
                return it;
        return end;
    }
    It it = std::lower_bound(begin, end, key, keyLess);
    if (it != end && sameKey(it->first, key))
        return it;
    return end;
}
}  // namespace

// Going through insert lets the list be unsorted and repeat keys: the last value wins, and a nil
// removes an earlier entry.
Dict::Dict(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        insert(e.first, e.second);
}

void Dict::Block::destroy(Block *b)
{
    // The entries start right behind the header. Only the first size slots hold objects; the rest
    // up to capacity is raw memory and must not be destroyed.
    Entry *e = reinterpret_cast<Entry *>(b + 1);
    std::destroy(e, e + b->size);
    b->~Block();
    std::free(b);
}

void Dict::detachWithRoom(size_t n)
{
    if (b_ && !b_.isShared() && b_->capacity >= n)
        return;
    const size_t size = b_ ? b_->size : 0;
    // Never smaller than the present size, so a call with 0 means "make it mine" and copies a
    // shared block without spare room.
    const size_t capacity = std::max(n, size);
    void *memory = std::malloc(sizeof(Block) + capacity * sizeof(Entry));
    if (!memory)
        throw std::bad_alloc();
    Block *fresh = new (memory) Block{{1}, uint32_t(size), uint32_t(capacity), 0};
    Entry *to = reinterpret_cast<Entry *>(fresh + 1);
    if (b_) {
        Entry *from = reinterpret_cast<Entry *>(b_.get() + 1);
        // Entries may be moved out only when no other dictionary uses the old block; otherwise
        // they are copied and the others keep theirs.
        if (!b_.isShared())
            std::uninitialized_move(from, from + size, to);
        else
            std::uninitialized_copy(from, from + size, to);
    }
    b_.reset(fresh);
}

Dict::iterator Dict::begin()
{
    if (!b_)
        return nullptr;
    detachWithRoom(0);
    return reinterpret_cast<Entry *>(b_.get() + 1);
}

Dict::iterator Dict::end()
{
    // begin may replace the block, so it runs before the size is read. In a begin/end pair the
    // second call finds the block already unshared, and both pointers belong to the same one.
    Entry *first = begin();
    return first ? first + b_->size : nullptr;
}

Dict::Entry *Dict::emplaceAt(size_t index, QString key, Value &&value)
{
    const size_t size = b_ ? b_->size : 0;
    // A shared block with spare room is copied at its present capacity; a full one doubles, so
    // capacities grow 2, 4, 8 and appending stays cheap on average.
    if (!b_ || b_->capacity == size || b_.isShared())
        detachWithRoom(size < (b_ ? b_->capacity : 0) ? b_->capacity : std::max<size_t>(2, size * 2));
    Entry *e = reinterpret_cast<Entry *>(b_.get() + 1);
    if (index == size) {
        new (e + size) Entry(std::move(key), std::move(value));
    } else {
        // The slot past the end is raw memory, so the last entry is constructed there while the
        // others are move-assigned. With 3 entries and index 1, entry 2 goes to slot 3, entry 1 to
        // slot 2, and slot 1 takes the new one.
        new (e + size) Entry(std::move(e[size - 1]));
        std::move_backward(e + index, e + size - 1, e + size);
        e[index] = Entry(std::move(key), std::move(value));
    }
    ++b_->size;
    return e + index;
}

void Dict::eraseAt(size_t index)
{
    detachWithRoom(0);
    Entry *e = reinterpret_cast<Entry *>(b_.get() + 1);
    // Closes the gap by shifting later entries down one, which leaves a moved-from entry in the
    // last slot to destroy. The index must be below size.
    std::move(e + index + 1, e + b_->size, e + index);
    std::destroy_at(e + b_->size - 1);
    --b_->size;
}

void Dict::clear()
{
    b_.reset();
}

void Dict::reserve(qsizetype n)
{
    if (n > size())
        detachWithRoom(size_t(n));
}

bool Dict::operator==(const Dict &other) const
{
    // Sorted unique keys let entries be compared pairwise, whatever order they were inserted in.
    // The sizes must match first, because std::equal reads as many entries from other as this one
    // has.
    return b_.get() == other.b_.get() || (size() == other.size() && std::equal(begin(), end(), other.begin()));
}

Dict::const_iterator Dict::find(const QString &key) const
{
    return findKey(begin(), end(), key);
}

const Value &Dict::value(const QString &key) const
{
    const_iterator it = find(key);
    return it == end() ? kNil : it->second;
}

Value *Dict::find_value(const QString &key)
{
    const_iterator it = find(key);
    // The const end is needed: the non-const one may detach and return a pointer into a new block,
    // which could not be compared with it.
    if (it == std::as_const(*this).end())
        return nullptr;
    // begin may move the entries to another block, so the position is kept as an index. Storing
    // nil through the returned pointer keeps the entry, unlike insert.
    const size_t index = size_t(it - entries());
    return &(begin()[index].second);  // made this dictionary's own first
}

void Dict::lookUpSorted(const QString *const *keys, const Value **found, size_t n) const
{
#ifndef QT_NO_DEBUG
    for (size_t i = 1; i < n; ++i)
        Q_ASSERT_X(compareKeys(*keys[i - 1], *keys[i]) < 0, "Dict::lookUpSorted", "keys out of order");
#endif
    // Keys and entries advance together like a merge. With keys a, c and entries b, c: a sorts
    // before b and gets null, c waits past b, then matches.
    size_t next = 0;
    for (const Entry &e : *this) {
        int order = -1;
        while (next < n && (order = compareKeys(*keys[next], e.first)) < 0)
            found[next++] = nullptr;
        if (next == n)
            return;
        if (order == 0)
            found[next++] = &e.second;
    }
    while (next < n)
        found[next++] = nullptr;
}

void Dict::insert(const QString &key, const Value &value)
{
    // The copy is made before any entry moves, so value may refer to an entry of this same
    // dictionary.
    insert(key, Value(value));
}

void Dict::insert(const QString &key, Value &&value)
{
    const_iterator it = find(key);
    if (it != std::as_const(*this).end()) {
        const size_t index = size_t(it - entries());
        if (value.isNil())
            eraseAt(index);
        else
            begin()[index].second = std::move(value);
        return;
    }
    // Setting nil for an absent key returns before any detach, so a shared block stays shared.
    if (value.isNil())
        return;
    const const_iterator first = entries(), last = std::as_const(*this).end();
    // A key beyond the last one goes straight to the end; otherwise lower_bound finds the first
    // larger key, whose place the new entry takes.
    if (first == last || compareKeys((last - 1)->first, key) < 0)
        emplaceAt(size_t(last - first), key, std::move(value));
    else
        emplaceAt(size_t(std::lower_bound(first, last, key, keyLess) - first), key, std::move(value));
}

void Dict::append(QString &&key, Value &&value)
{
    if (value.isNil()) {
        remove(key);
        return;
    }
    const size_t n = size_t(size());
    // A key above the last one cannot be present yet, so no lookup is needed. Equal or smaller
    // keys go to insert, which replaces or places them.
    if (n == 0 || compareKeys(entries()[n - 1].first, key) < 0) {
        emplaceAt(n, std::move(key), std::move(value));
        return;
    }
    insert(key, std::move(value));
}

bool Dict::remove(const QString &key)
{
    const_iterator it = find(key);
    if (it == std::as_const(*this).end())
        return false;
    eraseAt(size_t(it - entries()));
    return true;
}

QStringList Dict::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const Entry &e : *this)
        out << e.first;
    return out;
}

}  // namespace platform
