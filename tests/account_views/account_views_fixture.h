/*
 * Builds a signed-out account session whose requests go to a local HTTPS server, where a fake
 * bridge answers them from lists that the tests can change. SetUp wires the server, device store,
 * relay lifecycle and session together, and signIn then drives the session through its real
 * sign-in. Because the bridge, the session and the server handler share this object's members, the
 * wiring order and the declaration order both matter.
 */
#pragma once

// A real account session for the panels' tests: the loopback HTTPS server acting as the bridge
// (and the identity service), this computer's registration in the real Secret Service and a real
// relay lifecycle, as the session's own tests run it.

#include "account/account_session_fixture.h"
#include "account/device_store_test_support.h"
#include "account/fake_device_bridge.h"

#include "VelmoraRelay/account/velmora_device_connection.h"
#include "VelmoraRelay/account/velmora_local_device_records.h"

#include <gtest/gtest.h>

namespace velmora::account_views_test {

using velmora::testing::await;

class AccountPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here but TearDown still runs, so everything below may be unset by
        // then.
        if (const QString why = velmora::device_test::secretServiceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
        store = velmora::device_test::temporaryLocalDeviceStore();
        bridge.endpoint = parts.lifecycle->trustedEndpoint();
        // The flag is read on each request, so a test can start or stop refusing sign-ins between
        // two calls.
        server.setHandler([this](const velmora::testing::RecordedRequest& request) {
            if (refusesSignIn && request.path.startsWith("/identity/v1/accounts:signInWithPassword"))
                return velmora::testing::ScriptedReply::json(
                    400, R"({"error":{"code":400,"message":"INVALID_LOGIN_CREDENTIALS"}})");
            return bridge.answer(request);
        });
        VelmoraDurableDeviceConfiguration device;
        device.store = VelmoraLocalDeviceRecords::offMainThread(store);
        device.metadata.displayName = [] { return QStringLiteral("Studio"); };
        device.metadata.appVersion = [] { return QStringLiteral("1.0"); };
        device.metadata.osVersion = [] { return QStringLiteral("Debian GNU/Linux 12"); };
        device.lifecycle = parts.lifecycle.get();
        session = std::make_unique<VelmoraAccountSession>(account_test::loopbackClient(server), parts.tokens,
                                                          std::move(device), std::nullopt);
        // The connect step needs the session's pointer, so it can be set only once the session
        // exists.
        session->setConnectStep(VelmoraDeviceConnection::connectStep(session.get()));
    }
    void TearDown() override
    {
        // The store has no removal function when SetUp was skipped before filling it.
        if (store.removeData)
            velmora::device_test::removeStoredDevice(store);
    }
    bool signIn(const QString& user = QStringLiteral("user-1"))
    {
        // The bridge must know the user before the first request of the sign-in reaches it.
        bridge.account = user;
        return await(session->signIn(user + QStringLiteral("@example.com"), QStringLiteral("a password 1")));
    }
    // A second computer of the account that publishes to a relay of its own.
    QString addSecondComputer(const QString& name)
    {
        // Both ids are fixed, so a second call in one test would add rows with the same ids.
        const QString id = account_test::hexOf(0xbeef);
        const QString tenant = account_test::hexOf(0x7777);
        VelmoraAccountDevice device = bridge.row(id, tenant);
        device.displayName = name;
        bridge.devices.append(device);
        VelmoraOwnedRelay relay;
        relay.relayTenantId = tenant;
        relay.status = QStringLiteral("active");
        relay.publisherPlatform = QStringLiteral("mac");
        relay.publisherDeviceId = id;
        bridge.relays.append(relay);
        return id;
    }

    // The server comes first because the next member is built from its address. The session is
    // declared after the lifecycle it points to, so it is destroyed before it.
    velmora::testing::LoopbackHttpsServer server;
    account_test::SessionParts parts{server.baseUrl()};
    account_test::FakeBridge bridge;
    VelmoraLocalDeviceStore store;
    std::unique_ptr<VelmoraAccountSession> session;
    bool refusesSignIn = false;
};

} // namespace velmora::account_views_test
