// The live Codex activity laid over an inventory of 100, 1,000 or 10,000 worktrees the way every
// refresh of the published state does, with half as many Codex tasks of which a tenth are working
// in one of the worktrees (each working folder standardised and keyed into a worktree identifier).
// Measured when nothing changed since the last refresh, when one task fell quiet and when one task
// started. The baseline copies the same tasks and sorts them by update time.
#include "bench_support.h"

#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace velmora::bench {
namespace live_activity_overlay_benchmark {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

const QByteArray& key()
{
    static const QByteArray bytes(32, '\x5a');
    return bytes;
}

QString folder(int i)
{
    return QStringLiteral("/home/dev/projects/relay-%1").arg(i);
}

// Half as many tasks as worktrees, a tenth of them working.
QList<CodexTaskSnapshot> makeTasks(int worktrees)
{
    const int count = worktrees / 2;
    const int working = count / 10;
    QList<CodexTaskSnapshot> out;
    for (int i = 0; i < count; ++i) {
        CodexTaskSnapshot t;
        t.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i, 12, 10, QLatin1Char('0'));
        t.title = QStringLiteral("Refactor module %1 of the relay").arg(i);
        t.phase = i < working ? CodexTaskPhase::thinking : CodexTaskPhase::complete;
        t.updatedAtEpochSeconds = 1'800'000'000 - (i * 37 % 211) * 13;
        t.provider = AgentProvider::codex;
        t.workingDirectory = folder(i * 7 % worktrees);
        out << t;
    }
    return out;
}

const QList<CodexTaskSnapshot>& tasks(int worktrees)
{
    static QHash<int, QList<CodexTaskSnapshot>> lists;
    if (!lists.contains(worktrees))
        lists.insert(worktrees, makeTasks(worktrees));
    return *lists.constFind(worktrees);
}

VelmoraWorktreeInventory makeInventory(int count)
{
        QList<VelmoraWorktree> worktrees;
        for (int i = 0; i < count; ++i) {
            VelmoraWorktree w;
            w.id = GitTidewardenProbe::identifier(folder(i), key());
            w.name = QStringLiteral("relay-%1").arg(i);
            w.repository = QStringLiteral("repo-%1").arg(i % 9);
            w.location = QStringLiteral("projects/relay-%1").arg(i);
            VelmoraWorktreeDetails details;
            details.head = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
            details.upstream = QStringLiteral("origin/relay-%1").arg(i);
            details.taskTitles = QStringList{QStringLiteral("Refactor module %1 of the relay").arg(i)};
            details.stagedCount = i % 3;
            details.defaultBranchRef = QStringLiteral("refs/remotes/origin/main");
            w.details = details;
            worktrees << VelmoraWorktree::make(w);
        }
        VelmoraWorktreeInventory fields;
        fields.state = VelmoraWorktreeInventory::State::ready;
        fields.worktrees = worktrees;
        fields.totalWorktreeCount = count;
        return VelmoraWorktreeInventory::make(std::move(fields));
}

const VelmoraWorktreeInventory& inventory(int count)
{
    static QHash<int, VelmoraWorktreeInventory> inventories;
    if (!inventories.contains(count))
        inventories.insert(count, makeInventory(count));
    return *inventories.constFind(count);
}

std::optional<QString> worktreeID(const QString& path)
{
    const std::optional<QString> standardized = GitTidewardenProbe::standardizedAbsolutePath(path);
    if (!standardized)
        return std::nullopt;
    return GitTidewardenProbe::identifier(*standardized, key());
}

void BM_LiveActivityOverlayUnchanged(benchmark::State& state)
{
    const int count = int(state.range(0));
    TidewardenLiveActivityOverlay overlay;
    const VelmoraWorktreeInventory settled = overlay.apply(inventory(count), tasks(count), false, kNow, worktreeID);
    for (auto _ : state) {
        VelmoraWorktreeInventory next = overlay.apply(settled, tasks(count), false, kNow, worktreeID);
        benchmark::DoNotOptimize(next);
    }
}

// One application after a task changed, from the settled overlay each time.
void measureOneChange(benchmark::State& state, CodexTaskPhase phase, int task)
{
    const int count = int(state.range(0));
    TidewardenLiveActivityOverlay overlay;
    const VelmoraWorktreeInventory settled = overlay.apply(inventory(count), tasks(count), false, kNow, worktreeID);
    QList<CodexTaskSnapshot> changed = tasks(count);
    changed[task].phase = phase;
    for (auto _ : state) {
        TidewardenLiveActivityOverlay fresh = overlay;
        VelmoraWorktreeInventory next = fresh.apply(settled, changed, false, kNow, worktreeID);
        benchmark::DoNotOptimize(next);
    }
}

void BM_LiveActivityOverlayOneQuiet(benchmark::State& state)
{
    measureOneChange(state, CodexTaskPhase::complete, 0);
}

void BM_LiveActivityOverlayOneStarts(benchmark::State& state)
{
    measureOneChange(state, CodexTaskPhase::thinking, int(state.range(0)) / 2 - 1);
}

// The baseline: a copy of the same tasks sorted by update time.
void BM_OverlayTasksCopySort(benchmark::State& state)
{
    const QList<CodexTaskSnapshot>& list = tasks(int(state.range(0)));
    for (auto _ : state) {
        QList<CodexTaskSnapshot> sorted = copySortedByUpdateTime(list);
        benchmark::DoNotOptimize(sorted);
    }
}

BENCHMARK(BM_LiveActivityOverlayUnchanged)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveActivityOverlayOneQuiet)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveActivityOverlayOneStarts)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayTasksCopySort)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace live_activity_overlay_benchmark
} // namespace velmora::bench
