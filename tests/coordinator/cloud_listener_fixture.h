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

#include <map>

namespace velmora::testing {

// A feed whose snapshots and failures the test hands out; callbacks run only when it says so.
class ScriptedDocumentFeed final : public VelmoraDocumentFeed {
public:
    int addListener(const QString& path, Callback callback) override
    {
        ++subscriptions;
        m_listeners[m_next] = {path, std::move(callback)};
        return m_next++;
    }
    void removeListener(int handle) override { m_listeners.erase(handle); }

    int listenerCount() const { return int(m_listeners.size()); }
    bool listens(const QString& path) const
    {
        for (const auto& [handle, listener] : m_listeners)
            if (listener.first == path)
                return true;
        return false;
    }
    // A snapshot of the document at `path`: its plain JSON fields, or none for a missing document.
    void send(const QString& path, std::optional<QByteArray> fields, bool fromCache = false)
    {
        VelmoraDocumentFeedSnapshot snapshot;
        if (fields)
            snapshot.fields = json::parse(*fields)->as_object();
        snapshot.isFromCache = fromCache;
        deliver(path, Event(snapshot));
    }
    void fail(const QString& path, VelmoraFirestoreSyncError error) { deliver(path, Event(unexpected(error))); }

    int subscriptions = 0;

private:
    void deliver(const QString& path, const Event& event)
    {
        const auto listeners = m_listeners;
        for (const auto& [handle, listener] : listeners)
            if (listener.first == path && m_listeners.contains(handle))
                listener.second(event);
    }

    std::map<int, std::pair<QString, Callback>> m_listeners;
    int m_next = 1;
};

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
