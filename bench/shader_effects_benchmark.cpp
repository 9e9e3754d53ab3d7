// One frame of each built-in effect family at 800 x 600 through the renderer (clocks, host
// frames, compute kernels, every pass, the readback), against a frame of the same size whose
// only pass writes one colour: what the effect's own work costs over the renderer's fixed part.
#include "velmora_shader_library/library_renderer/library_renderer.h"

#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace shader_effects_benchmark {

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

void render_frames(benchmark::State& state, library_renderer::ReadResult<library_renderer::LibraryRenderer> built) {
    if (!built.ok()) {
        state.SkipWithError(built.error().c_str());
        return;
    }
    library_renderer::LibraryRenderer renderer = std::move(built).value();
    double time = 1.0;
    // The first frame builds the size's resources and warms up; the measured ones reuse them.
    if (auto first = renderer.render_rgba8(kWidth, kHeight, time); !first.ok()) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    for (auto _ : state) {
        time += 1.0 / 60.0;
        auto frame = renderer.render_rgba8(kWidth, kHeight, time);
        if (!frame.ok()) {
            state.SkipWithError(frame.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(frame.value().data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

const std::string kClearPass = R"(
@fragment
fn main(input: VmLibraryVertex) -> @location(0) vec4f {
    return vec4f(0.1, 0.2, 0.3, 1.0);
}
)";

void BM_EffectClearOnlyFrame(benchmark::State& state) {
    shader_fixture::Options options;
    options.wgsl = kClearPass;
    render_frames(state, library_renderer::LibraryRenderer::from_files(shader_fixture::files(options)));
}

// One member of each family; siblings share their sources and differ only in values.
const std::pair<const char*, const char*> kFamilies[] = {
    {"BM_EffectFrame_GradientGrid", "gradient-grid-1"},     {"BM_EffectFrame_Watercolor", "watercolor-on-paper-1"},
    {"BM_EffectFrame_LavaLamp", "lava-lamp-1"},             {"BM_EffectFrame_DarkAndStormy", "dark-and-stormy-1"},
    {"BM_EffectFrame_ColorStream", "color-stream"},         {"BM_EffectFrame_SoftPrism", "soft-prism"},
    {"BM_EffectFrame_MagnifiedPixels", "magnified-pixels"}, {"BM_EffectFrame_RollingShadows", "rolling-shadows"},
    {"BM_EffectFrame_ToxicBloom", "toxic-bloom"},
};

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("BM_EffectClearOnlyFrame", BM_EffectClearOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const auto& [name, id] : kFamilies) {
        std::string effect = id;
        benchmark::RegisterBenchmark(name, [effect](benchmark::State& state) {
            render_frames(state, library_renderer::LibraryRenderer::from_catalog(effect));
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return true;
}();

} // namespace shader_effects_benchmark
