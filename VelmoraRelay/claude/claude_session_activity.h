#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct ClaudeHookMetadataEvent;

// "claude:" followed by the session identifier: the task identifier under which a session's hook
// events and its transcript meet.
QString claudeTaskID(const QString& sessionID);

// One Claude Code session as its hook events describe it.
struct ClaudeObservedSession {
    QString sessionID;
    // The project title of the latest event that carried a working directory (or of the first).
    QString title;
    std::optional<QString> workingDirectory;
    // Of the latest event that carried a phase.
    CodexTaskPhase phase = CodexTaskPhase::idle;
    // Receipt time of the latest event that carried a phase.
    std::int64_t updatedAtEpochSeconds = 0;
    // Start of the current piece of work.
    std::optional<std::int64_t> startedAtEpochSeconds;
    // Some event put the session to work (a phase other than idle): its end finishes that work.
    bool hasWorked = false;
};

// The sessions seen through hook events: the live ones and those Claude reported as ended. After
// every pruning neither table holds an entry an hour or more older than the pruning time, nor more
// than 200 entries.
struct ClaudeSessionActivity {
    static constexpr std::int64_t kMaxAgeSeconds = 3600;
    static constexpr qsizetype kMaxEntries = 200;

    QHash<QString, ClaudeObservedSession> live;
    // Session identifier to the receipt time of its end.
    QHash<QString, std::int64_t> ended;
    // The ended sessions that had worked, as they ended, at the end's receipt time: complete when
    // their turn had ended (idle), in error when they ended in the middle of one (working, waiting
    // for input) or after a failure. Always a part of `ended`.
    QHash<QString, ClaudeObservedSession> finished;

    // Folds one hook event in. An ending event moves the session to `ended` (and, when it had
    // worked, to `finished`); an event without a phase only renames a live session; an event older
    // than the session's last update is dropped.
    void apply(const ClaudeHookMetadataEvent& event);
    // Keeps what is younger than an hour at `now` (later times included), newest first, at most
    // 200 of each table.
    void prune(std::int64_t nowEpochSeconds);
    // One idle-or-better task per live session (order unspecified), fresh for 60 s after its last
    // update.
    QList<CodexTaskSnapshot> liveSnapshots() const;
    // One task per finished session (order unspecified), without an observation: an ended
    // session's outcome stays known.
    QList<CodexTaskSnapshot> finishedSnapshots() const;
};

// Newest first by update time, ties by identifier in ascending text order.
void sortClaudeTasks(QList<CodexTaskSnapshot>& tasks);

// The transcript tasks with the live ones laid over them: a live task keeps its transcript's title
// (a custom title or summary wins over the hook's project title) and, when it has none of its own,
// the transcript's working directory. Sorted, with duplicate titles told apart.
QList<CodexTaskSnapshot> mergeClaudeSessions(const QList<CodexTaskSnapshot>& recovered,
                                            const QList<CodexTaskSnapshot>& live);

// When titles repeat, each task of a repeated title gets " · " and the first four characters of
// the last ":"-separated piece of its identifier appended. Order and other fields stay.
QList<CodexTaskSnapshot> disambiguateClaudeTitles(QList<CodexTaskSnapshot> tasks);

} // namespace velmora
