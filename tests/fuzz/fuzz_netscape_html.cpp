// Feeds arbitrary bytes to the Netscape bookmark file reader; whatever it reads is written
// back both ways (restoring as read, which the read-back test compares, and as a save).
#include "FuzzSetup.h"

#include "app/stores/NetscapeHtmlCodec.h"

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
    platform::Dict props;
    NetscapeHtmlCodec::ParseOutcome out = NetscapeHtmlCodec::parseData(&bytes, props);
    if (out.result == 0 && out.root) {
        NetscapeHtmlCodec::installBar(*out.root, out.bar);
        (void)NetscapeHtmlCodec::readBackIsIdentical(*out.root, props, bytes);
        (void)NetscapeHtmlCodec::browserXMLDataFromRoot(*out.root, props, true);
        (void)NetscapeHtmlCodec::browserXMLDataFromRoot(*out.root, props, false);
    }
    return 0;
}
