// The live Codex activity laid over a 1,000-worktree inventory the way every refresh of the
// published state does, with 500 Codex tasks of which 50 are working in one of the worktrees (each
// working folder standardised and keyed into a worktree identifier). Measured once when nothing
// changed since the last refresh and once when one task fell quiet. The baseline copies the same
// 500 tasks and sorts them by update time.
#include "bench_support.h"

#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace velmora::bench {
namespace live_activity_overlay_benchmark {

constexpr int kWorktrees = 1000;
constexpr int kTasks = 500;
constexpr int kWorking = 50;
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

const QList<CodexTaskSnapshot>& tasks()
{
    static const QList<CodexTaskSnapshot> list = [] {
        QList<CodexTaskSnapshot> out;
        for (int i = 0; i < kTasks; ++i) {
            CodexTaskSnapshot t;
            t.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i, 12, 10, QLatin1Char('0'));
            t.title = QStringLiteral("Refactor module %1 of the relay").arg(i);
            t.phase = i < kWorking ? CodexTaskPhase::thinking : CodexTaskPhase::complete;
            t.updatedAtEpochSeconds = 1'800'000'000 - (i * 37 % 211) * 13;
            t.provider = AgentProvider::codex;
            t.workingDirectory = folder(i * 7 % kWorktrees);
            out << t;
        }
        return out;
    }();
    return list;
}

const VelmoraWorktreeInventory& inventory()
{
    static const VelmoraWorktreeInventory inv = [] {
        QList<VelmoraWorktree> worktrees;
        for (int i = 0; i < kWorktrees; ++i) {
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
        fields.totalWorktreeCount = kWorktrees;
        return VelmoraWorktreeInventory::make(std::move(fields));
    }();
    return inv;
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
    TidewardenLiveActivityOverlay overlay;
    const VelmoraWorktreeInventory settled = overlay.apply(inventory(), tasks(), false, kNow, worktreeID);
    for (auto _ : state) {
        VelmoraWorktreeInventory next = overlay.apply(settled, tasks(), false, kNow, worktreeID);
        benchmark::DoNotOptimize(next);
    }
}

void BM_LiveActivityOverlayOneQuiet(benchmark::State& state)
{
    TidewardenLiveActivityOverlay overlay;
    const VelmoraWorktreeInventory settled = overlay.apply(inventory(), tasks(), false, kNow, worktreeID);
    QList<CodexTaskSnapshot> quieter = tasks();
    quieter[0].phase = CodexTaskPhase::complete;
    for (auto _ : state) {
        TidewardenLiveActivityOverlay fresh = overlay;
        VelmoraWorktreeInventory next = fresh.apply(settled, quieter, false, kNow, worktreeID);
        benchmark::DoNotOptimize(next);
    }
}

// The baseline: a copy of the same tasks sorted by update time.
void BM_OverlayTasksCopySort(benchmark::State& state)
{
    for (auto _ : state) {
        QList<CodexTaskSnapshot> sorted = copySortedByUpdateTime(tasks());
        benchmark::DoNotOptimize(sorted);
    }
}

BENCHMARK(BM_LiveActivityOverlayUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveActivityOverlayOneQuiet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayTasksCopySort)->Unit(benchmark::kMicrosecond);

} // namespace live_activity_overlay_benchmark
} // namespace velmora::bench
