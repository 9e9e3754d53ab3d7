/*
 * Turns generic JSON values into typed records. A record is described by a table of fields whose
 * closures write straight into the output, and a Decoder walks that table over an object or an
 * array. Readers return false as soon as something fails, while the Decoder keeps the text of the
 * first error; the public functions then wrap that text in a failed ReadResult and drop the
 * half-filled record. Host-frame entries take two stages: the "kind" value picks the variant, and
 * the remaining fields go through that variant's table.
 */
#include "velmora_shader_library/library_renderer/runtime_records.h"

#include "velmora_shader_library/library_renderer/json_text.h"

#include <functional>
#include <span>

namespace library_renderer {
namespace {

// One row of a record's table. The closures hold references to the output record and the decoder,
// so a table must not outlive the call that builds it.
struct ValueField {
    std::string_view key;
    // Governs absence only: a field that is present is read even when optional, so "reach": null
    // fails with "invalid type: null, expected f64" instead of keeping its default.
    bool required;
    std::function<bool(const JsonValue&)> read;
};

// Names the offending value for an error text. Scalars appear with their value, arrays and objects
// by kind alone, so a large container does not flood the message.
std::string render(const JsonValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        std::string operator()(std::uint64_t u) const { return "integer `" + std::to_string(u) + "`"; }
        std::string operator()(std::int64_t i) const { return "integer `" + std::to_string(i) + "`"; }
        std::string operator()(double d) const { return "floating point `" + double_text(d) + "`"; }
        std::string operator()(const std::string& s) const { return "string " + quoted(s); }
        std::string operator()(const JsonArray&) const { return "sequence"; }
        std::string operator()(const JsonObject&) const { return "map"; }
    };
    return std::visit(Visitor{}, value.data);
}

// Carries one error through a whole decode, nested records included. Use a new Decoder for each
// top-level value, because a kept error is not cleared.
class Decoder {
public:
    const std::string& error() const { return error_; }

    // Returns false so that a reader can report and leave in one statement. Later texts are
    // ignored, which keeps the innermost cause when outer readers give up after it.
    bool fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    bool invalid_type(const JsonValue& v, std::string_view expected) {
        return fail("invalid type: " + render(v) + ", expected " + std::string(expected));
    }
    bool invalid_length(std::size_t n, std::string_view expected) {
        return fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
    }

    bool text(const JsonValue& v, std::string& out) {
        const std::string* s = v.string();
        if (!s) return invalid_type(v, "a string");
        out = *s;
        return true;
    }
    // Integers above 2^53 may round here, as a double cannot hold them all. The expected text only
    // shapes the message.
    bool number(const JsonValue& v, double& out, std::string_view expected) {
        if (auto* u = std::get_if<std::uint64_t>(&v.data)) out = double(*u);
        else if (auto* i = std::get_if<std::int64_t>(&v.data)) out = double(*i);
        else if (auto* d = std::get_if<double>(&v.data)) out = *d;
        else return invalid_type(v, expected);
        return true;
    }
    bool f64(const JsonValue& v, double& out) { return number(v, out, "f64"); }
    // Null counts as "no value" and succeeds, in contrast to f64, which refuses it.
    bool optional_f64(const JsonValue& v, std::optional<double>& out) {
        if (v.is_null()) return out.reset(), true;
        double d = 0;
        if (!f64(v, d)) return false;
        out = d;
        return true;
    }
    // Integers go straight to single precision instead of passing through number, so they are
    // rounded once and not twice.
    bool f32(const JsonValue& v, float& out) {
        if (auto* u = std::get_if<std::uint64_t>(&v.data)) out = float(*u);
        else if (auto* i = std::get_if<std::int64_t>(&v.data)) out = float(*i);
        else if (auto* d = std::get_if<double>(&v.data)) out = static_cast<float>(*d);
        else return invalid_type(v, "f32");
        return true;
    }
    // Writes out only on success. A number of the wrong range gives "invalid value", another type
    // gives "invalid type": 4294967296 read as u32 fails with "invalid value: integer
    // `4294967296`, expected u32".
    bool unsigned_value(const JsonValue& v, std::uint64_t& out, std::uint64_t max, std::string_view name) {
        if (auto* u = std::get_if<std::uint64_t>(&v.data)) {
            if (*u > max) return fail("invalid value: " + render(v) + ", expected " + std::string(name));
            out = *u;
            return true;
        }
        // The signed alternative is refused whatever number it holds, so non-negative integers
        // have to arrive in the unsigned one.
        if (std::holds_alternative<std::int64_t>(v.data))
            return fail("invalid value: " + render(v) + ", expected " + std::string(name));
        return invalid_type(v, name);
    }
    bool u64(const JsonValue& v, std::uint64_t& out) { return unsigned_value(v, out, UINT64_MAX, "u64"); }
    bool u32(const JsonValue& v, std::uint32_t& out) {
        std::uint64_t value = 0;
        if (!unsigned_value(v, value, UINT32_MAX, "u32")) return false;
        out = std::uint32_t(value);
        return true;
    }
    bool boolean(const JsonValue& v, bool& out) {
        auto* b = std::get_if<bool>(&v.data);
        if (!b) return invalid_type(v, "a boolean");
        out = *b;
        return true;
    }
    // Copies the value without looking inside it, and treats null like an absent field.
    bool optional_json(const JsonValue& v, std::optional<JsonValue>& out) {
        if (v.is_null()) out.reset();
        else out = v;
        return true;
    }
    template <typename T, typename Read>
    bool map(const JsonValue& v, std::map<std::string, T>& out, Read&& read) {
        const JsonObject* object = v.object();
        if (!object) return invalid_type(v, "a map");
        // Entries already in the map are dropped, so the result holds just what the input lists.
        // After a failure the entries read so far remain, which is harmless because the caller
        // discards the record.
        out.clear();
        for (const auto& [key, item] : *object) {
            T decoded{};
            if (!read(item, decoded)) return false;
            out.emplace(key, std::move(decoded));
        }
        return true;
    }
    // Too few elements are reported before any is read, too many only after the first three were
    // read. So [8, 8] fails on its length, while ["a", 8, 8, 8] fails on the string.
    bool three(const JsonValue& v, std::array<std::uint32_t, 3>& out) {
        static constexpr std::string_view kExpected = "an array of length 3";
        const JsonArray* array = v.array();
        if (!array) return invalid_type(v, kExpected);
        if (array->size() < 3) return invalid_length(array->size(), kExpected);
        for (std::size_t i = 0; i < 3; ++i)
            if (!u32((*array)[i], out[i])) return false;
        if (array->size() > 3) return invalid_length(array->size(), "fewer elements in array");
        return true;
    }

    // A record from an object (entries in key order) or from an array of its fields in table order.
    bool record(const JsonValue& v, std::string_view name, std::span<ValueField> fields, bool refuse_unknown = false) {
        // Object form. Fields are read in the object's order, not the table's, so with two bad
        // values the error names whichever key comes first in the object.
        if (const JsonObject* object = v.object()) {
            // Marks the table rows that were met, since a default value in the output cannot tell
            // an absent field from one that was given that same value.
            std::vector<bool> seen(fields.size(), false);
            for (const auto& [key, item] : *object) {
                std::size_t i = 0;
                while (i < fields.size() && fields[i].key != key) ++i;
                if (i == fields.size()) {
                    // Unknown keys are skipped unless the caller asks for strictness, as
                    // MouseConfig does.
                    if (refuse_unknown) return unknown_field(key, fields);
                    continue;
                }
                seen[i] = true;
                if (!fields[i].read(item)) return false;
            }
            // Runs after all present fields were read, so a bad value is reported ahead of a
            // missing one. Several missing fields yield the first in table order.
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].required && !seen[i]) return fail("missing field `" + std::string(fields[i].key) + "`");
            return true;
        }
        // Array form: element i belongs to table row i, so reordering a table's rows changes what
        // array input means, and a new row belongs at the end. Object input does not depend on the
        // row order.
        if (const JsonArray* array = v.array()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // For a Layout, ["f32", 0] stops at the third row with "invalid length 2, expected
                // struct Layout with 7 elements", while ["f32", 0, 4] succeeds and leaves members,
                // count, stride and element at their defaults.
                if (i < array->size()) {
                    if (!fields[i].read((*array)[i])) return false;
                    continue;
                }
                // Past the end: fields with defaults keep them; the first required one fails.
                if (fields[i].required)
                    return invalid_length(i, std::string(name) + " with " + std::to_string(fields.size()) + " elements");
            }
            // Surplus elements are refused even where unknown object keys would be skipped, and
            // only after the elements that do have a row were read.
            if (array->size() > fields.size()) return invalid_length(array->size(), "fewer elements in array");
            return true;
        }
        return invalid_type(v, name);
    }

    // Lists the accepted keys in table order, so the message follows the table without separate
    // upkeep.
    bool unknown_field(const std::string& key, std::span<ValueField> fields) {
        std::string text = "unknown field `" + key + "`, expected one of ";
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? ", `" : "`") + std::string(fields[i].key) + "`";
        return fail(text);
    }

    // Recurses through members and element with the same Decoder, so an error deep in the tree
    // comes out unchanged at the top. Only type, offset and size must be given; whether the
    // numbers fit a buffer is left to validate_schema.
    bool layout(const JsonValue& v, Layout& l) {
        ValueField fields[] = {
            {"type", true, [&](const JsonValue& x) { return text(x, l.type); }},
            {"offset", true, [&](const JsonValue& x) { return u64(x, l.offset); }},
            {"size", true, [&](const JsonValue& x) { return u64(x, l.size); }},
            {"members", false,
             [&](const JsonValue& x) {
                 return map(x, l.members, [&](const JsonValue& m, Layout& out) { return layout(m, out); });
             }},
            {"count", false, [&](const JsonValue& x) { return u64(x, l.count); }},
            {"stride", false, [&](const JsonValue& x) { return u64(x, l.stride); }},
            {"element", false,
             [&](const JsonValue& x) {
                 // An explicit null means the same as leaving the key out. serialize_layout writes
                 // null for a layout without an element, so its output can be read back.
                 if (x.is_null()) return l.element.reset(), true;
                 // The nested layout is built apart and moved in once complete, so l.element is
                 // either untouched or fully read.
                 auto element = std::make_unique<Layout>();
                 if (!layout(x, *element)) return false;
                 l.element = std::move(element);
                 return true;
             }},
        };
        return record(v, "struct Layout", fields);
    }

    bool orbit(const JsonValue& v, Orbit& o) {
        ValueField fields[] = {
            {"radiusX", true, [&](const JsonValue& x) { return f64(x, o.radiusX); }},
            {"radiusY", true, [&](const JsonValue& x) { return f64(x, o.radiusY); }},
            {"freqX", true, [&](const JsonValue& x) { return f64(x, o.freqX); }},
            {"freqY", true, [&](const JsonValue& x) { return f64(x, o.freqY); }},
            {"phaseX", true, [&](const JsonValue& x) { return f64(x, o.phaseX); }},
            {"phaseY", true, [&](const JsonValue& x) { return f64(x, o.phaseY); }},
        };
        return record(v, "struct Orbit", fields);
    }

    // Reads each item in place in a new default element, so the item type needs a default
    // constructor. The order of the input is kept.
    template <typename T, typename Read>
    bool list(const JsonValue& v, std::vector<T>& out, Read&& read) {
        const JsonArray* array = v.array();
        if (!array) return invalid_type(v, "a sequence");
        out.clear();
        for (const JsonValue& item : *array) {
            out.emplace_back();
            if (!read(item, out.back())) return false;
        }
        return true;
    }

    // Expects the entry with its "kind" already taken out. In array form nodeId is therefore the
    // first element here, although it was the second in the original entry.
    bool studio_orbits(const JsonValue& v, StudioOrbits& s) {
        ValueField fields[] = {
            {"nodeId", true, [&](const JsonValue& x) { return text(x, s.nodeId); }},
            {"speed", true, [&](const JsonValue& x) { return f64(x, s.speed); }},
            {"posA", true, [&](const JsonValue& x) { return u64(x, s.posA); }},
            {"posB", true, [&](const JsonValue& x) { return u64(x, s.posB); }},
            {"orbits", true,
             [&](const JsonValue& x) {
                 return list(x, s.orbits, [&](const JsonValue& o, Orbit& out) { return orbit(o, out); });
             }},
        };
        return record(v, "struct variant Descriptor::StudioOrbits", fields);
    }

    // Both simulated variants share this table and differ only in the name used for error texts.
    // The props value is copied as it is, and null is accepted for it, but the key itself must be
    // present.
    bool simulated(const JsonValue& v, SimulatedHostFrame& s, std::string_view name) {
        ValueField fields[] = {
            {"nodeId", true, [&](const JsonValue& x) { return text(x, s.nodeId); }},
            {"props", true, [&](const JsonValue& x) { return s.props = x, true; }},
            {"bufferKey", true, [&](const JsonValue& x) { return text(x, s.bufferKey); }},
            {"layout", true, [&](const JsonValue& x) { return layout(x, s.layout); }},
            {"kernels", true,
             [&](const JsonValue& x) {
                 return list(x, s.kernels, [&](const JsonValue& k, std::string& out) { return text(k, out); });
             }},
        };
        return record(v, name, fields);
    }

    // Matches the exact, case-sensitive spelling and leaves kind untouched on failure. A new
    // variant needs a branch here, its name in the error text and a case in
    // deserialize_host_frame.
    bool host_frame_kind(const JsonValue& v, HostFrameKind& kind) {
        const std::string* s = v.string();
        if (!s) return invalid_type(v, "variant identifier");
        if (*s == "studio-orbits") kind = HostFrameKind::StudioOrbits;
        else if (*s == "floating-particles") kind = HostFrameKind::FloatingParticles;
        else if (*s == "spring-lattice") kind = HostFrameKind::SpringLattice;
        else
            return fail("unknown variant `" + *s +
                        "`, expected one of `studio-orbits`, `floating-particles`, `spring-lattice`");
        return true;
    }

private:
    // Empty means that nothing has failed yet. fail relies on this, so an error text must not be
    // empty.
    std::string error_;
};

// Starts from T{}, so the member initialisers of the record types supply the values of absent
// optional fields; MouseConfig.reach, for one, stays 1.0. A body that returns false must have gone
// through fail, or the result carries an empty text.
template <typename T, typename Decode>
ReadResult<T> decode(Decode&& body) {
    Decoder decoder;
    T out{};
    if (!body(decoder, out)) return ReadResult<T>::failure(decoder.error());
    return out;
}

}  // namespace

ReadResult<MouseConfig> MouseConfig::deserialize(JsonValue value) {
    return decode<MouseConfig>([&](Decoder& d, MouseConfig& m) {
        ValueField fields[] = {
            {"type", true, [&](const JsonValue& x) { return d.text(x, m.type); }},
            {"x", false, [&](const JsonValue& x) { return d.optional_json(x, m.x); }},
            {"y", false, [&](const JsonValue& x) { return d.optional_json(x, m.y); }},
            {"originX", false, [&](const JsonValue& x) { return d.f64(x, m.originX); }},
            {"originY", false, [&](const JsonValue& x) { return d.f64(x, m.originY); }},
            {"reach", false, [&](const JsonValue& x) { return d.f64(x, m.reach); }},
            {"invertX", false, [&](const JsonValue& x) { return d.boolean(x, m.invertX); }},
            {"invertY", false, [&](const JsonValue& x) { return d.boolean(x, m.invertY); }},
            {"smoothing", false, [&](const JsonValue& x) { return d.f64(x, m.smoothing); }},
            {"momentum", false, [&](const JsonValue& x) { return d.f64(x, m.momentum); }},
        };
        // The final true refuses unknown keys, so a misspelt option such as "smoothin" is an error
        // and does not silently leave smoothing at 0.
        return d.record(value, "struct MouseConfig", fields, true);
    });
}

ReadResult<WaveSpec> WaveSpec::deserialize(JsonValue value) {
    return decode<WaveSpec>([&](Decoder& d, WaveSpec& w) {
        ValueField fields[] = {
            {"kind", true, [&](const JsonValue& x) { return d.text(x, w.kind); }},
            {"textureKey", true, [&](const JsonValue& x) { return d.text(x, w.textureKey); }},
            {"resolution", true, [&](const JsonValue& x) { return d.u32(x, w.resolution); }},
            {"damping", true, [&](const JsonValue& x) { return d.f32(x, w.damping); }},
            {"radius", true, [&](const JsonValue& x) { return d.f32(x, w.radius); }},
            {"radiusScale", true, [&](const JsonValue& x) { return d.f32(x, w.radiusScale); }},
            {"speedMax", true, [&](const JsonValue& x) { return d.f32(x, w.speedMax); }},
            {"teleportGuard", true, [&](const JsonValue& x) { return d.f32(x, w.teleportGuard); }},
            {"stateBufferByteLength", true, [&](const JsonValue& x) { return d.u64(x, w.stateBufferByteLength); }},
        };
        return d.record(value, "struct WaveSpec", fields);
    });
}

ReadResult<Layout> deserialize_layout(JsonValue value) {
    return decode<Layout>([&](Decoder& d, Layout& l) { return d.layout(value, l); });
}

ReadResult<HostFrameKind> deserialize_host_frame_kind(const JsonValue& value) {
    return decode<HostFrameKind>([&](Decoder& d, HostFrameKind& k) { return d.host_frame_kind(value, k); });
}

// In an object "kind" may stand anywhere; in an array it must come first. For example
// ["studio-orbits", "n1", 1, 0, 8, []] leaves ["n1", 1, 0, 8, []], read as nodeId, speed, posA,
// posB and orbits.
ReadResult<HostFrameDescriptor> deserialize_host_frame(JsonValue value) {
    Decoder d;
    JsonValue rest;
    // Points into value, which therefore has to stay unchanged until the kind has been decoded;
    // the other fields are copied out and not moved.
    const JsonValue* kind_value = nullptr;
    if (const JsonObject* object = value.object()) {
        JsonObject fields;
        for (const auto& [key, item] : *object) {
            if (key == "kind") kind_value = &item;
            else fields.emplace(key, item);
        }
        rest.data = std::move(fields);
    } else if (const JsonArray* array = value.array()) {
        if (!array->empty()) kind_value = &array->front();
        // An empty array has no begin() + 1 to copy from, hence the separate case. It leaves
        // kind_value null and ends as a missing "kind".
        rest.data = array->empty() ? JsonArray{} : JsonArray(array->begin() + 1, array->end());
    } else {
        d.invalid_type(value, "internally tagged enum Descriptor");
        return ReadResult<HostFrameDescriptor>::failure(d.error());
    }
    if (!kind_value) return ReadResult<HostFrameDescriptor>::failure("missing field `kind`");
    HostFrameKind kind{};
    if (!d.host_frame_kind(*kind_value, kind)) return ReadResult<HostFrameDescriptor>::failure(d.error());
    switch (kind) {
    case HostFrameKind::StudioOrbits: {
        StudioOrbits s;
        // Leaving the switch leads to the shared return at the end, which reports the text kept by
        // d. Success returns from inside the case.
        if (!d.studio_orbits(rest, s)) break;
        return HostFrameDescriptor(std::move(s));
    }
    case HostFrameKind::FloatingParticles: {
        FloatingParticles f;
        if (!d.simulated(rest, f, "struct variant Descriptor::FloatingParticles")) break;
        return HostFrameDescriptor(std::move(f));
    }
    case HostFrameKind::SpringLattice: {
        SpringLattice s;
        if (!d.simulated(rest, s, "struct variant Descriptor::SpringLattice")) break;
        return HostFrameDescriptor(std::move(s));
    }
    }
    return ReadResult<HostFrameDescriptor>::failure(d.error());
}

}  // namespace library_renderer

namespace library_shapes {

using library_renderer::Decoder;
using library_renderer::JsonValue;
using library_renderer::ReadResult;
using library_renderer::ValueField;

namespace {
// Takes the caller's Decoder so that an error in a domain nested in a shape reaches the shape's
// result. Domain::deserialize uses the same table for a domain on its own.
bool decode_domain(Decoder& d, const JsonValue& value, Domain& m) {
    ValueField fields[] = {
        {"originX", true, [&](const JsonValue& x) { return d.f64(x, m.originX); }},
        {"originY", true, [&](const JsonValue& x) { return d.f64(x, m.originY); }},
        {"spanX", true, [&](const JsonValue& x) { return d.f64(x, m.spanX); }},
        {"spanY", true, [&](const JsonValue& x) { return d.f64(x, m.spanY); }},
        {"rBound", true, [&](const JsonValue& x) { return d.f64(x, m.rBound); }},
    };
    return d.record(value, "struct Domain", fields);
}
}  // namespace

ReadResult<Domain> Domain::deserialize(JsonValue value) {
    return library_renderer::decode<Domain>([&](Decoder& d, Domain& m) { return decode_domain(d, value, m); });
}

// Only scale and footprintScale may be left out. A null scale means none, but a null
// footprintScale is an error; leaving it out gives 1.0. Unknown keys are ignored.
ReadResult<Descriptor> Descriptor::deserialize(JsonValue value) {
    return library_renderer::decode<Descriptor>([&](Decoder& d, Descriptor& s) {
        ValueField fields[] = {
            {"nodeId", true, [&](const JsonValue& x) { return d.text(x, s.nodeId); }},
            {"shapeType", true, [&](const JsonValue& x) { return d.text(x, s.shapeType); }},
            {"config", true,
             [&](const JsonValue& x) {
                 // Values are copied without a check, so config fails only when it is not an
                 // object.
                 return d.map(x, s.config, [](const JsonValue& item, JsonValue& out) { return out = item, true; });
             }},
            {"defaults", true,
             [&](const JsonValue& x) {
                 // One default that is not a number refuses the whole descriptor.
                 return d.map(x, s.defaults, [&](const JsonValue& item, double& out) { return d.f64(item, out); });
             }},
            {"marchBufferKey", true, [&](const JsonValue& x) { return d.text(x, s.marchBufferKey); }},
            {"marchLayout", true, [&](const JsonValue& x) { return d.layout(x, s.marchLayout); }},
            {"kernelFile", true, [&](const JsonValue& x) { return d.text(x, s.kernelFile); }},
            {"maxRes", true, [&](const JsonValue& x) { return d.u32(x, s.maxRes); }},
            {"workgroupSize", true, [&](const JsonValue& x) { return d.three(x, s.workgroupSize); }},
            {"scaleOffset", true, [&](const JsonValue& x) { return d.u64(x, s.scaleOffset); }},
            {"scale", false, [&](const JsonValue& x) { return d.optional_f64(x, s.scale); }},
            {"domain", true, [&](const JsonValue& x) { return decode_domain(d, x, s.domain); }},
            {"extraFields", true,
             [&](const JsonValue& x) {
                 // Values must be unsigned integers; a negative or fractional number refuses the
                 // descriptor.
                 return d.map(x, s.extraFields,
                              [&](const JsonValue& item, std::uint64_t& out) { return d.u64(item, out); });
             }},
            {"footprintScale", false, [&](const JsonValue& x) { return d.f64(x, s.footprintScale); }},
        };
        return d.record(value, "struct Descriptor", fields);
    });
}

}  // namespace library_shapes
