#pragma once

// What the coordinator keeps of the Codex board listings between polls: the last listing, what the
// enrichment resolved for its threads and the board tracker with its last input and tasks. Every poll
// brings the same threads again, mostly unchanged: a listing, an answer or a tracker input equal to
// the last one is handed on as that one (the same shared list), so each later step finds its input
// unchanged at once and gives what it gave before. Used on the main thread only.

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/codex/thread_status_tracker.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace velmora {

class BoardListingIntake {
public:
    // A list that names a thread twice holds it once, as its first listing has it (the list itself,
    // shared, when it names every thread once): a task published twice would make the shared state
    // one that no display reconciles.
    static QList<CodexRuntimeThread> firstListingOfEachThread(const QList<CodexRuntimeThread>& threads);

    // The listing's threads, each once; for a listing equal to the last one, what that one gave.
    QList<CodexRuntimeThread> take(const QList<CodexRuntimeThread>& listed);

    // The threads with what the enrichment resolved laid over them (BoardSessionStateResolver::overlay),
    // worked out again only when the threads or what is resolved changed.
    QList<CodexRuntimeThread> overlaid(const QList<CodexRuntimeThread>& threads);

    // An enrichment's answer becomes what is resolved, by thread id.
    void takeResolved(const QList<CodexRuntimeThread>& answer);
    const QHash<QString, CodexRuntimeThread>& resolvedThreads() const { return m_resolved; }
    // What was resolved for another session state reader is dropped.
    void forgetResolved();

    // The board tracker's tasks for the threads (each id once). Threads that the tracker sees alike
    // to its last input give its last tasks: such an update writes every entry as it stands. The
    // listing and its enrichment differ mostly in what the tracker does not read (the start times
    // of finished threads), so both count alike.
    QList<CodexTaskSnapshot> track(const QList<CodexRuntimeThread>& threads, std::int64_t nowEpochSeconds);
    const ThreadStatusTracker& tracker() const { return m_tracker; }

private:
    // The last listing as given and its threads, each once.
    QList<CodexRuntimeThread> m_listed;
    QList<CodexRuntimeThread> m_threads;
    bool m_hasListing = false;

    // What is resolved, the answer it was taken from and a count that grows with each change of it.
    QHash<QString, CodexRuntimeThread> m_resolved;
    QList<CodexRuntimeThread> m_resolvedAnswer;
    std::uint64_t m_resolvedGeneration = 0;

    // The last overlay: its threads, the resolved generation and what it gave.
    QList<CodexRuntimeThread> m_overlayInput;
    std::uint64_t m_overlayGeneration = 0;
    QList<CodexRuntimeThread> m_overlayOutput;
    bool m_hasOverlay = false;

    ThreadStatusTracker m_tracker;
    // The tracker's last input, the last two lists found alike to it since (the listing and its
    // enrichment take turns), and the tasks they all give.
    QList<CodexRuntimeThread> m_trackerInput;
    std::array<QList<CodexRuntimeThread>, 2> m_trackerAlikeInputs;
    QList<CodexTaskSnapshot> m_trackerOutput;
};

} // namespace velmora
