#pragma once

// The device access store: at most one device access record (a phone's widget access to one relay
// scope) in a keychain item shared with the application group, and the set of relay
// authorizations that were denied in "device-access-denials-v4.json" in the group container. A
// denial is permanent: a denied authorization is never stored as enabled again, so access that was
// withdrawn cannot come back through a connection attempt that was already under way.
//
// Every change runs inside `transaction`, which holds an exclusive flock on the lock file beside
// the denials file and never waits for it: contention (a nested transaction included) is `storage`
// at once. The operations block on the keychain: call them off the main thread.

#include "VelmoraRelay/relay/velmora_account_device.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class KeychainStore;
class SerialQueue;

// The persistence under the store: the record's bytes, the denied authorization identifiers, and
// the transaction lock. Every failure is a `VelmoraRelayLifecycleError`.
struct VelmoraDeviceAccessPersistence {
    using Result = Expected<void, VelmoraRelayLifecycleError>;
    std::function<Expected<std::optional<QByteArray>, VelmoraRelayLifecycleError>()> loadData;
    std::function<Result(const QByteArray&)> saveData;
    std::function<Expected<QSet<QUuid>, VelmoraRelayLifecycleError>()> loadDenials;
    std::function<Result(const QSet<QUuid>&)> saveDenials;
    std::function<Result(const std::function<Result()>& body)> transaction;

    // The keychain item "current-member" under "<prefix>.device-access-v4" (QA suffix under the
    // process's QA configuration) and the denials file in the group container (the QA-isolated
    // folder under QA). `store` null means the process-wide keychain.
    static VelmoraDeviceAccessPersistence keychain(std::shared_ptr<KeychainStore> store = nullptr);
};

// "<container>/device-access-denials-v4.json" (inside the QA-isolated folder under QA).
Expected<QString, VelmoraRelayLifecycleError> deviceAccessDenialsFilePath();

// The stored record, enabled or not; none when nothing is stored. A record that is not version 4
// or whose scope has no device binding is `storage`.
Expected<std::optional<VelmoraDeviceAccessRecord>, VelmoraRelayLifecycleError> loadDeviceAccessRecord(
    const VelmoraDeviceAccessPersistence& store);

// Stores `record` when `isCurrent` holds, it is enabled, version 4, has a device binding, its
// authorization was never denied and, when `expected` is given, the stored record equals it;
// otherwise `superseded` and nothing is written. `isCurrent` is asked again before and after the
// write: false after the write is `storage`. The write is confirmed by reading it back.
Expected<void, VelmoraRelayLifecycleError> saveDeviceAccessRecord(const VelmoraDeviceAccessPersistence& store,
                                                                  const VelmoraDeviceAccessRecord& record,
                                                                  const std::optional<VelmoraDeviceAccessRecord>& expected,
                                                                  const std::function<bool()>& isCurrent);

// Denies the scope's authorization for good and disables the stored record when it is that
// scope's. The record step runs even when the denial step fails; the denial step's error wins.
Expected<void, VelmoraRelayLifecycleError> denyDeviceAccess(const VelmoraDeviceAccessPersistence& store,
                                                            const VelmoraRelayScope& scope);

// The store as the relay lifecycle uses it: saving without an expected record, and withdrawing a
// scope by denying it. Its transactions run on `queue` (a queue of its own when null).
VelmoraDeviceAccessStore makeDeviceAccessStore(VelmoraDeviceAccessPersistence persistence,
                                               std::shared_ptr<SerialQueue> queue = nullptr);

} // namespace velmora
