// What the Codex app-server reports, the published task list and board, the enrichment of the
// board threads from the Codex home on disk and the live activity laid over the worktrees.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/reset/codex_reset_signal_feed.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

bool isActive(const CodexRuntimeThread& thread)
{
    return thread.statusType == QLatin1String("active");
}

} // namespace

std::optional<VelmoraRelayScope> RelayViewModel::provenRelayScope(const VelmoraRelayAuthority& authority)
{
    if (!authority.hasValidProof())
        return std::nullopt;
    return authority.currentScope();
}

// ---- What the app-server reports ----

void RelayViewModel::handleCodexThreads(const QList<CodexRuntimeThread>& listed)
{
    m_responseWatchdog.lastResponseAt = m_clock.monotonic();
    const QList<CodexRuntimeThread> threads = BoardListingIntake::firstListingOfEachThread(listed);

    // The rollout logs correct each thread's activity and hold the final responses; they are read
    // on the session-state queue and the result counts only for the latest list.
    const int generation = ++m_threadIntakeGeneration;
    QHash<QString, std::int64_t> known;
    for (auto it = m_speechFinalResponseCache.cbegin(); it != m_speechFinalResponseCache.cend(); ++it)
        known.insert(it.key(), it->updatedAtEpochSeconds);
    QPointer<RelayViewModel> self(this);
    m_sessionStateQueue->async([self, generation, threads, reader = m_sessionStateReader, known]() mutable {
        const QList<CodexRuntimeThread> states = reader.lifecycleStates(threads);
        const QHash<QString, CachedRolloutFinalResponse> read = BoardSessionStateResolver::readFinalResponses(
            reader, states, [&known](const CodexRuntimeThread& thread) {
                const auto cached = known.constFind(thread.id);
                return cached != known.cend() && *cached == thread.updatedAtEpochSeconds;
            });
        onMainThread(
            self, [generation](RelayViewModel& c) { return c.m_threadIntakeGeneration == generation; },
            [states, reader, read](RelayViewModel& c) { c.applyCodexThreads(states, reader, read); });
    });
}

void RelayViewModel::applyCodexThreads(const QList<CodexRuntimeThread>& threads, const CodexSessionStateReader& reader,
                                       const QHash<QString, CachedRolloutFinalResponse>& readResponses)
{
    // The reader comes back with its rollout cursors advanced.
    m_sessionStateReader = reader;

    // The final-response cache keeps the listed threads only.
    QSet<QString> ids;
    for (const CodexRuntimeThread& thread : threads)
        ids.insert(thread.id);
    m_speechFinalResponseCache.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
    for (auto it = readResponses.cbegin(); it != readResponses.cend(); ++it)
        m_speechFinalResponseCache.insert(it.key(), *it);

    // A finished thread whose rollout log holds a final response carries that one. Its start time
    // is left out: the task tracker keeps a start time only for a running thread, so no start
    // time shown on the board or in the task list is lost.
    QList<CodexRuntimeThread> answered = threads;
    for (CodexRuntimeThread& thread : answered) {
        if (isActive(thread))
            continue;
        const auto cached = m_speechFinalResponseCache.constFind(thread.id);
        if (cached == m_speechFinalResponseCache.cend() || cached->updatedAtEpochSeconds != thread.updatedAtEpochSeconds
            || !cached->response)
            continue;
        thread.latestFinalResponse = cached->response;
        thread.startedAtEpochSeconds.reset();
    }

    // Finished replies become spoken responses for the user's other devices.
    if (m_speechUploads && m_speechUploadsEnabled) {
        for (const CodexRuntimeThread& thread : std::as_const(answered))
            if (thread.latestFinalResponse)
                m_speechUploads->enqueueReply(thread.id, thread.title, *thread.latestFinalResponse);
    }

    m_codexTasks = m_tracker.update(answered, nowEpochSeconds());
    refreshPublishedState();
    publishState(false);
}

void RelayViewModel::handleCodexBoardThreads(const QList<CodexRuntimeThread>& listed, bool truncated)
{
    m_responseWatchdog.lastResponseAt = m_clock.monotonic();
    const QList<CodexRuntimeThread> threads = m_boardListingIntake.take(listed);
    m_hasReceivedCodexBoard = true;
    const QList<CodexRuntimeThread> overlaid = applyResolvedBoardThreads(threads);
    m_codexBoardTasks = trackBoardThreads(overlaid);
    m_codexBoardWasTruncated = truncated;
    refreshPublishedState();
    publishState(false);
    scheduleBoardEnrichment(threads, truncated);
}

QList<CodexTaskSnapshot> RelayViewModel::trackBoardThreads(const QList<CodexRuntimeThread>& threads)
{
    return m_boardListingIntake.track(threads, nowEpochSeconds());
}

void RelayViewModel::handleCodexUsage(const CodexUsageSnapshot& usage)
{
    assign(m_usage, usage);
    publishState(false);
}

void RelayViewModel::handleResetCredits(const CodexResetCreditsSnapshot& credits)
{
    const VelmoraRelayAuthority& authority = *m_relayAuthority;
    std::optional<CodexResetSignalSnapshot> signal;
    if (m_resetSnapshot)
        signal = m_resetSnapshot->signal;
    else if (const auto stored = VelmoraResetWidgetStorage::load(authority))
        signal = stored->signal;
    if (!signal) {
        CodexResetSignalSnapshot waiting;
        waiting.fetchedAtEpochSeconds = nowEpochSeconds();
        waiting.availability = CodexResetSignalAvailability::unavailable;
        if (m_resetSignalFeed) {
            waiting.sourceName = m_resetSignalFeed->source().sourceName;
            waiting.sourceURL = m_resetSignalFeed->source().feedURL.toString();
        }
        waiting.message = QStringLiteral("Awaiting reset update");
        signal = waiting;
    }
    m_resetSnapshot = VelmoraResetWidgetStorage::Snapshot{*signal, credits};
    emit stateChanged();
    if (const std::optional<VelmoraRelayScope> scope = provenRelayScope(authority))
        VelmoraResetWidgetStorage::store(*m_resetSnapshot, authority, scope);
    publishState(false);
}

// ---- Board enrichment ----

QList<CodexRuntimeThread> RelayViewModel::applyResolvedBoardThreads(const QList<CodexRuntimeThread>& threads)
{
    return m_boardListingIntake.overlaid(threads);
}

void RelayViewModel::scheduleBoardEnrichment(const QList<CodexRuntimeThread>& threads, bool truncated)
{
    const int revision = m_boardEnrichmentRevisionGate.advance();
    m_pendingBoardEnrichment = PendingBoardEnrichment{threads, truncated, revision};
    if (!m_boardEnrichmentTask)
        runBoardEnrichment();
}

void RelayViewModel::runBoardEnrichment()
{
    if (!m_pendingBoardEnrichment) {
        m_boardEnrichmentTask.reset();
        return;
    }
    const PendingBoardEnrichment record = *m_pendingBoardEnrichment;
    m_pendingBoardEnrichment.reset();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_boardEnrichmentTask = cancelled;
    QPointer<RelayViewModel> self(this);
    m_sessionStateQueue->async([self, record, resolver = m_boardSessionStateResolver, cancelled] {
        QList<CodexRuntimeThread> answer = resolver->resolve(record.threads, [cancelled] { return cancelled->load(); });
        runOnMainThread([self, record, answer = std::move(answer), cancelled] {
            // A reset cancelled this run and dropped its answer; a later run may be under way.
            if (!self || cancelled->load() || self->m_boardEnrichmentTask != cancelled)
                return;
            RelayViewModel& c = *self;
            if (c.m_boardEnrichmentRevisionGate.isCurrent(record.revision)) {
                c.m_boardListingIntake.takeResolved(answer);
                c.m_codexBoardTasks = c.trackBoardThreads(answer);
                c.m_codexBoardWasTruncated = record.isTruncated;
                c.refreshPublishedState();
                c.publishState(false);
            }
            c.runBoardEnrichment();
        });
    });
}

// ---- Published task list and board ----

std::optional<QString> RelayViewModel::worktreeID(const QString& folderPath) const
{
    if (!m_tidewardenProbe)
        return std::nullopt;
    QStringView trimmed(folderPath);
    while (!trimmed.isEmpty() && (trimmed.front().isSpace() || isLineBreak(trimmed.front())))
        trimmed = trimmed.mid(1);
    while (!trimmed.isEmpty() && (trimmed.back().isSpace() || isLineBreak(trimmed.back())))
        trimmed.chop(1);
    const std::optional<QString> path = GitTidewardenProbe::standardizedAbsolutePath(trimmed);
    if (!path || !path->startsWith(u'/'))
        return std::nullopt;
    return m_tidewardenProbe->identifier(*path);
}

void RelayViewModel::mergeRoster(const QList<CodexTaskSnapshot>& grok, const QList<CodexTaskSnapshot>& claude,
                                 const QList<CodexTaskSnapshot>& activity)
{
    QList<CodexTaskSnapshot> tasks;
    QList<CodexTaskSnapshot> legacy;
    if (disablesPersonalProviders()) {
        // Isolated QA shows the activity providers' tasks alone, in the activity store's order.
        tasks = activity;
    } else {
        const QList<CodexTaskSnapshot> none;
        tasks = m_publishedLists.tasks(
            {m_isCodexEnabled ? m_codexTasks : none, grok, claude, activity, m_threadSource == CodexThreadSource::pinned},
            kTaskLimit);
        legacy = m_publishedLists.legacyTasks();
    }
    // The roster is cut to 16 tasks, or to 6 as soon as one comes from an activity provider, and
    // shows the completions the user acknowledged as read; the legacy list is cut alike.
    const VelmoraContentState roster =
        VelmoraContentState(tasks, legacy).applyingAcknowledgedCompletions(m_acknowledgedCompletions, nowEpochSeconds());
    m_legacyTasks = roster.legacyTasks;
    assign(m_tasks, roster.presentedRosterTasks(nowEpochSeconds()));
}

void RelayViewModel::refreshPublishedState()
{
    // Each list is worked out again only when what it comes from changed; the provider lists are
    // shared, not copied, and an unchanged one compares equal at once.
    const QList<CodexTaskSnapshot> none;
    const QList<CodexTaskSnapshot>& grok = m_isGrokEnabled ? m_grokTasks : none;
    const QList<CodexTaskSnapshot>& claude = m_isClaudeEnabled ? m_claudeTasks : none;
    const QList<CodexTaskSnapshot> activity = m_agentActivity->tasks();

    mergeRoster(grok, claude, activity);

    if (m_hasReceivedCodexBoard)
        m_worktreeInventory = m_tidewardenLiveActivityOverlay.apply(
            m_worktreeInventory, m_codexBoardTasks, m_codexBoardWasTruncated, now(), [this](const QString& folder) {
                return m_publishedLists.worktreeID(folder, [this](const QString& path) { return worktreeID(path); });
            });

    std::optional<VelmoraBoardSnapshot> snapshot = m_publishedLists.board(
        {m_isCodexEnabled ? m_codexBoardTasks : none, grok, claude, activity, m_codexBoardWasTruncated,
         m_worktreeInventory, m_boardDoneRevisions, m_acknowledgedCompletions},
        nowEpochSeconds());
    // The generation time alone is no change: views redraw on every announcement.
    if (snapshot
        && (snapshot->tasks != m_boardSnapshot.tasks || snapshot->isTruncated != m_boardSnapshot.isTruncated
            || snapshot->worktreeInventory != m_boardSnapshot.worktreeInventory)) {
        m_boardSnapshot = std::move(*snapshot);
        emit stateChanged();
    }
    // A worktree inventory or task list that changed without a board change.
    writePublishedState();
}

void RelayViewModel::requestCodexThreadRefresh()
{
    if (!m_isCodexEnabled || !m_isConnected)
        return;
    if (m_threadSource == CodexThreadSource::pinned) {
        // The pinned list is read from the Codex home's files, off the main thread. The queue is
        // destroyed before the clients, so the client outlives the work.
        m_sessionStateQueue->async([client = m_clients.codex.get(), reader = m_sessionStateReader] {
            client->readThreads(reader.pinnedThreads(int(kTaskLimit)));
        });
        return;
    }
    m_clients.codex->refreshThreads();
}

// ---- Inputs of the board ----

void RelayViewModel::setWorktreeInventory(const VelmoraWorktreeInventory& inventory)
{
    m_worktreeInventory = inventory;
    refreshPublishedState();
}

void RelayViewModel::setBoardDoneRevisions(const QHash<QString, std::int64_t>& revisions)
{
    m_boardDoneRevisions = revisions;
    refreshPublishedState();
}

void RelayViewModel::setAcknowledgedCompletions(const QHash<QString, std::int64_t>& completions)
{
    m_acknowledgedCompletions = completions;
    refreshPublishedState();
}

void RelayViewModel::setTidewardenCodexSignalState(TidewardenCodexSignalState state)
{
    assign(m_tidewardenCodexSignalState, state);
}

} // namespace velmora
