#pragma once

// The desktop's clipboard as the tree edits use it: a copy here reaches other programs (and
// other copies of the application), and a paste takes what they copied.
//
// Main thread only.

#include "app/document/BmClipboard.h"

class BmSystemClipboard : public BmClipboard {
public:
    void setContents(const QHash<QString, QByteArray> &contents) override;
    QHash<QString, QByteArray> contents() const override;
};
