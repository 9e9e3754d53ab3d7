#pragma once

// A coordinator bound to a real relay: the loopback HTTPS bridge of the test kit, a relay
// authority and relay lifecycle connected for this computer, and the desktop widget store in a
// temporary app-group container. The coordinator reconnects and publishes by itself.

#include "VelmoraRelay/relay/velmora_publication_pacer.h"
#include "VelmoraRelay/relay/velmora_publication_recovery.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/widgets/velmora_desktop_widget_storage.h"

#include "coordinator_fixture.h"
#include "relay/relay_fixtures.h"
#include "support/loopback_https_server.h"

#include <QSslConfiguration>
#include <QTemporaryDir>

namespace velmora::testing {

class RelayBench {
public:
    // `bridge` is the loopback bridge's base URL unless given.
    explicit RelayBench(CoordinatorHarness& harness) : h(harness)
    {
        EXPECT_TRUE(server.isListening()) << server.errorString().toStdString();
        EXPECT_TRUE(container.isValid());
        endpoint = server.baseUrl().toString();
        h.recordsLoops = false;
        h.relayAuthority = authority;
        BridgePublisher::Services services;
        services.recovery = std::make_shared<VelmoraBridgePublicationRecovery>(recovery);
        services.pacer = std::shared_ptr<BridgePublicationPacing>(std::shared_ptr<void>(), &pacer);
        services.clock = &h.clock;
        services.transport.tls = std::make_shared<QSslConfiguration>(LoopbackHttpsServer::clientConfiguration());
        services.transport.scheduler = &h.scheduler;
        h.bridgeServices = services;
        h.defaults->set(QStringLiteral("bridgeURL"), endpoint);
        session->stored = relay_test::localRecord();
        lifecycle = std::make_unique<VelmoraRelayLifecycle>(QUrl(endpoint), authority, VelmoraDeviceAccessStore{});
        lifecycle->installDesktopWidgetStorage(VelmoraDesktopWidgetStorage::inContainer(container.path(), std::nullopt),
                                               [this] { ++widgetReloads; });
    }

    ~RelayBench()
    {
        // The coordinator holds the lifecycle weakly and registered an observer on it.
        h.coordinator.reset();
    }

    // Binds this computer (a new authorization each time); the lifecycle resumes its observers.
    void connect()
    {
        const auto connected = lifecycle->connect(relay_test::deviceRow(endpoint), relay_test::kCredential,
                                                  relay_test::kAccountContext, session, relay_test::localRecord());
        ASSERT_TRUE(connected.has_value());
    }

    // The state the widget side reads, or none.
    std::optional<VelmoraContentState> widgetState() const
    {
        const auto store = VelmoraDesktopWidgetStorage::inContainer(container.path(), std::nullopt);
        if (!store)
            return std::nullopt;
        const auto read = store->readDisplaySnapshot();
        if (!read || !*read)
            return std::nullopt;
        return (*read)->state;
    }

    CoordinatorHarness& h;
    LoopbackHttpsServer server;
    QString endpoint;
    QTemporaryDir container;
    std::shared_ptr<VelmoraRelayAuthority> authority = VelmoraRelayAuthority::make(std::nullopt);
    VelmoraPublicationPacer pacer{h.clock, h.scheduler};
    VelmoraPublicationRecovery recovery{h.scheduler};
    std::shared_ptr<relay_test::FakeAccountSession> session = std::make_shared<relay_test::FakeAccountSession>();
    std::unique_ptr<VelmoraRelayLifecycle> lifecycle;
    int widgetReloads = 0;
};

} // namespace velmora::testing
