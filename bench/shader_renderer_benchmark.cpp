// Frames of a 512 x 512 shader bundle (one pass writing its uv coordinates) through the C
// interface: system block and uniform upload, the render pass, the copy into the readback
// buffer, the mapping and the row copy into the caller's pixels. The baseline computes the same
// pixels on the CPU into a buffer of the same size.
#include "velmora_shader_library/shader_library.h"

#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace shader_renderer_benchmark {

constexpr std::uint32_t kSide = 512;

class Bundle {
public:
    Bundle() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("velmora-shader-bench-" + std::to_string(seed()));
        shader_fixture::write_directory(path_, shader_fixture::files());
    }
    ~Bundle() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void BM_ShaderRender512(benchmark::State& state) {
    Bundle bundle;
    std::vector<char> error(65536);
    vm_shader_library_renderer* renderer =
        vm_shader_library_create_directory(bundle.path().c_str(), error.data(), error.size());
    if (!renderer) {
        state.SkipWithError(error.data());
        return;
    }
    std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 4);
    double time = 0;
    // The first frame builds the frame resources; the measured ones reuse them.
    vm_shader_library_render_rgba8(renderer, kSide, kSide, pixels.data(), pixels.size(), nullptr, 0, time);
    for (auto _ : state) {
        time += 1.0 / 60.0;
        if (vm_shader_library_render_rgba8(renderer, kSide, kSide, pixels.data(), pixels.size(), error.data(),
                                           error.size(), time) != 0) {
            state.SkipWithError(error.data());
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    vm_shader_library_destroy(renderer);
}

void BM_ShaderCpuUv512(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        for (std::uint32_t y = 0; y < kSide; ++y) {
            auto g = std::uint8_t(std::lround((y + 0.5f) / kSide * 255.0f));
            std::uint8_t* row = pixels.data() + std::size_t(y) * kSide * 4;
            for (std::uint32_t x = 0; x < kSide; ++x) {
                row[x * 4] = std::uint8_t(std::lround((x + 0.5f) / kSide * 255.0f));
                row[x * 4 + 1] = g;
                row[x * 4 + 2] = 0;
                row[x * 4 + 3] = 255;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ShaderRender512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderCpuUv512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace shader_renderer_benchmark
