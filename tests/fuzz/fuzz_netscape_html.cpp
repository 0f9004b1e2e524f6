// Feeds arbitrary bytes to the Netscape bookmark file reader; whatever it reads is written
// back both ways (restoring as read, which the read-back test compares, and as a save), and
// each reads back the same tree.
#include "FuzzSetup.h"
#include "TreeReadBack.h"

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
        for (const bool asRead : {true, false}) {
            const std::optional<QByteArray> written = NetscapeHtmlCodec::browserXMLDataFromRoot(*out.root, props, asRead);
            if (!written)
                continue;
            platform::Dict againProps;
            NetscapeHtmlCodec::ParseOutcome again = NetscapeHtmlCodec::parseData(&*written, againProps);
            if (again.root)
                NetscapeHtmlCodec::installBar(*again.root, again.bar);
            fuzzsupport::mustBeSameTree(*out.root, again.result == 0 ? again.root.get() : nullptr, *written,
                                        [](const QString &key) { return key == NetscapeHtmlCodec::kKeptTextKey; });
        }
    }
    return 0;
}
