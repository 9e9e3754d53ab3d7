// Writing the content state the surfaces draw: its JSON form and its comparison bytes (kept with the
// state, and worked out for a new state), against raw Boost.JSON serializing the same encoded tree.
#include "bench_support.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace content_state_benchmark {

constexpr std::int64_t kNow = 1'797'000'000;

// A full roster: 16 tasks of every phase, with observations, reply previews and working folders,
// and the sample usage.
const VelmoraContentState& contentState()
{
    static const VelmoraContentState state = [] {
        std::mt19937 random(14);
        QList<CodexTaskSnapshot> tasks;
        const QList<CodexTaskPhase>& phases = codex_task_phase::allCases();
        for (int i = 0; i < VelmoraContentState::kMaximumRosterTasks; ++i) {
            CodexTaskSnapshot task;
            task.id = QStringLiteral("019b2c6e-7d3f-7a21-9c4e-%1").arg(i, 12, 10, QLatin1Char('0'));
            task.title = QString::fromUtf8(prose(random, 60, false));
            task.phase = phases.at(i % phases.size());
            task.updatedAtEpochSeconds = kNow - i * 30;
            task.startedAtEpochSeconds = kNow - i * 30 - 120;
            task.provider = i % 2 ? AgentProvider::claude : AgentProvider::codex;
            task.observation = AgentTaskObservation{kNow - i, kNow - i + 60};
            task.replyPreview = VelmoraTaskReplyPreview{QString::fromUtf8(prose(random, 200, false)), kNow + 86'400,
                                                        kNow - i * 30};
            task.workingDirectory = QStringLiteral("/home/dev/projects/relay-%1").arg(i);
            tasks.append(task);
        }
        VelmoraContentState s(tasks, tasks.mid(0, 6));
        s.generatedAtEpochSeconds = kNow;
        s.usage = codex_usage_snapshot::sample(kNow);
        return s;
    }();
    return state;
}

void BM_ContentStateJsonData(benchmark::State& state)
{
    const VelmoraContentState& s = contentState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto data = s.jsonData();
        bytes = std::size_t(data->size());
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_ContentStateComparisonData(benchmark::State& state)
{
    const VelmoraContentState& s = contentState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto data = s.comparisonData();
        bytes = std::size_t(data->size());
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The same on a state whose form was never worked out: a copy of it generated at another time
// each iteration, so that nothing kept can be taken (what the first comparison of a new state costs).
void BM_ContentStateComparisonDataNewState(benchmark::State& state)
{
    const VelmoraContentState& s = contentState();
    std::size_t bytes = 0;
    std::int64_t generatedAt = kNow;
    for (auto _ : state) {
        VelmoraContentState fresh = s;
        fresh.generatedAtEpochSeconds = ++generatedAt;
        auto data = fresh.comparisonData();
        bytes = std::size_t(data->size());
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The baseline: the already encoded tree serialized by Boost.JSON.
void BM_ContentStateSerializeBoost(benchmark::State& state)
{
    const boost::json::value tree = contentState().encoded().value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string data = boost::json::serialize(tree);
        bytes = data.size();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

BENCHMARK(BM_ContentStateJsonData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentStateComparisonData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentStateComparisonDataNewState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentStateSerializeBoost)->Unit(benchmark::kMicrosecond);

} // namespace content_state_benchmark
} // namespace velmora::bench
