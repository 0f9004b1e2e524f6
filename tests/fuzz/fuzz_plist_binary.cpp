// Feeds arbitrary bytes to the property-list reader; whatever it reads must write and read back
// equal, and reading it with its lists handed over must give back the same tree once the lists
// are put back in their places.
#include "PlistReadBack.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::PlistError error;
    platform::PlistBinaryLayout layout;
    const platform::Value v = platform::PropertyList::readBinary(bytes, &error, &layout);
    fuzzsupport::mustHandOverAsRead(bytes, v, error, platform::PropertyList::readBinaryHandingOverLists);
    if (v.isNil())
        return 0;
    fuzzsupport::mustReadBackEqual(v);
    // Written back in the layout the reader learned (key orders, copies of equal values), and
    // compared with the bytes read as it is made: the same values either way.
    const QByteArray again = platform::PropertyList::writeBinary(v, &error, layout);
    if (error.ok() && !fuzzsupport::sameThrough(v, platform::PropertyList::readBinary(again), false)) {
        std::fprintf(stderr, "written back in the layout read, the values differ\n");
        std::abort();
    }
    platform::PlistBinaryStream compared(bytes, layout);
    if (compared.value(v))
        compared.finish();
    return 0;
}
