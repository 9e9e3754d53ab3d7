/*
 * Builds a list of pointer-following drivers from a runtime description, then on each update moves
 * them and writes two floats per driver into the uniform bytes. Building checks the entries and
 * starts each driver at its origin. An update picks a target per axis, advances it through the
 * spring, and turns the distance from the origin into the written value. Position, velocity and
 * the engaged flag live in the driver between updates, so a rebuilt list has to inherit them
 * before its first update if motion is to carry on without a jump.
 */
#include "velmora_shader_library/library_renderer/pointer_drivers.h"

#include <algorithm>
#include <cmath>

namespace library_renderer {

namespace {

using Drivers = ReadResult<std::vector<PointerDriver>>;

bool is_text(const JsonValue* value, std::string_view text) {
    const std::string* s = value ? value->string() : nullptr;
    return s && *s == text;
}

// The pointer refers into the object's own storage, so it is good only while that entry exists.
const JsonValue* field(const JsonObject& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

std::string text_or_empty(const JsonObject& object, const char* key) {
    const JsonValue* value = field(object, key);
    const std::string* s = value ? value->string() : nullptr;
    return s ? *s : std::string();
}

// An absent axis follows the pointer just as "mouse" does; a finite number pins the axis to that
// value.
bool axis_acceptable(const std::optional<JsonValue>& axis) {
    if (!axis) return true;
    if (const std::string* s = axis->string()) return *s == "mouse";
    std::optional<double> number = json_number(*axis);
    return number && std::isfinite(*number);
}

}  // namespace

// Smoothing lowers the stiffness from 200 at 0 to 2 at 1. Momentum lowers the damping from
// critical at 0 to 0.15 of critical at 1, which lets the spring overshoot. With both at zero the
// position lands on the target at once, even when dt is 0.
SpringState spring_step(double position, double velocity, double target, double smoothing, double momentum, double dt) {
    if (smoothing == 0 && momentum == 0) return {target, 0};
    double k = 200.0 * std::pow(0.01, smoothing);
    double c = 2.0 * std::sqrt(k) * (1.0 - 0.85 * momentum);
    // Substeps last at most about 1/60 s to keep the integration stable: dt 0.04 gives 2.4,
    // rounded up to 3. A dt of 0 still takes one step, of length 0, which changes nothing.
    double steps_wanted = std::ceil(dt / (1.0 / 60.0));
    std::uint32_t n = steps_wanted >= 1.0 ? static_cast<std::uint32_t>(std::min(steps_wanted, 4294967295.0)) : 1;
    double h = dt / n;
    for (std::uint32_t i = 0; i < n; ++i) {
        double a = k * (target - position) - c * velocity;
        // Velocity is updated before position, and position uses the new velocity; swapping the
        // two would give explicit Euler, which is less stable for springs.
        velocity += h * a;
        position += h * velocity;
    }
    return {position, velocity};
}

// A missing or non-array "drivers" gives an empty list, not a failure, while one bad entry fails
// the whole build.
Drivers build_pointer_drivers(const JsonValue& runtime, std::uint64_t byte_length) {
    std::vector<PointerDriver> drivers;
    const JsonObject* object = runtime.object();
    const JsonValue* list = object ? field(*object, "drivers") : nullptr;
    const JsonArray* entries = list ? list->array() : nullptr;
    if (!entries) return drivers;
    for (const JsonValue& element : *entries) {
        const JsonObject* entry = element.object();
        if (!entry || !is_text(field(*entry, "kind"), "mouse-position") || !is_text(field(*entry, "type"), "vec2f"))
            return Drivers::failure("unsupported pointer driver");
        const JsonValue* offset_value = field(*entry, "offset");
        const std::uint64_t* offset = offset_value ? std::get_if<std::uint64_t>(&offset_value->data) : nullptr;
        if (!offset) return Drivers::failure("driver offset missing");
        std::uint64_t end = 0;
        // The two floats take 8 bytes. With a byte_length of 16, offset 8 ends at 16 and passes,
        // while 9 is refused; the overflow check stops a huge offset from wrapping to a small end.
        if (__builtin_add_overflow(*offset, std::uint64_t(8), &end) || end > byte_length)
            return Drivers::failure("driver outside uniform buffer");
        const JsonValue* config_value = field(*entry, "config");
        if (!config_value) return Drivers::failure("driver config missing");
        ReadResult<MouseConfig> decoded = MouseConfig::deserialize(*config_value);
        if (!decoded) return Drivers::failure(decoded.error());
        const MouseConfig& config = decoded.value();
        // NaN would slip through the range comparisons below, since each is false for it.
        bool finite = std::isfinite(config.originX) && std::isfinite(config.originY) && std::isfinite(config.reach) &&
                      std::isfinite(config.smoothing) && std::isfinite(config.momentum);
        if (config.type != "mouse-position" || !finite || config.smoothing < 0 || config.smoothing > 1 ||
            config.momentum < 0 || config.momentum > 1)
            return Drivers::failure("unsupported mouse driver configuration");
        if (!axis_acceptable(config.x) || !axis_acceptable(config.y))
            return Drivers::failure("mouse driver axis must be mouse or finite number");
        PointerDriver driver;
        driver.key = text_or_empty(*entry, "nodeId") + "." + text_or_empty(*entry, "prop");
        driver.config = config;
        driver.offset = *offset;
        driver.position = {config.originX, config.originY};
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

Outcome update_pointer_drivers(std::vector<PointerDriver>& drivers, double t, std::optional<double> last_frame_time,
                               std::array<float, 2> pointer, bool pointer_active, ByteImage& uniform_bytes) {
    // The first frame has no elapsed time, and a long pause counts as 0.1 s at most.
    double dt = last_frame_time ? std::clamp(t - *last_frame_time, 0.0, 0.1) : 0.0;
    for (PointerDriver& driver : drivers) {
        const MouseConfig& c = driver.config;
        const std::optional<JsonValue>* axes[2] = {&c.x, &c.y};
        double origins[2] = {c.originX, c.originY};
        bool inverts[2] = {c.invertX, c.invertY};
        double displacement[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            const std::optional<JsonValue>& source = *axes[axis];
            const std::string* text = source ? source->string() : nullptr;
            if (source && !text) {
                std::optional<double> number = json_number(*source);
                if (!number) return failed("invalid numeric pointer axis");
                driver.position[axis] = *number;
                driver.velocity[axis] = 0;
            } else if (!source || *text == "mouse") {
                double target = pointer_active ? static_cast<double>(pointer[axis]) : origins[axis];
                // On first contact the position jumps to the pointer instead of springing over
                // from the origin.
                if (pointer_active && !driver.engaged) {
                    driver.position[axis] = static_cast<double>(pointer[axis]);
                    driver.velocity[axis] = 0;
                }
                SpringState next = spring_step(driver.position[axis], driver.velocity[axis], target, c.smoothing,
                                               c.momentum, dt);
                driver.position[axis] = next.position;
                driver.velocity[axis] = next.velocity;
            } else {
                return failed("invalid numeric pointer axis");
            }
            displacement[axis] = driver.position[axis] - origins[axis];
            if (inverts[axis]) displacement[axis] = -displacement[axis];
        }
        // Set only after both axes are done, so that x and y both get the first-contact jump.
        if (pointer_active) driver.engaged = true;
        // With originX 0.5, reach 0.5 and position 0.9, the displacement 0.4 gives 0.7, or 0.3
        // when inverted. The y value is also flipped by subtracting it from 1.
        double x = c.originX + c.reach * displacement[0];
        double y = 1.0 - (c.originY + c.reach * displacement[1]);
        if (Outcome written = write_finite_f32(uniform_bytes, driver.offset, static_cast<float>(x)); !written)
            return written;
        if (Outcome written = write_finite_f32(uniform_bytes, driver.offset + 4, static_cast<float>(y)); !written)
            return written;
    }
    return succeeded();
}

// Drivers pair up by key, and the first old match wins. Only motion state is copied; config and
// offset stay those of the fresh driver.
void inherit_pointer_drivers(std::vector<PointerDriver>& fresh, const std::vector<PointerDriver>& old) {
    for (PointerDriver& driver : fresh) {
        auto partner = std::find_if(old.begin(), old.end(), [&](const PointerDriver& d) { return d.key == driver.key; });
        if (partner == old.end()) continue;
        driver.position = partner->position;
        driver.velocity = partner->velocity;
        driver.engaged = partner->engaged;
    }
}

}  // namespace library_renderer
