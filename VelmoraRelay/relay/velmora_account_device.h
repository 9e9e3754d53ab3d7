#pragma once

// The account records the relay lifecycle takes from the account side: the account service's row
// for this device, the context an account operation runs under, the durable record of this
// device's registration, and the device access store that keeps a phone's widget access.

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"
#include "VelmoraRelay/relay/velmora_device_member_binding.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SerialQueue;

// The account service's row for a device. JSON: "deviceId", "kind", "displayName", "status",
// "relayTenantId", "selectedRelayTenantId", "parentDeviceId" (optional), "appVersion",
// "osVersion", "createdAtEpochSeconds", "lastSeenAtEpochSeconds", "revokedAtEpochSeconds"
// (optional), "binding".
struct VelmoraAccountDevice {
    QString deviceId;
    QString kind;
    QString displayName;
    QString status;
    std::optional<QString> relayTenantId;
    std::optional<QString> selectedRelayTenantId;
    std::optional<QString> parentDeviceId;
    QString appVersion;
    QString osVersion;
    std::int64_t createdAtEpochSeconds = 0;
    std::int64_t lastSeenAtEpochSeconds = 0;
    std::optional<std::int64_t> revokedAtEpochSeconds;
    VelmoraDeviceMemberBinding binding;

    bool operator==(const VelmoraAccountDevice&) const = default;
    static VelmoraAccountDevice fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

// The account and session generation an account operation started under.
struct VelmoraAccountOperationContext {
    QString accountID;
    std::uint64_t generation = 0;
    bool operator==(const VelmoraAccountOperationContext&) const = default;
};

// The durable record of this device's registration with one account.
struct VelmoraLocalDeviceRecord {
    int version = 1;
    QString accountID;
    VelmoraDeviceProfile profile = VelmoraDeviceProfile::publisher;
    QString requestID;
    QString credential;
    std::optional<QString> deviceID;
    std::optional<QString> relayTenantID;
    bool operator==(const VelmoraLocalDeviceRecord&) const = default;

    // JSON keys are the field names; "deviceID" and "relayTenantID" are left out while absent.
    static VelmoraLocalDeviceRecord fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

VELMORA_DECLARE_REDACTED_DEBUG(VelmoraLocalDeviceRecord)

// What the lifecycle asks of the account session it is bound for.
class VelmoraRelayAccountSession {
public:
    virtual ~VelmoraRelayAccountSession() = default;
    // Same generation and the same signed-in account.
    virtual bool isCurrent(const VelmoraAccountOperationContext& context) const = 0;
    // The durable local device store's current record equals `record`. Called with the relay
    // authority's lock held: quick, and never back into the authority.
    virtual bool isStoredLocalDevice(const VelmoraLocalDeviceRecord& record) const = 0;
};

// A phone's widget access: the relay scope and the credential its widgets may use.
struct VelmoraDeviceAccessRecord {
    int version = 4;
    VelmoraRelayScope scope;
    QString accessCredential;
    bool enabled = true;
    bool operator==(const VelmoraDeviceAccessRecord&) const = default;

    // JSON keys are the field names; all four are required.
    static VelmoraDeviceAccessRecord fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

VELMORA_DECLARE_REDACTED_DEBUG(VelmoraDeviceAccessRecord)

// The store of the device access record (owned by the device side; its file lock is its own).
struct VelmoraDeviceAccessStore {
    using Result = Expected<void, VelmoraRelayLifecycleError>;
    std::function<Expected<std::optional<VelmoraDeviceAccessRecord>, VelmoraRelayLifecycleError>()> loadRecord;
    // Stores an enabled record after `check` answers true; superseded when it answers false.
    std::function<Result(const VelmoraDeviceAccessRecord&, const std::function<bool()>& check)> saveRecord;
    // Withdraws the scope's authorization: the stored record is kept disabled when its scope
    // equals `scope`, and a store that remembers denials never enables that scope again.
    std::function<Result(const VelmoraRelayScope& scope)> disableRecord;
    std::function<Result(const std::function<Result()>& body)> transaction;
    // Where the transactions run. The keychain store's operations block, and the keychain refuses
    // blocking calls on the main thread: they run on this serial worker queue, one after the
    // other, and their outcome comes back to the thread that asked. None: on the asking thread
    // (stores that never block).
    std::shared_ptr<SerialQueue> queue;
};

} // namespace velmora
