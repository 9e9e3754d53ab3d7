/*
 * Resolves a named shape parameter to a finite number, a default or a failure, trying the
 * configured entry before the default. A plain number in the config is used directly, while a
 * driver object is turned into a value between its outputMin and outputMax. The pointer driver
 * keeps its spring state in the caller's smoothing map, so its result depends on earlier frames,
 * whereas the animated driver depends only on the shape's clock.
 */
#include "velmora_shader_library/library_shapes/shape_parameters.h"

#include "velmora_shader_library/library_renderer/pointer_drivers.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <cmath>

namespace library_shapes {

using library_renderer::JsonObject;
using library_renderer::JsonValue;
using Number = library_renderer::ReadResult<double>;

namespace {

constexpr const char* kNotFinite = "shape host value must be finite";

Number finite(double value) {
    if (!std::isfinite(value)) return Number::failure(kNotFinite);
    return value;
}

// The returned pointer refers into the object itself, so it is valid only while that entry stays
// in place.
const JsonValue* find(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

// Null and non-string values compare as unequal, so callers can pass the result of find directly.
bool text_is(const JsonValue* value, std::string_view text) {
    const std::string* s = value ? value->string() : nullptr;
    return s && *s == text;
}

// The second fmod wraps negative input into the 0 to 1 range: -0.25 becomes 0.75, where a single
// fmod would leave it negative.
double fraction(double m) {
    double f = std::fmod(std::fmod(m, 1.0) + 1.0, 1.0);
    return f;
}

}  // namespace

// An absent key yields the fallback, but a key that is present with a non-numeric value is an
// error, not a reason to fall back.
Number driver_number(const JsonObject& driver, const char* key, double fallback) {
    const JsonValue* value = find(driver, key);
    if (!value) return fallback;
    std::optional<double> number = library_renderer::json_number(*value);
    if (!number) return Number::failure("shape driver field must be numeric");
    return finite(*number);
}

double apply_easing(std::string_view name, double t) {
    if (name == "linear") return t;
    if (name == "quad") return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    if (name == "expo") {
        // The formula gives about 0.0005 at 0, so both ends are pinned to exact values.
        if (t == 0) return 0;
        if (t == 1) return 1;
        return t < 0.5 ? std::pow(2.0, 20 * t - 10) / 2 : (2 - std::pow(2.0, 10 - 20 * t)) / 2;
    }
    if (name == "bounce") {
        constexpr double n = 7.5625;
        // Neighbouring arcs meet at 1: at t = 4/11 this branch gives 7.5625 * 0.1322 = 1, and the
        // next gives 0.25 + 0.75.
        if (t < 0.36363636363636365) return n * t * t;
        if (t < 0.7272727272727273) {
            double u = t - 0.5454545454545454;
            return n * u * u + 0.75;
        }
        if (t < 0.9090909090909091) {
            double u = t - 0.8181818181818182;
            return n * u * u + 0.9375;
        }
        double u = t - 0.9545454545454546;
        return n * u * u + 0.984375;
    }
    // Any unrecognised name lands on this sine ease, including the default "sine".
    return (1 - std::cos(3.141592653589793 * t)) / 2;
}

Number resolve_shape_value(const std::string& name, ShapeParameterSource shape, double dt,
                           std::array<double, 2> pointer) {
    auto fallback = shape.defaults.find(name);
    double d = fallback == shape.defaults.end() ? 0.0 : fallback->second;
    auto entry = shape.config.find(name);
    if (entry == shape.config.end()) return d;
    if (std::optional<double> number = library_renderer::json_number(entry->second)) return finite(*number);
    const JsonObject* driver = entry->second.object();
    if (!driver || driver->empty()) return d;

    Number low = driver_number(*driver, "outputMin", d);
    if (!low) return low;
    Number high = driver_number(*driver, "outputMax", d);
    if (!high) return high;
    double output_min = low.value();
    double output_max = high.value();
    const JsonValue* type = find(*driver, "type");

    if (text_is(type, "mouse")) {
        double c = text_is(find(*driver, "axis"), "y") ? pointer[1] : pointer[0];
        auto state = shape.smoothing.find(name);
        // First use starts the spring at the pointer with no velocity, so the value doesn't sweep
        // in from zero.
        if (state == shape.smoothing.end()) state = shape.smoothing.emplace(name, SmoothingState{c, 0}).first;
        Number smoothing = driver_number(*driver, "smoothing", 0);
        if (!smoothing) return smoothing;
        Number momentum = driver_number(*driver, "momentum", 0);
        if (!momentum) return momentum;
        library_renderer::SpringState next = library_renderer::spring_step(
            state->second.value, state->second.velocity, c, smoothing.value(), momentum.value(), dt);
        state->second = {next.position, next.velocity};
        Number curve = driver_number(*driver, "curve", 0);
        if (!curve) return curve;
        // The floor keeps the base positive, since a negative base with a fractional exponent is
        // NaN. With curve 0.5 the exponent is 0.5, so position 0.25 becomes 0.5, and a 2 to 4
        // output range gives 3.
        double shaped = std::pow(std::max(next.position, 0.001), std::pow(2.0, -2.0 * curve.value()));
        return finite(output_min + (output_max - output_min) * shaped);
    }
    if (text_is(type, "auto-animate")) {
        Number speed = driver_number(*driver, "speed", 1);
        if (!speed) return speed;
        // At speed 1 a cycle lasts 5 units of time. At time 4 the phase is 0.8, which stays 0.8 in
        // loop mode and otherwise folds back to 0.4.
        double phase = fraction(shape.time * speed.value() * 0.2);
        double p = text_is(find(*driver, "mode"), "loop") ? phase : phase < 0.5 ? 2 * phase : 2 * (1 - phase);
        std::string easing = "sine";
        // A present "easing" key hides "waveform" even when it isn't a string, in which case sine
        // remains.
        if (const JsonValue* chosen = find(*driver, "easing")) {
            if (const std::string* s = chosen->string()) easing = *s;
        } else if (const JsonValue* wave = find(*driver, "waveform")) {
            if (const std::string* s = wave->string()) easing = *s;
        }
        return finite(output_min + (output_max - output_min) * apply_easing(easing, p));
    }
    return d;
}

}  // namespace library_shapes
