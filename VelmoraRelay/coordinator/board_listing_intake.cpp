/*
 * Takes a polled thread list through three steps, removing repeats, laying resolved data over it
 * and tracking it, and skips the work of a step whose input is the previous one. Most of these
 * short cuts compare array addresses, so they rely on the earlier step returning its stored list
 * and not an equal copy. takeResolved and forgetResolved raise a generation count that makes the
 * stored overlay stale.
 */
#include "VelmoraRelay/coordinator/board_listing_intake.h"

#include "VelmoraRelay/coordinator/board_session_state_resolver.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

bool isActiveThread(const CodexRuntimeThread& thread)
{
    return thread.statusType == QLatin1String("active");
}

// The same list: one shared array (an unchanged list handed on).
bool isSameThreadList(const QList<CodexRuntimeThread>& a, const QList<CodexRuntimeThread>& b)
{
    // The remembered list shares ownership of its array, so that address cannot pass to another
    // list while it is remembered, and a write through either copy detaches it first.
    return a.size() == b.size() && a.constData() == b.constData();
}

// Whether the tracker sees the two threads alike: it reads the start time and the active flags of
// an active thread only.
bool trackerSeesAlike(const CodexRuntimeThread& a, const CodexRuntimeThread& b)
{
    if (a.updatedAtEpochSeconds != b.updatedAtEpochSeconds || a.id != b.id || a.statusType != b.statusType
        || a.title != b.title || a.workingDirectory != b.workingDirectory
        || a.latestFinalResponse != b.latestFinalResponse)
        return false;
    return !isActiveThread(a) || (a.startedAtEpochSeconds == b.startedAtEpochSeconds && a.activeFlags == b.activeFlags);
}

bool trackerSeesAlike(const QList<CodexRuntimeThread>& a, const QList<CodexRuntimeThread>& b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    // Compared by position: the same threads in another order count as different and go through
    // the tracker again.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!trackerSeesAlike(a[i], b[i]))
            return false;
    return true;
}

} // namespace

QList<CodexRuntimeThread> BoardListingIntake::firstListingOfEachThread(const QList<CodexRuntimeThread>& threads)
{
    QSet<QString> seen;
    seen.reserve(threads.size());
    qsizetype firstRepeat = 0;
    for (; firstRepeat < threads.size(); ++firstRepeat) {
        const qsizetype before = seen.size();
        seen.insert(threads[firstRepeat].id);
        // The set grows only for a new id, so an unchanged size marks a repeat. Ids a, b, a, c
        // stop here at index 2; the copy then starts as a, b and the second loop adds c.
        if (seen.size() == before)
            break;
    }
    if (firstRepeat == threads.size())
        return threads;
    QList<CodexRuntimeThread> once = threads.mid(0, firstRepeat);
    for (qsizetype i = firstRepeat + 1; i < threads.size(); ++i) {
        const qsizetype before = seen.size();
        seen.insert(threads[i].id);
        if (seen.size() != before)
            once.append(threads[i]);
    }
    return once;
}

QList<CodexRuntimeThread> BoardListingIntake::take(const QList<CodexRuntimeThread>& listed)
{
    // Compared by value, since equal threads can arrive in a new array; returning m_threads brings
    // back the address that the later steps recognise.
    if (m_hasListing && listed == m_listed)
        return m_threads;
    m_listed = listed;
    m_threads = firstListingOfEachThread(listed);
    m_hasListing = true;
    return m_threads;
}

QList<CodexRuntimeThread> BoardListingIntake::overlaid(const QList<CodexRuntimeThread>& threads)
{
    if (m_hasOverlay && m_overlayGeneration == m_resolvedGeneration && isSameThreadList(threads, m_overlayInput))
        return m_overlayOutput;
    m_overlayOutput = BoardSessionStateResolver::overlay(threads, m_resolved);
    m_overlayInput = threads;
    m_overlayGeneration = m_resolvedGeneration;
    m_hasOverlay = true;
    return m_overlayOutput;
}

void BoardListingIntake::takeResolved(const QList<CodexRuntimeThread>& answer)
{
    // An empty answer is left to the size check below: it clears a filled map and leaves an empty
    // one alone.
    if (isSameThreadList(answer, m_resolvedAnswer) && !answer.isEmpty())
        return;
    // Mostly the threads of the last answer again: what is resolved is rebuilt only when one differs.
    const bool same = answer.size() == m_resolved.size()
                      && std::all_of(answer.cbegin(), answer.cend(), [this](const CodexRuntimeThread& thread) {
                             const auto cached = m_resolved.constFind(thread.id);
                             return cached != m_resolved.cend() && *cached == thread;
                         });
    // Stored even when nothing differs, so that this same array is recognised by address next
    // time.
    m_resolvedAnswer = answer;
    if (same)
        return;
    m_resolved.clear();
    for (const CodexRuntimeThread& thread : answer)
        m_resolved.insert(thread.id, thread);
    ++m_resolvedGeneration;
}

void BoardListingIntake::forgetResolved()
{
    m_resolved.clear();
    // Were the old answer kept, receiving it again would return early in takeResolved and leave
    // the map empty.
    m_resolvedAnswer.clear();
    ++m_resolvedGeneration;
}

QList<CodexTaskSnapshot> BoardListingIntake::track(const QList<CodexRuntimeThread>& threads, std::int64_t nowEpochSeconds)
{
    if (!threads.isEmpty() && m_tracker.entries().size() == threads.size()) {
        if (isSameThreadList(threads, m_trackerInput) || isSameThreadList(threads, m_trackerAlikeInputs[0])
            || isSameThreadList(threads, m_trackerAlikeInputs[1]))
            return m_trackerOutput;
        if (trackerSeesAlike(threads, m_trackerInput)) {
            // The newest alike list takes slot 0, the former one moves to slot 1 and the oldest
            // drops out.
            m_trackerAlikeInputs[1] = std::exchange(m_trackerAlikeInputs[0], threads);
            return m_trackerOutput;
        }
    }
    m_trackerOutput = m_tracker.update(threads, nowEpochSeconds);
    m_trackerInput = threads;
    // These lists were alike to the previous input; kept, they would return the new tasks for old
    // threads.
    m_trackerAlikeInputs = {};
    return m_trackerOutput;
}

} // namespace velmora
