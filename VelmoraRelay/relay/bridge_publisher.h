#pragma once

// The bridge service's client for everything this computer sends as the publisher of its relay:
// the publication session, the status ("v2/status"), delivery work, speech recipients, keys and
// responses, the thread source and completion acknowledgements. A publisher is a small value: the
// bridge's base URL, the credential it was made with and the relay Access granted for them; every
// request carries "Authorization: DeviceAccess <credential of the Access>", goes out through the
// relay transport (paced where the bridge asks for it) and is made only while the Access is
// current, checked before and after every suspension. Prints "BridgePublisher(<redacted credential>)".

#include "VelmoraRelay/relay/bridge_error.h"
#include "VelmoraRelay/relay/bridge_publication_services.h"
#include "VelmoraRelay/relay/codex_speech_records.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_transport.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_thread_source.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/expected.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>

class QDebug;

namespace velmora {

class Clock;

class BridgePublisher {
public:
    using Access = VelmoraRelayAuthority::Access;
    using Failure = BridgeFailure;
    template <class T>
    using Result = Expected<T, Failure>;
    using Recovery = BridgePublicationRecovery;

    // The process-wide services every publisher shares.
    struct Services {
        std::shared_ptr<BridgePublicationRecovery> recovery;
        std::shared_ptr<BridgePublicationPacing> pacer;
        std::shared_ptr<const CodexSpeechSealing> speech;
        // Wall time for Retry-After dates and speech envelopes; null means the system clock.
        const Clock* clock = nullptr;
        // TLS and scheduler of the relay transport (tests); the cancellation is per call.
        RelayTransportConfiguration transport;

        // The process-wide publication recovery and pacer over the system clock and scheduler;
        // the speech sealing is the caller's to add.
        static Services shared();
    };

    // A reply of "v2/status".
    struct PublishResponse {
        struct Failure {
            std::int64_t status = 0;
            QString reason;
            static Failure fromJson(const json::Decoder& decoder);
            boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
        };
        std::int64_t publisherEpoch = 0;
        std::int64_t acceptedSequence = 0;
        std::optional<std::int64_t> activityCovered;
        std::optional<std::int64_t> widgetCovered;
        std::optional<std::int64_t> widgetRegistered;
        std::optional<std::int64_t> widgetDelivered;
        std::int64_t registered = 0;
        std::int64_t delivered = 0;
        QList<Failure> failures;
        std::optional<std::int64_t> restartRegistered;
        std::optional<std::int64_t> restartAttempted;
        std::optional<std::int64_t> restartStarted;
        std::optional<QList<Failure>> restartFailures;
        std::optional<QList<Failure>> widgetFailures;
        std::optional<bool> replayed;
        std::optional<VelmoraSyncWork> work;
        std::optional<QString> stateDigest;
        std::optional<QString> creditDigest;

        static PublishResponse fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    // What a status publication tells the publication loop.
    struct StatusPublication {
        std::optional<QString> creditDigest;
        std::optional<QString> stateDigest;
        std::optional<BridgeError> deliveryError;
        std::optional<VelmoraSyncWork> work;
        bool isCurrentReceipt = false;
        std::optional<Recovery::AcceptedFence> receiptFence;
    };

    // A publisher for the connection's bridge URL (trimmed; https or http only, else none) and
    // credential, under the Access the authority grants for them (none when it grants none).
    static std::optional<BridgePublisher> make(const QString& bridgeURL, const QString& credential,
                                               VelmoraRelayAuthority& authority, Services services);

    const QUrl& baseURL() const { return m_baseURL; }
    const std::optional<Access>& authorization() const { return m_authorization; }

    QCoro::Task<Result<Recovery::Session>> openPublicationSession() const;
    QCoro::Task<Result<Recovery::Session>> currentSession() const;
    QCoro::Task<Result<StatusPublication>> publishStatus(VelmoraContentState state, std::optional<QString> stateDigest,
                                                         std::optional<CodexResetCreditsSnapshot> resetCredits,
                                                         std::optional<QString> creditDigest, bool forceDelivery) const;
    QCoro::Task<Result<Recovery::Receipt>> replay(RelayRequest prepared) const;
    QCoro::Task<Result<std::optional<VelmoraSyncWork>>> requestDeliveryWork(bool explicitRequest) const;
    // The speech requests refuse a base URL that fails the speech library's trusted-endpoint
    // rule with invalidURL before anything is sent.
    QCoro::Task<Result<QList<CodexSpeechRecipient>>> speechRecipients() const;
    QCoro::Task<Result<void>> putSpeechKeys(CodexSpeechWrappedKeyList keys) const;
    // The document is sealed (30 days) before anything is sent; it must outlive the call.
    QCoro::Task<Result<void>> putSpeechResponse(const CodexSpeechDocument& document, QByteArray contentKey) const;
    QCoro::Task<Result<void>> setThreadSource(CodexThreadSource source) const;
    QCoro::Task<Result<void>> acknowledgeCompletion(QString taskId, std::int64_t completedAtEpochSeconds) const;
    QCoro::Task<Result<void>> installRecoveryHandlers(Recovery::WorkHandler onWork, Recovery::ExhaustedHandler onExhausted) const;
    Result<void> resumeRecovery() const;
    // Brings the publication recovery in line with the bridge through this publisher's session and
    // delivery-work requests (one run shared by concurrent callers); fails unless the access is
    // still current afterwards.
    QCoro::Task<Result<void>> reconcileRecovery() const;
    Result<bool> isFenceCurrent(const Recovery::AcceptedFence& fence) const;

    // The paced send: waits for the scope's lane when the request is paced, sends through the
    // relay transport and pushes the lane back by a 429's Retry-After.
    QCoro::Task<Result<RelayResponse>> transmit(RelayRequest request) const;
    // transmit, then the reply check: the body of a 2xx reply.
    QCoro::Task<Result<QByteArray>> perform(RelayRequest request) const;

    // The delivery problem an accepted reply reports, if any.
    static std::optional<BridgeError> deliveryError(const PublishResponse& reply);
    // The status body before the recovery stamps it: compact JSON with sorted keys.
    static Result<QByteArray> statusBody(const VelmoraContentState& state, const std::optional<QString>& stateDigest,
                                         const std::optional<CodexResetCreditsSnapshot>& resetCredits,
                                         const std::optional<QString>& creditDigest, bool forceDelivery,
                                         const Recovery::Session& session);

    // Cancels the calls of this publisher and of its copies in flight (tests and shutdown).
    void cancel() const;

private:
    BridgePublisher() = default;

    bool accessIsCurrent() const;
    // The speech library's trusted-endpoint rule holds for the base URL (never without it).
    bool speechEndpointIsTrusted() const;
    // A copy whose calls also end when `task` is cancelled: the recovery runs the session,
    // replay and reconcile closures in tasks of its own.
    BridgePublisher within(const std::shared_ptr<RelayCancellation>& task) const;
    Result<void> checkAccess() const;
    RelayRequest makeRequest(const QByteArray& method, const QString& path) const;
    void authorize(RelayRequest& request) const;
    // The request template with "Content-Type" for a body, then the access check and the
    // Authorization header.
    Result<RelayRequest> authorizedRequest(const QByteArray& method, const QString& path) const;
    QDateTime now() const;
    QCoro::Task<Result<StatusPublication>> publish(VelmoraContentState state, std::optional<QString> stateDigest,
                                                   std::optional<CodexResetCreditsSnapshot> resetCredits,
                                                   std::optional<QString> creditDigest, bool forceDelivery,
                                                   bool mayRepeat) const;

    QUrl m_baseURL;
    QString m_credential;
    std::optional<Access> m_authorization;
    std::shared_ptr<Services> m_services;
    std::shared_ptr<RelayCancellation> m_cancellation;
};

QDebug operator<<(QDebug debug, const BridgePublisher& publisher);
std::ostream& operator<<(std::ostream& stream, const BridgePublisher& publisher);

} // namespace velmora
