// Feeds arbitrary bytes to the OmniWeb bookmark file reader, with the OmniWeb store for its
// attributes and character references; whatever it reads is written back.
#include "FuzzSetup.h"

#include "app/stores/NetscapeHtmlCodec.h"
#include "app/stores/OmniWebStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsetup::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto kept = std::static_pointer_cast<OmniWebStore>(
        OmniWebStore::storeWithBmDoc(std::weak_ptr<StoreDocLink>()));
    OmniWebStore &store = *kept;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first byte picks the file (bar, menu or shared), whose name the reader takes in.
    static const QString names[] = {QStringLiteral("/x/Favorites.html"), QStringLiteral("/x/Bookmarks.html"),
                                    QStringLiteral("/x/Published.html")};
    const int fixture = size > 0 ? data[0] % 3 : 0;
    platform::Dict props;
    NetscapeHtmlCodec::ParseOutcome out =
        NetscapeHtmlCodec::parseOmniWebData(&bytes, props, store, fixture + 1, names[fixture]);
    if (out.result == 0 && out.root) {
        (void)NetscapeHtmlCodec::omniWebDataFromRoot(*out.root, props, true, store, fixture + 1);
        (void)NetscapeHtmlCodec::omniWebDataFromRoot(*out.root, props, false, store, fixture + 1);
    }
    return 0;
}
