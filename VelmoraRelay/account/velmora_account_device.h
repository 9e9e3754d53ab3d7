#pragma once

// The account service's rows for the devices registered to an account and the relays it owns.
// JSON keys equal the field names; absent optionals are left out when encoding.

#include "VelmoraRelay/relay/velmora_device_member_binding.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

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

struct VelmoraOwnedRelay {
    QString relayTenantId;
    QString status;
    std::optional<QString> macDeviceId;
    std::optional<QString> displayName;
    std::optional<std::int64_t> lastSeenAtEpochSeconds;
    bool available = false;
    std::optional<QString> publisherDeviceId;
    std::optional<QString> publisherPlatform;

    bool operator==(const VelmoraOwnedRelay&) const = default;

    static VelmoraOwnedRelay fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
