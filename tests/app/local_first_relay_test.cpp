// The application's own object graph (VelmoraRelayApp, as main builds it) on a computer that starts
// with no account: the relay scope of the desktop widget store takes over from this computer's
// own scope once the user signs in. The identity service is its real emulator (reached through
// FIREBASE_AUTH_EMULATOR_HOST, as a user points the program at it); the bridge is a loopback HTTPS
// server named in cloud.json, trusted as the system's default TLS configuration.

#include "account/device_store_test_support.h"
#include "account/fake_device_bridge.h"

#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/account/velmora_account_session.h"
#include "VelmoraRelay/account/velmora_local_device_store.h"
#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"
#include "support/identity_emulator.h"
#include "support/keychain_test_support.h"
#include "support/loopback_https_server.h"
#include "support/temp_home.h"
#include "support/unused_loopback_port.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::account_test::FakeBridge;
using velmora::testing::await;
using velmora::testing::IdentityEmulator;
using velmora::testing::LoopbackHttpsServer;
using velmora::testing::RecordedRequest;
using DisplayScope = VelmoraDesktopWidgetStorage::DisplayScope;

namespace {

// Sets an environment variable for the life of the object and puts the previous value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

// The loopback server's CA as the process's default trust for the life of the object.
class ScopedDefaultTrust {
public:
    ScopedDefaultTrust() : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration::setDefaultConfiguration(LoopbackHttpsServer::clientConfiguration());
    }
    ~ScopedDefaultTrust() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

// A loopback port with nothing listening on it.
QByteArray relayClosedLoopbackAddress()
{
    return "127.0.0.1:" + QByteArray::number(velmora::testing::unusedLoopbackPort());
}

// The current scope and the denied authorizations, read under the store's lock.
struct StoreView {
    std::optional<DisplayScope> current;
    QSet<QUuid> denials;
    bool hasCache(const DisplayScope& scope) const { return cached.contains(scope.cacheID); }
    QSet<QString> cached;
};

std::optional<StoreView> look(const VelmoraDesktopWidgetStorage& store, const QList<DisplayScope>& scopes)
{
    StoreView view;
    const auto read = store.storage.transaction([&]() -> DesktopWidgetResult<void> {
        auto current = store.currentScope();
        if (!current)
            return unexpected(current.error());
        view.current = *current;
        auto denials = store.storage.loadDenials();
        if (!denials)
            return unexpected(denials.error());
        view.denials = *denials;
        for (const DisplayScope& scope : scopes) {
            auto cache = store.storage.loadCache(scope.cacheID);
            if (cache && *cache)
                view.cached.insert(scope.cacheID);
        }
        return {};
    });
    if (!read)
        return std::nullopt;
    return view;
}

} // namespace

// Signed out, the widget store shows this computer's own scope; a sign-in through the account
// session against the identity emulator registers this computer with the bridge as the
// publisher of its own relay, binds the relay, and the store's current scope becomes the relay's:
// the computer's own scope is denied and its cache removed, so nothing written under it is shown.
TEST(LocalFirstRelay, ASignInAgainstTheIdentityEmulatorBindsTheRelayAndTheWidgetStoreSwitchesToItsScope)
{
    if (const QString why = velmora::testing::secretServiceUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QString whyNot;
    IdentityEmulator* emulator = IdentityEmulator::shared(&whyNot);
    if (!emulator)
        GTEST_SKIP() << whyNot.toStdString();
    ASSERT_TRUE(emulator->clearAccounts());

    // The account exists before the program starts, made as any client of the service makes one.
    const auto created = emulator->requestAsClient(
        "POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=emulator-key"),
        R"({"email":"lin@example.com","password":"a long password","returnSecureToken":true})");
    ASSERT_EQ(created.first, 200) << created.second.toStdString();
    const auto createdBody = json::parse(created.second);
    ASSERT_TRUE(createdBody && createdBody->is_object());
    const QString userID = QString::fromStdString(std::string(createdBody->at("localId").as_string()));

    LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    FakeBridge bridge;
    bridge.account = userID;
    server.setHandler([&bridge](const RecordedRequest& request) { return bridge.answer(request); });

    velmora::testing::TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/velmora"))));
    {
        QFile cloud(home.filePath(QStringLiteral(".config/velmora/cloud.json")));
        ASSERT_TRUE(cloud.open(QIODevice::WriteOnly));
        cloud.write(QStringLiteral(R"({"apiKey":"emulator-key","projectID":"%1","bridgeURL":"%2"})")
                        .arg(IdentityEmulator::projectID(), server.baseUrl().toString())
                        .toUtf8());
    }
    const QByteArray identityHost = emulator->baseUrl().authority().toUtf8();
    ScopedVariable identity("FIREBASE_AUTH_EMULATOR_HOST", identityHost);
    // The document store is asked nothing that matters here; nothing listens where it points.
    ScopedVariable documents("FIRESTORE_EMULATOR_HOST", relayClosedLoopbackAddress());
    ScopedDefaultTrust trust;
    // This computer's registration lives in the keychain under the program's own service.
    const VelmoraLocalDeviceStore deviceStore = VelmoraLocalDeviceStore::keychain(VelmoraLocalDeviceStore::defaultService());
    velmora::device_test::removeStoredDevice(deviceStore);

    {
        VelmoraRelayApp app({});
        VelmoraRelayLifecycle& lifecycle = app.relayLifecycle();
        VelmoraAccountSession& session = app.accountSession();
        bridge.endpoint = lifecycle.trustedEndpoint();
        ASSERT_FALSE(bridge.endpoint.isEmpty());
        const auto store = VelmoraDesktopWidgetStorage::appGroup(std::nullopt);
        ASSERT_TRUE(store.has_value());

        // Signed out: this computer's own scope is current.
        ASSERT_FALSE(session.isSignedIn());
        ASSERT_FALSE(lifecycle.isConnected());
        ASSERT_TRUE(lifecycle.localDesktopWidgetScope().has_value());
        const DisplayScope local = *lifecycle.localDesktopWidgetScope();
        std::optional<StoreView> view;
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                view = look(*store, {local});
                return view && view->current == local;
            },
            30s))
            << "the store's scope is not this computer's own";

        // What this computer showed on its own.
        CodexTaskSnapshot task;
        task.id = QStringLiteral("shown-before");
        task.title = QStringLiteral("Shown before the sign-in");
        const VelmoraContentState shownBefore({task}, {task});
        ASSERT_TRUE(store->storage.transaction([&] { return store->publish(shownBefore, local, [] { return true; }); }));
        {
            const auto before = store->readDisplaySnapshot();
            ASSERT_TRUE(before && *before);
            ASSERT_EQ((*before)->state.rosterTasks.size(), 1);
            ASSERT_EQ((*before)->state.rosterTasks.front().title, task.title);
        }

        // The sign-in goes to the emulator; the registration to the bridge.
        ASSERT_TRUE(await(session.signIn(QStringLiteral("lin@example.com"), QStringLiteral("a long password"))))
            << session.errorMessage().toStdString();
        EXPECT_EQ(session.userID(), userID);
        ASSERT_EQ(bridge.relays.size(), 1);
        ASSERT_EQ(bridge.registrations.size(), 1);
        EXPECT_EQ(bridge.registrations.front().at("profile").as_string(), "publisher");
        EXPECT_EQ(session.selectedRelayTenantID(), std::optional(bridge.relays.front().relayTenantId));
        velmora::account_test::expectBridgeRequestsCarryTheUsersToken(server.requests(), userID);

        // The relay is bound, and its scope is the store's.
        ASSERT_TRUE(lifecycle.isConnected());
        ASSERT_TRUE(lifecycle.activeDesktopWidgetScope().has_value());
        const DisplayScope relay = *lifecycle.activeDesktopWidgetScope();
        EXPECT_NE(relay.cacheID, local.cacheID);
        EXPECT_FALSE(lifecycle.localDesktopWidgetScope().has_value());
        view = look(*store, {local, relay});
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->current, std::optional(relay));
        EXPECT_TRUE(view->denials.contains(local.authorizationID)) << "this computer's own scope is denied";
        EXPECT_FALSE(view->denials.contains(relay.authorizationID));
        EXPECT_FALSE(view->hasCache(local)) << "what was shown before is gone";
        const auto after = store->readDisplaySnapshot();
        ASSERT_TRUE(after.has_value());
        if (*after) {
            for (const CodexTaskSnapshot& shown : (*after)->state.rosterTasks)
                EXPECT_NE(shown.title, task.title) << "shown across the switch";
        }

        // Signing out ends the binding; the store gets a new scope of this computer.
        await(session.signOut());
        EXPECT_FALSE(lifecycle.isConnected());
        ASSERT_TRUE(lifecycle.localDesktopWidgetScope().has_value());
        const DisplayScope fresh = *lifecycle.localDesktopWidgetScope();
        EXPECT_NE(fresh.authorizationID, local.authorizationID);
        EXPECT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                view = look(*store, {relay});
                return view && view->current == fresh;
            },
            30s));
        ASSERT_TRUE(view.has_value());
        EXPECT_TRUE(view->denials.contains(relay.authorizationID)) << "the relay's scope is denied once it ends";
        EXPECT_FALSE(view->hasCache(relay));
    }
    velmora::device_test::removeStoredDevice(deviceStore);
}
