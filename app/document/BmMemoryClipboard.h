#pragma once

// A clipboard held in memory: the default when no window system clipboard is installed.

#include "app/document/BmClipboard.h"

class BmMemoryClipboard : public BmClipboard {
public:
    void setContents(const QHash<QString, QByteArray> &contents) override;
    QHash<QString, QByteArray> contents() const override;

private:
    QHash<QString, QByteArray> contents_;
};
