/*
 * Groups the presented tasks into lanes for the power queue. A task's lane follows from its phase,
 * the freshness of its observation and, when idle, whether its completion was read.
 * powerQueueSections filters the roster and assigns lanes at the same effective presentation time,
 * then returns the lanes that hold tasks. The row table supplies the stored names and the list of
 * lanes it walks.
 */
#include "VelmoraRelay/model/velmora_power_queue_lane.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <iterator>

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraPowerQueueLane> kLaneRows[] = {
    {VelmoraPowerQueueLane::completedUnread, "completedUnread"},
    {VelmoraPowerQueueLane::needsAttention, "needsAttention"},
    {VelmoraPowerQueueLane::processingWorking, "processingWorking"},
    {VelmoraPowerQueueLane::readOpen, "readOpen"},
    {VelmoraPowerQueueLane::inactive, "inactive"},
    {VelmoraPowerQueueLane::unknown, "unknown"},
};

// Pins the table at six rows, matching the six lanes that title() names; a change in the number of
// lanes has to touch both.
static_assert(std::size(kLaneRows) == 6);

} // namespace

QString rawValue(VelmoraPowerQueueLane lane) { return rawValueIn(kLaneRows, lane); }

std::optional<VelmoraPowerQueueLane> fromRawValue(std::type_identity<VelmoraPowerQueueLane>, QStringView text)
{
    return valueForRawIn(kLaneRows, text);
}

size_t qHash(VelmoraPowerQueueLane lane, size_t seed) noexcept { return ::qHash(rawValue(lane), seed); }

namespace velmora_power_queue_lane {

const QList<VelmoraPowerQueueLane>& allCases()
{
    static const QList<VelmoraPowerQueueLane> cases = allCasesIn(kLaneRows);
    return cases;
}

std::optional<VelmoraPowerQueueLane> fromRawValue(QStringView text)
{
    // Supplies the type tag by which the overloads of fromRawValue in velmora are told apart.
    return velmora::fromRawValue(std::type_identity<VelmoraPowerQueueLane>{}, text);
}

QString title(VelmoraPowerQueueLane lane)
{
    switch (lane) {
    case VelmoraPowerQueueLane::completedUnread: return localizedText(u"COMPLETED · UNREAD");
    case VelmoraPowerQueueLane::needsAttention: return localizedText(u"NEEDS ATTENTION");
    case VelmoraPowerQueueLane::processingWorking: return localizedText(u"PROCESSING / WORKING");
    case VelmoraPowerQueueLane::readOpen: return localizedText(u"READ · OPEN");
    case VelmoraPowerQueueLane::inactive: return localizedText(u"INACTIVE");
    case VelmoraPowerQueueLane::unknown: return localizedText(u"STATUS UNKNOWN");
    }
    return localizedText(u"STATUS UNKNOWN");
}

VelmoraPowerQueueLane lane(const CodexTaskSnapshot& task, std::int64_t presentationEpochSeconds)
{
    // Comes before the freshness test, so a task in phase `unknown` stays in that lane even when
    // its observation is stale.
    if (task.phase == CodexTaskPhase::unknown)
        return VelmoraPowerQueueLane::unknown;
    // A stale observation overrides the phase: an old error lands in `inactive`, not
    // `needsAttention`. A task without an observation is judged by its phase alone.
    if (task.observation && !task.observation->isFresh(presentationEpochSeconds))
        return VelmoraPowerQueueLane::inactive;
    switch (task.phase) {
    case CodexTaskPhase::complete: return VelmoraPowerQueueLane::completedUnread;
    case CodexTaskPhase::requiresInput:
    case CodexTaskPhase::error: return VelmoraPowerQueueLane::needsAttention;
    case CodexTaskPhase::thinking: return VelmoraPowerQueueLane::processingWorking;
    case CodexTaskPhase::idle:
        return task.isCompletionRead ? VelmoraPowerQueueLane::readOpen : VelmoraPowerQueueLane::inactive;
    // Already answered at the top; listed so that the switch names this phase too.
    case CodexTaskPhase::unknown: break;
    }
    return VelmoraPowerQueueLane::unknown;
}

} // namespace velmora_power_queue_lane

size_t qHash(const VelmoraPowerQueueSection& section, size_t seed) noexcept
{
    seed = qHash(section.lane, seed);
    // The task count goes in before the tasks, so the length of the list takes part in the hash.
    seed = qHashMulti(seed, section.tasks.size());
    for (const auto& task : section.tasks)
        seed = qHash(task, seed);
    return seed;
}

QList<VelmoraPowerQueueSection> VelmoraContentState::powerQueueSections(std::int64_t nowEpochSeconds) const
{
    const std::int64_t t = effectivePresentationEpochSeconds(nowEpochSeconds);
    const QList<CodexTaskSnapshot> presented = presentedRosterTasks(nowEpochSeconds);
    QList<VelmoraPowerQueueSection> sections;
    // One pass over the tasks for each lane keeps roster order within a section. Fresh tasks A
    // thinking, B error and C thinking give two sections, {B} and {A, C}; lanes without tasks are
    // left out. lane() returns a single value, so no task appears in two sections.
    for (const VelmoraPowerQueueLane lane : velmora_power_queue_lane::allCases()) {
        VelmoraPowerQueueSection section{lane, {}};
        for (const auto& task : presented) {
            if (velmora_power_queue_lane::lane(task, t) == lane)
                section.tasks << task;
        }
        if (!section.tasks.isEmpty())
            sections << std::move(section);
    }
    return sections;
}

} // namespace velmora
