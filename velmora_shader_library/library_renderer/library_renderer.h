#pragma once

// One built renderer of a shader-effect bundle: its own GPU device, a render pipeline per pass,
// the uniform image with its clocks and system block, and the size-dependent frame resources.
// Every operation runs on the calling thread and blocks while the GPU works; callers serialise
// the use of one renderer (the C interface does it with the handle's lock).

#include "velmora_shader_library/library_renderer/bundle_contract.h"
#include "velmora_shader_library/library_renderer/gpu_context.h"
#include "velmora_shader_library/library_renderer/pointer_drivers.h"
#include "velmora_shader_library/library_renderer/wave_simulation.h"
#include "velmora_shader_library/library_host_frames/host_frame.h"
#include "velmora_shader_library/library_shapes/volumetric_shape.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace library_renderer {

// A manifest pass with the render pipeline built for it.
struct PassPipeline : Pass {
    GpuHandle<webgpu::RenderPipeline> pipeline;
};

// A compute kernel dispatched before the render passes of every frame.
struct StaticComputeKernel : ComputeSpec {
    GpuHandle<webgpu::ComputePipeline> pipeline;
};

// The GPU objects that depend on the frame size.
struct FrameResources {
    std::map<std::string, GpuHandle<webgpu::Texture>> target_textures;
    std::map<std::string, GpuHandle<webgpu::TextureView>> target_views;
    std::vector<std::vector<GpuHandle<webgpu::BindGroup>>> pass_bind_groups;
    std::vector<std::vector<GpuHandle<webgpu::BindGroup>>> kernel_bind_groups;
    GpuHandle<webgpu::Buffer> readback_buffer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t row_pitch = 0;
};

// Bytes per readback row for a frame width: width x 4 rounded up to the copy alignment of 256.
inline std::uint32_t readback_row_pitch(std::uint32_t width) { return (width * 4 + 255) & ~std::uint32_t(255); }

using Pixels = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kFrameDimensionLimit = 4096;
inline constexpr std::uint64_t kFramePixelLimit = 1048576;
inline constexpr double kAppTimeLimit = 1000000.0;
inline constexpr std::string_view kFrameSizeError = "frame dimensions must be 1..4096 and at most 1048576 pixels";
inline constexpr std::string_view kAppTimeError = "app_time_seconds must be finite in 0..1000000";

bool frame_size_valid(std::uint32_t width, std::uint32_t height);

// What the static compute kernels among `kernels` need of the adapter's storage texture feature.
StorageAccess needs_vendor_storage_access(const std::vector<ComputeSpec>& kernels);
bool app_time_valid(double seconds);

// The text of the first UTF-8 fault in `bytes` ("invalid utf-8 sequence of N bytes from index I",
// "incomplete utf-8 byte sequence from index I"), or nothing for valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);

// The built-in effect's files, a fresh copy on every call; "unknown shader library effect ID "
// followed by the identifier for any other identifier.
ReadResult<BundleFiles> catalog_files(std::string_view effect_id);

class LibraryRenderer {
public:
    static ReadResult<LibraryRenderer> from_files(BundleFiles files);
    static ReadResult<LibraryRenderer> from_directory(const std::string& path);
    static ReadResult<LibraryRenderer> from_catalog(std::string_view effect_id);

    // Builds a renderer from the directory and, on success, takes its place, continuing the
    // animation: frame time, pointer, logical size and clock phases carry over.
    Outcome replace_directory(const std::string& path);

    // Uniforms, pointer, pointer-active flag and logical size from a JSON object, all or nothing.
    Outcome set_parameters(std::string_view text);

    // One finished frame, width x height x 4 bytes of RGBA8, top row first, no row gaps.
    ReadResult<Pixels> render_rgba8(std::uint32_t width, std::uint32_t height, double app_time_seconds);

    // The diagnostics object.
    JsonValue diagnostics() const;

    // Declared first so that it goes last: every GPU object below belongs to its device.
    std::unique_ptr<GpuContext> gpu;
    Manifest manifest;
    std::vector<PassPipeline> passes;
    GpuHandle<webgpu::Buffer> uniform_buffer;
    ByteImage uniform_bytes;
    std::map<std::string, GpuHandle<webgpu::TextureView>> texture_views;
    std::vector<GpuHandle<webgpu::Texture>> textures;
    std::map<std::string, GpuHandle<webgpu::Sampler>> samplers;
    std::optional<FrameResources> frame_resources;
    std::map<std::string, GpuHandle<webgpu::Buffer>> buffers;
    std::map<std::string, ByteImage> buffer_bytes;
    std::vector<StaticComputeKernel> compute_programs;
    std::vector<library_shapes::VolumetricShape> volumetrics;
    std::vector<library_host_frames::HostFrame> host_frames;
    std::vector<PointerDriver> pointer_drivers;
    std::vector<WaveSimulation> wave_simulations;
    std::map<std::string, double> clock_phases;
    std::optional<double> last_frame_time;
    std::array<float, 2> pointer{0.5f, 0.5f};
    std::array<double, 2> pointer_precise{0.5, 0.5};
    std::uint64_t completed_frames = 0;
    double last_render_readback_ms = 0.0;
    std::optional<std::array<float, 2>> logical_size;
    bool pointer_active = false;

private:
    LibraryRenderer() = default;
    ReadResult<Pixels> draw_frame(std::uint32_t width, std::uint32_t height, double app_time_seconds);
    Outcome write_system_block(std::uint32_t width, std::uint32_t height, double app_time_seconds);
    Outcome write_clocks(double app_time_seconds);
    Outcome build_frame_resources(std::uint32_t width, std::uint32_t height);
    Outcome upload_buffer(const std::string& key, const char* missing);
    Outcome build_static_kernels(const BundleFiles& files);
    Outcome build_kernel_bind_groups(FrameResources& built);
    void dispatch_static_kernels(webgpu::CommandEncoder encoder, const std::set<std::string>& skipped,
                                 const std::map<std::string, library_shapes::DispatchDecision>& decisions);
};

}  // namespace library_renderer
