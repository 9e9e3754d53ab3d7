#pragma once

// The delivery harness with a cloud document listener of its own: its documents come either from
// a scripted feed the test drives snapshot by snapshot (cached or not, failures at will), or from
// the REST polling feed over the loopback document store, read on the harness's manual clock.

#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_firestore_sync.h"

#include "delivery_fixture.h"
#include "support/fake_cloud_identity.h"
#include "support/fake_document_store.h"
#include "support/loopback_document_feed.h"
#include "support/scripted_document_feed.h"

#include <map>

namespace velmora::testing {

class CloudHarness : public DeliveryHarness {
public:
    enum class Feed { scripted, documentStore };

    explicit CloudHarness(Feed kind = Feed::scripted)
    {
        identity->user = VelmoraCloudUser{scope.accountID};
        identity->token = tokenWith(R"({"sub":"owner-1","exp":99999999999})");
        store.setAcceptedToken(identity->token.toUtf8());
        VelmoraCloudOptions options;
        options.projectID = store.projectID();
        options.apiKey = QStringLiteral("AIza-test");
        options.documentStoreEndpoint = store.endpoint();
        apps.configure(QStringLiteral("[DEFAULT]"), options)->setIdentity(identity);
        VelmoraFirestoreSync::Configuration configuration;
        configuration.currentApp = [this] { return apps.current(std::nullopt); };
        if (kind == Feed::scripted) {
            configuration.makeFeed = [this](const std::shared_ptr<VelmoraCloudApp>&) { return scripted; };
        } else {
            configuration.makeFeed = [this](const std::shared_ptr<VelmoraCloudApp>& app) {
                return loopbackPollFeed(app, scheduler);
            };
        }
        configuration.diagnostics = &diagnostics;
        sync = std::make_unique<VelmoraFirestoreSync>(std::move(configuration));
        cloudSync = sync.get();
    }

    ~CloudHarness()
    {
        if (listener)
            listener->cancel();
        if (publisher)
            publisher->cancel();
        deliverQueued();
        coordinator.reset();
        sync.reset();
        deliverQueued();
    }

    QString path(VelmoraSyncDocument document) const { return velmora_sync_document::path(document, scope.tenantID); }

    // Starts the coordinator's listener over the four documents with the harness's access.
    void listen()
    {
        listener = coordinator->listenForCloudUpdates(*authority->access(scope), RelayViewModel::cloudListenerDocuments(),
                                                      *publisher);
    }

    // Every document's feed fails: the listener's subscription ends with that error.
    void failAll(VelmoraFirestoreSyncError error = VelmoraFirestoreSyncError::rejected(500))
    {
        for (VelmoraSyncDocument document : RelayViewModel::cloudListenerDocuments())
            scripted->fail(path(document), error);
    }

    bool subscribed(int count)
    {
        return runEventLoopUntil([&] { return scripted->subscriptions >= count * 4 && scripted->listenerCount() == 4; });
    }

    FakeDocumentStore store;
    VelmoraCloudApps apps;
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
    std::shared_ptr<ScriptedDocumentFeed> scripted = std::make_shared<ScriptedDocumentFeed>();
    std::unique_ptr<VelmoraFirestoreSync> sync;
    std::shared_ptr<Cancellation> listener;
};

} // namespace velmora::testing
