#pragma once

// The account service's row for a relay the account owns (its row for a device lives with the relay
// lifecycle). JSON keys equal the field names; absent optionals are left out when encoding. The rules
// every reader of the rows applies (the relay's platform, its publishing device, the relay a
// receiving device uses) live here, once.

#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <QList>

#include <cstdint>
#include <optional>

namespace velmora {

// The kind of computer that publishes to a relay.
enum class VelmoraRelayPlatform { mac, windows };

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

    // Derived, never stored: `publisherPlatform` when it is exactly "mac" or "windows" (any other
    // value: none); without one, a Mac when the row names `macDeviceId`, else none.
    std::optional<VelmoraRelayPlatform> platform() const;
    // "Mac" (a name, not looked up), or the localized "Windows PC" or "Computer" (no platform).
    QString platformName() const;
    // The device that publishes: a Mac's `publisherDeviceId`, else its `macDeviceId`; a Windows PC's
    // `publisherDeviceId`; none without a platform.
    std::optional<QString> effectivePublisherDeviceID() const;
    // Status exactly "active" and a publishing device that is present and not empty.
    bool isUsable() const;

    // The relay a receiving device should use: the selected one when it is usable; otherwise the
    // one usable Mac relay, or among several the one that is available; none when that leaves no
    // single relay. A Windows relay is only ever taken by selection.
    static std::optional<VelmoraOwnedRelay> preferredRelay(const QList<VelmoraOwnedRelay>& relays,
                                                          const std::optional<QString>& selectedRelayTenantID);

    static VelmoraOwnedRelay fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

} // namespace velmora
