#pragma once

// OperaStore: an Opera collection's hotlist (bookmarks.adr) read into the document's tree
// and written back (OperaHotlistCodec does the text). An Opera collection takes no read-back
// test: every rendering is one for saving, and the text written keeps what was read.

#include "app/stores/Store.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class OperaStore : public Store {
public:
    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<OperaStore>(doc); }
    QString className() const override { return QStringLiteral("OperaStore"); }

    // The bytes last handed to getFromData.
    const QByteArray &data() const { return data_; }
    void setData(const QByteArray &data) { data_ = data; }
    // The line end of the file read; endItem is two of it (the separator between items).
    QString endLine() const { return endLine_; }
    QString endItem() const { return endLine_ + endLine_; }
    // Opera's line break inside a description (two U+0002).
    QString operaCommentsEndLine() const;

    // The next Opera number of this store (one more than the highest handed out or passed).
    int64_t nextOperaID();
    void pushNextOperaIDPast(int64_t n);

    // Reads data into a tree and gives it to the document; 0, or the text decoder's failure
    // code (234) with no tree.
    int getFromData(const QByteArray &data);
    // The bytes of the whole file for the document's tree; the flag has no effect.
    QByteArray storeDataRestoreAsRead(bool restoreAsRead);
    QByteArray generate();
    int parse();

protected:
    explicit OperaStore(const std::weak_ptr<StoreDocLink> &doc) : Store(doc) {}
    friend class Store;

private:
    QByteArray data_;
    QString endLine_ = QStringLiteral("\n");
    int64_t highestOperaID_ = 0;
};
