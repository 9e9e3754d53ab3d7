#pragma once

#include "support/identity_emulator.h"

#include "VelmoraRelay/account/velmora_account_client.h"

#include "VelmoraRelay/platform/json.h"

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
