#pragma once

// The account service's row for a relay the account owns (its row for a device lives with the relay
// lifecycle). JSON keys equal the field names; absent optionals are left out when encoding.

#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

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
