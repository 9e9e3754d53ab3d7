// The shared JSON layer against raw Boost.JSON on the same generated document.
#include "bench_support.h"

#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <random>

namespace velmora::bench {
namespace json_benchmark {

// About 24 MB of records shaped like agent logs: nested objects, arrays, numbers, and strings that
// are mostly plain with some escapes and non-ASCII text.
const QByteArray& document()
{
    // Built once, on the first call. The fixed seed gives each run of one build the same text, and
    // the later benchmarks share it.
    static const QByteArray text = [] {
        std::mt19937 random(14);
        std::uniform_int_distribution<int> length(8, 600);
        QByteArray out("[");
        // The size is checked before each record, so the text passes 25,165,824 bytes by at most
        // the last record and the closing bracket.
        for (int i = 0; out.size() < 24 * 1024 * 1024; ++i) {
            if (i > 0)
                out.append(',');
            // The text from prose goes between the quotes as it comes, so it must already be
            // escaped as JSON. The minute stays two digits: i = 73 gives 10 + 23 = 33. The ratio
            // moves in exact eighths: i = 3 gives 0.25 + 0.375 = 0.625.
            out.append(R"({"type":"assistant","uuid":"1b4e28ba-2fa1-11d2-883f-)" + QByteArray::number(100000 + i)
                       + R"(","timestamp":"2026-12-16T23:)" + QByteArray::number(10 + i % 50) + R"(:05.123Z",)"
                       + R"("message":{"role":"assistant","model":"model-large","content":[{"type":"text","text":")"
                       + prose(random, length(random), true) + R"("}],"usage":{"input_tokens":)"
                       + QByteArray::number(i * 7 % 100000) + R"(,"output_tokens":)" + QByteArray::number(i % 4096)
                       + R"(,"ratio":)" + QByteArray::number(0.25 + (i % 97) / 8.0) + R"(}},"isSidechain":false,)"
                       + R"("cwd":"/home/dev/projects/relay","tags":["a","b",null,true]})");
        }
        out.append(']');
        return out;
    }();
    return text;
}

const boost::json::value& tree()
{
    // Boost's parse throws on malformed text, so a broken record in the document ends up here as
    // an exception.
    static const boost::json::value value = boost::json::parse(
        boost::json::string_view(document().constData(), std::size_t(document().size())));
    return value;
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    // Both factors are widened before multiplying: 100 passes over 25,165,824 bytes make
    // 2,516,582,400, too many for 32 bits.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_JsonParse(benchmark::State& state)
{
    // Fetched ahead of the loop, so generating the text is not timed.
    const QByteArray& text = document();
    for (auto _ : state) {
        auto parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
    setBytes(state, std::size_t(text.size()));
}

void BM_JsonParseBoost(benchmark::State& state)
{
    const QByteArray& text = document();
    for (auto _ : state) {
        // The tree dies at the end of each pass, so the time covers freeing it as well as building
        // it.
        boost::json::value parsed = boost::json::parse(boost::json::string_view(text.constData(), std::size_t(text.size())));
        benchmark::DoNotOptimize(parsed);
    }
    setBytes(state, std::size_t(text.size()));
}

void BM_JsonWrite(benchmark::State& state)
{
    const boost::json::value& value = tree();
    // The rate counts the bytes written, which can differ from the document's size because numbers
    // and escapes may be spelled differently.
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto written = json::write(value);
        bytes = std::size_t(written->size());
        benchmark::DoNotOptimize(written);
    }
    setBytes(state, bytes);
}

void BM_JsonWriteBoost(benchmark::State& state)
{
    const boost::json::value& value = tree();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string written = boost::json::serialize(value);
        bytes = written.size();
        benchmark::DoNotOptimize(written);
    }
    setBytes(state, bytes);
}

BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseBoost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWriteBoost)->Unit(benchmark::kMillisecond);

} // namespace json_benchmark
} // namespace velmora::bench
