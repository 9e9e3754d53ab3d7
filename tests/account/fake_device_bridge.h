/*
 * Plays the bridge's account service from plain member lists, so a test can seed the state before
 * a request and inspect it afterwards. A request enters through answer(), which matches path and
 * method from top to bottom, changes the lists and replies with JSON made from them. Relays and
 * devices are tied together by tenant id: a created relay returns one, and a registration names it
 * to get its device row. Identifiers come from counters, which makes them predictable within one
 * bridge.
 */
#pragma once

// The bridge's account endpoints over a small in-memory account, for tests that connect this
// computer to its relay: the relays and devices lists, a relay made on request, device
// registration, renaming and revocation; and the identity sign-in for tests that do not run the
// identity service's emulator. Hand `answer` to a LoopbackHttpsServer as its handler.

#include "account_test_support.h"

#include "VelmoraRelay/account/velmora_account_device.h"
#include "VelmoraRelay/relay/velmora_account_device.h"

#include "VelmoraRelay/platform/json.h"

#include <boost/json/array.hpp>

#include <algorithm>

namespace velmora::account_test {

using velmora::testing::RecordedRequest;
using velmora::testing::ScriptedReply;

// Pads with zeros to 64 lower-case hex digits: hexOf(0x7001) is sixty zeros followed by 7001.
inline QString hexOf(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

inline QByteArray signedIn(const QString& user)
{
    return QStringLiteral(R"({"localId":"%1","email":"%1@example.com","idToken":"id-%1","refreshToken":"refresh-%1","isNewUser":false})")
        .arg(user)
        .toUtf8();
}

inline QByteArray encoded(const boost::json::value& value) { return json::write(value).value(); }

// The bridge's device and relay endpoints over a small in-memory account, and the identity sign-in.
struct FakeBridge {
    // Copied into the binding of each row as it is made, so set it before devices are registered.
    QString endpoint;
    QString account = QStringLiteral("user-1");
    QList<VelmoraAccountDevice> devices;
    QList<VelmoraOwnedRelay> relays;
    // Bodies in order of arrival. The length also numbers the device ids, so emptying the list
    // would hand out the same ids again.
    QList<boost::json::object> registrations;
    QStringList revokedRequests;
    int created = 0;
    // Affects just the DELETE on the devices path itself; deleting one device by its id still
    // succeeds.
    bool failsPendingRevocation = false;
    // The body is encoded when the request arrives, so a held reply shows the relays of that
    // moment, not those added before its release.
    bool holdsRelayList = false;

    // The order of the checks matters: the lookup has to come before the general /identity/
    // prefix, which would answer it with a sign-in body. A known path with a method not handled
    // here falls through to the final 404.
    ScriptedReply answer(const RecordedRequest& request)
    {
        const json::CodingUserInfo info;
        const QByteArray path = request.path;
        const boost::json::object body = bodyObject(request);
        if (path == "/identity/v1/accounts:lookup")
            return ScriptedReply::json(
                200, QStringLiteral(R"({"users":[{"localId":"%1","email":"%1@example.com"}]})").arg(account).toUtf8());
        if (path.startsWith("/identity/"))
            return ScriptedReply::json(200, signedIn(account));
        if (path.startsWith("/token"))
            return ScriptedReply::json(200, QStringLiteral(R"({"refresh_token":"refresh-%1","id_token":"id-%1","user_id":"%1"})")
                                                .arg(account)
                                                .toUtf8());
        if (path == "/v1/account/relays" && request.method == "GET") {
            boost::json::array rows;
            for (const auto& relay : std::as_const(relays))
                rows.push_back(relay.toJson(info));
            ScriptedReply reply = ScriptedReply::json(200, encoded(boost::json::object{{"relays", rows}}));
            reply.held = holdsRelayList;
            return reply;
        }
        if (path == "/v1/account/devices" && request.method == "GET") {
            boost::json::array rows;
            for (const auto& device : std::as_const(devices))
                rows.push_back(device.toJson(info));
            return ScriptedReply::json(200, encoded(boost::json::object{{"devices", rows}}));
        }
        if (path == "/v1/account/relays" && request.method == "POST") {
            // Counted up before use, so the first relay's tenant ends in 7001 and the second's in
            // 7002.
            const QString tenant = hexOf(0x7000 + ++created);
            VelmoraOwnedRelay relay;
            relay.relayTenantId = tenant;
            relay.status = QStringLiteral("active");
            relays.append(relay);
            return ScriptedReply::json(200, encoded(boost::json::object{{"relayTenantId", tenant.toStdString()}}));
        }
        if (path == "/v1/account/devices" && request.method == "POST") {
            // Recorded before the id is derived, so the first device ends in 9001. The body must
            // hold relayTenantId and displayName as strings, since Boost.JSON throws on a missing
            // key or another type.
            registrations.append(body);
            VelmoraAccountDevice device = row(hexOf(0x9000 + registrations.size()),
                                              QString::fromStdString(std::string(body.at("relayTenantId").as_string())));
            device.displayName = QString::fromStdString(std::string(body.at("displayName").as_string()));
            devices.append(device);
            // A publisher registered at a relay that has none becomes the relay's publisher, as
            // the relays list then names it.
            if (body.contains("profile") && body.at("profile") == "publisher") {
                for (VelmoraOwnedRelay& relay : relays) {
                    // The first publisher stays: with 9001 already named by the relay, a later
                    // publisher 9002 joins the devices list but does not replace it.
                    if (relay.relayTenantId == device.relayTenantId && !relay.publisherDeviceId) {
                        relay.publisherDeviceId = device.deviceId;
                        relay.publisherPlatform = QStringLiteral("mac");
                    }
                }
            }
            return ScriptedReply::json(200, encoded(boost::json::object{{"device", device.toJson(info)}}));
        }
        if (path == "/v1/account/devices" && request.method == "DELETE") {
            if (failsPendingRevocation)
                return ScriptedReply::json(500, "{}");
            // This form of revocation names a request rather than a device: the id is recorded and
            // echoed, and the devices list stays unchanged. A failure set by the flag has returned
            // before anything is recorded.
            const std::string requestID(body.at("requestID").as_string());
            revokedRequests.append(QString::fromStdString(requestID));
            return ScriptedReply::json(200, encoded(boost::json::object{{"requestID", requestID}, {"revoked", true}}));
        }
        if (path.startsWith("/v1/account/devices/")) {
            const QString id = QString::fromUtf8(path.mid(int(qstrlen("/v1/account/devices/"))));
            const auto row = std::find_if(devices.begin(), devices.end(),
                                          [&](const VelmoraAccountDevice& d) { return d.deviceId == id; });
            // Covers unknown ids and devices already revoked, so revoking the same one twice gives
            // 200 and then 404.
            if (row == devices.end())
                return ScriptedReply::json(404, "{}");
            if (request.method == "PATCH") {
                row->displayName = QString::fromStdString(std::string(body.at("displayName").as_string()));
                return ScriptedReply::json(200, encoded(boost::json::object{{"device", row->toJson(info)}}));
            }
            if (request.method == "DELETE") {
                // Erasing invalidates the iterator, which is why the reply is built from the
                // copied id.
                devices.erase(row);
                return ScriptedReply::json(200, encoded(boost::json::object{{"deviceId", id.toStdString()}, {"revoked", true}}));
            }
        }
        return ScriptedReply::json(404, "{}");
    }

    // Fills a complete row with fixed values; the device id serves as the binding's first field
    // too. The binding has the publisher profile whatever the registration asked for.
    VelmoraAccountDevice row(const QString& deviceID, const QString& tenant) const
    {
        VelmoraAccountDevice device;
        device.deviceId = deviceID;
        device.kind = QStringLiteral("mac");
        device.displayName = QStringLiteral("Desk");
        device.status = QStringLiteral("active");
        device.relayTenantId = tenant;
        device.appVersion = QStringLiteral("1.0");
        device.osVersion = QStringLiteral("Debian 12");
        device.createdAtEpochSeconds = 1000;
        device.lastSeenAtEpochSeconds = 2000;
        device.binding = {deviceID, 1, QStringLiteral("publisher"), 1, account, tenant, endpoint,
                          VelmoraDeviceProfile::publisher, QStringLiteral("production")};
        return device;
    }
};

} // namespace velmora::account_test
