// Feeds arbitrary bytes to the Opera hotlist reader; whatever it reads is written back, and
// what is written reads back the same tree.
#include "FuzzSetup.h"
#include "tests/support/TreeReadBack.h"

#include "app/stores/OperaHotlistCodec.h"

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
    BmItemPtr root;
    platform::Dict props;
    if (OperaHotlistCodec::parse(bytes, &root, &props) != 0 || !root)
        return 0;
    const QByteArray written = OperaHotlistCodec::generate(*root, props);
    BmItemPtr again;
    platform::Dict againProps;
    const int result = OperaHotlistCodec::parse(written, &again, &againProps);
    // The lines kept to write an item back as it stood may differ; what they mean may not.
    fuzzsupport::mustBeSameTree(*root, result == 0 ? again.get() : nullptr, written,
                                [](const QString &key) { return key.startsWith(QLatin1String("operaLines")); });
    return 0;
}
