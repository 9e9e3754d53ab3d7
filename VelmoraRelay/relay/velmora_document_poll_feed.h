#pragma once

// The document feed over the document store's REST interface, which has no streaming listen: it
// reads every listened document in one batch request ("documents:batchGet", the identity token
// as Bearer credential) while there are listeners, and tells a listener only when its document's
// update time or content changed (the first read always). Every read is a billed read of each
// document, so reads are spaced: `interval` apart, `idleInterval` after `unchangedPollsBeforeIdle`
// reads in a row that changed nothing, at once when asked to refresh or when a listener joins.
//
// Answers: 401 and 403 end every listener with `rejected` and that status; 429 and 503 keep the
// listeners and read again after the server's "Retry-After" (30 to 300 s, 60 s when missing);
// any other status but 200 ends every listener with `rejected` and the status; a malformed answer
// ends every listener with `unavailable`, a document whose fields cannot be read as JSON ends its
// own listeners with `unavailable`. No answer at all (connection, TLS, time-out) or no identity
// token keeps the listeners and reads again after `interval`. An endpoint that is not https (nor
// the emulator allowed in the configuration) is never sent the token: every listener ends with
// `unavailable`.
//
// Main thread only. Answers that arrive after the last listener left are dropped.

#include "VelmoraRelay/relay/velmora_cloud_identity.h"
#include "VelmoraRelay/relay/velmora_document_feed.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Scheduler;

struct VelmoraDocumentPollSettings {
    std::chrono::milliseconds interval{30'000};
    std::chrono::milliseconds idleInterval{120'000};
    int unchangedPollsBeforeIdle = 10;
    std::chrono::milliseconds requestTimeout{60'000};
};

class VelmoraDocumentPollFeed final : public VelmoraDocumentFeed {
public:
    using TokenSource = std::function<QCoro::Task<Expected<VelmoraCloudIDToken, VelmoraCloudIdentityError>>()>;

    struct Configuration {
        // The store's REST endpoint ("v1/projects/..." follows it).
        QUrl endpoint;
        QString projectID;
        TokenSource token;
        // TLS settings; none means the system's defaults (tests hand their loopback CA).
        std::optional<QSslConfiguration> tls;
        // The endpoint may be the store's emulator on a loopback address over plain http.
        bool allowsPlainLoopback = false;
        // Where the waits between reads are timed; null means the real scheduler.
        Scheduler* scheduler = nullptr;
        VelmoraDocumentPollSettings settings;
    };

    explicit VelmoraDocumentPollFeed(Configuration configuration);
    ~VelmoraDocumentPollFeed() override;
    VelmoraDocumentPollFeed(const VelmoraDocumentPollFeed&) = delete;
    VelmoraDocumentPollFeed& operator=(const VelmoraDocumentPollFeed&) = delete;

    int addListener(const QString& path, Callback callback) override;
    void removeListener(int handle) override;
    void refresh() override;

    int listenerCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace velmora
