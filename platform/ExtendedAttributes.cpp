/*
 * Reads, writes, removes and lists a file's extended attributes through the Linux xattr calls,
 * turning errno into a Status and, on request, a message. get and list ask for the size first and
 * then fetch the data, repeating when it grew in between. comment and setComment build on get, set
 * and remove for one fixed attribute that holds UTF-8 text. Output pointers may be null.
 */
#include "platform/ExtendedAttributes.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/xattr.h>

namespace platform {

namespace {

using Status = ExtendedAttributes::Status;

Status statusForErrno(int err)
{
    switch (err) {
    case ENODATA: return Status::Missing;
    case ENOTSUP: return Status::Unsupported;
    case ENOENT:
    case ENOTDIR: return Status::NoSuchFile;
    default: return Status::Failed;
    }
}

Status failure(const QString &path, const QString &name, const char *what, QString *error)
{
    // Saved before anything else, since building the message may change errno.
    const int err = errno;
    if (error)
        *error = QStringLiteral("cannot %1 extended attribute %2 of %3: %4")
                     .arg(QLatin1String(what), name, path, QString::fromLocal8Bit(std::strerror(err)));
    return statusForErrno(err);
}

}  // namespace

Status ExtendedAttributes::get(const QString &path, const QString &name, QByteArray *value, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // The value may change between asking its size and reading it: try again on ERANGE.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A null buffer of size 0 only asks how long the value is.
        const ssize_t size = ::getxattr(file.constData(), key.constData(), nullptr, 0);
        if (size < 0)
            break;
        // The extra byte keeps the buffer size above zero: for an empty value, a size of 0 would
        // make the second call another size query instead of a read.
        std::vector<char> buffer(size_t(size) + 1);
        const ssize_t got = ::getxattr(file.constData(), key.constData(), buffer.data(), buffer.size());
        if (got >= 0) {
            if (value)
                *value = QByteArray(buffer.data(), qsizetype(got));
            return Status::Ok;
        }
        if (errno != ERANGE)
            break;
    }
    // Reached on an error or after eight ERANGE results in a row; the caller's old value is not
    // left standing as if it had been read.
    if (value)
        value->clear();
    return failure(path, name, "read", error);
}

Status ExtendedAttributes::set(const QString &path, const QString &name, const QByteArray &value, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    // Flags of 0 create the attribute or replace an existing one.
    if (::setxattr(file.constData(), key.constData(), value.constData(), size_t(value.size()), 0) != 0)
        return failure(path, name, "write", error);
    return Status::Ok;
}

Status ExtendedAttributes::remove(const QString &path, const QString &name, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = name.toUtf8();
    if (::removexattr(file.constData(), key.constData()) != 0)
        return failure(path, name, "remove", error);
    return Status::Ok;
}

Status ExtendedAttributes::list(const QString &path, QStringList *names, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    // Cleared up front, so the list is empty after a failure too.
    if (names)
        names->clear();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::listxattr(file.constData(), nullptr, 0);
        if (size < 0)
            break;
        std::vector<char> buffer(size_t(size) + 1);
        const ssize_t got = ::listxattr(file.constData(), buffer.data(), buffer.size());
        if (got >= 0) {
            // The kernel returns the names one after another, each ended by a zero byte. For
            // "user.a" and "user.bc" `got` is 15: `at` goes from 0 to 7 and then to 15, which ends
            // the loop. strnlen is limited to the bytes left, so it cannot read past them.
            for (ssize_t at = 0; at < got;) {
                const size_t length = ::strnlen(buffer.data() + at, size_t(got - at));
                if (length > 0 && names)
                    names->append(QString::fromUtf8(buffer.data() + at, qsizetype(length)));
                at += ssize_t(length) + 1;
            }
            return Status::Ok;
        }
        if (errno != ERANGE)
            break;
    }
    return failure(path, QStringLiteral("names"), "list", error);
}

Status ExtendedAttributes::comment(const QString &path, QString *text, QString *error)
{
    QByteArray bytes;
    // When get fails, `bytes` is empty and so is the text; only the status tells a missing comment
    // from an empty one.
    const Status status = get(path, QString::fromLatin1(kCommentAttribute), &bytes, error);
    // Some writers count the terminating zero in the value.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    if (text)
        *text = QString::fromUtf8(bytes);
    return status;
}

Status ExtendedAttributes::setComment(const QString &path, const QString &text, QString *error)
{
    const QString name = QString::fromLatin1(kCommentAttribute);
    if (text.isEmpty()) {
        // An empty comment is stored as no attribute at all. If there was none, the wanted state
        // is already reached: Missing becomes Ok, and the message that remove wrote is cleared.
        const Status status = remove(path, name, error);
        if (status == Status::Missing) {
            if (error)
                error->clear();
            return Status::Ok;
        }
        return status;
    }
    return set(path, name, text.toUtf8(), error);
}

const char *ExtendedAttributes::statusName(Status status)
{
    // Has no default case, so a compiler can warn when a new Status is not handled; the return
    // below covers values outside the enumeration.
    switch (status) {
    case Status::Ok: return "ok";
    case Status::Missing: return "missing";
    case Status::Unsupported: return "unsupported";
    case Status::NoSuchFile: return "no such file";
    case Status::Failed: return "failed";
    }
    return "failed";
}

}  // namespace platform
