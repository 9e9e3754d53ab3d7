#pragma once

#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/codex/codex_session_state_reader.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// A thread's update time and the final response its rollout held at that time (none: the rollout
// was read and held no final response).
struct CachedRolloutFinalResponse {
    std::int64_t updatedAtEpochSeconds = 0;
    std::optional<CodexFinalResponse> response;
    bool operator==(const CachedRolloutFinalResponse&) const = default;
};

struct BoardFinalResponseCache {
    QHash<QString, CachedRolloutFinalResponse> entries;
    bool operator==(const BoardFinalResponseCache&) const = default;
};

// Enriches the app-server's board threads from the Codex home on disk: not-loaded threads whose
// rollout shows a running turn become active, and finished threads get the last final response of
// their rollout. A rollout is read for its final response once per thread and update time.
//
// Every call reads files and blocks: the coordinator runs it on its session-state queue, one call
// at a time, and never on the main thread.
class BoardSessionStateResolver {
public:
    // Only the last 2 MiB of a rollout are searched for a final response.
    static constexpr std::uint64_t kFinalResponseTailBytes = 2'097'152;

    explicit BoardSessionStateResolver(CodexSessionStateReader reader) : m_reader(std::move(reader)) { }

    // The threads in the same order, enriched; an empty list when `isCancelled` says stop before
    // or after either read. An answer equal to the last one is that one (the same shared list).
    QList<CodexRuntimeThread> resolve(const QList<CodexRuntimeThread>& threads, const CancellationCheck& isCancelled = {});

    const CodexSessionStateReader& reader() const { return m_reader; }
    const BoardFinalResponseCache& finalResponseCache() const { return m_finalResponseCache; }

    // The final responses of the threads that are not active and for which `isCurrent` says that
    // what is known of them is out of date, read from the last 2 MiB of their rollouts (none
    // cached for a rollout without one). Empty when `isCancelled` stopped the read.
    static QHash<QString, CachedRolloutFinalResponse> readFinalResponses(
        const CodexSessionStateReader& reader, const QList<CodexRuntimeThread>& threads,
        const std::function<bool(const CodexRuntimeThread&)>& isCurrent, const CancellationCheck& isCancelled = {});

    // The listed threads with what an earlier enrichment resolved laid over them (same order):
    // a thread that is not active and whose update time is unchanged takes the resolved status of a
    // not-loaded listing and the resolved final response when the listing has none.
    static QList<CodexRuntimeThread> overlay(const QList<CodexRuntimeThread>& listed,
                                             const QHash<QString, CodexRuntimeThread>& resolved);

private:
    CodexSessionStateReader m_reader;
    BoardFinalResponseCache m_finalResponseCache;
    QList<CodexRuntimeThread> m_lastAnswer;
};

} // namespace velmora
