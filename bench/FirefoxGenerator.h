#pragma once

// Builds a Netscape-style bookmarks file of the kind Firefox exports: the toolbar folder, the
// menu's folders and further folders of bookmarks. Optionally a share of the bookmarks point
// to addresses taken from another collection (in order), so that migrations between the two
// meet bookmarks to the same sites.

#include "BookmarkGenerator.h"

#include <QStringList>

class FirefoxGenerator : public BookmarkGenerator {
public:
    explicit FirefoxGenerator(uint64_t seed = 20260101) : BookmarkGenerator(seed) {}

    // Every sharePercent-th in a hundred bookmarks takes the next of these addresses.
    void shareAddresses(QStringList urls, int sharePercent)
    {
        shared_ = std::move(urls);
        sharePercent_ = sharePercent;
    }
    // The file's text for a tree made by generate().
    static QByteArray html(const platform::Value &root);

protected:
    QString barTitle() const override { return QStringLiteral("Bookmarks Toolbar"); }
    QString menuTitle() const override { return QStringLiteral("Bookmarks Menu"); }
    platform::Value leaf() override;
    platform::Value folder(const QString &title, platform::Array children, FolderRole role) override;
    platform::Value root(platform::Array top) override;

private:
    QStringList shared_;
    qsizetype nextShared_ = 0;
    int sharePercent_ = 0;
};
