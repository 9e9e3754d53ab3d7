#pragma once

// Sends the user's finished agent replies to the bridge as encrypted spoken responses, for one
// relay binding at a time. For the bound scope it holds the consent, the 32-byte content key, a
// queue of documents (at most one per thread) and what was uploaded or given up. Before every
// upload the recipient key sync makes sure every device the bridge lists holds the content key
// wrapped for it. Main thread only; superseded work is recognised by the generation it captured.

#include "VelmoraRelay/coordinator/relay_coordinator_collaborators.h"
#include "VelmoraRelay/speech/codex_speech_content_key.h"
#include "VelmoraRelay/speech/codex_speech_key_agreement.h"
#include "VelmoraRelay/speech/codex_speech_models.h"

#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/shared_outcome.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace velmora {

class Cancellation;
class Clock;
class DefaultsStore;
class Scheduler;

// Pacing and the last delivery of the recipient key sync; times in seconds of uptime.
template <class Recipient>
struct VelmoraSpeechSyncPolicy {
    std::optional<QString> attemptedKeyID;
    double nextRefreshAt = 0;
    double retryNotBefore = 0;
    std::optional<QString> deliveredKeyID;
    std::optional<QList<Recipient>> deliveredRecipients;
    std::optional<double> deliveredAt;
    bool operator==(const VelmoraSpeechSyncPolicy&) const = default;
};

// A sync or upload that ended because its generation was replaced or the controller went away.
struct CodexSpeechCancelled {
    bool operator==(const CodexSpeechCancelled&) const = default;
};

using CodexSpeechSyncFailure = std::variant<BridgeFailure, CodexSpeechKeyError, CodexSpeechCancelled>;
using CodexSpeechSyncResult = Expected<void, CodexSpeechSyncFailure>;

// The wait before a failed sync or upload is tried again; none means permanent.
std::optional<double> speechRetryDelay(const CodexSpeechSyncFailure& failure);

class CodexSpeechUploadController final : public QObject, public RelaySpeechUploads {
public:
    static constexpr char kConsentKeyPrefix[] = "speech-upload-consent-v3.";
    static constexpr std::int64_t kAcceptanceWindowSeconds = 86'400;
    static constexpr double kSyncAttemptSeconds = 15;
    static constexpr double kDeliveryLifetimeSeconds = 86'400;

    struct Consent {
        int version = 3;
        QString scopeID;
        QString keyID;
        std::int64_t enabledAfter = 0;
        bool operator==(const Consent&) const = default;
        static Consent fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };

    struct Dependencies {
        std::shared_ptr<DefaultsStore> defaults;
        CodexSpeechKeychain keychain;
        std::shared_ptr<VelmoraRelayAuthority> authority;
        // The publisher's services; the speech sealing is added when left empty.
        BridgePublisher::Services services;
        // Null: the system clock and scheduler.
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
    };

    explicit CodexSpeechUploadController(Dependencies dependencies, QObject* parent = nullptr);
    ~CodexSpeechUploadController() override;

    // ---- RelaySpeechUploads ----
    QCoro::Task<void> configure(QString endpoint, QString credential) override;
    bool isUploadReady() const override;
    QCoro::Task<bool> setUploadsEnabled(bool enabled, qint64 enabledAfter) override;
    void enqueueReply(const QString& threadID, const QString& title, const CodexFinalResponse& response) override;
    QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient> recipients) override;
    QCoro::Task<void> resumePendingUploads() override;
    void cancelPendingWork() override;
    std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread& thread) const override;

    // Queues the document when it qualifies and starts the upload task.
    void enqueue(const CodexSpeechDocument& document);
    // Succeeds when every recipient holds this key; shared by concurrent callers.
    QCoro::Task<CodexSpeechSyncResult> syncRecipientKeys(BridgePublisher publisher, CodexSpeechContentKey key);
    static bool isTrustedEndpoint(const QUrl& url) { return isTrustedSpeechEndpoint(url); }

    // ---- state ----
    const std::optional<Consent>& consent() const { return m_consent; }
    const std::optional<CodexSpeechContentKey>& contentKey() const { return m_contentKey; }
    const std::optional<BridgePublisher>& publisher() const { return m_publisher; }
    const QString& scopeID() const { return m_scopeID; }
    const QUuid& generation() const { return m_generation; }
    bool hasUploadTask() const { return m_uploadTask != nullptr; }
    bool hasRecipientSyncTask() const { return m_recipientSync.has_value(); }
    const QMap<QString, CodexSpeechDocument>& pending() const { return m_pending; }
    const QMap<QString, QString>& published() const { return m_published; }
    const QMap<QString, QString>& rejected() const { return m_rejected; }
    const std::optional<QList<CodexSpeechRecipient>>& streamedRecipients() const { return m_streamedRecipients; }
    const VelmoraSpeechSyncPolicy<CodexSpeechRecipient>& recipientSyncPolicy() const { return m_policy; }

private:
    struct SyncTask {
        SharedOutcome<CodexSpeechSyncResult> outcome;
        std::shared_ptr<Cancellation> cancellation;
    };

    static QCoro::Task<void> runUploadLoop(QPointer<CodexSpeechUploadController> self, BridgePublisher publisher,
                                           CodexSpeechContentKey key, QUuid generation,
                                           std::shared_ptr<Cancellation> cancellation);
    static QCoro::Task<CodexSpeechSyncResult> performRecipientKeySync(QPointer<CodexSpeechUploadController> self,
                                                                      BridgePublisher publisher,
                                                                      CodexSpeechContentKey key, QUuid generation,
                                                                      std::shared_ptr<Cancellation> cancellation);
    static QCoro::Task<CodexSpeechSyncResult> gateRecipientKeySync(QPointer<CodexSpeechUploadController> self,
                                                                   BridgePublisher publisher, CodexSpeechContentKey key);
    static QCoro::Task<void> bind(QPointer<CodexSpeechUploadController> self, QString endpoint, QString credential);
    static QCoro::Task<bool> changeUploads(QPointer<CodexSpeechUploadController> self, bool enabled,
                                           qint64 enabledAfter);

    // The generation still holds.
    static bool holds(const QPointer<CodexSpeechUploadController>& self, const QUuid& generation);
    // ... and the access is current and the task not cancelled.
    static bool usable(const QPointer<CodexSpeechUploadController>& self, const QUuid& generation,
                       const Cancellation& cancellation);
    void startUploadTaskIfNeeded();
    bool accessIsCurrent() const;
    double uptime() const;
    QString consentKey() const;

    std::shared_ptr<DefaultsStore> m_defaults;
    CodexSpeechKeychain m_keychain;
    std::shared_ptr<VelmoraRelayAuthority> m_authority;
    BridgePublisher::Services m_services;
    Clock& m_clock;
    Scheduler& m_scheduler;

    std::optional<Consent> m_consent;
    std::optional<CodexSpeechContentKey> m_contentKey;
    std::optional<BridgePublisher> m_publisher;
    QString m_scopeID;
    QUuid m_generation;
    std::shared_ptr<Cancellation> m_uploadTask;
    QMap<QString, CodexSpeechDocument> m_pending;
    QMap<QString, QString> m_published;
    QMap<QString, QString> m_rejected;
    std::optional<SyncTask> m_recipientSync;
    std::optional<QList<CodexSpeechRecipient>> m_streamedRecipients;
    VelmoraSpeechSyncPolicy<CodexSpeechRecipient> m_policy;
};

} // namespace velmora
