#include "VelmoraRelay/relay/velmora_account_device.h"

namespace velmora {

VelmoraAccountDevice VelmoraAccountDevice::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraAccountDevice device;
    device.deviceId = object.required<QString>("deviceId");
    device.kind = object.required<QString>("kind");
    device.displayName = object.required<QString>("displayName");
    device.status = object.required<QString>("status");
    device.relayTenantId = object.optional<QString>("relayTenantId");
    device.selectedRelayTenantId = object.optional<QString>("selectedRelayTenantId");
    device.parentDeviceId = object.optional<QString>("parentDeviceId");
    device.appVersion = object.required<QString>("appVersion");
    device.osVersion = object.required<QString>("osVersion");
    device.createdAtEpochSeconds = object.required<std::int64_t>("createdAtEpochSeconds");
    device.lastSeenAtEpochSeconds = object.required<std::int64_t>("lastSeenAtEpochSeconds");
    device.revokedAtEpochSeconds = object.optional<std::int64_t>("revokedAtEpochSeconds");
    device.binding = object.required<VelmoraDeviceMemberBinding>("binding");
    return device;
}

boost::json::value VelmoraAccountDevice::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("deviceId", deviceId)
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
        .put("binding", binding);
    return encoder.take();
}

} // namespace velmora
