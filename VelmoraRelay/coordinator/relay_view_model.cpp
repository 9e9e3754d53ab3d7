/*
 * Sets up the coordinator and holds its helpers for provider homes, usage and errors. The
 * constructor fills in standard dependencies, restores the stored switches, writes the first
 * published state and only then listens for changes. From there, a change in the activity,
 * additional usage or Claude usage store announces itself with aboutToChange and publishes again,
 * while stateChanged rewrites the published state. Changes to published parts lead to a rebuild of
 * the displayed state. Results from worker queues can come back through onMainThread, which drops
 * those that are out of date.
 */
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_inventory_summary.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/model/codex_usage_sidebar_fraction.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/text_cuts.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace velmora {

namespace {

// Resolves the store in two steps: the standard one if none was given, then the choice
// providerDefaults makes for the QA configuration. The constructor's later steps share the result.
std::shared_ptr<DefaultsStore> coordinatorDefaults(const std::optional<VelmoraQAConfiguration>& qa,
                                                   std::shared_ptr<DefaultsStore> given)
{
    if (!given)
        given = DefaultsStore::standard();
    return VelmoraQAConfiguration::providerDefaults(qa, std::move(given));
}

// The switch of a provider with a bookmark: the stored Boolean, else whether a grant is saved.
bool storedSwitch(const DefaultsStore& defaults, const char* switchKey, const char* bookmarkKey)
{
    // A stored false wins over a saved grant, so a provider that was switched off stays off
    // although its bookmark is still there.
    if (const auto value = defaults.boolean(QString::fromLatin1(switchKey)))
        return *value;
    return defaults.data(QString::fromLatin1(bookmarkKey)).has_value();
}

std::unique_ptr<AgentActivityStore> standardActivityStore(std::shared_ptr<DefaultsStore> defaults, bool startsListener)
{
    return std::make_unique<AgentActivityStore>(std::move(defaults), startsListener,
                                                claudeActivityDependencies(AgentHookEnvironment::current()));
}

} // namespace

// The order of the steps matters: defaults come before the stores and switches that read them,
// scan roots before the inventory that counts them, and the first state before the handlers that
// would react to it.
RelayViewModel::RelayViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_clock(dependencies.clock ? *dependencies.clock : SystemClock::shared())
    , m_scheduler(dependencies.scheduler ? *dependencies.scheduler : static_cast<Scheduler&>(SystemScheduler::shared()))
    , m_qa(dependencies.qa ? *dependencies.qa : VelmoraQAConfiguration::current())
    , m_homeFolderAccess(dependencies.homeFolderAccess ? *dependencies.homeFolderAccess
                                                       : AgentHomeFolderAccess::Dependencies::standard())
    , m_codexHomeDependencies(dependencies.codexHome ? *dependencies.codexHome : CodexHomeResolverDependencies::standard())
    , m_executableSearchPath(dependencies.executableSearchPath ? *dependencies.executableSearchPath
                                                               : qEnvironmentVariable("PATH"))
    , m_loops(dependencies.loops)
    , m_additionalUsage(dependencies.additionalUsage)
    , m_worktreeScanRoots(dependencies.worktreeScanRoots)
    , m_speechUploads(dependencies.speechUploads)
    , m_completionReceipts(dependencies.completionReceipts)
    , m_sessionStateReader(QString())
    , m_boardSessionStateReader(QString())
    , m_serverTurnMemory(std::make_shared<CodexServerTurnMemory>(CodexServerTurnMemory::standardPath()))
    , m_sessionStateQueue(std::make_unique<SerialQueue>(QStringLiteral(".session-state")))
    , m_tidewardenProbe(std::move(dependencies.tidewardenProbe))
    , m_resetSignalFeed(dependencies.resetSignalFeed)
    , m_syncDiagnostics(dependencies.syncDiagnostics)
    , m_relayAuthority(dependencies.relayAuthority ? dependencies.relayAuthority : VelmoraRelayAuthority::shared())
    , m_bridgeServices(std::move(dependencies.bridgeServices))
    , m_funnelMeasurement(dependencies.funnelMeasurement)
    , m_sleepMonitor(dependencies.sleepMonitor)
    , m_cloudSync(dependencies.cloudSync)
{
    // Passing this as parent gives ownership to Qt's object tree, so there is no delete for it.
    m_publishedState = new VelmoraPublishedState(this);
    // Initial values of the published state.
    m_usage = CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for Codex account usage."), nowEpochSeconds());
    m_grokUsage = CodexUsageSnapshot::unavailable(AgentProvider::grok, localizedText(u"Waiting for Grok usage."),
                                                  nowEpochSeconds());
    m_connectionMessage = localizedText(u"Not connected");
    m_bridgeMessage = localizedText(u"No state published yet");
    m_grokMessage = localizedText(u"Grok Build is optional");
    m_claudeMessage = localizedText(u"Claude Code is disabled");
    m_tidewardenWorkspaceMessage = localizedText(u"Add directories where you store worktrees to start scanning.");

    // The provider clients.
    m_clients = std::move(dependencies.clients);
    // A caller may supply just some of the clients. The standard set is then built whole, with the
    // default Grok timeout of 15 seconds, and its surplus members are destroyed at the end of the
    // block.
    if (!m_clients.codex || !m_clients.grok || !m_clients.claude) {
        RelayProviderClients standard = RelayProviderClients::standard(m_clock, m_scheduler);
        if (!m_clients.codex)
            m_clients.codex = std::move(standard.codex);
        if (!m_clients.grok)
            m_clients.grok = std::move(standard.grok);
        if (!m_clients.claude)
            m_clients.claude = std::move(standard.claude);
    }

    // Session state of the standard Codex home until the caller's reader takes over.
    m_sessionStateReader = standardSessionStateReader();
    resetBoardSessionState(standardSessionStateReader());
    // Made once and returned as it is while Claude is switched off, so its timestamp stays that of
    // construction and repeated reads compare equal.
    m_disabledClaudeUsage = CodexUsageSnapshot::unavailable(AgentProvider::claude,
                                                            localizedText(u"Claude Code is disabled"), nowEpochSeconds());
    m_injectedWorktreeScanRoots = dependencies.injectedWorktreeScanRoots;

    // Has to be ready before the activity store, the usage store, the home access objects and the
    // switches below, all of which take or read it.
    m_defaults = coordinatorDefaults(m_qa, std::move(dependencies.defaults));
    m_agentActivity = dependencies.makeAgentActivity
                          ? dependencies.makeAgentActivity(m_defaults)
                          : standardActivityStore(m_defaults, dependencies.startsActivityListener);
    if (dependencies.sessionStateReader)
        m_sessionStateReader = *dependencies.sessionStateReader;
    m_claudeUsageStore = dependencies.claudeUsageStore ? dependencies.claudeUsageStore
                                                       : std::make_shared<ClaudeUsageStore>(m_defaults, m_clock);
    m_automaticWorktreeScanRoots = m_injectedWorktreeScanRoots.value_or(QList<QUrl>());

    // Without a QA configuration the last argument is false; with one, it follows whether that
    // configuration allows provider setup.
    m_codexHomeAccess = std::make_unique<CodexHomeAccess>(std::make_unique<CodexHomeResolver>(
        m_defaults, m_codexHomeDependencies, m_qa ? m_qa->allowsProviderSetup : false));
    m_grokHomeAccess = std::make_unique<GrokHomeAccess>(m_defaults, m_homeFolderAccess);
    m_claudeHomeAccess = std::make_unique<ClaudeHomeAccess>(m_defaults, m_homeFolderAccess);

    // Provider switches.
    m_isCodexEnabled = storedSwitch(*m_defaults, "codexProviderEnabled", CodexHomeResolver::kBookmarkKey);
    m_isGrokEnabled = storedSwitch(*m_defaults, "grokProviderEnabled", GrokHomeAccess::kBookmarkKey);
    // Claude has no bookmark fallback: without a stored value it stays off, even if access to its
    // home was granted.
    m_isClaudeEnabled = m_defaults->boolean(QStringLiteral("claudeProviderEnabled")).value_or(false);
    // Any other stored text, or none at all, means recent threads.
    m_threadSource = m_defaults->string(QStringLiteral("threadSource")) == QStringLiteral("pinned")
                         ? CodexThreadSource::pinned
                         : CodexThreadSource::recent;
    // Comes after the stored switches have been read, so that it overrides them whatever they say.
    if (disablesPersonalProviders()) {
        assign(m_isCodexEnabled, false);
        assign(m_isGrokEnabled, false);
        assign(m_isClaudeEnabled, false);
    }

    // Worktree scan directories and the inventory before the first scan.
    if (!m_qa && m_worktreeScanRoots)
        m_worktreeDirectories = m_worktreeScanRoots->restoreDirectories();
    // Must run before the next line, which passes the number of effective roots to the initial
    // inventory.
    resolveProviderHomes();
    m_worktreeInventory = RelayWorktreeInventorySummary::initial(m_effectiveWorktreeScanRoots.size(), m_worktreeDirectories);

    // Fills the parts while nothing is connected to their signals yet, so this first pass triggers
    // no rebuild.
    refreshPublishedState();
    // The displayed state is made of the tasks, the usage, the provider switches and the reset
    // snapshot: it is built again whenever one of them is published anew, whatever changed it.
    for (const auto part : {&VelmoraPublishedState::tasksChanged, &VelmoraPublishedState::usageChanged,
                            &VelmoraPublishedState::enabledProvidersChanged, &VelmoraPublishedState::resetChanged})
        QObject::connect(m_publishedState, part, this, [this] {
            // Once termination has begun, late signals no longer rebuild anything.
            if (m_isTerminating)
                return;
            // Writing the parts can raise several of these signals in a row. While that is going
            // on they only set a flag, which avoids one rebuild per part.
            if (m_writesPublishedParts)
                m_displayedPartsChanged = true;
            else
                buildDisplayedState();
        });
    // The parts were written above, before anything listened: the first write builds the state
    // the displays start with.
    m_displayedPartsChanged = true;
    writePublishedState();
    // Connected only after the first write, so nothing emitted earlier in the constructor can
    // start a write of half-prepared state.
    QObject::connect(this, &RelayViewModel::stateChanged, this, &RelayViewModel::writePublishedState);

    QPointer<RelayViewModel> self(this);
    m_agentActivity->setOnChange([self] {
        if (!self)
            return;
        // Sent before anything is altered, so a directly connected listener can still read the old
        // values.
        emit self->aboutToChange();
        self->refreshPublishedState();
        self->publishState(false);
        // A hook event may be an agent starting: a quiet poll loop looks at once.
        self->wakeQuietPolling();
    });
    if (m_additionalUsage) {
        m_additionalUsage->setOnChange([self] {
            if (!self)
                return;
            emit self->aboutToChange();
            self->publishState(false);
        });
    }
    m_claudeUsageStore->setOnStateChange([self](const ClaudeUsageStore::State&) {
        if (!self)
            return;
        emit self->aboutToChange();
        // Publishing needs both a bridge URL and a credential. The local published state is
        // written in either case, so displays follow Claude usage without a relay too.
        if (!self->m_bridgeURL.isEmpty() && !self->m_credential.isEmpty())
            self->publishState(false);
        self->writePublishedState();
    });

    // Follows the registration of the handler above, so a state change caused by this first
    // refresh is not missed.
    refreshClaudeUsageIfDue();
    observeSleepAndWake();
}

RelayViewModel::~RelayViewModel()
{
    // The handlers hold the coordinator weakly; the stores they are set on may outlive it.
    m_claudeUsageStore->setOnStateChange({});
    if (m_additionalUsage)
        m_additionalUsage->setOnChange({});
}

QString RelayViewModel::homeDirectory() const
{
    return m_homeFolderAccess.homeDirectory ? m_homeFolderAccess.homeDirectory()
                                            : AgentHomeFolderAccess::Dependencies::standardHomeDirectory();
}

CodexSessionStateReader RelayViewModel::standardSessionStateReader() const
{
    // Uses the injected lookup when there is one, which lets a caller point the reader away from
    // the real home folder.
    const QUrl home = m_codexHomeDependencies.standardCodexHome ? m_codexHomeDependencies.standardCodexHome()
                                                                : CodexHomeResolverDependencies::standardCodexHomeURL();
    return CodexSessionStateReader(home.toLocalFile());
}

qint64 RelayViewModel::nowEpochSeconds() const
{
    return m_clock.nowEpochSeconds();
}

QDateTime RelayViewModel::now() const
{
    return m_clock.now();
}

bool RelayViewModel::disablesPersonalProviders() const
{
    return VelmoraQAConfiguration::disablesPersonalProviders(m_qa);
}

// Sets a provider's error, or clears it when no message is given. stateChanged is emitted only if
// something really changed, so repeating the same message or clearing an absent one causes no new
// write.
void RelayViewModel::setProviderAccessError(AgentProvider provider, const std::optional<QString>& message)
{
    if (message) {
        // value() gives an empty string for a missing key, so a first error with empty text would
        // look already stored. The contains() test tells the two cases apart.
        if (m_providerAccessErrors.value(provider) == *message && m_providerAccessErrors.contains(provider))
            return;
        m_providerAccessErrors.insert(provider, *message);
    } else if (!m_providerAccessErrors.remove(provider)) {
        return;
    }
    emit stateChanged();
}

void RelayViewModel::setAuthorizedConnection(const std::optional<RelayConnection>& connection)
{
    // Compared before the assignment, since afterwards the two would always be equal.
    const bool changed = m_authorizedConnection != connection;
    assign(m_authorizedConnection, connection);
    if (!changed)
        return;
    // Uploads started under the previous connection are cancelled before the new address and
    // credential are set. Without a connection they are cancelled and nothing is configured.
    cancelSpeechUploads();
    if (connection)
        configureSpeechUploads(connection->bridgeURL, connection->credential);
}

// Brings a result to the main thread and applies it there. The caller describes in stillCurrent
// what must still hold, such as the same connection attempt being under way.
void RelayViewModel::onMainThread(const QPointer<RelayViewModel>& self, std::function<bool(RelayViewModel&)> stillCurrent,
                                  std::function<void(RelayViewModel&)> apply)
{
    runOnMainThread([self, stillCurrent = std::move(stillCurrent), apply = std::move(apply)] {
        // Both tests run when the main thread gets to the work, not when it is posted, because the
        // object may be gone or its state may have moved on in between. The null test must come
        // first, as stillCurrent needs a live object.
        if (!self || !stillCurrent(*self))
            return;
        apply(*self);
    });
}

// ---- Worktree scan roots ----

void RelayViewModel::resolveProviderHomes()
{
    // A QA run gets no scan roots, and roots set earlier are cleared too.
    if (m_qa) {
        m_effectiveWorktreeScanRoots.clear();
        return;
    }
    if (!m_worktreeScanRoots)
        return;
    // Lets the service resolve the homes first, so the roots read on the next line already reflect
    // them.
    m_worktreeScanRoots->resolveProviderHomes(*this);
    m_effectiveWorktreeScanRoots = m_worktreeScanRoots->effectiveScanRoots();
}

// Resolves the provider homes again and notifies the scan root service only if the resulting paths
// differ. The paths are compared as an ordered list, so the same roots in another order count as a
// change.
void RelayViewModel::refreshWorktreeScanRoots()
{
    const auto canonicalPaths = [this] {
        QStringList paths;
        for (const QUrl& root : std::as_const(m_effectiveWorktreeScanRoots)) {
            const QString path = root.toLocalFile();
            // canonicalFilePath() follows links, so two routes to one folder compare equal. It
            // returns an empty string for a path that does not exist; the cleaned path then stands
            // in, turning "/a/b/../c" into "/a/c", so that missing folders remain distinguishable.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            paths.append(canonical.isEmpty() ? QDir::cleanPath(path) : canonical);
        }
        return paths;
    };
    // Taken before resolveProviderHomes, which replaces the roots the lambda reads.
    const QStringList before = canonicalPaths();
    resolveProviderHomes();
    if (canonicalPaths() != before && m_worktreeScanRoots)
        m_worktreeScanRoots->worktreeDirectoriesDidChange(*this, false);
}

// ---- Usage by provider ----

CodexUsageSnapshot RelayViewModel::usageSnapshot(AgentProvider provider) const
{
    // Has no default label, so a compiler that checks enum switches can point here when a provider
    // is added. Cases that break out share the not-read snapshot at the end.
    switch (provider) {
    case AgentProvider::codex:
        return m_usage;
    case AgentProvider::grok:
        return m_grokUsage;
    case AgentProvider::claude:
        return m_isClaudeEnabled ? m_claudeUsageStore->displayState() : m_disabledClaudeUsage;
    case AgentProvider::cursor:
    case AgentProvider::antigravity:
    case AgentProvider::glm:
    case AgentProvider::opencode:
    case AgentProvider::codebuddy:
        // Without an additional usage store these providers are reported in the same way as those
        // that have no usage source here.
        if (m_additionalUsage)
            return m_additionalUsage->usageSnapshot(rawValue(provider));
        break;
    case AgentProvider::kimi:
    case AgentProvider::qwen:
    case AgentProvider::minimax:
    case AgentProvider::trae:
    case AgentProvider::qoder:
        break;
    }
    // Built anew on each call with the current time, so two such snapshots can differ in their
    // timestamp alone.
    return VelmoraPublishedState::usageNotRead(provider, nowEpochSeconds());
}

// Chooses the text in order of urgency: the connection message while Claude is not connected,
// nothing when the usage gives a sidebar fraction, and otherwise the store's own explanation.
std::optional<QString> RelayViewModel::claudeStatusDetail() const
{
    if (!m_isClaudeConnected)
        return m_claudeMessage;
    const CodexUsageSnapshot snapshot = m_isClaudeEnabled ? m_claudeUsageStore->displayState() : m_disabledClaudeUsage;
    if (sidebarUsedFraction(snapshot))
        return std::nullopt;
    return m_claudeUsageStore->statusText();
}

void RelayViewModel::refreshClaudeUsageIfDue()
{
    // Needs all three: personal providers allowed, Claude switched on and its home folder
    // authorized. The constructor calls this too, when some of them may not hold yet.
    if (disablesPersonalProviders() || !m_isClaudeEnabled || !m_authorizedClaudeHomeURL)
        return;
    // A store already marked stale is not refreshed from here.
    if (m_claudeUsageStore->state().kind == ClaudeUsageStore::State::Kind::stale)
        return;
    // This method measures no interval itself. It hands the store the time of the coordinator's
    // clock, so an injected clock governs this refresh as well.
    m_claudeUsageStore->refresh(now());
}

} // namespace velmora

#include "moc_relay_view_model.cpp"
