#pragma once

// The head of an HTTP response: where it came from, its status and its header fields.

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

struct KxHTTPResponse {
    QUrl url;  // the address that answered (after redirects)
    int statusCode = 0;
    QByteArray reasonPhrase;
    QList<std::pair<QByteArray, QByteArray>> headers;

    bool isNull() const { return statusCode == 0; }
    // The value of a header field (name matched without regard to case); null when absent.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return QByteArray();
    }
};
