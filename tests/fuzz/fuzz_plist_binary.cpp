// Feeds arbitrary bytes to the property-list reader; whatever it reads must write and read back equal.
#include "PlistReadBack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::PlistError error;
    const platform::Value v = platform::PropertyList::readBinary(bytes, &error);
    if (!v.isNil())
        fuzzsupport::mustReadBackEqual(v);
    return 0;
}
