/*
 * Keeps one set of formats in memory; each setContents replaces it whole.
 */
#include "app/document/BmMemoryClipboard.h"

void BmMemoryClipboard::setContents(const QHash<QString, QByteArray> &contents)
{
    contents_ = contents;
}

QHash<QString, QByteArray> BmMemoryClipboard::contents() const
{
    return contents_;
}
