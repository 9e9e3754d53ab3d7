// Reading Claude Code transcripts from a generated tree of a few hundred sessions (a few of them
// over 50 MB), against raw Boost.JSON parsing the same head and tail bytes line by line.
#include "bench_support.h"

#include "VelmoraRelay/claude/claude_transcript_session_reader.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace velmora::bench {
namespace claude_transcript_benchmark {

// The first call to tree() writes the generated sessions to disk, and later calls return the same
// tree, so the benchmarks here read identical files. Two of them go through the whole file list,
// once with the session reader and once with plain Boost.JSON, and pass their peak memory baseline
// to reportCommon, which turns the tree's byte totals into throughput and counters. The third
// hands the reader only the root folder and lets it pick the sessions. The tree has to exist
// before a timed loop starts or the memory peak is reset.
constexpr int kSessions = 320;
constexpr int kLargeSessions = 6;
constexpr qint64 kLargeBytes = 52 * 1024 * 1024;

// Even indexes give a user record and odd ones an assistant record, with timestamps one second
// apart. The pieces are joined without escaping, so session, cwd and the prose must already be
// valid inside a JSON string. The line break is left to the caller.
QByteArray recordLine(std::mt19937& random, const QByteArray& session, const QByteArray& cwd, int index)
{
    const QByteArray time = QDateTime::fromSecsSinceEpoch(1'797'000'000 + index, Qt::UTC)
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                                .toUtf8();
    std::uniform_int_distribution<int> length(40, 1600);
    if (index % 2 == 0) {
        return R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":")" + cwd + R"(","sessionId":")"
            + session + R"(","version":"2.1.3","gitBranch":"main","type":"user","message":{"role":"user","content":")"
            + prose(random, length(random), true) + R"("},"uuid":"5b0c)" + QByteArray::number(index)
            + R"(","timestamp":")" + time + R"("})";
    }
    return R"({"parentUuid":"5b0c","isSidechain":false,"userType":"external","cwd":")" + cwd + R"(","sessionId":")"
        + session + R"(","version":"2.1.3","type":"assistant","message":{"id":"msg_01","type":"message",)"
        + R"("role":"assistant","model":"model-large","content":[{"type":"text","text":")"
        + prose(random, length(random), true) + R"("}],"usage":{"input_tokens":12,"output_tokens":)"
        + QByteArray::number(index % 900) + R"(}},"uuid":"7c1d)" + QByteArray::number(index) + R"(","timestamp":")"
        + time + R"("})";
}

struct Tree {
    ScratchFolder folder;
    QList<QString> files;
    // Bytes the readers look at: each file's first and last 128 KiB (all of a shorter file).
    qint64 examinedBytes = 0;
    qint64 totalBytes = 0;
};

const Tree& tree()
{
    // Benchmark functions can be entered several times while the iteration count is settled. The
    // static keeps the large files, at least 6 x 52 = 312 MiB together, from being written again
    // on each entry.
    static const std::unique_ptr<Tree> made = [] {
        auto t = std::make_unique<Tree>();
        // The fixed seed repeats the same sequence of draws in each run, so results stay
        // comparable between runs.
        std::mt19937 random(14);
        std::uniform_int_distribution<int> records(20, 900);
        for (int i = 0; i < kSessions; ++i) {
            const QByteArray session = QStringLiteral("4f2c9a1e-8b7d-4c3a-9e1f-%1").arg(i, 12, 10, QLatin1Char('0')).toLatin1();
            const QByteArray cwd = "/home/dev/projects/service-" + QByteArray::number(i % 40);
            QByteArray bytes;
            const bool large = i < kLargeSessions;
            const int count = records(random);
            // A large session ignores count and grows until it reaches kLargeBytes. The size is
            // tested before a line is added, so the file ends up to one line over the limit.
            for (int r = 0; large ? bytes.size() < kLargeBytes : r < count; ++r)
                bytes += recordLine(random, session, cwd, r) + '\n';
            // Added last, so the summary falls in the tail chunk even when the middle of a long
            // file is not read.
            if (i % 3 == 0)
                bytes += R"({"type":"summary","summary":"Parser work on the )" + prose(random, 40, false) + R"(","leafUuid":"77a1"})" "\n";
            const QString path = t->folder.path() + QStringLiteral("/projects/-home-dev-projects-service-%1/%2.jsonl")
                                                        .arg(i % 40)
                                                        .arg(QString::fromLatin1(session));
            writeFile(path, bytes);
            t->files.append(path);
            t->totalBytes += bytes.size();
            // A 52 MiB session counts as two chunks here, while a file shorter than that counts in
            // full.
            t->examinedBytes += std::min<qint64>(bytes.size(), 2 * ClaudeTranscriptSessionReader::kChunkBytes);
        }
        return t;
    }();
    return *made;
}

void reportCommon(benchmark::State& state, std::int64_t peakBefore)
{
    // Call this after the timed loop, when state.iterations() holds the final count.
    const Tree& t = tree();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * t.examinedBytes);
    state.counters["sessions"] = double(t.files.size());
    state.counters["tree_MB"] = double(t.totalBytes) / 1e6;
    state.counters["peak_kB"] = double(peakResidentBytes() - peakBefore) / 1e3;
}

// Every session of the tree read by the reader (what the walk does for the newest ones).
void BM_ClaudeReadSessions(benchmark::State& state)
{
    const Tree& t = tree();
    const ClaudeTranscriptSessionReader reader(QUrl::fromLocalFile(t.folder.path()), {});
    // Building the tree holds whole sessions in memory, so the peak is reset after tree() has
    // returned; otherwise that build would hide what the reading itself needs.
    resetPeakResident();
    const std::int64_t before = peakResidentBytes();
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString& path : t.files) {
            auto task = reader.readSession(path, 1'797'000'000);
            found += task ? 1 : 0;
            benchmark::DoNotOptimize(task);
        }
    }
    // Without this check, a reader that rejected all the files would show up as a very fast one.
    if (found == 0)
        state.SkipWithError("the reader found no session");
    reportCommon(state, before);
}

// The baseline: the same bytes read and parsed line by line with raw Boost.JSON.
void BM_ClaudeReadSessionsBoost(benchmark::State& state)
{
    const Tree& t = tree();
    resetPeakResident();
    const std::int64_t before = peakResidentBytes();
    const qint64 chunk = ClaudeTranscriptSessionReader::kChunkBytes;
    for (auto _ : state) {
        for (const QString& path : t.files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QList<QByteArray> parts;
            // With 128 KiB chunks, a 300 KiB file gives bytes 0 to 128 KiB and 172 to 300 KiB,
            // leaving out 44 KiB. Files of up to 256 KiB are read whole, so the two parts never
            // overlap.
            if (file.size() <= 2 * chunk) {
                parts.append(file.readAll());
            } else {
                parts.append(file.read(chunk));
                file.seek(file.size() - chunk);
                parts.append(file.read(chunk));
            }
            for (const QByteArray& part : parts) {
                forEachLine(part, [](std::string_view line) {
                    if (line.empty() || qsizetype(line.size()) > ClaudeTranscriptSessionReader::kMaxLineBytes)
                        return;
                    // A chunk edge can cut a record in two. With the error code, parsing such a
                    // fragment yields a null value instead of throwing, and the loop goes on.
                    boost::json::error_code ec;
                    boost::json::value v = boost::json::parse(boost::json::string_view(line.data(), line.size()), ec);
                    benchmark::DoNotOptimize(v);
                });
            }
        }
    }
    reportCommon(state, before);
}

// The whole scan: walk of "projects" and the 24 newest sessions.
void BM_ClaudeRecentSessions(benchmark::State& state)
{
    // Fetched before the loop so that writing the files is not timed. No byte counters are set
    // here, so only the time can be compared with the other two.
    const Tree& t = tree();
    const ClaudeTranscriptSessionReader reader(QUrl::fromLocalFile(t.folder.path()), {});
    for (auto _ : state) {
        auto tasks = reader.recentSessions();
        benchmark::DoNotOptimize(tasks);
    }
}

BENCHMARK(BM_ClaudeReadSessions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeReadSessionsBoost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeRecentSessions)->Unit(benchmark::kMillisecond);

} // namespace claude_transcript_benchmark
} // namespace velmora::bench
