#include "platform/Value.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
const Array kEmptyArray;
const Dict kEmptyDict;
const StringSet kEmptySet;
const Value kNil;

// Numbers compare by value across bool, integer and real.
bool numbersEqual(const Value &a, const Value &b)
{
    if (a.isReal() || b.isReal())
        return a.toDouble() == b.toDouble();
    return a.toInt() == b.toInt();
}
}  // namespace

Date Date::now()
{
    return fromUnix(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

Value::Value(const Array &a) : v_(std::make_shared<Array>(a)) {}
Value::Value(Array &&a) : v_(std::make_shared<Array>(std::move(a))) {}
Value::Value(const Dict &d) : v_(std::make_shared<Dict>(d)) {}
Value::Value(Dict &&d) : v_(std::make_shared<Dict>(std::move(d))) {}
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
        if (d >= 9.2233720368547758e18)
            return INT64_MAX;
        if (d <= -9.2233720368547758e18)
            return INT64_MIN;
        return int64_t(d);
    }
    case Type::String: {
        bool ok = false;
        const QString t = std::get<QString>(v_).trimmed();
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
    if (auto *p = std::get_if<std::shared_ptr<Dict>>(&v_))
        return **p;
    return kEmptyDict;
}

const StringSet &Value::set() const
{
    if (auto *p = std::get_if<std::shared_ptr<StringSet>>(&v_))
        return **p;
    return kEmptySet;
}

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
    v_ = std::make_shared<Array>();
    return *std::get<std::shared_ptr<Array>>(v_);
}

Dict &Value::mutableDict()
{
    if (auto *p = std::get_if<std::shared_ptr<Dict>>(&v_))
        return detached(*p);
    v_ = std::make_shared<Dict>();
    return *std::get<std::shared_ptr<Dict>>(v_);
}

StringSet &Value::mutableSet()
{
    if (auto *p = std::get_if<std::shared_ptr<StringSet>>(&v_))
        return detached(*p);
    v_ = std::make_shared<StringSet>();
    return *std::get<std::shared_ptr<StringSet>>(v_);
}

const Value &Value::operator[](const QString &key) const
{
    if (auto *p = std::get_if<std::shared_ptr<Dict>>(&v_))
        return (*p)->value(key);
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
        return pa == pb || *pa == *pb;
    }
    case Type::Dict: {
        const auto &pa = std::get<std::shared_ptr<Dict>>(v_);
        const auto &pb = std::get<std::shared_ptr<Dict>>(other.v_);
        return pa == pb || *pa == *pb;
    }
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
    case Type::Real: return QString::number(toDouble(), 'g', 17);
    case Type::String: return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Date: {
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
        members.sort();
        return QStringLiteral("set(") + members.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    }
    return {};
}

// ---- Dict

static bool keyLess(const Dict::Entry &e, const QString &key)
{
    // QString's operator< compares UTF-16 code units.
    return e.first < key;
}

Dict::Dict(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        insert(e.first, e.second);
}

Dict::const_iterator Dict::find(const QString &key) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    if (it != entries_.end() && it->first == key)
        return it;
    return entries_.end();
}

const Value &Dict::value(const QString &key) const
{
    auto it = find(key);
    return it == entries_.end() ? kNil : it->second;
}

Value *Dict::find_value(const QString &key)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    if (it != entries_.end() && it->first == key)
        return &it->second;
    return nullptr;
}

void Dict::insert(const QString &key, const Value &value)
{
    insert(key, Value(value));
}

void Dict::insert(const QString &key, Value &&value)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    const bool present = it != entries_.end() && it->first == key;
    if (value.isNil()) {
        if (present)
            entries_.erase(it);
        return;
    }
    if (present)
        it->second = std::move(value);
    else
        entries_.emplace(it, key, std::move(value));
}

void Dict::append(QString &&key, Value &&value)
{
    if (value.isNil()) {
        remove(key);
        return;
    }
    if (entries_.empty() || entries_.back().first < key) {
        entries_.emplace_back(std::move(key), std::move(value));
        return;
    }
    insert(key, std::move(value));
}

bool Dict::remove(const QString &key)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    if (it != entries_.end() && it->first == key) {
        entries_.erase(it);
        return true;
    }
    return false;
}

QStringList Dict::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const Entry &e : entries_)
        out << e.first;
    return out;
}

}  // namespace platform
