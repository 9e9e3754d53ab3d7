/*
 * Drives the C interface of the shader library as a foreign caller would, with raw pointers,
 * capacities and status codes. The tests fix the order in which arguments are checked, the exact
 * messages, and what is left untouched when a call fails. Tests that render open a handle on a
 * bundle directory written by SetUp, and TearDown destroys it before deleting the folder. A caught
 * internal failure makes a handle unusable for anything but destruction, whereas an ordinary
 * refusal leaves it working.
 */
#include "velmora_shader_library/shader_library.h"

#include "velmora_shader_library/library_renderer/json_text.h"
#include "velmora_shader_library/library_renderer/renderer_fault_injection.h"
#include "tests/velmora_shader_library/gpu_test_support.h"
#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The largest error capacity the interface accepts; 65537 is treated as an invalid buffer below.
constexpr std::size_t kErrorCapacity = 65536;

// The expected "uniformLayout" of the fixture bundle.
const std::string kFixtureLayoutJson =
    R"({"count":0,"element":null,"members":{)"
    R"("_sys":{"count":0,"element":null,"members":{)"
    R"("aspect":{"count":0,"element":null,"members":{},"offset":4,"size":4,"stride":0,"type":"f32"},)"
    R"("logicalViewportSize":{"count":0,"element":null,"members":{},"offset":24,"size":8,"stride":0,"type":"vec2f"},)"
    R"("pointer":{"count":0,"element":null,"members":{},"offset":32,"size":8,"stride":0,"type":"vec2f"},)"
    R"("pointerActive":{"count":0,"element":null,"members":{},"offset":8,"size":4,"stride":0,"type":"f32"},)"
    R"("time":{"count":0,"element":null,"members":{},"offset":0,"size":4,"stride":0,"type":"f32"},)"
    R"("viewportSize":{"count":0,"element":null,"members":{},"offset":16,"size":8,"stride":0,"type":"vec2f"}},)"
    R"("offset":0,"size":48,"stride":0,"type":"struct"},)"
    R"("anim":{"count":0,"element":null,"members":{},"offset":64,"size":4,"stride":0,"type":"f32"},)"
    R"("speed":{"count":0,"element":null,"members":{},"offset":68,"size":4,"stride":0,"type":"f32"},)"
    R"("tint":{"count":0,"element":null,"members":{},"offset":48,"size":16,"stride":0,"type":"vec4f"}},)"
    R"("offset":0,"size":80,"stride":0,"type":"struct"})";

// Owns the bundle folder and at most one handle. A test that destroys the handle itself must set
// handle_ to null, or TearDown would destroy it a second time.
class ShaderLibraryInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder_ = fs::temp_directory_path() / ("velmora-shader-c-" + std::to_string(seed()));
        shader_fixture::write_directory(folder_ / "bundle", shader_fixture::files());
    }
    void TearDown() override {
        if (handle_) vm_shader_library_destroy(handle_);
        std::error_code ignored;
        // The error_code overload reports a failed cleanup through `ignored` instead of throwing
        // out of TearDown.
        fs::remove_all(folder_, ignored);
    }
    std::string bundle() const { return (folder_ / "bundle").string(); }
    vm_shader_library_renderer* open() {
        handle_ = vm_shader_library_create_directory(bundle().c_str(), error_.data(), error_.size());
        // ASSERT macros cannot be used in a function that returns a value, so callers check the
        // returned handle for null themselves.
        EXPECT_NE(handle_, nullptr) << error_.data();
        return handle_;
    }
    // Reads up to the first NUL. The buffer starts out filled with 'x', so this is valid only
    // after a call has written a message into it.
    std::string error() const { return error_.data(); }

    fs::path folder_;
    vm_shader_library_renderer* handle_ = nullptr;
    std::vector<char> error_ = std::vector<char>(kErrorCapacity, 'x');
};

}  // namespace

TEST_F(ShaderLibraryInterfaceTest, VersionAndNullArguments) {
    EXPECT_EQ(vm_shader_library_abi_version(), 1u);
    vm_shader_library_destroy(nullptr);
    char e[256];
    EXPECT_EQ(vm_shader_library_create(nullptr, e, sizeof e), nullptr);
    EXPECT_STREQ(e, "JSON input is null");
    EXPECT_EQ(vm_shader_library_create("Aurora", e, sizeof e), nullptr);
    EXPECT_STREQ(e, "unknown shader library effect ID Aurora");
    // With both arguments null the path is reported, not the handle: replace_directory checks its
    // text first. set_parameters below does the opposite and reports the handle.
    EXPECT_EQ(vm_shader_library_replace_directory(nullptr, nullptr, e, sizeof e), -1);
    EXPECT_STREQ(e, "JSON input is null");
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, nullptr, e, sizeof e), -1);
    EXPECT_STREQ(e, "renderer handle is null");
    EXPECT_EQ(vm_shader_library_diagnostics_json(nullptr, nullptr, 0, e, sizeof e), -1);
    EXPECT_STREQ(e, "renderer handle is null");
    std::uint8_t pixels[16];
    EXPECT_EQ(vm_shader_library_render_rgba8(nullptr, 2, 2, pixels, sizeof pixels, e, sizeof e, 0), -1);
    EXPECT_STREQ(e, "renderer handle is null");
    EXPECT_EQ(vm_shader_library_create_directory("/nonexistent/velmora", e, sizeof e), nullptr);
    EXPECT_STREQ(e, "No such file or directory") << "the system's text";
}

TEST_F(ShaderLibraryInterfaceTest, ErrorBuffersOutsideTheirFormsWriteNothing) {
    char e[8] = "kept";
    // Three unusable forms follow: a null pointer with a capacity, a pointer with capacity 0, and
    // a capacity above 65536. The call still returns its own status, but the message is dropped.
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, "{}", nullptr, 16), -1);
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, "{}", e, 0), -1);
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, "{}", e, 65537), -1);
    EXPECT_EQ(vm_shader_library_create(nullptr, e, 0), nullptr);
    EXPECT_STREQ(e, "kept");
    // Null together with 0 is the regular way to ask for no message.
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, "{}", nullptr, 0), -1);

    // One byte has room for the terminator alone, so the message is cut to an empty string.
    char one[1] = {'x'};
    EXPECT_EQ(vm_shader_library_set_parameters(nullptr, "{}", one, 1), -1);
    EXPECT_EQ(one[0], '\0');
    // "unknown shader library effect ID é": a cut inside the two bytes of é drops the whole letter.
    std::vector<char> small(35, 'x');
    // The text before the letter is 33 bytes long. A capacity of 35 leaves 34 after the NUL, so
    // just one of the letter's two bytes would fit.
    EXPECT_EQ(vm_shader_library_create("\xC3\xA9", small.data(), small.size()), nullptr);
    EXPECT_STREQ(small.data(), "unknown shader library effect ID ");
    // 33 + 2 + 1 for the NUL is 36, the smallest capacity that keeps the letter.
    std::vector<char> fits(36, 'x');
    EXPECT_EQ(vm_shader_library_create("\xC3\xA9", fits.data(), fits.size()), nullptr);
    EXPECT_STREQ(fits.data(), "unknown shader library effect ID \xC3\xA9");
}

TEST_F(ShaderLibraryInterfaceTest, TextArgumentsAreBoundedAndUtf8) {
    char e[256];
    std::string long_text(65535, 'a');  // its NUL sits at offset 65535
    EXPECT_EQ(vm_shader_library_create(long_text.c_str(), e, sizeof e), nullptr);
    // The message is cut to 256 bytes, so only its beginning is compared.
    EXPECT_EQ(std::string(e).rfind("unknown shader library effect ID aaa", 0), 0u);
    // The NUL sits at offset 65536, one past the last byte that is searched.
    std::vector<char> unterminated(65536, 'a');
    unterminated.push_back('\0');
    EXPECT_EQ(vm_shader_library_create(unterminated.data(), e, sizeof e), nullptr);
    EXPECT_STREQ(e, "JSON input must terminate within 65536 bytes");
    // 0xFF cannot occur in UTF-8. The handle is null too, yet the status is -2, so the text is
    // validated before the handle.
    EXPECT_EQ(vm_shader_library_replace_directory(nullptr, "\xFF", e, sizeof e), -2);
    EXPECT_STREQ(e, "JSON input must be UTF-8");
}

TEST_F(ShaderLibraryInterfaceTest, RenderArgumentsInTheirOrder) {
    REQUIRE_GPU();
    vm_shader_library_renderer* h = open();
    ASSERT_NE(h, nullptr);
    char e[256];
    // 4,194,304 bytes is the largest frame: 1,048,576 pixels of 4 bytes, for instance 4096 x 256.
    std::vector<std::uint8_t> pixels(4194304);
    struct Row {
        std::uint32_t width, height;
        double time;
        std::uint64_t capacity;
        std::int32_t status;
        const char* message;
    };
    // The rows pin the order dimensions, time, capacity. 0 x 10 with a NaN time reports the
    // dimensions. 4096 x 257 is 1,052,672 pixels, over the limit although both sides are allowed.
    // A capacity of 4,194,305 is refused even for a single pixel, while 15 is valid in itself but
    // short of the 2 * 2 * 4 = 16 bytes needed, hence -3 and not -1. Negative zero and 1,000,000
    // are accepted times.
    const Row rows[] = {
        {4096, 257, 0, 4194304, -1, "frame dimensions must be 1..4096 and at most 1048576 pixels"},
        {0, 10, NAN, 4194304, -1, "frame dimensions must be 1..4096 and at most 1048576 pixels"},
        {4097, 1, 0, 4194304, -1, "frame dimensions must be 1..4096 and at most 1048576 pixels"},
        {2, 2, NAN, 4194304, -1, "app_time_seconds must be finite in 0..1000000"},
        {2, 2, INFINITY, 4194304, -1, "app_time_seconds must be finite in 0..1000000"},
        {2, 2, -0.001, 4194304, -1, "app_time_seconds must be finite in 0..1000000"},
        {2, 2, 1000000.5, 4194304, -1, "app_time_seconds must be finite in 0..1000000"},
        {1, 1, 0, 4194305, -1, "invalid pixel output pointer or capacity"},
        {2, 2, 0, 15, -3, "pixel output requires 16 bytes"},
        {2, 2, 0, 16, 0, ""},
        {2, 2, -0.0, 16, 0, ""},
        {4096, 256, 1000000, 4194304, 0, ""},
    };
    for (const Row& row : rows) {
        std::int32_t status =
            vm_shader_library_render_rgba8(h, row.width, row.height, pixels.data(), row.capacity, e, sizeof e, row.time);
        EXPECT_EQ(status, row.status) << row.width << "x" << row.height << " t " << row.time;
        // Success writes an empty string, so a message from the row before cannot linger.
        EXPECT_STREQ(e, row.message);
    }
    EXPECT_EQ(vm_shader_library_render_rgba8(h, 2, 2, nullptr, 16, e, sizeof e, 0), -1);
    EXPECT_STREQ(e, "invalid pixel output pointer or capacity");

    // Bytes after the frame are untouched; a failed frame writes nothing.
    std::vector<std::uint8_t> marked(20, 0xAB);
    EXPECT_EQ(vm_shader_library_render_rgba8(h, 2, 2, marked.data(), marked.size(), nullptr, 0, 1.0), 0);
    // The 2 x 2 frame fills bytes 0 to 15, and the remaining four must keep their marker. Byte 3
    // is the alpha of the first pixel.
    EXPECT_EQ(std::vector<std::uint8_t>(marked.begin() + 16, marked.end()), std::vector<std::uint8_t>(4, 0xAB));
    EXPECT_EQ(marked[3], 255);
}

TEST_F(ShaderLibraryInterfaceTest, DiagnosticsJsonIsExact) {
    REQUIRE_GPU();
    vm_shader_library_renderer* h = open();
    ASSERT_NE(h, nullptr);
    // The adapter name depends on the machine, so it is taken from a GPU opened separately here.
    const std::string adapter = shader_fixture::gpu_unavailable_reason().empty()
                                    ? library_renderer::open_gpu(library_renderer::StorageAccess::None).value().adapter.name
                                    : std::string();
    auto backend_of = [&](const std::string& json) {
        // 11 is the length of the searched text, which puts `at` on the first character of the
        // value.
        auto at = json.find("\"backend\":\"") + 11;
        return json.substr(at, json.find('"', at) - at);
    };
    std::vector<char> out(65536);
    std::int64_t length = vm_shader_library_diagnostics_json(h, out.data(), out.size(), error_.data(), error_.size());
    ASSERT_GT(length, 0) << error();
    std::string json(out.data(), std::size_t(length));
    EXPECT_EQ(error(), "");
    // The backend also varies by machine. It is checked against the known names and then pasted
    // into the expected text, so the rest can be compared exactly.
    std::string backend = backend_of(json);
    EXPECT_TRUE(backend == "Vulkan" || backend == "OpenGLES" || backend == "OpenGL") << backend;
    std::string adapter_json;
    // The name is escaped like any JSON string, since it might hold quotes or backslashes.
    library_renderer::append_json_string(adapter_json, adapter);
    // Keys come in alphabetical order, and floating point values keep a decimal point, as in 0.0.
    // These are the values before any frame or parameter call.
    EXPECT_EQ(json, R"({"abiVersion":1,"adapter":)" + adapter_json + R"(,"backend":")" + backend +
                        R"(","completedFrames":0,"height":0,"lastRenderReadbackMs":0.0,"passCount":1,)"
                        R"("pointer":[0.5,0.5],"pointerActive":false,"transport":"GPU readback / CPU RGBA8 upload",)"
                        R"("uniformLayout":)" + kFixtureLayoutJson + R"(,"width":0})");

    // Capacity L + 1 fits; L does not.
    std::vector<char> exact(std::size_t(length) + 1);
    EXPECT_EQ(vm_shader_library_diagnostics_json(h, exact.data(), exact.size(), nullptr, 0), length);
    EXPECT_EQ(exact.back(), '\0');
    char e[256];
    std::vector<char> short_by_one(std::size_t(length), 'z');
    EXPECT_EQ(vm_shader_library_diagnostics_json(h, short_by_one.data(), short_by_one.size(), e, sizeof e), -3);
    EXPECT_EQ(std::string(e), "JSON output requires " + std::to_string(length + 1) + " bytes including NUL");
    // When the capacity is too small nothing is written, not even a shortened text.
    EXPECT_EQ(short_by_one[0], 'z');
    EXPECT_EQ(vm_shader_library_diagnostics_json(h, nullptr, 16, e, sizeof e), -1);
    EXPECT_STREQ(e, "JSON output buffer must have capacity 1..65536");

    // After a frame and parameters.
    std::vector<std::uint8_t> pixels(65 * 7 * 4);
    ASSERT_EQ(vm_shader_library_set_parameters(h, R"({"pointer":[0.25,1],"pointerActive":true})", e, sizeof e), 0) << e;
    ASSERT_EQ(vm_shader_library_render_rgba8(h, 65, 7, pixels.data(), pixels.size(), e, sizeof e, 0.5), 0) << e;
    length = vm_shader_library_diagnostics_json(h, out.data(), out.size(), e, sizeof e);
    json.assign(out.data(), std::size_t(length));
    // The measured time differs from run to run, so it is cut out and only required to be
    // positive; the text on either side of it is compared exactly. 23 is the length of the
    // searched key with its quotes and colon.
    auto ms_at = json.find("\"lastRenderReadbackMs\":") + 23;
    auto ms_end = json.find(',', ms_at);
    double ms = std::stod(json.substr(ms_at, ms_end - ms_at));
    EXPECT_GT(ms, 0.0);
    EXPECT_EQ(json.substr(0, ms_at), R"({"abiVersion":1,"adapter":)" + adapter_json + R"(,"backend":")" + backend +
                                         R"(","completedFrames":1,"height":7,"lastRenderReadbackMs":)");
    // The pointer was given as the integer 1 and comes back as 1.0.
    EXPECT_EQ(json.substr(ms_end), R"(,"passCount":1,"pointer":[0.25,1.0],"pointerActive":true,)"
                                   R"("transport":"GPU readback / CPU RGBA8 upload","uniformLayout":)" +
                                       kFixtureLayoutJson + R"(,"width":65})");
}

TEST_F(ShaderLibraryInterfaceTest, RefusalsKeepTheHandleHealthy) {
    REQUIRE_GPU();
    vm_shader_library_renderer* h = open();
    ASSERT_NE(h, nullptr);
    char e[256];
    EXPECT_EQ(vm_shader_library_set_parameters(h, R"({"pointerActive":1})", e, sizeof e), -2);
    EXPECT_STREQ(e, "pointerActive must be bool");
    EXPECT_EQ(vm_shader_library_replace_directory(h, (folder_ / "missing").c_str(), e, sizeof e), -2);
    EXPECT_STREQ(e, "No such file or directory");
    std::uint8_t pixels[16];
    // Rendering after a refused parameter set and a refused bundle shows that the handle still has
    // its working bundle.
    EXPECT_EQ(vm_shader_library_render_rgba8(h, 2, 2, pixels, sizeof pixels, e, sizeof e, 0), 0);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(vm_shader_library_replace_directory(h, bundle().c_str(), e, sizeof e), 0);
    EXPECT_STREQ(e, "");
}

TEST_F(ShaderLibraryInterfaceTest, FailureCaughtInsideAFramePoisonsTheHandle) {
    REQUIRE_GPU();
    vm_shader_library_renderer* h = open();
    ASSERT_NE(h, nullptr);
    char e[256];
    std::uint8_t pixels[16];
    library_renderer::testing::inject_render_fault();
    // The first failure returns -5 and poisons the handle; later calls return -6 without doing
    // their work.
    EXPECT_EQ(vm_shader_library_render_rgba8(h, 2, 2, pixels, sizeof pixels, e, sizeof e, 0), -5);
    EXPECT_STREQ(e, "internal failure caught; the native shader library operation failed");
    const char* poisoned = "renderer handle poisoned; destroy and recreate";
    EXPECT_EQ(vm_shader_library_render_rgba8(h, 2, 2, pixels, sizeof pixels, e, sizeof e, 0), -6);
    EXPECT_STREQ(e, poisoned);
    EXPECT_EQ(vm_shader_library_set_parameters(h, "{}", e, sizeof e), -6);
    EXPECT_STREQ(e, poisoned);
    // Loading a good bundle does not revive a poisoned handle.
    EXPECT_EQ(vm_shader_library_replace_directory(h, bundle().c_str(), e, sizeof e), -6);
    // 64 bytes are too few for the diagnostics, yet the status is -6 and not -3, so the poisoned
    // state is checked before the capacity.
    char out[64];
    EXPECT_EQ(vm_shader_library_diagnostics_json(h, out, sizeof out, e, sizeof e), -6);
    vm_shader_library_destroy(h);
    // Keeps TearDown from destroying the handle again.
    handle_ = nullptr;
}

TEST_F(ShaderLibraryInterfaceTest, HandlesRenderOnDifferentThreadsAtOnce) {
    REQUIRE_GPU();
    std::vector<std::thread> threads;
    // 99 marks a thread that never got a handle, so a failed creation shows in the final
    // comparison.
    std::vector<int> statuses(3, 99);
    for (int i = 0; i < 3; ++i) {
        // `i` is captured by value because the loop changes it while threads run. Each thread
        // writes just its own element of `statuses`, so no lock is needed.
        threads.emplace_back([&, i] {
            // No error buffer is passed, as error_ would be shared between the threads.
            vm_shader_library_renderer* h = vm_shader_library_create_directory(bundle().c_str(), nullptr, 0);
            if (!h) return;
            std::vector<std::uint8_t> pixels(64 * 64 * 4);
            int status = 0;
            for (int frame = 0; frame < 3 && status == 0; ++frame)
                status = vm_shader_library_render_rgba8(h, 64, 64, pixels.data(), pixels.size(), nullptr, 0, frame);
            statuses[i] = status;
            vm_shader_library_destroy(h);
        });
    }
    // The results may be read only after all threads have been joined.
    for (auto& t : threads) t.join();
    EXPECT_EQ(statuses, std::vector<int>(3, 0));
}
