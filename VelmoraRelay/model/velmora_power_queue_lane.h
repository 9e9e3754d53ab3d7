#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

// The lanes of the power queue, by what a task needs from the user. Declaration order is the
// order of all cases and the order in which the queue shows its sections.
enum class VelmoraPowerQueueLane {
    // Completed and not yet acknowledged.
    completedUnread,
    // Waiting for input, or failed.
    needsAttention,
    processingWorking,
    // Idle after an acknowledged completion.
    readOpen,
    // Idle and unread, or of a known phase whose observation is no longer fresh.
    inactive,
    // Of unknown phase.
    unknown,
};

// The case name; it is the JSON form.
QString rawValue(VelmoraPowerQueueLane lane);
// Exact, case-sensitive; any other text gives nothing.
std::optional<VelmoraPowerQueueLane> fromRawValue(std::type_identity<VelmoraPowerQueueLane>, QStringView text);
// Hash of the raw value text.
size_t qHash(VelmoraPowerQueueLane lane, size_t seed = 0) noexcept;

namespace velmora_power_queue_lane {

const QList<VelmoraPowerQueueLane>& allCases();
std::optional<VelmoraPowerQueueLane> fromRawValue(QStringView text);
// The localized title: "COMPLETED · UNREAD", "NEEDS ATTENTION", "PROCESSING / WORKING",
// "READ · OPEN", "INACTIVE", "STATUS UNKNOWN".
QString title(VelmoraPowerQueueLane lane);

// The one lane of a task drawn at the given time. Phase `unknown` is `unknown`; any other task
// whose observation is present but not fresh is `inactive`; otherwise the phase decides, a
// complete task counting as unread whatever its completion flag.
VelmoraPowerQueueLane lane(const CodexTaskSnapshot& task, std::int64_t presentationEpochSeconds);

} // namespace velmora_power_queue_lane

// The tasks of one lane, in roster order.
struct VelmoraPowerQueueSection {
    VelmoraPowerQueueLane lane = VelmoraPowerQueueLane::completedUnread;
    QList<CodexTaskSnapshot> tasks;

    friend bool operator==(const VelmoraPowerQueueSection&, const VelmoraPowerQueueSection&) = default;
};

// Feeds the lane's raw value, the number of tasks and each task.
size_t qHash(const VelmoraPowerQueueSection& section, size_t seed = 0) noexcept;

} // namespace velmora
