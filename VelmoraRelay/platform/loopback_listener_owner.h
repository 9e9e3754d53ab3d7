#pragma once

#include <QtGlobal>

namespace velmora {

enum class LoopbackListenerOwnership {
    // No socket listens where a connection to 127.0.0.1 on the port would arrive.
    none,
    // Every such listening socket belongs to this process's effective user.
    currentUser,
    // At least one belongs to another user.
    otherUser,
    // The kernel's socket tables could not be read.
    unknown,
};

// Who owns the TCP sockets listening on `port` that a connection to 127.0.0.1:port can reach:
// those bound to 127.0.0.1 or 0.0.0.0, and IPv6 ones bound to :: or ::ffff:127.0.0.1. Read from
// the kernel's socket tables (LoopbackSocketTable), whose owner is the user that created each socket.
LoopbackListenerOwnership loopbackListenerOwnership(quint16 port);

} // namespace velmora
