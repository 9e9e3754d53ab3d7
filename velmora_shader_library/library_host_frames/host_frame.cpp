/*
 * Runs the per-frame host side of effects: orbit positions go into the uniform bytes, spring and
 * particle parameters into a named buffer. build_host_frames decodes the runtime section and
 * checks each frame against the buffers and kernels at hand, and update relies on those checks.
 * Each frame keeps its own clock, last pointer and idle time between updates, and inherit_state
 * carries them over to a newly built frame. update returns a set of kernel names, the ones held
 * for that frame.
 */
#include "velmora_shader_library/library_host_frames/host_frame.h"

#include <algorithm>
#include <cmath>

namespace library_host_frames {

using library_renderer::FloatingParticles;
using library_renderer::JsonObject;
using library_renderer::JsonValue;
using library_renderer::Outcome;
using library_renderer::SimulatedHostFrame;
using library_renderer::SpringLattice;
using library_renderer::StudioOrbits;

namespace {

using Frames = ReadResult<std::vector<HostFrame>>;
using Names = ReadResult<KernelNames>;

// Asks for room for 16 bytes at a 4-byte aligned offset. With a limit of 64, offset 48 passes, 52
// ends at 68 and fails, and 50 is misaligned. The overflow check keeps a huge offset from wrapping
// round to a small end.
bool fits(std::uint64_t offset, std::uint64_t limit) {
    std::uint64_t end = 0;
    return offset % 4 == 0 && !__builtin_add_overflow(offset, std::uint64_t(16), &end) && end <= limit;
}

// A prop given as a finite number, or nothing.
std::optional<double> prop(const JsonValue& props, const char* name) {
    const JsonObject* object = props.object();
    if (!object) return std::nullopt;
    auto found = object->find(name);
    if (found == object->end()) return std::nullopt;
    std::optional<double> number = library_renderer::json_number(found->second);
    // A value that is not a finite number counts as absent, so callers use their fallback and NaN
    // does not reach the clamps.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

double prop_or(const JsonValue& props, const char* name, double fallback) { return prop(props, name).value_or(fallback); }

// Gives the part shared by the two buffer-driven kinds, or null for studio orbits. The pointer
// refers into the descriptor, so it must not outlive it.
const SimulatedHostFrame* simulated(const HostFrameDescriptor& d) {
    if (auto* p = std::get_if<FloatingParticles>(&d)) return p;
    if (auto* s = std::get_if<SpringLattice>(&d)) return s;
    return nullptr;
}

const std::string& node_id(const HostFrameDescriptor& d) {
    if (auto* o = std::get_if<StudioOrbits>(&d)) return o->nodeId;
    // Dereferenced without a test because orbits were handled above. A new descriptor kind must be
    // added to simulated, or this reads through null.
    return simulated(d)->nodeId;
}

}  // namespace

const std::string* host_buffer_key(const HostFrame& frame) {
    const SimulatedHostFrame* s = simulated(frame.descriptor);
    return s ? &s->bufferKey : nullptr;
}

Frames build_host_frames(const JsonValue& runtime, const std::vector<library_renderer::ComputeSpec>& kernels,
                         std::uint64_t uniform_length, const std::map<std::string, ByteImage>& buffer_bytes) {
    std::vector<HostFrame> frames;
    const JsonObject* object = runtime.object();
    auto list = object ? object->find("hostFrames") : JsonObject::const_iterator();
    // The object test has to come first: without an object the iterator is only
    // default-constructed and must not be compared. A missing list is a valid effect without host
    // frames, so the result is empty, not a failure.
    if (!object || list == object->end() || !list->second.array()) return frames;
    for (const JsonValue& element : *list->second.array()) {
        ReadResult<HostFrameDescriptor> decoded = library_renderer::deserialize_host_frame(element);
        // One bad element fails the whole build; the frames collected so far are dropped.
        if (!decoded) return Frames::failure(decoded.error());
        HostFrame frame{std::move(decoded).value()};
        if (auto* orbits = std::get_if<StudioOrbits>(&frame.descriptor)) {
            // update indexes exactly four orbits and writes two float pairs at each of posA and
            // posB, hence the size test and the 16 bytes checked by fits.
            if (!std::isfinite(orbits->speed) || orbits->orbits.size() != 4 || !fits(orbits->posA, uniform_length) ||
                !fits(orbits->posB, uniform_length))
                return Frames::failure("invalid studio orbit layout");
        } else {
            const SimulatedHostFrame& s = *simulated(frame.descriptor);
            auto buffer = buffer_bytes.find(s.bufferKey);
            if (buffer == buffer_bytes.end()) return Frames::failure("missing host frame buffer");
            if (Outcome fitted = library_renderer::validate_schema(s.layout, buffer->second.size(), 0); !fitted)
                return Frames::failure(fitted.error());
            // all_of is true for an empty list, so emptiness is tested separately; the particle
            // update later takes kernels.front().
            bool known = !s.kernels.empty() && !kernels.empty() &&
                         std::all_of(s.kernels.begin(), s.kernels.end(), [&](const std::string& name) {
                             return std::any_of(kernels.begin(), kernels.end(),
                                                [&](const library_renderer::ComputeSpec& k) { return k.file == name; });
                         });
            if (!known) return Frames::failure("missing host frame kernel");
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Writes the parameters one by one and stops at the first failure, leaving earlier ones in place.
// Each name must exist in the layout, but layout members without a parameter keep their bytes.
Outcome write_host_parameters(ByteImage& bytes, const library_renderer::Layout& layout, const HostParameters& parameters) {
    for (const auto& [name, value] : parameters) {
        auto member = layout.members.find(name);
        if (member == layout.members.end()) return library_renderer::failed("missing host parameter");
        JsonValue number = std::isfinite(value) ? JsonValue(value) : JsonValue();
        if (Outcome written = library_renderer::write_uniform_value(bytes, member->second, number); !written)
            return written;
    }
    return library_renderer::succeeded();
}

Names HostFrame::update(std::array<double, 2> pointer, bool pointer_active, ByteImage& uniform_bytes,
                        std::map<std::string, ByteImage>& buffer_bytes, double dt, double aspect) {
    if (auto* orbits = std::get_if<StudioOrbits>(&descriptor)) {
        // Speed scales the step and not the total time, so a changed speed continues from the
        // current phase without a jump.
        time += dt * orbits->speed;
        for (std::size_t k = 0; k < 4; ++k) {
            const library_renderer::Orbit& o = orbits->orbits[k];
            float x = static_cast<float>(o.radiusX * std::sin(time * o.freqX + o.phaseX));
            float y = static_cast<float>(o.radiusY * std::cos(time * o.freqY + o.phaseY));
            // Orbits 0 and 1 go to posA and posA + 8, orbits 2 and 3 to posB and posB + 8; y
            // follows x by 4 bytes.
            std::uint64_t base = (k < 2 ? orbits->posA : orbits->posB) + (k % 2) * 8;
            if (Outcome w = library_renderer::write_finite_f32(uniform_bytes, base, x); !w) return Names::failure(w.error());
            if (Outcome w = library_renderer::write_finite_f32(uniform_bytes, base + 4, y); !w)
                return Names::failure(w.error());
        }
        return KernelNames{};
    }
    const SimulatedHostFrame& s = *simulated(descriptor);
    KernelNames all(s.kernels.begin(), s.kernels.end());
    if (std::holds_alternative<SpringLattice>(descriptor)) {
        double h = std::min(dt, 0.016);
        // A zero or negative step leaves the state alone and holds all kernels, which also keeps h
        // from being a zero divisor below.
        if (h <= 0) return all;
        // An inactive pointer stays at its last place, so its velocity is zero and the spring can
        // come to rest.
        if (!pointer_active) pointer = previous_pointer;
        double vx = (pointer[0] - previous_pointer[0]) / h;
        double vy = (pointer[1] - previous_pointer[1]) / h;
        double speed = std::hypot(vx, vy);
        // Must follow the velocity lines, which need the old position.
        previous_pointer = pointer;
        double clamped_speed = std::min(speed, 3.0);
        if (clamped_speed > 0.01) idle_time = 0;
        double damping = prop_or(s.props, "damping", 3);
        // Stronger damping settles sooner: the default 3 gives about 1.67 seconds, while 0.1 would
        // give 50 and is capped at 30. Zero or negative damping also uses 30, avoiding the
        // division.
        double settle = damping > 0 ? std::min(5 / damping, 30.0) : 30.0;
        // Once at rest, all kernels are held and the buffer is no longer written, until the
        // pointer moves fast enough to reset idle_time.
        if (idle_time > settle) return all;
        idle_time += h;
        auto bytes = buffer_bytes.find(s.bufferKey);
        if (bytes == buffer_bytes.end()) return Names::failure("missing spring parameters");
        double sub_dt = h * 0.5;
        // Divides by the unclamped speed to get a unit direction, and uses zero for a nearly still
        // pointer, where the division would be unstable.
        double dir_x = speed > 0.01 ? vx / speed : 0;
        double dir_y = speed > 0.01 ? vy / speed : 0;
        double stiffness = prop_or(s.props, "stiffness", 3);
        // With h at 0.016 and damping 3, sub_dt is 0.008 and the factor 0.976. The clamp stops
        // heavy damping from turning the factor negative and reversing the motion.
        double damp_factor = std::clamp(1 - sub_dt * damping, 0.0, 1.0);
        std::optional<double> radius_prop = prop(s.props, "radius");
        double radius = radius_prop ? *radius_prop * 0.08 : 0.08;
        HostParameters parameters = {{"cursorX", pointer[0]}, {"cursorY", pointer[1]}, {"dirX", dir_x},
                                     {"dirY", dir_y},         {"clampedSpeed", clamped_speed},
                                     {"dt", h},               {"subDt", sub_dt},
                                     {"stiffness", stiffness}, {"dampFactor", damp_factor},
                                     {"radius", radius},      {"aspect", aspect}};
        if (Outcome w = write_host_parameters(bytes->second, s.layout, parameters); !w) return Names::failure(w.error());
        return KernelNames{};
    }

    // Unlike the spring, particles advance at least 0.001 even for a zero step, and at most 0.033
    // after a long pause.
    double h = std::clamp(dt, 0.001, 0.033);
    time += h;
    if (!pointer_active) pointer = previous_pointer;
    previous_pointer = pointer;
    auto bytes = buffer_bytes.find(s.bufferKey);
    if (bytes == buffer_bytes.end()) return Names::failure("missing particle parameters");
    constexpr double kRadians = 0.017453292519943295;
    constexpr double kPi = 3.141592653589793;
    // Rounding before clamping keeps the count whole and within range: 3.4 becomes 3, then 16.
    double count = std::clamp(std::round(prop_or(s.props, "count", 1200)), 16.0, 8192.0);
    double speed = std::clamp(prop_or(s.props, "speed", 0.25), 0.0, 1.5);
    // Kept optional because the fallback below is a finished angle in radians. It equals a prop of
    // 90: 90 degrees is about 1.571, plus pi gives 4.712.
    std::optional<double> angle = prop(s.props, "angle");
    double speed_variance = std::clamp(prop_or(s.props, "speedVariance", 0.3), 0.0, 1.0);
    double angle_variance = std::clamp(prop_or(s.props, "angleVariance", 30), 0.0, 180.0);
    double randomness = std::clamp(prop_or(s.props, "randomness", 0.25), 0.0, 1.0);
    double twinkle = std::clamp(prop_or(s.props, "twinkle", 0.5), 0.0, 1.0);
    double softness = std::clamp(prop_or(s.props, "softness", 0.1), 0.0, 1.0);
    double particle_size = std::clamp(prop_or(s.props, "particleSize", 1.2), 0.3, 4.0);
    double cursor_strength = pointer_active ? std::clamp(prop_or(s.props, "cursorStrength", 0), 0.0, 1.0) : 0.0;
    // Converts the clamped props to the units written to the buffer. The default speed 0.25 gives
    // a driftBase of 0.12, and the default size 1.2 gives a bodyR of 0.00234375. cursorX is scaled
    // by the aspect, and domainX has a floor of 0.01 so that a zero aspect cannot make it zero.
    HostParameters parameters = {
        {"count", count},
        {"dt", h},
        {"time", time},
        {"aspect", aspect},
        {"domainX", std::max(aspect, 0.01)},
        {"driftBase", (speed * 0.12) * 4},
        {"angleRad", angle ? *angle * kRadians + kPi : 4.71238898038469},
        {"speedVar", speed_variance},
        {"angleVarRad", angle_variance * kRadians},
        {"randomness", randomness},
        {"twinkle", twinkle},
        {"softness", softness},
        {"bodyR", (particle_size + particle_size) * 0.0009765625},
        {"cursorX", aspect * pointer[0]},
        {"cursorY", pointer[1]},
        {"cursorRadSq", 0.0484},
        {"cursorForce", pointer_active ? cursor_strength * 3.5 : 0.0},
        {"dragMul", std::exp(h * -1.1)},
    };
    if (Outcome w = write_host_parameters(bytes->second, s.layout, parameters); !w) return Names::failure(w.error());
    KernelNames held;
    // The first kernel is left out of the held set on the first successful update only. The flag
    // is set after the write, so a failed update does not use up that one run.
    if (initialized) held.insert(s.kernels.front());
    initialized = true;
    return held;
}

// Takes the state of the first old frame with the same descriptor kind and node; without a match
// this frame keeps its own values. The initialized flag is not copied, so a rebuilt particle frame
// lets its first kernel run once more.
void HostFrame::inherit_state(const std::vector<HostFrame>& old) {
    for (const HostFrame& candidate : old) {
        if (candidate.descriptor.index() != descriptor.index()) continue;
        if (node_id(candidate.descriptor) != node_id(descriptor)) continue;
        time = candidate.time;
        previous_pointer = candidate.previous_pointer;
        idle_time = candidate.idle_time;
        return;
    }
}

}  // namespace library_host_frames
