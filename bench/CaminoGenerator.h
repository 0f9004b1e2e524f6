#pragma once

// Builds a bookmarks property list in the layout of Camino's bookmarks.plist: a root folder
// (type 2) holding the menu, the bar (type 4) and further folders; bookmarks with a status,
// a visit count and, mostly, a last-visit date; separators (status 9), tab-group folders
// (type 1) and now and then descriptions, keywords and icon addresses.

#include "BookmarkGenerator.h"

class CaminoGenerator : public BookmarkGenerator {
public:
    explicit CaminoGenerator(uint64_t seed = 20260101) : BookmarkGenerator(seed) {}

protected:
    QString barTitle() const override { return QStringLiteral("Bookmark Bar"); }
    QString menuTitle() const override { return QStringLiteral("Bookmark Menu"); }
    platform::Value leaf() override;
    platform::Value filler() override;
    platform::Value folder(const QString &title, platform::Array children, FolderRole role) override;
    platform::Value root(platform::Array top) override;
};
