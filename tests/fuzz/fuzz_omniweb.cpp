// Feeds arbitrary bytes to the OmniWeb bookmark file reader, with the OmniWeb store for its
// attributes and character references; whatever it reads is written back both ways, reads
// back the same tree, and that tree is written the same again (nothing kept only to be
// written back is lost).
#include "FuzzSetup.h"
#include "tests/support/TreeReadBack.h"

#include "app/stores/NetscapeHtmlCodec.h"
#include "platform/TextEncoding.h"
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
        // Written as read, a file whose encoding was guessed (none stated, or another than the
        // one stated) may be guessed otherwise once the bytes that decided it are gone: only a
        // save, in UTF-8 and declaring it, must read back the same then.
        const platform::Value &used = props.value(NetscapeHtmlCodec::kStringEncodingUsed);
        const bool certain = used.toInt() == platform::kUTF8StringEncoding ||
                             used == props.value(NetscapeHtmlCodec::kStringEncodingStated);
        for (const bool asRead : {true, false}) {
            if (asRead && !certain)
                continue;
            const std::optional<QByteArray> written =
                NetscapeHtmlCodec::omniWebDataFromRoot(*out.root, props, asRead, store, fixture + 1);
            if (!written)
                continue;
            platform::Dict againProps;
            NetscapeHtmlCodec::ParseOutcome again =
                NetscapeHtmlCodec::parseOmniWebData(&*written, againProps, store, fixture + 1, names[fixture]);
            fuzzsupport::mustBeSameTree(*out.root, again.result == 0 ? again.root.get() : nullptr, *written,
                                        [](const QString &key) {
                                            return key == OmniWebStore::kAnchorTagTextKey ||
                                                   key == OmniWebStore::kListTagTextKey;
                                        });
            fuzzsupport::mustWriteTheSame(
                *written, NetscapeHtmlCodec::omniWebDataFromRoot(*again.root, againProps, asRead, store, fixture + 1));
        }
    }
    return 0;
}
