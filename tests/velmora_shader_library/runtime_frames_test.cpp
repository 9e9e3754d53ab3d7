// Real frames through the renderer's living parts: a static compute kernel that writes a storage
// texture from a data buffer filled by a resize rule, and a pointer driver that moves a uniform.

#include "velmora_shader_library/library_renderer/library_renderer.h"

#include "tests/velmora_shader_library/gpu_test_support.h"
#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace library_renderer;

namespace {

// The kernel fills the 4 x 4 storage texture with red = params[0]; the pass shows texel (0, 0).
const std::string kFillKernel = R"(
@group(0) @binding(0) var field: texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var<storage, read> params: array<f32>;
@compute @workgroup_size(1)
fn fill(@builtin(global_invocation_id) id: vec3u) {
    textureStore(field, vec2i(i32(id.x), i32(id.y)), vec4f(params[0], 0.0, 1.0, 1.0));
}
)";

// Every pixel gets the same texel, so looking at one pixel is enough. textureLoad takes no
// sampler, which keeps filtering from mixing in neighbouring texels. The wave bundle uses this
// pass as well and binds its own texture under the name field.
const std::string kShowField = R"(
@group(0) @binding(0) var field: texture_2d<f32>;
@fragment
fn main(input: VmLibraryVertex) -> @location(0) vec4f {
    return textureLoad(field, vec2i(0, 0), 0);
}
)";

// Builds a bundle in which a value travels from the frame width to the screen: the resize rule
// writes width / 8 into params, the kernel copies it to the texture, and the pass displays it. The
// phase is a parameter so that a test can ask for a schedule that must be refused.
BundleFiles compute_bundle(const std::string& phase = "before-rtt") {
    shader_fixture::Options options;
    options.wgsl = kShowField;
    options.bindings =
        R"([{"group":0,"binding":0,"addressSpace":"handle","name":"field","type":"texture_2d<f32>","resource":{"kind":"texture","key":"field"}}])";
    // The text starts with a comma because it is appended to members already in the manifest. The
    // names have to agree across sections: fill.wgsl in the kernel, the program and the file map,
    // and params in the buffer, the binding and the resize rule. Dispatching 4 x 4 groups of size
    // 1 covers the 4 x 4 texture exactly.
    options.extra =
        R"(,"textures":[{"key":"field","initialization":"zero","width":4,"height":4,"format":"rgba8unorm","storage":true}],)"
        R"("buffers":[{"key":"params","file":"params.bin","kind":"storage","byteLength":16}],)"
        R"("computeKernels":[{"kind":"static","file":"fill.wgsl","entry":"fill","workgroups":[4,4,1],"bindings":[)"
        R"({"group":0,"binding":0,"addressSpace":"handle","name":"field","type":"texture_storage_2d<rgba8unorm, write>","resource":{"kind":"storageTexture","key":"field"}},)"
        R"({"group":0,"binding":1,"addressSpace":"storage","name":"params","type":"array<f32>","resource":{"kind":"storage","key":"params"}}]}],)"
        R"("runtime":{"computePrograms":[{"kernels":["fill.wgsl"],"phase":")" + phase + R"("}],)"
        R"("resize":[{"bufferKey":"params","offset":0,"semantic":"width","divisor":8}]})";
    BundleFiles files = shader_fixture::files(options);
    files["fill.wgsl"] = kFillKernel;
    // The size has to match byteLength 16, that is four f32 values. They start as zero, so any red
    // in the frame proves that the resize rule wrote params[0].
    files["params.bin"] = std::string(16, '\0');
    return files;
}

// Pixels are in RGBA order, so byte 0 is the red of the first pixel.
int red(const Pixels& pixels) { return pixels.at(0); }

}  // namespace

// The kernel writes its storage texture write-only, which baseline WebGPU allows: it runs on
// every adapter, Mesa's llvmpipe behind GL ES included.
TEST(RuntimeFramesTest, StaticKernelRunsBeforeThePassesWithResizedValues)
{
    REQUIRE_GPU();
    auto built = LibraryRenderer::from_files(compute_bundle());
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    ASSERT_EQ(renderer.compute_programs.size(), 1u);

    auto small = renderer.render_rgba8(4, 4, 0.0);
    ASSERT_TRUE(small.ok()) << small.error();
    // Half of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one.
    EXPECT_LE(std::abs(red(small.value()) - 128), 1);  // width 4 / 8
    EXPECT_EQ(renderer.completed_frames, 10u);          // warm-up at a new size

    // Only the width changes, from 4 to 8. Both the buffer value and the warm-up must react to
    // that alone.
    auto wide = renderer.render_rgba8(8, 4, 0.1);
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_EQ(red(wide.value()), 255);  // width 8 / 8
    EXPECT_EQ(renderer.completed_frames, 20u);
    ASSERT_TRUE(renderer.render_rgba8(8, 4, 0.2).ok());
    // The size is the same as before, so this call adds one frame instead of ten.
    EXPECT_EQ(renderer.completed_frames, 21u);

    // The phase is checked while the bundle is being built, so an unsupported schedule fails
    // before a frame can be drawn.
    auto refused = LibraryRenderer::from_files(compute_bundle("after-rtt"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "static compute schedule must preserve vendor before-rtt phase");
}

// Only a static kernel that reads a storage texture needs the adapter's own storage access.
TEST(RuntimeFramesTest, StorageAccessFollowsTheStaticKernelsBindings)
{
    // Sets only the kind and the binding types; everything else keeps its defaults, so the
    // expected results rest on these two inputs.
    auto kernel = [](std::string kind, std::vector<std::string> types) {
        ComputeSpec spec;
        spec.kind = std::move(kind);
        for (std::string& type : types) {
            Binding binding;
            binding.type = std::move(type);
            spec.bindings.push_back(binding);
        }
        return spec;
    };
    struct Case {
        std::vector<ComputeSpec> kernels;
        StorageAccess expected;
    };
    // Kernels that are not static are ignored, even with read_write access. A static kernel with
    // write access gives Wanted, and read or read_write gives Required. The strongest need among
    // the kernels wins, whatever their order, as the row with two static kernels shows. One row
    // omits the space before write, because the access mode must be recognised with or without it.
    const std::vector<Case> cases = {
        {{}, StorageAccess::None},
        {{kernel("wave", {"texture_storage_2d<rgba16float, read_write>"})}, StorageAccess::None},
        {{kernel("static", {"texture_storage_2d<rgba16float, write>", "array<vec4f>", "texture_2d<f32>"})},
         StorageAccess::Wanted},
        {{kernel("static", {"texture_storage_2d<rgba32float,write>"})}, StorageAccess::Wanted},
        {{kernel("static", {"array<f32>"}), kernel("static", {"texture_storage_2d<rgba16float, read_write>"})},
         StorageAccess::Required},
        {{kernel("static", {"texture_storage_2d<r32float, read>"})}, StorageAccess::Required},
    };
    // The index is printed because the rows have no name of their own.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(needs_vendor_storage_access(cases[i].kernels), cases[i].expected) << "case " << i;
}

// The driver writes a vec2f at uniform offset 48, and red shows its x. Its config has no
// smoothing, so one frame after the pointer moves the new position is already visible.
TEST(RuntimeFramesTest, PointerDriverMovesItsUniform)
{
    shader_fixture::Options options;
    options.wgsl = shader_fixture::kUniformPass;
    options.bindings = "[" + shader_fixture::kUniformBinding + "]";
    options.extra =
        R"(,"runtime":{"drivers":[{"kind":"mouse-position","type":"vec2f","offset":48,"nodeId":"glow","prop":"at",)"
        R"("config":{"type":"mouse-position","originX":0.5,"originY":0.5}}]})";
    auto built = LibraryRenderer::from_files(shader_fixture::files(options));
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();

    // A uniform that the runtime writes cannot also be set by the caller. The next frame shows red
    // from the driver's origin, 0.5, and not from the 1 in the refused call.
    EXPECT_EQ(renderer.set_parameters(R"({"uniforms":{"tint":[1,1,1,1]}})").error(), "uniform tint is runtime managed");
    auto resting = renderer.render_rgba8(2, 2, 0.0);
    ASSERT_TRUE(resting.ok()) << resting.error();
    EXPECT_LE(std::abs(red(resting.value()) - 128), 1);

    // The pointer has to be marked active as well as placed. The x of 0.25 then gives 0.25 x 255,
    // or about 64.
    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.25,0.5],"pointerActive":true})").ok());
    auto following = renderer.render_rgba8(2, 2, 0.1);
    ASSERT_TRUE(following.ok()) << following.error();
    EXPECT_LE(std::abs(red(following.value()) - 64), 1);
    EXPECT_TRUE(renderer.pointer_drivers.at(0).engaged);
}

namespace {

// Like the setup of the pointer test, but with smoothing, so the driver has a position and
// velocity that carry over from frame to frame. The extra text goes inside the runtime object
// after the drivers array, so it must be empty or begin with a comma.
shader_fixture::Options driven_options(const std::string& extra_runtime = "") {
    shader_fixture::Options options;
    options.wgsl = shader_fixture::kUniformPass;
    options.bindings = "[" + shader_fixture::kUniformBinding + "]";
    options.extra =
        R"(,"runtime":{"drivers":[{"kind":"mouse-position","type":"vec2f","offset":48,"nodeId":"glow","prop":"at",)"
        R"("config":{"type":"mouse-position","originX":0.5,"originY":0.5,"smoothing":0.8}}])" + extra_runtime + "}";
    return options;
}

}  // namespace

TEST(RuntimeFramesTest, StudioOrbitsWriteTheirPoints)
{
    shader_fixture::Options options;
    options.wgsl = shader_fixture::kUniformPass;
    options.bindings = "[" + shader_fixture::kUniformBinding + "]";
    // With freqX 0 the x coordinate does not depend on time: it stays at 0.5 times the sine of
    // phaseX, which is pi / 2. The four identical orbits make the result independent of which one
    // is written to which offset.
    const std::string orbit = R"({"radiusX":0.5,"radiusY":1,"freqX":0,"freqY":1,"phaseX":1.5707963267948966,"phaseY":0})";
    options.extra = R"(,"runtime":{"hostFrames":[{"kind":"studio-orbits","nodeId":"o","speed":1,"posA":48,"posB":64,)"
                    R"("orbits":[)" + orbit + "," + orbit + "," + orbit + "," + orbit + "]}]}";
    auto built = LibraryRenderer::from_files(shader_fixture::files(options));
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    auto frame = renderer.render_rgba8(2, 2, 0.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_LE(std::abs(red(frame.value()) - 128), 1);  // 0.5 sin(pi/2)
    EXPECT_EQ(renderer.host_frames.at(0).time, 0.0);
    ASSERT_TRUE(renderer.render_rgba8(2, 2, 0.5).ok());
    // The time grows by the step between frames multiplied by the speed: 0.5 s at speed 1.
    EXPECT_EQ(renderer.host_frames.at(0).time, 0.5);
}

// Replacing a running bundle with one of the same content must not restart its motion. The test
// builds up driver and orbit state, swaps in the copy on disk, and compares the state without
// drawing another frame, since a frame would advance it.
TEST(RuntimeFramesTest, ReplacementCarriesDriverAndHostFrameState)
{
    std::random_device seed;
    // The random number keeps test processes running at the same time from sharing a folder.
    auto folder = std::filesystem::temp_directory_path() / ("velmora-runtime-" + std::to_string(seed()));
    const std::string orbit = R"({"radiusX":0,"radiusY":0,"freqX":0,"freqY":0,"phaseX":0,"phaseY":0})";
    // Both positions are at offset 64, clear of the vec2f the driver writes at 48, so the two
    // runtime parts do not overwrite each other.
    const std::string orbits = R"(,"hostFrames":[{"kind":"studio-orbits","nodeId":"o","speed":2,"posA":64,"posB":64,)"
                               R"("orbits":[)" + orbit + "," + orbit + "," + orbit + "," + orbit + "]}]";
    shader_fixture::write_directory(folder, shader_fixture::files(driven_options(orbits)));

    auto built = LibraryRenderer::from_files(shader_fixture::files(driven_options(orbits)));
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.25,0.5],"pointerActive":true})").ok());
    ASSERT_TRUE(renderer.render_rgba8(2, 2, 1.0).ok());
    // Releasing the pointer and drawing one short step leaves the smoothed driver with state worth
    // comparing, instead of a fresh one.
    ASSERT_TRUE(renderer.set_parameters(R"({"pointerActive":false})").ok());
    ASSERT_TRUE(renderer.render_rgba8(2, 2, 1.05).ok());
    // This has to be a copy. A reference would follow the renderer through the replacement and
    // could not serve as the earlier state.
    PointerDriver before = renderer.pointer_drivers.at(0);
    double orbit_time = renderer.host_frames.at(0).time;
    EXPECT_DOUBLE_EQ(orbit_time, 2 * (1.05 - 1.0));  // the first frame has no step

    Outcome replaced = renderer.replace_directory(folder.string());
    // The folder is removed before the result is checked, so a failed replacement does not leave
    // it behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_TRUE(renderer.pointer_drivers.at(0).engaged);
    EXPECT_EQ(renderer.pointer_drivers.at(0).position, before.position);
    EXPECT_EQ(renderer.pointer_drivers.at(0).velocity, before.velocity);
    EXPECT_EQ(renderer.host_frames.at(0).time, orbit_time);
}

namespace {

// Each step adds one to cell 0 of the height history; the gradient shows cell 0 / 10 in red.
const std::string kPropagate = R"(
struct WaveParams { cursorX: f32, cursorY: f32, cursorSpeed: f32, dt: f32, damping: f32, radius: f32, aspect: f32, pad: f32 };
@group(0) @binding(0) var<storage, read> previous: array<f32>;
@group(0) @binding(1) var<storage, read_write> next: array<f32>;
@group(0) @binding(2) var<uniform> params: WaveParams;
@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id: vec3u) {
    if (id.x == 0u && id.y == 0u) {
        next[0] = previous[0] + 1.0 + params.damping * 0.0;
    }
}
)";

// The manifest asks for 8 x 8 groups, more than the 4 x 4 texture needs, so the condition limits
// the writes to existing texels. Dividing by 10 keeps up to ten steps within the range red can
// show.
const std::string kGradient = R"(
@group(0) @binding(0) var<storage, read> heights: array<f32>;
@group(0) @binding(1) var ripples: texture_storage_2d<rgba8unorm, write>;
@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id: vec3u) {
    if (id.x < 4u && id.y < 4u) {
        textureStore(ripples, vec2i(i32(id.x), i32(id.y)), vec4f(heights[0] / 10.0, 0.0, 0.0, 1.0));
    }
}
)";

// Builds a bundle with one cursor simulation and two kernels: propagate advances the height buffer
// and gradient turns it into the texture the pass shows. Both kernels get the same list of
// bindings. The state buffer has 128 x 128 cells of 4 bytes, which is the 65536 given as its
// length.
BundleFiles wave_bundle() {
    shader_fixture::Options options;
    options.wgsl = kShowField;
    options.bindings =
        R"([{"group":0,"binding":0,"addressSpace":"handle","name":"field","type":"texture_2d<f32>","resource":{"kind":"texture","key":"ripples"}}])";
    const std::string bindings =
        R"([{"group":0,"binding":0,"addressSpace":"storage","name":"a","type":"array<f32>"},)"
        R"({"group":0,"binding":1,"addressSpace":"storage","name":"b","type":"array<f32>"}])";
    options.extra =
        R"(,"textures":[{"key":"ripples","initialization":"zero","width":4,"height":4,"format":"rgba8unorm","storage":true}],)"
        R"("computeKernels":[{"kind":"propagate","file":"propagate.wgsl","entry":"main","workgroups":[8,8,1],"bindings":)" +
        bindings + R"(},{"kind":"gradient","file":"gradient.wgsl","entry":"main","workgroups":[8,8,1],"bindings":)" +
        bindings +
        R"(}],"runtime":{"simulations":[{"kind":"cursor-ripples","textureKey":"ripples","resolution":128,"damping":10,)"
        R"("radius":0.05,"radiusScale":1,"speedMax":2,"teleportGuard":0.25,"stateBufferByteLength":65536}]})";
    BundleFiles files = shader_fixture::files(options);
    files["propagate.wgsl"] = kPropagate;
    files["gradient.wgsl"] = kGradient;
    return files;
}

// Replaces the clock the wave simulation reads, so a test can let seconds pass without waiting.
// The installed function refers to this object, so the object must stay where it is; a copy would
// not be the one being read.
struct FakeWaveClock {
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    FakeWaveClock() {
        set_wave_clock([this] { return now; });
    }
    // Without this, the hook would still point at the object after its lifetime ended.
    ~FakeWaveClock() { set_wave_clock(nullptr); }
};

}  // namespace

TEST(RuntimeFramesTest, WaveStepsUntilRestAndWakesOnMotion)
{
    // Declared before the renderer, so it is destroyed after it and the clock stays valid for as
    // long as the renderer exists.
    FakeWaveClock clock;
    auto built = LibraryRenderer::from_files(wave_bundle());
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    ASSERT_EQ(renderer.wave_simulations.size(), 1u);

    auto first = renderer.render_rgba8(4, 4, 0.0);
    ASSERT_TRUE(first.ok()) << first.error();
    // A frame at a new size goes through the warm-up, yet the wave advances only once. A step for
    // each of ten warm-up frames would give 10 / 10, a red of 255.
    EXPECT_LE(std::abs(red(first.value()) - 26), 1);  // one step: 1 / 10
    auto second = renderer.render_rgba8(4, 4, 0.1);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_LE(std::abs(red(second.value()) - 51), 1);  // two steps
    // Each step swaps the two height buffers and flips the parity, so it is 0 after two steps and
    // 1 after three.
    EXPECT_EQ(renderer.wave_simulations[0].parity, 0u);

    clock.now += std::chrono::seconds(6);  // past the 5.64 s settle time of damping 10
    // Render time moves by only 0.1 s here, so it is the wave clock that brings the simulation to
    // rest. The texture keeps its last content, and red stays at 51.
    auto resting = renderer.render_rgba8(4, 4, 0.2);
    ASSERT_TRUE(resting.ok());
    EXPECT_LE(std::abs(red(resting.value()) - 51), 1);
    EXPECT_EQ(renderer.wave_simulations[0].parity, 0u);

    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.5,0.5],"pointerActive":true})").ok());
    ASSERT_TRUE(renderer.render_rgba8(4, 4, 0.3).ok());
    EXPECT_EQ(renderer.wave_simulations[0].parity, 0u);  // the first active frame only sets the previous pointer
    // Moves the pointer by 0.1, less than the teleportGuard of 0.25 in the manifest. pointerActive
    // is left out, so the value from the previous call has to remain in force.
    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.6,0.5]})").ok());
    auto woken = renderer.render_rgba8(4, 4, 0.316);
    ASSERT_TRUE(woken.ok());
    EXPECT_LE(std::abs(red(woken.value()) - 77), 1);  // three steps
    EXPECT_EQ(renderer.wave_simulations[0].parity, 1u);
}

// The texture itself is still declared and bound by the pass; only the simulation's reference to
// it is broken. The build must therefore check that reference on its own.
TEST(RuntimeFramesTest, WaveBuildNeedsItsTexture)
{
    BundleFiles files = wave_bundle();
    std::string& manifest = files["manifest.json"];
    // 22 is the length of the text being replaced, quotes included. If the bundle stops containing
    // it, find returns npos and replace throws, so the test cannot pass with an unchanged
    // manifest.
    manifest.replace(manifest.find(R"("textureKey":"ripples")"), 22, R"("textureKey":"nothing")");
    auto built = LibraryRenderer::from_files(files);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), "wave displacement texture is missing");
}
