#pragma once

// The cursor-ripple wave simulation: a 128 x 128 height field in two state buffers, stirred by
// fast pointer motion, propagated and turned into a displacement texture by two compute
// kernels each frame until it comes to rest.

#include "velmora_shader_library/library_renderer/bundle_contract.h"
#include "velmora_shader_library/library_renderer/gpu_context.h"
#include "velmora_shader_library/library_renderer/runtime_records.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace library_renderer {

using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

// The monotonic clock the simulations read; the steady clock unless a test put its own in place.
std::chrono::steady_clock::time_point wave_clock_now();
void set_wave_clock(MonotonicNow now);

// The first kernel of `kind` checked to the simulation's dispatch and bindings.
ReadResult<const ComputeSpec*> find_wave_kernel(const Manifest& manifest, const std::string& kind);

// The decoded and checked "simulations" entries; "unclaimed compute kernels" when there are none
// but a kernel of a kind other than "static".
ReadResult<std::vector<WaveSpec>> wave_specs(const Manifest& manifest);

// The time after the last stir at which a simulation rests, in milliseconds (infinite for no damping).
float wave_settle_ms(float damping);

// The step of one frame: the time since the previous frame in 0..0.016 s, 0 on the first.
float wave_step_seconds(double time, std::optional<double> last_frame_time);

// The pointer side of one simulation's frame.
struct WavePointer {
    std::array<float, 2> previous{0.5f, 0.5f};
    bool has_previous = false;
    // The cursor speed of this frame, and whether it stirred the field.
    float advance(std::array<float, 2> pointer, bool active, float dt, const WaveSpec& spec, bool& stirred);
};

struct WaveSimulation {
    WaveSpec spec;
    std::chrono::steady_clock::time_point last_movement;
    WavePointer pointer;
    std::uint32_t parity = 0;
    std::array<std::uint32_t, 3> dispatch_size{8, 8, 1};
    std::array<GpuHandle<webgpu::Buffer>, 2> state_buffers;
    GpuHandle<webgpu::Buffer> params_buffer;
    GpuHandle<webgpu::ComputePipeline> propagate_pipeline;
    GpuHandle<webgpu::ComputePipeline> gradient_pipeline;
    std::array<GpuHandle<webgpu::BindGroup>, 2> propagation_groups;
    std::array<GpuHandle<webgpu::BindGroup>, 2> gradient_groups;
};

ReadResult<std::vector<WaveSimulation>> build_wave_simulations(
    const Manifest& manifest, const BundleFiles& files, const GpuContext& gpu,
    const std::map<std::string, GpuHandle<webgpu::TextureView>>& texture_views);

// Records the running simulations' steps into the frame's encoder.
void step_wave_simulations(std::vector<WaveSimulation>& simulations, const GpuContext& gpu,
                           webgpu::CommandEncoder encoder, double time, std::optional<double> last_frame_time,
                           std::array<float, 2> pointer, bool pointer_active, std::uint32_t width,
                           std::uint32_t height);

}  // namespace library_renderer
