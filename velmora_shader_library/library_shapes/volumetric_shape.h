#pragma once

// Volumetric shapes: a march record per shape in one of the bundle's data buffers, six fragment
// fields in the uniform image, and the decision whether the shape's march kernel runs this frame
// (only when the record's buffer changed since its last run) and over which resolution.

#include "velmora_shader_library/library_renderer/runtime_records.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"
#include "velmora_shader_library/library_shapes/shape_parameters.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace library_shapes {

using library_renderer::ByteImage;
using library_renderer::ReadResult;

// No value: the kernel does not run; otherwise its workgroup counts.
using DispatchDecision = std::optional<std::array<std::uint32_t, 3>>;

struct VolumetricShape {
    Descriptor descriptor;
    std::optional<ByteImage> last_march_bytes;
    double time = 0;
    SmoothingStates smoothing;
    std::uint32_t active_resolution = 0;

    ReadResult<DispatchDecision> update(std::array<double, 2> pointer, std::uint32_t frame_height,
                                        ByteImage& uniform_bytes, std::map<std::string, ByteImage>& buffer_bytes,
                                        double dt);
    void inherit_state(const std::vector<VolumetricShape>& previous);
};

ReadResult<std::vector<VolumetricShape>> build_volumetric_shapes(const library_renderer::Manifest& manifest,
                                                                 const std::map<std::string, ByteImage>& buffer_bytes);

std::uint32_t select_active_resolution(std::uint32_t frame_height, std::uint32_t max_res, std::uint32_t current,
                                       double larger_span, double scale, double footprint_scale);

}  // namespace library_shapes
