#pragma once

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_task_reply_preview.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

// The phase of an agent task. Declaration order is the order of all cases.
enum class CodexTaskPhase {
    idle,
    thinking,
    complete,
    requiresInput,
    error,
    unknown,
};

// The raw value is the case name; it is the phase's JSON form.
QString rawValue(CodexTaskPhase phase);
// Exact, case-sensitive.
std::optional<CodexTaskPhase> fromRawValue(std::type_identity<CodexTaskPhase>, QStringView text);
// Hash of the raw value text.
size_t qHash(CodexTaskPhase phase, size_t seed = 0) noexcept;

namespace codex_task_phase {

const QList<CodexTaskPhase>& allCases();
std::optional<CodexTaskPhase> fromRawValue(QStringView text);
// The localized label: "Idle", "Working", "Complete", "Needs input", "Error", "Unknown".
QString displayName(CodexTaskPhase phase);

} // namespace codex_task_phase

// When a task's phase was last observed and until when that observation counts.
struct AgentTaskObservation {
    std::int64_t observedAtEpochSeconds = 0;
    std::int64_t freshUntilEpochSeconds = 0;

    // A well-formed observation counts for exactly this long.
    static constexpr std::int64_t freshnessWindowSeconds = 60;
    // The latest acceptable observation time: the largest 64-bit integer less one hour.
    static constexpr std::int64_t latestObservedAtEpochSeconds = std::numeric_limits<std::int64_t>::max() - 3600;

    // Observed at a time in [0, latestObservedAtEpochSeconds] and fresh for exactly 60 s.
    bool isWellFormed() const;
    // Well formed and `now` lies before the fresh-until time.
    bool isFresh(std::int64_t nowEpochSeconds) const;

    // {"observedAtEpochSeconds", "freshUntilEpochSeconds"}, both required; no check of the values.
    static AgentTaskObservation fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;

    friend bool operator==(const AgentTaskObservation&, const AgentTaskObservation&) = default;
};

size_t qHash(const AgentTaskObservation& observation, size_t seed = 0) noexcept;

// One tracked agent task of any provider at one moment.
struct CodexTaskSnapshot {
    // When the current run started; none when the provider gives no start time.
    std::optional<std::int64_t> startedAtEpochSeconds;
    // The provider's own identifier of the task.
    QString id;
    QString title;
    CodexTaskPhase phase = CodexTaskPhase::idle;
    std::int64_t updatedAtEpochSeconds = 0;
    AgentProvider provider = AgentProvider::codex;
    // The user has acknowledged the task's completion.
    bool isCompletionRead = false;
    std::optional<AgentTaskObservation> observation;
    // Written and read only by coders with local reply previews switched on.
    std::optional<VelmoraTaskReplyPreview> replyPreview;
    // Held in memory only: never written, always absent when read.
    std::optional<QString> workingDirectory;

    // The phase is `unknown`, or an observation is present that is not fresh at `now`.
    bool isStatusUnknown(std::int64_t nowEpochSeconds) const;
    // Localized "Activity unknown" while the status is unknown, else the phase's label.
    QString statusText(std::int64_t nowEpochSeconds) const;
    // The reply preview's text while it may be shown at `now`. For a completed or read task, a
    // preview tied to a completion is hidden when that completion is older than the last update.
    std::optional<QString> visibleReplyPreview(std::int64_t nowEpochSeconds) const;

    // Members "id", "startedAtEpochSeconds" (when present), "title", "phase", "updatedAtEpochSeconds",
    // "provider", "isCompletionRead", "observation" (when present), "replyPreview" (when present and
    // local reply previews are on). Reading: a start time of 0 or less reads as none, a missing
    // provider as codex, a missing completion flag as false; a reply preview is read only with local
    // reply previews on, and one that cannot be read is dropped rather than failing the task.
    static CodexTaskSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;

    // Copied, moved and destroyed by functions compiled once, in its own source: inline, every
    // source that copies or moves one would compile the member-wise code again.
    CodexTaskSnapshot() = default;
    CodexTaskSnapshot(const CodexTaskSnapshot& other);
    CodexTaskSnapshot(CodexTaskSnapshot&& other) noexcept;
    CodexTaskSnapshot& operator=(const CodexTaskSnapshot& other);
    CodexTaskSnapshot& operator=(CodexTaskSnapshot&& other) noexcept;
    ~CodexTaskSnapshot();

    friend bool operator==(const CodexTaskSnapshot&, const CodexTaskSnapshot&) = default;
};

// Feeds all ten fields; optionals as a presence flag followed by the value.
size_t qHash(const CodexTaskSnapshot& task, size_t seed = 0) noexcept;

} // namespace velmora
