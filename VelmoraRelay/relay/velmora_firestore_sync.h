#pragma once

// The cloud document listener: one live feed per synced document of the bound relay scope,
// shared by every consumer that asks for that document, feeding each consumer the combined list
// of the latest snapshots of the documents it asked for. It binds to one relay scope at a time
// (the access a consumer presents, rebinding when another scope's access arrives), checks on
// every snapshot that the signed-in cloud identity is still the scope's account and the access
// still current, tears everything down when the relay authority changes, and makes the authority
// drop the scope when the store or the identity check rejects the identity.
//
// The documents come from a VelmoraDocumentFeed of the current cloud app (by default the REST
// polling feed). Everything runs on the main thread; consumers are told through their callbacks,
// never after they stopped listening.

#include "VelmoraRelay/relay/velmora_cloud_app.h"
#include "VelmoraRelay/relay/velmora_document_feed.h"
#include "VelmoraRelay/relay/velmora_firestore_sync_error.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class VelmoraSyncDiagnostics;

// A consumer's hold on a stream: stop() says it stopped listening (once; copies share it).
class VelmoraSyncListening {
public:
    VelmoraSyncListening() = default;
    explicit VelmoraSyncListening(std::function<void()> onStop);
    void stop() const;

private:
    std::shared_ptr<std::function<void()>> m_onStop;
};

class VelmoraFirestoreSync {
public:
    using SyncError = VelmoraFirestoreSyncError;
    using FeedMaker = std::function<std::shared_ptr<VelmoraDocumentFeed>(const std::shared_ptr<VelmoraCloudApp>& app)>;

    struct Configuration {
        // The current cloud app; by default currentCloudApp().
        std::function<std::shared_ptr<VelmoraCloudApp>()> currentApp;
        // Makes the one document feed of the process; by default the REST polling feed over the
        // app's options and identity client.
        FeedMaker makeFeed;
        // By default the shared recorder.
        VelmoraSyncDiagnostics* diagnostics = nullptr;
    };

    // A consumer of combined update lists: `yield` gets the requested documents that have a
    // snapshot, in request order; `finish` is called once when every document's feed has ended,
    // with the first error any of them raised.
    struct Consumer {
        std::function<void(const QList<VelmoraDeviceSync::Update>&)> yield;
        std::function<void(const VelmoraSyncChannelEnd&)> finish;
    };

    // The process-wide listener, made on first use (on the main thread) and never released.
    static VelmoraFirestoreSync& shared();

    VelmoraFirestoreSync();
    explicit VelmoraFirestoreSync(Configuration configuration);
    ~VelmoraFirestoreSync();
    VelmoraFirestoreSync(const VelmoraFirestoreSync&) = delete;
    VelmoraFirestoreSync& operator=(const VelmoraFirestoreSync&) = delete;

    // 1 to 7 distinct documents, each one a consumer may ask for (status, statusLiveness,
    // islandPreferences, resetCredits, threadSource, completionAcknowledgements,
    // speechRecipients); otherwise the consumer is finished at once with `unavailable`.
    VelmoraSyncListening observe(const QList<VelmoraSyncDocument>& documents, const VelmoraRelayAuthority::Access& access,
                                 Consumer consumer);
    // The feed of one document's snapshots; a new reader gets the latest one at once.
    VelmoraSyncListening subscribe(VelmoraSyncDocument document, const VelmoraRelayAuthority::Access& access,
                                   VelmoraSyncChannel::Subscriber subscriber);
    // Detaches everything and forgets the scope.
    void tearDown();
    // Asks the feed for fresh snapshots now (the application became active).
    void refresh();

    // For tests and diagnostics.
    std::optional<VelmoraRelayScope> boundScope() const;
    int subscriptionCount() const;
    bool hasListener(VelmoraSyncDocument document) const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace velmora
