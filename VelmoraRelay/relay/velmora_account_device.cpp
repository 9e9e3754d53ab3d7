/*
 * Converts the account service's device row, this device's registration record and the widget
 * access record to and from JSON. Required keys are read and written unconditionally, while
 * optional members are read as optional and written only when present, so absence survives a round
 * trip. Nested values such as the binding, profile and scope are handed to their own types'
 * coding. The two records that hold a credential also get redacted debug output here.
 */
#include "VelmoraRelay/relay/velmora_account_device.h"

namespace velmora {

VelmoraAccountDevice VelmoraAccountDevice::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraAccountDevice device;
    // This row spells its keys with "Id", while the local record below uses "ID" for its own; the
    // spellings are part of each format and must not be unified.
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

VelmoraLocalDeviceRecord VelmoraLocalDeviceRecord::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraLocalDeviceRecord record;
    record.version = object.required<int>("version");
    record.accountID = object.required<QString>("accountID");
    record.profile = object.required<VelmoraDeviceProfile>("profile");
    record.requestID = object.required<QString>("requestID");
    record.credential = object.required<QString>("credential");
    // A registration without a device or tenant ID is a valid record, so these two stay empty
    // instead of failing the read.
    record.deviceID = object.optional<QString>("deviceID");
    record.relayTenantID = object.optional<QString>("relayTenantID");
    return record;
}

boost::json::value VelmoraLocalDeviceRecord::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    // The credential goes into this JSON in plain text; redaction covers debug printing only, so
    // keep the result out of logs. Every field has to be written, because isStoredLocalDevice asks
    // whether the stored record equals a given one, and a dropped field could make them differ.
    encoder.put("version", version)
        .put("accountID", accountID)
        .put("profile", profile)
        .put("requestID", requestID)
        .put("credential", credential)
        .putIfPresent("deviceID", deviceID)
        .putIfPresent("relayTenantID", relayTenantID);
    return encoder.take();
}

VelmoraDeviceAccessRecord VelmoraDeviceAccessRecord::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraDeviceAccessRecord record;
    record.version = object.required<int>("version");
    record.scope = object.required<VelmoraRelayScope>("scope");
    record.accessCredential = object.required<QString>("accessCredential");
    // Required although the struct defaults to true: a record lacking the key must not pass as
    // enabled. disableRecord keeps a withdrawn record with false here, so the flag has to survive
    // storing and rereading.
    record.enabled = object.required<bool>("enabled");
    return record;
}

boost::json::value VelmoraDeviceAccessRecord::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("version", version)
        .put("scope", scope)
        .put("accessCredential", accessCredential)
        .put("enabled", enabled);
    return encoder.take();
}

// A type that gains a credential needs such a line here and the matching declaration in the
// header.
VELMORA_DEFINE_REDACTED_DEBUG(VelmoraLocalDeviceRecord)
VELMORA_DEFINE_REDACTED_DEBUG(VelmoraDeviceAccessRecord)

} // namespace velmora
