/*
 * Works out which lane each agent task belongs to and builds the board's sorted sections from a
 * snapshot. A lane is not stored: it follows from the done flag, the phase and the time passed in,
 * so one snapshot can give different sections later. Before that, the two applying functions match
 * tasks against maps from id to update time, so an entry stops counting once its task is updated
 * again. Both rebuild the snapshot through the constructor that holds the card limit, while
 * reading from JSON fills the fields directly.
 */
#include "VelmoraRelay/board/velmora_board_snapshot.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/hash_support.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraBoardLane> kLaneRows[] = {
    {VelmoraBoardLane::needsAttention, "needsAttention"},
    {VelmoraBoardLane::working, "working"},
    {VelmoraBoardLane::completedUnread, "completedUnread"},
    {VelmoraBoardLane::openQuiet, "openQuiet"},
    {VelmoraBoardLane::done, "done"},
};

// How long after its last observation a task stays on the board.
constexpr std::int64_t kObservationShelfLifeSeconds = 3600;

// Whether `now` lies before observed-at plus an hour, worked out without forming the sum: for an
// observation within an hour of the 64-bit limit the sum does not exist, and `now` always lies before it.
bool isRecent(const CodexTaskSnapshot& task, std::int64_t nowEpochSeconds)
{
    // Without an observation there is no time to count from, so the task does not expire.
    if (!task.observation)
        return true;
    const std::int64_t observedAt = task.observation->observedAtEpochSeconds;
    if (observedAt > std::numeric_limits<std::int64_t>::max() - kObservationShelfLifeSeconds)
        return true;
    // The end is exclusive: a task observed at 1000 is recent at 4599 and no longer at 4600. An
    // observation later than `now` counts as recent too.
    return nowEpochSeconds < observedAt + kObservationShelfLifeSeconds;
}

} // namespace

QString rawValue(VelmoraBoardLane lane) { return rawValueIn(kLaneRows, lane); }

std::optional<VelmoraBoardLane> fromRawValue(std::type_identity<VelmoraBoardLane>, QStringView text)
{
    return valueForRawIn(kLaneRows, text);
}

size_t qHash(VelmoraBoardLane lane, size_t seed) noexcept { return ::qHash(rawValue(lane), seed); }

namespace velmora_board_lane {

const QList<VelmoraBoardLane>& allCases()
{
    static const QList<VelmoraBoardLane> cases = allCasesIn(kLaneRows);
    return cases;
}

std::optional<VelmoraBoardLane> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraBoardLane>{}, text);
}

QString title(VelmoraBoardLane lane)
{
    switch (lane) {
    case VelmoraBoardLane::needsAttention: return localizedText(u"Needs You");
    case VelmoraBoardLane::working: return localizedText(u"Working");
    case VelmoraBoardLane::completedUnread: return localizedText(u"Completed · Unread");
    case VelmoraBoardLane::openQuiet: return localizedText(u"Open / Quiet");
    case VelmoraBoardLane::done: return localizedText(u"Done");
    }
    return {};
}

QString subtitle(VelmoraBoardLane lane)
{
    switch (lane) {
    case VelmoraBoardLane::needsAttention: return localizedText(u"Approval, input, or recovery required");
    case VelmoraBoardLane::working: return localizedText(u"Agents actively processing");
    case VelmoraBoardLane::completedUnread: return localizedText(u"Finished work waiting for review");
    case VelmoraBoardLane::openQuiet: return localizedText(u"Idle sessions still in circulation");
    case VelmoraBoardLane::done: return localizedText(u"Closed in Velmora");
    }
    return {};
}

} // namespace velmora_board_lane

bool boardTaskPrecedes(const CodexTaskSnapshot& a, const CodexTaskSnapshot& b)
{
    // Each key decides only when the ones before it are equal, which gives the strict ordering
    // that std::stable_sort requires. A task updated at 200 comes before one updated at 100,
    // whatever their providers and ids.
    if (a.updatedAtEpochSeconds != b.updatedAtEpochSeconds)
        return a.updatedAtEpochSeconds > b.updatedAtEpochSeconds;
    // The cast compares declaration positions, so reordering the provider enumerators changes how
    // ties are broken on the board.
    if (a.provider != b.provider)
        return int(a.provider) < int(b.provider);
    return compareCanonicalText(a.id, b.id) < 0;
}

// ---- VelmoraBoardTask ----

VelmoraBoardLane VelmoraBoardTask::lane(std::int64_t nowEpochSeconds) const
{
    // Tested first, so a task marked done stays in the done lane even when its status can no
    // longer be determined.
    if (isDone)
        return VelmoraBoardLane::done;
    // Has to come before the switch: the phase may still say thinking when the status is unknown,
    // and the task would then be shown as working.
    if (task.isStatusUnknown(nowEpochSeconds))
        return VelmoraBoardLane::openQuiet;
    switch (task.phase) {
    case CodexTaskPhase::thinking: return VelmoraBoardLane::working;
    case CodexTaskPhase::complete: return VelmoraBoardLane::completedUnread;
    case CodexTaskPhase::requiresInput:
    case CodexTaskPhase::error: return VelmoraBoardLane::needsAttention;
    case CodexTaskPhase::idle:
    case CodexTaskPhase::unknown: return VelmoraBoardLane::openQuiet;
    }
    return VelmoraBoardLane::openQuiet;
}

bool VelmoraBoardTask::canMarkDone(const Clock& clock) const { return canMarkDoneAt(clock.nowEpochSeconds()); }

bool VelmoraBoardTask::canMarkDoneAt(std::int64_t nowEpochSeconds) const
{
    if (isDone || task.isStatusUnknown(nowEpochSeconds))
        return false;
    // Narrower than the open and quiet lane: a task whose phase is unknown lies in that lane too
    // but cannot be marked done. Running tasks and those waiting for input or recovery are
    // excluded as well.
    return task.phase == CodexTaskPhase::idle || task.phase == CodexTaskPhase::complete;
}

VelmoraBoardTask VelmoraBoardTask::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraBoardTask t;
    t.task = o.required<CodexTaskSnapshot>("task");
    t.isDone = o.required<bool>("isDone");
    t.tidewarden = o.optional<VelmoraTidewardenEvidence>("tidewarden");
    return t;
}

boost::json::value VelmoraBoardTask::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("task", task)
        .put("isDone", isDone)
        .putIfPresent("tidewarden", tidewarden)
        .take();
}

size_t qHash(const VelmoraBoardTask& t, size_t seed) noexcept
{
    seed = qHashMulti(seed, t.task, t.isDone);
    return hashOptional(seed, t.tidewarden);
}

// ---- VelmoraBoardSnapshot ----

VelmoraBoardSnapshot::VelmoraBoardSnapshot(QList<VelmoraBoardTask> givenTasks, std::int64_t generatedAt,
                                           bool truncated, std::optional<VelmoraWorktreeInventory> inventory)
    : tasks(std::move(givenTasks))
    , generatedAtEpochSeconds(generatedAt)
    , isTruncated(truncated || tasks.size() > cardLimit)
    , worktreeInventory(std::move(inventory))
{
    // The truncated flag was worked out in the initialiser list, before this cut, from the member
    // `tasks`; that relies on `tasks` being declared ahead of `isTruncated`. 501 tasks become 500
    // with the flag set, while exactly 500 leave the flag as given. The cut takes tasks off the
    // end, so callers must sort first.
    if (tasks.size() > cardLimit)
        tasks.resize(cardLimit);
}

const VelmoraBoardSnapshot& VelmoraBoardSnapshot::empty()
{
    static const VelmoraBoardSnapshot snapshot;
    return snapshot;
}

QList<VelmoraBoardSection> VelmoraBoardSnapshot::laneSections(std::int64_t nowEpochSeconds) const
{
    // Every task's lane is worked out once; each lane then takes its tasks in snapshot order.
    QList<VelmoraBoardLane> lanes;
    // `lanes` runs parallel to `tasks`: the same index means the same task in the loops below.
    lanes.reserve(tasks.size());
    for (const VelmoraBoardTask& t : tasks)
        lanes << t.lane(nowEpochSeconds);

    QList<VelmoraBoardSection> sections;
    sections.reserve(velmora_board_lane::allCases().size());
    // A section is added even when no task falls into it, so the result keeps one entry per lane.
    for (const VelmoraBoardLane lane : velmora_board_lane::allCases()) {
        VelmoraBoardSection section{lane, {}};
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            // The age test applies to all lanes, done included, so an expired task appears in no
            // section although it is still in the snapshot.
            if (lanes[i] == lane && isRecent(tasks[i].task, nowEpochSeconds))
                section.tasks << tasks[i];
        }
        std::stable_sort(section.tasks.begin(), section.tasks.end(),
                         [](const VelmoraBoardTask& a, const VelmoraBoardTask& b) {
                             return boardTaskPrecedes(a.task, b.task);
                         });
        sections << std::move(section);
    }
    return sections;
}

VelmoraBoardSnapshot VelmoraBoardSnapshot::applyingDoneRevisions(const QHash<QString, std::int64_t>& revisions) const&
{
    // The copy is a temporary, so this call picks the && overload below and the original snapshot
    // stays unchanged.
    return VelmoraBoardSnapshot(*this).applyingDoneRevisions(revisions);
}

VelmoraBoardSnapshot VelmoraBoardSnapshot::applyingDoneRevisions(const QHash<QString, std::int64_t>& revisions) &&
{
    for (VelmoraBoardTask& t : tasks) {
        const auto it = revisions.constFind(t.task.id);
        // Assigned for every task, not only set: with the entry "a" at 100, task "a" is done while
        // its update time is 100 and becomes open again at 120. A task without an entry loses an
        // earlier done mark.
        t.isDone = it != revisions.cend() && *it == t.task.updatedAtEpochSeconds;
    }
    // Passing the old flag on keeps a snapshot truncated even though its list now fits the limit.
    return VelmoraBoardSnapshot(std::move(tasks), generatedAtEpochSeconds, isTruncated, std::move(worktreeInventory));
}

VelmoraBoardSnapshot VelmoraBoardSnapshot::applyingAcknowledgedCompletions(
    const QHash<QString, std::int64_t>& completions) const&
{
    return VelmoraBoardSnapshot(*this).applyingAcknowledgedCompletions(completions);
}

VelmoraBoardSnapshot VelmoraBoardSnapshot::applyingAcknowledgedCompletions(
    const QHash<QString, std::int64_t>& completions) &&
{
    for (VelmoraBoardTask& t : tasks) {
        if (t.task.phase != CodexTaskPhase::complete)
            continue;
        const auto it = completions.constFind(t.task.id);
        if (it == completions.cend() || *it != t.task.updatedAtEpochSeconds)
            continue;
        // Moves the task from the completed lane to open and quiet, unless it is marked done. The
        // update time is left alone, so the sort position and any done entry for this task still
        // match.
        t.task.phase = CodexTaskPhase::idle;
        t.task.isCompletionRead = true;
        t.task.startedAtEpochSeconds.reset();
        t.task.replyPreview.reset();
    }
    return VelmoraBoardSnapshot(std::move(tasks), generatedAtEpochSeconds, isTruncated, std::move(worktreeInventory));
}

VelmoraBoardSnapshot VelmoraBoardSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraBoardSnapshot s;
    // Filled field by field, so the constructor's cut does not run. 600 tasks read here stay 600
    // until one of the applying functions rebuilds the snapshot, which then holds 500 and is
    // truncated.
    s.tasks = o.required<QList<VelmoraBoardTask>>("tasks");
    s.generatedAtEpochSeconds = o.required<std::int64_t>("generatedAtEpochSeconds");
    s.isTruncated = o.required<bool>("isTruncated");
    s.worktreeInventory = o.optional<VelmoraWorktreeInventory>("worktreeInventory");
    return s;
}

boost::json::value VelmoraBoardSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("tasks", tasks)
        .put("generatedAtEpochSeconds", generatedAtEpochSeconds)
        .put("isTruncated", isTruncated)
        .putIfPresent("worktreeInventory", worktreeInventory)
        .take();
}

size_t qHash(const VelmoraBoardSnapshot& s, size_t seed) noexcept
{
    seed = qHashMulti(seed, s.tasks, s.generatedAtEpochSeconds, s.isTruncated);
    return hashOptional(seed, s.worktreeInventory);
}

} // namespace velmora
