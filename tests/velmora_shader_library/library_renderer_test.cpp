/*
 * Runs LibraryRenderer on small bundles whose shaders give pixels that can be worked out by hand.
 * A test usually makes bundle files with shader_fixture, builds a renderer from them, sets
 * parameters as JSON, renders, and then compares exact bytes, exact error texts and the renderer's
 * own state, such as uniform_bytes, clock_phases and frame_resources. Each test builds its own
 * renderers, so no parameters or clocks pass from one test to another. Tests that need an adapter
 * skip themselves when there is none.
 */
#include "velmora_shader_library/library_renderer/library_renderer.h"

#include "tests/velmora_shader_library/gpu_test_support.h"
#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

using namespace library_renderer;
namespace fs = std::filesystem;

namespace {

// ADD_FAILURE records the error text here because the ASSERT macros cannot be used in a function
// that returns a value.
LibraryRenderer build(const shader_fixture::Options& options = {}) {
    auto built = LibraryRenderer::from_files(shader_fixture::files(options));
    if (!built) ADD_FAILURE() << built.error();
    return std::move(built).value();
}

// Gives "(built)" for a bundle that builds, so one string comparison can expect either an error or
// a success.
std::string build_error(const BundleFiles& files) {
    auto built = LibraryRenderer::from_files(files);
    return built.ok() ? "(built)" : built.error();
}

// Describes one clock: its value is the f32 at byte 64 of the uniform block and its speed the f32
// at byte 68. The renderer keeps the clock's phase under the key "offset:64", which later tests
// look up.
shader_fixture::Options uniform_options() {
    shader_fixture::Options options;
    options.wgsl = shader_fixture::kUniformPass;
    options.bindings = "[" + shader_fixture::kUniformBinding + "]";
    options.clocks = R"([{"type":"f32","nodeId":"","field":"","offset":64,"speed":1.0,"speedOffset":68}])";
    return options;
}

// Copies the four bytes instead of casting the pointer, so alignment and aliasing do not matter.
// The offset is in bytes and must leave four bytes in the image.
float renderer_f32_at(const ByteImage& image, std::size_t offset) {
    float v = 0;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}

// A folder with a random number in its name, removed with all its content at the end of the scope,
// also when an ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("velmora-shader-" + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code reports failure without throwing a filesystem error,
        // which must not leave a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TEST(LibraryRendererTest, UvPassGivesExactBytesAtEveryPixel) {
    REQUIRE_GPU();
    LibraryRenderer renderer = build();
    // With these sizes red is x / 2 + 0.25 and green 7.5 y + 3.75 before rounding, so the fraction
    // is .25 or .75 at each pixel. Other sizes could fall near a half, where GPUs may round
    // differently.
    const std::uint32_t width = 510, height = 34;
    auto frame = renderer.render_rgba8(width, height, 0.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    const Pixels& pixels = frame.value();
    // Must be an ASSERT: the loops below index by width and height and would read past a shorter
    // buffer.
    ASSERT_EQ(pixels.size(), std::size_t(width) * height * 4);
    // uv at a pixel centre is ((x + 0.5) / width, (y + 0.5) / height); with these sizes the scaled
    // values lie a quarter away from every rounding boundary.
    int mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            long r = std::lround((x + 0.5) * 255.0 / width);
            long g = std::lround((y + 0.5) * 255.0 / height);
            if (p[0] != r || p[1] != g || p[2] != 0 || p[3] != 255) {
                // Describes only the first four bad pixels; the full count is checked after the
                // loops.
                if (++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                                  << int(p[2]) << "," << int(p[3]) << " not " << r << "," << g << ",0,255";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Top row first: the first pixel has the smallest v, the last the largest u and v.
    EXPECT_EQ(pixels[1], 4);
    // The last pixel has red 509.5 / 2 = 254.75, rounded to 255, and green 33.5 x 7.5 = 251.25,
    // rounded to 251.
    EXPECT_EQ(pixels[pixels.size() - 4], 255);
    EXPECT_EQ(pixels[pixels.size() - 3], 251);
}

TEST(LibraryRendererTest, RowPitchIsSkippedWhileRowsAreCopied) {
    REQUIRE_GPU();
    // A row takes 4 bytes a pixel, rounded up to a multiple of 256, which WebGPU demands for
    // copies from a texture to a buffer: 64 pixels fill 256 exactly, 65 need 260 and so take 512.
    EXPECT_EQ(readback_row_pitch(1), 256u);
    EXPECT_EQ(readback_row_pitch(64), 256u);
    EXPECT_EQ(readback_row_pitch(65), 512u);
    EXPECT_EQ(readback_row_pitch(300), 1280u);
    EXPECT_EQ(readback_row_pitch(4096), 16384u);

    shader_fixture::Options options;
    options.wgsl = shader_fixture::kPositionPass;
    LibraryRenderer renderer = build(options);
    // Both widths leave padding after each row, 252 bytes for 65 and 80 bytes for 300; padding
    // left in the result would shift every row after the first. Using one renderer for both also
    // checks that its frame resources follow a change of size.
    for (std::uint32_t width : {65u, 300u}) {
        const std::uint32_t height = 9;
        auto frame = renderer.render_rgba8(width, height, 1.0);
        ASSERT_TRUE(frame.ok()) << frame.error();
        ASSERT_EQ(frame.value().size(), std::size_t(width) * height * 4);
        ASSERT_TRUE(renderer.frame_resources);
        EXPECT_EQ(renderer.frame_resources->row_pitch, readback_row_pitch(width));
        int mismatches = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = &frame.value()[(std::size_t(y) * width + x) * 4];
                // Red wraps at 256 and blue counts the wraps, so each column is told apart: x =
                // 299 must give red 43 and blue 1.
                if (p[0] != x % 256 || p[1] != y || p[2] != x / 256 || p[3] != 255) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "width " << width;
    }
}

TEST(LibraryRendererTest, BadWgslFailsTheBuildWithTheGpuText) {
    REQUIRE_GPU();
    shader_fixture::Options broken;
    // The text parses, but a vec4f cannot be made from two scalars, so the error comes from
    // validation of types.
    broken.wgsl = "@fragment fn main() -> @location(0) vec4f { return vec4f(1.0, 2.0); }";
    std::string error = build_error(shader_fixture::files(broken));
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The text after the prefix comes from the GPU library, so only its presence is checked.
    EXPECT_EQ(error.rfind("shader bundle GPU validation: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("shader bundle GPU validation: ").size());

    shader_fixture::Options no_entry;
    // The shader itself is valid here; the manifest asks for an entry point it does not have, and
    // the message must name it.
    no_entry.entry = "absent";
    error = build_error(shader_fixture::files(no_entry));
    EXPECT_EQ(error.rfind("shader bundle GPU validation: ", 0), 0u) << error;
    EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

TEST(LibraryRendererTest, BuildFailuresOfPassesSamplersAndTextures) {
    REQUIRE_GPU();
    BundleFiles files = shader_fixture::files();
    // The two bytes open a three-byte character that never ends. The nine ASCII bytes before them
    // give index 9.
    files["pass-0.wgsl"] = "fn a() {}\xE2\x82";
    EXPECT_EQ(build_error(files), "incomplete utf-8 byte sequence from index 9");
    // C3 calls for a continuation byte and "(" is not one, so the bad sequence is 1 byte long and
    // starts after "ok", at index 2.
    files["pass-0.wgsl"] = "ok\xC3(";
    EXPECT_EQ(build_error(files), "invalid utf-8 sequence of 1 bytes from index 2");
    // The first three bytes are a correct start of a four-byte character and the fourth breaks it,
    // hence a length of 3.
    files["pass-0.wgsl"] = "\xF0\x9F\x98(";
    EXPECT_EQ(build_error(files), "invalid utf-8 sequence of 3 bytes from index 0");
    // The manifest still names the file, so its absence is found while the passes are read.
    files.erase("pass-0.wgsl");
    EXPECT_EQ(build_error(files), "missing bundle resource pass-0.wgsl");

    // Here extra is raw JSON added to the manifest, so it begins with a comma. The files in more
    // are merged in by name; merge keeps the fixture's own file where a name is already taken.
    auto with = [](std::string extra, BundleFiles more = {}) {
        shader_fixture::Options options;
        options.extra = std::move(extra);
        BundleFiles files = shader_fixture::files(options);
        files.merge(more);
        return build_error(files);
    };
    // The expected error is about sampler a, although b comes first in the text and spells its
    // filter "Linear".
    EXPECT_EQ(with(R"(,"samplers":{"b":{"magFilter":"Linear","minFilter":"linear","addressModeU":"repeat","addressModeV":"repeat"},)"
                   R"("a":{"magFilter":"linear","minFilter":"linear","addressModeU":"wrap","addressModeV":"repeat"}})"),
              "unsupported sampler address wrap");
    EXPECT_EQ(with(R"(,"textures":[{"key":"t","width":4097,"height":1,"format":"rgba8unorm","initialization":"zero"}])"),
              "external texture dimensions unsupported");
    EXPECT_EQ(with(R"(,"textures":[{"key":"t","width":4,"height":4,"format":"bgra8unorm","initialization":"zero"}])"),
              "unsupported texture format bgra8unorm");
    // A null file counts as no bytes, and without "initialization":"zero" the texture has no
    // defined content.
    EXPECT_EQ(with(R"(,"textures":[{"key":"t","file":null,"width":4,"height":4,"format":"rgba8unorm"}])"),
              "texture needs bytes or explicit zero initialization");
    // An rgba16float texel takes 8 bytes, so 64 x 64 needs 32768; one byte less is refused here,
    // and the exact length builds in the next check.
    EXPECT_EQ(with(R"(,"textures":[{"key":"t","file":"t.bin","width":64,"height":64,"format":"rgba16float"}])",
                   {{"t.bin", std::string(32767, '\0')}}),
              "texture t byte length mismatch");
    EXPECT_EQ(with(R"(,"textures":[{"key":"t","file":"t.bin","width":64,"height":64,"format":"rgba16float"}])",
                   {{"t.bin", std::string(32768, '\0')}}),
              "(built)");
}

TEST(LibraryRendererTest, AfterTheBuildNothingHasRunYet) {
    REQUIRE_GPU();
    LibraryRenderer renderer = build();
    EXPECT_EQ(renderer.completed_frames, 0u);
    // Targets and bind groups depend on the frame size, so they do not exist until a frame is
    // rendered.
    EXPECT_FALSE(renderer.frame_resources);
    EXPECT_EQ(renderer.pointer, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_FALSE(renderer.pointer_active);
    // Empty, not zero: time 0 is a valid frame time and must stay distinct from "no frame yet".
    EXPECT_FALSE(renderer.last_frame_time);
    EXPECT_EQ(renderer.passes.size(), 1u);
    EXPECT_NE(renderer.gpu->adapter.backend, "Metal");
    EXPECT_NE(renderer.gpu->adapter.backend, "Null");
}

namespace {

// The file names of the Vulkan drivers (the loader's installable client drivers) this process maps.
std::vector<std::string> mappedVulkanDrivers() {
    std::vector<std::string> drivers;
    // On Linux this file lists the process's mappings, with the path of a mapped file at the end
    // of the line. Where it cannot be opened, the loop does not run and the list stays empty.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.rfind('/');
        // Compares the ten characters "libvulkan_" after the last slash. The underscore leaves out
        // the loader itself, libvulkan.so.1, and lines without a path have no slash.
        if (slash == std::string::npos || line.compare(slash + 1, 10, "libvulkan_") != 0) continue;
        std::string name = line.substr(slash + 1);
        // One library is usually mapped in several pieces, each with its own line, so a name is
        // added only once.
        if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) drivers.push_back(name);
    }
    return drivers;
}

}  // namespace

// Finding the adapter may look at backends that offer none (Vulkan without a usable driver, on a
// machine that draws with llvmpipe through OpenGL ES): a renderer on another backend keeps none of
// what they loaded, such as the Vulkan drivers of every GPU maker installed.
TEST(LibraryRendererTest, ARendererKeepsNoBackendItDoesNotDrawWith) {
    REQUIRE_GPU();
    // The renderer stays alive during the check, which is therefore about what a working renderer
    // holds. The mappings belong to the whole process, so drivers left by the adapter probe in
    // REQUIRE_GPU or by earlier tests would show too.
    LibraryRenderer renderer = build();
    ASSERT_TRUE(renderer.gpu);
    if (renderer.gpu->adapter.backend == "Vulkan")
        GTEST_SKIP() << "the renderer draws with Vulkan here: its drivers are in use";
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // drivers' names.
    EXPECT_EQ(mappedVulkanDrivers(), std::vector<std::string>()) << "backend " << renderer.gpu->adapter.backend;
}

TEST(LibraryRendererTest, UniformsSystemBlockAndClocksReachTheShader) {
    REQUIRE_GPU();
    LibraryRenderer renderer = build(uniform_options());
    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.2,0.7],"pointerActive":true,"uniforms":{"tint":[0.6,0,0,1]}})").ok());
    // As bytes the four channels are 0.6 x 255 = 153, 0.2 x 255 = 51 twice, and 0.02 x 255 = 5.1,
    // stored as 5.
    auto frame = renderer.render_rgba8(4, 2, 2.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // red = tint.r 0.6, green = time / 10, blue = pointer.x, alpha = clock value (2 x 1) / 100.
    EXPECT_EQ(std::vector<int>(frame.value().begin(), frame.value().begin() + 4), (std::vector<int>{153, 51, 51, 5}));
    // uniform_bytes is the renderer's own copy of the block, so these checks find a wrong offset
    // even where the shader does not show the field.
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 0), 2.0f);
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 4), 2.0f);  // aspect 4 / 2
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 8), 1.0f);
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 16), 4.0f);
    // No logicalSize has been set yet, so the logical height at byte 28 is the frame's 2 pixels;
    // once it is set, the width at byte 24 becomes 100.
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 28), 2.0f);  // logical size follows the pixel size
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 36), 0.7f);  // pointer y unflipped
    EXPECT_EQ(renderer.completed_frames, 1u);
    EXPECT_EQ(renderer.last_frame_time, 2.0);

    // Speed 1 -> 3 after the frame at t = 2: the phase becomes 2 - 6 = -4, so t = 3 shows 5.
    ASSERT_TRUE(renderer.set_parameters(R"({"uniforms":{"speed":3},"logicalSize":[100,50]})").ok());
    // The clock shows phase + speed x time. The phase is corrected as soon as the speed is set,
    // using the time of the last frame: -4 + 3 x 2 is still 2, so the animation does not jump.
    EXPECT_EQ(renderer.clock_phases.at("offset:64"), -4.0);
    frame = renderer.render_rgba8(4, 2, 3.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 64), 5.0f);
    EXPECT_EQ(frame.value()[3], 13);  // 0.05 x 255
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 24), 100.0f);
}

TEST(LibraryRendererTest, ParametersAreAllOrNothing) {
    REQUIRE_GPU();
    LibraryRenderer renderer = build(uniform_options());
    struct Row {
        const char* parameters;
        const char* error;
    };
    // The last row matters most: its pointer and speed are valid and only the tint has the wrong
    // length, yet neither of the valid values may be applied.
    const Row rows[] = {
        {"[]", "parameters must be an object"},
        {R"({"pointer":[0.1,0.1],"speed":1})", "unknown parameter field"},
        {R"({"pointer":[0.5]})", "pointer needs two normalized coordinates"},
        {R"({"pointer":[1.0000001,0]})", "pointer coordinates must be finite in 0..1"},
        {R"({"pointer":["0.5",0]})", "pointer coordinates must be finite in 0..1"},
        {R"({"logicalSize":[0,100]})", "logical dimensions must be in 0..16384"},
        {R"({"logicalSize":[-1,100]})", "logical dimensions must be in 0..16384"},
        {R"({"logicalSize":[16385,1]})", "logical dimensions must be in 0..16384"},
        {R"({"logicalSize":["1",1]})", "logical dimensions must be in 0..16384"},
        {R"({"logicalSize":[1]})", "logicalSize needs two dimensions"},
        {R"({"pointerActive":1})", "pointerActive must be bool"},
        {R"({"uniforms":[]})", "uniforms must be an object"},
        {R"({"uniforms":{"_sys.time":1}})", "uniform _sys.time is runtime managed"},
        {R"({"uniforms":{"anim":1}})", "uniform anim is runtime managed"},
        {R"({"uniforms":{"nothing":1}})", "unknown uniform path nothing"},
        {R"({"pointer":[0.1,0.9],"uniforms":{"speed":2,"tint":[1,2]}})", "uniform vector has wrong length"},
    };
    for (const Row& row : rows) {
        // The copy is taken anew for each row, while pointer and logical size are compared with
        // their defaults, so a value that slipped through in one row also fails the rows after it.
        ByteImage before = renderer.uniform_bytes;
        Outcome applied = renderer.set_parameters(row.parameters);
        EXPECT_EQ(applied.ok() ? "(applied)" : applied.error(), row.error) << row.parameters;
        EXPECT_EQ(renderer.uniform_bytes, before) << row.parameters;
        EXPECT_EQ(renderer.pointer, (std::array<float, 2>{0.5f, 0.5f})) << row.parameters;
        EXPECT_FALSE(renderer.logical_size) << row.parameters;
    }
    EXPECT_TRUE(renderer.set_parameters("{}").ok());
    // The accepted limits: 0 and 1 are both valid pointer coordinates, and 16384 is a valid
    // logical size although 0 is not.
    EXPECT_TRUE(renderer.set_parameters(R"({"pointer":[0,1],"logicalSize":[16384,1]})").ok());
    EXPECT_EQ(renderer.pointer_precise, (std::array<double, 2>{0.0, 1.0}));
    // JSON that cannot be parsed must come back as a failed Outcome, like the other errors, and
    // not as an exception.
    EXPECT_FALSE(renderer.set_parameters("{").ok());
}

TEST(LibraryRendererTest, FrameArgumentsAreChecked) {
    REQUIRE_GPU();
    LibraryRenderer renderer = build();
    // Covers a frame of 4096 x 257 = 1,052,672 pixels, a zero width, and a width of 4097 that is
    // refused even at height 1.
    for (auto [w, h] : {std::pair{4096u, 257u}, {0u, 10u}, {4097u, 1u}})
        EXPECT_EQ(renderer.render_rgba8(w, h, 0).error(), kFrameSizeError);
    // NaN is false in every ordered comparison, so a range test written as "below 0 or above the
    // limit" would let it through.
    for (double t : {double(NAN), double(INFINITY), -double(INFINITY), -0.001, 1000000.5})
        EXPECT_EQ(renderer.render_rgba8(2, 2, t).error(), kAppTimeError);
    // With both arguments wrong the size is reported, which fixes the order of the checks.
    EXPECT_EQ(renderer.render_rgba8(0, 0, NAN).error(), kFrameSizeError);
    EXPECT_TRUE(renderer.render_rgba8(2, 2, 1000000.0).ok());
    // Negative zero compares equal to zero and is therefore a valid time; the limit of 1000000
    // itself is valid too.
    EXPECT_TRUE(renderer.render_rgba8(2, 2, -0.0).ok());
    // Only the two successful calls count; refused ones leave the number alone.
    EXPECT_EQ(renderer.completed_frames, 2u);
}

TEST(LibraryRendererTest, BindingFailuresKeepThePreviousResourcesAndTheScopesBalanced) {
    REQUIRE_GPU();
    shader_fixture::Options options;
    options.bindings = R"([{"group":0,"binding":0,"addressSpace":"handle","name":"img","type":"texture_2d<f32>"}])";
    // The shader and the manifest agree on the binding, but the bundle has no texture named img.
    // The build accepts this, and the error appears only when the first frame resolves its
    // bindings.
    options.wgsl = "@group(0) @binding(0) var img: texture_2d<f32>;\n" + shader_fixture::kUvPass;
    LibraryRenderer renderer = build(options);
    EXPECT_EQ(renderer.render_rgba8(2, 2, 0).error(), "missing texture binding img");
    // A failure halfway must not leave partly made resources behind for the next frame to use.
    EXPECT_FALSE(renderer.frame_resources);

    shader_fixture::Options storage;
    storage.bindings = R"([{"group":1,"binding":0,"addressSpace":"storage","name":"data","type":"array<f32>"}])";
    LibraryRenderer other = build(storage);
    EXPECT_EQ(other.render_rgba8(2, 2, 0).error(), "unsupported binding data: array<f32>");

    // A uniform binding at another group or binding number is refused.
    shader_fixture::Options misplaced;
    misplaced.bindings = R"([{"group":1,"binding":2,"addressSpace":"uniform","name":"u","type":"Uniforms"}])";
    LibraryRenderer third = build(misplaced);
    EXPECT_EQ(third.render_rgba8(2, 2, 0).error(), "unsupported binding resource uniform:u");

    // A binding the shader does not declare is a GPU validation error of the bind group.
    shader_fixture::Options undeclared;
    // The manifest lists the uniform block while the fixture's default shader does not use it, so
    // the bind group does not match the pipeline's layout.
    undeclared.bindings = "[" + shader_fixture::kUniformBinding + "]";
    LibraryRenderer fourth = build(undeclared);
    std::string error = fourth.render_rgba8(2, 2, 0).error();
    EXPECT_EQ(error.rfind("bundle resource bindings: ", 0), 0u) << error;

    // Every scope that was opened was closed: an outer scope sees nothing of the inner errors.
    ValidationScope outer(*fourth.gpu);
    {
        // Error scopes form a stack and an error goes to the innermost one. This scope is never
        // popped by hand, so its destructor has to do it.
        ValidationScope inner(*fourth.gpu);
        webgpu::BufferDescriptor descriptor;
        // Only the size is set. WebGPU refuses a buffer without any usage, which gives the inner
        // scope an error to catch.
        descriptor.size = 4;
        fourth.gpu->api->bufferRelease(fourth.gpu->api->deviceCreateBuffer(fourth.gpu->device.get(), &descriptor));
    }
    // Had an earlier failure left a scope open or closed one too many, or had the inner scope let
    // its error through, this result could differ.
    EXPECT_EQ(outer.pop(), std::nullopt);
}

TEST(LibraryRendererTest, ReplacementContinuesTheClocksOrKeepsTheOldRenderer) {
    REQUIRE_GPU();
    // Declared before the renderer, so the folder is removed only after the renderer is gone.
    TempFolder folder;
    fs::path first = folder.path() / "first";
    shader_fixture::write_directory(first, shader_fixture::files(uniform_options()));
    auto built = LibraryRenderer::from_directory(first.string());
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    ASSERT_TRUE(renderer.set_parameters(R"({"pointer":[0.25,0.75]})").ok());
    // Gives the renderer a last frame time, which the clocks need in order to continue across a
    // replacement.
    ASSERT_TRUE(renderer.render_rgba8(2, 2, 10.0).ok());

    // A bundle that fails to build leaves everything as it was.
    fs::path broken = folder.path() / "broken";
    shader_fixture::Options bad = uniform_options();
    bad.wgsl = "not wgsl";
    shader_fixture::write_directory(broken, shader_fixture::files(bad));
    Outcome failed_replace = renderer.replace_directory(broken.string());
    EXPECT_EQ(failed_replace.error().rfind("shader bundle GPU validation: ", 0), 0u) << failed_replace.error();
    EXPECT_EQ(renderer.completed_frames, 1u);
    // The old shader must still draw after the failed replacement. This frame also moves the last
    // frame time to 10.5, on which the phases below depend.
    EXPECT_TRUE(renderer.render_rgba8(2, 2, 10.5).ok());

    // Speed 1 -> 2 between the bundles after t = 10.5: phase 10.5 - 21, the value at 10.5 stays.
    fs::path faster = folder.path() / "faster";
    BundleFiles files = shader_fixture::files(uniform_options());
    float two = 2.0f;
    // Byte 68 holds the clock's speed, so the new bundle differs from the first only in running
    // twice as fast.
    std::memcpy(files["uniforms.bin"].data() + 68, &two, 4);
    shader_fixture::write_directory(faster, files);
    ASSERT_TRUE(renderer.replace_directory(faster.string()).ok());
    // A successful replacement starts the frame count and the frame resources afresh, but carries
    // over the pointer and the clocks.
    EXPECT_EQ(renderer.completed_frames, 0u);
    EXPECT_FALSE(renderer.frame_resources);
    EXPECT_EQ(renderer.clock_phases.at("offset:64"), -10.5);
    EXPECT_EQ(renderer.pointer, (std::array<float, 2>{0.25f, 0.75f}));
    ASSERT_TRUE(renderer.render_rgba8(2, 2, 10.5).ok());
    // -10.5 + 2 x 10.5 = 10.5, the value the old bundle showed at the same time.
    EXPECT_EQ(renderer_f32_at(renderer.uniform_bytes, 64), 10.5f);

    // The same bundle again keeps the phase.
    ASSERT_TRUE(renderer.replace_directory(faster.string()).ok());
    // With speed 2 on both sides the correction is 10.5 x (2 - 2) = 0. A phase reset on each load
    // would make the animation jump here.
    EXPECT_EQ(renderer.clock_phases.at("offset:64"), -10.5);
}

// Does not skip without an adapter, so an unknown identifier has to be refused before a GPU is
// needed.
TEST(LibraryRendererTest, UnknownCatalogEffect) {
    auto built = LibraryRenderer::from_catalog("Aurora");
    EXPECT_EQ(built.ok() ? "(built)" : built.error(), "unknown shader library effect ID Aurora");
}

TEST(LibraryRendererTest, LaterPassesReadEarlierTargetsAndTexturesThroughTheirBindGroups) {
    REQUIRE_GPU();
    // textureLoad reads single texels without a sampler, so no filtering blurs the values. The
    // remainder by 2 repeats the small noise texture over the frame.
    const std::string final_pass = R"(
@group(0) @binding(0) var prev: texture_2d<f32>;
@group(1) @binding(0) var noise: texture_2d<f32>;
@fragment
fn main(@builtin(position) position: vec4f) -> @location(0) vec4f {
    let here = vec2u(u32(position.x), u32(position.y));
    let a = textureLoad(prev, here, 0);
    let n = textureLoad(noise, here % vec2u(2u, 2u), 0);
    return vec4f(a.r, a.g, n.r, n.a);
}
)";
    // The two ways to name a texture are both used: prev has an explicit resource that points to
    // rtt_0, while noise has none and is found by its own name.
    const std::string manifest =
        std::string(R"({"artifactVersion":1,"flipY":false,"finalColorEncoding":"sRGB OETF already applied in WGSL",)") +
        R"("uniform":{"file":"uniforms.bin","group":0,"binding":0,"byteLength":80,"layout":)" +
        shader_fixture::kUniformLayout +
        R"(},"textures":[{"key":"noise","file":"noise.bin","width":2,"height":2,"format":"rgba8unorm"}],)"
        R"("passes":[{"file":"uv.wgsl","target":"rtt_0","format":"rgba16float","entry":"main","reads":[],"bindings":[]},)"
        R"({"file":"final.wgsl","target":"final","format":"rgba8unorm","entry":"main","reads":["rtt_0","noise"],"bindings":[)"
        R"({"group":0,"binding":0,"addressSpace":"handle","name":"prev","type":"texture_2d<f32>","resource":{"kind":"texture","key":"rtt_0"}},)"
        R"({"group":1,"binding":0,"addressSpace":"handle","name":"noise","type":"texture_2d<f32>"}]}]})";
    // A list of characters, because a string literal would end at the first zero byte. The red and
    // alpha values all differ, so swapped rows, columns or channels would show.
    const std::string noise = {10, 0, 0, 20, 30, 0, 0, 40, 50, 0, 0, 60, 70, 0, 0, 80};
    BundleFiles files{{"manifest.json", manifest},
                      {"uniforms.bin", shader_fixture::uniform_bytes()},
                      {"uv.wgsl", shader_fixture::kUvPass},
                      {"final.wgsl", final_pass},
                      {"noise.bin", noise}};
    auto built = LibraryRenderer::from_files(files);
    ASSERT_TRUE(built.ok()) << built.error();
    LibraryRenderer renderer = std::move(built).value();
    const std::uint32_t width = 510, height = 34;
    auto frame = renderer.render_rgba8(width, height, 0.0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    ASSERT_EQ(renderer.frame_resources->pass_bind_groups.size(), 2u);
    // The first pass binds nothing and has no groups; the second has one for the earlier target
    // and one for the noise.
    EXPECT_EQ(renderer.frame_resources->pass_bind_groups[0].size(), 0u);
    EXPECT_EQ(renderer.frame_resources->pass_bind_groups[1].size(), 2u);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = &frame.value()[(std::size_t(y) * width + x) * 4];
            // Pixel (1, 1) reads from byte (2 + 1) x 4 = 12, so it expects 70 in blue and 80 in
            // alpha.
            const char* texel = &noise[((y % 2) * 2 + x % 2) * 4];
            // Passing through rgba16float does not disturb the rounding: below 1 its steps are at
            // most 1/2048, about 0.12 of a byte level, within the quarter level these sizes leave
            // free.
            if (p[0] != std::lround((x + 0.5) * 255.0 / width) || p[1] != std::lround((y + 0.5) * 255.0 / height) ||
                p[2] != texel[0] || p[3] != texel[3])
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}
