#pragma once

// HtmlTypeStore: the common base of the stores whose files are bookmark HTML. It holds the
// load and write entry points the document calls and the two alerts of a bad file; the
// dialects (NetscapeStore, ...) fill them in.

#include "app/stores/Store.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class HtmlTypeStore : public Store {
public:
    static constexpr int kResultApostrophesFixTry = 210;
    static constexpr int kResultApostrophesCancel = 4;
    static constexpr int kResultNotSupported = 500;

    QString className() const override { return QStringLiteral("HtmlTypeStore"); }

    // Loads the collection's files (the single file, or the bar, menu and shared files) and
    // gives the document its tree; 0 or an error code. The base cannot load: 500.
    virtual int fillBmDoc(const QByteArray *data, const QByteArray *dataBar, const QByteArray *dataMenu,
                          const QByteArray *dataShared);

    // The bytes of one file (fixture 0: the single file) for the tree under root;
    // restoringAsRead renders the file as it was read (the read-back test), otherwise as a
    // save writes it. nullopt when the text cannot be encoded or the class cannot write.
    virtual std::optional<QByteArray> browserXMLDataFromRoot(const BmItem &root, const platform::Dict &fileProperties,
                                                             bool restoringAsRead, int fixture);

    // Whether the rendering restoring as read (fixture 0) gives exactly bytesRead: the read-back
    // test's comparison, which a store may make without holding the whole rendering.
    virtual bool readBackIsIdentical(const BmItem &root, const platform::Dict &fileProperties,
                                     const QByteArray &bytesRead);

    // Logs and shows the alert of a file that cannot be read (failure name and reason may be
    // null).
    void alertUserCorruptBookmarksWithPath(const QString &path, const QString &failureName,
                                           const QString &failureReason, int err) const;
    // Logs the names and descriptions holding raw apostrophes and asks what to do: 210 to try
    // a fix, 4 to cancel (the help button shows the help and asks again).
    int alertApostrophesWithPath(const QString &path, const QStringList &texts) const;

protected:
    using Store::Store;
};
