#pragma once

// A server on 127.0.0.1 that answers every connection with a status line and then, as fast as
// the client takes them, header lines that never end (Headers) or, after its headers, a body
// that never ends (Body). It writes from a thread of its own, so that it goes on whatever the
// test's event loop does, and notes when a client closed its connection.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace testsupport {

class FloodServer {
public:
    enum Kind { Headers, Body };

    explicit FloodServer(Kind kind) : kind_(kind)
    {
        std::signal(SIGPIPE, SIG_IGN);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    // Connections taken, and those the client has ended since.
    int accepted() const { return accepted_.load(); }
    int closedByClient() const { return closed_.load(); }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++accepted_;
            flood(client);
            ::close(client);
        }
    }
    void flood(int client)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        if (kind_ == Body)
            head += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        send(client, head);
        const QByteArray piece = kind_ == Headers ? QByteArray("X-More: ").append(QByteArray(1000, 'a')).append("\r\n")
                                                  : QByteArray(64 * 1024, 'b');
        while (!stop_) {
            if (!send(client, piece)) {
                ++closed_;
                return;
            }
        }
    }
    // Writes while the client takes data; false once it has ended the connection (closed
    // it, or shut it down: its end of the stream comes in, or the writes are refused).
    bool send(int client, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size() && !stop_) {
            pollfd p{client, POLLOUT | POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP))
                return false;
            if (p.revents & POLLIN) {
                char request[4096];
                if (::recv(client, request, sizeof request, MSG_DONTWAIT) == 0)
                    return false;
            }
            if (!(p.revents & POLLOUT))
                continue;
            const ssize_t n = ::send(client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    Kind kind_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0}, closed_{0};
    std::thread thread_;
};

}  // namespace testsupport
