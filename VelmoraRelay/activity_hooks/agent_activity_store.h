#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/activity_hooks/agent_activity_installation.h"
#include "VelmoraRelay/activity_hooks/agent_activity_installation_ledger.h"
#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class AgentActivityServer;
class Clock;
class DefaultsStore;
struct FolderPanelOptions;

// Everything the system knows about the activity hooks of the agent tools: the installation
// ledger with each installation's bearer token, the per-tool state the settings show, the live
// hook sessions and the tasks made from them, and the set-up, removal and clean-up operations.
//
// It configures one loopback listener for every tool but Claude (whose hooks reach the Claude
// integration's own listener) with the tokens of the installed tools, and accepts an event only
// from the configuration that is current and with its tool's current token.
//
// Changes of a tool's configuration file are two-phase: the ledger records a `prepared` entry
// with its token before the file is written and marks it `active` afterwards; superseded
// installations are revoked at once (their token is deleted) and stay `cleanupPending` until their
// hook entries are removed or rewritten with the active token.
//
// A main-thread object; every member runs on the main thread.
class AgentActivityStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<velmora::CodexTaskSnapshot> tasks READ tasks NOTIFY tasksChanged)
    Q_PROPERTY(bool ledgerTrusted READ isLedgerTrusted NOTIFY installationsChanged)

public:
    using Error = AgentConfigurationError;
    template <class T>
    using Result = Expected<T, AgentConfigurationError>;

    enum class Connection { disabled, setupRequired, waiting, receiving, unknown, error, cleanupPending };

    struct State {
        // The user turned task tracking on for this tool.
        bool enabled = false;
        // The ledger has an active installation of this tool.
        bool configured = false;
        // Events are arriving and are current.
        bool hasActivity = false;
        QString message;
        // The last failure text, kept until something clears it.
        std::optional<QString> errorMessage;
        Connection connection = Connection::disabled;
        std::optional<std::int64_t> lastObservedAt;
        // The ledger holds a prepared or cleanup-pending installation of this tool.
        bool cleanupPending = false;

        // Nothing set up: "Connect to track tasks. Subscription usage is not available."
        static State initial();
        friend bool operator==(const State&, const State&) = default;
    };

    // Listener and session limits.
    static constexpr quint16 kDefaultListenerPort = 4512;
    static constexpr int kMaxSessions = 200;
    static constexpr std::int64_t kFreshnessSeconds = 60;
    static constexpr std::int64_t kExpiryAgeSeconds = 3600;
    // Accepted hook events are published together: at the end of the event-loop turn that
    // accepted them, and no sooner than this after the publication before.
    static constexpr std::chrono::milliseconds kPublicationInterval{100};

    // What an integration's credential files must hold after a change of its installations.
    struct CredentialSync {
        // The installation in use (its id) and its token, which its own credential file holds.
        std::optional<std::pair<QString, RedactedString>> active;
        // The one file all of the tool's installations read before each had its own holds the
        // token as well while the hooks in use may still read it; otherwise it is deleted.
        bool keepsShared = false;
        // The installations whose files are deleted: revoked, superseded or about to be dropped.
        QStringList removed;
    };

    // What the store works with; standard() gives the application's.
    struct Dependencies {
        // Installs the hooks of an installation carrying the token into a configuration file (for
        // Claude its settings file, for OpenCode the plug-in file, for MiniMax the plug-in folder),
        // or removes them without a token. With a token the hooks read the installation's own
        // credential file. Leaves the file unchanged on failure.
        std::function<Result<void>(const QString& path, const AgentActivityInstallation& installation,
                                   const std::optional<RedactedString>& token)>
            writeConfiguration;
        // Keeps the owner-only credential files that an integration's installed hooks read in step
        // with the ledger.
        std::function<Result<void>(AgentActivityIntegration integration, const CredentialSync& sync)> syncCredential;
        // Whether the one credential file that all of a tool's installations read before each had
        // its own is still there (its hooks are then moved onto the installation's own file).
        std::function<bool(AgentActivityIntegration integration)> sharedCredentialExists;
        // Whether an installation's own credential file exists.
        std::function<bool(AgentActivityIntegration integration, const QString& installationId)>
            installationCredentialExists;
        std::function<Expected<QString>(const QByteArray& bookmark)> resolveBookmark;
        std::function<Expected<QByteArray>(const QString& path)> makeBookmark;
        std::function<bool(const QString& path)> startAccessing;
        std::function<void(const QString& path)> stopAccessing;
        // Flushes the defaults; true on success.
        std::function<bool(DefaultsStore&)> persistDefaults;
        // The user's real home folder (the password database's, else the environment's).
        std::function<QString()> homeDirectory;
        // The token carried by the installed Claude status-line command in the settings of a
        // Claude folder, if any. Without it Claude always gets a fresh token.
        std::function<Result<std::optional<RedactedString>>(const QString& claudeFolder)> claudeStatusLineToken;
        // Whether the Claude integration's hooks are present in a Claude folder's settings.
        std::function<Result<bool>(const QString& claudeFolder)> claudeHooksInstalled;
        // The QA configuration in force (none outside QA).
        std::optional<VelmoraQAConfiguration> qa;
        // Where the listener listens on 127.0.0.1 and where the installed hooks post.
        quint16 listenerPort = kDefaultListenerPort;

        // The hook installers of this folder and the platform's bookmarks, for the hook
        // environment given; Claude goes through `claudeWriter` (none: Claude cannot be set up).
        static Dependencies standard(const AgentHookEnvironment& environment = AgentHookEnvironment::current(),
                                     AgentActivityConfiguration::ClaudeConfigurationWriter claudeWriter = {});
        static QString standardHomeDirectory();
    };

    // Loads the ledger from the provider defaults of `defaults`, computes every state, finishes
    // pending clean-ups and configures the listener. Without `startsListener` (tests) the listener
    // and the expiry pass never run; with it the pass is armed only while sessions or receipts
    // can still age.
    AgentActivityStore(std::shared_ptr<DefaultsStore> defaults, bool startsListener, Dependencies dependencies,
                       Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    AgentActivityStore(std::shared_ptr<DefaultsStore> defaults, bool startsListener, Dependencies dependencies,
                       QObject* parent = nullptr);
    ~AgentActivityStore() override;

    // ---- State ----

    State state(AgentActivityIntegration integration) const;
    QList<CodexTaskSnapshot> tasks() const { return m_tasks; }
    const QList<AgentActivityInstallation>& installations() const { return m_ledger.installations(); }
    const std::optional<Error>& ledgerError() const { return m_ledger.error(); }
    bool isLedgerTrusted() const { return !m_ledger.error().has_value(); }
    // Called after tasks are republished, after an expiry pass that changed tasks or states, and
    // after a failure is reported (the changed() signal fires at the same moments).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    void setEnabled(bool enabled, AgentActivityIntegration integration);
    void refreshState(AgentActivityIntegration integration, std::int64_t now);
    void reportFailure(const Error& error, AgentActivityIntegration integration);
    // Finishes pending clean-up, recomputes the state, reconfigures the listener, republishes.
    void refresh(AgentActivityIntegration integration);

    // ---- Ledger ----

    std::optional<RedactedString> token(AgentActivityIntegration integration) const { return m_ledger.token(integration); }
    Result<void> saveLedger() { return m_ledger.save(); }
    Result<void> ensureLedgerWritable() { return m_ledger.ensureWritable(); }
    Result<void> recordPreparedInstallation(const AgentActivityInstallation& installation, const RedactedString& token);
    Result<void> activateInstallation(const QString& id, AgentActivityIntegration integration);
    void retireInstallation(const QString& id);
    static RedactedString makeHookToken() { return AgentActivityInstallationLedger::makeHookToken(); }

    // ---- Hook events and tasks ----

    void applyListenerConfiguration();
    // One authenticated event with the token it presented and the generation of the handler that
    // delivered it. Ignored unless the generation is current, the tool is enabled and configured
    // and the token is the tool's current one (an empty token never is). The sessions and states
    // change at once; the tasks are republished once for every event accepted meanwhile (see
    // kPublicationInterval), or earlier by any other publishTasks().
    void accept(const AgentActivityEvent& event, const RedactedString& token, const QUuid& generation);
    void handleListenerState(const std::optional<QString>& message);
    void publishTasks();
    // Whether accepted events still wait for their publication.
    bool hasPendingPublication() const { return m_publicationWork.isPending(); }
    void expireActivity(std::int64_t now);
    void stopListening();
    QUuid acceptanceGeneration() const { return m_acceptanceGeneration; }
    // The port the listener is configured for.
    quint16 listenerPort() const { return m_dependencies.listenerPort; }

    // ---- Removal and clean-up ----

    // The configuration file of a chosen folder or file: MiniMax's folder itself; the tool's file
    // name inside a folder; a file (or a path whose kind cannot be read) itself. Standardized.
    static QString configurationFilePath(const QString& chosen, AgentActivityIntegration integration);
    bool hasActiveInstallation(const QString& chosen, AgentActivityIntegration integration) const;
    void finishCleanup(AgentActivityIntegration integration);
    void removeHooks(AgentActivityIntegration integration);

    // ---- Set-up ----

    void connect(AgentActivityIntegration integration);
    void beginSetup(AgentActivityIntegration integration);
    void handleSelection(const QString& chosen, AgentActivityIntegration integration);
    static bool isContainingFolder(const QString& folder, const QString& file, AgentActivityIntegration integration);
    // Asks for the tool's settings folder and installs there. The completion runs once on the main
    // thread: success, the panel's cancellation (isCancellation), the default-location failure
    // (not reported) or the installation's failure (reported).
    void chooseSettingsFolder(AgentActivityIntegration integration, bool allowsCustom,
                              std::function<void(const Result<void>&)> completion);
    Result<void> installHooks(const QString& chosen, AgentActivityIntegration integration);
    Result<void> replaceInstallation(const AgentActivityInstallation& active, const QString& folder,
                                     const QString& configurationFile);
    Result<void> registerClaudeInstallation(const QString& folder, const RedactedString& token);

    // The tool's default settings folder below the home folder.
    QString defaultSettingsFolder(AgentActivityIntegration integration) const;
    // The three panels of the set-up flow.
    FolderPanelOptions settingsFolderPanel(AgentActivityIntegration integration, bool allowsCustom) const;
    static FolderPanelOptions setupPanel(AgentActivityIntegration integration);
    static FolderPanelOptions folderAccessPanel(AgentActivityIntegration integration, const QString& file);

    // The error a cancelled (or already occupied) folder panel ends with.
    static Error cancellationError();
    static bool isCancellation(const Error& error);

    static QString enabledKey(AgentActivityIntegration integration);

signals:
    void stateChanged(velmora::AgentActivityIntegration integration);
    void tasksChanged();
    void installationsChanged();
    void changed();

private:
    // Access to a granted folder or file for the length of one operation.
    class AccessScope {
    public:
        AccessScope(const Dependencies& dependencies, QString path);
        ~AccessScope();
        AccessScope(const AccessScope&) = delete;
        AccessScope& operator=(const AccessScope&) = delete;

    private:
        const Dependencies& m_dependencies;
        QString m_path;
        bool m_granted = false;
    };

    void setState(AgentActivityIntegration integration, const State& state);
    State& mutableState(AgentActivityIntegration integration);
    void notifyChange();
    std::int64_t now() const;
    bool isStale(AgentActivityIntegration integration, std::int64_t now) const;
    QList<CodexTaskSnapshot> buildTasks() const;
    void dropSessions(AgentActivityIntegration integration);
    // Arms the expiry pass for the earliest moment a session or receipt ages, or leaves it
    // unarmed while there is none.
    void scheduleExpiry();
    // Arms the one publication of the events accepted since the last one.
    void schedulePublication();
    std::optional<std::int64_t> nextExpiry(std::int64_t now) const;
    std::optional<QString> resolvedPath(const AgentActivityInstallation& installation) const;
    std::optional<AgentActivityInstallation> activeInstallationFor(const QString& configurationFile,
                                                                   AgentActivityIntegration integration) const;
    Result<void> checkLocation(const QString& path) const;
    Result<RedactedString> tokenForNewInstallation(const QString& folder, AgentActivityIntegration integration);
    Result<QByteArray> bookmarkFor(const QString& path);
    void syncCredential(AgentActivityIntegration integration);
    void moveOffSharedCredential(AgentActivityIntegration integration);
    void showFolderAccessPanel(const QString& file, AgentActivityIntegration integration);

    std::shared_ptr<DefaultsStore> m_defaults;
    Dependencies m_dependencies;
    Clock& m_clock;
    Scheduler& m_scheduler;
    bool m_startsListener;

    AgentActivityInstallationLedger m_ledger;
    QHash<AgentActivityIntegration, State> m_states;
    QList<CodexTaskSnapshot> m_tasks;
    std::function<void()> m_onChange;
    std::unique_ptr<AgentActivityServer> m_server;
    QHash<QString, AgentActivityEvent> m_sessions;
    QHash<AgentActivityIntegration, std::int64_t> m_lastReceivedAt;
    QSet<AgentActivityIntegration> m_continuityLost;
    // Tools whose installation in use may still have hooks that read the shared credential file.
    QSet<AgentActivityIntegration> m_sharedCredentialInUse;
    ScheduledWork m_expiryWork;
    // The epoch second the armed expiry pass is due at.
    std::optional<std::int64_t> m_expiryDue;
    bool m_expiryRunning = false;
    ScheduledWork m_publicationWork;
    // When the tasks were last published (monotonic).
    std::optional<Clock::Monotonic> m_lastPublication;
    QUuid m_acceptanceGeneration;
};

QString rawValue(AgentActivityStore::Connection connection);

} // namespace velmora
