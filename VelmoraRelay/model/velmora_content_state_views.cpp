// What every surface derives from a content state: the presented roster, counts, the headline,
// the summary line, the six task slots and the usage of one provider.

#include "VelmoraRelay/model/velmora_content_state.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>

namespace velmora {

namespace {

// A presented task stays in view for an hour after its observation.
constexpr std::int64_t kPresentedObservationSeconds = 3600;

// Counts only tasks whose status is still known at `at`, so a stale task drops out of its phase's
// total and the totals over all phases can be smaller than the list.
std::int64_t countPhase(const QList<CodexTaskSnapshot>& tasks, CodexTaskPhase phase, std::int64_t at)
{
    // isStatusUnknown holds for tasks in phase `unknown`, so the predicate below could never match
    // them; countUnknownPhase counts those.
    if (phase == CodexTaskPhase::unknown)
        return 0;
    return std::count_if(tasks.cbegin(), tasks.cend(), [&](const CodexTaskSnapshot& task) {
        return task.phase == phase && !task.isStatusUnknown(at);
    });
}

// Looks at the phase alone and takes no time: a stale `thinking` task is not counted here,
// although isStatusUnknown is true for it.
std::int64_t countUnknownPhase(const QList<CodexTaskSnapshot>& tasks)
{
    return std::count_if(tasks.cbegin(), tasks.cend(),
                         [](const CodexTaskSnapshot& task) { return task.phase == CodexTaskPhase::unknown; });
}

// The first rule with a non-zero count wins and its count covers that phase alone: one fresh error
// among three working tasks gives {1, error}, not 4.
VelmoraContentState::HeadlineStatus headline(const QList<CodexTaskSnapshot>& presented, std::int64_t t)
{
    using Kind = VelmoraContentState::HeadlineKind;
    // The order of the rows is the precedence. `idle` has no row, so a list of idle tasks falls
    // through to `none`.
    const std::pair<CodexTaskPhase, Kind> rules[] = {
        {CodexTaskPhase::error, Kind::error},
        {CodexTaskPhase::requiresInput, Kind::requiresInput},
        {CodexTaskPhase::thinking, Kind::thinking},
        {CodexTaskPhase::complete, Kind::complete},
    };
    for (const auto& [phase, kind] : rules) {
        if (const std::int64_t n = countPhase(presented, phase, t); n > 0)
            return {n, kind};
    }
    // Reached when none of the four phases has a task of known status. Stale tasks with a known
    // phase are not counted here either, so a list of nothing else ends as `none`.
    if (const std::int64_t n = countUnknownPhase(presented); n > 0)
        return {n, Kind::unknown};
    return {0, Kind::none};
}

QString number(std::int64_t n) { return QString::number(n); }

} // namespace

QList<CodexTaskSnapshot> VelmoraContentState::presentedRosterTasks(std::int64_t nowEpochSeconds) const
{
    // With neither presentation time set there is no age filter: the whole roster is returned,
    // whatever nowEpochSeconds is.
    if (!presentationEpochSeconds && !minimumPresentationEpochSeconds)
        return rosterTasks;
    const std::int64_t t = effectivePresentationEpochSeconds(nowEpochSeconds);
    QList<CodexTaskSnapshot> out;
    // An observation made at 10000 keeps its task in view up to t = 13599; at 13600 the task drops
    // out. isWellFormed() is tested first, so the sum is formed only where it cannot overflow, and
    // a malformed observation drops its task.
    for (const auto& task : rosterTasks) {
        // Without an observation there is no age to judge, so the task stays.
        if (!task.observation) {
            out << task;
            continue;
        }
        // A well-formed observation lies at least an hour below the top of the range.
        if (task.observation->isWellFormed() && t < task.observation->observedAtEpochSeconds + kPresentedObservationSeconds)
            out << task;
    }
    return out;
}

// The two times do different work: nowEpochSeconds decides which tasks are presented,
// atEpochSeconds whether the status of each is still known. Phase `unknown` gives 0 here;
// unknownPhaseCount answers for it.
std::int64_t VelmoraContentState::taskCount(CodexTaskPhase phase, std::int64_t atEpochSeconds,
                                            std::int64_t nowEpochSeconds) const
{
    return countPhase(presentedRosterTasks(nowEpochSeconds), phase, atEpochSeconds);
}

std::int64_t VelmoraContentState::unknownPhaseCount(std::int64_t nowEpochSeconds) const
{
    return countUnknownPhase(presentedRosterTasks(nowEpochSeconds));
}

// Wider than unknownPhaseCount, since it also takes in presented tasks whose phase is known but
// whose observation is stale or malformed.
std::int64_t VelmoraContentState::unknownStatusCount(std::int64_t atEpochSeconds, std::int64_t nowEpochSeconds) const
{
    const QList<CodexTaskSnapshot> presented = presentedRosterTasks(nowEpochSeconds);
    return std::count_if(presented.cbegin(), presented.cend(),
                         [&](const CodexTaskSnapshot& task) { return task.isStatusUnknown(atEpochSeconds); });
}

VelmoraContentState::HeadlineStatus VelmoraContentState::headlineStatus(std::int64_t nowEpochSeconds) const
{
    return headline(presentedRosterTasks(nowEpochSeconds), effectivePresentationEpochSeconds(nowEpochSeconds));
}

// An empty result means that nothing about availability needs saying and the caller may describe
// the tasks themselves; this includes a state with no availability recorded.
std::optional<QString> VelmoraContentState::availabilityText() const
{
    if (!m_tasksAvailability)
        return std::nullopt;
    switch (*m_tasksAvailability) {
    case VelmoraTaskAvailability::current:
        // `current` is believed only with a positive observation time; a missing, zero or negative
        // one reads as unavailable.
        if (m_tasksObservedAtEpochSeconds && *m_tasksObservedAtEpochSeconds > 0)
            return std::nullopt;
        return localizedText(u"Tasks unavailable");
    case VelmoraTaskAvailability::stale: return localizedText(u"Last known tasks");
    case VelmoraTaskAvailability::unavailable: return localizedText(u"Tasks unavailable");
    case VelmoraTaskAvailability::error: return localizedText(u"Task data error");
    }
    return localizedText(u"Tasks unavailable");
}

QString VelmoraContentState::activitySummary(std::int64_t nowEpochSeconds) const
{
    // Availability outranks the roster: a `stale` state with two errors in it reads "Last known
    // tasks", not "2 errors".
    if (auto text = availabilityText())
        return *text;
    const std::int64_t t = effectivePresentationEpochSeconds(nowEpochSeconds);
    const QList<CodexTaskSnapshot> presented = presentedRosterTasks(nowEpochSeconds);
    // Calls the helper rather than headlineStatus so that the list filtered above serves both the
    // headline and the checks after the switch.
    const HeadlineStatus status = headline(presented, t);
    const std::int64_t n = status.count;
    switch (status.kind) {
    case HeadlineKind::error:
        return n == 1 ? localizedText(u"1 error") : localizedFormat(u"%@ errors", {number(n)});
    case HeadlineKind::requiresInput: return localizedFormat(u"%@ need attention", {number(n)});
    case HeadlineKind::thinking: return localizedFormat(u"%@ working", {number(n)});
    case HeadlineKind::complete: return localizedFormat(u"%@ completed", {number(n)});
    case HeadlineKind::unknown:
        return n == 1 ? localizedText(u"1 status unknown") : localizedFormat(u"%@ statuses unknown", {number(n)});
    case HeadlineKind::none: break;
    }
    // `none` leaves three situations to tell apart: nothing presented, some task of unknown
    // status, or tasks that are all quiet. One idle task beside one stale `thinking` task gives
    // "Activity unknown".
    if (presented.isEmpty())
        return localizedText(u"No tracked tasks");
    const bool anyUnknown = std::any_of(presented.cbegin(), presented.cend(),
                                        [&](const CodexTaskSnapshot& task) { return task.isStatusUnknown(t); });
    return anyUnknown ? localizedText(u"Activity unknown") : localizedText(u"All quiet");
}

std::array<std::optional<CodexTaskSnapshot>, VelmoraContentState::kTaskSlotCount>
VelmoraContentState::taskSlots(std::int64_t nowEpochSeconds) const
{
    const QList<CodexTaskSnapshot> presented = presentedRosterTasks(nowEpochSeconds);
    std::array<std::optional<CodexTaskSnapshot>, kTaskSlotCount> filled;
    // Slots fill from the front in roster order. Tasks beyond the last slot are left out, and
    // slots beyond the last task stay empty.
    for (std::size_t i = 0; i < kTaskSlotCount && qsizetype(i) < presented.size(); ++i)
        filled[i] = presented[qsizetype(i)];
    return filled;
}

std::array<std::optional<CodexTaskPhase>, VelmoraContentState::kTaskSlotCount>
VelmoraContentState::taskSlotPhases(std::int64_t nowEpochSeconds) const
{
    // Index i here matches index i of taskSlots. An empty phase is ambiguous by itself: the slot
    // has no task, or its task's status is unknown at t.
    const std::int64_t t = effectivePresentationEpochSeconds(nowEpochSeconds);
    const auto filled = taskSlots(nowEpochSeconds);
    std::array<std::optional<CodexTaskPhase>, kTaskSlotCount> phases;
    for (std::size_t i = 0; i < kTaskSlotCount; ++i) {
        // isStatusUnknown covers phase `unknown` as well as stale and malformed observations.
        if (filled[i] && !filled[i]->isStatusUnknown(t))
            phases[i] = filled[i]->phase;
    }
    return phases;
}

std::optional<CodexUsageSnapshot> VelmoraContentState::usageSnapshot(AgentProvider provider) const
{
    // An empty selectedUsageProvider never equals a provider. When the selected provider has no
    // `usage`, the search goes on to the map instead of ending here.
    if (selectedUsageProvider == provider && usage)
        return usage;
    if (usageByProvider) {
        const auto it = usageByProvider->constFind(rawValue(provider));
        if (it != usageByProvider->cend())
            return it.value();
    }
    // With no provider selected, `usage` is taken to be Codex's, but a map entry for Codex has
    // already won above. The result may still be empty.
    if (provider == AgentProvider::codex && !selectedUsageProvider)
        return usage;
    return std::nullopt;
}

// Works on a copy, so this state is unchanged, and the copy's `usage` is filled in on both
// branches: with the provider's snapshot or with an unavailable one that carries a message.
VelmoraContentState VelmoraContentState::displayUsage(AgentProvider provider, std::int64_t nowEpochSeconds) const
{
    VelmoraContentState copy = *this;
    // The reset markers are kept for Codex only, so they are not shown beside another provider's
    // usage.
    if (provider != AgentProvider::codex)
        copy.usageResetMarkers.reset();
    if (auto snapshot = usageSnapshot(provider)) {
        copy.usage = std::move(snapshot);
    } else {
        // Tells a provider whose usage may still arrive from one that has no subscription usage to
        // wait for.
        const QString message =
            agent_provider::supportsSubscriptionUsage(provider)
                ? localizedFormat(u"Waiting for %@ usage from your Mac.", {agent_provider::displayName(provider)})
                : localizedText(u"Subscription usage is not available.");
        copy.usage = CodexUsageSnapshot::unavailable(provider, message, nowEpochSeconds);
    }
    return copy;
}

} // namespace velmora
