#pragma once

// Host-computed frames: studio orbits written into the uniform image, and the parameter blocks
// of spring lattices and floating particles written into their data buffers, with the kernels
// each update holds back for the frame.

#include "velmora_shader_library/library_renderer/runtime_records.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace library_host_frames {

using library_renderer::ByteImage;
using library_renderer::HostFrameDescriptor;
using library_renderer::ReadResult;

using KernelNames = std::set<std::string>;
using HostParameters = std::vector<std::pair<std::string, double>>;

struct HostFrame {
    HostFrameDescriptor descriptor;
    double time = 0;
    std::array<double, 2> previous_pointer{0.5, 0.5};
    double idle_time = 0;
    bool initialized = false;

    ReadResult<KernelNames> update(std::array<double, 2> pointer, bool pointer_active, ByteImage& uniform_bytes,
                                   std::map<std::string, ByteImage>& buffer_bytes, double dt, double aspect);
    void inherit_state(const std::vector<HostFrame>& old);
};

ReadResult<std::vector<HostFrame>> build_host_frames(const library_renderer::JsonValue& runtime,
                                                     const std::vector<library_renderer::ComputeSpec>& kernels,
                                                     std::uint64_t uniform_length,
                                                     const std::map<std::string, ByteImage>& buffer_bytes);

library_renderer::Outcome write_host_parameters(ByteImage& bytes, const library_renderer::Layout& layout,
                                                const HostParameters& parameters);

// The buffer key of a simulated entry, or nothing for studio orbits.
const std::string* host_buffer_key(const HostFrame& frame);

}  // namespace library_host_frames
