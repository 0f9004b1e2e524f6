/*
 * Shuts down this process's TCP connections to given peers without knowing which code opened them.
 * The kernel's connection tables give the socket inodes whose remote end matches, and the links in
 * /proc/self/fd then tell which descriptors refer to those inodes. The tables cover the whole
 * network namespace, so it is this second step that narrows the work to the process's own sockets.
 */
#include "platform/TcpConnections.h"

#include <QByteArray>
#include <QFile>
#include <QSet>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

// The address of a kernel table's "hex address:hex port" field.
bool parseEndpoint(const QByteArray &field, bool v6, QHostAddress *address, quint16 *port)
{
    const QList<QByteArray> parts = field.split(':');
    if (parts.size() != 2)
        return false;
    bool ok = false;
    *port = quint16(parts[1].toUInt(&ok, 16));
    if (!ok)
        return false;
    const QByteArray hex = QByteArray::fromHex(parts[0]);
    if (!v6) {
        if (hex.size() != 4)
            return false;
        // Four bytes in the machine's order, which is the network order reversed here.
        quint32 ip = 0;
        for (int i = 3; i >= 0; --i)
            ip = ip << 8 | quint8(hex[i]);
        *address = QHostAddress(ip);
        return true;
    }
    if (hex.size() != 16)
        return false;
    // Four 32-bit words, each in the machine's order.
    Q_IPV6ADDR bytes;
    // Bytes are reversed within each word while the words keep their order, so a last word of
    // "01000000" ends the address in 00 00 00 01.
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i)
            bytes[word * 4 + i] = quint8(hex[word * 4 + 3 - i]);
    *address = QHostAddress(bytes);
    return true;
}

// The socket inodes of this process's connections to the peers.
QSet<QByteArray> socketsTo(const QList<QHostAddress> &addresses, quint16 port)
{
    QSet<QByteArray> inodes;
    for (const bool v6 : {false, true}) {
        QFile table(QString::fromLatin1(v6 ? "/proc/self/net/tcp6" : "/proc/self/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        table.readLine();  // the heading
        while (!table.atEnd()) {
            // simplified() folds the padding between columns, so the indices hold: 2 is the remote
            // end and 9 the inode.
            const QList<QByteArray> fields = table.readLine().simplified().split(' ');
            if (fields.size() < 10)
                continue;
            QHostAddress remote;
            quint16 remotePort = 0;
            if (!parseEndpoint(fields[2], v6, &remote, &remotePort) || remotePort != port)
                continue;
            for (const QHostAddress &wanted : addresses)
                if (remote.isEqual(wanted, QHostAddress::TolerantConversion))
                    inodes.insert(fields[9]);
        }
    }
    return inodes;
}

}  // namespace

int TcpConnections::shutDownConnectionsTo(const QList<QHostAddress> &addresses, quint16 port)
{
    const QSet<QByteArray> inodes = socketsTo(addresses, port);
    if (inodes.isEmpty())
        return 0;
    int done = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return 0;
    while (const dirent *entry = ::readdir(fds)) {
        char target[PATH_MAX];
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // readlink() does not terminate its result, so the length is passed on.
        const QByteArray name(target, n);
        // "socket:[12345]" has 14 characters; 5 are taken from index 8, leaving "12345".
        if (!name.startsWith("socket:[") || !inodes.contains(name.mid(8, name.size() - 9)))
            continue;
        // Shut down but not closed: the descriptor still belongs to the code that opened it, and
        // its number cannot be reused under that code.
        if (::shutdown(std::atoi(entry->d_name), SHUT_RDWR) == 0)
            ++done;
    }
    ::closedir(fds);
    return done;
}

}  // namespace platform
