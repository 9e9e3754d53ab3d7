/*
 * Derives each task snapshot by comparing a listed thread with the entry the previous update
 * stored for it, then replaces that entry. The update first drops entries whose ids are no longer
 * listed, then handles the threads in order. The entries are the only state carried between
 * updates, so a thread left out of one list comes back as unknown, without its remembered
 * completion, preview or start time.
 */
#include "VelmoraRelay/codex/thread_status_tracker.h"

#include <QSet>

namespace velmora {

QList<CodexTaskSnapshot> ThreadStatusTracker::update(const QList<CodexRuntimeThread>& threads, std::int64_t nowEpochSeconds)
{
    QSet<QString> ids;
    ids.reserve(threads.size());
    for (const CodexRuntimeThread& thread : threads)
        ids.insert(thread.id);
    m_entries.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });

    QList<CodexTaskSnapshot> snapshots;
    snapshots.reserve(threads.size());
    for (const CodexRuntimeThread& thread : threads)
        snapshots.append(snapshot(thread, nowEpochSeconds));
    return snapshots;
}

CodexTaskSnapshot ThreadStatusTracker::snapshot(const CodexRuntimeThread& thread, std::int64_t now)
{
    const bool active = thread.statusType == QLatin1String("active");
    // The entry is read in place; it is written only once everything has been worked out.
    static const Entry none;
    const auto found = m_entries.constFind(thread.id);
    const bool hadEntry = found != m_entries.cend();
    // Refers into the hash, so it must not be read after the insert below, which overwrites the
    // value.
    const Entry& previous = hadEntry ? found.value() : none;

    // Reply preview.
    std::optional<VelmoraTaskReplyPreview> replyPreview = previous.replyPreview;
    if (thread.latestFinalResponse) {
        replyPreview = VelmoraTaskReplyPreview::make(thread.latestFinalResponse->text,
                                                     thread.latestFinalResponse->completedAtEpochSeconds);
    }

    // Completion.
    std::optional<QString> completionID;
    std::optional<std::int64_t> completedAt;
    // A running thread stores no completion, which clears the one from its previous turn.
    if (!active) {
        if (const auto& answer = thread.latestFinalResponse) {
            // The same answer keeps the completion time recorded first, even if the listing now
            // gives another.
            if (previous.completionID == answer->id) {
                completionID = previous.completionID;
                completedAt = previous.completedAtEpochSeconds;
            } else {
                completionID = answer->id;
                completedAt = answer->completedAtEpochSeconds;
            }
        } else if (previous.wasActive) {
            // Active at 100 and idle without an answer at 105 gives "transition:105". At 110 the
            // last branch carries that id and time on; an answer arriving later replaces both.
            completionID = QStringLiteral("transition:") + QString::number(now);
            completedAt = now;
        } else {
            completionID = previous.completionID;
            completedAt = previous.completedAtEpochSeconds;
        }
    }

    // Phase.
    CodexTaskPhase phase = CodexTaskPhase::idle;
    // Dropping the completion here also keeps it out of the stored entry, so a later idle listing
    // without an answer yields idle, not complete.
    if (thread.statusType == QLatin1String("systemError")) {
        phase = CodexTaskPhase::error;
        completionID.reset();
        completedAt.reset();
    } else if (active
               && (thread.activeFlags.contains(QStringLiteral("waitingOnApproval"))
                   || thread.activeFlags.contains(QStringLiteral("waitingOnUserInput")))) {
        phase = CodexTaskPhase::requiresInput;
    } else if (active) {
        phase = CodexTaskPhase::thinking;
    } else if (completedAt) {
        phase = CodexTaskPhase::complete;
    }

    // Start time of a running turn.
    std::optional<std::int64_t> startedAt;
    // Idle at 100 and active at 130 without a reported start gives 130, which later updates keep.
    // A thread first seen already active gets no start, as its turn may have begun long before.
    if (active) {
        if (thread.startedAtEpochSeconds)
            startedAt = thread.startedAtEpochSeconds;
        else if (previous.startedAtEpochSeconds)
            startedAt = previous.startedAtEpochSeconds;
        else if (hadEntry && !previous.wasActive)
            startedAt = now; // known and idle at the last update: it has just started
    }

    Entry entry{active, std::move(completionID), completedAt, replyPreview, startedAt};
    m_entries.insert(thread.id, std::move(entry));

    CodexTaskSnapshot task;
    // A start of zero or less stays in the entry but is left out of the snapshot.
    if (startedAt && *startedAt > 0)
        task.startedAtEpochSeconds = startedAt;
    task.id = thread.id;
    task.title = thread.title;
    task.phase = phase;
    task.updatedAtEpochSeconds =
        (phase == CodexTaskPhase::complete && completedAt) ? *completedAt : thread.updatedAtEpochSeconds;
    task.provider = AgentProvider::codex;
    task.isCompletionRead = false;
    task.replyPreview = replyPreview;
    task.workingDirectory = thread.workingDirectory;
    return task;
}

} // namespace velmora
