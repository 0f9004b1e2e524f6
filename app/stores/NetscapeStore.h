#pragma once

// NetscapeStore: a browser profile's single bookmarks.html in the Netscape layout, read and
// written through NetscapeHtmlCodec.

#include "app/stores/HtmlTypeStore.h"

class NetscapeStore : public HtmlTypeStore {
public:
    QString className() const override { return QStringLiteral("NetscapeStore"); }

    // Parses data (the single file) into the file properties and gives the document the tree
    // with its bar; the other arguments are not used. 0, or 231 (no data), the decoder's
    // code, 232 (corrupt), 210 or 4 (raw apostrophes, as the user chose).
    int fillBmDoc(const QByteArray *data, const QByteArray *dataBar, const QByteArray *dataMenu,
                  const QByteArray *dataShared) override;
    std::optional<QByteArray> browserXMLDataFromRoot(const BmItem &root, const platform::Dict &fileProperties,
                                                     bool restoringAsRead, int fixture) override;
    bool readBackIsIdentical(const BmItem &root, const platform::Dict &fileProperties,
                             const QByteArray &bytesRead) override;

protected:
    using HtmlTypeStore::HtmlTypeStore;
};
