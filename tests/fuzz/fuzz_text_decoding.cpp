// Feeds arbitrary bytes to the text decoding of bookmark files (byte-order marks, stated
// charsets, UTF-8, Mac OS Roman, Shift JIS and the others), then encodes the text again in
// the encoding it was read with.
#include "FuzzSetup.h"

#include "framework/KxTextFileDecoding.h"
#include "platform/TextEncoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsetup::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text, lineEnd;
    platform::StringEncoding stated = platform::kNoStringEncoding, used = platform::kNoStringEncoding;
    if (KxDecodeTextFileData(&bytes, &text, &stated, &used, &lineEnd) != 0)
        return 0;
    QByteArray again;
    if (platform::TextEncoding::isSupported(used))
        (void)platform::TextEncoding::encode(text, used, &again);
    return 0;
}
