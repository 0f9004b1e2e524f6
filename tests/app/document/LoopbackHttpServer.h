#pragma once

// A small HTTP server on 127.0.0.1 for the link check tests. Each port speaks both plain HTTP
// and HTTPS (a connection that starts with a TLS record is encrypted with a throw-away
// certificate for 127.0.0.1 made by the openssl command). Answers come from a route
// function; an answer can be delayed or never come, and a port can refuse plain HTTP.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace loopback {

struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QByteArray authorization;  // the Authorization header, when the request had one
    bool secure = false;
};

struct Answer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;     // before the status line is written
    bool never = false;  // keep the connection open, answer nothing
    bool drop = false;   // close without answering
    bool keepAlive = false;   // keep the connection for the next request
    QByteArray body = "ok";
    qint64 declaredLength = -1;  // Content-Length sent, when not the body's own
    int bodyDelayMs = 0;         // between the headers and the body
};

inline Answer status(int code) { return Answer{code, {}, 0, false, false}; }
inline Answer redirect(int code, const QByteArray &location)
{
    Answer a{code, {}, 0, false, false};
    a.headers.append({"Location", location});
    return a;
}

// The throw-away certificate and key, made once per test process.
struct Identity {
    QSslCertificate certificate;
    QSslKey key;
    bool ok = false;
};

inline const Identity &identity()
{
    static Identity id = [] {
        Identity made;
        static QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return made;
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
            return made;
        made.key = QSslKey(k.readAll(), QSsl::Ec);
        made.certificate = QSslCertificate(c.readAll());
        made.ok = !made.key.isNull() && !made.certificate.isNull();
        return made;
    }();
    return id;
}

// Takes a connection made to a test server: a socket of owner's that starts TLS with the
// throw-away identity when the client's first byte opens a handshake, and otherwise stays
// plain (or, with refusePlain, is closed at once). Every later read of the connection (the
// request's bytes, decrypted) is handed to onData. Null when the descriptor cannot be taken.
inline QSslSocket *acceptPlainOrTls(QObject *owner, qintptr descriptor, std::function<void(QSslSocket *)> onData,
                                    const bool *refusePlain = nullptr)
{
    auto *socket = new QSslSocket(owner);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return nullptr;
    }
    auto decided = std::make_shared<bool>(false);
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [](const QList<QSslError> &) {});
    QObject::connect(socket, &QSslSocket::readyRead, owner, [socket, decided, onData, refusePlain] {
        if (!*decided) {
            const QByteArray first = socket->peek(1);
            if (first.isEmpty())
                return;
            *decided = true;
            if (first.at(0) == 0x16 && identity().ok) {
                socket->setLocalCertificate(identity().certificate);
                socket->setPrivateKey(identity().key);
                socket->setPeerVerifyMode(QSslSocket::VerifyNone);
                socket->startServerEncryption();
                return;
            }
            if (refusePlain && *refusePlain) {
                socket->abort();
                socket->deleteLater();
                return;
            }
        }
        onData(socket);
    });
    return socket;
}

class Server : public QTcpServer {
public:
    using Route = std::function<Answer(const Request &)>;

    explicit Server(Route route) : route_(std::move(route)) { listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }

    quint16 port() const { return serverPort(); }
    QByteArray base(bool secure = false, const char *host = "127.0.0.1") const
    {
        return QByteArray(secure ? "https://" : "http://") + host + ':' + QByteArray::number(serverPort());
    }
    int requests() const { return requests_; }
    int connections() const { return connections_; }
    int closed() const { return closed_; }
    QList<QByteArray> methods;
    QList<Request> seen;  // every request, in order
    bool plainRefused = false;  // a plain HTTP connection is closed at once

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto buffer = std::make_shared<QByteArray>();
        QSslSocket *socket = acceptPlainOrTls(
            this, descriptor,
            [this, buffer](QSslSocket *socket) {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                buffer->clear();
                answer(socket, head);
            },
            &plainRefused);
        if (!socket)
            return;
        ++connections_;
        connect(socket, &QSslSocket::disconnected, this, [this] { ++closed_; });
    }

private:
    void answer(QSslSocket *socket, const QByteArray &head)
    {
        ++requests_;
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
        request.method = parts.value(0);
        request.path = parts.value(1);
        request.secure = socket->isEncrypted();
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
                request.host = line.mid(colon + 1).trimmed();
            if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
                request.authorization = line.mid(colon + 1).trimmed();
        }
        methods.append(request.method);
        seen.append(request);
        const Answer a = route_(request);
        if (a.never)
            return;
        QPointer<QSslSocket> guard(socket);
        auto write = [guard, a] {
            if (!guard)
                return;
            if (a.drop) {
                guard->disconnectFromHost();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
            for (const auto &[name, value] : a.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(a.declaredLength >= 0 ? a.declaredLength : a.body.size());
            out += a.keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
            auto finish = [guard, a] {
                if (!guard)
                    return;
                guard->write(a.body);
                if (!a.keepAlive)
                    guard->disconnectFromHost();
            };
            if (a.bodyDelayMs > 0) {
                guard->write(out);
                QTimer::singleShot(a.bodyDelayMs, guard.data(), finish);
            } else {
                guard->write(out + a.body);
                if (!a.keepAlive)
                    guard->disconnectFromHost();
            }
        };
        if (a.delayMs > 0)
            QTimer::singleShot(a.delayMs, socket, write);
        else
            write();
    }

    Route route_;
    int requests_ = 0;
    int connections_ = 0;
    int closed_ = 0;
};

}  // namespace loopback
