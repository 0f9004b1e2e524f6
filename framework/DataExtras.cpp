/*
 * Reads a file in one go and turns a failed read into an empty optional plus a readable message.
 */
#include "framework/DataExtras.h"

#include "platform/FileIO.h"

#include <QFile>

#include <cerrno>
#include <cstring>

std::optional<QByteArray> KxDataWithContentsOfFile(const QString &path, QString *errorString)
{
    auto fail = [&](int code) -> std::optional<QByteArray> {
        if (errorString)
            *errorString = QStringLiteral("NSPOSIXErrorDomain [%1]:\n\n%2: %3")
                               .arg(code)
                               .arg(QString::fromLocal8Bit(std::strerror(code)), path);
        return std::nullopt;
    };
    QByteArray data;
    int code = 0;
    // EIO stands in when the read fails without giving an error code.
    if (!platform::FileIO::readAll(path, &data, nullptr, &code))
        return fail(code ? code : EIO);
    // An empty file yields non-null empty data, so isNull() never holds for a successful read.
    if (data.isNull())
        data = QByteArray("");
    return data;
}
