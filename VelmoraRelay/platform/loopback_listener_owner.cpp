#include "VelmoraRelay/platform/loopback_listener_owner.h"

#include "VelmoraRelay/platform/loopback_socket_table.h"

#include <unistd.h>

namespace velmora {

namespace {

// Whether a listening socket bound to `address` receives connections to 127.0.0.1: bound to
// 127.0.0.1 or to any IPv4 address, or an IPv6 one bound to :: (which takes IPv4 too).
bool reachesLoopback(const LoopbackSocketTable::Endpoint& local)
{
    static const LoopbackSocketTable::Endpoint loopback = LoopbackSocketTable::ipv4Endpoint(0x7F000001, 0);
    static const LoopbackSocketTable::Endpoint anyIPv4 = LoopbackSocketTable::ipv4Endpoint(0, 0);
    return local.address == loopback.address || local.address == anyIPv4.address
        || local.address == LoopbackSocketTable::Endpoint{}.address;
}

} // namespace

LoopbackListenerOwnership loopbackListenerOwnership(quint16 port)
{
    const std::optional<LoopbackSocketTable> table = LoopbackSocketTable::read();
    if (!table)
        return LoopbackListenerOwnership::unknown;
    const uid_t self = ::geteuid();
    bool found = false;
    for (const LoopbackSocketTable::Row& row : table->rows()) {
        if (row.state != LoopbackSocketTable::kListenState || row.local.port != port || !reachesLoopback(row.local))
            continue;
        if (row.uid != self)
            return LoopbackListenerOwnership::otherUser;
        found = true;
    }
    return found ? LoopbackListenerOwnership::currentUser : LoopbackListenerOwnership::none;
}

} // namespace velmora
