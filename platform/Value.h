#pragma once

// One value type for property-list values, item attributes, file properties and settings.
//
// A Value is one of: nil (absent), the null marker, bool, 64-bit integer, double, string
// (UTF-16), date, data, array, dictionary with string keys, or set of strings. Copies are
// cheap: strings and data are implicitly shared by Qt, containers are shared and copied
// on the first write (copy on write).
//
// Equality follows the rules of the original object model: numbers compare by value
// (true == 1, 2 == 2.0), containers compare deeply, nil equals only nil.

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
class Dict;
using Array = std::vector<Value>;
using StringSet = QSet<QString>;

// Seconds since 2001-01-01 00:00:00 UTC (978307200 s after the Unix epoch).
struct Date {
    double seconds = 0.0;

    static constexpr double kUnixOffset = 978307200.0;
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    static Date now();
    double toUnix() const { return seconds + kUnixOffset; }
    // Whole seconds of the Unix time, floored, for ISO formatting.
    bool operator==(const Date &o) const { return seconds == o.seconds; }
};

struct NullMarker {
    bool operator==(const NullMarker &) const { return true; }
};

class Value {
public:
    enum class Type : uint8_t { Nil, Null, Bool, Integer, Real, String, Date, Data, Array, Dict, Set };

    Value() = default;  // nil: absent
    Value(NullMarker) : v_(NullMarker{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(unsigned int i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned long i) : v_(int64_t(i)) {}
    Value(unsigned long long i) : v_(int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(const QString &s) : v_(s) {}
    Value(QString &&s) : v_(std::move(s)) {}
    Value(const char *utf8) : v_(QString::fromUtf8(utf8)) {}
    Value(const char16_t *s) : v_(QString::fromUtf16(s)) {}
    Value(platform::Date d) : v_(d) {}
    Value(const QByteArray &data) : v_(data) {}
    Value(QByteArray &&data) : v_(std::move(data)) {}
    Value(const platform::Array &a);
    Value(platform::Array &&a);
    Value(const platform::Dict &d);
    Value(platform::Dict &&d);
    Value(const StringSet &s);

    static Value null() { return Value(NullMarker{}); }
    static Value date(double secondsSince2001) { return Value(platform::Date{secondsSince2001}); }

    Type type() const { return Type(v_.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDict() const { return type() == Type::Dict; }
    bool isSet() const { return type() == Type::Set; }
    explicit operator bool() const = delete;  // say isNil() or toBool()

    // Typed reads. A read of the wrong type gives the neutral value (false, 0, empty).
    bool toBool() const;            // numbers: non-zero; strings: "YES"/"true"/non-zero number
    int64_t toInt() const;          // numbers (reals truncated toward zero); strings parsed
    double toDouble() const;
    QString toString() const;       // strings only; empty otherwise
    platform::Date toDate() const;
    QByteArray toData() const;
    // The stored string or data itself, without a copy; null for other types.
    const QString *stringIf() const { return std::get_if<QString>(&v_); }
    const QByteArray *dataIf() const { return std::get_if<QByteArray>(&v_); }

    // Container access; the const forms give a shared empty container for other types.
    const platform::Array &array() const;
    const platform::Dict &dict() const;
    const StringSet &set() const;
    // Writable forms: the value becomes a container of that type if it is not one
    // (and is detached from other copies before the write).
    platform::Array &mutableArray();
    platform::Dict &mutableDict();
    StringSet &mutableSet();

    // Dictionary shorthand: value for key, nil when absent or not a dictionary.
    const Value &operator[](const QString &key) const;
    const Value &operator[](const char *key) const { return (*this)[QString::fromLatin1(key)]; }
    // Array shorthand: element at index, nil when out of range or not an array.
    const Value &at(qsizetype index) const;
    qsizetype count() const;  // elements of an array, entries of a dict, members of a set; else 0

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

    // A short printable form for logs and test failures.
    QString debugDescription() const;

    static const Value &nil();

private:
    using Storage = std::variant<std::monostate, NullMarker, bool, int64_t, double, QString,
                                 platform::Date, QByteArray, std::shared_ptr<platform::Array>,
                                 std::shared_ptr<platform::Dict>, std::shared_ptr<StringSet>>;
    Storage v_;
};

// A dictionary with string keys, kept sorted by key in UTF-16 code-unit order (the order in
// which property lists write their keys). Lookups are binary searches; appending keys in
// order, as a reader of a sorted file does, costs nothing extra.
class Dict {
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    Dict() = default;
    Dict(std::initializer_list<Entry> entries);

    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    bool contains(const QString &key) const { return find(key) != entries_.end(); }
    // The value for key, nil when absent.
    const Value &value(const QString &key) const;
    const Value &operator[](const QString &key) const { return value(key); }
    const Value &operator[](const char *key) const { return value(QString::fromLatin1(key)); }
    // Pointer to the stored value, or null when absent.
    Value *find_value(const QString &key);

    // Sets key to value; setting nil removes the key.
    void insert(const QString &key, const Value &value);
    void insert(const QString &key, Value &&value);
    // Same as insert, for a reader that mostly meets keys in sorted order.
    void append(QString &&key, Value &&value);
    bool remove(const QString &key);
    void clear() { entries_.clear(); }
    void reserve(qsizetype n) { entries_.reserve(size_t(n)); }

    QStringList keys() const;
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }

    bool operator==(const Dict &other) const { return entries_ == other.entries_; }
    bool operator!=(const Dict &other) const { return !(*this == other); }

private:
    const_iterator find(const QString &key) const;
    std::vector<Entry> entries_;
};

}  // namespace platform
