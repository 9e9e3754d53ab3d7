#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

// One Claude Code hook callback reduced to its metadata: the unit the Claude provider folds into
// its sessions and the shared observer relays to other running copies.
struct ClaudeHookMetadataEvent {
    // Claude Code's session identifier after cleaning; never empty, at most 121 characters.
    QString sessionID;
    QString projectTitle;
    std::optional<QString> workingDirectory;
    // None: the event implies no phase change.
    std::optional<CodexTaskPhase> phase;
    std::int64_t receivedAtEpochSeconds = 0;
    // Only a "SessionEnd" event ends its session.
    bool ended = false;
    // The receipt time for "UserPromptSubmit", none otherwise.
    std::optional<std::int64_t> startedAtEpochSeconds;

    static constexpr qsizetype kMaxPayloadBytes = 131'072;

    // The event of a hook body received at that time, or none for a body that is not one (too
    // large, not a JSON object, no usable session identifier, an unknown event name). Pure.
    static std::optional<ClaudeHookMetadataEvent> fromPayload(QByteArrayView payload,
                                                              std::int64_t receivedAtEpochSeconds);

    // {"sessionID", "projectTitle", "workingDirectory"?, "phase"?, "receivedAtEpochSeconds",
    // "ended", "startedAtEpochSeconds"?}; absent values are left out, and read as absent when
    // missing or null.
    static ClaudeHookMetadataEvent fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const ClaudeHookMetadataEvent&, const ClaudeHookMetadataEvent&) = default;
};

} // namespace velmora
