// The bridge's account interface: the account's relays and devices.
#include "VelmoraRelay/account/velmora_account_client.h"

#include "VelmoraRelay/account/account_client_support.h"
#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/platform/device_context_digest.h"

#include "VelmoraRelay/platform/json.h"

#include <QCoroTask>

namespace velmora {

namespace {

using account_client_detail::Authentication;
using account_client_detail::Client;
using account_client_detail::Result;

// Makes one bridge request, from the check of the base address to the parsed JSON of a 2xx answer.
// The parameters are values because the coroutine outlives the calls that start it: the frame owns
// them across the wait, and base and client.session stay valid through its copy of the client.
QCoro::Task<Result<boost::json::value>> bridgeCall(Client client, Authentication authentication, QString path,
                                                   QByteArray method, std::optional<boost::json::value> body)
{
    const QUrl& base = client.configuration.bridgeURL;
    // Checked before the identity token is put into a header, so a base that fails never receives
    // it.
    if (auto checked = normalizedAccountServiceURL(base); !checked)
        co_return unexpected(checked.error());
    RelayRequest request;
    request.url = appendingPathComponent(base, path);
    request.method = std::move(method);
    request.setHeader("Authorization", "Bearer " + authentication.idToken.reveal().toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-Velmora-Publisher-Platforms", "mac,windows");
    request.setHeader("X-Velmora-Receiver-Platforms", "iphone,android");
    if (body) {
        auto bytes = json::write(*body);
        if (!bytes)
            co_return unexpected(VelmoraAccountError::invalidResponse());
        request.body = std::move(*bytes);
    }
    // Copied now because the request is moved into the sending task, and the answer's address is
    // compared with it.
    const QUrl asked = request.url;
    auto sending = account_client_detail::sendWithAttestation(client.session, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return unexpected(answer.error());
    // An answer that came from another address, as after a redirect, is not used even with status
    // 200. This stands before the status checks so that a 401 from elsewhere does not read as an
    // expired sign-in.
    if (answer->url != asked)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    if (answer->status == 401)
        co_return unexpected(signInExpiredError());
    // 401 has been taken out above; the rest outside 200 to 299, such as 403 or 500, share one
    // text and their bodies are not read.
    if (answer->status < 200 || answer->status > 299)
        co_return unexpected(VelmoraAccountError::service(QStringLiteral("Couldn’t update your devices. Try again.")));
    // A success must carry JSON: a 204 with an empty body ends as invalidResponse.
    auto parsed = json::parse(answer->body);
    if (!parsed)
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return std::move(*parsed);
}

// The returned value owns its texts, so a temporary request may be gone before the body is sent.
template <class Request>
boost::json::value bodyOf(const Request& request)
{
    const json::CodingUserInfo userInfo;
    return request.toJson(userInfo);
}

// Turns the decoder's exception into an error value. An error already in the answer passes through
// unchanged, and just DecodingError is caught here, so other exceptions travel on to whoever
// awaits the task.
template <class Response>
Result<Response> decoded(const Result<boost::json::value>& answer)
{
    if (!answer)
        return unexpected(answer.error());
    try {
        return Response::fromJson(json::Decoder(*answer));
    } catch (const json::DecodingError&) {
        return unexpected(VelmoraAccountError::invalidResponse());
    }
}

// Joins bridgeCall and decoded: the JSON answer stays in this frame while the response type reads
// it.
template <class Response>
QCoro::Task<Result<Response>> typedCall(Client client, Authentication authentication, QString path, QByteArray method,
                                        std::optional<boost::json::value> body)
{
    // (Named tasks and values rather than temporaries inside co_await: g++ 12 destroys those twice.)
    auto calling = bridgeCall(std::move(client), std::move(authentication), std::move(path), std::move(method),
                              std::move(body));
    const Result<boost::json::value> answer = co_await std::move(calling);
    co_return decoded<Response>(answer);
}

// A finished task for input turned down before anything is sent. The public methods are plain
// functions that return a task, so they need one for a refusal too.
template <class Response>
QCoro::Task<Result<Response>> refused()
{
    co_return unexpected(VelmoraAccountError::invalidResponse());
}

// A coroutine of its own because the answer has to be compared with the request after it arrives.
QCoro::Task<Result<VelmoraRegistrationRevocationResponse>> revokePendingCall(Client client, Authentication authentication,
                                                                             QString requestID)
{
    // The identifier is copied into the body, not moved, since the comparison below needs it.
    std::optional<boost::json::value> body = bodyOf(VelmoraRelayRequest{requestID});
    auto revoking = typedCall<VelmoraRegistrationRevocationResponse>(
        std::move(client), std::move(authentication), QStringLiteral("v1/account/devices"), "DELETE", std::move(body));
    auto answer = co_await std::move(revoking);
    // A 2xx status is not enough: for request "r1", an answer with "r1" and revoked false, or with
    // "r2" and revoked true, becomes invalidResponse. An error in the answer skips this test and
    // is returned as it is.
    if (answer && (answer->requestID != requestID || !answer->revoked))
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return answer;
}

// Names the device in the path and sends no body. The identifier must have passed the 64-digit
// check in revokeDevice, as it is joined to the path unescaped here.
QCoro::Task<Result<VelmoraRevocationResponse>> revokeDeviceCall(Client client, Authentication authentication,
                                                                QString deviceID)
{
    QString path = QStringLiteral("v1/account/devices/") + deviceID;
    auto revoking = typedCall<VelmoraRevocationResponse>(std::move(client), std::move(authentication), std::move(path),
                                                         "DELETE", std::nullopt);
    auto answer = co_await std::move(revoking);
    // The answer must name this device and confirm the revocation, or the caller could forget a
    // device that still has access.
    if (answer && (answer->deviceId != deviceID || !answer->revoked))
        co_return unexpected(VelmoraAccountError::invalidResponse());
    co_return answer;
}

} // namespace

// Gives callers the raw JSON without a response type. The path is not checked here, so an
// identifier in it must be checked beforehand, as updateDevice does. Passing *this copies the
// client, and the task does not depend on this object staying alive.
QCoro::Task<Result<boost::json::value>> VelmoraAccountClient::performBridgeRequest(
    Authentication authentication, QString path, QByteArray method, std::optional<boost::json::value> body) const
{
    return bridgeCall(*this, std::move(authentication), std::move(path), std::move(method), std::move(body));
}

QCoro::Task<Result<VelmoraRelayList>> VelmoraAccountClient::accountRelays(Authentication authentication) const
{
    return typedCall<VelmoraRelayList>(*this, std::move(authentication), QStringLiteral("v1/account/relays"), "GET",
                                       std::nullopt);
}

QCoro::Task<Result<VelmoraDeviceList>> VelmoraAccountClient::accountDevices(Authentication authentication) const
{
    return typedCall<VelmoraDeviceList>(*this, std::move(authentication), QStringLiteral("v1/account/devices"), "GET",
                                        std::nullopt);
}

// The body is encoded before the task is made, so the task carries the JSON and not the request
// struct.
QCoro::Task<Result<VelmoraDeviceResponse>> VelmoraAccountClient::registerDevice(Authentication authentication,
                                                                                VelmoraRegisterDeviceRequest request) const
{
    return typedCall<VelmoraDeviceResponse>(*this, std::move(authentication), QStringLiteral("v1/account/devices"),
                                            "POST", bodyOf(request));
}

QCoro::Task<Result<VelmoraDeviceResponse>> VelmoraAccountClient::updateDevice(Authentication authentication,
                                                                              QString deviceID,
                                                                              VelmoraDeviceUpdateRequest request) const
{
    // The identifier goes into the path: only the 64-digit form may.
    if (!isLowercaseHex64(deviceID))
        return refused<VelmoraDeviceResponse>();
    return typedCall<VelmoraDeviceResponse>(*this, std::move(authentication),
                                            QStringLiteral("v1/account/devices/") + deviceID, "PATCH",
                                            bodyOf(request));
}

// The identifier travels in the body, not the path, and so has a different check from the device
// identifiers.
QCoro::Task<Result<VelmoraRegistrationRevocationResponse>> VelmoraAccountClient::revokePendingRegistration(
    Authentication authentication, QString requestID) const
{
    if (!isValidAccountIdentifier(requestID))
        return refused<VelmoraRegistrationRevocationResponse>();
    return revokePendingCall(*this, std::move(authentication), std::move(requestID));
}

// The answer holds relayTenantId but no requestID, so there is nothing to compare with the request
// as revokePendingCall does.
QCoro::Task<Result<VelmoraRelayResponse>> VelmoraAccountClient::createRelay(Authentication authentication,
                                                                            QString requestID) const
{
    if (!isValidAccountIdentifier(requestID))
        return refused<VelmoraRelayResponse>();
    return typedCall<VelmoraRelayResponse>(*this, std::move(authentication), QStringLiteral("v1/account/relays"),
                                           "POST", bodyOf(VelmoraRelayRequest{requestID}));
}

QCoro::Task<Result<VelmoraRevocationResponse>> VelmoraAccountClient::revokeDevice(Authentication authentication,
                                                                                  QString deviceID) const
{
    // An empty identifier would leave the bare devices path, which with DELETE is nearly the
    // address for revoking a pending registration.
    if (!isLowercaseHex64(deviceID))
        return refused<VelmoraRevocationResponse>();
    return revokeDeviceCall(*this, std::move(authentication), std::move(deviceID));
}

} // namespace velmora
