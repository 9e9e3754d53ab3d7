/*
 * Turns the compute part of a bundle into GPU work in two stages. While a renderer is being built,
 * the code checks buffer bytes and static kernels against the manifest and makes pipelines; while
 * a frame is drawn, it patches size-dependent floats into CPU copies and records dispatches. It
 * keeps no state of its own: the byte map, the encoder and the bind groups belong to the caller.
 * The checks report failures as texts, whereas errors in the GPU calls surface through the
 * validation scope the caller has open.
 */
#include "velmora_shader_library/library_renderer/compute_programs.h"

#include "velmora_shader_library/library_renderer/library_renderer.h"
#include "velmora_shader_library/library_renderer/webgpu_interface.h"

#include <cmath>

namespace library_renderer {

namespace {

// Counted in bytes and itself allowed: the check refuses lengths above it.
constexpr std::uint64_t kComputeBufferLimit = 4194304;

const JsonValue* member(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// Null stands for three cases alike: the runtime is no object, the key is absent, or its value is
// no array. apply_resize_rules takes null as nothing to do, check_static_kernels as a missing
// schedule.
const JsonArray* runtime_array(const JsonValue& runtime, const char* key) {
    const JsonObject* object = runtime.object();
    const JsonValue* value = object ? member(*object, key) : nullptr;
    return value ? value->array() : nullptr;
}

}  // namespace

ReadResult<ByteImage> compute_buffer_bytes(const BufferSpec& spec, const BundleFiles& files) {
    auto bytes = bundle_resource(files, spec.file);
    if (!bytes) return ReadResult<ByteImage>::failure(bytes.error());
    const std::string& contents = *bytes.value();
    std::uint64_t length = contents.size();
    // WebGPU queue writes need a size that is a multiple of 4, so a 10-byte file fails (10 % 4 is
    // 2) even when its spec also says 10.
    if (length == 0 || length % 4 != 0 || length != spec.byteLength || length > kComputeBufferLimit)
        return ReadResult<ByteImage>::failure("invalid compute buffer length");
    return ByteImage(contents.begin(), contents.end());
}

ReadResult<std::uint64_t> compute_buffer_usage(const std::string& kind) {
    // CopyDst goes with both kinds because the renderer fills these buffers through
    // queueWriteBuffer, which requires it.
    if (kind == "uniform") return std::uint64_t(webgpu::bufferUsage::Uniform | webgpu::bufferUsage::CopyDst);
    if (kind == "storage") return std::uint64_t(webgpu::bufferUsage::Storage | webgpu::bufferUsage::CopyDst);
    return ReadResult<std::uint64_t>::failure("unsupported compute buffer kind");
}

Outcome check_static_kernels(const Manifest& manifest, const BundleFiles& files) {
    const JsonArray* programs = runtime_array(manifest.runtime, "computePrograms");
    for (const ComputeSpec& kernel : manifest.computeKernels) {
        // Kernels of other kinds pass unchecked, so a manifest without static kernels succeeds
        // even if it has no schedule.
        if (kernel.kind != "static") continue;
        if (!programs || programs->empty()) return failed("compute kernel has no schedule");
        const JsonObject* program = nullptr;
        // The first program that lists the kernel's file decides; a later one naming the same file
        // has no say in the phase. Entries of the wrong shape are passed over, not refused.
        for (const JsonValue& candidate : *programs) {
            const JsonObject* object = candidate.object();
            const JsonValue* kernels = object ? member(*object, "kernels") : nullptr;
            const JsonArray* names = kernels ? kernels->array() : nullptr;
            if (!names) continue;
            for (const JsonValue& name : *names) {
                const std::string* text = name.string();
                if (text && *text == kernel.file) {
                    program = object;
                    break;
                }
            }
            if (program) break;
        }
        if (!program) return failed("compute kernel has no schedule");
        const JsonValue* phase = member(*program, "phase");
        if (!phase || !phase->string() || *phase->string() != "before-rtt")
            return failed("static compute schedule must preserve vendor before-rtt phase");
        // Groups 0 to 3 and bindings 0 to 31 pass. The resource must be present because
        // build_kernel_bind_groups dereferences it without a test of its own.
        for (const Binding& binding : kernel.bindings)
            if (binding.group > 3 || binding.binding > 31 || !binding.resource)
                return failed("invalid generic compute bindings or dispatch");
        // 65535 is WebGPU's default limit per dispatch dimension, and open_gpu asks for no higher
        // limits.
        for (std::uint32_t count : kernel.workgroups)
            if (count < 1 || count > 65535) return failed("invalid generic compute bindings or dispatch");
        // build_static_kernels repeats this lookup and dereferences the result untested, relying
        // on this check having passed.
        auto source = bundle_resource(files, kernel.file);
        if (!source) return failed(source.error());
        if (std::optional<std::string> fault = utf8_error(*source.value())) return failed(*fault);
    }
    return succeeded();
}

Outcome apply_resize_rules(const JsonValue& runtime, std::uint32_t width, std::uint32_t height,
                           std::map<std::string, ByteImage>& buffer_bytes,
                           const std::function<Outcome(const std::string&)>& upload) {
    const JsonArray* rules = runtime_array(runtime, "resize");
    if (!rules) return succeeded();
    // Rules run in list order and stop at the first failure; what earlier rules wrote and uploaded
    // stays in place.
    for (const JsonValue& rule : *rules) {
        const JsonObject* entry = rule.object();
        const JsonValue* key_value = entry ? member(*entry, "bufferKey") : nullptr;
        const std::string* key = key_value ? key_value->string() : nullptr;
        if (!key) return failed("resize buffer key missing");
        const JsonValue* offset_value = member(*entry, "offset");
        // The offset has to be stored as an unsigned integer: 16 is accepted, while 16.0 and -4
        // are held as other kinds and fail.
        const std::uint64_t* offset = offset_value ? std::get_if<std::uint64_t>(&offset_value->data) : nullptr;
        if (!offset) return failed("resize offset missing");
        const JsonValue* semantic_value = member(*entry, "semantic");
        const std::string* semantic = semantic_value ? semantic_value->string() : nullptr;
        if (!semantic) return failed("resize semantic missing");
        const JsonValue* divisor_value = member(*entry, "divisor");
        // A missing divisor, or one json_number gives no number for, counts as 1.0 further down.
        std::optional<double> divisor = divisor_value ? json_number(*divisor_value) : std::nullopt;
        double base = 0;
        if (*semantic == "width" || *semantic == "inputWidth")
            base = width;
        else if (*semantic == "height" || *semantic == "inputHeight" || *semantic == "scaleY" ||
                 *semantic == "height-ratio")
            base = height;
        else if (*semantic == "aspect")
            base = double(width) / double(height);
        else
            return failed("unsupported compute resize semantic");
        auto bytes = buffer_bytes.find(*key);
        if (bytes == buffer_bytes.end()) return failed("resize buffer not loaded");
        // The division runs in double and is narrowed once. With height 540 and divisor 1080 the
        // stored value is 0.5; "aspect" at 1920 by 1080 without a divisor gives about 1.7778.
        float value = static_cast<float>(base / divisor.value_or(1.0));
        if (Outcome written = write_finite_f32(bytes->second, *offset, value); !written) return written;
        // Uploading inside the loop means two rules on one buffer send it twice, the second time
        // with both values in it.
        if (Outcome sent = upload(*key); !sent) return sent;
    }
    return succeeded();
}

GpuHandle<webgpu::ComputePipeline> create_compute_pipeline(const GpuContext& gpu, const ComputeSpec& kernel,
                                                           const std::string& source) {
    const webgpu::Functions* api = gpu.api;
    // The module handle is released on return; the pipeline holds on to what it needs of the
    // module.
    GpuHandle<webgpu::ShaderModule> module = create_wgsl_module(gpu, kernel.file, source);
    webgpu::ComputePipelineDescriptor descriptor;
    descriptor.label = webgpu::StringView::of(kernel.file);
    descriptor.compute.module = module.get();
    descriptor.compute.entryPoint = webgpu::StringView::of(kernel.entry);
    return GpuHandle<webgpu::ComputePipeline>(api->deviceCreateComputePipeline(gpu.device.get(), &descriptor),
                                              api->computePipelineRelease);
}

void record_compute_pass(const GpuContext& gpu, webgpu::CommandEncoder encoder, std::string_view label,
                         webgpu::ComputePipeline pipeline, const std::vector<webgpu::BindGroup>& groups,
                         const std::array<std::uint32_t, 3>& size) {
    const webgpu::Functions* api = gpu.api;
    webgpu::ComputePassDescriptor descriptor;
    descriptor.label = webgpu::StringView::of(label);
    GpuHandle<webgpu::ComputePassEncoder> pass(api->commandEncoderBeginComputePass(encoder, &descriptor),
                                               api->computePassEncoderRelease);
    api->computePassEncoderSetPipeline(pass.get(), pipeline);
    // The position in the vector is the group number the shader sees, so callers must keep a slot
    // even for a group without bindings.
    for (std::size_t i = 0; i < groups.size(); ++i)
        api->computePassEncoderSetBindGroup(pass.get(), static_cast<std::uint32_t>(i), groups[i], 0, nullptr);
    api->computePassEncoderDispatchWorkgroups(pass.get(), size[0], size[1], size[2]);
    // A pass has to be ended before its encoder can start another pass or be finished.
    api->computePassEncoderEnd(pass.get());
}

}  // namespace library_renderer
