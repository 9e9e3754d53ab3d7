/*
 * Enriches threads in two ways: resolve reads session files, while overlay only merges an already
 * resolved map into a listing. resolve settles the thread states first, because they decide which
 * threads readFinalResponses looks at, then builds its answer from the cache. The cache and the
 * last answer are plain members without a lock, so calls to resolve must not overlap.
 */
#include "VelmoraRelay/coordinator/board_session_state_resolver.h"

#include <QSet>
#include <QStringList>

namespace velmora {

namespace {

const QString& activeStatus()
{
    // Being static, the string outlives every caller, so the returned reference stays valid.
    static const QString text = QStringLiteral("active");
    return text;
}

} // namespace

QList<CodexRuntimeThread> BoardSessionStateResolver::resolve(const QList<CodexRuntimeThread>& threads,
                                                             const CancellationCheck& isCancelled)
{
    // An empty std::function tests false, so the default argument means the call is never
    // cancelled.
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    if (cancelled())
        return {};

    QSet<QString> ids;
    for (const CodexRuntimeThread& thread : threads)
        ids.insert(thread.id);
    // Drops threads that are no longer passed in, which keeps the cache from growing; one that
    // comes back is read again.
    m_finalResponseCache.entries.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });

    const QList<CodexRuntimeThread> states = m_reader.lifecycleStates(threads, isCancelled);
    if (cancelled())
        return {};

    const QHash<QString, CachedRolloutFinalResponse> read = readFinalResponses(
        m_reader, states,
        [this](const CodexRuntimeThread& thread) {
            // An entry made at update time 100 is current while the thread still says 100; at 120
            // the rollout is read again. An entry without a response counts as current too.
            const auto cached = m_finalResponseCache.entries.constFind(thread.id);
            return cached != m_finalResponseCache.entries.cend()
                   && cached->updatedAtEpochSeconds == thread.updatedAtEpochSeconds;
        },
        isCancelled);
    if (cancelled())
        return {};
    m_finalResponseCache.entries.insert(read);

    QList<CodexRuntimeThread> answer;
    answer.reserve(states.size());
    for (const CodexRuntimeThread& thread : states) {
        const auto cached = m_finalResponseCache.entries.constFind(thread.id);
        // A cached entry that holds no response leaves the thread, including its start time, as
        // the reader gave it.
        if (thread.statusType != activeStatus() && cached != m_finalResponseCache.entries.cend()
            && cached->updatedAtEpochSeconds == thread.updatedAtEpochSeconds && cached->response) {
            CodexRuntimeThread enriched = thread;
            enriched.latestFinalResponse = cached->response;
            enriched.startedAtEpochSeconds.reset();
            answer.append(std::move(enriched));
        } else {
            answer.append(thread);
        }
    }
    // Handed on unchanged, the last answer is found unchanged at once by each step it goes through.
    if (answer == m_lastAnswer)
        return m_lastAnswer;
    m_lastAnswer = answer;
    return answer;
}

QHash<QString, CachedRolloutFinalResponse> BoardSessionStateResolver::readFinalResponses(
    const CodexSessionStateReader& reader, const QList<CodexRuntimeThread>& threads,
    const std::function<bool(const CodexRuntimeThread&)>& isCurrent, const CancellationCheck& isCancelled)
{
    QStringList unread;
    // These point at elements of `threads`, so that list must stay unaltered until the last loop
    // is done.
    QList<const CodexRuntimeThread*> collected;
    for (const CodexRuntimeThread& thread : threads) {
        if (thread.statusType != activeStatus() && !isCurrent(thread)) {
            unread.append(thread.id);
            collected.append(&thread);
        }
    }
    QHash<QString, CachedRolloutFinalResponse> read;
    if (unread.isEmpty())
        return read;
    const QHash<QString, CodexFinalResponse> found =
        reader.finalResponses(unread, kFinalResponseTailBytes, false, isCancelled);
    // A stopped read may lack responses that exist; recording its threads would cache them as
    // having none until their update time changes.
    if (isCancelled && isCancelled())
        return read;
    for (const CodexRuntimeThread* thread : collected) {
        const auto response = found.constFind(thread->id);
        // A thread missing from `found` still gets an entry, for example 120 with no response, so
        // it is not read again at that time.
        read.insert(thread->id, CachedRolloutFinalResponse{thread->updatedAtEpochSeconds,
                                                           response == found.cend() ? std::nullopt
                                                                                    : std::optional(*response)});
    }
    return read;
}

QList<CodexRuntimeThread> BoardSessionStateResolver::overlay(const QList<CodexRuntimeThread>& listed,
                                                             const QHash<QString, CodexRuntimeThread>& resolved)
{
    QList<CodexRuntimeThread> result;
    result.reserve(listed.size());
    for (const CodexRuntimeThread& thread : listed) {
        const auto cached = resolved.constFind(thread.id);
        if (thread.statusType == activeStatus() || cached == resolved.cend()
            || cached->updatedAtEpochSeconds != thread.updatedAtEpochSeconds) {
            result.append(thread);
            continue;
        }
        CodexRuntimeThread merged = thread;
        // The test above looks at the listed status, so a not-loaded thread that was resolved as
        // active does get here and takes that status together with its flags. Any other listed
        // status stands.
        if (thread.statusType == QLatin1String("notLoaded")) {
            merged.statusType = cached->statusType;
            merged.activeFlags = cached->activeFlags;
        }
        if (!merged.latestFinalResponse)
            merged.latestFinalResponse = cached->latestFinalResponse;
        merged.startedAtEpochSeconds.reset();
        result.append(std::move(merged));
    }
    return result;
}

} // namespace velmora
