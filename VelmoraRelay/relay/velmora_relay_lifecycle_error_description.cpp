#include "VelmoraRelay/relay/velmora_relay_lifecycle_error_description.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

QString errorDescription(const VelmoraRelayLifecycleError& error)
{
    using Kind = VelmoraRelayLifecycleError::Kind;
    switch (error.kind) {
    case Kind::superseded: return localizedText(u"The signed-in account changed. Retry in the current account.");
    case Kind::invalidReceipt: return localizedText(u"This device could not be connected. Sign in again and retry.");
    case Kind::storage: break;
    case Kind::ownerMismatch:
        return localizedText(u"This device belongs to a different account. Sign in with its account.");
    }
    return localizedText(u"Secure device storage is unavailable. Unlock this device and retry.");
}

} // namespace velmora
