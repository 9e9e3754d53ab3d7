#pragma once

// The host side of a bundle's compute work: its data buffers, the schedule of its "static"
// kernels, and the size-derived values written into data buffers every frame.

#include "velmora_shader_library/library_renderer/bundle_contract.h"
#include "velmora_shader_library/library_renderer/gpu_context.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace library_renderer {

// The initial bytes of a data buffer, checked against its spec.
ReadResult<ByteImage> compute_buffer_bytes(const BufferSpec& spec, const BundleFiles& files);

// The usage flags of a data buffer's kind, or "unsupported compute buffer kind".
ReadResult<std::uint64_t> compute_buffer_usage(const std::string& kind);

// Holds every "static" kernel to its compute program's schedule, its bindings and dispatch size
// and its source; the first failure's text.
Outcome check_static_kernels(const Manifest& manifest, const BundleFiles& files);

// Writes the runtime's "resize" values for a frame size into the CPU copies, handing every
// touched buffer's key to `upload` right after its write.
Outcome apply_resize_rules(const JsonValue& runtime, std::uint32_t width, std::uint32_t height,
                           std::map<std::string, ByteImage>& buffer_bytes,
                           const std::function<Outcome(const std::string&)>& upload);

// A compute pipeline from WGSL source, labelled with the kernel's file, with an automatic layout.
GpuHandle<webgpu::ComputePipeline> create_compute_pipeline(const GpuContext& gpu, const ComputeSpec& kernel,
                                                           const std::string& source);

// One compute pass in `encoder`: the pipeline, bind group i for every i, one dispatch.
void record_compute_pass(const GpuContext& gpu, webgpu::CommandEncoder encoder, std::string_view label,
                         webgpu::ComputePipeline pipeline, const std::vector<webgpu::BindGroup>& groups,
                         const std::array<std::uint32_t, 3>& size);

}  // namespace library_renderer
