#include "VelmoraRelay/account/velmora_account_device.h"

namespace velmora {

VelmoraOwnedRelay VelmoraOwnedRelay::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraOwnedRelay relay;
    relay.relayTenantId = o.required<QString>("relayTenantId");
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
