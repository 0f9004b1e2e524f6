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
    fuzzsupport::mustHandOverAsRead(bytes, v, error, platform::PropertyList::readXmlHandingOverLists);
    return 0;
}
