#pragma once

// Pointer drivers: a "vec2f" uniform that follows the host's pointer through a damped spring and
// glides back to its resting place when the pointer leaves. The spring is shared with the mouse
// drivers of volumetric shape parameters.

#include "velmora_shader_library/library_renderer/runtime_records.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace library_renderer {

struct SpringState {
    double position = 0;
    double velocity = 0;
    friend bool operator==(const SpringState&, const SpringState&) = default;
};

// One semi-implicit Euler integration of the spring over dt, in substeps of at most 1/60 s;
// smoothing and momentum both 0 snap to the target.
SpringState spring_step(double position, double velocity, double target, double smoothing, double momentum, double dt);

struct PointerDriver {
    std::string key;
    MouseConfig config;
    std::uint64_t offset = 0;
    std::array<double, 2> position{0.5, 0.5};
    std::array<double, 2> velocity{0, 0};
    bool engaged = false;
};

ReadResult<std::vector<PointerDriver>> build_pointer_drivers(const JsonValue& runtime, std::uint64_t byte_length);

// Advances every driver to time t and writes its two singles into the uniform image.
Outcome update_pointer_drivers(std::vector<PointerDriver>& drivers, double t, std::optional<double> last_frame_time,
                               std::array<float, 2> pointer, bool pointer_active, ByteImage& uniform_bytes);

// Takes position, velocity and engaged from the first old driver with the same key.
void inherit_pointer_drivers(std::vector<PointerDriver>& fresh, const std::vector<PointerDriver>& old);

}  // namespace library_renderer
