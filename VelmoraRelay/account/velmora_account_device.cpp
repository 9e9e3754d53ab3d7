/*
 * Holds the rules for reading a relay row, each built on the one before: the platform decides
 * which field names the publishing device, that device and the status decide whether the relay is
 * usable, and only usable relays can be chosen. All of it is worked out again from the stored
 * fields at each call. Decoding and encoding carry those stored fields alone.
 */
#include "VelmoraRelay/account/velmora_account_device.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

std::optional<VelmoraRelayPlatform> VelmoraOwnedRelay::platform() const
{
    // A platform that is present decides alone. A row with "linux" and a `macDeviceId` gets no
    // platform, hence no publishing device, and is not usable.
    if (publisherPlatform) {
        if (*publisherPlatform == u"mac")
            return VelmoraRelayPlatform::mac;
        if (*publisherPlatform == u"windows")
            return VelmoraRelayPlatform::windows;
        return std::nullopt;
    }
    if (macDeviceId)
        return VelmoraRelayPlatform::mac;
    return std::nullopt;
}

QString VelmoraOwnedRelay::platformName() const
{
    const std::optional<VelmoraRelayPlatform> kind = platform();
    if (kind == VelmoraRelayPlatform::mac)
        return QStringLiteral("Mac");
    if (kind == VelmoraRelayPlatform::windows)
        return localizedText(u"Windows PC");
    return localizedText(u"Computer");
}

std::optional<QString> VelmoraOwnedRelay::effectivePublisherDeviceID() const
{
    const std::optional<VelmoraRelayPlatform> kind = platform();
    if (kind == VelmoraRelayPlatform::mac)
        return publisherDeviceId ? publisherDeviceId : macDeviceId;
    if (kind == VelmoraRelayPlatform::windows)
        return publisherDeviceId;
    return std::nullopt;
}

bool VelmoraOwnedRelay::isUsable() const
{
    // The comparison is case-sensitive, so "Active" fails. Whether the relay is `available` plays
    // no part here.
    if (status != u"active")
        return false;
    const std::optional<QString> publisher = effectivePublisherDeviceID();
    return publisher && !publisher->isEmpty();
}

std::optional<VelmoraOwnedRelay> VelmoraOwnedRelay::preferredRelay(const QList<VelmoraOwnedRelay>& relays,
                                                                   const std::optional<QString>& selectedRelayTenantID)
{
    // A selection that is not in the list, or is not usable, does not end the search: the choice
    // among the Macs below still applies.
    if (selectedRelayTenantID) {
        for (const VelmoraOwnedRelay& relay : relays) {
            if (relay.relayTenantId == *selectedRelayTenantID && relay.isUsable())
                return relay;
        }
    }
    QList<VelmoraOwnedRelay> macs;
    for (const VelmoraOwnedRelay& relay : relays) {
        if (relay.isUsable() && relay.platform() == VelmoraRelayPlatform::mac)
            macs.append(relay);
    }
    // A sole usable Mac is taken even when it is not available; availability only decides between
    // several.
    if (macs.size() == 1)
        return macs.front();
    std::optional<VelmoraOwnedRelay> available;
    for (const VelmoraOwnedRelay& relay : std::as_const(macs)) {
        if (!relay.available)
            continue;
        // A second available Mac makes the choice ambiguous. With A and C available and B not, the
        // loop keeps A, skips B and gives none at C; with only A available it gives A.
        if (available)
            return std::nullopt;
        available = relay;
    }
    return available;
}

VelmoraOwnedRelay VelmoraOwnedRelay::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraOwnedRelay relay;
    relay.relayTenantId = o.required<QString>("relayTenantId");
    // Status and platform are kept as the text that came, so an unknown value survives decoding
    // and encoding and is judged only by the rules above.
    relay.status = o.required<QString>("status");
    relay.macDeviceId = o.optional<QString>("macDeviceId");
    relay.displayName = o.optional<QString>("displayName");
    relay.lastSeenAtEpochSeconds = o.optional<std::int64_t>("lastSeenAtEpochSeconds");
    relay.available = o.required<bool>("available");
    relay.publisherDeviceId = o.optional<QString>("publisherDeviceId");
    relay.publisherPlatform = o.optional<QString>("publisherPlatform");
    return relay;
}

boost::json::value VelmoraOwnedRelay::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("relayTenantId", relayTenantId)
        .put("status", status)
        .putIfPresent("macDeviceId", macDeviceId)
        .putIfPresent("displayName", displayName)
        .putIfPresent("lastSeenAtEpochSeconds", lastSeenAtEpochSeconds)
        .put("available", available)
        .putIfPresent("publisherDeviceId", publisherDeviceId)
        .putIfPresent("publisherPlatform", publisherPlatform)
        .take();
}

} // namespace velmora
