// Feeds arbitrary bytes to the property-list reader; whatever it reads must write and read back
// equal, and reading it with its lists handed over must give back the same tree once the lists
// are put back in their places.
#include "PlistReadBack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The tree readXmlHandingOverLists gave, put back together: a list ends before the element (or
// root) that holds it, whose place for it is the null marker.
platform::Value handedOverAndPutBack(const QByteArray &bytes, platform::PlistError *error)
{
    using platform::Value;
    const QString key = QStringLiteral("Children");
    std::vector<Value> met;
    std::vector<Value> lists;
    const auto putBack = [&](Value &element) {
        if (!element.isDict() || !element[key].isNull())
            return true;
        if (lists.empty())
            return false;
        element.mutableDict().insert(key, std::move(lists.back()));
        lists.pop_back();
        return true;
    };
    platform::PlistListSink sink;
    sink.element = [&](Value &&element) {
        if (!putBack(element))
            return false;
        met.push_back(std::move(element));
        return true;
    };
    sink.end = [&](qsizetype count) {
        if (size_t(count) > met.size())
            return false;
        platform::Array list(std::make_move_iterator(met.end() - count), std::make_move_iterator(met.end()));
        met.resize(met.size() - size_t(count));
        lists.push_back(Value(std::move(list)));
        return true;
    };
    Value root = platform::PropertyList::readXmlHandingOverLists(bytes, key, sink, error);
    if (!root.isNil() && (!putBack(root) || !met.empty() || !lists.empty())) {
        std::fprintf(stderr, "the lists handed over do not fit the tree\n");
        std::abort();
    }
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::PlistError error;
    const platform::Value v = platform::PropertyList::readXml(bytes, nullptr, &error);
    if (!v.isNil())
        fuzzsupport::mustReadBackEqual(v);
    platform::PlistError handedError;
    const platform::Value handed = handedOverAndPutBack(bytes, &handedError);
    if (handedError.code != error.code || !(handed == v)) {
        std::fprintf(stderr, "reading with the lists handed over gave another result\n");
        std::abort();
    }
    return 0;
}
