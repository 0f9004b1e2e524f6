#pragma once

// The general clipboard as the tree edits use it: its whole contents (data by type) are
// replaced in one call, so an edit that decides not to copy never touches it. The window
// layer installs one backed by the desktop's clipboard (BmSystemClipboard); the default keeps
// the contents in memory.

#include <QByteArray>
#include <QHash>
#include <QString>

class BmClipboard {
public:
    static constexpr const char *kItemsType = "QuendleBmItemPboardType";
    static constexpr const char *kTextType = "text/plain";
    static constexpr const char *kUriListType = "text/uri-list";

    virtual ~BmClipboard() = default;
    // Replaces everything on the clipboard with these types and data.
    virtual void setContents(const QHash<QString, QByteArray> &contents) = 0;
    virtual QHash<QString, QByteArray> contents() const = 0;
};
