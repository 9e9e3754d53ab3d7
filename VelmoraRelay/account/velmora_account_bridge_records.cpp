/*
 * Translates the bridge's request structs into JSON objects and its answer objects back into
 * structs, with key names spelled here exactly as they travel. A request chains its puts on one
 * ObjectEncoder and take() ends the chain by handing over the value. An answer is read through the
 * decoder's object view, and a key that cannot be read leaves as a DecodingError, which the typed
 * bridge calls turn into an error value.
 */
#include "VelmoraRelay/account/velmora_account_bridge_records.h"

namespace velmora {

boost::json::value VelmoraRelayRequest::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo).put("requestID", requestID).take();
}

boost::json::value VelmoraRegisterDeviceRequest::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("requestID", requestID)
        .put("relayTenantId", relayTenantId)
        .put("profile", profile)
        .put("environment", environment)
        .put("credentialHash", credentialHash)
        .put("displayName", displayName)
        .put("appVersion", appVersion)
        .put("osVersion", osVersion)
        .putIfPresent("parentDeviceId", parentDeviceId)
        .take();
}

boost::json::value VelmoraDeviceUpdateRequest::toJson(const json::CodingUserInfo& userInfo) const
{
    // An unset field adds no key, so an update that sets displayName alone says nothing about
    // relayTenantId.
    return json::ObjectEncoder(userInfo)
        .putIfPresent("displayName", displayName)
        .putIfPresent("relayTenantId", relayTenantId)
        .take();
}

VelmoraRelayList VelmoraRelayList::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<std::vector<VelmoraOwnedRelay>>("relays")};
}

VelmoraDeviceList VelmoraDeviceList::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<std::vector<VelmoraAccountDevice>>("devices")};
}

VelmoraDeviceResponse VelmoraDeviceResponse::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<VelmoraAccountDevice>("device")};
}

VelmoraRelayResponse VelmoraRelayResponse::fromJson(const json::Decoder& decoder)
{
    return {decoder.object().required<QString>("relayTenantId")};
}

VelmoraRegistrationRevocationResponse VelmoraRegistrationRevocationResponse::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    // The values fill the struct by position, so they must keep the order of its members.
    return {o.required<QString>("requestID"), o.required<bool>("revoked")};
}

VelmoraRevocationResponse VelmoraRevocationResponse::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    return {o.required<QString>("deviceId"), o.required<bool>("revoked")};
}

} // namespace velmora
