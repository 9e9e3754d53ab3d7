#pragma once

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/codex/codex_home_access.h"
#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/codex/codex_session_state_reader.h"
#include "VelmoraRelay/codex/thread_status_tracker.h"
#include "VelmoraRelay/coordinator/board_enrichment_revision_gate.h"
#include "VelmoraRelay/coordinator/board_listing_intake.h"
#include "VelmoraRelay/coordinator/agent_home_authorization_kind.h"
#include "VelmoraRelay/coordinator/board_session_state_resolver.h"
#include "VelmoraRelay/coordinator/pending_relay_publication.h"
#include "VelmoraRelay/coordinator/relay_connection.h"
#include "VelmoraRelay/coordinator/relay_coordinator_collaborators.h"
#include "VelmoraRelay/coordinator/relay_launch_configuration.h"
#include "VelmoraRelay/coordinator/relay_provider_clients.h"
#include "VelmoraRelay/coordinator/relay_published_lists.h"
#include "VelmoraRelay/coordinator/relay_response_watchdog.h"
#include "VelmoraRelay/coordinator/task_phase_signature.h"
#include "VelmoraRelay/coordinator/tidewarden_codex_signal_state.h"
#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"
#include "VelmoraRelay/model/agent_home_folder_access.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_thread_source.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/relay/velmora_reset_widget_storage.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorofwd.h>

#include <boost/json/fwd.hpp>

#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

class AgentActivityStore;
class Cancellation;
class ClaudeHomeAccess;
class ClaudeUsageStore;
class Clock;
class CodexResetSignalFeed;
class DefaultsStore;
class GrokHomeAccess;
class RelayWorktreeOrchestrator;
class Scheduler;
class SerialQueue;
class SystemSleepMonitor;
class VelmoraFunnelMeasurement;
class VelmoraRelayLifecycle;
class VelmoraSyncDiagnostics;
class VelmoraFirestoreSync;
class VelmoraPublishedState;
struct GitTidewardenProbe;
struct VelmoraRelayConnection;

// The coordinator of the application: the one main-thread object that owns the published state
// and every provider connection. It reads the provider switches and the saved folder grants,
// builds the launch configuration, connects the Codex app-server, the Grok agent and the Claude
// observer, accepts their reports only for the connection they were made for, and merges their
// tasks and usage.
//
// Every provider callback arrives on the provider's own queue and is carried to the main thread by
// a queued call with a guarded pointer to the coordinator and the identifier of the connection it
// was installed for; it is applied only while the coordinator exists and that identifier is still
// the current one.
class RelayViewModel final : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    // ---- Worktree orchestration ----
    // The worktree scans, their roots and the clean-up state work on the coordinator's worktree
    // fields (inventory, directories, workspace message, effective roots).
    friend class RelayWorktreeOrchestrator;
    // What the views show, part by part; written by the coordinator, read by the views.
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState CONSTANT)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY stateChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY stateChanged)
    Q_PROPERTY(QString connectionMessage READ connectionMessage NOTIFY stateChanged)
    Q_PROPERTY(QString bridgeMessage READ bridgeMessage NOTIFY stateChanged)
    Q_PROPERTY(bool needsCodexHomeAuthorization READ needsCodexHomeAuthorization NOTIFY stateChanged)
    Q_PROPERTY(bool isGrokConnected READ isGrokConnected NOTIFY stateChanged)
    Q_PROPERTY(bool isGrokConnecting READ isGrokConnecting NOTIFY stateChanged)
    Q_PROPERTY(QString grokMessage READ grokMessage NOTIFY stateChanged)
    Q_PROPERTY(QString grokHomePath READ grokHomePath NOTIFY stateChanged)
    Q_PROPERTY(bool needsGrokHomeAuthorization READ needsGrokHomeAuthorization NOTIFY stateChanged)
    Q_PROPERTY(bool isClaudeConnected READ isClaudeConnected NOTIFY stateChanged)
    Q_PROPERTY(bool isClaudeConnecting READ isClaudeConnecting NOTIFY stateChanged)
    Q_PROPERTY(bool isCodexEnabled READ isCodexEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isGrokEnabled READ isGrokEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isClaudeEnabled READ isClaudeEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString claudeMessage READ claudeMessage NOTIFY stateChanged)
    Q_PROPERTY(QString claudeHomePath READ claudeHomePath NOTIFY stateChanged)
    Q_PROPERTY(bool needsClaudeHomeAuthorization READ needsClaudeHomeAuthorization NOTIFY stateChanged)
    Q_PROPERTY(QString tidewardenWorkspaceMessage READ tidewardenWorkspaceMessage NOTIFY stateChanged)
    Q_PROPERTY(bool needsTidewardenWorkspaceAuthorization READ needsTidewardenWorkspaceAuthorization NOTIFY stateChanged)
    Q_PROPERTY(bool speechUploadsEnabled READ speechUploadsEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isUpdatingSpeechConsent READ isUpdatingSpeechConsent NOTIFY stateChanged)

public:
    static constexpr char kClaudeHookTokenKey[] = "claudeHookToken";
    static constexpr qint64 kGrokAutomaticStartSeconds = 30;
    // The published task list and the board keep at most this many entries.
    static constexpr qsizetype kTaskLimit = 16;
    static constexpr std::chrono::milliseconds kPollInterval{2'000};
    // While no agent is connected the poll loop backs off, doubling its pause up to this.
    static constexpr std::chrono::milliseconds kQuietPollCeiling{300'000};
    static constexpr std::chrono::seconds kUsageInterval{60};

    // What the coordinator is built with. Everything left empty is the application's own.
    struct Dependencies {
        // The defaults to use (the user's standard defaults).
        std::shared_ptr<DefaultsStore> defaults;
        // The Codex session state reader; none: one on the standard Codex home.
        std::optional<CodexSessionStateReader> sessionStateReader;
        // None: the coordinator builds its own over its defaults.
        std::shared_ptr<ClaudeUsageStore> claudeUsageStore;
        std::optional<QList<QUrl>> injectedWorktreeScanRoots;
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // Left empty: the real clients.
        RelayProviderClients clients;
        // The QA configuration in force (the process's own when left unset).
        std::optional<std::optional<VelmoraQAConfiguration>> qa;
        // The user's real home folder and the grant operations of the Grok and Claude folders.
        std::optional<AgentHomeFolderAccess::Dependencies> homeFolderAccess;
        // The Codex home resolver's operations.
        std::optional<CodexHomeResolverDependencies> codexHome;
        // Builds the agent activity store over the coordinator's defaults; none: the standard one,
        // whose loopback listener starts when `startsActivityListener`.
        std::function<std::unique_ptr<AgentActivityStore>(std::shared_ptr<DefaultsStore>)> makeAgentActivity;
        bool startsActivityListener = true;
        // The PATH list the Codex executable is looked up in; none: the process's.
        std::optional<QString> executableSearchPath;
        // Collaborators built elsewhere; each may stay null.
        RelayCoordinatorLoops* loops = nullptr;
        RelayAdditionalUsage* additionalUsage = nullptr;
        RelayWorktreeScanRoots* worktreeScanRoots = nullptr;
        RelaySpeechUploads* speechUploads = nullptr;
        // The synced completion acknowledgements; without them the poll loop keeps its own.
        RelayCompletionReceipts* completionReceipts = nullptr;
        // The worktree probe whose identifiers name the worktrees of a Codex task's folder.
        std::shared_ptr<const GitTidewardenProbe> tidewardenProbe;
        // The public reset announcements; without it the poll loop keeps no reset signal.
        CodexResetSignalFeed* resetSignalFeed = nullptr;

        // Content publication, relay binding, sleep and wake. Left empty: the process-wide relay
        // authority, bridge services, funnel measurement and sync diagnostics, and logind on the
        // system bus.
        std::shared_ptr<VelmoraRelayAuthority> relayAuthority;
        std::optional<BridgePublisher::Services> bridgeServices;
        VelmoraFunnelMeasurement* funnelMeasurement = nullptr;
        VelmoraSyncDiagnostics* syncDiagnostics = nullptr;
        // Cloud update listener: the cloud document listener (none: the shared one).
        VelmoraFirestoreSync* cloudSync = nullptr;
        // Owned by the caller; it must outlive the coordinator.
        SystemSleepMonitor* sleepMonitor = nullptr;
    };

    explicit RelayViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~RelayViewModel() override;

    // ---- Published state ----
    // The state the views read; each part is written when it changed.
    VelmoraPublishedState* publishedState() const { return m_publishedState; }
    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    const QList<CodexTaskSnapshot>& tasks() const { return m_tasks; }
    const VelmoraBoardSnapshot& boardSnapshot() const { return m_boardSnapshot; }
    const std::optional<VelmoraResetWidgetStorage::Snapshot>& resetSnapshot() const { return m_resetSnapshot; }
    TidewardenCodexSignalState tidewardenCodexSignalState() const { return m_tidewardenCodexSignalState; }
    const CodexUsageSnapshot& usage() const { return m_usage; }
    const CodexUsageSnapshot& grokUsage() const { return m_grokUsage; }
    QString connectionMessage() const { return m_connectionMessage; }
    const QHash<AgentProvider, QString>& providerAccessErrors() const { return m_providerAccessErrors; }
    QString bridgeMessage() const { return m_bridgeMessage; }
    const std::optional<RelayConnection>& authorizedConnection() const { return m_authorizedConnection; }
    bool needsCodexHomeAuthorization() const { return m_needsCodexHomeAuthorization; }
    const CodexHomeResolution& codexHomeResolution() const { return m_codexHomeResolution; }
    CodexThreadSource threadSource() const { return m_threadSource; }
    bool isGrokConnected() const { return m_isGrokConnected; }
    bool isGrokConnecting() const { return m_isGrokConnecting; }
    QString grokMessage() const { return m_grokMessage; }
    QString grokHomePath() const { return m_grokHomePath; }
    bool needsGrokHomeAuthorization() const { return m_needsGrokHomeAuthorization; }
    bool isClaudeConnected() const { return m_isClaudeConnected; }
    bool isClaudeConnecting() const { return m_isClaudeConnecting; }
    bool isCodexEnabled() const { return m_isCodexEnabled; }
    bool isGrokEnabled() const { return m_isGrokEnabled; }
    bool isClaudeEnabled() const { return m_isClaudeEnabled; }
    QString claudeMessage() const { return m_claudeMessage; }
    QString claudeHomePath() const { return m_claudeHomePath; }
    bool needsClaudeHomeAuthorization() const { return m_needsClaudeHomeAuthorization; }
    QString tidewardenWorkspaceMessage() const { return m_tidewardenWorkspaceMessage; }
    bool needsTidewardenWorkspaceAuthorization() const { return m_needsTidewardenWorkspaceAuthorization; }
    const QList<RelayWorktreeScanRoots::Directory>& worktreeDirectories() const { return m_worktreeDirectories; }
    const VelmoraWorktreeInventory& worktreeInventory() const { return m_worktreeInventory; }
    bool speechUploadsEnabled() const { return m_speechUploadsEnabled; }
    bool isUpdatingSpeechConsent() const { return m_isUpdatingSpeechConsent; }

    // ---- Owned services and provider state ----
    DefaultsStore& defaults() const { return *m_defaults; }
    AgentActivityStore& agentActivity() const { return *m_agentActivity; }
    ClaudeUsageStore& claudeUsageStore() const { return *m_claudeUsageStore; }
    RelayCodexClient& appServer() const { return *m_clients.codex; }
    RelayGrokClient& grokClient() const { return *m_clients.grok; }
    RelayClaudeClient& claudeClient() const { return *m_clients.claude; }
    CodexHomeAccess& codexHomeAccess() const { return *m_codexHomeAccess; }
    GrokHomeAccess& grokHomeAccess() const { return *m_grokHomeAccess; }
    ClaudeHomeAccess& claudeHomeAccess() const { return *m_claudeHomeAccess; }
    const CodexSessionStateReader& sessionStateReader() const { return m_sessionStateReader; }
    // The reader the board's session state is resolved with, and its generation.
    const CodexSessionStateReader& boardSessionStateReader() const { return m_boardSessionStateReader; }
    int boardEnrichmentRevision() const { return m_boardEnrichmentRevisionGate.currentRevision; }
    const std::optional<PendingBoardEnrichment>& pendingBoardEnrichment() const { return m_pendingBoardEnrichment; }
    bool isBoardEnrichmentRunning() const { return m_boardEnrichmentTask != nullptr; }
    const QHash<QString, CodexRuntimeThread>& boardResolvedThreadCache() const { return m_boardListingIntake.resolvedThreads(); }
    const QHash<QString, std::int64_t>& acknowledgedCompletions() const { return m_acknowledgedCompletions; }
    const QHash<QString, CachedRolloutFinalResponse>& speechFinalResponseCache() const { return m_speechFinalResponseCache; }
    const TidewardenLiveActivityOverlay& tidewardenLiveActivityOverlay() const { return m_tidewardenLiveActivityOverlay; }
    const std::optional<RelayLaunchConfiguration>& currentConfiguration() const { return m_currentConfiguration; }
    const ResetCreditsConnectionGate& resetCreditsConnectionGate() const { return m_resetCreditsConnectionGate; }
    bool wantsConnection() const { return m_wantsConnection; }
    int reconnectAttempt() const { return m_reconnectAttempt; }
    QString bridgeURL() const { return m_bridgeURL; }
    QString credential() const { return m_credential; }
    const std::optional<QUrl>& authorizedCodexHomeURL() const { return m_authorizedCodexHomeURL; }
    const std::optional<QUrl>& authorizedGrokHomeURL() const { return m_authorizedGrokHomeURL; }
    const std::optional<QUrl>& authorizedClaudeHomeURL() const { return m_authorizedClaudeHomeURL; }
    const std::optional<QUuid>& grokConnectionID() const { return m_grokConnectionID; }
    const std::optional<QUuid>& claudeConnectionID() const { return m_claudeConnectionID; }
    bool grokLaunchIsBlocked() const { return m_grokLaunchIsBlocked; }
    const std::optional<QDateTime>& lastGrokConnectAttemptAt() const { return m_lastGrokConnectAttemptAt; }
    // Monotonic time of the last thread list, board listing or successful connect.
    const std::optional<std::chrono::nanoseconds>& lastResponseAt() const { return m_responseWatchdog.lastResponseAt; }
    const RelayResponseWatchdog& responseWatchdog() const { return m_responseWatchdog; }
    // The poll loop: whether one runs, and how many were started (each start ends the one before).
    bool isPolling() const { return m_isPolling; }
    int pollLoopStarts() const { return m_pollGeneration; }
    // True while no agent is connected and no spoken responses are uploaded: nothing needs a
    // pass every 2 s, so the loop backs off until a watched change wakes it.
    bool pollIsQuiet() const;
    // The loop's pause after its last pass while quiet; zero while it polls at its full rhythm.
    std::chrono::milliseconds quietPollPause() const { return m_quietPollPause; }
    // Poll throttles: none makes the next pass ask at once.
    const std::optional<QDateTime>& lastUsageRequestAt() const { return m_lastUsageRequestAt; }
    const std::optional<QDateTime>& lastGrokUsageRequestAt() const { return m_lastGrokUsageRequestAt; }
    const std::optional<QDateTime>& lastClaudeUsageRefreshCheckAt() const { return m_lastClaudeUsageRefreshCheckAt; }
    const QList<CodexTaskSnapshot>& codexTasks() const { return m_codexTasks; }
    const QList<CodexTaskSnapshot>& codexBoardTasks() const { return m_codexBoardTasks; }
    bool codexBoardWasTruncated() const { return m_codexBoardWasTruncated; }
    bool hasReceivedCodexBoard() const { return m_hasReceivedCodexBoard; }
    const QList<CodexTaskSnapshot>& grokTasks() const { return m_grokTasks; }
    const QList<CodexTaskSnapshot>& claudeTasks() const { return m_claudeTasks; }
    const CodexUsageSnapshot& disabledClaudeUsage() const { return m_disabledClaudeUsage; }
    const QList<QUrl>& effectiveWorktreeScanRoots() const { return m_effectiveWorktreeScanRoots; }
    const QList<QUrl>& automaticWorktreeScanRoots() const { return m_automaticWorktreeScanRoots; }
    const std::optional<VelmoraQAConfiguration>& qaConfiguration() const { return m_qa; }

    // The relay binding; set when the relay lifecycle attaches.
    void setRelayLifecycle(RelayLifecycleControl* lifecycle) { m_relayLifecycle = lifecycle; }
    // The verified relay connection (none when the binding ended).
    void setAuthorizedConnection(const std::optional<RelayConnection>& connection);
    // The result of a worktree scan.
    void setWorktreeInventory(const VelmoraWorktreeInventory& inventory);
    // The done marks of the board and the acknowledged completions (task id to update time).
    void setBoardDoneRevisions(const QHash<QString, std::int64_t>& revisions);
    void setAcknowledgedCompletions(const QHash<QString, std::int64_t>& completions);
    // Set while a worktree clean-up request to Codex is being sent.
    void setTidewardenCodexSignalState(TidewardenCodexSignalState state);

    // ---- Agent integrations settings ----
    // The Claude status text, as the settings page's clean-up retry reports it.
    void setClaudeMessage(const QString& message);

    // ---- Spoken responses ----
    // The speech upload controller; null when this build has none.
    RelaySpeechUploads* speechUploads() const { return m_speechUploads; }
    // Wall time of the poll loop's last recipient key sync; none makes the next pass sync.
    const std::optional<QDateTime>& lastSpeechRecipientSyncAt() const { return m_lastSpeechRecipientSyncAt; }
    // The relay connection was set: binds the controller to it, then turns uploads on when it is
    // not ready, or else resumes the recipient key sync.
    void configureSpeechUploads(const QString& bridgeURL, const QString& credential);
    // Turns uploads on or off unless a change is already under way.
    void setSpeechUploadsEnabled(bool enabled);
    // The poll loop's speech step: the recipient key sync at most every 15 s while uploads are on;
    // ends when the sync has (at once when none is due).
    QCoro::Task<void> syncSpeechRecipientsIfDue();
    // Sleep, termination and a relay connection change: the controller's work in flight ends.
    void cancelSpeechUploads();
    // The document read aloud for a Codex task's final reply: from the final-response cache when
    // it holds one for the task's update time, else read from the whole rollout log off the main
    // thread. Null for other providers, without a reply or without a speech upload controller.
    QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> speechDocument(CodexTaskSnapshot task);

    // ---- Publication task and device-update delivery ----
    // The status publications waiting to be sent; `publishState` queues here, then starts the task.
    RelayPublicationQueue& publicationQueue() { return m_publicationQueue; }
    std::int64_t publicationRevision() const { return m_publicationRevision; }
    bool isPublicationTaskRunning() const { return m_publicationTask != nullptr; }
    const std::optional<VelmoraPublicationRecovery::AcceptedFence>& lastAcceptedPublicationFence() const
    {
        return m_lastAcceptedPublicationFence;
    }
    const std::optional<VelmoraContentState>& lastPublishedStatus() const { return m_lastPublishedStatus; }
    const std::optional<QString>& lastPublishedStatusDigest() const { return m_lastPublishedStatusDigest; }
    const std::optional<CodexResetCreditsSnapshot>& lastPublishedCredits() const { return m_lastPublishedCredits; }
    const std::optional<QString>& lastPublishedCreditDigest() const { return m_lastPublishedCreditDigest; }
    const std::optional<VelmoraSyncWork>& deliveryWork() const { return m_deliveryWork; }
    bool deliveryWorkInFlight() const { return m_deliveryWorkInFlight; }
    bool isDeliveryWorkTaskRunning() const { return m_deliveryWorkTask != nullptr; }
    const std::optional<QUuid>& deliveryWorkTaskID() const { return m_deliveryWorkTaskID; }
    bool isReconnectPending() const { return m_reconnectTask != nullptr; }
    bool isTerminating() const { return m_isTerminating; }
    // Starts the one publication task unless it runs; it drains the queue and ends when nothing
    // is pending, the revision changed, the application terminates or an entry's access lapsed.
    void startPublicationTask();
    // Ends the publication task of the current revision and forgets what was pending and what the
    // bridge last accepted: the publication's part of the publication reset.
    void resetPublicationTask();
    // Records delivery work and (re)starts the one delivery task that asks the bridge to deliver
    // it at its next-work time. `attempt` 0 for fresh work, 1 to 3 for retries, which wait at
    // least until `notBefore`.
    void deliverDeviceUpdates(const VelmoraSyncWork& work, const BridgePublisher& publisher, std::int64_t attempt,
                              const std::optional<QDateTime>& notBefore);
    // Cancels the delivery task and forgets its work: the delivery's part of the publication reset.
    void resetDeviceUpdateDelivery();
    // Gives the publication recovery the handlers that take adopted delivery work and report a
    // recovery that ended unconfirmed, both bound to the publisher's access (remote sync start).
    void installDeliveryRecoveryHandlers(const BridgePublisher& publisher);
    // Connects again with the current launch configuration after `delaySeconds`; replaces a
    // pending reconnect.
    void startReconnectTask(double delaySeconds);
    void cancelReconnectTask();
    // Carries a system notification (sleep, wake) to the main thread and runs `handler` there
    // while the coordinator exists. Safe from any thread.
    static void hopToMainThread(const QPointer<RelayViewModel>& self, void (RelayViewModel::*handler)());

    // ---- Cloud update listener and synced documents ----
    // The relay documents the listener follows: thread source, completion acknowledgements, speech
    // recipients and the health document with the delivery work.
    static const QList<VelmoraSyncDocument>& cloudListenerDocuments();
    // Starts the listener task of one relay authorization and gives its handle; cancelling the
    // handle ends it, and it ends by itself once the access is no longer current.
    std::shared_ptr<Cancellation> listenForCloudUpdates(const VelmoraRelayAuthority::Access& access,
                                                        const QList<VelmoraSyncDocument>& documents,
                                                        const BridgePublisher& publisher);
    // The stored done revisions of board items; nothing as soon as one value is not an integer.
    static std::optional<QHash<QString, std::int64_t>> decodeDoneRevisions(const boost::json::object& stored);
    // The completion acknowledgements last read from the cloud.
    const std::optional<VelmoraCompletionReceipts>& receiptSnapshot() const { return m_receiptSnapshot; }
    void clearReceiptSnapshot() { m_receiptSnapshot.reset(); }
    // Follows the thread source the user's other devices chose, without sending it back.
    void applyRemoteThreadSource(CodexThreadSource source);

    // ---- Board thread enrichment ----
    // The worktree identifier of a working directory (trimmed, absolute, standardized) under the
    // worktree probe's key; none without a probe or for a relative path.
    std::optional<QString> worktreeIdentifier(const QString& path) const { return worktreeID(path); }
    // ---- Content publication, remote sync, relay binding, completions, sleep and termination ----
    // Builds the displayed state afresh, writes it for the desktop widgets and queues it for the
    // other devices when it changed (always when `explicitRefresh`).
    void publishState(bool explicitRefresh);
    // Drops queued publications; `keepingScope` false is the full reset of a scope change.
    void cancelPublication(bool keepingScope);
    const std::optional<VelmoraRelayScope>& publicationScope() const { return m_publicationScope; }
    const std::optional<VelmoraContentState>& lastAttemptedState() const { return m_lastAttemptedState; }
    // The content state this computer's own displays draw (the window's pages, the desktop
    // widgets), built from the coordinator's fields whenever the tasks, usage, provider switches
    // or reset parts of the published state change, and by every publishState.
    const std::optional<VelmoraContentState>& displayedState() const { return m_displayedState; }
    const std::optional<QDateTime>& lastPublishAttemptAt() const { return m_lastPublishAttemptAt; }
    const std::optional<QList<TaskPhaseSignature>>& lastAttemptedPhaseSignature() const { return m_lastAttemptedPhaseSignature; }
    const QHash<QString, std::int64_t>& boardDoneRevisions() const { return m_boardDoneRevisions; }
    VelmoraRelayAuthority& relayAuthority() const { return *m_relayAuthority; }

    // The relay lifecycle tells the coordinator when its binding becomes active and when it ends.
    void attach(VelmoraRelayLifecycle* relayLifecycle);
    void relayConnectionDidResume(const VelmoraRelayConnection& connection);
    void relayBindingDidSuspend();
    void startRemoteSync();
    void stopRemoteSync();
    const std::optional<QUuid>& remoteSyncScopeID() const { return m_remoteSyncScopeID; }
    qsizetype remoteSyncTaskCount() const { return m_remoteSyncTasks.size(); }

    void acknowledgeCompletion(const CodexTaskSnapshot& task);
    void setTaskDone(const VelmoraBoardTask& task, bool done);
    void sendThreadSource(CodexThreadSource source);
    // A refused acknowledgement is rolled back; a refused thread source keeps the local choice.
    void acknowledgementFailed(const QString& taskID, std::optional<std::int64_t> previous, const QString& description);
    void threadSourceFailed(const QString& description);

    // Schedules the next Codex connection attempt after `delaySeconds`, or after the back-off of
    // the attempts made since the last success (1, 2, 4, 8, 16, then 30 s).
    void scheduleReconnect(const QString& message, std::optional<double> delaySeconds = std::nullopt);
    static double reconnectBackoffSeconds(int attempt);
    void systemWillSleep();
    void systemDidWake();
    // Stops every loop, listener and child process of the coordinator; waits for the Codex and
    // Grok clients' teardown on their worker queues.
    void prepareForTermination();


    // ---- Construction helpers ----
    void refreshWorktreeScanRoots();

    // ---- Provider switches, home access and start-up ----
    void startProviders();
    bool isProviderEnabled(AgentProvider provider) const;
    // Whether any provider is switched on (without one the pages preview the built-in sample).
    bool hasEnabledProvider() const;
    void setProviderEnabled(AgentProvider provider, bool enabled);
    void enableClaudeProvider();
    void connectCodex(std::optional<bool> folder = std::nullopt, std::function<void()> completion = {});
    void connectGrok(std::optional<bool> folder = std::nullopt, std::function<void()> completion = {});
    void connectClaude(std::optional<bool> folder = std::nullopt, std::function<void()> completion = {},
                       std::function<void()> onApplied = {});
    bool hasSavedHomeAccess(AgentHomeAuthorizationKind kind) const;
    bool hasAuthorizedHome(AgentHomeAuthorizationKind kind) const;
    void forgetHomeAccess(AgentHomeAuthorizationKind kind);

    // ---- Provider connection ----
    void connect(const RelayLaunchConfiguration& configuration);
    void applyCodexHomeResolution(const Expected<QUrl, CodexHomeAccess::ChooseError>& result,
                                  std::function<void()> completion = {});
    void resetBoardSessionState(const CodexSessionStateReader& reader);
    // A reader on the standard Codex home.
    CodexSessionStateReader standardSessionStateReader() const;

    // ---- Grok and Claude ----
    void startGrok(const QString& executablePath, const std::optional<QUrl>& grokHome, bool force);
    void applyGrokHomeChoice(const Expected<QUrl, AgentHomeFolderAccess::ChooseFailure>& result,
                             std::function<void()> completion = {});
    void startClaudeObserver(const QUrl& claudeHome);
    void applyClaudeHomeChoice(const Expected<QUrl, AgentHomeFolderAccess::ChooseFailure>& result,
                               std::function<void()> onApplied = {}, std::function<void()> completion = {});
    void disableClaudeProvider();
    // The coordinator's own Claude hook token: the stored one when it is 64 hexadecimal digits,
    // else a new one, stored.
    QString claudeHookToken();

    // ---- Usage by provider ----
    CodexUsageSnapshot usageSnapshot(AgentProvider provider) const;
    std::optional<QString> claudeStatusDetail() const;
    void refreshClaudeUsageIfDue();

    // ---- Merged tasks, board and poll loop ----
    // Rebuilds `tasks` (at most 16) and `boardSnapshot` (at most 500 cards) from every provider's
    // tasks in the shared task order; assigns each only when it changed.
    void refreshPublishedState();
    // The one merge of the roster: every switched-on provider's tasks (the given Grok, Claude and
    // activity lists, which are empty for a provider switched off) in the shared task order, cut
    // to the roster's limit, acknowledged completions read; `tasks` and the legacy list beside it.
    void mergeRoster(const QList<CodexTaskSnapshot>& grok, const QList<CodexTaskSnapshot>& claude,
                     const QList<CodexTaskSnapshot>& activity);
    // Asks the app-server for the pinned threads or its recent thread list, while connected.
    void requestCodexThreadRefresh();
    // The poll loop's step that takes the acknowledged completions from the synced receipts.
    void refreshAcknowledgedCompletions();
    // One pass of the poll loop (the loop runs one every 2 s) without its awaited steps: the
    // response watchdog, the synced acknowledged completions, the speech step (started, not
    // awaited), usage requests at most once a minute, the Codex threads and board listing, Grok
    // sessions, the Claude transcripts and a Grok start while Grok is not connected.
    void pollOnce();
    // The pass's steps before the speech step, and those after it up to the reset signal.
    void pollWatchdogAndCompletions();
    void pollProviders();
    // Restarts the Codex connection after `delay`, showing `message` while it reconnects.
    void restartCodexConnection(const QString& message, std::chrono::milliseconds delay);
    // The listed board threads with the resolved threads of the last enrichment laid over them.
    QList<CodexRuntimeThread> applyResolvedBoardThreads(const QList<CodexRuntimeThread>& threads);
    // Queues the enrichment of the listed board threads; only the latest one reaches the board.
    void scheduleBoardEnrichment(const QList<CodexRuntimeThread>& threads, bool truncated);

    // The user's real home folder.
    QString homeDirectory() const;

signals:
    // Sent before a change handler refreshes the published state.
    void aboutToChange();
    // After every change of a published property.
    void stateChanged();
    // After the displayed content state changed in content (its generation time aside).
    void displayedStateChanged();

private:
    template <class T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit stateChanged();
    }
    void setProviderAccessError(AgentProvider provider, const std::optional<QString>& message);
    // Writes every part of the published state from the coordinator's fields (each part is
    // announced only when it changed); the displayed state also where it is built.
    void writePublishedState();
    // The displayed part: the built state, or the sample while no provider is switched on.
    void writeDisplayedState();
    // Builds the displayed state from the coordinator's fields, keeps it (announced when its
    // content changed) and writes it to the published state; the relay and the widget store are
    // written by publishState only.
    const VelmoraContentState& buildDisplayedState();
    qint64 nowEpochSeconds() const;
    QDateTime now() const;
    bool disablesPersonalProviders() const;
    void setCodexEnabled(bool enabled);

    // Carry a provider report to the main thread; applied only when the check still holds.
    // Called on a provider's queue: the guarded pointer is only copied there and read on the main
    // thread.
    static void onMainThread(const QPointer<RelayViewModel>& self, std::function<bool(RelayViewModel&)> stillCurrent,
                             std::function<void(RelayViewModel&)> apply);
    void installCodexCallbacks(const QUuid& id);
    void applyCodexConnectResult(const RelayCodexClient::ConnectResult& result);
    void handleCodexDisconnect(const QString& message);
    void handleCodexThreads(const QList<CodexRuntimeThread>& threads);
    void handleCodexBoardThreads(const QList<CodexRuntimeThread>& threads, bool truncated);
    // The board tracker's tasks for the threads. The listing and its enrichment mostly bring the
    // same threads again, which leave the tracker as it is: their tasks are the last ones.
    QList<CodexTaskSnapshot> trackBoardThreads(const QList<CodexRuntimeThread>& threads);
    void handleCodexUsage(const CodexUsageSnapshot& usage);
    void handleResetCredits(const CodexResetCreditsSnapshot& credits);
    void applyCodexThreads(const QList<CodexRuntimeThread>& threads, const CodexSessionStateReader& reader,
                           const QHash<QString, CachedRolloutFinalResponse>& readResponses);
    void runBoardEnrichment();
    std::optional<QString> worktreeID(const QString& folderPath) const;
    static QCoro::Task<void> pollLoop(QPointer<RelayViewModel> self, int generation);
    // The last step of every pass: the reset signal with the current credits, stored for the
    // widgets and published when it changed.
    static QCoro::Task<void> refreshResetSignal(QPointer<RelayViewModel> self, int generation);
    void applyResetSignal(const CodexResetSignalSnapshot& signal);
    // The relay scope while the authority holds it with a valid proof.
    static std::optional<VelmoraRelayScope> provenRelayScope(const VelmoraRelayAuthority& authority);
    bool pollIsCurrent(int generation) const { return m_isPolling && m_pollGeneration == generation; }
    // The pause after a pass: the poll interval while an agent is connected, else twice the last
    // quiet pause (at least twice the interval) up to the ceiling.
    std::chrono::milliseconds nextPollPause();
    // A watched change (an agent connected, a hook event, uploads turned on): a quiet pause ends
    // now and the loop polls at its full rhythm again. A pause at the full rhythm is left alone.
    void wakeQuietPolling();
    // Ends the loop's current pause at once (the loop then checks whether it is still current).
    void endPollPause();
    struct PollPause;

    void installGrokCallbacks(const QUuid& id);
    void handleGrokConnectResult(const RelayGrokClient::ConnectResult& result);
    void installClaudeCallbacks(const QUuid& id);
    void handleClaudeStartResult(const RelayClaudeClient::StartResult& result);
    void showClaudeSetupMessage(const QString& message);
    Expected<QString, QString> claudeTokenForFolder(const QUrl& claudeHome);
    // Installs the Claude hooks into the folder unless the activity store records the folder's
    // installation and its settings hold the hooks and the status-line callback.
    Expected<void, QString> repairClaudeIntegration(const QUrl& claudeHome);

    void startPolling();
    void stopPolling();
    void resolveProviderHomes();

    // ---- Content publication, remote sync, relay binding, completions, sleep and termination ----
    void cancelReconnect();
    // The bridge URL trimmed, when it is https (or http on 127.0.0.1); none otherwise.
    std::optional<QUrl> bridgeEndpoint() const;
    // A publisher for `bridgeURL` and `credential` whose access is present and current; none when
    // the URL is not valid or the authority grants no current access.
    std::optional<BridgePublisher> currentBridgePublisher();
    const BridgePublisher::Services& bridgeServices();
    // The storage key of the done marks: the scope's while a proven one is held, else "local".
    QString doneRevisionsKey() const;
    void rollBackAcknowledgement(const QString& taskID, std::optional<std::int64_t> previous);
    // Takes `source` as the thread source, stores it, starts the Codex task list over and makes the
    // next publication a full one; the caller asks for the threads again.
    void adoptThreadSource(CodexThreadSource source);
    void observeSleepAndWake();

    Clock& m_clock;
    Scheduler& m_scheduler;
    std::optional<VelmoraQAConfiguration> m_qa;
    AgentHomeFolderAccess::Dependencies m_homeFolderAccess;
    CodexHomeResolverDependencies m_codexHomeDependencies;
    QString m_executableSearchPath;
    RelayCoordinatorLoops* m_loops = nullptr;
    RelayAdditionalUsage* m_additionalUsage = nullptr;
    RelayWorktreeScanRoots* m_worktreeScanRoots = nullptr;
    RelayLifecycleControl* m_relayLifecycle = nullptr;
    RelaySpeechUploads* m_speechUploads = nullptr;
    RelayCompletionReceipts* m_completionReceipts = nullptr;
    bool m_speechUploadsEnabled = false;
    bool m_isUpdatingSpeechConsent = false;
    std::optional<QDateTime> m_lastSpeechRecipientSyncAt;

    // Published state.
    VelmoraPublishedState* m_publishedState = nullptr;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    // The roster as this computer shows and publishes it, and the legacy providers' list that
    // goes beside it; both written by mergeRoster only.
    QList<CodexTaskSnapshot> m_tasks;
    QList<CodexTaskSnapshot> m_legacyTasks;
    CodexUsageSnapshot m_usage;
    CodexUsageSnapshot m_grokUsage;
    std::shared_ptr<ClaudeUsageStore> m_claudeUsageStore;
    QString m_connectionMessage;
    QHash<AgentProvider, QString> m_providerAccessErrors;
    QString m_bridgeMessage;
    std::optional<RelayConnection> m_authorizedConnection;
    bool m_needsCodexHomeAuthorization = false;
    CodexHomeResolution m_codexHomeResolution = CodexHomeResolution::permissionRequired();
    CodexThreadSource m_threadSource = CodexThreadSource::recent;
    bool m_isGrokConnected = false;
    bool m_isGrokConnecting = false;
    QString m_grokMessage;
    QString m_grokHomePath;
    bool m_needsGrokHomeAuthorization = false;
    bool m_isClaudeConnected = false;
    bool m_isClaudeConnecting = false;
    bool m_isCodexEnabled = false;
    bool m_isGrokEnabled = false;
    bool m_isClaudeEnabled = false;
    QString m_claudeMessage;
    QString m_claudeHomePath;
    bool m_needsClaudeHomeAuthorization = false;
    QString m_tidewardenWorkspaceMessage;
    bool m_needsTidewardenWorkspaceAuthorization = true;
    QList<RelayWorktreeScanRoots::Directory> m_worktreeDirectories;

    // Owned services and provider state.
    VelmoraWorktreeInventory m_worktreeInventory;
    RelayProviderClients m_clients;
    std::unique_ptr<AgentActivityStore> m_agentActivity;
    std::shared_ptr<DefaultsStore> m_defaults;
    CodexSessionStateReader m_sessionStateReader;
    CodexSessionStateReader m_boardSessionStateReader;
    // The turns our app-server ran, kept across runs of the program for the readers of our connections.
    std::shared_ptr<CodexServerTurnMemory> m_serverTurnMemory;
    BoardEnrichmentRevisionGate m_boardEnrichmentRevisionGate;
    std::optional<PendingBoardEnrichment> m_pendingBoardEnrichment;
    // The running enrichment's cancellation flag; null while none runs.
    std::shared_ptr<std::atomic<bool>> m_boardEnrichmentTask;
    std::shared_ptr<BoardSessionStateResolver> m_boardSessionStateResolver;
    QHash<QString, CachedRolloutFinalResponse> m_speechFinalResponseCache;
    // Thread lists whose rollout reads are under way; a result counts only for the latest one.
    int m_threadIntakeGeneration = 0;
    // Rollout and state database reads: off the main thread, one at a time.
    std::unique_ptr<SerialQueue> m_sessionStateQueue;
    VelmoraBoardSnapshot m_boardSnapshot;
    std::optional<VelmoraResetWidgetStorage::Snapshot> m_resetSnapshot;
    TidewardenCodexSignalState m_tidewardenCodexSignalState = TidewardenCodexSignalState::idle;
    TidewardenLiveActivityOverlay m_tidewardenLiveActivityOverlay;
    // The task list and board as last worked out, with what they were worked out from.
    RelayPublishedLists m_publishedLists{&boardTaskPrecedes};
    std::shared_ptr<const GitTidewardenProbe> m_tidewardenProbe;
    QHash<QString, std::int64_t> m_boardDoneRevisions;
    QHash<QString, std::int64_t> m_acknowledgedCompletions;
    RelayResponseWatchdog m_responseWatchdog;
    CodexResetSignalFeed* m_resetSignalFeed = nullptr;
    int m_pollGeneration = 0;
    bool m_isPolling = false;
    // The loop's pending pause and how to resume the loop early.
    ScheduledWork m_pollPause;
    std::function<void()> m_resumePoll;
    std::chrono::milliseconds m_quietPollPause{0};
    std::unique_ptr<CodexHomeAccess> m_codexHomeAccess;
    std::unique_ptr<GrokHomeAccess> m_grokHomeAccess;
    std::unique_ptr<ClaudeHomeAccess> m_claudeHomeAccess;
    ThreadStatusTracker m_tracker;
    // The last board listing, what its enrichment resolved and the board tracker.
    BoardListingIntake m_boardListingIntake;
    QString m_bridgeURL;
    QString m_credential;
    std::optional<QUrl> m_authorizedCodexHomeURL;
    std::optional<QUrl> m_authorizedGrokHomeURL;
    std::optional<QUrl> m_authorizedClaudeHomeURL;
    std::optional<RelayLaunchConfiguration> m_currentConfiguration;
    ResetCreditsConnectionGate m_resetCreditsConnectionGate;
    bool m_wantsConnection = false;
    int m_reconnectAttempt = 0;
    std::optional<QDateTime> m_lastUsageRequestAt;
    std::optional<QDateTime> m_lastGrokUsageRequestAt;
    std::optional<QDateTime> m_lastClaudeUsageRefreshCheckAt;

    QList<CodexTaskSnapshot> m_codexTasks;
    QList<CodexTaskSnapshot> m_codexBoardTasks;
    bool m_codexBoardWasTruncated = false;
    QList<CodexTaskSnapshot> m_grokTasks;
    QList<CodexTaskSnapshot> m_claudeTasks;
    bool m_hasReceivedCodexBoard = false;
    bool m_isTerminating = false;
    // While writePublishedState writes the parts, a part the displayed state is made of only
    // marks it to be built once after them all.
    bool m_writesPublishedParts = false;
    bool m_displayedPartsChanged = false;

    QList<QUrl> m_effectiveWorktreeScanRoots;
    std::optional<QDateTime> m_lastGrokConnectAttemptAt;
    bool m_grokLaunchIsBlocked = false;
    QList<QUrl> m_automaticWorktreeScanRoots;
    std::optional<QList<QUrl>> m_injectedWorktreeScanRoots;
    std::optional<QUuid> m_grokConnectionID;
    std::optional<QUuid> m_claudeConnectionID;
    CodexUsageSnapshot m_disabledClaudeUsage;

    // ---- Publication task and device-update delivery ----
    // The uptime clock the publication queue is timed on, in seconds.
    double uptimeSeconds() const;
    static QCoro::Task<void> drainPublicationQueue(QPointer<RelayViewModel> self, std::int64_t revision,
                                                   std::shared_ptr<Cancellation> task);
    static QCoro::Task<void> runDeliveryWork(std::optional<QDateTime> notBefore, QPointer<RelayViewModel> self,
                                             BridgePublisher publisher, QUuid taskID, std::int64_t attempt,
                                             double nextWorkAt, std::shared_ptr<Cancellation> task);
    static QCoro::Task<void> runReconnect(QPointer<RelayViewModel> self, double delaySeconds,
                                          std::shared_ptr<Cancellation> task);
    VelmoraSyncDiagnostics& syncDiagnostics() const;
    VelmoraSyncDiagnostics* m_syncDiagnostics = nullptr;
    std::shared_ptr<Cancellation> m_publicationTask;
    std::int64_t m_publicationRevision = 0;
    RelayPublicationQueue m_publicationQueue;
    std::optional<VelmoraPublicationRecovery::AcceptedFence> m_lastAcceptedPublicationFence;

    // Content publication, remote sync, relay binding, completions, sleep and termination.
    std::shared_ptr<VelmoraRelayAuthority> m_relayAuthority;
    std::optional<BridgePublisher::Services> m_bridgeServices;
    VelmoraFunnelMeasurement* m_funnelMeasurement = nullptr;
    SystemSleepMonitor* m_sleepMonitor = nullptr;
    QPointer<VelmoraRelayLifecycle> m_attachedLifecycle;
    std::unique_ptr<RelayLifecycleControl> m_attachedLifecycleControl;
    QList<std::shared_ptr<Cancellation>> m_remoteSyncTasks;
    std::optional<QUuid> m_remoteSyncScopeID;
    std::optional<VelmoraContentState> m_lastAttemptedState;
    std::optional<VelmoraContentState> m_displayedState;
    std::optional<QList<TaskPhaseSignature>> m_lastAttemptedPhaseSignature;
    std::optional<VelmoraContentState> m_lastPublishedStatus;
    std::optional<QString> m_lastPublishedStatusDigest;
    std::optional<CodexResetCreditsSnapshot> m_lastPublishedCredits;
    std::optional<QString> m_lastPublishedCreditDigest;
    std::optional<CodexResetCreditsSnapshot> m_lastAttemptedCredits;
    std::optional<VelmoraBoardSnapshot> m_lastPublishedBoardSnapshot;
    std::optional<QByteArray> m_lastPublishedBoardData;
    std::optional<QString> m_lastPublishedBoardRevision;
    std::optional<bool> m_lastPublishedBoardWasTruncated;
    std::optional<VelmoraWorktreeInventory> m_lastPublishedWorktreeInventory;
    std::optional<VelmoraRelayScope> m_publicationScope;
    std::optional<CodexUsageSnapshot> m_lastAttemptedUsage;
    std::optional<QMap<QString, CodexUsageSnapshot>> m_lastAttemptedUsageByProvider;
    std::optional<QDateTime> m_lastPublishAttemptAt;
    std::shared_ptr<Cancellation> m_deliveryWorkTask;
    std::optional<VelmoraSyncWork> m_deliveryWork;
    bool m_deliveryWorkInFlight = false;
    std::optional<QUuid> m_deliveryWorkTaskID;
    std::shared_ptr<Cancellation> m_reconnectTask;

    // ---- Cloud update listener and synced documents ----
    struct CloudHandling;
    struct CloudListenerState;
    VelmoraFirestoreSync& cloudSync() const;
    static QCoro::Task<void> runCloudListener(QPointer<RelayViewModel> self, VelmoraRelayAuthority::Access access,
                                              QList<VelmoraSyncDocument> documents, BridgePublisher publisher,
                                              std::shared_ptr<Cancellation> task);
    // Applies one server snapshot of a followed document.
    QCoro::Task<CloudHandling> applyCloudUpdate(VelmoraDeviceSync::Update update, VelmoraRelayAuthority::Access access,
                                                BridgePublisher publisher, CloudListenerState* state,
                                                std::shared_ptr<Cancellation> task);
    VelmoraFirestoreSync* m_cloudSync = nullptr;
    std::optional<VelmoraCompletionReceipts> m_receiptSnapshot;
};

} // namespace velmora
