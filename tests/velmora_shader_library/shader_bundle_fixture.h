#pragma once

// Tiny shader-effect bundles for the renderer's tests and benchmark: one pass into "final" with
// an 80-byte uniform image whose layout holds the system block, a colour, and a clock value with
// its speed.
//
//   _sys: time @0, aspect @4, pointerActive @8 (f32); viewportSize @16, logicalViewportSize @24,
//         pointer @32 (vec2f); 48 bytes
//   tint: vec4f @48        anim: f32 @64 (the clock "offset:64")        speed: f32 @68

#include "velmora_shader_library/library_renderer/bundle_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace shader_fixture {

// The WGSL declarations of the uniform image at group 0, binding 0.
inline const std::string kUniformDeclarations = R"(
struct Sys {
    time: f32,
    aspect: f32,
    pointerActive: f32,
    pad0: f32,
    viewportSize: vec2f,
    logicalViewportSize: vec2f,
    pointer: vec2f,
    pad1: vec2f,
};
struct Uniforms {
    sys: Sys,
    tint: vec4f,
    anim: f32,
    speed: f32,
    pad2: vec2f,
};
@group(0) @binding(0) var<uniform> u: Uniforms;
)";

// Writes its uv coordinates: red = u, green = v.
inline const std::string kUvPass = R"(
@fragment
fn main(input: VmLibraryVertex) -> @location(0) vec4f {
    return vec4f(input.uv.x, input.uv.y, 0.0, 1.0);
}
)";

// Writes its pixel position exactly: red = x mod 256, green = y mod 256, blue = x / 256.
inline const std::string kPositionPass = R"(
@fragment
fn main(@builtin(position) position: vec4f) -> @location(0) vec4f {
    let x = u32(position.x);
    let y = u32(position.y);
    return vec4f(f32(x % 256u) / 255.0, f32(y % 256u) / 255.0, f32(x / 256u) / 255.0, 1.0);
}
)";

// Writes uniform values: red = tint.r, green = time / 10, blue = pointer.x, alpha = anim / 100.
inline const std::string kUniformPass = kUniformDeclarations + R"(
@fragment
fn main(input: VmLibraryVertex) -> @location(0) vec4f {
    return vec4f(u.tint.r, u.sys.time / 10.0, u.sys.pointer.x, u.anim / 100.0);
}
)";

inline const std::string kUniformLayout = R"({"type":"struct","offset":0,"size":80,"alignment":16,"members":{
 "_sys":{"type":"struct","offset":0,"size":48,"members":{
   "time":{"type":"f32","offset":0,"size":4},
   "aspect":{"type":"f32","offset":4,"size":4},
   "pointerActive":{"type":"f32","offset":8,"size":4},
   "viewportSize":{"type":"vec2f","offset":16,"size":8},
   "logicalViewportSize":{"type":"vec2f","offset":24,"size":8},
   "pointer":{"type":"vec2f","offset":32,"size":8}}},
 "tint":{"type":"vec4f","offset":48,"size":16},
 "anim":{"type":"f32","offset":64,"size":4},
 "speed":{"type":"f32","offset":68,"size":4}}})";

inline const std::string kUniformBinding =
    R"({"group":0,"binding":0,"addressSpace":"uniform","name":"u","type":"Uniforms"})";

struct Options {
    std::string wgsl = kUvPass;
    std::string entry = "main";
    // The pass's bindings, a JSON array.
    std::string bindings = "[]";
    std::string clocks = "[]";
    // Further top-level members, each written as "key": value.
    std::string extra;
};

inline std::string manifest(const Options& options) {
    return std::string(R"({"artifactVersion":1,"flipY":false,"finalColorEncoding":"sRGB OETF already applied in WGSL",)") +
           R"("uniform":{"file":"uniforms.bin","group":0,"binding":0,"byteLength":80,"layout":)" + kUniformLayout +
           R"(},"passes":[{"file":"pass-0.wgsl","target":"final","format":"rgba8unorm","entry":")" + options.entry +
           R"(","reads":[],"bindings":)" + options.bindings + R"(}],"clocks":)" + options.clocks + options.extra + "}";
}

// The initial uniform image: all zero but tint (0.2, 0.4, 0.6, 1.0) and speed 1.
inline std::string uniform_bytes() {
    std::string bytes(80, '\0');
    const float tint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    std::memcpy(bytes.data() + 48, tint, sizeof tint);
    const float speed = 1.0f;
    std::memcpy(bytes.data() + 68, &speed, 4);
    return bytes;
}

inline library_renderer::BundleFiles files(const Options& options = {}) {
    return {{"manifest.json", manifest(options)}, {"uniforms.bin", uniform_bytes()}, {"pass-0.wgsl", options.wgsl}};
}

// Writes the files into `directory` (created when missing).
inline void write_directory(const std::filesystem::path& directory, const library_renderer::BundleFiles& bundle) {
    std::filesystem::create_directories(directory);
    for (const auto& [name, bytes] : bundle) {
        std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
}

}  // namespace shader_fixture
