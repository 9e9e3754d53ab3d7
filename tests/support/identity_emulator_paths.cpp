/*
 * Gives the install folder, fixed at build time by a macro.
 */
#include "identity_emulator.h"

namespace velmora::testing {

QString identityPeerDirectory()
{
    return QStringLiteral(VELMORA_IDENTITY_PEER_DIR);
}

} // namespace velmora::testing
