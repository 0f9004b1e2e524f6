// What a property-list reader gave must write in both formats and read back equal: a value
// the writers alter or the readers misread on the way back stops the fuzzer.
#pragma once

#include "platform/PropertyList.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzsupport {

// Whether b is a as it comes back through the format: not-a-number reads back as itself, and an
// XML date keeps only its whole seconds (rounded down).
inline bool sameThrough(const platform::Value &a, const platform::Value &b, bool xml)
{
    using Type = platform::Value::Type;
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Real: {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Type::Date:  // as values compare: not-a-number equals itself
        return (xml ? platform::Value::date(std::floor(a.toDate().seconds)) : a) == b;
    case Type::Array:
        if (a.count() != b.count())
            return false;
        for (qsizetype i = 0; i < a.count(); ++i)
            if (!sameThrough(a.at(i), b.at(i), xml))
                return false;
        return true;
    case Type::Dict:
        if (a.count() != b.count())
            return false;
        for (const QString &key : a.dict().keys())
            if (!b.dict().contains(key) || !sameThrough(a[key], b[key], xml))
                return false;
        return true;
    default:
        return a == b;
    }
}

inline bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// Whether a string or key in the value has a lone surrogate: text UTF-8 has no form for, which
// the XML writer puts down as U+FFFD.
inline bool holdsTextXmlCannotCarry(const platform::Value &v)
{
    using Type = platform::Value::Type;
    switch (v.type()) {
    case Type::String:
        return hasLoneSurrogate(v.toString());
    case Type::Array:
        for (qsizetype i = 0; i < v.count(); ++i)
            if (holdsTextXmlCannotCarry(v.at(i)))
                return true;
        return false;
    case Type::Dict:
        for (const QString &key : v.dict().keys())
            if (hasLoneSurrogate(key) || holdsTextXmlCannotCarry(v[key]))
                return true;
        return false;
    default:
        return false;
    }
}

inline void mustReadBackEqual(const platform::Value &v)
{
    using platform::PlistError;
    using platform::PropertyList;
    for (const platform::PlistFormat format : {platform::PlistFormat::Binary, platform::PlistFormat::Xml}) {
        const char *name = PropertyList::formatName(format);
        if (format == platform::PlistFormat::Xml && holdsTextXmlCannotCarry(v))
            continue;
        PlistError error;
        const QByteArray bytes = PropertyList::write(v, format, {}, &error);
        // A value the format cannot hold (a date beyond XML's years) is refused, not altered.
        if (error.code == PlistError::Unsupported)
            continue;
        if (!error.ok()) {
            std::fprintf(stderr, "what was read does not write as %s: %s\n", name, qPrintable(error.message));
            std::abort();
        }
        const platform::Value back = PropertyList::read(bytes, nullptr, &error);
        if (!error.ok()) {
            std::fprintf(stderr, "the %s written does not read: %s\n", name, qPrintable(error.message));
            std::abort();
        }
        if (!sameThrough(v, back, format == platform::PlistFormat::Xml)) {
            std::fprintf(stderr, "the %s written reads back different; read first:\n%s\nread back:\n%s\n", name,
                         PropertyList::writeXml(v).constData(), PropertyList::writeXml(back).constData());
            std::abort();
        }
    }
}

// The tree a reader that hands over the lists under "Children" gave, put back together: a list
// ends just before the element (or root) that holds it, whose place for it is the null marker.
// (A null marker there after anything else is one the file holds; a list followed by another
// list, or by an element without the marker, was a dictionary's first value of a key it holds
// twice, which the later value replaces.)
template <typename ReadHandingOver>
platform::Value handedOverAndPutBack(const QByteArray &bytes, platform::PlistError *error, ReadHandingOver read)
{
    using platform::Value;
    const QString key = QStringLiteral("Children");
    std::vector<Value> met;
    std::vector<qsizetype> begun;  // where each open list's elements start in met
    Value ended;
    bool justEnded = false;
    const auto putBack = [&](Value &element) {
        const bool holds = element.isDict() && element[key].isNull();
        if (justEnded && holds)
            element.mutableDict().insert(key, std::move(ended));
        justEnded = false;
    };
    platform::PlistListSink sink;
    sink.begin = [&] {
        justEnded = false;
        begun.push_back(qsizetype(met.size()));
        return true;
    };
    sink.element = [&](Value &&element) {
        if (begun.empty())
            return false;
        putBack(element);
        met.push_back(std::move(element));
        return true;
    };
    sink.end = [&](qsizetype count) {
        if (begun.empty() || qsizetype(met.size()) - begun.back() != count)
            return false;
        platform::Array list(std::make_move_iterator(met.end() - count), std::make_move_iterator(met.end()));
        met.resize(met.size() - size_t(count));
        begun.pop_back();
        ended = Value(std::move(list));
        justEnded = true;
        return true;
    };
    Value root = read(bytes, key, sink, error, nullptr);
    if (!root.isNil())
        putBack(root);
    if (!root.isNil() && (!met.empty() || !begun.empty())) {
        std::fprintf(stderr, "the lists handed over do not fit the tree\n");
        std::abort();
    }
    return root;
}

// Reading bytes with its lists handed over must give what reading it whole gave (read, or the
// error).
template <typename ReadHandingOver>
void mustHandOverAsRead(const QByteArray &bytes, const platform::Value &read, const platform::PlistError &error,
                        ReadHandingOver readHandingOver)
{
    platform::PlistError handedError;
    const platform::Value handed = handedOverAndPutBack(bytes, &handedError, readHandingOver);
    if (handedError.code != error.code || !(handed == read)) {
        std::fprintf(stderr, "reading with the lists handed over gave another result\n");
        std::abort();
    }
}

}  // namespace fuzzsupport
