// Reading Codex rollout files: the backward lifecycle scan over a generated 64 MB rollout whose only
// task event is its first line, against reading and splitting the same bytes in the same windows.
#include "bench_support.h"

#include "VelmoraRelay/codex/codex_rollout_lifecycle.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace velmora::bench {
namespace codex_rollout_benchmark {

constexpr qint64 kRolloutBytes = 64 * 1024 * 1024;

struct Rollout {
    ScratchFolder folder;
    QString path;
    qint64 size = 0;
};

// Lines as the Codex agent writes them: mostly response items, some token-count events; the only
// task event comes first, so a scan for the latest one reads the whole file.
const Rollout& rollout()
{
    static const std::unique_ptr<Rollout> made = [] {
        auto r = std::make_unique<Rollout>();
        std::mt19937 random(14);
        std::uniform_int_distribution<int> length(40, 2000);
        QByteArray bytes = R"({"timestamp":"2026-12-16T10:00:00.000Z","type":"event_msg","payload":{"type":"task_started","model_context_window":272000}})" "\n";
        for (int i = 0; bytes.size() < kRolloutBytes; ++i) {
            const QByteArray time = "2026-12-16T10:" + QByteArray::number(10 + i % 50) + ":00.000Z";
            if (i % 10 == 9) {
                bytes += R"({"timestamp":")" + time + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
                    + QByteArray::number(i * 31) + R"(,"output_tokens":)" + QByteArray::number(i) + "}}}}\n";
            } else {
                bytes += R"({"timestamp":")" + time + R"(","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")"
                    + prose(random, length(random), true) + "\"}]}}\n";
            }
        }
        r->path = r->folder.path() + QStringLiteral("/rollout-2026-12-16T10-00-00-019b2c6e.jsonl");
        writeFile(r->path, bytes);
        r->size = bytes.size();
        return r;
    }();
    return *made;
}

void BM_CodexRolloutLifecycleScan(benchmark::State& state)
{
    const Rollout& r = rollout();
    for (auto _ : state) {
        auto lifecycle = codex_rollout_lifecycle::lastLifecycle(r.path);
        if (lifecycle != CodexRolloutLifecycle::active)
            state.SkipWithError("the scan did not find the task event");
        benchmark::DoNotOptimize(lifecycle);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * r.size);
}

// The baseline: the same file read from its end in windows of 256 KiB and split into lines.
void BM_CodexRolloutReadLines(benchmark::State& state)
{
    const Rollout& r = rollout();
    constexpr qint64 kWindow = 262'144;
    std::vector<char> buffer(kWindow);
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(r.path).constData(), O_RDONLY | O_CLOEXEC);
        std::size_t lines = 0;
        for (qint64 end = r.size; end > 0;) {
            const qint64 start = std::max<qint64>(0, end - kWindow);
            const ssize_t got = ::pread(fd, buffer.data(), std::size_t(end - start), start);
            if (got <= 0)
                break;
            for (const char* p = buffer.data(); (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + got - p)));
                 ++p)
                ++lines;
            end = start;
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * r.size);
}

BENCHMARK(BM_CodexRolloutLifecycleScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodexRolloutReadLines)->Unit(benchmark::kMillisecond);

} // namespace codex_rollout_benchmark
} // namespace velmora::bench
