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

#include "platform/SharedBlock.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QString>

#include <atomic>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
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
    // A date that is not a number equals itself, so a value read compares equal to itself.
    bool operator==(const Date &o) const { return seconds == o.seconds || (seconds != seconds && o.seconds != o.seconds); }
};

// Keys in UTF-16 code-unit order (what QString's operator< gives), compared inline: keys are
// short, and most comparisons meet a key that shares its characters with the other.
inline int compareKeys(const QString &a, const QString &b)
{
    const qsizetype n = a.size() < b.size() ? a.size() : b.size();
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    if (pa != pb) {
        for (qsizetype i = 0; i < n; ++i)
            if (pa[i] != pb[i])
                return pa[i] < pb[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct NullMarker {
    bool operator==(const NullMarker &) const { return true; }
};

// A dictionary with string keys, kept sorted by key in UTF-16 code-unit order (the order in
// which property lists write their keys). Lookups scan small dictionaries and binary-search
// large ones; appending keys in order, as a reader of a sorted file does, costs nothing extra.
//
// The entries live in one block with their reference count: copies share the block and the
// first write through a copy gives it its own (copy on write). A pointer or iterator into a
// dictionary stays valid until the next write through it; take it after copying the
// dictionary, not before (a write through it would reach the copy too).
class Dict {
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = const Entry *;
    using iterator = Entry *;

    Dict() = default;
    Dict(std::initializer_list<Entry> entries);

    qsizetype size() const { return b_ ? qsizetype(b_->size) : 0; }
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &key) const { return find(key) != end(); }
    // The value for key, nil when absent.
    const Value &value(const QString &key) const;
    const Value &operator[](const QString &key) const { return value(key); }
    const Value &operator[](const char *key) const { return value(QString::fromLatin1(key)); }
    // Pointer to the stored value, or null when absent.
    Value *find_value(const QString &key);
    // Several keys looked up in one walk over the entries: keys[i] must sort before keys[i + 1]
    // (UTF-16 code-unit order, the dictionary's own); found[i] becomes the value of keys[i], or
    // null when absent.
    void lookUpSorted(const QString *const *keys, const Value **found, size_t n) const;
    template <size_t N>
    void lookUpSorted(const QString *const (&keys)[N], const Value *(&found)[N]) const
    {
        lookUpSorted(keys, found, N);
    }

    // Sets key to value; setting nil removes the key.
    void insert(const QString &key, const Value &value);
    void insert(const QString &key, Value &&value);
    // Same as insert, for a reader that mostly meets keys in sorted order.
    void append(QString &&key, Value &&value);
    bool remove(const QString &key);
    void clear();
    void reserve(qsizetype n);

    QStringList keys() const;
    const_iterator begin() const { return entries(); }
    const_iterator end() const;
    iterator begin();
    iterator end();

    bool operator==(const Dict &other) const;
    bool operator!=(const Dict &other) const { return !(*this == other); }

private:
    struct Block {
        std::atomic<int> ref;
        uint32_t size;
        uint32_t capacity;
        uint32_t unused;  // keeps the entries that follow 8-aligned
        static void destroy(Block *b);
    };
    const Entry *entries() const { return b_ ? reinterpret_cast<const Entry *>(b_.get() + 1) : nullptr; }
    const_iterator find(const QString &key) const;
    // Makes the block this dictionary's own with room for at least n entries.
    void detachWithRoom(size_t n);
    // key is taken by value: a key that lies in this dictionary, about to move, is copied first.
    Entry *emplaceAt(size_t index, QString key, Value &&value);
    void eraseAt(size_t index);

    SharedBlockPtr<Block> b_;
};

class Value {
public:
    enum class Type : uint8_t { Nil, Null, Bool, Integer, Real, String, Date, Data, Array, Dict, Set };

    Value() = default;  // nil: absent
    Value(const Value &) = default;
    Value &operator=(const Value &) = default;
    // Moves are out of line: inlined into every caller, the variant's move gives false
    // "may be used uninitialized" warnings after a scalar was just stored.
    Value(Value &&other) noexcept;
    Value &operator=(Value &&other) noexcept;
    ~Value() = default;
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
                                 platform::Dict, std::shared_ptr<StringSet>>;
    Storage v_;
};

inline Dict::const_iterator Dict::end() const
{
    return b_ ? entries() + b_->size : nullptr;
}

}  // namespace platform
