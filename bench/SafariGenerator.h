#pragma once

// Builds a bookmarks property list in the layout of the browser's Bookmarks.plist: a root
// list holding the bar, the menu and further folders, and leaves that now and then carry
// reading-list and sync entries.

#include "BookmarkGenerator.h"

class SafariGenerator : public BookmarkGenerator {
public:
    explicit SafariGenerator(uint64_t seed = 20260101) : BookmarkGenerator(seed) {}

protected:
    QString barTitle() const override { return QStringLiteral("BookmarksBar"); }
    QString menuTitle() const override { return QStringLiteral("BookmarksMenu"); }
    platform::Value leaf() override;
    platform::Value folder(const QString &title, platform::Array children, FolderRole role) override;
    platform::Value root(platform::Array top) override;
};
