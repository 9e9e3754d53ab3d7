/*
 * Builds a renderer from a bundle and draws frames that are read back as RGBA8 pixels. from_files
 * checks the contract, opens a device and creates the size-independent objects;
 * build_frame_resources adds targets, bind groups and the readback buffer for one frame size. A
 * draw first updates CPU copies of the uniform and data buffers, uploads them, records
 * simulations, static kernels and passes into one encoder, then waits for the pixels.
 * Time-dependent state hangs on last_frame_time and clock_phases, which set_parameters and
 * replace_directory adjust so running clocks do not jump.
 */
#include "velmora_shader_library/library_renderer/library_renderer.h"

#include "velmora_shader_library/library_catalog/effect_catalog.h"
#include "velmora_shader_library/library_renderer/compute_programs.h"
#include "velmora_shader_library/library_renderer/renderer_fault_injection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace library_renderer {
namespace {

using Built = ReadResult<LibraryRenderer>;

// Every pass module ends with this fullscreen-triangle vertex stage: uv runs from (0, 0) at the
// top-left corner of the target to (1, 1) at the bottom-right corner.
constexpr std::string_view kVertexSource = R"(
struct VmLibraryVertex {
    @builtin(position) position: vec4f,
    @location(0) uv: vec2f,
};

@vertex
fn vm_library_vertex(@builtin(vertex_index) index: u32) -> VmLibraryVertex {
    let u = f32((index << 1u) & 2u);
    let v = f32(index & 2u);
    var out: VmLibraryVertex;
    out.uv = vec2f(u, v);
    out.position = vec4f(2.0 * u - 1.0, 1.0 - 2.0 * v, 0.0, 1.0);
    return out;
}
)";

// Serves both bundle textures and pass targets, so a format added here becomes valid for both and
// needs its size in texel_byte_size.
ReadResult<webgpu::Enum> parse_texture_format(const std::string& name) {
    if (name == "r32float") return webgpu::textureFormat::R32Float;
    if (name == "rgba8unorm") return webgpu::textureFormat::RGBA8Unorm;
    if (name == "rgba16float") return webgpu::textureFormat::RGBA16Float;
    if (name == "rgba32float") return webgpu::textureFormat::RGBA32Float;
    return ReadResult<webgpu::Enum>::failure("unsupported texture format " + name);
}

// The default covers the two 4-byte formats, r32float and rgba8unorm. A new format of another size
// needs its own case, or the length check on texture files goes wrong.
std::uint64_t texel_byte_size(webgpu::Enum format) {
    switch (format) {
    case webgpu::textureFormat::RGBA16Float: return 8;
    case webgpu::textureFormat::RGBA32Float: return 16;
    default: return 4;
    }
}

ReadResult<webgpu::Enum> parse_filter_mode(const std::string& name) {
    if (name == "nearest") return webgpu::filterMode::Nearest;
    if (name == "linear") return webgpu::filterMode::Linear;
    return ReadResult<webgpu::Enum>::failure("unsupported sampler filter " + name);
}

ReadResult<webgpu::Enum> parse_address_mode(const std::string& name) {
    if (name == "clamp-to-edge") return webgpu::addressMode::ClampToEdge;
    if (name == "repeat") return webgpu::addressMode::Repeat;
    if (name == "mirror-repeat") return webgpu::addressMode::MirrorRepeat;
    return ReadResult<webgpu::Enum>::failure("unsupported sampler address " + name);
}

// True for bytes of the form 10xxxxxx, that is 0x80 to 0xBF.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// [offset, offset + size) against [start, end), with saturated ends.
bool ranges_meet(std::uint64_t offset, std::uint64_t size, std::uint64_t start, std::uint64_t length) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(offset, size, &end)) end = UINT64_MAX;
    std::uint64_t other_end = 0;
    if (__builtin_add_overflow(start, length, &other_end)) other_end = UINT64_MAX;
    // Half-open ranges that merely touch do not meet: a field at offset 48 is clear of a block
    // covering 0 to 48, while an 8-byte field at 44 overlaps it (44 < 48 and 0 < 52). Saturating
    // the ends keeps a huge size from wrapping round to a small end.
    return offset < other_end && start < end;
}

// Same role as the answer structs of the device setup: `called` tells a map that answered from a
// wait that ended without the callback.
struct MapAnswer {
    bool called = false;
    webgpu::Enum status = 0;
};

void map_answered(webgpu::Enum status, webgpu::StringView, void* out, void*) {
    auto* answer = static_cast<MapAnswer*>(out);
    answer->called = true;
    answer->status = status;
}

}  // namespace

// A storage texture binding type whose access is not write-only ("texture_storage_2d<rgba16float,
// read_write>", "... read>").
static bool reads_storage_texture(const Binding& binding) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (binding.type.rfind("texture_storage_", 0) != 0) return false;
    // The access mode follows the last comma. For "texture_storage_2d<rgba16float, read_write>"
    // the remainder is "read_write>", which does not begin with "write" and so counts as reading;
    // "write>" does not count.
    std::size_t comma = binding.type.rfind(',');
    if (comma == std::string::npos) return false;
    std::string_view access = std::string_view(binding.type).substr(comma + 1);
    while (!access.empty() && (access.front() == ' ' || access.front() == '\t')) access.remove_prefix(1);
    return access.rfind("write", 0) != 0;
}

// Static kernels alone matter here. One binding that reads a storage texture settles the answer as
// Required, whatever the remaining kernels hold; otherwise a single static kernel is enough for
// Wanted.
StorageAccess needs_vendor_storage_access(const std::vector<ComputeSpec>& kernels) {
    StorageAccess access = StorageAccess::None;
    for (const ComputeSpec& kernel : kernels) {
        if (kernel.kind != "static") continue;
        access = StorageAccess::Wanted;
        for (const Binding& binding : kernel.bindings)
            if (reads_storage_texture(binding)) return StorageAccess::Required;
    }
    return access;
}

bool frame_size_valid(std::uint32_t width, std::uint32_t height) {
    // The product is taken in 64 bits so that it cannot wrap before it is compared with the pixel
    // limit.
    return width >= 1 && width <= kFrameDimensionLimit && height >= 1 && height <= kFrameDimensionLimit &&
           std::uint64_t(width) * height <= kFramePixelLimit;
}

// Zero and the limit itself are allowed; NaN and infinities are not.
bool app_time_valid(double seconds) { return std::isfinite(seconds) && seconds >= 0.0 && seconds <= kAppTimeLimit; }

// Walks the text one code point at a time and describes the first fault. "Invalid" gives the
// number of bytes to blame, "incomplete" means the text ended inside a sequence that was valid so
// far. Nothing is returned for sound text, the empty one included.
std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    std::size_t index = 0;
    auto invalid = [&](std::size_t start, int error_length) {
        return "invalid utf-8 sequence of " + std::to_string(error_length) + " bytes from index " +
               std::to_string(start);
    };
    auto incomplete = [](std::size_t start) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(start);
    };
    while (index < length) {
        unsigned char first = data[index];
        std::size_t start = index;
        if (first < 0x80) {
            ++index;
            continue;
        }
        // The lead byte fixes the width. 0xC0 and 0xC1 could only start overlong forms, bytes
        // above 0xF4 would go past U+10FFFF, and a bare continuation byte starts nothing, so these
        // get width 0.
        int width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                                                     : first >= 0xF0 && first <= 0xF4 ? 4
                                                                                       : 0;
        if (width == 0) return invalid(start, 1);
        if (start + 1 >= length) return incomplete(start);
        unsigned char second = data[start + 1];
        bool second_ok = false;
        if (width == 2) {
            second_ok = is_continuation(second);
        } else if (width == 3) {
            // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one
            // above 0x9F would encode a surrogate. ED A0 80 is therefore refused with one invalid
            // byte.
            second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                        (first >= 0xE1 && first <= 0xEC && is_continuation(second)) ||
                        (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                        (first >= 0xEE && is_continuation(second));
        } else {
            // Here the narrowed ranges rule out overlong forms after 0xF0 and code points above
            // U+10FFFF after 0xF4.
            second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                        (first >= 0xF1 && first <= 0xF3 && is_continuation(second)) ||
                        (first == 0xF4 && second >= 0x80 && second <= 0x8F);
        }
        if (!second_ok) return invalid(start, 1);
        // k is also the count of good bytes before the fault. E2 82 41 fails at k = 2 and is told
        // as a sequence of 2 bytes, whereas E2 82 at the end of the text is incomplete.
        for (int k = 2; k < width; ++k) {
            if (start + k >= length) return incomplete(start);
            if (!is_continuation(data[start + k])) return invalid(start, k);
        }
        index = start + width;
    }
    return std::nullopt;
}

ReadResult<BundleFiles> catalog_files(std::string_view effect_id) { return library_catalog::catalog_bundle(effect_id); }

ReadResult<LibraryRenderer> LibraryRenderer::from_catalog(std::string_view effect_id) {
    ReadResult<BundleFiles> files = catalog_files(effect_id);
    if (!files) return Built::failure(files.error());
    return from_files(std::move(files).value());
}

ReadResult<LibraryRenderer> LibraryRenderer::from_directory(const std::string& path) {
    ReadResult<BundleFiles> files = read_bundle_directory(path);
    if (!files) return Built::failure(files.error());
    return from_files(std::move(files).value());
}

// Works in order of dependency and gives up at the first fault. The contract is checked before a
// device is opened, so a broken bundle fails without touching the GPU. Everything is gathered in
// the local `r`, which releases what it has made on an early return.
ReadResult<LibraryRenderer> LibraryRenderer::from_files(BundleFiles files) {
    ReadResult<ContractedBundle> contracted = check_bundle_contract(files);
    if (!contracted) return Built::failure(contracted.error());
    ContractedBundle bundle = std::move(contracted).value();
    LibraryRenderer r;
    r.manifest = std::move(bundle.manifest);
    r.uniform_bytes = std::move(bundle.uniform_bytes);

    ReadResult<GpuContext> opened = open_gpu(needs_vendor_storage_access(r.manifest.computeKernels));
    if (!opened) return Built::failure(opened.error());
    // The context lives on the heap so that its address stays the same when the renderer is moved,
    // which happens when it is returned or replaced; references to it remain valid.
    r.gpu = std::make_unique<GpuContext>(std::move(opened).value());
    const GpuContext& gpu = *r.gpu;
    const webgpu::Functions* api = gpu.api;
    webgpu::Device device = gpu.device.get();

    // Errors of the GPU calls up to the pop at the end are collected here. Being declared after
    // `r`, the scope goes first on an early return and can still use the device.
    ValidationScope scope(gpu);

    webgpu::BufferDescriptor uniform_descriptor;
    uniform_descriptor.label = webgpu::StringView::of("exact vendor uniform bytes");
    uniform_descriptor.usage = webgpu::bufferUsage::Uniform | webgpu::bufferUsage::CopyDst;
    uniform_descriptor.size = r.uniform_bytes.size();
    r.uniform_buffer = GpuHandle<webgpu::Buffer>(api->deviceCreateBuffer(device, &uniform_descriptor), api->bufferRelease);
    api->queueWriteBuffer(gpu.queue.get(), r.uniform_buffer.get(), 0, r.uniform_bytes.data(), r.uniform_bytes.size());

    for (const Pass& pass : r.manifest.passes) {
        auto bytes = bundle_resource(files, pass.file);
        if (!bytes) return Built::failure(bytes.error());
        if (std::optional<std::string> fault = utf8_error(*bytes.value())) return Built::failure(*fault);
        ReadResult<webgpu::Enum> format = parse_texture_format(pass.format);
        if (!format) return Built::failure(format.error());
        // The vertex stage is appended on a line of its own, so a trailing line comment in the
        // pass file cannot swallow it. The pass must not declare VmLibraryVertex or
        // vm_library_vertex itself, as both would then be defined twice in one module.
        std::string source = *bytes.value();
        source += '\n';
        source += kVertexSource;

        GpuHandle<webgpu::ShaderModule> module = create_wgsl_module(gpu, pass.file, source);

        webgpu::ColorTargetState target;
        target.format = format.value();
        target.blend = nullptr;
        target.writeMask = webgpu::colorWriteMask::All;
        webgpu::FragmentState fragment;
        fragment.module = module.get();
        fragment.entryPoint = webgpu::StringView::of(pass.entry);
        fragment.targetCount = 1;
        fragment.targets = &target;
        webgpu::RenderPipelineDescriptor pipeline_descriptor;
        pipeline_descriptor.label = webgpu::StringView::of(pass.file);
        // A null layout makes WebGPU derive one from the shader. Bindings the shader does not use
        // are missing from it, and bind groups made from it fit this pipeline only.
        pipeline_descriptor.layout = nullptr;
        pipeline_descriptor.vertex.module = module.get();
        pipeline_descriptor.vertex.entryPoint = webgpu::StringView::of("vm_library_vertex");
        pipeline_descriptor.primitive.topology = webgpu::primitiveTopology::TriangleList;
        pipeline_descriptor.primitive.stripIndexFormat = webgpu::indexFormat::Undefined;
        pipeline_descriptor.primitive.frontFace = webgpu::frontFace::CCW;
        pipeline_descriptor.primitive.cullMode = webgpu::cullMode::None;
        pipeline_descriptor.fragment = &fragment;

        PassPipeline built{pass, {}};
        built.pipeline = GpuHandle<webgpu::RenderPipeline>(api->deviceCreateRenderPipeline(device, &pipeline_descriptor),
                                                           api->renderPipelineRelease);
        // The order of the manifest is kept. Frame drawing pairs passes with their bind groups by
        // index, so the vector must not be reordered afterwards.
        r.passes.push_back(std::move(built));
    }

    for (const auto& [key, spec] : r.manifest.samplers) {
        ReadResult<webgpu::Enum> mag = parse_filter_mode(spec.magFilter);
        if (!mag) return Built::failure(mag.error());
        ReadResult<webgpu::Enum> min = parse_filter_mode(spec.minFilter);
        if (!min) return Built::failure(min.error());
        ReadResult<webgpu::Enum> u = parse_address_mode(spec.addressModeU);
        if (!u) return Built::failure(u.error());
        ReadResult<webgpu::Enum> v = parse_address_mode(spec.addressModeV);
        if (!v) return Built::failure(v.error());
        webgpu::SamplerDescriptor descriptor;
        descriptor.label = webgpu::StringView::of(key);
        descriptor.addressModeU = u.value();
        descriptor.addressModeV = v.value();
        // The manifest gives no third axis, and the textures made here have a single layer and mip
        // level, so W addressing and the mipmap filter are fixed.
        descriptor.addressModeW = webgpu::addressMode::ClampToEdge;
        descriptor.magFilter = mag.value();
        descriptor.minFilter = min.value();
        descriptor.mipmapFilter = webgpu::mipmapFilterMode::Nearest;
        descriptor.lodMinClamp = 0.0f;
        descriptor.lodMaxClamp = 32.0f;
        descriptor.maxAnisotropy = 1;
        r.samplers.insert_or_assign(key, GpuHandle<webgpu::Sampler>(api->deviceCreateSampler(device, &descriptor),
                                                                    api->samplerRelease));
    }

    for (const TextureSpec& spec : r.manifest.textures) {
        ReadResult<webgpu::Enum> format = parse_texture_format(spec.format);
        if (!format) return Built::failure(format.error());
        std::uint64_t texel = texel_byte_size(format.value());
        if (spec.width < 1 || spec.width > kFrameDimensionLimit || spec.height < 1 || spec.height > kFrameDimensionLimit)
            return Built::failure("external texture dimensions unsupported");
        const std::string* contents = nullptr;
        // Without a file the spec has to say "zero" outright. No upload follows in that case:
        // WebGPU guarantees that a texture never written reads as zeros.
        if (!spec.file) {
            if (spec.initialization != std::optional<std::string>("zero"))
                return Built::failure("texture needs bytes or explicit zero initialization");
        } else {
            auto bytes = bundle_resource(files, *spec.file);
            if (!bytes) return Built::failure(bytes.error());
            contents = bytes.value();
            // The file must hold exactly one tightly packed level. A 256 by 256 rgba16float
            // texture needs 256 * 256 * 8 = 524288 bytes.
            if (contents->size() != std::uint64_t(spec.width) * spec.height * texel)
                return Built::failure("texture " + spec.key + " byte length mismatch");
        }
        webgpu::TextureDescriptor descriptor;
        descriptor.label = webgpu::StringView::of(spec.key);
        // CopyDst is needed for the upload below. StorageBinding is added on request only, since
        // not every format allows it.
        descriptor.usage = webgpu::textureUsage::CopyDst | webgpu::textureUsage::TextureBinding |
                           (spec.storage ? webgpu::textureUsage::StorageBinding : 0);
        descriptor.size = {spec.width, spec.height, 1};
        descriptor.format = format.value();
        GpuHandle<webgpu::Texture> texture(api->deviceCreateTexture(device, &descriptor), api->textureRelease);
        if (contents) {
            webgpu::TexelCopyTextureInfo destination;
            destination.texture = texture.get();
            webgpu::TexelCopyBufferLayout layout;
            // Rows are tightly packed. queueWriteTexture, unlike a copy between a buffer and a
            // texture, does not ask for rows aligned to 256 bytes.
            layout.bytesPerRow = static_cast<std::uint32_t>(spec.width * texel);
            layout.rowsPerImage = spec.height;
            webgpu::Extent3D extent{spec.width, spec.height, 1};
            api->queueWriteTexture(gpu.queue.get(), &destination, contents->data(), contents->size(), &layout, &extent);
        }
        // The view is made while the local handle still owns the texture. Moving the handle
        // afterwards changes its owner, not the GPU object, so the view stays good.
        r.texture_views.insert_or_assign(
            spec.key, GpuHandle<webgpu::TextureView>(api->textureCreateView(texture.get(), nullptr), api->textureViewRelease));
        r.textures.push_back(std::move(texture));
    }

    for (const BufferSpec& spec : r.manifest.buffers) {
        ReadResult<ByteImage> bytes = compute_buffer_bytes(spec, files);
        if (!bytes) return Built::failure(bytes.error());
        ReadResult<std::uint64_t> usage = compute_buffer_usage(spec.kind);
        if (!usage) return Built::failure(usage.error());
        const ByteImage& contents = bytes.value();
        webgpu::BufferDescriptor descriptor;
        descriptor.label = webgpu::StringView::of(spec.key);
        descriptor.usage = usage.value();
        descriptor.size = contents.size();
        GpuHandle<webgpu::Buffer> buffer(api->deviceCreateBuffer(device, &descriptor), api->bufferRelease);
        api->queueWriteBuffer(gpu.queue.get(), buffer.get(), 0, contents.data(), contents.size());
        // The CPU copy is kept beside the GPU buffer under the same key. Later frames change the
        // copy and send it again whole through upload_buffer, so the two maps must hold the same
        // keys.
        r.buffer_bytes.insert_or_assign(spec.key, std::move(bytes).value());
        r.buffers.insert_or_assign(spec.key, std::move(buffer));
    }

    // Needs buffer_bytes filled, as the shapes are built from the CPU copies; the same holds for
    // the host frames below.
    auto shapes = library_shapes::build_volumetric_shapes(r.manifest, r.buffer_bytes);
    if (!shapes) return Built::failure(shapes.error());
    r.volumetrics = std::move(shapes).value();
    if (Outcome kernels = r.build_static_kernels(files); !kernels) return Built::failure(kernels.error());
    auto host_frames = library_host_frames::build_host_frames(r.manifest.runtime, r.manifest.computeKernels,
                                                              r.manifest.uniform.byteLength, r.buffer_bytes);
    if (!host_frames) return Built::failure(host_frames.error());
    r.host_frames = std::move(host_frames).value();
    // The drivers have to exist before set_parameters can tell which uniform bytes they manage.
    auto drivers = build_pointer_drivers(r.manifest.runtime, r.manifest.uniform.byteLength);
    if (!drivers) return Built::failure(drivers.error());
    r.pointer_drivers = std::move(drivers).value();
    // Comes after the texture loop because the simulations are given the finished texture views.
    auto simulations = build_wave_simulations(r.manifest, files, gpu, r.texture_views);
    if (!simulations) return Built::failure(simulations.error());
    r.wave_simulations = std::move(simulations).value();

    // Popping waits for the GPU's verdict on everything created since the scope was opened. Shader
    // and pipeline errors appear here and not at the calls that caused them.
    if (std::optional<std::string> fault = scope.pop()) return Built::failure("shader bundle GPU validation: " + *fault);
    return r;
}

// Swaps in another bundle while time, pointer, logical size and matching animation state carry on.
// The new renderer is completed first, so a failure up to the swap leaves the current one in use.
// Uniform values come from the new bundle; frame resources start empty and are built at the next
// draw.
Outcome LibraryRenderer::replace_directory(const std::string& path) {
    ReadResult<LibraryRenderer> built = from_directory(path);
    if (!built) return failed(built.error());
    LibraryRenderer next = std::move(built).value();
    next.last_frame_time = last_frame_time;
    next.pointer = pointer;
    next.pointer_precise = pointer_precise;
    next.pointer_active = pointer_active;
    next.logical_size = logical_size;
    // Without a drawn frame the time counts as 0, which makes the speed terms below vanish.
    double t = last_frame_time.value_or(0.0);
    for (const Clock& clock : next.manifest.clocks) {
        std::string key = clock.name();
        // Clocks are matched by name, the first match winning. One without a partner gets no phase
        // entry and so starts at phase 0.
        const Clock* partner = nullptr;
        for (const Clock& old : manifest.clocks) {
            if (old.name() == key) {
                partner = &old;
                break;
            }
        }
        if (!partner) continue;
        ReadResult<double> old_speed = clock_speed(*partner, uniform_bytes);
        if (!old_speed) return failed(old_speed.error());
        ReadResult<double> new_speed = clock_speed(clock, next.uniform_bytes);
        if (!new_speed) return failed(new_speed.error());
        auto phase_entry = clock_phases.find(key);
        double old_phase = phase_entry == clock_phases.end() ? 0.0 : phase_entry->second;
        // A clock shows speed * t + phase, and the new phase is chosen so that this value is the
        // same before and after. With speed 1 and phase 0 at t = 10, a new speed of 0.5 gives 10 -
        // 5 = 5, and 0.5 * 10 + 5 is again 10. Equal speeds keep the phase untouched and free of
        // rounding.
        double phase = old_speed.value() == new_speed.value()
                           ? old_phase
                           : old_phase + old_speed.value() * t - new_speed.value() * t;
        next.clock_phases.insert_or_assign(key, phase);
    }
    // State is handed over while this object still holds it; after the move below there would be
    // nothing left to inherit.
    for (library_host_frames::HostFrame& frame : next.host_frames) frame.inherit_state(host_frames);
    inherit_pointer_drivers(next.pointer_drivers, pointer_drivers);
    for (library_shapes::VolumetricShape& shape : next.volumetrics) shape.inherit_state(volumetrics);
    // The old renderer goes as a whole, its GPU objects before its device.
    LibraryRenderer old(std::move(*this));
    *this = std::move(next);
    return succeeded();
}

// Applies a JSON object of changes as a whole or not at all. New values go to locals and to a
// scratch copy of the uniform bytes, and the members are assigned only after the last check.
// Fields left out keep their present value, and an empty object succeeds. Nothing is sent to the
// GPU here; the next draw uploads the bytes.
Outcome LibraryRenderer::set_parameters(std::string_view text) {
    ReadResult<JsonValue> parsed = parse_json_value(text);
    if (!parsed) return failed(parsed.error());
    const JsonObject* fields = parsed.value().object();
    if (!fields) return failed("parameters must be an object");
    // Checked before anything else, so a misspelt field fails the call instead of being ignored.
    for (const auto& [key, value] : *fields)
        if (key != "pointer" && key != "pointerActive" && key != "logicalSize" && key != "uniforms")
            return failed("unknown parameter field");

    ByteImage scratch = uniform_bytes;
    std::array<float, 2> new_pointer = pointer;
    std::array<double, 2> new_pointer_precise = pointer_precise;
    bool new_pointer_active = pointer_active;
    std::optional<std::array<float, 2>> new_logical_size = logical_size;

    if (auto found = fields->find("pointer"); found != fields->end()) {
        const JsonArray* items = found->second.array();
        if (!items || items->size() != 2) return failed("pointer needs two normalized coordinates");
        for (int axis = 0; axis < 2; ++axis) {
            std::optional<double> number = json_number((*items)[axis]);
            if (!number || !std::isfinite(*number) || *number < 0.0 || *number > 1.0)
                return failed("pointer coordinates must be finite in 0..1");
            // Both precisions are kept: the shapes and host frames take the double, the system
            // block and pointer drivers the float. They must be set together.
            new_pointer_precise[axis] = *number;
            new_pointer[axis] = static_cast<float>(*number);
        }
    }
    if (auto found = fields->find("logicalSize"); found != fields->end()) {
        const JsonArray* items = found->second.array();
        if (!items || items->size() != 2) return failed("logicalSize needs two dimensions");
        std::array<float, 2> size{};
        for (int axis = 0; axis < 2; ++axis) {
            std::optional<double> number = json_number((*items)[axis]);
            // Zero is refused and 16384 is allowed, in contrast to the pointer, where both ends of
            // the range are valid.
            if (!number || !std::isfinite(*number) || *number <= 0.0 || *number > 16384.0)
                return failed("logical dimensions must be in 0..16384");
            size[axis] = static_cast<float>(*number);
        }
        new_logical_size = size;
    }
    if (auto found = fields->find("pointerActive"); found != fields->end()) {
        const bool* flag = std::get_if<bool>(&found->second.data);
        if (!flag) return failed("pointerActive must be bool");
        new_pointer_active = *flag;
    }
    if (auto found = fields->find("uniforms"); found != fields->end()) {
        const JsonObject* uniforms = found->second.object();
        if (!uniforms) return failed("uniforms must be an object");
        // Paths come in ascending byte order, not in the order they were written. If "a" and "a.b"
        // are both given, "a" is written first and "a.b" then overrides its part.
        for (const auto& [path, value] : *uniforms) {
            ReadResult<Layout> node = resolve_uniform_path(manifest.uniform.layout, path);
            if (!node) return failed(node.error());
            ReadResult<Layout> system = resolve_uniform_path(manifest.uniform.layout, "_sys");
            if (!system) return failed(system.error());
            const Layout& n = node.value();
            // Bytes the renderer rewrites on each draw are off limits: the system block, 4 bytes
            // at each clock and 8 at each pointer driver. The test is on byte ranges, not names,
            // so setting an enclosing struct that contains a clock is refused too.
            bool managed = ranges_meet(n.offset, n.size, system.value().offset, system.value().size);
            for (const Clock& clock : manifest.clocks) managed = managed || ranges_meet(n.offset, n.size, clock.offset, 4);
            for (const PointerDriver& driver : pointer_drivers)
                managed = managed || ranges_meet(n.offset, n.size, driver.offset, 8);
            if (managed) return failed("uniform " + path + " is runtime managed");
            // Goes to the scratch copy, so a bad value in a later path cannot leave earlier ones
            // half applied.
            Outcome written = write_uniform_value(scratch, n, value);
            if (!written) return written;
        }
    }

    std::map<std::string, double> phases = clock_phases;
    // Before the first frame no clock value has been shown, so a change of speed needs no
    // correction.
    if (last_frame_time) {
        double t = *last_frame_time;
        for (const Clock& clock : manifest.clocks) {
            ReadResult<double> old_speed = clock_speed(clock, uniform_bytes);
            // The old speed is read from the live bytes and the new one from the scratch copy, so
            // this has to run before the two are exchanged.
            if (!old_speed) return failed(old_speed.error());
            ReadResult<double> new_speed = clock_speed(clock, scratch);
            if (!new_speed) return failed(new_speed.error());
            if (old_speed.value() != new_speed.value()) {
                std::string key = clock.name();
                auto entry = phases.find(key);
                double phase = entry == phases.end() ? 0.0 : entry->second;
                // Keeps the shown value steady across the change. Going from speed 1 to 2 at t =
                // 10 with phase 0 stores 10 + 0 - 20 = -10, and the clock still reads 2 * 10 - 10
                // = 10.
                phases.insert_or_assign(key, t * old_speed.value() + phase - t * new_speed.value());
            }
        }
    }

    // No check follows from here on; this is the point where the call takes effect.
    uniform_bytes = std::move(scratch);
    clock_phases = std::move(phases);
    pointer = new_pointer;
    pointer_precise = new_pointer_precise;
    pointer_active = new_pointer_active;
    logical_size = new_logical_size;
    return succeeded();
}

// Writes the fields under "_sys" into the CPU copy of the uniforms; draw_frame uploads them later.
Outcome LibraryRenderer::write_system_block(std::uint32_t width, std::uint32_t height, double app_time_seconds) {
    // With no logical size set, the frame size stands in for it. The aspect below is taken from
    // the frame size in either case.
    std::array<float, 2> logical = logical_size.value_or(std::array<float, 2>{float(width), float(height)});
    const JsonValue values[] = {
        JsonValue(app_time_seconds),
        JsonValue(JsonArray{JsonValue(std::uint64_t(width)), JsonValue(std::uint64_t(height))}),
        JsonValue(JsonArray{JsonValue(double(logical[0])), JsonValue(double(logical[1]))}),
        JsonValue(double(width) / double(height)),
        JsonValue(JsonArray{JsonValue(double(pointer[0])), JsonValue(double(pointer[1]))}),
        JsonValue(pointer_active ? 1.0 : 0.0),
    };
    // Values and names are paired by position, so a change to kSystemFields needs the same change
    // in the array above, which must have at least as many entries.
    for (std::size_t i = 0; i < std::size(kSystemFields); ++i) {
        ReadResult<Layout> node = resolve_uniform_path(manifest.uniform.layout, "_sys." + std::string(kSystemFields[i]));
        if (!node) return failed(node.error());
        Outcome written = write_uniform_value(uniform_bytes, node.value(), values[i]);
        if (!written) return written;
    }
    return succeeded();
}

// Reads speeds from uniform_bytes and writes the clock values back into the same bytes.
Outcome LibraryRenderer::write_clocks(double app_time_seconds) {
    for (const Clock& clock : manifest.clocks) {
        ReadResult<double> speed = clock_speed(clock, uniform_bytes);
        if (!speed) return failed(speed.error());
        auto entry = clock_phases.find(clock.name());
        double phase = entry == clock_phases.end() ? 0.0 : entry->second;
        // The sum is formed in double and narrowed at the end, which keeps a large phase and a
        // large time of opposite sign from losing digits before they cancel.
        Outcome written =
            write_finite_f32(uniform_bytes, clock.offset, static_cast<float>(app_time_seconds * speed.value() + phase));
        if (!written) return written;
    }
    return succeeded();
}

// Makes everything that depends on the frame size. The result is put together in a local and
// assigned to frame_resources at the very end, so after a failure the former set is still there,
// with its former size.
Outcome LibraryRenderer::build_frame_resources(std::uint32_t width, std::uint32_t height) {
    const webgpu::Functions* api = gpu->api;
    webgpu::Device device = gpu->device.get();
    ValidationScope scope(*gpu);
    FrameResources built;

    // Targets of all passes are made before any bind group, because a pass may sample a target
    // that a later pass draws.
    for (const PassPipeline& pass : passes) {
        ReadResult<webgpu::Enum> format = parse_texture_format(pass.format);
        if (!format) return failed(format.error());
        webgpu::TextureDescriptor descriptor;
        descriptor.label = webgpu::StringView::of(pass.target);
        descriptor.usage = webgpu::textureUsage::CopySrc | webgpu::textureUsage::TextureBinding |
                           webgpu::textureUsage::RenderAttachment;
        descriptor.size = {width, height, 1};
        descriptor.format = format.value();
        GpuHandle<webgpu::Texture> texture(api->deviceCreateTexture(device, &descriptor), api->textureRelease);
        GpuHandle<webgpu::TextureView> view(api->textureCreateView(texture.get(), nullptr), api->textureViewRelease);
        built.target_textures.insert_or_assign(pass.target, std::move(texture));
        built.target_views.insert_or_assign(pass.target, std::move(view));
    }

    for (const PassPipeline& pass : passes) {
        std::vector<GpuHandle<webgpu::BindGroup>> groups;
        std::uint32_t largest = 0;
        for (const Binding& binding : pass.bindings) largest = std::max(largest, binding.group);
        // Group numbers run from 0 to the largest one used. A number without bindings still gets
        // an empty group, so that index and group number stay equal; a pass without bindings gets
        // no groups.
        for (std::uint32_t g = 0; !pass.bindings.empty() && g <= largest; ++g) {
            std::vector<webgpu::BindGroupEntry> entries;
            for (const Binding& binding : pass.bindings) {
                if (binding.group != g) continue;
                std::string kind;
                std::string key;
                // A binding finds its resource in three steps: its own entry, then the manifest's
                // table by binding name, then a default judged by address space or WGSL type with
                // the name as key. The first that applies wins.
                if (binding.resource) {
                    kind = binding.resource->kind;
                    key = binding.resource->key;
                } else if (auto named = manifest.bindingResources.find(binding.name);
                           named != manifest.bindingResources.end()) {
                    kind = named->second.kind;
                    key = named->second.key;
                } else if (binding.addressSpace == "uniform") {
                    kind = "uniform";
                    key = binding.name;
                } else if (binding.type == "texture_2d<f32>") {
                    kind = "texture";
                    key = binding.name;
                } else if (binding.type == "sampler") {
                    kind = "sampler";
                    key = binding.name;
                } else {
                    return failed("unsupported binding " + binding.name + ": " + binding.type);
                }
                webgpu::BindGroupEntry entry;
                entry.binding = binding.binding;
                if (kind == "uniform") {
                    // There is one uniform buffer for the passes, so a uniform binding has to sit
                    // at the group and binding number the manifest gives for it.
                    if (binding.group != manifest.uniform.group || binding.binding != manifest.uniform.binding)
                        return failed("unsupported binding resource " + kind + ":" + key);
                    entry.buffer = uniform_buffer.get();
                    entry.offset = 0;
                    entry.size = webgpu::kWholeSize;
                } else if (kind == "texture") {
                    // Pass targets take precedence over bundle textures, so a texture whose key
                    // equals a target name is hidden by the target.
                    if (auto target = built.target_views.find(key); target != built.target_views.end())
                        entry.textureView = target->second.get();
                    else if (auto texture = texture_views.find(key); texture != texture_views.end())
                        entry.textureView = texture->second.get();
                    else
                        return failed("missing texture binding " + key);
                } else if (kind == "sampler") {
                    auto sampler = samplers.find(key);
                    if (sampler == samplers.end()) return failed("missing sampler " + key);
                    entry.sampler = sampler->second.get();
                } else {
                    return failed("unsupported binding resource " + kind + ":" + key);
                }
                entries.push_back(entry);
            }
            // The layout comes from this very pipeline because a derived layout cannot be shared
            // with others. That is why groups are built per pass even if two passes bind the same
            // things.
            GpuHandle<webgpu::BindGroupLayout> layout(api->renderPipelineGetBindGroupLayout(pass.pipeline.get(), g),
                                                      api->bindGroupLayoutRelease);
            groups.push_back(create_bind_group(*gpu, std::move(layout), pass.file, entries));
        }
        built.pass_bind_groups.push_back(std::move(groups));
    }
    // Needs target_views complete, since kernels may bind pass targets as well.
    if (Outcome kernel_groups = build_kernel_bind_groups(built); !kernel_groups) return kernel_groups;

    // Copies from a texture to a buffer need rows aligned to 256 bytes. At width 100 a row has 400
    // bytes of pixels but needs a pitch of at least 512, so buffer rows can be longer than picture
    // rows.
    built.row_pitch = readback_row_pitch(width);
    webgpu::BufferDescriptor readback;
    readback.label = webgpu::StringView::of("library reusable RGBA8 readback");
    readback.usage = webgpu::bufferUsage::MapRead | webgpu::bufferUsage::CopyDst;
    readback.size = std::uint64_t(built.row_pitch) * height;
    built.readback_buffer = GpuHandle<webgpu::Buffer>(api->deviceCreateBuffer(device, &readback), api->bufferRelease);

    // Object creation reports no errors directly; they arrive with this pop, before the new set
    // replaces the old.
    if (std::optional<std::string> fault = scope.pop()) return failed("bundle resource bindings: " + *fault);
    built.width = width;
    built.height = height;
    frame_resources = std::move(built);
    return succeeded();
}

// Checks the request, then draws once or several times and returns the last picture.
ReadResult<Pixels> LibraryRenderer::render_rgba8(std::uint32_t width, std::uint32_t height, double app_time_seconds) {
    if (!frame_size_valid(width, height)) return ReadResult<Pixels>::failure(std::string(kFrameSizeError));
    if (!app_time_valid(app_time_seconds)) return ReadResult<Pixels>::failure(std::string(kAppTimeError));
    testing::raise_injected_render_fault();
    bool same_size = frame_resources && frame_resources->width == width && frame_resources->height == height;
    // With static kernels present, the first frame and each change of size are drawn ten times, so
    // kernels that build on their own earlier output get further before a picture is returned. The
    // repeats use the same time, so the time steps from the second draw on are 0. Each one counts
    // in completed_frames.
    int draws = same_size ? 1 : compute_programs.empty() ? 1 : 10;
    ReadResult<Pixels> frame = ReadResult<Pixels>::failure("no frame drawn");
    for (int i = 0; i < draws; ++i) {
        frame = draw_frame(width, height, app_time_seconds);
        if (!frame) return frame;
    }
    return frame;
}

// Draws and reads back one frame. CPU state comes first, then uploads, then a single submission,
// then the blocking readback. The order matters because later steps read bytes that earlier ones
// wrote.
ReadResult<Pixels> LibraryRenderer::draw_frame(std::uint32_t width, std::uint32_t height, double app_time_seconds) {
    using Frame = ReadResult<Pixels>;
    if (!frame_size_valid(width, height)) return Frame::failure(std::string(kFrameSizeError));
    if (!app_time_valid(app_time_seconds)) return Frame::failure(std::string(kAppTimeError));
    if (Outcome system = write_system_block(width, height, app_time_seconds); !system)
        return Frame::failure(system.error());
    // Receives the time of the previous frame, so last_frame_time must not be advanced before the
    // end of the draw.
    if (Outcome driven = update_pointer_drivers(pointer_drivers, app_time_seconds, last_frame_time, pointer,
                                                pointer_active, uniform_bytes);
        !driven)
        return Frame::failure(driven.error());
    // System block, pointer drivers and clocks are all written by now, so the shapes and host
    // frames below work with this frame's uniform bytes.
    if (Outcome clocks = write_clocks(app_time_seconds); !clocks) return Frame::failure(clocks.error());
    if (!frame_resources || frame_resources->width != width || frame_resources->height != height) {
        if (Outcome rebuilt = build_frame_resources(width, height); !rebuilt) return Frame::failure(rebuilt.error());
    }

    // The shapes' step is held between 0 and 0.1. From 2.0 to 5.0 it is 0.1, not 3.0; going back
    // in time or drawing the first frame gives 0.
    double step = last_frame_time ? std::clamp(app_time_seconds - *last_frame_time, 0.0, 0.1) : 0.0;
    std::map<std::string, library_shapes::DispatchDecision> decisions;
    for (library_shapes::VolumetricShape& shape : volumetrics) {
        auto decision = shape.update(pointer_precise, height, uniform_bytes, buffer_bytes, step);
        if (!decision) return Frame::failure(decision.error());
        // update() was given buffer_bytes, so the shape's buffer is sent again before the kernel
        // that belongs to it is dispatched.
        if (Outcome sent = upload_buffer(shape.descriptor.marchBufferKey, "volumetric GPU buffer missing"); !sent)
            return Frame::failure(sent.error());
        // Stored under the kernel's file, which is the key dispatch_static_kernels looks up.
        decisions.insert_or_assign(shape.descriptor.kernelFile, decision.value());
    }
    // Unlike the step above, this one has no upper bound: a jump from 2.0 to 5.0 passes on the
    // full 3.0.
    double host_dt = last_frame_time ? std::max(app_time_seconds - *last_frame_time, 0.0) : 0.0;
    double aspect = double(width) / double(height);
    library_host_frames::KernelNames skipped;
    for (library_host_frames::HostFrame& frame : host_frames) {
        auto held = frame.update(pointer_precise, pointer_active, uniform_bytes, buffer_bytes, host_dt, aspect);
        if (!held) return Frame::failure(held.error());
        // Kernel names from all host frames are merged, so one frame naming a kernel is enough to
        // keep it from being dispatched.
        skipped.insert(held.value().begin(), held.value().end());
        if (const std::string* key = library_host_frames::host_buffer_key(frame))
            if (Outcome sent = upload_buffer(*key, "host GPU buffer missing"); !sent) return Frame::failure(sent.error());
    }

    const webgpu::Functions* api = gpu->api;
    const FrameResources& resources = *frame_resources;
    // The clock starts after the CPU updates, so the reported time covers uploads, recording, the
    // wait for the GPU and the pixel copy.
    auto started = std::chrono::steady_clock::now();
    ValidationScope scope(*gpu);

    // Queue writes take effect before commands submitted after them. The kernels and passes below
    // thus see these bytes wherever the write stands, provided it precedes queueSubmit.
    api->queueWriteBuffer(gpu->queue.get(), uniform_buffer.get(), 0, uniform_bytes.data(), uniform_bytes.size());
    // Runs after the shapes and host frames have changed the CPU copies, so where a resize rule
    // writes to the same bytes, the rule has the last word.
    if (Outcome resized = apply_resize_rules(manifest.runtime, width, height, buffer_bytes,
                                             [this](const std::string& key) {
                                                 return upload_buffer(key, "resize GPU buffer missing");
                                             });
        !resized)
        return Frame::failure(resized.error());

    GpuHandle<webgpu::CommandEncoder> encoder(api->deviceCreateCommandEncoder(gpu->device.get(), nullptr),
                                              api->commandEncoderRelease);
    // Simulations are recorded first, then static kernels, then passes, all in one encoder. Work
    // runs in that order, so passes sample what the compute work of this frame has produced.
    step_wave_simulations(wave_simulations, *gpu, encoder.get(), app_time_seconds, last_frame_time, pointer,
                          pointer_active, width, height);
    dispatch_static_kernels(encoder.get(), skipped, decisions);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const PassPipeline& pass = passes[i];
        webgpu::RenderPassColorAttachment attachment;
        // build_frame_resources made a view for the target of each pass, so the lookup finds one.
        attachment.view = resources.target_views.at(pass.target).get();
        // Each pass starts from transparent black and its result is stored. A pass that samples a
        // target drawn later in the list therefore gets the contents of the previous draw.
        attachment.loadOp = webgpu::loadOp::Clear;
        attachment.storeOp = webgpu::storeOp::Store;
        attachment.clearValue = {0, 0, 0, 0};
        webgpu::RenderPassDescriptor descriptor;
        descriptor.label = webgpu::StringView::of(pass.file);
        descriptor.colorAttachmentCount = 1;
        descriptor.colorAttachments = &attachment;
        GpuHandle<webgpu::RenderPassEncoder> render(api->commandEncoderBeginRenderPass(encoder.get(), &descriptor),
                                                    api->renderPassEncoderRelease);
        api->renderPassEncoderSetPipeline(render.get(), pass.pipeline.get());
        // Groups are matched to passes by index, which relies on both vectors following the order
        // of `passes`.
        const auto& groups = resources.pass_bind_groups[i];
        for (std::size_t k = 0; k < groups.size(); ++k)
            api->renderPassEncoderSetBindGroup(render.get(), static_cast<std::uint32_t>(k), groups[k].get(), 0, nullptr);
        // Three vertices without a vertex buffer: the vertex stage computes the corners (-1, 1),
        // (3, 1) and (-1, -3) from the index, one triangle that covers the whole target.
        api->renderPassEncoderDraw(render.get(), 3, 1, 0, 0);
        api->renderPassEncoderEnd(render.get());
    }

    webgpu::TexelCopyTextureInfo source;
    // The picture handed back is whatever the pass with the target "final" has drawn; other
    // targets stay on the GPU.
    source.texture = resources.target_textures.at("final").get();
    source.aspect = webgpu::textureAspect::All;
    webgpu::TexelCopyBufferInfo destination;
    destination.buffer = resources.readback_buffer.get();
    destination.layout.offset = 0;
    destination.layout.bytesPerRow = resources.row_pitch;
    destination.layout.rowsPerImage = height;
    webgpu::Extent3D extent{width, height, 1};
    api->commandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
    GpuHandle<webgpu::CommandBuffer> commands(api->commandEncoderFinish(encoder.get(), nullptr),
                                              api->commandBufferRelease);
    webgpu::CommandBuffer submitted = commands.get();
    api->queueSubmit(gpu->queue.get(), 1, &submitted);

    // Popped before the map request, so a frame with invalid commands ends here with the GPU's own
    // text and its buffer is never read.
    if (std::optional<std::string> fault = scope.pop()) return Frame::failure("render validation: " + *fault);

    MapAnswer answer;
    webgpu::BufferMapCallbackInfo callback;
    callback.mode = webgpu::callbackMode::WaitAnyOnly;
    callback.callback = map_answered;
    callback.userdata1 = &answer;
    std::size_t mapped_size = std::size_t(resources.row_pitch) * height;
    // Mapping completes only once the submitted copy has finished, which makes this the wait for
    // the frame itself.
    webgpu::Future mapping = api->bufferMapAsync(resources.readback_buffer.get(), webgpu::mapMode::Read, 0,
                                                 mapped_size, callback);
    gpu->wait(mapping);
    if (!answer.called) return Frame::failure("receiving on a closed channel");
    if (answer.status != webgpu::requestStatus::Success)
        return Frame::failure("Error occurred when trying to async map a buffer");
    const auto* mapped = static_cast<const std::uint8_t*>(
        api->bufferGetConstMappedRange(resources.readback_buffer.get(), 0, mapped_size));
    if (!mapped) {
        // The buffer is reused by later frames, and a submission may not use a buffer that is
        // still mapped, so it is unmapped on this way out too.
        api->bufferUnmap(resources.readback_buffer.get());
        return Frame::failure("Error occurred when trying to async map a buffer");
    }
    Pixels pixels;
    std::size_t row_bytes = std::size_t(width) * 4;
    pixels.resize(row_bytes * height);
    // Drops the padding at the end of each row: the source advances by the pitch, the result by
    // width * 4 bytes.
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(pixels.data() + row * row_bytes, mapped + std::size_t(row) * resources.row_pitch, row_bytes);
    api->bufferUnmap(resources.readback_buffer.get());

    // Moved on only after a complete frame. After a failed draw the next one measures its step
    // from the last frame that succeeded.
    last_frame_time = app_time_seconds;
    ++completed_frames;
    auto elapsed = std::chrono::steady_clock::now() - started;
    last_render_readback_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    return pixels;
}

// The check covers all static kernels before the first pipeline is made, so a bad schedule fails
// with nothing built.
Outcome LibraryRenderer::build_static_kernels(const BundleFiles& files) {
    if (Outcome scheduled = check_static_kernels(manifest, files); !scheduled) return scheduled;
    for (const ComputeSpec& spec : manifest.computeKernels) {
        if (spec.kind != "static") continue;
        StaticComputeKernel kernel{spec, {}};
        // The lookup is dereferenced directly because check_static_kernels has just found this
        // same file.
        kernel.pipeline = create_compute_pipeline(*gpu, spec, *bundle_resource(files, spec.file).value());
        // The position in compute_programs is the index under which a kernel's bind groups are
        // later stored.
        compute_programs.push_back(std::move(kernel));
    }
    return succeeded();
}

// Called by build_frame_resources with its unfinished set, and made anew for each size because
// kernels can bind pass targets. Errors in the bind groups land in the scope the caller has open.
Outcome LibraryRenderer::build_kernel_bind_groups(FrameResources& built) {
    const webgpu::Functions* api = gpu->api;
    built.kernel_bind_groups.clear();
    for (const StaticComputeKernel& kernel : compute_programs) {
        std::vector<GpuHandle<webgpu::BindGroup>> groups;
        std::uint32_t last_group = 0;
        for (const Binding& binding : kernel.bindings) last_group = std::max(last_group, binding.group);
        // Same numbering as for the passes: gaps become empty groups, and a kernel without
        // bindings gets none.
        for (std::uint32_t g = 0; !kernel.bindings.empty() && g <= last_group; ++g) {
            std::vector<webgpu::BindGroupEntry> entries;
            for (const Binding& binding : kernel.bindings) {
                if (binding.group != g) continue;
                // Present for certain, as check_static_kernels refuses a static kernel with a
                // binding that names no resource.
                const Resource& resource = *binding.resource;
                webgpu::BindGroupEntry entry;
                entry.binding = binding.binding;
                // Both kinds share one buffer map; the difference lies in the usage flags the
                // buffer was created with.
                if (resource.kind == "uniform" || resource.kind == "storage") {
                    auto buffer = buffers.find(resource.key);
                    if (buffer == buffers.end()) return failed("compute buffer missing");
                    entry.buffer = buffer->second.get();
                } else if (resource.kind == "texture" || resource.kind == "storageTexture") {
                    // Looks among the pass targets first and then the bundle textures, in the
                    // order the passes use as well, so a key means the same texture to both.
                    if (auto target = built.target_views.find(resource.key); target != built.target_views.end())
                        entry.textureView = target->second.get();
                    else if (auto texture = texture_views.find(resource.key); texture != texture_views.end())
                        entry.textureView = texture->second.get();
                    else
                        return failed("compute texture missing");
                } else if (resource.kind == "sampler") {
                    auto sampler = samplers.find(resource.key);
                    if (sampler == samplers.end()) return failed("compute sampler missing");
                    entry.sampler = sampler->second.get();
                } else {
                    return failed("unsupported compute resource mapping");
                }
                entries.push_back(entry);
            }
            GpuHandle<webgpu::BindGroupLayout> layout(api->computePipelineGetBindGroupLayout(kernel.pipeline.get(), g),
                                                      api->bindGroupLayoutRelease);
            groups.push_back(create_bind_group(*gpu, std::move(layout), kernel.file, entries));
        }
        built.kernel_bind_groups.push_back(std::move(groups));
    }
    return succeeded();
}

// Records one compute pass per kernel that is due, in manifest order. A kernel is left out if a
// host frame has named it or its shape has decided against it.
void LibraryRenderer::dispatch_static_kernels(webgpu::CommandEncoder encoder, const std::set<std::string>& skipped,
                                              const std::map<std::string, library_shapes::DispatchDecision>& decisions) {
    for (std::size_t k = 0; k < compute_programs.size(); ++k) {
        const StaticComputeKernel& kernel = compute_programs[k];
        if (skipped.count(kernel.file)) continue;
        std::array<std::uint32_t, 3> size = kernel.workgroups;
        if (auto decision = decisions.find(kernel.file); decision != decisions.end()) {
            // An entry without a size means no dispatch this frame, while a missing entry means
            // the manifest's workgroup counts apply. With a size the decision replaces all three
            // counts.
            if (!decision->second) continue;
            size = *decision->second;
        }
        std::vector<webgpu::BindGroup> groups;
        // The raw handles are borrowed for the call; frame_resources keeps the references.
        for (const auto& group : frame_resources->kernel_bind_groups[k]) groups.push_back(group.get());
        record_compute_pass(*gpu, encoder, kernel.file, kernel.pipeline.get(), groups, size);
    }
}

// Sends the whole CPU copy, not just changed bytes. `missing` is the caller's failure text, used
// if either the GPU buffer or its copy is absent for the key.
Outcome LibraryRenderer::upload_buffer(const std::string& key, const char* missing) {
    auto buffer = buffers.find(key);
    auto bytes = buffer_bytes.find(key);
    if (buffer == buffers.end() || bytes == buffer_bytes.end()) return failed(missing);
    gpu->api->queueWriteBuffer(gpu->queue.get(), buffer->second.get(), 0, bytes->second.data(), bytes->second.size());
    return succeeded();
}

// Reads members only and waits for nothing, so it reports the state after the last draw.
JsonValue LibraryRenderer::diagnostics() const {
    JsonObject object;
    object.emplace("abiVersion", JsonValue(std::uint64_t(1)));
    // The name and backend come out as empty strings when the renderer holds no context, as after
    // it has been moved from.
    object.emplace("adapter", JsonValue(gpu ? gpu->adapter.name : std::string()));
    object.emplace("backend", JsonValue(gpu ? gpu->adapter.backend : std::string()));
    object.emplace("transport", JsonValue(std::string("GPU readback / CPU RGBA8 upload")));
    object.emplace("passCount", JsonValue(std::uint64_t(passes.size())));
    object.emplace("completedFrames", JsonValue(completed_frames));
    object.emplace("lastRenderReadbackMs", JsonValue(last_render_readback_ms));
    // Width and height are 0 until frame resources have been built for the first time.
    object.emplace("width", JsonValue(std::uint64_t(frame_resources ? frame_resources->width : 0)));
    object.emplace("height", JsonValue(std::uint64_t(frame_resources ? frame_resources->height : 0)));
    object.emplace("pointer", JsonValue(JsonArray{JsonValue(double(pointer[0])), JsonValue(double(pointer[1]))}));
    object.emplace("pointerActive", JsonValue(pointer_active));
    object.emplace("uniformLayout", serialize_layout(manifest.uniform.layout));
    return JsonValue(std::move(object));
}

}  // namespace library_renderer
