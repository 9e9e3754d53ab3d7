#pragma once

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/velmora_task_reply_preview.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// Turns lists of Codex runtime threads into task snapshots, remembering per thread what the
// previous update saw: that is how completions (a thread that stops being active), the first
// completion time of an answer, start times of running turns and reply previews are found.
// Used on one thread at a time (the coordinator's main thread).
class ThreadStatusTracker {
public:
    struct Entry {
        bool wasActive = false;
        // The id of a final answer, or "transition:" and the epoch seconds of the update that saw
        // the thread stop being active.
        std::optional<QString> completionID;
        std::optional<std::int64_t> completedAtEpochSeconds;
        std::optional<VelmoraTaskReplyPreview> replyPreview;
        // Kept only while the thread is active.
        std::optional<std::int64_t> startedAtEpochSeconds;

        bool operator==(const Entry&) const = default;
    };

    // One snapshot per thread, in input order. Entries of threads missing from the list are
    // forgotten; a thread listed twice sees at its second occurrence what the first one wrote.
    QList<CodexTaskSnapshot> update(const QList<CodexRuntimeThread>& threads, std::int64_t nowEpochSeconds);

    const QHash<QString, Entry>& entries() const { return m_entries; }

private:
    CodexTaskSnapshot snapshot(const CodexRuntimeThread& thread, std::int64_t nowEpochSeconds);

    QHash<QString, Entry> m_entries;
};

} // namespace velmora
