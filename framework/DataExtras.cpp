#include "framework/DataExtras.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> KxDataWithContentsOfFile(const QString &path, QString *errorString)
{
    auto fail = [&](int code) -> std::optional<QByteArray> {
        if (errorString)
            *errorString = QStringLiteral("NSPOSIXErrorDomain [%1]:\n\n%2: %3")
                               .arg(code)
                               .arg(QString::fromLocal8Bit(std::strerror(code)), path);
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    QByteArray data;
    data.reserve(st.st_size > 0 ? qsizetype(st.st_size) : 0);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    ::close(fd);
    if (data.isNull())
        data = QByteArray("");
    return data;
}
