// The publication road's per-state work: the status body the bridge publisher sends (the state's
// kept usage observations and sorted bytes copied in, the body written member by member with
// sorted keys; and the same for a new state, whose sorted bytes are written from its records first)
// against Boost.JSON writing the already encoded state, and the parse of another computer's batch answer from the document
// store (typed values decoded, the state decoded) against Boost.JSON parsing the same bytes.
#include "bench_support.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace relay_publication_benchmark {

constexpr std::int64_t kNow = 1'797'000'000;
const QString kTenant = QString(64, u'a');

// Sixteen tasks with titles of varying length and the sample usage of every provider.
const VelmoraContentState& publishedState()
{
    static const VelmoraContentState state = [] {
        std::mt19937 random(21);
        QList<CodexTaskSnapshot> tasks;
        for (int i = 0; i < VelmoraContentState::kMaximumRosterTasks; ++i) {
            CodexTaskSnapshot task;
            task.id = QStringLiteral("task-%1").arg(i);
            task.title = QString::fromUtf8(prose(random, 40 + i * 5, false));
            task.phase = codex_task_phase::allCases().at((i * 3) % codex_task_phase::allCases().size());
            task.updatedAtEpochSeconds = kNow - i * 45;
            task.provider = i % 3 ? AgentProvider::codex : AgentProvider::claude;
            task.observation = AgentTaskObservation{kNow - i * 2, kNow + 90};
            tasks.append(task);
        }
        VelmoraContentStateDetails details;
        details.generatedAtEpochSeconds = kNow;
        details.usage = codex_usage_snapshot::sample(kNow);
        QMap<QString, CodexUsageSnapshot> byProvider;
        for (AgentProvider provider : {AgentProvider::claude, AgentProvider::grok, AgentProvider::cursor})
            byProvider.insert(rawValue(provider), codex_usage_snapshot::sample(kNow - 60));
        details.usageByProvider = byProvider;
        return VelmoraContentState(tasks, {}, details);
    }();
    return state;
}

// The document store's typed form of a plain JSON value.
boost::json::value typed(const boost::json::value& value)
{
    boost::json::object result;
    switch (value.kind()) {
    case boost::json::kind::null: result["nullValue"] = nullptr; break;
    case boost::json::kind::bool_: result["booleanValue"] = value.as_bool(); break;
    case boost::json::kind::int64: result["integerValue"] = std::to_string(value.as_int64()); break;
    case boost::json::kind::uint64: result["integerValue"] = std::to_string(value.as_uint64()); break;
    case boost::json::kind::double_: result["doubleValue"] = value.as_double(); break;
    case boost::json::kind::string: result["stringValue"] = value.as_string(); break;
    case boost::json::kind::array: {
        boost::json::array values;
        for (const auto& element : value.as_array())
            values.push_back(typed(element));
        result["arrayValue"] = boost::json::object{{"values", std::move(values)}};
        break;
    }
    case boost::json::kind::object: {
        boost::json::object fields;
        for (const auto& member : value.as_object())
            fields[member.key()] = typed(member.value());
        result["mapValue"] = boost::json::object{{"fields", std::move(fields)}};
        break;
    }
    }
    return result;
}

const QByteArray& batchAnswer()
{
    static const QByteArray body = [] {
        const std::string base = "projects/velmora-prod/databases/(default)/documents/velmoraTenants/" + kTenant.toStdString();
        boost::json::object fields;
        fields["latestState"] = typed(publishedState().encoded().value());
        fields["expiresAt"] = typed(double(kNow + 90));
        boost::json::array answer;
        answer.push_back(boost::json::object{{"found", boost::json::object{{"name", base + "/sync/status"}, {"fields", fields}}}});
        answer.push_back(boost::json::object{{"missing", base + "/sync/health"}});
        return QByteArray::fromStdString(boost::json::serialize(answer));
    }();
    return body;
}

void BM_StatusBody(benchmark::State& state)
{
    const BridgePublicationRecovery::Session session{7, std::nullopt, std::nullopt, 1};
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = BridgePublisher::statusBody(publishedState(), std::nullopt, std::nullopt, std::nullopt, false, session);
        bytes = std::size_t(body->size());
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The same for a state whose encoded form was never worked out: a copy generated at another time
// each iteration (what the body of a new state costs).
void BM_StatusBodyNewState(benchmark::State& state)
{
    const BridgePublicationRecovery::Session session{7, std::nullopt, std::nullopt, 1};
    std::size_t bytes = 0;
    std::int64_t generatedAt = kNow;
    for (auto _ : state) {
        VelmoraContentState fresh = publishedState();
        fresh.generatedAtEpochSeconds = ++generatedAt;
        auto body = BridgePublisher::statusBody(fresh, std::nullopt, std::nullopt, std::nullopt, false, session);
        bytes = std::size_t(body->size());
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The baseline: Boost.JSON writing the already encoded state (the body's own encoding is part of
// what the figure measures).
void BM_StatusBodySerializeBoost(benchmark::State& state)
{
    const boost::json::value tree = publishedState().encoded().value();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string data = boost::json::serialize(tree);
        bytes = data.size();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

void BM_RemoteSnapshotParse(benchmark::State& state)
{
    const QByteArray& body = batchAnswer();
    for (auto _ : state) {
        auto snapshot = VelmoraRemoteComputerSnapshot::parse(body, QStringLiteral("velmora-prod"), kTenant, false);
        if (!snapshot || !*snapshot)
            state.SkipWithError("the answer did not parse");
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}

// The baseline: Boost.JSON parsing the same answer.
void BM_RemoteSnapshotParseBoost(benchmark::State& state)
{
    const QByteArray& body = batchAnswer();
    for (auto _ : state) {
        boost::json::value value = boost::json::parse(std::string_view(body.constData(), std::size_t(body.size())));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}

BENCHMARK(BM_StatusBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusBodyNewState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusBodySerializeBoost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoteSnapshotParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoteSnapshotParseBoost)->Unit(benchmark::kMicrosecond);

} // namespace relay_publication_benchmark
} // namespace velmora::bench
