/*
 * Keeps, for each integration, what the user is shown about its hooks, and turns the events that
 * hooks post into a list of tasks. Events and listener reports are queued to the main thread,
 * where accept checks them against the current generation and token, then updates sessions,
 * receipts and state; publication follows, at most once per interval in a burst. State is derived
 * by refreshState from the ledger, the token, the stored error and the receipts, so a change to
 * one of these must come before the refresh. Each new listener configuration draws a new
 * generation, which makes events still queued from the previous one worthless. A single timer ages
 * receipts and sessions.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_store.h"

#include "VelmoraRelay/activity_hooks/agent_activity_log_category.h"
#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora {

namespace {

using Disposition = AgentActivityInstallation::Disposition;
using Failure = AgentActivityConfigurationFailure;

// The integration comes first so that two tools reporting the same session key "s1" get separate
// entries in m_sessions.
QString taskIdentifier(const AgentActivityEvent& event)
{
    return rawValue(event.integration) + u':' + event.sessionKey;
}

// Newest first; equal times by identifier, ascending.
bool precedes(const std::pair<QString, const AgentActivityEvent*>& a,
              const std::pair<QString, const AgentActivityEvent*>& b)
{
    // The tie-break makes the order total, as the identifiers are unique hash keys. Without it,
    // two sessions received in the same second could swap places with the hash's iteration order,
    // and publishTasks would report a change that is none.
    if (a.second->receivedAt != b.second->receivedAt)
        return a.second->receivedAt > b.second->receivedAt;
    return a.first < b.first;
}

// The result points into the given hash: it is valid only while that hash lives and is not
// modified. accept copies the entries it keeps before it replaces m_sessions for this reason.
std::vector<std::pair<QString, const AgentActivityEvent*>> orderedSessions(
    const QHash<QString, AgentActivityEvent>& sessions)
{
    std::vector<std::pair<QString, const AgentActivityEvent*>> ordered;
    ordered.reserve(std::size_t(sessions.size()));
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it)
        ordered.emplace_back(it.key(), &it.value());
    std::sort(ordered.begin(), ordered.end(), precedes);
    return ordered;
}

// Hands a call from the listener to the main thread, where it runs only if the store
// still exists.
template <class F>
void onMainThread(QPointer<AgentActivityStore> store, F work)
{
    // Without an application object there is no event loop to queue on, so the call is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The queued connection defers the work even when the caller is already on the main thread.
    // The pointer is tested there, just before the work runs, and not when the call is queued; a
    // store destroyed in between is simply skipped.
    QMetaObject::invokeMethod(
        app,
        [store, work = std::move(work)]() mutable {
            if (store)
                work(*store);
        },
        Qt::QueuedConnection);
}

} // namespace

QString rawValue(AgentActivityStore::Connection connection)
{
    using C = AgentActivityStore::Connection;
    switch (connection) {
    case C::disabled:
        return QStringLiteral("disabled");
    case C::setupRequired:
        return QStringLiteral("setupRequired");
    case C::waiting:
        return QStringLiteral("waiting");
    case C::receiving:
        return QStringLiteral("receiving");
    case C::unknown:
        return QStringLiteral("unknown");
    case C::error:
        return QStringLiteral("error");
    case C::cleanupPending:
        return QStringLiteral("cleanupPending");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so the compiler
    // can warn about an enumerator left out.
    return {};
}

AgentActivityStore::State AgentActivityStore::State::initial()
{
    State state;
    state.message = localizedText(u"Connect to track tasks. Subscription usage is not available.");
    return state;
}

// ---- Dependencies ----

QString AgentActivityStore::Dependencies::standardHomeDirectory()
{
    // The home the agent CLIs write their settings in: $HOME, the password database only without one.
    return QDir::cleanPath(AppPaths::homeDirectory());
}

// The closures hold copies of the environment and of the writer, so they may outlive the arguments
// given here.
AgentActivityStore::Dependencies AgentActivityStore::Dependencies::standard(
    const AgentHookEnvironment& environment, AgentActivityConfiguration::ClaudeConfigurationWriter claudeWriter)
{
    Dependencies d;
    d.writeConfiguration = [environment, claudeWriter](const QString& path, const AgentActivityInstallation& installation,
                                                       const std::optional<RedactedString>& token) {
        return AgentActivityConfiguration::writeConfiguration(path, installation.integration, token, claudeWriter,
                                                              environment, installation.id,
                                                              installation.createdConfigurationFile);
    };
    d.syncCredential = [environment](AgentActivityIntegration integration, const CredentialSync& sync) -> Result<void> {
        // The file in use is written before anything is deleted; every deletion is tried.
        Result<void> result;
        // A failed write returns before any deletion, which leaves the files that installed hooks
        // may still read. The installation's own file is written first, the shared one only if it
        // is still wanted.
        if (sync.active) {
            const auto& [id, token] = *sync.active;
            if (auto stored = HookCredentialFile::store(integration, id, token, environment); !stored)
                return unexpected(stored.error());
            if (sync.keepsShared) {
                if (auto stored = HookCredentialFile::store(integration, token, environment); !stored)
                    return unexpected(stored.error());
            }
        }
        // The shared file survives only when it is wanted and there is an active token to put in
        // it. With keepsShared set but no active installation, it is removed.
        if (!sync.keepsShared || !sync.active) {
            if (auto removed = HookCredentialFile::remove(integration, environment); !removed)
                result = removed;
        }
        for (const QString& id : sync.removed) {
            // Only the first failure is kept: if the shared file and then one listed file cannot
            // be removed, the caller gets the shared file's error, and the rest of the list is
            // still tried.
            if (auto removed = HookCredentialFile::remove(integration, id, environment); !removed && result)
                result = removed;
        }
        return result;
    };
    d.sharedCredentialExists = [environment](AgentActivityIntegration integration) {
        return HookCredentialFile::sharedFileExists(integration, environment);
    };
    d.installationCredentialExists = [environment](AgentActivityIntegration integration, const QString& id) {
        return HookCredentialFile::installationFileExists(integration, id, environment);
    };
    d.resolveBookmark = [](const QByteArray& data) -> Expected<QString> {
        auto resolved = velmora::resolveBookmark(data);
        if (!resolved)
            return unexpected(resolved.error());
        return resolved->path;
    };
    d.makeBookmark = [](const QString& path) { return createBookmark(path); };
    d.startAccessing = [](const QString& path) { return velmora::startAccessing(path); };
    d.stopAccessing = [](const QString& path) { velmora::stopAccessing(path); };
    // Every change of a defaults domain is written to its file at once; there is nothing left to
    // flush, and a write that failed was already reported by the change itself.
    d.persistDefaults = [](DefaultsStore&) { return true; };
    d.homeDirectory = &Dependencies::standardHomeDirectory;
    d.qa = environment.qa;
    d.listenerPort = environment.agentHookPort;
    return d;
}

// ---- Creation ----

AgentActivityStore::AgentActivityStore(std::shared_ptr<DefaultsStore> defaults, bool startsListener,
                                       Dependencies dependencies, QObject* parent)
    : AgentActivityStore(std::move(defaults), startsListener, std::move(dependencies), SystemClock::shared(),
                         SystemScheduler::shared(), parent)
{
}

// Members are initialised in the order the class declares them, whatever the order here.
// m_defaults reads dependencies.qa and so must be declared before m_dependencies, which moves the
// argument away; both must be declared before m_ledger, which is built from them.
AgentActivityStore::AgentActivityStore(std::shared_ptr<DefaultsStore> defaults, bool startsListener,
                                       Dependencies dependencies, Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_defaults(VelmoraQAConfiguration::providerDefaults(dependencies.qa, std::move(defaults))),
      m_dependencies(std::move(dependencies)),
      m_clock(clock),
      m_scheduler(scheduler),
      m_startsListener(startsListener),
      m_ledger(m_defaults, m_dependencies.persistDefaults),
      m_server(std::make_unique<AgentActivityServer>(clock, scheduler)),
      m_acceptanceGeneration(QUuid::createUuid())
{
    // Must precede the loop below, since refreshState reads the ledger's entries and its error.
    m_ledger.load();

    // One reading of the clock serves all integrations, so their first states are judged at the
    // same moment.
    const std::int64_t start = now();
    for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        State state = State::initial();
        state.enabled = m_defaults->boolean(enabledKey(integration)).value_or(false);
        m_states.insert(integration, state);
        refreshState(integration, start);
    }

    QPointer<AgentActivityStore> self(this);
    // The report comes from one of the listener's threads, while m_states and m_sessions are used
    // without a lock; hence the move to the main thread.
    m_server->setOnState([self](const std::optional<QString>& message) {
        onMainThread(self, [message](AgentActivityStore& store) { store.handleListenerState(message); });
    });

    // With an unreadable ledger, nothing is moved or cleaned up, because there is no reliable
    // record of which installations exist.
    if (!m_ledger.error()) {
        for (AgentActivityIntegration integration : agent_activity_integration::allCases())
            moveOffSharedCredential(integration);
        for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
            if (state(integration).cleanupPending)
                finishCleanup(integration);
        }
    }

    // Comes after the moves and cleanups so that the listener is configured with the tokens and
    // dispositions they leave behind.
    applyListenerConfiguration();

    if (m_startsListener) {
        m_expiryRunning = true;
        scheduleExpiry();
    }
}

AgentActivityStore::~AgentActivityStore()
{
    // The flag and the two timers go first so that no scheduled work runs on a store being torn
    // down. The server is then closed while the other members still exist.
    m_expiryRunning = false;
    m_expiryWork.cancel();
    m_publicationWork.cancel();
    m_server.reset();
}

// ---- State ----

AgentActivityStore::State AgentActivityStore::state(AgentActivityIntegration integration) const
{
    const auto it = m_states.constFind(integration);
    return it == m_states.cend() ? State::initial() : *it;
}

AgentActivityStore::State& AgentActivityStore::mutableState(AgentActivityIntegration integration)
{
    // The reference points into m_states and must not be held across another insertion, which may
    // move the entries.
    auto it = m_states.find(integration);
    if (it == m_states.end())
        it = m_states.insert(integration, State::initial());
    return *it;
}

void AgentActivityStore::setState(AgentActivityIntegration integration, const State& next)
{
    State& current = mutableState(integration);
    // An equal state emits nothing, so refreshState may be called as often as needed without
    // waking observers.
    if (current == next)
        return;
    current = next;
    emit stateChanged(integration);
}

void AgentActivityStore::notifyChange()
{
    if (m_onChange)
        m_onChange();
    emit changed();
}

std::int64_t AgentActivityStore::now() const
{
    return m_clock.nowEpochSeconds();
}

QString AgentActivityStore::enabledKey(AgentActivityIntegration integration)
{
    return QStringLiteral("agentActivity.") + rawValue(integration) + QStringLiteral(".enabled");
}

bool AgentActivityStore::isStale(AgentActivityIntegration integration, std::int64_t now) const
{
    // Lost continuity outweighs even a recent receipt: events may have been missed while the
    // listener was down. accept lifts the mark at the next event that carries a phase.
    if (m_continuityLost.contains(integration))
        return true;
    // The limit itself counts as stale. With F for kFreshnessSeconds, a receipt at 1000 is fresh
    // at 1000 + F - 1 and stale at 1000 + F.
    const auto receipt = m_lastReceivedAt.constFind(integration);
    if (receipt != m_lastReceivedAt.cend() && now - *receipt >= kFreshnessSeconds)
        return true;
    // One old session is enough to make the whole integration stale, even if another session of
    // the same tool has just reported.
    for (const AgentActivityEvent& session : m_sessions) {
        if (session.integration == integration && now - session.receivedAt >= kFreshnessSeconds)
            return true;
    }
    return false;
}

// Derives the connection and its message from scratch, the first matching case winning: ledger
// error, pending cleanup, stored error, then the enabled and configured flags. It reads the stored
// state first, so a caller that changes enabled or errorMessage must call setState before it, or
// the change is not seen.
void AgentActivityStore::refreshState(AgentActivityIntegration integration, std::int64_t now)
{
    State s = state(integration);
    s.configured = m_ledger.contains(integration, Disposition::active);
    // A prepared installation that was never activated also counts as pending cleanup, since its
    // hooks may already be written.
    s.cleanupPending = m_ledger.contains(integration, Disposition::prepared)
                       || m_ledger.contains(integration, Disposition::cleanupPending);
    const auto receipt = m_lastReceivedAt.constFind(integration);
    s.lastObservedAt = receipt == m_lastReceivedAt.cend() ? std::nullopt : std::optional<std::int64_t>(*receipt);
    s.hasActivity = false;

    const QString instructions = agent_activity_integration::setupInstructions(integration);
    if (const auto& ledgerError = m_ledger.error()) {
        s.connection = Connection::error;
        s.message = localizedText(u"Saved setup could not be read. Retry after restoring the installation ledger.");
        s.errorMessage = ledgerError->message;
    } else if (s.cleanupPending) {
        s.connection = Connection::cleanupPending;
        s.message = localizedText(u"Cleanup pending. Old hooks are revoked. Retry removal to finish cleanup.");
    } else if (s.errorMessage) {
        // A stored error outlives any number of refreshes, until setEnabled, accept or
        // handleListenerState clears it.
        s.connection = Connection::error;
        s.message = *s.errorMessage;
    } else if (s.enabled && s.configured) {
        // The token is checked before the receipts: without one no event can be accepted, so
        // earlier activity must not be shown as current.
        if (!token(integration)) {
            s.connection = Connection::error;
            s.message = localizedText(
                u"The saved installation credential is unavailable. Reconnect to install a new local token.");
        } else if (!s.lastObservedAt) {
            s.connection = Connection::waiting;
            s.message = localizedText(u"Waiting for activity. ") + instructions;
        } else if (isStale(integration, now)) {
            s.connection = Connection::unknown;
            s.message = localizedText(
                u"Activity unknown. Last observed activity is no longer current. Reconnect or wait for a new event.");
        } else {
            s.connection = Connection::receiving;
            s.hasActivity = true;
            s.message = agent_provider::supportsSubscriptionUsage(agent_activity_integration::provider(integration))
                            ? localizedText(u"Receiving task activity. Usage access is configured separately.")
                            : localizedText(u"Receiving task activity. Subscription usage is not available.");
        }
    } else if (s.enabled) {
        s.connection = Connection::setupRequired;
        s.message = localizedText(u"Setup required. ") + instructions;
    } else if (s.configured) {
        s.connection = Connection::disabled;
        s.message = localizedText(u"Disabled. Existing hooks remain installed until removal.");
    } else {
        s.connection = Connection::disabled;
        s.message = localizedText(u"Disabled. Task tracking is not configured.");
    }
    setState(integration, s);
}

void AgentActivityStore::setEnabled(bool enabled, AgentActivityIntegration integration)
{
    // A failed save is logged and the switch still takes effect in memory; the stored value is
    // what the next start reads.
    if (!m_defaults->set(enabledKey(integration), enabled))
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "enabled.save"}, {"integration", rawValue(integration)}, {"result", "failed"}});
    State s = state(integration);
    s.enabled = enabled;
    s.errorMessage.reset();
    setState(integration, s);
    // Sessions, receipt and continuity mark are cleared together, so an integration switched off
    // and on again starts at waiting instead of showing old activity. This must precede
    // refreshState, which reads them.
    dropSessions(integration);
    m_lastReceivedAt.remove(integration);
    m_continuityLost.remove(integration);
    refreshState(integration, now());
    // Besides adding or dropping the token, this draws a new generation, so events queued before
    // the switch cannot bring the dropped sessions back.
    applyListenerConfiguration();
    publishTasks();
}

void AgentActivityStore::reportFailure(const Error& error, AgentActivityIntegration integration)
{
    // Brings cleanupPending up to date first, as it decides how the failure is worded. The text
    // set below would be overwritten if the refresh came after it.
    refreshState(integration, now());
    State s = state(integration);
    if (s.cleanupPending) {
        s.message = localizedText(u"Cleanup pending. ") + error.message;
        s.connection = Connection::cleanupPending;
    } else {
        s.message = error.message;
        s.connection = Connection::error;
    }
    // Stored so that the next refreshState stays in its error case. While cleanup is pending that
    // case is not reached, and the next refresh puts the general cleanup message back.
    s.errorMessage = error.message;
    s.hasActivity = false;
    setState(integration, s);
    log(agentActivityCategory(), LogLevel::Warning,
        {{"event", "operation.failed"}, {"integration", rawValue(integration)}, {"domain", int(error.domain)},
         {"code", error.code}});
    notifyChange();
}

void AgentActivityStore::refresh(AgentActivityIntegration integration)
{
    // Retries a move off the shared credential that is still outstanding, before the cleanup and
    // before the listener is given its tokens.
    if (m_sharedCredentialInUse.contains(integration))
        moveOffSharedCredential(integration);
    finishCleanup(integration);
    refreshState(integration, now());
    applyListenerConfiguration();
    publishTasks();
}

// ---- Ledger ----

AgentActivityStore::Result<void> AgentActivityStore::recordPreparedInstallation(
    const AgentActivityInstallation& installation, const RedactedString& token)
{
    // The signal is sent whether or not recording succeeded. On failure the state is derived
    // again, so that an error held by the ledger shows.
    auto recorded = m_ledger.recordPrepared(installation, token);
    emit installationsChanged();
    if (!recorded)
        refreshState(installation.integration, now());
    return recorded;
}

// Makes one installation the active one of its integration and revokes the one it replaces. With A
// active and B prepared, activating B leaves B active, A awaiting cleanup and A's token reference
// in the revoked list. Entries of other integrations are not touched.
AgentActivityStore::Result<void> AgentActivityStore::activateInstallation(const QString& id,
                                                                          AgentActivityIntegration integration)
{
    // This copy is what a failed save is rolled back to.
    const QList<AgentActivityInstallation> previous = m_ledger.installations();
    QStringList revoked;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        const AgentActivityInstallation& entry = previous[i];
        if (entry.integration != integration)
            continue;
        if (entry.id == id) {
            m_ledger.setDisposition(i, Disposition::active);
        } else if (entry.disposition == Disposition::active) {
            // Only active entries are revoked here; one already awaiting cleanup, or another
            // prepared one, keeps its disposition.
            m_ledger.setDisposition(i, Disposition::cleanupPending);
            revoked.append(entry.tokenReference);
        }
    }
    auto saved = m_ledger.save();
    emit installationsChanged();
    if (!saved) {
        // Restores every disposition, so A is active again, then retires the new installation and
        // saves that. A's token still works, because tokens are removed only after a successful
        // save. The caller receives the first save's error, not the result of the second.
        m_ledger.setInstallations(previous);
        m_ledger.retire(id);
        m_ledger.save();
        emit installationsChanged();
        refreshState(integration, now());
        reportFailure(saved.error(), integration);
        return saved;
    }
    // From here on the replaced hooks are answered as unauthorised, and their credential files
    // are gone: the activated installation's hooks read a file of their own.
    for (const QString& reference : revoked)
        m_ledger.removeToken(reference);
    // refresh uses this set to decide whether a move is still due; the new installation has its
    // own credential file, so none is.
    m_sharedCredentialInUse.remove(integration);
    syncCredential(integration);

    // The activation is already in the ledger at this point, so a failure here is returned without
    // rolling it back.
    if (!m_defaults->set(enabledKey(integration), true) || !m_ledger.persist())
        return unexpected(AgentConfigurationError::failure(Failure::persistence));
    State s = state(integration);
    s.enabled = true;
    setState(integration, s);
    // Tasks and receipt belong to the replaced hooks; the new ones have to report before activity
    // is shown.
    dropSessions(integration);
    m_lastReceivedAt.remove(integration);
    return {};
}

void AgentActivityStore::retireInstallation(const QString& id)
{
    m_ledger.retire(id);
    emit installationsChanged();
}

// ---- Hook events and tasks ----

void AgentActivityStore::applyListenerConfiguration()
{
    // Each event handler carries the generation it was made with. If an event is queued under G1
    // and the configuration then changes to G2, accept finds G1 and drops the event.
    const QUuid generation = QUuid::createUuid();
    m_acceptanceGeneration = generation;

    QPointer<AgentActivityStore> self(this);
    // Set before the early return, so the handler is current even when no listener is started, and
    // before it is copied into the configuration below.
    m_server->setOnAuthenticatedEvent([self, generation](const AgentActivityEvent& event, const RedactedString& token) {
        onMainThread(self, [event, token, generation](AgentActivityStore& store) {
            store.accept(event, token, generation);
        });
    });
    if (!m_startsListener)
        return;

    AgentActivityServer::Configuration configuration;
    for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        if (integration == AgentActivityIntegration::claude)
            continue;
        const State s = state(integration);
        if (!s.enabled || !s.configured)
            continue;
        // An enabled integration whose token is missing is left out, and the listener then refuses
        // its route.
        if (std::optional<RedactedString> t = token(integration))
            configuration.tokens.insert(integration, *t);
    }
    configuration.port = m_dependencies.listenerPort;
    configuration.authenticatedEventHandler = m_server->onAuthenticatedEvent();
    log(agentActivityCategory(), {{"event", "listener.configure"}, {"tools", int(configuration.tokens.size())},
                     {"port", int(configuration.port)}});
    // Sent even with an empty token map, since that is how the listener is switched off once the
    // last integration is disabled.
    m_server->configure(std::move(configuration));
}

void AgentActivityStore::accept(const AgentActivityEvent& event, const RedactedString& presented,
                                const QUuid& generation)
{
    if (generation != m_acceptanceGeneration)
        return;
    const AgentActivityIntegration integration = event.integration;
    State s = state(integration);
    if (!s.enabled || !s.configured)
        return;
    // An event without a token is refused exactly like one with a wrong token.
    const std::optional<RedactedString> current = token(integration);
    // The listener has already checked the token, but it may have been replaced or removed while
    // the event waited in the queue. The comparison takes the same time wherever the first
    // difference lies.
    if (!current || presented.isEmpty()
        || !constantTimeEquals(current->reveal().toUtf8(), presented.reveal().toUtf8()))
        return;

    // A valid event proves the connection works, so an earlier error is dropped. It must be stored
    // before refreshState below, which reads the stored state.
    s.errorMessage.reset();
    setState(integration, s);
    // Every accepted event counts as a receipt, including one that ends a session or carries no
    // phase.
    m_lastReceivedAt.insert(integration, event.receivedAt);

    const QString key = taskIdentifier(event);
    // An end wins over a phase in the same event. An event with neither leaves the sessions and
    // the continuity mark alone and only renews the receipt.
    if (event.ended) {
        m_sessions.remove(key);
    } else if (event.phaseBearing) {
        m_continuityLost.remove(integration);
        AgentActivityEvent session;
        session.integration = event.integration;
        session.sessionKey = event.sessionKey;
        session.phase = event.phase;
        session.receivedAt = event.receivedAt;
        session.ended = false;
        session.phaseBearing = true;
        const auto existing = m_sessions.constFind(key);
        // Project name and directory travel together. If a first event gives "/w/app" and a second
        // has no directory, the session keeps the first one's name and directory; with no earlier
        // session, the name is taken from the event and the directory stays empty.
        if (event.workingDirectory) {
            session.projectName = event.projectName;
            session.workingDirectory = event.workingDirectory;
        } else if (existing != m_sessions.cend()) {
            session.projectName = existing->projectName;
            session.workingDirectory = existing->workingDirectory;
        } else {
            session.projectName = event.projectName;
            session.workingDirectory = std::nullopt;
        }
        m_sessions.insert(key, session);
    }

    // An event adds at most one session, so the limit is exceeded by one at a time and the oldest
    // session goes. The size test also guarantees that the loop's index stays within the ordered
    // list.
    if (m_sessions.size() > kMaxSessions) {
        const auto ordered = orderedSessions(m_sessions);
        QHash<QString, AgentActivityEvent> kept;
        for (std::size_t i = 0; i < std::size_t(kMaxSessions); ++i)
            kept.insert(ordered[i].first, *ordered[i].second);
        m_sessions = std::move(kept);
    }

    // The event's own time serves as the present, so its receipt has age zero however long it
    // waited in the queue.
    refreshState(integration, event.receivedAt);
    schedulePublication();
}

// A message means the listener cannot serve, none that it serves.
void AgentActivityStore::handleListenerState(const std::optional<QString>& message)
{
    const std::int64_t time = now();
    for (AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        // Claude's hooks never reach this listener; its failures are not Claude's.
        if (integration == AgentActivityIntegration::claude)
            continue;
        State s = state(integration);
        if (!s.enabled || !s.configured)
            continue;
        if (message) {
            // The receipt is kept while the sessions go. After recovery, an integration that had
            // reported before therefore shows unknown, not receiving, until an event with a phase
            // arrives.
            m_continuityLost.insert(integration);
            dropSessions(integration);
            s.errorMessage = *message;
            s.connection = Connection::error;
            s.message = *message;
            s.hasActivity = false;
            setState(integration, s);
        } else {
            s.errorMessage.reset();
            // The cleared error has to be stored first, or refreshState would read the old one and
            // report the error again.
            setState(integration, s);
            refreshState(integration, time);
        }
    }
    publishTasks();
}

QList<CodexTaskSnapshot> AgentActivityStore::buildTasks() const
{
    QList<CodexTaskSnapshot> tasks;
    const auto ordered = orderedSessions(m_sessions);
    tasks.reserve(qsizetype(ordered.size()));
    for (const auto& [key, session] : ordered)
        tasks.append(session->taskSnapshot());
    return tasks;
}

void AgentActivityStore::schedulePublication()
{
    // The pending publication builds its list when it runs, so it will include this event too.
    if (m_publicationWork.isPending())
        return;
    // A lone event is published at the end of its turn; a burst at most once per interval.
    std::chrono::milliseconds delay{0};
    if (m_lastPublication) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic() - *m_lastPublication);
        // If the last publication was 100 ms ago, the delay is the interval less 100 ms; once the
        // interval has passed the difference is negative and becomes zero.
        delay = std::max(std::chrono::milliseconds(0), kPublicationInterval - since);
    }
    m_publicationWork = m_scheduler.schedule(delay, this, [this] { publishTasks(); });
}

void AgentActivityStore::publishTasks()
{
    // This publication carries every event accepted so far.
    m_publicationWork.cancel();
    m_lastPublication = m_clock.monotonic();
    QList<CodexTaskSnapshot> next = buildTasks();
    // tasksChanged is sent only for a different list, while notifyChange below runs each time,
    // because states may have changed with the tasks unchanged.
    if (next != m_tasks) {
        m_tasks = std::move(next);
        emit tasksChanged();
    }
    scheduleExpiry();
    notifyChange();
}

// Leaves the receipt and the continuity mark to the caller, as callers differ: setEnabled clears
// both, handleListenerState keeps the receipt and sets the mark.
void AgentActivityStore::dropSessions(AgentActivityIntegration integration)
{
    m_sessions.removeIf([integration](const QHash<QString, AgentActivityEvent>::iterator& it) {
        return it.value().integration == integration;
    });
}

std::optional<std::int64_t> AgentActivityStore::nextExpiry(std::int64_t now) const
{
    // A receipt changes what the store shows twice: once it is no longer fresh, and once it is
    // old enough to be dropped. Nothing else in the store changes with the passing of time.
    std::optional<std::int64_t> earliest;
    const auto consider = [&](std::int64_t receivedAt) {
        for (std::int64_t due : {receivedAt + kFreshnessSeconds, receivedAt + kExpiryAgeSeconds}) {
            // Only moments strictly ahead count, so the timer's delay is at least one second. With
            // a receipt at 1000 and the present at 1000 + kFreshnessSeconds, the first moment is
            // past and the drop moment is chosen; an equal moment would make the timer fire again
            // at once.
            if (due > now && (!earliest || due < *earliest))
                earliest = due;
        }
    };
    for (const AgentActivityEvent& session : m_sessions)
        consider(session.receivedAt);
    for (const std::int64_t receivedAt : m_lastReceivedAt)
        consider(receivedAt);
    return earliest;
}

void AgentActivityStore::scheduleExpiry()
{
    if (!m_expiryRunning)
        return;
    const std::int64_t time = now();
    const std::optional<std::int64_t> due = nextExpiry(time);
    // A burst of events often leaves the earliest moment unchanged; the running timer is then
    // kept.
    if (due && due == m_expiryDue && m_expiryWork.isPending())
        return;
    m_expiryWork.cancel();
    m_expiryDue = due;
    // Idle while there is nothing to age: the next event arms the pass again.
    if (!due)
        return;
    m_expiryWork = m_scheduler.schedule(std::chrono::seconds(*due - time), this, [this] {
        if (!m_expiryRunning)
            return;
        // Forgotten before rescheduling, so the comparison above cannot take the moment that has
        // just run for one still pending. If the epoch clock has not quite reached that moment,
        // nothing ages and it is scheduled again.
        m_expiryDue.reset();
        expireActivity(now());
        scheduleExpiry();
    });
}

void AgentActivityStore::expireActivity(std::int64_t now)
{
    // Both copies are taken before anything ages, so the end of this method can tell whether
    // observers have something new to see.
    const QList<CodexTaskSnapshot> previousTasks = m_tasks;
    const QHash<AgentActivityIntegration, State> previousStates = m_states;

    m_sessions.removeIf([now](const QHash<QString, AgentActivityEvent>::iterator& it) {
        return now - it.value().receivedAt >= kExpiryAgeSeconds;
    });
    // Once the receipt is gone, refreshState finds no last observation and an enabled integration
    // returns from unknown to waiting.
    m_lastReceivedAt.removeIf([now](const QHash<AgentActivityIntegration, std::int64_t>::iterator& it) {
        return now - it.value() >= kExpiryAgeSeconds;
    });
    for (AgentActivityIntegration integration : agent_activity_integration::allCases())
        refreshState(integration, now);

    QList<CodexTaskSnapshot> next = buildTasks();
    if (next != m_tasks) {
        m_tasks = std::move(next);
        emit tasksChanged();
    }
    // States are compared as well as tasks: a session that turns stale may change the connection
    // without altering the task list.
    if (m_tasks == previousTasks && m_states == previousStates)
        return;
    notifyChange();
}

void AgentActivityStore::stopListening()
{
    // The listener closes later, on its own queue, and events may already be waiting for the main
    // thread. The new generation makes accept refuse them.
    m_acceptanceGeneration = QUuid::createUuid();
    m_expiryRunning = false;
    m_expiryWork.cancel();
    m_server->stop();
}

} // namespace velmora

#include "moc_agent_activity_store.cpp"
