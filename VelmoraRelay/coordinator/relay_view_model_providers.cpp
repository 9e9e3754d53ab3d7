// Provider switches, the folder grants of the three agent homes and the start-up sequence.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/coordinator/codex_startup_plan.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/home_directory_paths.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace velmora {

// Runs the whole start sequence for the three agent homes: it restores the folder grants, derives
// prompts and messages from them, then builds a launch configuration and connects with it.
// setProviderEnabled calls it after switching a provider on, and systemDidWake when there is no
// connection to resume, so it must cope with being run again over existing state.
void RelayViewModel::startProviders()
{
    // With personal providers disabled, no grant is read and no configuration is built, but the
    // wish for a connection is still recorded, because systemWillSleep and restartCodexConnection
    // return early without it.
    if (disablesPersonalProviders()) {
        m_wantsConnection = true;
        return;
    }

    assign(m_codexHomeResolution, m_codexHomeAccess->resolver().resolve());

    const std::optional<QUrl> grokGrant = m_grokHomeAccess->savedBookmark();
    const std::optional<QUrl> claudeGrant = m_claudeHomeAccess->restoreAccess();

    const QString home = homeDirectory();
    // A prompt needs both a missing grant and a folder found at the standard place. With no
    // ~/.claude directory, for example, the Claude flag is false even though there is no grant.
    assign(m_needsGrokHomeAuthorization, !grokGrant && GrokHomeAccess::resolveStandardHome(home).has_value());
    assign(m_needsClaudeHomeAuthorization, !claudeGrant && QFileInfo(home + QStringLiteral("/.claude")).isDir());

    // These messages are replaced just when the grant is missing; with a grant, the current text
    // stays. For Claude, a folder that was found takes precedence over the disabled state, so a
    // disabled Claude with an existing ~/.claude still reads as found.
    if (!grokGrant)
        assign(m_grokMessage, m_needsGrokHomeAuthorization
                                  ? QStringLiteral("Grok Build found at ~/.grok.")
                                  : QStringLiteral("Allow access to your .grok folder to connect Grok Build."));
    if (!claudeGrant)
        assign(m_claudeMessage, m_needsClaudeHomeAuthorization ? QStringLiteral("Claude Code found at ~/.claude.")
                                : m_isClaudeEnabled            ? QStringLiteral("Claude Code needs .claude directory access.")
                                                               : QStringLiteral("Claude Code is disabled"));

    // An empty grant is stored too, so a folder that an earlier start had authorized does not stay
    // in use after its grant is lost.
    m_authorizedGrokHomeURL = grokGrant;
    m_authorizedClaudeHomeURL = claudeGrant;

    m_claudeUsageStore->restoreSavedUsage(
        claudeGrant ? std::optional<QString>(standardizedPath(claudeGrant->toLocalFile())) : std::nullopt, now());

    assign(m_grokHomePath, grokGrant ? grokGrant->toLocalFile() : QString());
    assign(m_claudeHomePath, claudeGrant ? claudeGrant->toLocalFile() : QString());

    // Any plan other than connect counts as a missing Codex folder: the stored URL is dropped and
    // the user is asked to choose. The Grok and Claude grants are not affected and still go into
    // the configuration below.
    const CodexStartupPlan::Action plan = CodexStartupPlan::action(m_codexHomeResolution);
    if (plan.kind == CodexStartupPlan::Action::Kind::connect) {
        m_authorizedCodexHomeURL = plan.url;
        assign(m_needsCodexHomeAuthorization, false);
    } else {
        m_authorizedCodexHomeURL.reset();
        assign(m_needsCodexHomeAuthorization, true);
        assign(m_connectionMessage, localizedText(u"Choose your .codex folder when you’re ready to connect."));
    }

    refreshWorktreeScanRoots();

    // Built after the plan was applied, because it reads the Codex folder that the branch above
    // has just set or cleared.
    RelayLaunchConfiguration configuration = RelayLaunchConfiguration::make(
        m_defaults, m_qa, QString(), m_authorizedCodexHomeURL, grokGrant, claudeGrant, m_executableSearchPath);
    // A relay connection verified before this start keeps its credential: an empty one would read
    // as a changed binding and unbind this computer.
    if (m_authorizedConnection)
        configuration = configuration.withCredential(m_authorizedConnection->credential, m_authorizedConnection->bridgeURL);
    connect(configuration);
}

bool RelayViewModel::hasEnabledProvider() const
{
    const QList<AgentProvider>& all = agent_provider::allCases();
    return std::any_of(all.cbegin(), all.cend(), [this](AgentProvider provider) { return isProviderEnabled(provider); });
}

// The answer comes from up to three places: the coordinator's own flags for Codex, Grok and
// Claude, the additional-usage settings, and the activity hook integrations.
bool RelayViewModel::isProviderEnabled(AgentProvider provider) const
{
    const auto additionalEnabled = [this, provider] {
        return m_additionalUsage && m_additionalUsage->enabledProviders().contains(rawValue(provider));
    };
    const auto activityEnabled = [this, provider] {
        // The raw value is the shared key between the two enums. A provider whose raw value
        // matches no integration counts as not enabled here.
        const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), rawValue(provider));
        return integration && m_agentActivity->state(*integration).enabled;
    };
    switch (provider) {
    case AgentProvider::codex:
        return m_isCodexEnabled;
    case AgentProvider::grok:
        return m_isGrokEnabled;
    case AgentProvider::claude:
        return m_isClaudeEnabled;
    case AgentProvider::glm:
        return additionalEnabled();
    // Either source is enough for these four: Cursor with additional usage on and its hooks off is
    // enabled.
    case AgentProvider::cursor:
    case AgentProvider::antigravity:
    case AgentProvider::opencode:
    case AgentProvider::codebuddy:
        return additionalEnabled() || activityEnabled();
    case AgentProvider::kimi:
    case AgentProvider::qwen:
    case AgentProvider::minimax:
    case AgentProvider::trae:
    // These providers have no flag or usage setting that is consulted here, so they leave the
    // switch and their hook integration alone decides.
    case AgentProvider::qoder:
        break;
    }
    return activityEnabled();
}

// Switches one provider and, for Codex, Grok and Claude, saves the choice and starts or tears down
// the connection. There is no check for an unchanged value: enabling a provider that is already on
// runs the start sequence again.
void RelayViewModel::setProviderEnabled(AgentProvider provider, bool enabled)
{
    const bool personal = provider == AgentProvider::codex || provider == AgentProvider::grok
                          || provider == AgentProvider::claude || provider == AgentProvider::glm;
    // GLM counts as personal for this check, although it is handled by the additional-usage
    // settings below. Providers driven by hooks can still be switched while personal ones are
    // disabled.
    if (personal && disablesPersonalProviders())
        return;
    if (provider == AgentProvider::glm) {
        if (m_additionalUsage)
            m_additionalUsage->setEnabled(enabled, rawValue(provider));
        return;
    }
    // Just the hook integration is switched for these providers; the additional-usage setting,
    // which isProviderEnabled also reads for some of them, is left as it is.
    if (!personal) {
        if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), rawValue(provider)))
            m_agentActivity->setEnabled(enabled, *integration);
        return;
    }

    // The key is the raw value plus a suffix, so a raw value of claude gives
    // claudeProviderEnabled. enableClaudeProvider writes that key as a literal, so the two must be
    // kept in step.
    m_defaults->set(rawValue(provider) + QStringLiteral("ProviderEnabled"), enabled);

    if (enabled) {
        switch (provider) {
        case AgentProvider::codex:
            assign(m_isCodexEnabled, true);
            break;
        case AgentProvider::grok:
            assign(m_isGrokEnabled, true);
            break;
        // Claude is the one provider that can get here, since GLM and the hook-driven providers
        // have already returned. The same holds for the default branch of the switch-off below.
        default:
            assign(m_isClaudeEnabled, true);
            m_agentActivity->setEnabled(true, AgentActivityIntegration::claude);
            break;
        }
        refreshPublishedState();
        publishState(false);
        // This restarts the full sequence, including the grants of the other providers, and not
        // just the provider that was switched on.
        startProviders();
        return;
    }

    switch (provider) {
    case AgentProvider::codex:
        assign(m_isCodexEnabled, false);
        m_resetCreditsConnectionGate.currentID.reset();
        // A pending reconnect is cancelled before the disconnect; left alone, it could bring back
        // the connection of a provider that has just been disabled.
        cancelReconnect();
        m_sessionStateReader = standardSessionStateReader();
        resetBoardSessionState(m_sessionStateReader);
        m_clients.codex->disconnect();
        assign(m_isConnected, false);
        assign(m_isConnecting, false);
        // Both lists are emptied before refreshPublishedState and publishState run at the end, so
        // those calls find no Codex tasks left in them.
        m_codexTasks.clear();
        m_codexBoardTasks.clear();
        assign(m_usage, CodexUsageSnapshot::unavailable(QStringLiteral("Codex is disabled"), nowEpochSeconds()));
        assign(m_connectionMessage, localizedText(u"Codex is disabled"));
        break;
    case AgentProvider::grok:
        assign(m_isGrokEnabled, false);
        m_grokConnectionID.reset();
        m_clients.grok->stop();
        assign(m_isGrokConnected, false);
        assign(m_isGrokConnecting, false);
        m_grokTasks.clear();
        assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, localizedText(u"Grok is disabled"),
                                                            nowEpochSeconds()));
        assign(m_grokMessage, localizedText(u"Grok is disabled"));
        break;
    default:
        assign(m_isClaudeEnabled, false);
        m_agentActivity->setEnabled(false, AgentActivityIntegration::claude);
        m_claudeConnectionID.reset();
        m_clients.claude->stop();
        // Switching Claude off discards its saved usage. Sleep and termination instead keep the
        // last observations and mark them as disconnected.
        m_claudeUsageStore->clearSavedUsage();
        assign(m_isClaudeConnected, false);
        assign(m_isClaudeConnecting, false);
        m_claudeTasks.clear();
        assign(m_claudeMessage, localizedText(u"Claude Code is disabled"));
        break;
    }
    refreshPublishedState();
    publishState(false);
}

// Enables Claude in steps that can fail: get the hook token, register the installation, repair the
// integration in the folder. The enabled flag and the saved setting change after all three have
// succeeded, so a failure leaves both as they were. Without an authorized folder the work goes to
// connectClaude, which asks for one.
void RelayViewModel::enableClaudeProvider()
{
    if (disablesPersonalProviders())
        return;
    if (!m_authorizedClaudeHomeURL) {
        connectClaude();
        return;
    }
    const QUrl folder = *m_authorizedClaudeHomeURL;
    // Shows the reason in the message and in the usage store. Existing observations are refreshed
    // with the reason attached; the unavailable state is set when there are none.
    const auto fail = [this](const QString& description) {
        assign(m_claudeMessage, description);
        if (!m_claudeUsageStore->observations().empty())
            m_claudeUsageStore->refresh(now(), description);
        else
            m_claudeUsageStore->setState(ClaudeUsageStore::State::unavailable(description));
    };

    const Expected<QString, QString> token = claudeTokenForFolder(folder);
    if (!token) {
        fail(token.error());
        return;
    }
    if (auto registered = m_agentActivity->registerClaudeInstallation(folder.toLocalFile(), RedactedString(*token));
        !registered) {
        fail(registered.error().message);
        return;
    }
    // The running observer is stopped before the integration is repaired. A failure in the steps
    // above therefore leaves a running observer alone, while a failed repair leaves Claude
    // disconnected.
    m_claudeConnectionID.reset();
    m_clients.claude->stop();
    assign(m_isClaudeConnected, false);
    assign(m_isClaudeConnecting, false);
    if (auto repaired = repairClaudeIntegration(folder); !repaired) {
        fail(repaired.error());
        return;
    }

    m_defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    assign(m_isClaudeEnabled, true);
    assign(m_claudeMessage, localizedText(u"Claude task and usage updates enabled; waiting for activity."));
    // When no connection is wanted, the provider is enabled but no observer is started here.
    if (m_wantsConnection)
        startClaudeObserver(folder);
}

// Asks for the Codex folder and applies the answer later, in applyCodexHomeResolution, which is
// also handed the completion. With personal providers disabled, the completion runs at once,
// before this method returns.
void RelayViewModel::connectCodex(std::optional<bool> folder, std::function<void()> completion)
{
    if (disablesPersonalProviders()) {
        if (completion)
            completion();
        return;
    }
    setProviderAccessError(AgentProvider::codex, std::nullopt);
    assign(m_connectionMessage, localizedText(u"Waiting for Codex folder access…"));
    // The answer may arrive after the coordinator has been destroyed. The QPointer is null by
    // then, so the answer is dropped and the completion is not called. connectGrok and
    // connectClaude rely on the same guard.
    QPointer<RelayViewModel> self(this);
    m_codexHomeAccess->chooseFolder(folder, [self, completion = std::move(completion)](
                                                Expected<QUrl, CodexHomeAccess::ChooseError> result) {
        if (self)
            self->applyCodexHomeResolution(result, completion);
    });
}

void RelayViewModel::connectGrok(std::optional<bool> folder, std::function<void()> completion)
{
    if (disablesPersonalProviders()) {
        if (completion)
            completion();
        return;
    }
    setProviderAccessError(AgentProvider::grok, std::nullopt);
    assign(m_grokMessage, localizedText(u"Waiting for Grok folder access…"));
    QPointer<RelayViewModel> self(this);
    m_grokHomeAccess->choose(folder, [self, completion = std::move(completion)](
                                         Expected<QUrl, GrokHomeAccess::ChooseError> result) {
        if (self)
            self->applyGrokHomeChoice(result, completion);
    });
}

// Works like connectCodex, with one more callback: onApplied is handed to applyClaudeHomeChoice
// together with the completion. The early returns below call the completion but not onApplied, so
// a caller can't take the completion as a sign that a folder was applied.
void RelayViewModel::connectClaude(std::optional<bool> folder, std::function<void()> completion,
                                   std::function<void()> onApplied)
{
    if (disablesPersonalProviders()) {
        if (completion)
            completion();
        return;
    }
    setProviderAccessError(AgentProvider::claude, std::nullopt);
    // A folder that is already authorized has its hook installation registered again first, and a
    // failure there ends the call before any folder is asked for. A first connection skips this
    // step.
    if (m_authorizedClaudeHomeURL) {
        if (auto registered = m_agentActivity->registerClaudeInstallation(m_authorizedClaudeHomeURL->toLocalFile(),
                                                                          RedactedString(claudeHookToken()));
            !registered) {
            assign(m_claudeMessage, registered.error().message);
            if (completion)
                completion();
            return;
        }
    }
    assign(m_claudeMessage, localizedText(u"Waiting for Claude folder access…"));
    QPointer<RelayViewModel> self(this);
    m_claudeHomeAccess->chooseFolder(folder, [self, onApplied = std::move(onApplied), completion = std::move(completion)](
                                                 Expected<QUrl, ClaudeHomeAccess::ChooseError> result) {
        if (self)
            self->applyClaudeHomeChoice(result, onApplied, completion);
    });
}

// Tells whether something is stored for this home, which differs from hasAuthorizedHome: that one
// looks at the folder held in memory. A bookmark can be saved while startProviders obtained no
// usable grant from it.
bool RelayViewModel::hasSavedHomeAccess(AgentHomeAuthorizationKind kind) const
{
    switch (kind) {
    case AgentHomeAuthorizationKind::codex:
        return m_defaults->data(QString::fromLatin1(CodexHomeResolver::kBookmarkKey)).has_value();
    case AgentHomeAuthorizationKind::grok:
        return m_defaults->data(QString::fromLatin1(GrokHomeAccess::kBookmarkKey)).has_value();
    case AgentHomeAuthorizationKind::claude:
        break;
    }
    if (m_defaults->data(QString::fromLatin1(ClaudeHomeAccess::kBookmarkKey)))
        return true;
    // Claude also counts as saved when a hook installation is registered without a bookmark, so
    // forgetHomeAccess still does its work in that case.
    const auto& installations = m_agentActivity->installations();
    return std::any_of(installations.cbegin(), installations.cend(), [](const AgentActivityInstallation& installation) {
        return installation.integration == AgentActivityIntegration::claude;
    });
}

bool RelayViewModel::hasAuthorizedHome(AgentHomeAuthorizationKind kind) const
{
    switch (kind) {
    case AgentHomeAuthorizationKind::codex:
        return m_authorizedCodexHomeURL.has_value();
    case AgentHomeAuthorizationKind::grok:
        return m_authorizedGrokHomeURL.has_value();
    case AgentHomeAuthorizationKind::claude:
        break;
    }
    return m_authorizedClaudeHomeURL.has_value();
}

// Disables the provider first and removes the stored access afterwards, so the client is told to
// stop before its folder is given up. It does nothing when no access is saved.
void RelayViewModel::forgetHomeAccess(AgentHomeAuthorizationKind kind)
{
    if (!hasSavedHomeAccess(kind))
        return;
    setProviderEnabled(agentProvider(kind), false);
    switch (kind) {
    case AgentHomeAuthorizationKind::claude:
        disableClaudeProvider();
        // While the hook clean-up is still pending, the saved access, the folder and the path are
        // all kept, and the method ends with Claude disabled but not forgotten.
        if (m_agentActivity->state(AgentActivityIntegration::claude).cleanupPending)
            return;
        m_claudeHomeAccess->forgetAccess();
        m_authorizedClaudeHomeURL.reset();
        assign(m_claudeHomePath, QString());
        // Set without looking for a folder on disk, unlike in startProviders, which works the flag
        // out afresh on its next run. The same applies to Grok below.
        assign(m_needsClaudeHomeAuthorization, true);
        return;
    case AgentHomeAuthorizationKind::grok:
        m_grokHomeAccess->clearBookmark();
        m_authorizedGrokHomeURL.reset();
        assign(m_grokHomePath, QString());
        assign(m_needsGrokHomeAuthorization, true);
        return;
    case AgentHomeAuthorizationKind::codex:
        break;
    }
    m_codexHomeAccess->resolver().forgetAccess();
    m_authorizedCodexHomeURL.reset();
    // The resolution is set directly instead of asking the resolver again; the next startProviders
    // resolves it anew.
    assign(m_codexHomeResolution, CodexHomeResolution::permissionRequired());
    assign(m_needsCodexHomeAuthorization, true);
}

} // namespace velmora
