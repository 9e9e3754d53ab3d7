/*
 * Builds small, valid board values for tests, such as tasks, observations and worktrees, and turns
 * JSON text or encodable values into Boost.JSON values for inspection. The builders set only what
 * a test usually varies, so a test changes further fields on the returned copy.
 */
#pragma once

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora::test_support {

inline CodexTaskSnapshot boardTask(const char* id, CodexTaskPhase phase, std::int64_t updatedAt,
                                   AgentProvider provider = AgentProvider::codex,
                                   std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = QString::fromUtf8(id);
    t.title = QStringLiteral("Task ") + t.id;
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    t.provider = provider;
    t.observation = observation;
    return t;
}

// A well-formed observation made at `observedAt`, fresh for the usual 60 s.
inline AgentTaskObservation observedAt(std::int64_t observedAt)
{
    // The end is the start plus the window, so 100 gives {100, 160}.
    return {observedAt, observedAt + AgentTaskObservation::freshnessWindowSeconds};
}

// A plain clean worktree of repository "relay" under the scan folder "projects".
inline VelmoraWorktree worktree(const char* id, std::optional<VelmoraBoardBucket> bucket = std::nullopt)
{
    VelmoraWorktree w;
    w.id = QString::fromUtf8(id);
    w.name = w.id;
    w.repository = QStringLiteral("relay");
    w.location = QStringLiteral("projects/") + w.id;
    // Without a bucket the worktree carries no evidence at all, rather than evidence with a
    // default bucket.
    if (bucket)
        w.evidence = VelmoraTidewardenEvidence{*bucket, QStringLiteral("label"), QStringLiteral("note")};
    return w;
}

// The parse result is unwrapped without a check, so the text must be valid JSON.
inline boost::json::value jsonValue(const char* text) { return json::parse(QByteArrayView(text)).value(); }

// The value must encode to a JSON object; as_object() throws for an array or a plain string.
template <class T>
boost::json::object encodedObject(const T& value)
{
    return json::encodeValue(value).as_object();
}

} // namespace velmora::test_support
