#pragma once

#include <QtGlobal>

namespace velmora::testing {

// A loopback port that nothing listens on, for a server started a moment later (often in another
// process) or for an address that must refuse connections. It lies below the kernel's range of
// ephemeral ports: a port from there (what listening on port 0 hands out) can be taken, before the
// server binds it, as the local port of any connection another test makes.
quint16 unusedLoopbackPort();

// Whether a socket this process holds listens on the port. A connection to the port tells less:
// once our listener has closed, another program may listen there.
bool listensHere(quint16 port);

} // namespace velmora::testing
