// Building the kanban board the way each refresh does: 600 offered tasks sorted into board order,
// cut to the card limit, with done revisions and acknowledged completions applied; then the five lane
// sections a redraw asks for. The baseline sorts copies of the same tasks by update time alone. The
// bucket sections and size total of inventories of 100 to 10,000 worktrees are measured against a
// copy of the same worktrees stably sorted by id. The cards of one bucket column of 1,000 and
// 10,000 worktrees are measured against the cards of the same worktrees outside a column.
#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/board_views/velmora_board_cards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace velmora::bench {
namespace board_snapshot_benchmark {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr int kOffered = 600;

const QList<CodexTaskSnapshot>& offeredTasks()
{
    static const QList<CodexTaskSnapshot> tasks = [] {
        QList<CodexTaskSnapshot> out;
        const auto& providers = agent_provider::allCases();
        const auto& phases = codex_task_phase::allCases();
        for (int i = 0; i < kOffered; ++i) {
            CodexTaskSnapshot t;
            t.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i * 7919 % 1000003, 12, 10, QLatin1Char('0'));
            t.title = QStringLiteral("Refactor module %1 of the relay").arg(i);
            t.phase = phases[i % phases.size()];
            // Many equal update times so that the provider and id keys are exercised too.
            t.updatedAtEpochSeconds = kNow - (i * 37 % 211) * 13;
            t.provider = providers[i % providers.size()];
            if (i % 3 != 0)
                t.observation = AgentTaskObservation{kNow - i % 90, kNow - i % 90 + 60};
            t.workingDirectory = QStringLiteral("/home/dev/projects/relay-%1").arg(i % 40);
            out << t;
        }
        return out;
    }();
    return tasks;
}

// An inventory of `count` worktrees of one shape at every size: nine repositories, a tenth of the
// worktrees nested in the one before, every bucket in turn. Built once per size.
VelmoraWorktreeInventory makeInventory(int count)
{
    QList<VelmoraWorktree> worktrees;
    worktrees.reserve(count);
    const auto& buckets = velmora_board_bucket::allCases();
    for (int i = 0; i < count; ++i) {
        VelmoraWorktree w;
        w.id = QStringLiteral("wt-%1").arg(i);
        w.name = QStringLiteral("feature-%1").arg(i);
        w.repository = QStringLiteral("repo-%1").arg(i % 9);
        w.location = QStringLiteral("projects/feature-%1").arg(std::int64_t(i) * 31 % count);
        w.isDirty = i % 3 == 0;
        w.unmergedCommits = i % 4;
        w.sizeBytes = 1'000'000 + i;
        if (i % 10 == 1)
            w.sizeAncestorIDs = QStringList{QStringLiteral("wt-%1").arg(i - 1)};
        w.evidence = VelmoraTidewardenEvidence{buckets[i % buckets.size()], QStringLiteral("label %1").arg(i % 3),
                                               QStringLiteral("note")};
        worktrees << VelmoraWorktree::make(w);
    }
    VelmoraWorktreeInventory fields;
    fields.state = VelmoraWorktreeInventory::State::ready;
    fields.worktrees = worktrees;
    fields.totalWorktreeCount = count;
    fields.message = QStringLiteral("Scanned.");
    return VelmoraWorktreeInventory::make(std::move(fields));
}

const VelmoraWorktreeInventory& inventory(int count = kOffered)
{
    static std::mutex lock;
    static std::map<int, VelmoraWorktreeInventory> built;
    const std::lock_guard guard(lock);
    auto found = built.find(count);
    if (found == built.end())
        found = built.emplace(count, makeInventory(count)).first;
    return found->second;
}

QHash<QString, std::int64_t> everyOther(bool completions)
{
    QHash<QString, std::int64_t> map;
    const auto& tasks = offeredTasks();
    for (qsizetype i = completions ? 0 : 1; i < tasks.size(); i += 2)
        map.insert(tasks[i].id, tasks[i].updatedAtEpochSeconds);
    return map;
}

VelmoraBoardSnapshot buildSnapshot(const QHash<QString, std::int64_t>& done,
                                   const QHash<QString, std::int64_t>& acknowledged)
{
    QList<CodexTaskSnapshot> sorted = offeredTasks();
    std::stable_sort(sorted.begin(), sorted.end(), boardTaskPrecedes);
    QList<VelmoraBoardTask> tasks;
    tasks.reserve(sorted.size());
    for (CodexTaskSnapshot& t : sorted)
        tasks.push_back({std::move(t), false, std::nullopt});
    return VelmoraBoardSnapshot(std::move(tasks), kNow, false, inventory())
        .applyingDoneRevisions(done)
        .applyingAcknowledgedCompletions(acknowledged);
}

void BM_BoardSnapshotBuild(benchmark::State& state)
{
    const auto done = everyOther(false);
    const auto acknowledged = everyOther(true);
    for (auto _ : state) {
        VelmoraBoardSnapshot snapshot = buildSnapshot(done, acknowledged);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations() * kOffered);
}

void BM_BoardLaneSections(benchmark::State& state)
{
    const VelmoraBoardSnapshot snapshot = buildSnapshot(everyOther(false), everyOther(true));
    for (auto _ : state) {
        auto sections = snapshot.laneSections(kNow);
        benchmark::DoNotOptimize(sections);
    }
}

void BM_WorktreeBucketSections(benchmark::State& state)
{
    const VelmoraWorktreeInventory& inv = inventory(int(state.range(0)));
    for (auto _ : state) {
        auto sections = inv.bucketSections();
        auto total = VelmoraWorktree::sizeTotal(inv.worktrees);
        benchmark::DoNotOptimize(sections);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline of the bucket sections: a copy of the same worktrees sorted stably by id alone.
void BM_WorktreeCopySortByID(benchmark::State& state)
{
    const VelmoraWorktreeInventory& inv = inventory(int(state.range(0)));
    for (auto _ : state) {
        QList<VelmoraWorktree> sorted = inv.worktrees;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const VelmoraWorktree& a, const VelmoraWorktree& b) { return a.id < b.id; });
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One bucket column of `count` worktrees, all dirty, every fourth locked: the column shares one
// fact (the whole column has to be read to know that) and every card shows its own too.
VelmoraWorktreeBucketSection columnOf(int count)
{
    QList<VelmoraWorktree> worktrees;
    worktrees.reserve(count);
    for (int i = 0; i < count; ++i) {
        VelmoraWorktree w;
        w.id = QStringLiteral("wt-%1").arg(i);
        w.name = QStringLiteral("feature-%1").arg(i);
        w.repository = QStringLiteral("repo-%1").arg(i % 9);
        w.location = QStringLiteral("projects/feature-%1").arg(i);
        w.branch = QStringLiteral("feature/%1").arg(i);
        w.isDirty = true;
        w.isLocked = i % 4 == 0;
        w.unmergedCommits = i % 5;
        w.sizeBytes = 1'000'000 + i;
        w.evidence = VelmoraTidewardenEvidence{VelmoraBoardBucket::review, QStringLiteral("Merged"), QStringLiteral("note")};
        worktrees << VelmoraWorktree::make(w);
    }
    return {VelmoraBoardBucket::review, std::move(worktrees)};
}

// The cards of a bucket column, as the column's model builds them.
void BM_BucketColumnCards(benchmark::State& state)
{
    const VelmoraWorktreeBucketSection section = columnOf(int(state.range(0)));
    for (auto _ : state) {
        QList<VelmoraWorktreeCardText> cards;
        cards.reserve(section.size());
        const VelmoraWorktreeSectionFacts facts(section);
        for (const VelmoraWorktree& worktree : section)
            cards << VelmoraWorktreeCardText::make(worktree, &facts);
        benchmark::DoNotOptimize(cards);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline of the column's cards: the same worktrees' cards outside a column.
void BM_UnclassifiedCards(benchmark::State& state)
{
    const VelmoraWorktreeBucketSection section = columnOf(int(state.range(0)));
    for (auto _ : state) {
        QList<VelmoraWorktreeCardText> cards;
        cards.reserve(section.size());
        for (const VelmoraWorktree& worktree : section)
            cards << VelmoraWorktreeCardText::make(worktree, nullptr);
        benchmark::DoNotOptimize(cards);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: copies of the same tasks sorted by update time only.
void BM_BoardSortTasksByDate(benchmark::State& state)
{
    for (auto _ : state) {
        QList<CodexTaskSnapshot> sorted = offeredTasks();
        std::stable_sort(sorted.begin(), sorted.end(), [](const CodexTaskSnapshot& a, const CodexTaskSnapshot& b) {
            return a.updatedAtEpochSeconds > b.updatedAtEpochSeconds;
        });
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * kOffered);
}

BENCHMARK(BM_BoardSnapshotBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardLaneSections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorktreeBucketSections)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorktreeCopySortByID)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BucketColumnCards)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclassifiedCards)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardSortTasksByDate)->Unit(benchmark::kMicrosecond);

} // namespace board_snapshot_benchmark
} // namespace velmora::bench
