#pragma once

// A coordinator bound to a real relay: the loopback HTTPS bridge of the test kit, a relay
// authority and relay lifecycle connected for this computer, and the desktop widget store in a
// temporary app-group container. The coordinator reconnects and publishes by itself.

#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_firestore_sync.h"
#include "VelmoraRelay/relay/velmora_publication_pacer.h"
#include "VelmoraRelay/relay/velmora_publication_recovery.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include "coordinator_fixture.h"
#include "relay/relay_fixtures.h"
#include "support/fake_cloud_identity.h"
#include "support/loopback_https_server.h"
#include "support/scripted_document_feed.h"

#include <QSslConfiguration>
#include <QTemporaryDir>

#include <deque>
#include <map>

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
        // The remote sync listens to the cloud documents as the account's signed-in user; the
        // documents themselves stay silent here.
        identity->user = VelmoraCloudUser{relay_test::kAccountContext.accountID};
        VelmoraCloudOptions options;
        options.projectID = QStringLiteral("velmora-bench");
        options.apiKey = QStringLiteral("AIza-test");
        options.documentStoreEndpoint = QUrl(QStringLiteral("https://127.0.0.1:1"));
        cloudApps.configure(QStringLiteral("[DEFAULT]"), options)->setIdentity(identity);
        VelmoraFirestoreSync::Configuration cloud;
        cloud.currentApp = [this] { return cloudApps.current(std::nullopt); };
        cloud.makeFeed = [this](const std::shared_ptr<VelmoraCloudApp>&) { return cloudFeed; };
        cloudSync = std::make_unique<VelmoraFirestoreSync>(std::move(cloud));
        h.cloudSync = cloudSync.get();
        session->stored = relay_test::localRecord();
        // The bridge answers by path: the replies a test scripted for it first, else one
        // publication session and an accepted receipt for every status.
        server.setHandler([this](const RecordedRequest& request) {
            auto scriptedForPath = scripted.find(request.path);
            if (scriptedForPath != scripted.end() && !scriptedForPath->second.empty()) {
                ScriptedReply reply = scriptedForPath->second.front();
                scriptedForPath->second.pop_front();
                return reply;
            }
            if (request.path == "/v2/publication-session")
                return ScriptedReply::json(200, R"({"publisherEpoch":7,"destinationSemanticsVersion":1})");
            if (request.path == "/v2/status") {
                // Accepted: the sequence the request carried, with no delivery work due.
                const auto body = json::parse(request.body);
                const std::int64_t sequence = body && body->is_object() && body->as_object().contains("sequence")
                                                  ? body->as_object().at("sequence").to_number<std::int64_t>()
                                                  : 0;
                return ScriptedReply::json(
                    200, QByteArray(R"({"publisherEpoch":7,"acceptedSequence":)") + QByteArray::number(sequence)
                             + R"(,"registered":1,"delivered":1,"failures":[],"stateDigest":"digest-)"
                             + QByteArray::number(sequence)
                             + R"(","work":{"workRevision":0,"pendingDeliveryCount":0,"failedDeliveryCount":0}})");
            }
            return ScriptedReply::json(404, "{}");
        });
        lifecycle = std::make_unique<VelmoraRelayLifecycle>(QUrl(endpoint), authority, VelmoraDeviceAccessStore{});
        lifecycle->installDesktopWidgetStorage(VelmoraDesktopWidgetStorage::inContainer(container.path(), std::nullopt),
                                               [this] { ++widgetReloads; });
    }

    ~RelayBench()
    {
        // The coordinator holds the lifecycle weakly and registered an observer on it.
        h.coordinator.reset();
        deliverQueued();
        cloudSync.reset();
        deliverQueued();
    }

    // Binds this computer (a new authorization each time); the lifecycle resumes its observers.
    void connect()
    {
        const auto connected = lifecycle->connect(relay_test::deviceRow(endpoint), relay_test::kCredential,
                                                  relay_test::kAccountContext, session, relay_test::localRecord());
        ASSERT_TRUE(connected.has_value());
    }

    // The next answer to a request for `path`.
    void reply(const QByteArray& path, ScriptedReply answer) { scripted[path].push_back(std::move(answer)); }

    QList<RecordedRequest> requestsTo(const QByteArray& path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests())
            if (request.path == path)
                found.append(request);
        return found;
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
    std::map<QByteArray, std::deque<ScriptedReply>> scripted;
    VelmoraCloudApps cloudApps;
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
    std::shared_ptr<ScriptedDocumentFeed> cloudFeed = std::make_shared<ScriptedDocumentFeed>();
    std::unique_ptr<VelmoraFirestoreSync> cloudSync;
};

} // namespace velmora::testing
