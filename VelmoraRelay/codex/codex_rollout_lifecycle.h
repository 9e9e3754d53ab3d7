#pragma once

#include "VelmoraRelay/codex/codex_runtime_thread.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// Whether a thread's latest turn runs, judged by the task events of its rollout file (a JSON Lines
// log the Codex agent appends to while the thread runs).
enum class CodexRolloutLifecycle {
    active,   // the latest task event started a turn ("task_started")
    inactive, // the latest task event ended one ("task_complete", "turn_aborted")
};

namespace codex_rollout_lifecycle {

// The lifecycle one line sets ({"type":"event_msg","payload":{"type":...}}), or none.
std::optional<CodexRolloutLifecycle> fromRolloutLine(QByteArrayView line);

// The lifecycle of the newest task event in the file, scanning backwards from its end in windows of
// 256 KiB; none when the file cannot be read or has no task event.
std::optional<CodexRolloutLifecycle> lastLifecycle(const QString& rolloutPath, const CancellationCheck& isCancelled = {});

} // namespace codex_rollout_lifecycle

// How far one thread's rollout file has been read.
struct CodexRolloutLifecycleCursor {
    // The file size measured at the last read; bytes before it have been consumed.
    std::uint64_t byteOffset = 0;
    // The incomplete last line of the last read (bytes after its last line feed).
    QByteArray pendingLine;
    // The lifecycle of the latest task event read so far.
    std::optional<CodexRolloutLifecycle> lifecycle;

    bool operator==(const CodexRolloutLifecycleCursor&) const = default;

    // Reads what was appended since `cursor` (the whole lifecycle afresh, scanning backwards, when
    // there is no cursor or the file shrank). None when the file cannot be opened.
    static std::optional<CodexRolloutLifecycleCursor> advanced(const std::optional<CodexRolloutLifecycleCursor>& cursor,
                                                               const QString& rolloutPath);
};

} // namespace velmora
