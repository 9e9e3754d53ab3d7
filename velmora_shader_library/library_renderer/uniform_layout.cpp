/*
 * Checks, looks up and writes values in a raw byte image, guided by a tree of Layout nodes.
 * Offsets in the tree count from the start of the buffer, and an array's element describes element
 * 0; later elements are reached by shifting a copy of that subtree by index times stride.
 * Validation, path lookup and writing all rest on this rule. Offset sums and products are tested
 * for overflow before use, and floats must be finite both when written and when read back for the
 * clock speed.
 */
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace library_renderer {
namespace {

// Zero means "neither scalar nor vector", which sends validate_schema on to the array and struct
// cases. A vec3f needs 12 bytes, without padding to 16.
std::uint64_t minimum_size(const std::string& type) {
    if (type == "f32" || type == "u32" || type == "i32") return 4;
    if (type == "vec2f") return 8;
    if (type == "vec3f") return 12;
    if (type == "vec4f") return 16;
    return 0;
}

int vector_length(const std::string& type) {
    if (type == "vec2f") return 2;
    if (type == "vec3f") return 3;
    if (type == "vec4f") return 4;
    return 0;
}

// True means overflow, and sum then holds the wrapped result. Test it before using the sum:
// UINT64_MAX + 1 wraps to 0, which would pass any upper bound check.
bool add_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    return __builtin_add_overflow(a, b, &sum);
}

// Copies exactly four bytes in the host's byte order, so the source must be a four-byte value.
// Using memcpy puts no alignment demand on the offset.
Outcome store_bytes(ByteImage& image, std::uint64_t offset, const void* bytes) {
    std::uint64_t end = 0;
    if (add_overflows(offset, 4, end)) return failed("uniform offset overflow");
    // The end may equal the size: in a 16-byte image, 12 is the last offset accepted.
    if (end > image.size()) return failed("uniform offset out of bounds");
    std::memcpy(image.data() + offset, bytes, 4);
    return succeeded();
}

}  // namespace

// Booleans, strings, null and containers give no number; nothing is parsed out of text.
std::optional<double> json_number(const JsonValue& value) {
    if (auto* u = std::get_if<std::uint64_t>(&value.data)) return static_cast<double>(*u);
    if (auto* i = std::get_if<std::int64_t>(&value.data)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value.data)) return *d;
    return std::nullopt;
}

// Walks the tree until the first failure. The range of each visited node must end within the
// buffer, and depth grows by one per level, so a tree nested beyond the limit is refused before
// the recursion goes deeper.
Outcome validate_schema(const Layout& node, std::uint64_t buffer_length, std::uint64_t depth) {
    std::uint64_t end = 0;
    if (depth > kLayoutNestingLimit || add_overflows(node.offset, node.size, end) || end > buffer_length)
        return failed("uniform schema exceeds buffer or nesting bound");
    const std::string& type = node.type;
    if (std::uint64_t minimum = minimum_size(type)) {
        if (node.size < minimum) return failed("uniform schema scalar/vector size too short");
        return succeeded();
    }
    if (type == "array") {
        // A zero stride is refused even for an array with no elements.
        if (node.count > kArrayCountLimit || node.stride == 0) return failed("unsupported uniform array bounds");
        if (!node.element) return failed("array missing element");
        // Checking the last element covers the earlier ones, which lie at lower offsets. With an
        // element at 32, count 4 and stride 16, the copy is shifted by 48 and checked at 80. A
        // count of 0 is kept apart because 0 - 1 would wrap.
        std::uint64_t last = node.count == 0 ? 0 : node.count - 1;
        std::uint64_t displacement = 0;
        if (__builtin_mul_overflow(last, node.stride, &displacement)) return failed("array size overflow");
        Layout element = *node.element;
        Outcome shifted = shift_layout(element, displacement);
        if (!shifted) return shifted;
        return validate_schema(element, buffer_length, depth + 1);
    }
    if (type == "struct" || type == "decorated") {
        // Members carry offsets from the start of the buffer, so the parent's offset is not added.
        for (const auto& [name, member] : node.members) {
            Outcome checked = validate_schema(member, buffer_length, depth + 1);
            if (!checked) return checked;
        }
        return succeeded();
    }
    return failed("unsupported uniform storage type " + type);
}

// Moves the node and everything below it. An overflow leaves the tree partly shifted, so callers
// pass a copy and drop it on failure.
Outcome shift_layout(Layout& node, std::uint64_t displacement) {
    if (add_overflows(node.offset, displacement, node.offset)) return failed("uniform offset overflow");
    for (auto& [name, member] : node.members) {
        Outcome shifted = shift_layout(member, displacement);
        if (!shifted) return shifted;
    }
    if (node.element) return shift_layout(*node.element, displacement);
    return succeeded();
}

// Array steps are summed and applied once at the end, so subtrees are not shifted at every level.
// If "lights" has stride 32 and its element's "color" sits at 80, then "lights.2.color" yields a
// layout at 80 + 64 = 144.
ReadResult<Layout> resolve_uniform_path(const Layout& root, std::string_view path) {
    Layout node = root;
    std::uint64_t displacement = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t stop = path.find('.', start);
        std::string_view segment = path.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        if (node.type == "array") {
            std::string_view digits = segment;
            // One leading plus sign is accepted, so "+2" equals "2", but "+" alone is refused.
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            std::uint64_t index = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                // An index too large for 64 bits counts as invalid; wrapped around, it could land
                // on a small index that passes the bounds check.
                if (c < '0' || c > '9' || __builtin_mul_overflow(index, 10, &index) ||
                    __builtin_add_overflow(index, std::uint64_t(c - '0'), &index)) {
                    valid = false;
                    break;
                }
            }
            if (!valid) return ReadResult<Layout>::failure("array uniform path requires an integer index");
            if (index >= node.count) return ReadResult<Layout>::failure("array uniform index out of bounds");
            if (!node.element) return ReadResult<Layout>::failure("array has no element layout");
            std::uint64_t step = 0;
            if (__builtin_mul_overflow(index, node.stride, &step) || add_overflows(displacement, step, displacement))
                return ReadResult<Layout>::failure("uniform offset overflow");
            // The element is owned by node, so it is copied out before node is overwritten;
            // assigning it directly would read from a subtree being replaced. The member branch
            // below does the same.
            Layout element = *node.element;
            node = std::move(element);
        } else {
            auto member = node.members.find(std::string(segment));
            if (member == node.members.end())
                return ReadResult<Layout>::failure("unknown uniform path " + std::string(path));
            Layout next = member->second;
            node = std::move(next);
        }
        if (stop == std::string_view::npos) break;
        // At most the length of the path, so substr cannot throw. A trailing dot gives one more,
        // empty segment, which is looked up like any other name.
        start = stop + 1;
    }
    Outcome shifted = shift_layout(node, displacement);
    if (!shifted) return ReadResult<Layout>::failure(shifted.error());
    return node;
}

// Expects a layout whose offset is final, such as one from resolve_uniform_path. Values are
// written as they are visited, so a failure part way leaves the earlier ones in the image: [1, 2,
// "x"] for a vec3f has stored two components.
Outcome write_uniform_value(ByteImage& image, const Layout& node, const JsonValue& value) {
    std::uint64_t end = 0;
    if (add_overflows(node.offset, node.size, end) || end > image.size()) return failed("uniform layout outside buffer");
    const std::string& type = node.type;
    if (type == "f32") {
        std::optional<double> number = json_number(value);
        if (!number) return failed("uniform requires numeric scalar");
        return write_finite_f32(image, node.offset, static_cast<float>(*number));
    }
    if (type == "u32") {
        // Only the unsigned alternative is taken, so a floating 3.0 is refused and not converted.
        auto* u = std::get_if<std::uint64_t>(&value.data);
        if (!u) return failed("uniform requires u32");
        if (*u > std::numeric_limits<std::uint32_t>::max())
            return failed("out of range integral type conversion attempted");
        std::uint32_t stored = static_cast<std::uint32_t>(*u);
        return store_bytes(image, node.offset, &stored);
    }
    if (type == "i32") {
        std::int64_t integer = 0;
        if (auto* u = std::get_if<std::uint64_t>(&value.data)) {
            // Tested before the cast so that the signed value cannot wrap. 2147483648 passes here
            // and fails the 32-bit range test below.
            if (*u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return failed("uniform requires i32");
            integer = static_cast<std::int64_t>(*u);
        } else if (auto* i = std::get_if<std::int64_t>(&value.data)) {
            integer = *i;
        } else {
            return failed("uniform requires i32");
        }
        if (integer < std::numeric_limits<std::int32_t>::min() || integer > std::numeric_limits<std::int32_t>::max())
            return failed("out of range integral type conversion attempted");
        std::int32_t stored = static_cast<std::int32_t>(integer);
        return store_bytes(image, node.offset, &stored);
    }
    if (int length = vector_length(type)) {
        const JsonArray* items = value.array();
        if (!items || items->size() != std::size_t(length)) return failed("uniform vector has wrong length");
        for (int i = 0; i < length; ++i) {
            std::optional<double> number = json_number((*items)[i]);
            if (!number) return failed("vector component requires number");
            std::uint64_t offset = 0;
            // Components are packed four bytes apart: a vec3f at 16 writes at 16, 20 and 24.
            if (add_overflows(node.offset, std::uint64_t(4 * i), offset)) return failed("uniform offset overflow");
            Outcome written = write_finite_f32(image, offset, static_cast<float>(*number));
            if (!written) return written;
        }
        return succeeded();
    }
    if (type == "array") {
        const JsonArray* items = value.array();
        if (!items || items->size() != node.count) return failed("uniform array has wrong length");
        // An empty array may lack an element, because the loop that dereferences it does not run.
        if (node.count > 0 && !node.element) return failed("array missing element schema");
        for (std::uint64_t k = 0; k < node.count; ++k) {
            // Starts again from element 0 in each round, since the shift is k times the stride and
            // not a step from the previous element.
            Layout element = *node.element;
            std::uint64_t displacement = 0;
            if (__builtin_mul_overflow(k, node.stride, &displacement)) return failed("uniform offset overflow");
            Outcome shifted = shift_layout(element, displacement);
            if (!shifted) return shifted;
            Outcome written = write_uniform_value(image, element, (*items)[k]);
            if (!written) return written;
        }
        return succeeded();
    }
    if (type == "struct" || type == "decorated") {
        const JsonObject* fields = value.object();
        if (!fields) return failed("struct uniform requires object");
        // Members that the object does not mention keep the bytes they had, so a struct can be
        // updated in part.
        for (const auto& [key, field] : *fields) {
            auto member = node.members.find(key);
            if (member == node.members.end()) return failed("unknown struct field " + key);
            Outcome written = write_uniform_value(image, member->second, field);
            if (!written) return written;
        }
        return succeeded();
    }
    return failed("unsupported uniform storage type " + type);
}

ReadResult<float> read_finite_f32(const ByteImage& image, std::uint64_t offset) {
    std::uint64_t end = 0;
    if (add_overflows(offset, 4, end)) return ReadResult<float>::failure("uniform offset overflow");
    if (end > image.size()) return ReadResult<float>::failure("uniform offset out of bounds");
    float value = 0;
    std::memcpy(&value, image.data() + offset, 4);
    if (!std::isfinite(value)) return ReadResult<float>::failure("uniform speed is not finite");
    return value;
}

Outcome write_finite_f32(ByteImage& image, std::uint64_t offset, float value) {
    if (!std::isfinite(value)) return failed("uniform value must fit finite f32");
    return store_bytes(image, offset, &value);
}

// A switch value of zero or below gives speed 0 without looking at the speed slot. Otherwise a
// speed stored in the image replaces clock.speed. Negative speeds pass through.
ReadResult<double> clock_speed(const Clock& clock, const ByteImage& image) {
    if (clock.enabledOffset) {
        ReadResult<float> enabled = read_finite_f32(image, *clock.enabledOffset);
        if (!enabled) return ReadResult<double>::failure(enabled.error());
        if (enabled.value() <= 0) return 0.0;
    }
    double speed = clock.speed;
    if (clock.speedOffset) {
        ReadResult<float> stored = read_finite_f32(image, *clock.speedOffset);
        if (!stored) return ReadResult<double>::failure(stored.error());
        speed = static_cast<double>(stored.value());
    }
    // Matters for clock.speed itself; a stored speed was already checked when read.
    if (!std::isfinite(speed)) return ReadResult<double>::failure("clock speed must be finite");
    return speed;
}

// Writes all seven keys for any node type, with null for a missing element, so deserialize_layout
// can read the result.
JsonValue serialize_layout(const Layout& node) {
    JsonObject members;
    for (const auto& [name, member] : node.members) members.emplace(name, serialize_layout(member));
    JsonObject object;
    object.emplace("count", JsonValue(node.count));
    object.emplace("element", node.element ? serialize_layout(*node.element) : JsonValue());
    object.emplace("members", JsonValue(std::move(members)));
    object.emplace("offset", JsonValue(node.offset));
    object.emplace("size", JsonValue(node.size));
    object.emplace("stride", JsonValue(node.stride));
    object.emplace("type", JsonValue(node.type));
    return JsonValue(std::move(object));
}

// Looks at key names alone, so a listed feature with an empty or null value still counts as
// listed. An empty runtime object gives false.
bool runtime_has_unlisted_feature(const JsonObject& runtime) {
    static constexpr std::string_view kFeatures[] = {
        "system",      "resize",          "drivers",          "schedule",
        "hostFrames",  "simulations",     "volumetrics",      "computePrograms",
        "referenceWarmupDraws", "inactivePointerPolicy"};
    for (const auto& [key, value] : runtime) {
        bool listed = false;
        for (std::string_view feature : kFeatures) listed = listed || key == feature;
        if (!listed) return true;
    }
    return false;
}

}  // namespace library_renderer
