#pragma once

// The request and answer bodies of the bridge's account interface. Requests are written with their
// keys in the order below; answers need every key they name and may carry more.

#include "VelmoraRelay/account/velmora_account_device.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// {"requestID"}: a relay creation or the revocation of a pending registration.
struct VelmoraRelayRequest {
    QString requestID;
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct VelmoraRegisterDeviceRequest {
    QString requestID;
    QString relayTenantId;
    QString profile;
    QString environment;
    // SHA-256 of the device access credential in lower-case hexadecimal; the credential itself
    // is never sent.
    QString credentialHash;
    QString displayName;
    QString appVersion;
    QString osVersion;
    std::optional<QString> parentDeviceId;

    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct VelmoraDeviceUpdateRequest {
    std::optional<QString> displayName;
    std::optional<QString> relayTenantId;

    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

struct VelmoraRelayList {
    std::vector<VelmoraOwnedRelay> relays;
    static VelmoraRelayList fromJson(const json::Decoder& decoder);
};

struct VelmoraDeviceList {
    std::vector<VelmoraAccountDevice> devices;
    static VelmoraDeviceList fromJson(const json::Decoder& decoder);
};

struct VelmoraDeviceResponse {
    VelmoraAccountDevice device;
    static VelmoraDeviceResponse fromJson(const json::Decoder& decoder);
};

struct VelmoraRelayResponse {
    QString relayTenantId;
    static VelmoraRelayResponse fromJson(const json::Decoder& decoder);
};

struct VelmoraRegistrationRevocationResponse {
    QString requestID;
    bool revoked = false;
    static VelmoraRegistrationRevocationResponse fromJson(const json::Decoder& decoder);
};

struct VelmoraRevocationResponse {
    QString deviceId;
    bool revoked = false;
    static VelmoraRevocationResponse fromJson(const json::Decoder& decoder);
};

} // namespace velmora
