/*
 * Turns the manifest's "simulations" entries into GPU state once, then records a propagation pass
 * and a gradient pass for each simulation that is still moving. build_wave_simulations checks the
 * specs, finds the kernels and makes pipelines, buffers and bind groups; step_wave_simulations
 * then runs per frame on the same vector. A simulation's parity picks which of its two prebuilt
 * bind groups a step uses and flips after that step, so the two state buffers swap roles without
 * copying. The replaceable clock decides when a simulation rests, while the caller's frame times
 * set the step length.
 */
#include "velmora_shader_library/library_renderer/wave_simulation.h"

#include "velmora_shader_library/library_renderer/compute_programs.h"
#include "velmora_shader_library/library_renderer/library_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace library_renderer {

namespace {

// The function-local static is built on first use, so it exists whichever caller comes first. It
// starts empty, which wave_clock_now reads as "use the steady clock"; setting an empty function
// brings that state back.
MonotonicNow& clock_slot() {
    static MonotonicNow now;
    return now;
}

using Specs = ReadResult<std::vector<WaveSpec>>;

// The descriptor only borrows the label, so the text must stay valid during the create call. The
// handle pairs the new buffer with bufferRelease. WebGPU zero-fills new buffers, so a fresh height
// history starts flat.
GpuHandle<webgpu::Buffer> wave_buffer(const GpuContext& gpu, const char* label, std::uint64_t size, webgpu::Flags usage) {
    webgpu::BufferDescriptor descriptor;
    descriptor.label = webgpu::StringView::of(label);
    descriptor.usage = usage;
    descriptor.size = size;
    return GpuHandle<webgpu::Buffer>(gpu.api->deviceCreateBuffer(gpu.device.get(), &descriptor), gpu.api->bufferRelease);
}

// Takes the layout of group 0 from the pipeline itself, so the entries have to fit what the kernel
// declares.
GpuHandle<webgpu::BindGroup> wave_group(const GpuContext& gpu, webgpu::ComputePipeline pipeline, const char* label,
                                        std::vector<webgpu::BindGroupEntry> entries) {
    const webgpu::Functions* api = gpu.api;
    GpuHandle<webgpu::BindGroupLayout> layout(api->computePipelineGetBindGroupLayout(pipeline, 0),
                                              api->bindGroupLayoutRelease);
    // An entry's place in the list becomes its binding number, so reordering a caller's list
    // rebinds the resources.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].binding = static_cast<std::uint32_t>(i);
    return create_bind_group(gpu, std::move(layout), label, entries);
}

webgpu::BindGroupEntry buffer_entry(webgpu::Buffer buffer) {
    webgpu::BindGroupEntry entry;
    entry.buffer = buffer;
    return entry;
}

}  // namespace

std::chrono::steady_clock::time_point wave_clock_now() {
    const MonotonicNow& now = clock_slot();
    return now ? now() : std::chrono::steady_clock::now();
}

void set_wave_clock(MonotonicNow now) { clock_slot() = std::move(now); }

// Only the first kernel of the kind is considered: if it fails the check, a later one of the same
// kind is not tried. Group 0 is required because each pass here binds a single group. The returned
// pointer points into the manifest's kernel list and is valid only while that list stays
// unchanged.
ReadResult<const ComputeSpec*> find_wave_kernel(const Manifest& manifest, const std::string& kind) {
    using Found = ReadResult<const ComputeSpec*>;
    for (const ComputeSpec& kernel : manifest.computeKernels) {
        if (kernel.kind != kind) continue;
        bool group_zero = std::all_of(kernel.bindings.begin(), kernel.bindings.end(),
                                      [](const Binding& b) { return b.group == 0; });
        if (kernel.workgroups != std::array<std::uint32_t, 3>{8, 8, 1} || !group_zero)
            return Found::failure("unsupported wave kernel dispatch/bindings");
        return &kernel;
    }
    return Found::failure("missing wave " + kind + " kernel");
}

Specs wave_specs(const Manifest& manifest) {
    std::vector<WaveSpec> specs;
    const JsonObject* runtime = manifest.runtime.object();
    auto list = runtime ? runtime->find("simulations") : JsonObject::const_iterator();
    // A runtime that is no object, or a "simulations" value that is missing or no array, counts as
    // no simulations. Testing runtime first keeps the default-made iterator out of the comparison.
    if (runtime && list != runtime->end() && list->second.array()) {
        for (const JsonValue& element : *list->second.array()) {
            ReadResult<WaveSpec> decoded = WaveSpec::deserialize(element);
            if (!decoded) return Specs::failure(decoded.error());
            const WaveSpec& s = decoded.value();
            bool finite = std::isfinite(s.damping) && std::isfinite(s.radius) && std::isfinite(s.radiusScale) &&
                          std::isfinite(s.speedMax) && std::isfinite(s.teleportGuard);
            // The state size fits the grid: 128 x 128 cells at 4 bytes each make 65536. One entry
            // outside these terms fails the whole list.
            if (s.kind != "cursor-ripples" || s.stateBufferByteLength != 65536 || s.resolution != 128 || !finite ||
                !(s.radius > 0) || !(s.speedMax >= 0))
                return Specs::failure("unsupported wave simulation contract");
            specs.push_back(decoded.value());
        }
    }
    if (specs.empty())
        for (const ComputeSpec& kernel : manifest.computeKernels)
            if (kernel.kind != "static") return Specs::failure("unclaimed compute kernels");
    return specs;
}

// Treats f as the factor kept per frame and solves for a frame count, at 16.67 ms a frame. Damping
// 10 gives f = 0.96, about 338 frames or 5.6 s; damping 1 gives f = 0.996, about 57 s, cut to 30
// s. Zero or negative damping gives f >= 1, whose logarithm would yield no positive time, hence
// infinity. The floor of 0.001 keeps the logarithm defined under heavy damping.
float wave_settle_ms(float damping) {
    float f = 1.0f + damping * -0.004f;
    if (f >= 1.0f) return INFINITY;
    return std::min(-13.815511f / std::log(std::max(f, 0.001f)) * 16.67f, 30000.0f);
}

float wave_step_seconds(double time, std::optional<double> last_frame_time) {
    if (!last_frame_time) return 0.0f;
    // A clock that steps back gives 0 and a long gap is cut: 0.008 s stays 0.008, 0.033 s becomes
    // 0.016.
    double d = std::clamp(time - *last_frame_time, 0.0, 0.1);
    return static_cast<float>(std::min(d, 0.016));
}

// An inactive pointer leaves the stored position alone, so the next active frame measures its
// distance from the last active one. The first active frame has nothing to measure from and
// returns 0.
float WavePointer::advance(std::array<float, 2> pointer, bool active, float dt, const WaveSpec& spec, bool& stirred) {
    stirred = false;
    if (!active) return 0.0f;
    float speed = 0.0f;
    if (has_previous) {
        float dist = std::hypot(pointer[0] - previous[0], pointer[1] - previous[1]);
        // A jump of teleportGuard or more counts as no motion, yet the new position is still
        // stored below, so the following frame measures from there.
        if (dist < spec.teleportGuard) {
            // The 1 ms floor avoids dividing by a zero step. A move of 0.02 in 0.016 s gives 1.25,
            // then the cap at speedMax applies.
            speed = std::min(dist / std::max(dt, 0.001f), spec.speedMax);
            stirred = speed > 0.01f;
        }
    }
    previous = pointer;
    has_previous = true;
    return speed;
}

ReadResult<std::vector<WaveSimulation>> build_wave_simulations(
    const Manifest& manifest, const BundleFiles& files, const GpuContext& gpu,
    const std::map<std::string, GpuHandle<webgpu::TextureView>>& texture_views) {
    using Built = ReadResult<std::vector<WaveSimulation>>;
    Specs specs = wave_specs(manifest);
    if (!specs) return Built::failure(specs.error());
    std::vector<WaveSimulation> simulations;
    for (const WaveSpec& spec : specs.value()) {
        std::array<GpuHandle<webgpu::ComputePipeline>, 2> pipelines;
        // The order matters: index 0 is moved into the propagation pipeline below and index 1 into
        // the gradient pipeline.
        const char* kinds[] = {"propagate", "gradient"};
        for (int i = 0; i < 2; ++i) {
            ReadResult<const ComputeSpec*> kernel = find_wave_kernel(manifest, kinds[i]);
            if (!kernel) return Built::failure(kernel.error());
            auto source = bundle_resource(files, kernel.value()->file);
            if (!source) return Built::failure(source.error());
            if (std::optional<std::string> fault = utf8_error(*source.value())) return Built::failure(*fault);
            pipelines[i] = create_compute_pipeline(gpu, *kernel.value(), *source.value());
        }
        WaveSimulation sim;
        sim.spec = spec;
        sim.propagate_pipeline = std::move(pipelines[0]);
        sim.gradient_pipeline = std::move(pipelines[1]);
        for (auto& state : sim.state_buffers)
            state = wave_buffer(gpu, "wave height history", spec.stateBufferByteLength,
                                webgpu::bufferUsage::Storage | webgpu::bufferUsage::CopyDst);
        // 32 bytes hold the eight 4-byte floats that step_wave_simulations writes.
        sim.params_buffer = wave_buffer(gpu, "wave params", 32, webgpu::bufferUsage::Uniform | webgpu::bufferUsage::CopyDst);
        auto view = texture_views.find(spec.textureKey);
        if (view == texture_views.end()) return Built::failure("wave displacement texture is missing");
        // Group p has state p at binding 0, the other state at binding 1 and the params at binding
        // 2.
        for (int p = 0; p < 2; ++p)
            sim.propagation_groups[p] = wave_group(gpu, sim.propagate_pipeline.get(), "wave propagation",
                                                   {buffer_entry(sim.state_buffers[p].get()),
                                                    buffer_entry(sim.state_buffers[1 - p].get()),
                                                    buffer_entry(sim.params_buffer.get())});
        for (int p = 0; p < 2; ++p) {
            webgpu::BindGroupEntry texture;
            texture.textureView = view->second.get();
            // Gradient group p takes state 1 - p, the buffer propagation group p has at binding 1,
            // so both passes of a step must use the same parity.
            sim.gradient_groups[p] = wave_group(gpu, sim.gradient_pipeline.get(), "wave gradient",
                                                {buffer_entry(sim.state_buffers[1 - p].get()), texture});
        }
        // Counting creation as a movement lets a new simulation run for one settle time before any
        // pointer motion.
        sim.last_movement = wave_clock_now();
        simulations.push_back(std::move(sim));
    }
    return simulations;
}

void step_wave_simulations(std::vector<WaveSimulation>& simulations, const GpuContext& gpu,
                           webgpu::CommandEncoder encoder, double time, std::optional<double> last_frame_time,
                           std::array<float, 2> pointer, bool pointer_active, std::uint32_t width,
                           std::uint32_t height) {
    float dt = wave_step_seconds(time, last_frame_time);
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    for (WaveSimulation& sim : simulations) {
        bool stirred = false;
        // Runs before the rest check, so a resting simulation keeps tracking the pointer and can
        // wake in the very frame that stirs it.
        float speed = sim.pointer.advance(pointer, pointer_active, dt, sim.spec, stirred);
        auto now = wave_clock_now();
        if (stirred) sim.last_movement = now;
        float settle = wave_settle_ms(sim.spec.damping);
        auto since = now - sim.last_movement;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
        float elapsed = static_cast<float>((double(seconds.count()) + double(nanos.count()) / 1e9) * 1000.0);
        // Resting skips the params, both passes and the parity flip, so the simulation later
        // resumes from the same buffers. An infinite settle time never gets here.
        if (elapsed > settle) continue;
        const float params[8] = {sim.pointer.previous[0], sim.pointer.previous[1], speed, dt,
                                 sim.spec.damping, sim.spec.radius * sim.spec.radiusScale, aspect, 0.0f};
        // A queue write takes effect ahead of command buffers submitted later, not at this point
        // in the encoder. Two steps of one simulation in a single submission would therefore both
        // see the second step's params.
        gpu.api->queueWriteBuffer(gpu.queue.get(), sim.params_buffer.get(), 0, params, sizeof params);
        record_compute_pass(gpu, encoder, "vendor cursor ripple propagation", sim.propagate_pipeline.get(),
                            {sim.propagation_groups[sim.parity].get()}, sim.dispatch_size);
        // Recorded after propagation because it works on the state buffer bound there at binding
        // 1.
        record_compute_pass(gpu, encoder, "vendor cursor ripple gradient", sim.gradient_pipeline.get(),
                            {sim.gradient_groups[sim.parity].get()}, sim.dispatch_size);
        sim.parity = 1 - sim.parity;
    }
}

}  // namespace library_renderer
