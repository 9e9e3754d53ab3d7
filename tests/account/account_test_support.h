#pragma once

#include "support/identity_emulator.h"

#include "VelmoraRelay/account/velmora_account_client.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"

#include "support/coroutine_run.h"
#include "support/loopback_https_server.h"

#include <QCoroTask>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <memory>

namespace velmora::account_test {

inline VelmoraAccountAuthentication authenticationFor(const QString& userID, const QString& idToken)
{
    VelmoraAccountAuthentication authentication;
    authentication.identity = {userID, userID + QStringLiteral("@example.com")};
    authentication.idToken = RedactedString(idToken);
    authentication.refreshToken = RedactedString(QStringLiteral("refresh-") + idToken);
    return authentication;
}

// A client that trusts the loopback server's CA.
inline VelmoraAccountClient loopbackClient(const velmora::testing::LoopbackHttpsServer& server)
{
    VelmoraAccountClient client;
    client.configuration.apiKey = QStringLiteral("AIzaTestKey+/=0123456789abcdefghijklmno");
    client.configuration.projectID = QStringLiteral("demo-test");
    client.configuration.bridgeURL = server.baseUrl();
    client.configuration.identityEndpoint = server.url(u"/identity");
    client.configuration.tokenEndpoint = server.url(u"/token");
    client.configuration.documentStoreEndpoint = server.url(u"/store");
    client.configuration.authDomain = QStringLiteral("demo-test.firebaseapp.com");
    client.session.tls = std::make_shared<QSslConfiguration>(velmora::testing::LoopbackHttpsServer::clientConfiguration());
    client.qaConfiguration = std::nullopt;
    return client;
}

// A client of the identity service's emulator, with the bridge on the loopback server.
inline VelmoraAccountClient emulatorClient(const velmora::testing::LoopbackHttpsServer& bridge,
                                           const velmora::testing::IdentityEmulator& emulator)
{
    VelmoraAccountClient client = loopbackClient(bridge);
    client.configuration.apiKey = QStringLiteral("emulator-key");
    client.configuration.projectID = velmora::testing::IdentityEmulator::projectID();
    client.configuration.identityEndpoint = emulator.identityEndpoint();
    client.configuration.tokenEndpoint = emulator.tokenEndpoint();
    client.configuration.authDomain = QStringLiteral("demo-test.firebaseapp.com");
    // The emulator speaks plain http on loopback; nothing else may.
    client.session.allowsPlainLoopback = true;
    return client;
}

// The body of a recorded request as a JSON object (an empty one when it is none).
inline boost::json::object bodyObject(const velmora::testing::RecordedRequest& request)
{
    auto parsed = json::parse(request.body);
    if (!parsed || !parsed->is_object())
        return {};
    return parsed->get_object();
}

// Every request that reached the loopback bridge was meant for it, not for the identity service
// (the emulator is that). The account's requests carry the identity token the emulator issued for
// `userID`; the relay's own requests, which the program may send to the same bridge as soon as the
// computer is registered, carry the computer's access credential and never the identity token.
inline void expectBridgeRequestsCarryTheUsersToken(const QList<velmora::testing::RecordedRequest>& requests,
                                                   const QString& userID)
{
    for (const velmora::testing::RecordedRequest& request : requests) {
        EXPECT_FALSE(request.path.startsWith("/identity") || request.path.startsWith("/token"))
            << "the identity service is the emulator, not the bridge: " << request.path.toStdString();
        const QByteArray authorization = request.header("authorization");
        if (!request.path.startsWith("/v1/account/")) {
            EXPECT_TRUE(authorization.startsWith("DeviceAccess ") && authorization.size() > int(qstrlen("DeviceAccess ")))
                << "the relay's request carries no access credential of its own: " << request.path.toStdString();
            continue;
        }
        ASSERT_TRUE(authorization.startsWith("Bearer ")) << request.path.toStdString();
        const auto claims = jsonWebTokenClaims(QString::fromUtf8(authorization.mid(7)));
        ASSERT_TRUE(claims.has_value()) << request.path.toStdString();
        EXPECT_EQ(QString::fromStdString(std::string(claims->at("user_id").as_string())), userID);
    }
}

inline QString accountErrorText(const VelmoraAccountFailure& failure) { return failure.localizedDescription(); }

template <class T>
VelmoraAccountError accountError(const Expected<T, VelmoraAccountFailure>& result)
{
    if (result.has_value()) {
        ADD_FAILURE() << "the call succeeded";
        return VelmoraAccountError::service(QStringLiteral("<succeeded>"));
    }
    if (const VelmoraAccountError* error = result.error().accountError())
        return *error;
    ADD_FAILURE() << "not an account error: " << result.error().localizedDescription().toStdString();
    return VelmoraAccountError::service(QStringLiteral("<other failure>"));
}

} // namespace velmora::account_test
