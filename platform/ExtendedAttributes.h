#pragma once

// Extended attributes of a file (the user.* namespace, which any process may write on the
// files it owns), and the file comment kept in one of them.
//
// Every call answers a status: a missing attribute, a file system without extended
// attributes or a missing file are ordinary answers, never a crash.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

class ExtendedAttributes {
public:
    // The attribute that holds a file's comment (the text shown with the file's
    // information), as UTF-8 text.
    static constexpr const char *kCommentAttribute = "user.xdg.comment";

    enum class Status {
        Ok,
        Missing,      // the file has no such attribute
        Unsupported,  // the file system keeps no extended attributes (or not this namespace)
        NoSuchFile,   // the path names nothing
        Failed,       // any other error (permission, name or value too long, ...)
    };

    // Symbolic links are followed.
    static Status get(const QString &path, const QString &name, QByteArray *value, QString *error = nullptr);
    static Status set(const QString &path, const QString &name, const QByteArray &value, QString *error = nullptr);
    static Status remove(const QString &path, const QString &name, QString *error = nullptr);
    static Status list(const QString &path, QStringList *names, QString *error = nullptr);

    // The file comment. A file without one answers Missing with an empty text. Setting an
    // empty comment removes the attribute (Ok also when there was none).
    static Status comment(const QString &path, QString *text, QString *error = nullptr);
    static Status setComment(const QString &path, const QString &text, QString *error = nullptr);

    static const char *statusName(Status status);
};

}  // namespace platform
