#pragma once

namespace velmora {

// Failures of the relay lifecycle and of the keychain-backed stores under it. The kinds are fixed
// failures whose texts belong to the relay (errorDescription in VelmoraRelay/relay).
struct VelmoraRelayLifecycleError {
    enum class Kind { superseded, invalidReceipt, storage, ownerMismatch };
    Kind kind = Kind::storage;

    static VelmoraRelayLifecycleError storage() { return {Kind::storage}; }
    bool operator==(const VelmoraRelayLifecycleError&) const = default;
};

} // namespace velmora
