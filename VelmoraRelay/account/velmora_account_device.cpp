#include "VelmoraRelay/account/velmora_account_device.h"

namespace velmora {

VelmoraAccountDevice VelmoraAccountDevice::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraAccountDevice device;
    device.deviceId = o.required<QString>("deviceId");
    device.kind = o.required<QString>("kind");
    device.displayName = o.required<QString>("displayName");
    device.status = o.required<QString>("status");
    device.relayTenantId = o.optional<QString>("relayTenantId");
    device.selectedRelayTenantId = o.optional<QString>("selectedRelayTenantId");
    device.parentDeviceId = o.optional<QString>("parentDeviceId");
    device.appVersion = o.required<QString>("appVersion");
    device.osVersion = o.required<QString>("osVersion");
    device.createdAtEpochSeconds = o.required<std::int64_t>("createdAtEpochSeconds");
    device.lastSeenAtEpochSeconds = o.required<std::int64_t>("lastSeenAtEpochSeconds");
    device.revokedAtEpochSeconds = o.optional<std::int64_t>("revokedAtEpochSeconds");
    device.binding = o.required<VelmoraDeviceMemberBinding>("binding");
    return device;
}

boost::json::value VelmoraAccountDevice::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("deviceId", deviceId)
        .put("kind", kind)
        .put("displayName", displayName)
        .put("status", status)
        .putIfPresent("relayTenantId", relayTenantId)
        .putIfPresent("selectedRelayTenantId", selectedRelayTenantId)
        .putIfPresent("parentDeviceId", parentDeviceId)
        .put("appVersion", appVersion)
        .put("osVersion", osVersion)
        .put("createdAtEpochSeconds", createdAtEpochSeconds)
        .put("lastSeenAtEpochSeconds", lastSeenAtEpochSeconds)
        .putIfPresent("revokedAtEpochSeconds", revokedAtEpochSeconds)
        .put("binding", binding)
        .take();
}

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
