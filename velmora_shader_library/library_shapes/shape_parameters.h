#pragma once

// The value of one volumetric shape parameter for this frame: its default, a configured number,
// or a driver object that follows the pointer ("mouse") or sweeps through an easing curve
// ("auto-animate").

#include "velmora_shader_library/library_renderer/json_value.h"
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace library_shapes {

struct SmoothingState {
    double value = 0;
    double velocity = 0;
    friend bool operator==(const SmoothingState&, const SmoothingState&) = default;
};

using SmoothingStates = std::map<std::string, SmoothingState>;

// What a resolution reads of its shape.
struct ShapeParameterSource {
    const std::map<std::string, double>& defaults;
    const std::map<std::string, library_renderer::JsonValue>& config;
    double time = 0;
    SmoothingStates& smoothing;
};

library_renderer::ReadResult<double> resolve_shape_value(const std::string& name, ShapeParameterSource shape,
                                                         double dt, std::array<double, 2> pointer);

library_renderer::ReadResult<double> driver_number(const library_renderer::JsonObject& driver, const char* key,
                                                   double fallback);

double apply_easing(std::string_view name, double t);

}  // namespace library_shapes
