// What a bookmark-file reader gave must write and read back the same tree: an item, attribute
// or order the writer drops or alters, or the reader misreads on the way back, stops the fuzzer.
#pragma once

#include "itemcore/BmItem.h"
#include "platform/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace fuzzsupport {

// The attributes that carry meaning: those `kept` answers true for (what the reader keeps only
// to write the file back as it was) are left out.
inline platform::Dict meaningOf(const BmItem &item, const std::function<bool(const QString &)> &kept)
{
    platform::Dict d = item.attributes();
    if (kept)
        for (const QString &key : d.keys())
            if (kept(key))
                d.remove(key);
    return d;
}

// The path of indexes to the first item where the trees differ, or an empty string when the same.
inline QString firstDifference(const BmItem &a, const BmItem &b, const std::function<bool(const QString &)> &kept,
                               const QString &path = QStringLiteral("/"))
{
    if (a.nodeType() != b.nodeType() || meaningOf(a, kept) != meaningOf(b, kept)
        || a.numberOfChildren() != b.numberOfChildren())
        return path;
    for (int i = 0; i < a.numberOfChildren(); ++i) {
        const QString d =
            firstDifference(*a.childAtIndex(i), *b.childAtIndex(i), kept, path + QString::number(i) + QLatin1Char('/'));
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

inline const BmItem &itemAt(const BmItem &root, const QString &path)
{
    const BmItem *item = &root;
    for (const QString &i : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (i.toInt() < item->numberOfChildren())
            item = item->childAtIndex(i.toInt()).get();
    return *item;
}

// Stops the fuzzer when the tree read back from what was written is not the one read first.
inline void mustBeSameTree(const BmItem &first, const BmItem *back, const QByteArray &written,
                           const std::function<bool(const QString &)> &kept = {})
{
    if (!back) {
        std::fprintf(stderr, "what was written does not read back:\n");
        std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
        std::abort();
    }
    const QString at = firstDifference(first, *back, kept);
    if (at.isEmpty())
        return;
    const BmItem &a = itemAt(first, at);
    const BmItem &b = itemAt(*back, at);
    auto print = [](const BmItem &item, const std::function<bool(const QString &)> &kept) {
        std::fprintf(stderr, "type %u, %d children, attributes\n", item.nodeType(), item.numberOfChildren());
        const QByteArray xml = platform::PropertyList::writeXml(platform::Value(meaningOf(item, kept)));
        std::fwrite(xml.constData(), 1, size_t(xml.size()), stderr);
    };
    std::fprintf(stderr, "the tree read back differs at %s: ", qPrintable(at));
    print(a, kept);
    std::fprintf(stderr, "read back: ");
    print(b, kept);
    std::fprintf(stderr, "written:\n");
    std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
    std::abort();
}

// Stops the fuzzer when the tree read back is written other than the first: what the items
// keep only to be written back (attributes the reader does not know) was lost or changed.
inline void mustWriteTheSame(const QByteArray &first, const std::optional<QByteArray> &again)
{
    if (again && *again == first)
        return;
    std::fprintf(stderr, "written first:\n");
    std::fwrite(first.constData(), 1, size_t(first.size()), stderr);
    std::fprintf(stderr, "\nwritten again:\n");
    if (again)
        std::fwrite(again->constData(), 1, size_t(again->size()), stderr);
    std::abort();
}

}  // namespace fuzzsupport
