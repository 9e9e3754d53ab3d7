#include "VelmoraRelay/claude/claude_session_activity.h"

#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <algorithm>
#include <map>
#include <vector>

namespace velmora {

namespace {

constexpr qsizetype kSuffixCharacters = 4;

// Text order by Unicode scalar value (UTF-16 order differs above U+FFFF).
bool codePointLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Surrogates (D800-DFFF) come after every other unit of the BMP in scalar order.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y;
    }
    return a.size() < b.size();
}

// Whether `then` lies less than an hour before `now` (a later `then` included).
bool isRecent(std::int64_t then, std::int64_t now)
{
    const std::optional<std::int64_t> age = checkedSub(now, then);
    // An age beyond the 64-bit range is either far in the past or far in the future.
    if (!age)
        return then > now;
    return *age < ClaudeSessionActivity::kMaxAgeSeconds;
}

} // namespace

QString claudeTaskID(const QString& sessionID)
{
    return QStringLiteral("claude:") + sessionID;
}

void ClaudeSessionActivity::apply(const ClaudeHookMetadataEvent& event)
{
    const QString& session = event.sessionID;
    const std::int64_t receivedAt = event.receivedAtEpochSeconds;
    if (event.ended) {
        const auto wasLive = live.constFind(session);
        if (wasLive != live.constEnd() && wasLive->hasWorked) {
            ClaudeObservedSession outcome = *wasLive;
            // Its turn ended (Claude stopped) before the session did: finished. A session that ends
            // while it works or waits for input was cut off before it answered.
            outcome.phase = outcome.phase == CodexTaskPhase::idle ? CodexTaskPhase::complete : CodexTaskPhase::error;
            if (event.workingDirectory) {
                outcome.title = event.projectTitle;
                outcome.workingDirectory = event.workingDirectory;
            }
            outcome.updatedAtEpochSeconds = std::max(outcome.updatedAtEpochSeconds, receivedAt);
            outcome.startedAtEpochSeconds.reset();
            finished.insert(session, outcome);
        }
        live.remove(session);
        ended.insert(session, receivedAt);
        prune(receivedAt);
        return;
    }
    const auto existing = live.constFind(session);
    if (!event.phase && existing == live.constEnd())
        return;

    ClaudeObservedSession record;
    if (existing != live.constEnd()) {
        if (receivedAt < existing->updatedAtEpochSeconds)
            return;
        record = *existing;
    } else {
        record.sessionID = session;
        record.title = event.projectTitle;
        record.workingDirectory = event.workingDirectory;
        record.phase = CodexTaskPhase::idle;
        record.updatedAtEpochSeconds = receivedAt;
    }
    if (event.workingDirectory) {
        record.title = event.projectTitle;
        record.workingDirectory = event.workingDirectory;
    }
    if (event.phase) {
        const CodexTaskPhase phase = *event.phase;
        if (event.startedAtEpochSeconds)
            record.startedAtEpochSeconds = event.startedAtEpochSeconds;
        else if (phase != CodexTaskPhase::thinking && phase != CodexTaskPhase::requiresInput)
            record.startedAtEpochSeconds.reset();
        record.phase = phase;
        record.updatedAtEpochSeconds = receivedAt;
        record.hasWorked |= phase != CodexTaskPhase::idle;
        // A session that resumes after its end is live again.
        ended.remove(session);
        finished.remove(session);
    }
    live.insert(session, record);
    prune(receivedAt);
}

void ClaudeSessionActivity::prune(std::int64_t nowEpochSeconds)
{
    {
        std::vector<const ClaudeObservedSession*> kept;
        for (const ClaudeObservedSession& session : std::as_const(live)) {
            if (isRecent(session.updatedAtEpochSeconds, nowEpochSeconds))
                kept.push_back(&session);
        }
        if (qsizetype(kept.size()) != live.size() || live.size() > kMaxEntries) {
            std::sort(kept.begin(), kept.end(), [](const ClaudeObservedSession* a, const ClaudeObservedSession* b) {
                if (a->updatedAtEpochSeconds != b->updatedAtEpochSeconds)
                    return a->updatedAtEpochSeconds > b->updatedAtEpochSeconds;
                return codePointLess(a->sessionID, b->sessionID);
            });
            if (qsizetype(kept.size()) > kMaxEntries)
                kept.resize(std::size_t(kMaxEntries));
            QHash<QString, ClaudeObservedSession> survivors;
            survivors.reserve(qsizetype(kept.size()));
            for (const ClaudeObservedSession* session : kept)
                survivors.insert(session->sessionID, *session);
            live = std::move(survivors);
        }
    }
    {
        std::vector<std::pair<QString, std::int64_t>> kept;
        for (auto it = ended.cbegin(); it != ended.cend(); ++it) {
            if (isRecent(it.value(), nowEpochSeconds))
                kept.emplace_back(it.key(), it.value());
        }
        if (qsizetype(kept.size()) != ended.size() || ended.size() > kMaxEntries) {
            std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
                if (a.second != b.second)
                    return a.second > b.second;
                return codePointLess(a.first, b.first);
            });
            if (qsizetype(kept.size()) > kMaxEntries)
                kept.resize(std::size_t(kMaxEntries));
            QHash<QString, std::int64_t> survivors;
            survivors.reserve(qsizetype(kept.size()));
            for (const auto& [session, endedAt] : kept)
                survivors.insert(session, endedAt);
            ended = std::move(survivors);
        }
        for (auto it = finished.begin(); it != finished.end();) {
            if (ended.contains(it.key()))
                ++it;
            else
                it = finished.erase(it);
        }
    }
}

namespace {

// A session's record as a task; a live one also carries its observation window.
CodexTaskSnapshot sessionTask(const ClaudeObservedSession& session)
{
    CodexTaskSnapshot task;
    task.id = claudeTaskID(session.sessionID);
    task.title = session.title;
    task.phase = session.phase;
    task.updatedAtEpochSeconds = session.updatedAtEpochSeconds;
    task.provider = AgentProvider::claude;
    task.isCompletionRead = false;
    task.workingDirectory = session.workingDirectory;
    return task;
}

} // namespace

QList<CodexTaskSnapshot> ClaudeSessionActivity::liveSnapshots() const
{
    QList<CodexTaskSnapshot> out;
    out.reserve(live.size());
    for (const ClaudeObservedSession& session : live) {
        CodexTaskSnapshot task = sessionTask(session);
        task.observation = AgentTaskObservation{
            session.updatedAtEpochSeconds,
            saturatingAdd(session.updatedAtEpochSeconds, AgentTaskObservation::freshnessWindowSeconds)};
        if (session.startedAtEpochSeconds && *session.startedAtEpochSeconds > 0)
            task.startedAtEpochSeconds = session.startedAtEpochSeconds;
        out.push_back(std::move(task));
    }
    return out;
}

QList<CodexTaskSnapshot> ClaudeSessionActivity::finishedSnapshots() const
{
    QList<CodexTaskSnapshot> out;
    out.reserve(finished.size());
    for (const ClaudeObservedSession& session : finished)
        out.push_back(sessionTask(session));
    return out;
}

void sortClaudeTasks(QList<CodexTaskSnapshot>& tasks)
{
    std::sort(tasks.begin(), tasks.end(), [](const CodexTaskSnapshot& a, const CodexTaskSnapshot& b) {
        if (a.updatedAtEpochSeconds != b.updatedAtEpochSeconds)
            return a.updatedAtEpochSeconds > b.updatedAtEpochSeconds;
        return codePointLess(a.id, b.id);
    });
}

QList<CodexTaskSnapshot> mergeClaudeSessions(const QList<CodexTaskSnapshot>& recovered,
                                            const QList<CodexTaskSnapshot>& live)
{
    QHash<QString, CodexTaskSnapshot> byID;
    byID.reserve(recovered.size() + live.size());
    for (const CodexTaskSnapshot& task : recovered)
        byID.insert(task.id, task);
    for (const CodexTaskSnapshot& liveTask : live) {
        const auto transcript = byID.constFind(liveTask.id);
        const bool hasTranscript = transcript != byID.constEnd();
        CodexTaskSnapshot merged;
        merged.id = liveTask.id;
        merged.phase = liveTask.phase;
        merged.updatedAtEpochSeconds = liveTask.updatedAtEpochSeconds;
        merged.provider = liveTask.provider;
        merged.isCompletionRead = liveTask.isCompletionRead;
        merged.observation = liveTask.observation;
        merged.title = hasTranscript ? transcript->title : liveTask.title;
        if (liveTask.workingDirectory)
            merged.workingDirectory = liveTask.workingDirectory;
        else if (hasTranscript)
            merged.workingDirectory = transcript->workingDirectory;
        if (liveTask.startedAtEpochSeconds && *liveTask.startedAtEpochSeconds > 0)
            merged.startedAtEpochSeconds = liveTask.startedAtEpochSeconds;
        byID.insert(merged.id, std::move(merged));
    }
    QList<CodexTaskSnapshot> tasks = byID.values();
    sortClaudeTasks(tasks);
    return disambiguateClaudeTitles(std::move(tasks));
}

QList<CodexTaskSnapshot> disambiguateClaudeTitles(QList<CodexTaskSnapshot> tasks)
{
    QHash<QString, int> counts;
    bool repeated = false;
    for (const CodexTaskSnapshot& task : tasks)
        repeated |= ++counts[task.title] > 1;
    if (!repeated)
        return tasks;
    for (CodexTaskSnapshot& task : tasks) {
        if (counts.value(task.title) < 2)
            continue;
        const QStringList pieces = task.id.split(u':', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        const QString suffix = prefixGraphemes(pieces.last(), kSuffixCharacters);
        if (suffix.isEmpty())
            continue;
        task.title += QStringLiteral(" \u00B7 ") + suffix;
    }
    return tasks;
}

} // namespace velmora
