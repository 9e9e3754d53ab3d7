// The Grok agent and the Claude Code observer: starting them, applying a chosen folder, their
// reports, switching Claude off and the coordinator's own Claude hook token.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_installation_ledger.h"
#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_code_provider.h"
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QPointer>

namespace velmora {

// ---- Grok ----

void RelayViewModel::startGrok(const QString& executablePath, const std::optional<QUrl>& grokHome, bool force)
{
    // With Grok disabled or no folder known, nothing changes, not even the message. Of the checks
    // that follow, an empty path and a blocked launch replace the visible status, while an
    // existing connection or a too recent attempt leaves it as it is.
    if (!m_isGrokEnabled || !grokHome)
        return;
    if (executablePath.isEmpty()) {
        assign(m_grokMessage, localizedText(u"Allow access to your .grok folder to connect Grok Build."));
        assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok,
                                                            localizedText(u"Allow access to Grok Build to read usage."),
                                                            nowEpochSeconds()));
        return;
    }
    // The flag is set by handleGrokConnectResult after a sandboxExecutionBlocked failure and
    // cleared by a successful connect or a newly chosen folder. While it stands, an unforced start
    // only shows the blocked text again, built from the same error kind, and launches nothing.
    if (m_grokLaunchIsBlocked && !force) {
        const QString blocked = GrokACPClient::ClientError{GrokACPClient::ClientError::Kind::sandboxExecutionBlocked, {}}
                                    .description();
        assign(m_grokMessage, blocked);
        assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, blocked, nowEpochSeconds()));
        return;
    }
    // Even a forced start stops here, so at most one connect is under way at a time.
    if (m_isGrokConnected || m_isGrokConnecting)
        return;
    // msecsTo counts milliseconds, hence the factor 1000 on a constant in seconds. Were the
    // constant 10, an unforced start 9,999 ms after the last attempt would return and one at
    // 10,000 ms would go on. Without an earlier attempt there is nothing to wait for.
    const QDateTime current = now();
    if (!force && m_lastGrokConnectAttemptAt
        && m_lastGrokConnectAttemptAt->msecsTo(current) < kGrokAutomaticStartSeconds * 1000)
        return;

    // Recorded before the outcome is known, so a failed attempt also holds back the next automatic
    // one.
    m_lastGrokConnectAttemptAt = current;
    // A fresh id marks this attempt. Callbacks keep their own copy and compare it with the member,
    // so reports belonging to an earlier attempt stop matching as soon as this one begins.
    const QUuid id = QUuid::createUuid();
    m_grokConnectionID = id;
    assign(m_isGrokConnecting, true);
    assign(m_grokMessage, localizedText(u"Connecting to Grok Build…"));
    assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, localizedText(u"Reading Grok usage…"),
                                                        nowEpochSeconds()));
    // The callbacks go in before connect is called, so that reports arriving while the connection
    // is being made already find handlers carrying this id.
    installGrokCallbacks(id);

    // QPointer turns null when the view model is destroyed, so a result that arrives later does
    // not reach a dangling pointer.
    QPointer<RelayViewModel> self(this);
    const auto accepted = [id](RelayViewModel& c) { return c.m_isGrokEnabled && c.m_grokConnectionID == id; };
    m_clients.grok->connect(executablePath, grokHome->toLocalFile(), [self, accepted](const RelayGrokClient::ConnectResult& r) {
        onMainThread(self, accepted, [r](RelayViewModel& c) { c.handleGrokConnectResult(r); });
    });
}

namespace {

// The Claude status line while the observer runs: how many sessions it follows.
QString claudeSessionCountText(qsizetype sessions)
{
    // Zero and one have their own sentences because the plural text only reads well from two up.
    // The count is converted to a 64-bit integer to match %lld; 3 gives "Connected to 3 Claude
    // sessions".
    if (sessions == 0)
        return localizedText(u"Connected; no observable Claude sessions yet.");
    if (sessions == 1)
        return localizedText(u"Connected to 1 Claude session");
    return localizedFormat(u"Connected to %lld Claude sessions", {std::int64_t(sessions)});
}

} // namespace

// Ties the client's reports to one connection. Each handler goes through hop, which hands the
// change to onMainThread together with the accepted test on the enabled flag and the id. Arguments
// are captured by value because the change may run after the callback has returned and its
// reference has ended.
void RelayViewModel::installGrokCallbacks(const QUuid& id)
{
    QPointer<RelayViewModel> self(this);
    const auto accepted = [id](RelayViewModel& c) { return c.m_isGrokEnabled && c.m_grokConnectionID == id; };
    const auto hop = [self, accepted](std::function<void(RelayViewModel&)> apply) {
        onMainThread(self, accepted, std::move(apply));
    };
    m_clients.grok->setOnSessions([hop](const QList<GrokRuntimeSession>& sessions) {
        hop([sessions](RelayViewModel& c) {
            // The report replaces the whole task list, so a session it no longer contains leaves
            // no task behind. The list must be in place before the published state is refreshed
            // from it.
            c.m_grokTasks = grok_acp::sessionTasks(sessions);
            c.refreshPublishedState();
            c.publishState(false);
        });
    });
    m_clients.grok->setOnUsage([hop](const CodexUsageSnapshot& usage) {
        hop([usage](RelayViewModel& c) {
            c.assign(c.m_grokUsage, usage);
            c.publishState(false);
        });
    });
    // A current reading stays when a later usage request fails.
    m_clients.grok->setOnUsageError([hop](const QString& message) {
        hop([message](RelayViewModel& c) {
            if (c.m_grokUsage.availability == CodexUsageAvailability::current)
                return;
            c.assign(c.m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, message, c.nowEpochSeconds()));
            c.publishState(false);
        });
    });
    m_clients.grok->setOnError([hop](const QString& message) {
        // An error report changes only the text. The connection flags, tasks and usage stay, since
        // a lost connection is reported separately through the disconnect handler.
        hop([message](RelayViewModel& c) { c.assign(c.m_grokMessage, message); });
    });
    m_clients.grok->setOnDisconnect([hop](const QString& message) {
        hop([message](RelayViewModel& c) {
            // Later reports of the connection that ended are dropped.
            c.m_grokConnectionID.reset();
            c.assign(c.m_isGrokConnecting, false);
            c.assign(c.m_isGrokConnected, false);
            c.m_grokTasks.clear();
            // A disconnect replaces even a current reading, unlike a failed usage request.
            c.assign(c.m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, message, c.nowEpochSeconds()));
            c.refreshPublishedState();
            c.assign(c.m_grokMessage, message);
            c.publishState(false);
        });
    });
}

// Finishes the attempt begun by startGrok, on success and on failure. Connecting is cleared first,
// because startGrok refuses to run while it is set.
void RelayViewModel::handleGrokConnectResult(const RelayGrokClient::ConnectResult& result)
{
    assign(m_isGrokConnecting, false);
    if (result) {
        m_grokLaunchIsBlocked = false;
        assign(m_isGrokConnected, true);
        m_lastGrokUsageRequestAt = now();
        assign(m_grokMessage, localizedText(u"Grok Build roster connected"));
        wakeQuietPolling();
        return;
    }
    const QString description = result.error().description();
    assign(m_isGrokConnected, false);
    m_grokTasks.clear();
    // Usage and message carry the same description, so both places show why Grok is not connected.
    assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, description, nowEpochSeconds()));
    refreshPublishedState();
    assign(m_grokMessage, description);
    // Only this kind of failure blocks later unforced starts. After others, startGrok merely waits
    // for its spacing to pass.
    if (result.error().kind == GrokACPClient::ClientError::Kind::sandboxExecutionBlocked)
        m_grokLaunchIsBlocked = true;
}

void RelayViewModel::applyGrokHomeChoice(const Expected<QUrl, AgentHomeFolderAccess::ChooseFailure>& result,
                                         std::function<void()> completion)
{
    if (!result) {
        // The error is a variant, and get_if gives null when it holds another alternative, so the
        // pointer is tested before its value is compared. Cancelling only changes the message;
        // other failures are also recorded as an access error.
        const auto* failure = std::get_if<AgentHomeFolderAccess::Failure>(&result.error());
        if (failure && *failure == AgentHomeFolderAccess::Failure::cancelled) {
            assign(m_grokMessage, localizedText(u"Allow access to your .grok folder when you’re ready."));
        } else {
            const QString description = GrokHomeAccess::errorDescription(result.error());
            assign(m_grokMessage, description);
            setProviderAccessError(AgentProvider::grok, description);
        }
    } else {
        const QUrl folder = *result;
        m_authorizedGrokHomeURL = folder;
        assign(m_grokHomePath, folder.toLocalFile());
        assign(m_needsGrokHomeAuthorization, false);
        // The executable is derived from the folder, so a block found with the earlier choice is
        // not carried over to this one.
        m_grokLaunchIsBlocked = false;
        refreshWorktreeScanRoots();
        const QString executable = RelayLaunchConfiguration::grokExecutable(folder);
        // A configuration already in use gets the new path and folder too, so that it agrees with
        // the members set above.
        if (m_currentConfiguration) {
            m_currentConfiguration->grokPath = executable;
            m_currentConfiguration->grokHomeURL = folder;
        }
        // Forced, because the user has just chosen the folder and should not have to wait for the
        // automatic spacing.
        if (m_isGrokEnabled && m_wantsConnection)
            startGrok(executable, folder, true);
        else
            assign(m_grokMessage, localizedText(u"Grok access saved; connect the relay to start."));
    }
    // Runs after success, cancellation and failure alike. The test is needed because calling an
    // empty std::function throws.
    if (completion)
        completion();
}

// ---- Claude ----

QString RelayViewModel::claudeHookToken()
{
    const std::optional<QString> stored = m_defaults->string(QString::fromLatin1(kClaudeHookTokenKey));
    // Only a token the activity store will register is kept: anything else would be refused at
    // every registration.
    if (stored && AgentActivityInstallationLedger::isValidToken(*stored))
        return *stored;
    // A UUID without braces has 8+4+4+4+12 = 32 hex digits once its dashes are removed. Two of
    // them joined make a token of 64 uppercase characters.
    const auto part = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-').toUpper(); };
    const QString token = part() + part();
    // Saved before it is returned, so later calls give the same token until disableClaudeProvider
    // removes it.
    m_defaults->set(QString::fromLatin1(kClaudeHookTokenKey), token);
    return token;
}

// Finds the token to register for a folder. One already present in the folder's settings wins over
// the coordinator's own, so an existing installation keeps the token it was set up with. Settings
// that cannot be read or interpreted yield an error, and no new token is generated.
Expected<QString, QString> RelayViewModel::claudeTokenForFolder(const QUrl& claudeHome)
{
    const auto settings = ClaudeHookConfiguration::readSettings(claudeHome.toLocalFile() + QStringLiteral("/settings.json"));
    if (!settings)
        return unexpected(settings.error().message);
    const auto installed = ClaudeStatusLineConfiguration::installedToken(*settings);
    if (!installed)
        return unexpected(installed.error().message);
    // Two layers are unwrapped: the Expected above tells whether the lookup worked, the optional
    // inside it whether a token was found.
    if (*installed)
        return (*installed)->reveal();
    return claudeHookToken();
}

Expected<void, QString> RelayViewModel::repairClaudeIntegration(const QUrl& claudeHome)
{
    const QString folder = claudeHome.toLocalFile();
    // Read only for the error: if the settings cannot be read, the repair ends before any hook is
    // installed.
    const auto settings = ClaudeHookConfiguration::readSettings(folder + QStringLiteral("/settings.json"));
    if (!settings)
        return unexpected(settings.error().message);
    // Hooks that are there (the user's or ours) are kept; missing ones are installed, the first time
    // as after the user removed them, so that Connect always finishes the set-up.
    if (m_agentActivity->hasActiveInstallation(folder, AgentActivityIntegration::claude)
        && ClaudeHookConfiguration::hasInstalledCallbacks(folder))
        return {};
    // Reached when the store's record, the callbacks in the settings, or both are missing. Either
    // one alone does not count as a finished set-up.
    if (auto installed = m_agentActivity->installHooks(folder, AgentActivityIntegration::claude); !installed)
        return unexpected(installed.error().message);
    return {};
}

// Starts observing a folder whose hooks are already installed. It registers the token but never
// installs hooks itself; when they are missing it asks the user to choose Connect. Calls while
// connected or connecting do nothing.
void RelayViewModel::startClaudeObserver(const QUrl& claudeHome)
{
    if (!m_isClaudeEnabled || m_isClaudeConnected || m_isClaudeConnecting)
        return;
    const QString folder = claudeHome.toLocalFile();
    const Expected<QString, QString> token = claudeTokenForFolder(claudeHome);
    if (!token) {
        showClaudeSetupMessage(token.error());
        return;
    }
    // Registration comes before the token and installation queries below, which ask the same store
    // about this folder's integration.
    if (auto registered = m_agentActivity->registerClaudeInstallation(folder, RedactedString(*token)); !registered) {
        showClaudeSetupMessage(registered.error().message);
        return;
    }

    const std::optional<RedactedString> integrationToken = m_agentActivity->token(AgentActivityIntegration::claude);
    // The store's view is kept apart from the check of the settings, so that a known installation
    // whose hooks have gone can be told from one never completed.
    const bool installed = m_agentActivity->hasActiveInstallation(folder, AgentActivityIntegration::claude)
                           && integrationToken.has_value();
    if (installed && ClaudeHookConfiguration::hasInstalledCallbacks(folder)) {
        const QUuid id = QUuid::createUuid();
        m_claudeConnectionID = id;
        // Idle is set only when there are no observations, so readings restored from an earlier
        // run are not replaced while the observer starts.
        if (m_claudeUsageStore->observations().empty())
            m_claudeUsageStore->setState(ClaudeUsageStore::State::idle());
        assign(m_isClaudeConnecting, true);
        assign(m_claudeMessage, localizedText(u"Starting the local Claude Code observer…"));
        installClaudeCallbacks(id);

        QPointer<RelayViewModel> self(this);
        const auto accepted = [id](RelayViewModel& c) { return c.m_isClaudeEnabled && c.m_claudeConnectionID == id; };
        // Dereferencing the token is valid here because installed includes has_value().
        m_clients.claude->start(claudeHome, {ClaudeCodeProvider::usageProbeWorkspacePath()}, *integrationToken,
                                [self, accepted](const RelayClaudeClient::StartResult& result) {
                                    onMainThread(self, accepted,
                                                 [result](RelayViewModel& c) { c.handleClaudeStartResult(result); });
                                });
        return;
    }
    if (installed) {
        // The user removed the hooks from the settings: nothing of Claude can be observed.
        m_claudeTasks.clear();
        refreshPublishedState();
        publishState(false);
    }
    showClaudeSetupMessage(localizedText(u"Choose Connect to finish setting up Claude Code."));
}

// Shows a set-up or error text in both the message and the usage store. Existing observations are
// kept and refreshed with the text; only an empty store is set to unavailable.
void RelayViewModel::showClaudeSetupMessage(const QString& message)
{
    assign(m_claudeMessage, message);
    if (!m_claudeUsageStore->observations().empty())
        m_claudeUsageStore->refresh(now(), message);
    else
        m_claudeUsageStore->setState(ClaudeUsageStore::State::unavailable(message));
}

void RelayViewModel::installClaudeCallbacks(const QUuid& id)
{
    QPointer<RelayViewModel> self(this);
    const auto accepted = [id](RelayViewModel& c) { return c.m_isClaudeEnabled && c.m_claudeConnectionID == id; };
    const auto hop = [self, accepted](std::function<void(RelayViewModel&)> apply) {
        onMainThread(self, accepted, std::move(apply));
    };
    m_clients.claude->setOnSessions([hop](const QList<CodexTaskSnapshot>& tasks) {
        hop([tasks](RelayViewModel& c) {
            c.m_claudeTasks = tasks;
            c.refreshPublishedState();
            // While the start is still pending the message is left alone, as
            // handleClaudeStartResult will write it. Afterwards each report updates the count.
            if (c.m_isClaudeConnected)
                c.assign(c.m_claudeMessage, claudeSessionCountText(tasks.size()));
            c.publishState(false);
            // Asked only after the new tasks are stored and published, so the answer can take them
            // into account.
            if (!c.pollIsQuiet())
                c.wakeQuietPolling();
        });
    });
    m_clients.claude->setOnUsage([hop](const ClaudeStatusLineUsage& usage) {
        hop([usage](RelayViewModel& c) { c.m_claudeUsageStore->accept(usage); });
    });
    m_clients.claude->setOnError([hop](const QString& message) {
        // Flags and tasks are cleared, but the connection id stays, unlike in Grok's disconnect
        // handler. Further reports with this id are therefore still accepted.
        hop([message](RelayViewModel& c) {
            c.assign(c.m_isClaudeConnecting, false);
            c.assign(c.m_isClaudeConnected, false);
            c.m_claudeTasks.clear();
            c.refreshPublishedState();
            c.showClaudeSetupMessage(message);
            c.publishState(false);
        });
    });
}

void RelayViewModel::handleClaudeStartResult(const RelayClaudeClient::StartResult& result)
{
    assign(m_isClaudeConnecting, false);
    if (!result) {
        assign(m_isClaudeConnected, false);
        m_claudeTasks.clear();
        refreshPublishedState();
        showClaudeSetupMessage(localizedFormat(u"Claude observer unavailable: %@", {result.error()}));
        publishState(false);
        return;
    }
    assign(m_isClaudeConnected, true);
    // On success the result holds the number of sessions found at the start. These texts say
    // "recovered"; the next session report replaces them with the plain count.
    const qsizetype sessions = *result;
    if (sessions == 0)
        assign(m_claudeMessage, localizedText(u"Connected; no observable Claude sessions yet."));
    else if (sessions == 1)
        assign(m_claudeMessage, localizedText(u"Connected; recovered 1 local Claude session."));
    else
        assign(m_claudeMessage, localizedFormat(u"Connected; recovered %lld local Claude sessions.", {std::int64_t(sessions)}));
}

// onApplied runs only when a folder was granted, after the observer start has been requested.
// completion runs last, whatever the outcome.
void RelayViewModel::applyClaudeHomeChoice(const Expected<QUrl, AgentHomeFolderAccess::ChooseFailure>& result,
                                           std::function<void()> onApplied, std::function<void()> completion)
{
    if (!result) {
        const QString description = ClaudeHomeAccess::errorDescription(result.error());
        assign(m_claudeMessage, description);
        const auto* failure = std::get_if<AgentHomeFolderAccess::Failure>(&result.error());
        // Cancelling clears an access error recorded earlier, while a real failure stores its
        // description.
        if (failure && *failure == AgentHomeFolderAccess::Failure::cancelled)
            setProviderAccessError(AgentProvider::claude, std::nullopt);
        else
            setProviderAccessError(AgentProvider::claude, description);
    } else {
        const QUrl folder = *result;
        // Only a different folder stops the observer; choosing the same one again leaves it
        // running. The id is reset before stop so that reports still on their way no longer match,
        // and the flags must be cleared because startClaudeObserver returns while either is set.
        if (m_authorizedClaudeHomeURL != folder) {
            m_claudeConnectionID.reset();
            m_clients.claude->stop();
            assign(m_isClaudeConnected, false);
            assign(m_isClaudeConnecting, false);
        }
        m_authorizedClaudeHomeURL = folder;
        // Saved usage is restored before the observer starts, since startClaudeObserver checks for
        // observations when deciding whether to show idle.
        m_claudeUsageStore->restoreSavedUsage(standardizedPath(folder.toLocalFile()), now());
        assign(m_claudeHomePath, folder.toLocalFile());
        assign(m_needsClaudeHomeAuthorization, false);
        assign(m_claudeMessage,
               m_isClaudeEnabled ? QStringLiteral("Directory access restored; reconnecting Claude Code…")
                                 : QStringLiteral("Directory access granted. Enable task and usage updates when you’re "
                                                  "ready; your existing status line is preserved."));
        if (m_currentConfiguration)
            m_currentConfiguration->claudeHomeURL = folder;
        if (m_isClaudeEnabled && m_wantsConnection) {
            startClaudeObserver(folder);
            refreshClaudeUsageIfDue();
        }
        if (onApplied)
            onApplied();
    }
    if (completion)
        completion();
}

void RelayViewModel::disableClaudeProvider()
{
    if (disablesPersonalProviders())
        return;
    // A failed registration is remembered, not returned, so that disabling still runs to its end.
    // The error is shown in the final message.
    std::optional<QString> recordError;
    if (m_authorizedClaudeHomeURL) {
        if (auto registered = m_agentActivity->registerClaudeInstallation(m_authorizedClaudeHomeURL->toLocalFile(),
                                                                          RedactedString(claudeHookToken()));
            !registered)
            recordError = registered.error().message;
    }
    m_defaults->set(QStringLiteral("claudeProviderEnabled"), false);
    assign(m_isClaudeEnabled, false);
    assign(m_isClaudeConnecting, false);
    assign(m_isClaudeConnected, false);
    // Reset before stop, so a late report from the observer cannot bring back tasks or flags that
    // are being cleared here.
    m_claudeConnectionID.reset();
    m_clients.claude->stop();
    // Removed only after the registration above has used it. The next call of claudeHookToken then
    // generates a new one.
    m_defaults->remove(QString::fromLatin1(kClaudeHookTokenKey));
    m_agentActivity->removeHooks(AgentActivityIntegration::claude);
    m_claudeUsageStore->clearSavedUsage();
    m_claudeTasks.clear();
    refreshPublishedState();
    publishState(false);

    // Read after removeHooks, so that it reflects the removal. A registration error takes
    // precedence over pending cleanup, and the plain confirmation appears only when neither
    // applies.
    const AgentActivityStore::State activity = m_agentActivity->state(AgentActivityIntegration::claude);
    if (recordError)
        assign(m_claudeMessage,
               localizedFormat(u"Claude is disabled. Setup recovery could not be retained: %@", {*recordError}));
    else if (activity.cleanupPending)
        assign(m_claudeMessage, activity.message);
    else
        assign(m_claudeMessage, localizedText(u"Claude Code is disabled; task and usage callbacks removed."));
}

} // namespace velmora
