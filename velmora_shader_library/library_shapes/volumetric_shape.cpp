/*
 * Turns the manifest's volumetric descriptors into shapes and, for each frame, writes their
 * parameters to a march buffer and the uniform buffer and decides whether the compute kernel has
 * to run. The build step checks shape type, offsets, layout paths and dispatch size up front, and
 * update relies on those checks when it looks up the type and field offsets. Each update advances
 * the clock, resolves parameters, picks a resolution, writes both buffers and then compares the
 * march bytes with those of the last dispatch. Clock, spring state and resolution persist between
 * frames and can be handed to a rebuilt shape through inherit_state.
 */
#include "velmora_shader_library/library_shapes/volumetric_shape.h"

#include <algorithm>
#include <cmath>

namespace library_shapes {

using library_renderer::JsonArray;
using library_renderer::JsonObject;
using library_renderer::JsonValue;
using library_renderer::Outcome;

namespace {

using Shapes = ReadResult<std::vector<VolumetricShape>>;

constexpr double kDegrees = 0.017453292519943295;

// Maps a shape's named parameters onto the four record values pA to pD. For cylinder3D, slots {0,
// 1, -1, 2} put radius in pA, height in pB, the fixed 0.3 in pC and rounding in pD.
struct ShapeType {
    const char* name;
    // Parameters that no slot refers to, such as blob3D's speed, are still resolved and reach the
    // record through the mb vectors that update computes.
    std::vector<const char*> parameters;
    // Which parameter fills pA..pD (index into `parameters`), or -1 for the fixed value.
    std::array<int, 4> slots;
    // Read only where the matching slot is -1; the other entries are overwritten.
    std::array<double, 4> fixed;
};

// The table is built once and never changed, so pointers returned by find_shape_type stay valid
// between calls.
const std::vector<ShapeType>& shape_types() {
    static const std::vector<ShapeType> types = {
        {"sphere3D", {"radius"}, {0, -1, -1, -1}, {0, 0.3, 0.3, 0}},
        {"octahedron3D", {"radius"}, {0, -1, -1, -1}, {0, 0.3, 0.3, 0}},
        {"dodecahedron3D", {"radius"}, {0, -1, -1, -1}, {0, 0.3, 0.3, 0}},
        {"torus3D", {"radius", "tube"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"capsule3D", {"radius", "height"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"prism3D", {"radius", "height"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"diamond3D", {"radius", "height"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"pyramid3D", {"size", "height"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"hemisphere3D", {"radius", "cut"}, {0, 1, -1, -1}, {0, 0, 0.3, 0}},
        {"cylinder3D", {"radius", "height", "rounding"}, {0, 1, -1, 2}, {0, 0, 0.3, 0}},
        {"cone3D", {"radius", "height", "topRadius"}, {0, 1, 2, -1}, {0, 0, 0, 0}},
        {"link3D", {"radius", "length", "tube"}, {0, 1, 2, -1}, {0, 0, 0, 0}},
        {"gem3D", {"radius", "height", "facets"}, {0, 1, 2, -1}, {0, 0, 0, 0}},
        {"helix3D", {"radius", "tube", "pitch"}, {0, 1, 2, -1}, {0, 0, 0, 0}},
        {"ellipsoid3D", {"radiusX", "radiusY", "radiusZ"}, {0, 1, 2, -1}, {0, 0, 0, 0}},
        {"cube3D", {"sizeX", "sizeY", "sizeZ", "rounding"}, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"blob3D", {"radius", "speed", "wobble", "wobbliness"}, {0, -1, -1, -1}, {0, 0.3, 0.3, 0}},
        {"ribbon3D", {"width", "thickness", "length", "speed", "wave", "waveFrequency", "twist"}, {0, 1, 2, -1},
         {0, 0, 0, 0}},
        {"gyroscope3D", {"radius", "width", "core", "thickness", "rounding", "speed"}, {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"metaballs3D", {"ballRadius", "spread", "blend", "balls", "speed"}, {0, 1, -1, 2}, {0, 0, 0.3, 0}},
    };
    return types;
}

const ShapeType* find_shape_type(const std::string& name) {
    for (const ShapeType& type : shape_types())
        if (name == type.name) return &type;
    return nullptr;
}

// These paths must stay in step with the record that update assembles: a member added there needs
// an entry here to be checked at build time.
constexpr const char* kMarchPaths[] = {"rot.cx", "rot.sx", "rot.cy", "rot.sy", "rot.cz", "rot.sz",
                                       "rBound", "spanX", "spanY", "originX", "originY", "activeRes",
                                       "pA", "pB", "pC", "pD", "mb0", "mb1", "mb2", "mb3", "mb4", "mb5",
                                       "mb6", "mb7"};

// The order matters: update pairs these names by index with its fragment array.
constexpr const char* kFragmentFields[] = {"_vfOriginX", "_vfOriginY", "_vfSpanX",
                                           "_vfSpanY", "_vfActiveRes", "_vfRBound"};

// The overflow check stops an offset near the 64-bit maximum from wrapping to a small end. A range
// may end exactly at the limit: offset 12 with length 4 fits in 16, offset 13 doesn't.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    std::uint64_t end = 0;
    return !__builtin_add_overflow(offset, length, &end) && end <= limit;
}

using Vec3 = std::array<double, 3>;

JsonValue number(double value) { return JsonValue(value); }

JsonValue vector(const Vec3& v) { return JsonValue(JsonArray{number(v[0]), number(v[1]), number(v[2])}); }

double round_half_away(double value) { return std::round(value); }

}  // namespace

// Picks the smallest ladder tier that covers the shape's projected size in pixels, capped at
// max_res. A height of 1080, span 1, scale 0.5 and footprint 1 give 540, hence tier 640, or 600 if
// max_res is 600. Sizes above the last tier use max_res.
std::uint32_t select_active_resolution(std::uint32_t frame_height, std::uint32_t max_res, std::uint32_t current,
                                       double larger_span, double scale, double footprint_scale) {
    // Writing the test as a negation also sends a NaN scale to max_res.
    if (!(scale > 0) || frame_height == 0) return max_res;
    double d = larger_span * scale * frame_height * footprint_scale;
    static constexpr std::uint32_t kLadder[] = {256, 320, 384, 512, 640, 768, 896, 1024, 1280, 1536};
    std::uint32_t candidate = max_res;
    for (std::uint32_t tier : kLadder) {
        if (max_res < tier) {
            candidate = max_res;
            break;
        }
        if (d <= tier) {
            candidate = tier;
            break;
        }
    }
    // Growth is immediate, but shrinking waits until the size falls to 78% of the current
    // resolution, so small scale changes don't flip between tiers. From 1024, a size of 800 keeps
    // 1024 because the threshold is 798.72, while 790 drops to 896.
    if (candidate < current && d > 0.78 * current) return std::min(max_res, current);
    return candidate;
}

// A missing runtime object or volumetrics array gives an empty list, not an error. One bad
// descriptor fails the whole build, so no partial list is returned.
Shapes build_volumetric_shapes(const library_renderer::Manifest& manifest,
                               const std::map<std::string, ByteImage>& buffer_bytes) {
    std::vector<VolumetricShape> shapes;
    const JsonObject* runtime = manifest.runtime.object();
    auto list = runtime ? runtime->find("volumetrics") : JsonObject::const_iterator();
    // The runtime test must come first, because without a runtime object the iterator belongs to
    // no container.
    if (!runtime || list == runtime->end() || !list->second.array()) return shapes;
    std::uint64_t uniform_length = manifest.uniform.byteLength;
    for (const JsonValue& element : *list->second.array()) {
        ReadResult<Descriptor> decoded = Descriptor::deserialize(element);
        if (!decoded) return Shapes::failure(decoded.error());
        Descriptor d = std::move(decoded).value();
        if (!find_shape_type(d.shapeType)) return Shapes::failure("unsupported volumetric shape " + d.shapeType);
        // The 16 by 16 workgroup is required because update derives its group counts by dividing
        // by 16. The scale offset needs room for one 4-byte float.
        if (d.maxRes < 256 || d.maxRes > 4096 || d.workgroupSize != std::array<std::uint32_t, 3>{16, 16, 1} ||
            !fits(d.scaleOffset, 4, uniform_length))
            return Shapes::failure("unsupported volumetric resolution/dispatch contract");
        const Domain& m = d.domain;
        bool finite = std::isfinite(m.originX) && std::isfinite(m.originY) && std::isfinite(m.spanX) &&
                      std::isfinite(m.spanY) && std::isfinite(m.rBound) && std::isfinite(d.footprintScale);
        // Infinities are caught by the finite test, zero and negative values by the comparisons.
        // Spans and footprint feed the resolution estimate, which needs a positive size.
        if (!finite || !(m.spanX > 0) || !(m.spanY > 0) || !(m.rBound > 0) || !(d.footprintScale > 0))
            return Shapes::failure("invalid volumetric field domain");
        auto march = buffer_bytes.find(d.marchBufferKey);
        if (march == buffer_bytes.end()) return Shapes::failure("volumetric march buffer missing");
        // The layout is checked against the actual size of the buffer that update will write into.
        if (Outcome fitted = library_renderer::validate_schema(d.marchLayout, march->second.size(), 0); !fitted)
            return Shapes::failure(fitted.error());
        bool kernel = std::any_of(manifest.computeKernels.begin(), manifest.computeKernels.end(),
                                  [&](const library_renderer::ComputeSpec& k) { return k.file == d.kernelFile; });
        if (!kernel) return Shapes::failure("volumetric kernel missing");
        // Resolving every path now rejects an incomplete layout at load time instead of on the
        // first frame.
        for (const char* path : kMarchPaths) {
            auto resolved = library_renderer::resolve_uniform_path(d.marchLayout, path);
            if (!resolved) return Shapes::failure(resolved.error());
        }
        for (const char* name : kFragmentFields) {
            auto field = d.extraFields.find(name);
            if (field == d.extraFields.end()) return Shapes::failure("volumetric fragment field missing");
            if (!fits(field->second, 4, uniform_length))
                return Shapes::failure("volumetric fragment field outside uniform buffer");
        }
        VolumetricShape shape;
        // Starting at the maximum means the first update already applies the shrink threshold
        // against maxRes.
        shape.active_resolution = d.maxRes;
        shape.descriptor = std::move(d);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

ReadResult<DispatchDecision> VolumetricShape::update(std::array<double, 2> pointer, std::uint32_t frame_height,
                                                     ByteImage& uniform_bytes,
                                                     std::map<std::string, ByteImage>& buffer_bytes, double dt) {
    using Decision = ReadResult<DispatchDecision>;
    // The clock moves before anything is resolved, so animated drivers see this frame's time. A
    // later failure doesn't roll it back.
    time += dt;
    const Descriptor& d = descriptor;
    // The dereference relies on the build step having rejected unknown shape types.
    const ShapeType& type = *find_shape_type(d.shapeType);
    // The source refers to this shape's own smoothing map, which is how spring state survives to
    // the next frame.
    ShapeParameterSource source{d.defaults, d.config, time, smoothing};
    std::map<std::string, double> values;
    // Results are collected by name because the shape branches below read them with operator[],
    // which would quietly insert 0 for a name that isn't in the type's parameter list.
    auto resolve = [&](const char* name) -> Outcome {
        ReadResult<double> value = resolve_shape_value(name, source, dt, pointer);
        if (!value) return library_renderer::failed(value.error());
        values[name] = value.value();
        return library_renderer::succeeded();
    };
    for (const char* name : type.parameters)
        if (Outcome resolved = resolve(name); !resolved) return Decision::failure(resolved.error());
    for (const char* name : {"rotX", "rotY", "rotZ"})
        if (Outcome resolved = resolve(name); !resolved) return Decision::failure(resolved.error());

    std::array<double, 4> slots = type.fixed;
    for (int i = 0; i < 4; ++i)
        if (type.slots[i] >= 0) slots[i] = values[type.parameters[type.slots[i]]];
    // Shapes without a branch below keep zero vectors, so their record changes only when a
    // parameter, the rotation or the resolution does.
    std::array<Vec3, 8> mb{};
    const double T = time;
    std::string_view kind = d.shapeType;
    if (kind == "blob3D") {
        double s = T * values["speed"];
        // The amplitude swings between 0.5 and 1 times wobble.
        double w = (0.75 + 0.25 * std::sin(0.83 * s)) * values["wobble"];
        double wobbliness = values["wobbliness"];
        mb[0] = {w, wobbliness, 1.2 * s};
        mb[1] = {0.77 * s + 1.3, 0, 0};
        // The factor falls as the deformation grows: w = 1 with wobbliness 2 gives 1 / 3.6, about
        // 0.28.
        mb[2] = {1 / (1 + 1.3 * std::abs(w) * wobbliness), 0, 0};
    } else if (kind == "ribbon3D") {
        double s = T * values["speed"];
        double a = (0.8 + 0.2 * std::sin(0.9 * s)) * values["wave"];
        // Converts a total twist in degrees to radians per unit over twice the length. A twist of
        // 180 with length 1 gives about 1.571, and the 0.01 floor prevents division by zero.
        double k = values["twist"] * kDegrees / std::max(2 * values["length"], 0.01);
        // Adds the wave's steepest slope to the twist's effect at the cross-section's corner
        // distance; mb[2] then holds 1 / sqrt(1 + L * L), which is about 0.707 for L = 1.
        double L = std::abs(a) * values["waveFrequency"] + std::hypot(values["width"], values["thickness"]) * std::abs(k);
        mb[0] = {a, values["waveFrequency"], 1.1 * s};
        mb[1] = {0.7 * s + 2.1, k, 0.45 * s};
        mb[2] = {1 / std::sqrt(1 + L * L), 0, 0};
    } else if (kind == "gyroscope3D") {
        double s = T * values["speed"];
        // Three angles run at different rates and phases, each stored as a cosine and sine pair.
        mb[0] = {std::cos(0.9 * s), std::sin(0.9 * s), 0};
        mb[1] = {std::cos(0.63 * s + 1.1), std::sin(0.63 * s + 1.1), 0};
        mb[2] = {std::cos(1.21 * s + 2.3), std::sin(1.21 * s + 2.3), 0};
        // Rounding can't exceed half the thinner side or go below zero: width 0.4, thickness 0.1
        // and rounding 0.2 give 0.05. No slot carries rounding for this type, so this is its only
        // way into the record.
        mb[3] = {std::max(std::min(values["rounding"], 0.5 * std::min(values["width"], values["thickness"])), 0.0), 0, 0};
    } else if (kind == "metaballs3D") {
        // Clamping before the cast keeps the conversion in range, and the minimum of 1 protects
        // the division below. A value of 2.5 gives 3 balls, 0 gives 1 and 12 gives 8.
        int n = static_cast<int>(std::clamp(round_half_away(values["balls"]), 1.0, 8.0));
        double s = 0.6 * T * values["speed"];
        double step = 6.283185307179586 / n;
        double spread = values["spread"];
        static constexpr double kPhase[] = {0, 1.7, 3.4, 5.1, 6.8, 8.5, 10.2, 11.9};
        for (int i = 0; i < 8; ++i) {
            if (i >= n) {
                // Unused entries get a distant y, because a zero vector would be indistinguishable
                // from a ball at the centre.
                mb[i] = {0, 99, 0};
                continue;
            }
            double theta = i * step + s;
            double g = 0.75 + 0.25 * std::sin(1.3 * s + kPhase[i]);
            // x and z share an angle and a radius between 0.5 and 1 times spread, while y swings
            // separately within 0.6 times spread. With 4 balls and s = 0, ball 1 sits at about (0,
            // 0.42, 1.0) times spread.
            mb[i] = {spread * std::cos(theta) * g, 0.6 * spread * std::sin(1.5 * i * step + 0.9 * s),
                     spread * std::sin(theta) * g};
        }
    }

    // The live scale is read even when the descriptor has its own, so an unreadable value fails
    // the update either way.
    ReadResult<float> live = library_renderer::read_finite_f32(uniform_bytes, d.scaleOffset);
    if (!live) return Decision::failure(live.error());
    double scale = d.scale ? *d.scale : static_cast<double>(live.value());
    // The previous resolution is passed in as the current one, which is what makes the delayed
    // shrinking work across frames.
    active_resolution = select_active_resolution(frame_height, d.maxRes, active_resolution,
                                                 std::max(d.domain.spanX, d.domain.spanY), scale, d.footprintScale);

    JsonObject rot;
    // Angles are in degrees, and the record stores only their cosines and sines.
    rot.emplace("cx", number(std::cos(values["rotX"] * kDegrees)));
    rot.emplace("sx", number(std::sin(values["rotX"] * kDegrees)));
    rot.emplace("cy", number(std::cos(values["rotY"] * kDegrees)));
    rot.emplace("sy", number(std::sin(values["rotY"] * kDegrees)));
    rot.emplace("cz", number(std::cos(values["rotZ"] * kDegrees)));
    rot.emplace("sz", number(std::sin(values["rotZ"] * kDegrees)));
    JsonObject record;
    record.emplace("rot", JsonValue(std::move(rot)));
    record.emplace("rBound", number(d.domain.rBound));
    record.emplace("spanX", number(d.domain.spanX));
    record.emplace("spanY", number(d.domain.spanY));
    record.emplace("originX", number(d.domain.originX));
    record.emplace("originY", number(d.domain.originY));
    // The march record takes the resolution as an integer, while the uniform buffer below receives
    // it as a float.
    record.emplace("activeRes", JsonValue(std::uint64_t(active_resolution)));
    record.emplace("pA", number(slots[0]));
    record.emplace("pB", number(slots[1]));
    record.emplace("pC", number(slots[2]));
    record.emplace("pD", number(slots[3]));
    for (int i = 0; i < 8; ++i) record.emplace("mb" + std::to_string(i), vector(mb[i]));

    auto march = buffer_bytes.find(d.marchBufferKey);
    if (march == buffer_bytes.end()) return Decision::failure("volumetric march buffer missing");
    // The record must be written before the comparison further down, which works on the resulting
    // buffer bytes.
    if (Outcome written = library_renderer::write_uniform_value(march->second, d.marchLayout, JsonValue(std::move(record)));
        !written)
        return Decision::failure(written.error());

    const double fragment[] = {d.domain.originX, d.domain.originY, d.domain.spanX,
                               d.domain.spanY,   double(active_resolution), d.domain.rBound};
    for (int i = 0; i < 6; ++i) {
        // The lookup can't miss for a built shape, since each of these names was required there.
        std::uint64_t offset = d.extraFields.at(kFragmentFields[i]);
        if (Outcome written = library_renderer::write_finite_f32(uniform_bytes, offset, static_cast<float>(fragment[i]));
            !written)
            return Decision::failure(written.error());
    }

    // Identical march bytes mean the earlier dispatch still holds, so an empty decision is
    // returned. Resolution is part of those bytes, so a tier change also triggers a dispatch. The
    // uniform fields have been written by this point in either case.
    if (last_march_bytes && *last_march_bytes == march->second) return DispatchDecision{};
    // Remembered only after all writes succeeded, so a failed update isn't mistaken for a
    // dispatched one.
    last_march_bytes = march->second;
    // Divides by 16 rounding up, so a partial tile still gets a group: 640 gives 40 and 600 gives
    // 38.
    std::uint32_t groups = (active_resolution >> 4) + ((active_resolution & 15) ? 1 : 0);
    return DispatchDecision(std::array<std::uint32_t, 3>{groups, groups, 1});
}

// Carries motion over from the first earlier shape with the same nodeId, so a rebuild doesn't
// restart the animation. Without a match nothing changes. The remembered march bytes aren't
// copied.
void VolumetricShape::inherit_state(const std::vector<VolumetricShape>& previous) {
    auto partner = std::find_if(previous.begin(), previous.end(), [&](const VolumetricShape& s) {
        return s.descriptor.nodeId == descriptor.nodeId;
    });
    if (partner == previous.end()) return;
    time = partner->time;
    smoothing = partner->smoothing;
    // The new descriptor may allow less than before: an earlier 1024 becomes 768 under a maxRes of
    // 768.
    active_resolution = std::min(descriptor.maxRes, partner->active_resolution);
}

}  // namespace library_shapes
