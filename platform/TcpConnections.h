#pragma once

// The TCP connections this process holds to a peer, found by the kernel's tables, for the one
// thing the network stack gives no other way to do: ending a connection it will not end
// itself. A reply whose headers never end keeps the stack's own thread reading (and storing
// them) for ever, deaf to an abort; shutting the connection down makes that read see its end.

#include <QHostAddress>
#include <QList>

namespace platform {

class TcpConnections {
public:
    // Shuts down (both ways) every TCP connection of this process whose far end is one of
    // the addresses at the port. Returns how many were.
    static int shutDownConnectionsTo(const QList<QHostAddress> &addresses, quint16 port);
};

}  // namespace platform
