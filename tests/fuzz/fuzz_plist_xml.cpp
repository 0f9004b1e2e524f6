// Feeds arbitrary bytes to the property-list reader; whatever it reads must write and read back
// equal, and reading it with its lists handed over must give back the same tree once the lists
// are put back in their places.
#include "PlistReadBack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::PlistError error;
    const platform::Value v = platform::PropertyList::readXml(bytes, nullptr, &error);
    if (!v.isNil())
        fuzzsupport::mustReadBackEqual(v);
    platform::PlistError handedError;
    const platform::Value handed =
        fuzzsupport::handedOverAndPutBack(bytes, &handedError, platform::PropertyList::readXmlHandingOverLists);
    if (handedError.code != error.code || !(handed == v)) {
        std::fprintf(stderr, "reading with the lists handed over gave another result\n");
        std::abort();
    }
    return 0;
}
