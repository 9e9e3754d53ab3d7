/*
 * Turns the providers' task lists into the published list, its legacy variant and the board. Each
 * input list is sorted into a slot that remembers its source, then the sorted lists are merged up
 * to a limit. tasks() and board() share the Grok, Claude and activity slots, so a list that is the
 * same for both is sorted once. Both also remember their last inputs: tasks() then returns the
 * kept result, while board() returns nothing.
 */
#include "VelmoraRelay/coordinator/relay_published_lists.h"

#include <algorithm>

namespace velmora {

namespace {

// Indexes m_slots, so its length must match the array's five entries. Codex has two slots because
// its thread list and board listing can differ; with one slot, alternating calls to tasks() and
// board() would sort again each time.
enum Slot { codexThreads, codexBoard, grok, claude, activity };

// A card per task; the done revisions and acknowledged completions are applied in place.
QList<VelmoraBoardTask> cards(QList<CodexTaskSnapshot> tasks)
{
    QList<VelmoraBoardTask> out;
    out.reserve(tasks.size());
    for (CodexTaskSnapshot& task : tasks)
        out.append(VelmoraBoardTask{std::move(task), false, std::nullopt});
    return out;
}

} // namespace

// The returned reference points into the slot and holds until that slot is filled with another
// list. The method is const because the slot to change is passed in by the caller.
const QList<CodexTaskSnapshot>& RelayPublishedLists::sorted(Sorted& slot, const QList<CodexTaskSnapshot>& list) const
{
    if (slot.isSet && slot.source == list)
        return slot.sorted;
    slot.source = list;
    slot.sorted = list;
    // Qt lists share their data until written to, and a non-const begin() makes a private copy.
    // Testing the order first spares a list that is already sorted both that copy and the sort.
    if (!std::is_sorted(slot.sorted.cbegin(), slot.sorted.cend(), m_order))
        std::stable_sort(slot.sorted.begin(), slot.sorted.end(), m_order);
    slot.isSet = true;
    return slot.sorted;
}

QList<CodexTaskSnapshot> RelayPublishedLists::merged(std::initializer_list<const QList<CodexTaskSnapshot>*> lists,
                                                     qsizetype limit) const
{
    struct Head {
        QList<CodexTaskSnapshot>::const_iterator at;
        QList<CodexTaskSnapshot>::const_iterator end;
    };
    // Room for five lists; the longest call below passes four. Empty lists are skipped, so each
    // head always points at a real task.
    std::array<Head, 5> heads;
    std::size_t count = 0;
    qsizetype total = 0;
    for (const QList<CodexTaskSnapshot>* list : lists) {
        if (list->isEmpty())
            continue;
        heads[count++] = Head{list->cbegin(), list->cend()};
        total += list->size();
    }
    QList<CodexTaskSnapshot> out;
    out.reserve(std::min(total, limit));
    // With update times 90 and 40 in one list, 70 in another and a limit of 2, this takes 90, then
    // 70, and stops before 40.
    while (out.size() < limit && count > 0) {
        // The first list whose head no later head precedes: ties go to the earlier list.
        std::size_t best = 0;
        for (std::size_t i = 1; i < count; ++i) {
            if (m_order(*heads[i].at, *heads[best].at))
                best = i;
        }
        out.append(*heads[best].at);
        if (++heads[best].at == heads[best].end) {
            // Closes the gap by moving later heads down one place. Filling it with the last head
            // would be shorter but would change the order of the lists, which decides ties.
            std::move(heads.begin() + std::ptrdiff_t(best) + 1, heads.begin() + std::ptrdiff_t(count),
                      heads.begin() + std::ptrdiff_t(best));
            --count;
        }
    }
    return out;
}

// The reference stays valid, but its contents are replaced when a later call has other inputs or
// another limit. legacyTasks() is updated in the same step, so the two lists always belong
// together.
const QList<CodexTaskSnapshot>& RelayPublishedLists::tasks(const TaskInputs& inputs, qsizetype limit)
{
    if (m_taskInputs && m_taskLimit == limit && *m_taskInputs == inputs)
        return m_tasks;
    const QList<CodexTaskSnapshot>& grokTasks = sorted(m_slots[grok], inputs.grok);
    const QList<CodexTaskSnapshot>& claudeTasks = sorted(m_slots[claude], inputs.claude);
    const QList<CodexTaskSnapshot>& activityTasks = sorted(m_slots[activity], inputs.activity);
    const QList<CodexTaskSnapshot> none;
    if (inputs.pinned) {
        // The pinned threads keep the order the user pinned them in, ahead of everything else.
        const QList<CodexTaskSnapshot> pinned = inputs.codex.mid(0, limit);
        const auto following = [&](const QList<CodexTaskSnapshot>& activityList) {
            QList<CodexTaskSnapshot> list = pinned;
            // Pinned threads use up the limit first: with a limit of 5 and 3 pinned, 2 places
            // remain for the merge. With 5 or more pinned, no other provider's task appears.
            if (list.size() < limit)
                list.append(merged({&grokTasks, &claudeTasks, &activityList}, limit - list.size()));
            return list;
        };
        m_tasks = following(activityTasks);
        m_legacyTasks = following(none);
    } else {
        const QList<CodexTaskSnapshot>& codexTasks = sorted(m_slots[codexThreads], inputs.codex);
        m_tasks = merged({&codexTasks, &grokTasks, &claudeTasks, &activityTasks}, limit);
        // Merged separately and not filtered from m_tasks. With limit 3 and Codex 90, activity 80,
        // Grok 70 and Codex 60, m_tasks holds 90, 80, 70; dropping the activity task would leave
        // two entries, while this merge gives 90, 70, 60.
        m_legacyTasks = merged({&codexTasks, &grokTasks, &claudeTasks}, limit);
    }
    m_taskInputs = inputs;
    m_taskLimit = limit;
    return m_tasks;
}

std::optional<VelmoraBoardSnapshot> RelayPublishedLists::board(const BoardInputs& inputs, std::int64_t nowEpochSeconds)
{
    // The time is not among the compared inputs, so a later clock alone does not produce a new
    // board.
    if (m_boardInputs && *m_boardInputs == inputs)
        return std::nullopt;
    // Counted before the merge, which cuts the list and hides how many tasks there were. Exactly
    // cardLimit tasks do not count as truncated.
    const qsizetype total = inputs.codex.size() + inputs.grok.size() + inputs.claude.size() + inputs.activity.size();
    QList<CodexTaskSnapshot> tasks =
        merged({&sorted(m_slots[codexBoard], inputs.codex), &sorted(m_slots[grok], inputs.grok),
                &sorted(m_slots[claude], inputs.claude), &sorted(m_slots[activity], inputs.activity)},
               VelmoraBoardSnapshot::cardLimit);
    const bool truncated = inputs.codexTruncated || total > VelmoraBoardSnapshot::cardLimit;
    VelmoraBoardSnapshot snapshot =
        VelmoraBoardSnapshot(cards(std::move(tasks)), nowEpochSeconds, truncated, inputs.inventory)
            .applyingDoneRevisions(inputs.doneRevisions)
            .applyingAcknowledgedCompletions(inputs.acknowledgedCompletions);
    m_boardInputs = inputs;
    return snapshot;
}

std::optional<QString> RelayPublishedLists::worktreeID(
    const QString& folder, const std::function<std::optional<QString>(const QString&)>& identify)
{
    const auto known = m_worktreeIDs.constFind(folder);
    // The table also keeps the answer "no identifier", so a folder without one is not examined
    // again on every call. An entry is not renewed until the table is cleared.
    if (known != m_worktreeIDs.cend())
        return *known;
    // Folders come and go with the tasks: the table starts afresh rather than grow without bound.
    if (m_worktreeIDs.size() >= 4096)
        m_worktreeIDs.clear();
    std::optional<QString> id = identify(folder);
    m_worktreeIDs.insert(folder, id);
    return id;
}

} // namespace velmora
