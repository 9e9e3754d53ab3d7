/*
 * Checks how JSON text becomes renderer records, from both sides: the exact error text for
 * malformed input, and the stored values for accepted input. Text first passes through the JSON
 * parser, and the resulting value goes to a record's decoder, which returns either the record or a
 * message. The first test reduces each result to one string and compares it in a table. The second
 * opens the decoded records to look at defaults, number conversion and the chosen variant.
 */
#include "velmora_shader_library/library_renderer/runtime_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace library_renderer;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a parse failure
// the caller gets a default JsonValue, so decoding still runs and may add a second failure to the
// report.
JsonValue recordsJson(std::string_view text)
{
    auto value = parse_json_value(text);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? value.value() : JsonValue{};
}

// Flattens results of different record types into plain strings, so one table can hold them all.
template <typename T>
std::string recordsOutcome(const ReadResult<T>& result)
{
    return result.ok() ? "ok" : result.error();
}

}  // namespace

// The messages are compared whole, so a change of wording, field order or backtick in a decoder
// fails here.
TEST(RuntimeRecordsTest, DecodingFaultsGiveTheirTexts)
{
    using Decode = std::function<std::string(JsonValue)>;
    // Unknown keys are rejected here, and names are case-sensitive: `Type` is not `type`. A null
    // is accepted for `x` but not for `originX`, which needs a number.
    const Decode mouse = [](JsonValue v) { return recordsOutcome(MouseConfig::deserialize(std::move(v))); };
    // Unlike the mouse record, this one ignores unknown keys such as `extra`. Its `resolution`
    // must be written as an integer from 0 to 4294967295, so `128.0` fails although its value is
    // whole.
    const Decode wave = [](JsonValue v) { return recordsOutcome(WaveSpec::deserialize(std::move(v))); };
    // Also accepts an array in field order. Three elements are too few and six too many, and the
    // two cases have different messages.
    const Decode domain = [](JsonValue v) { return recordsOutcome(library_shapes::Domain::deserialize(std::move(v))); };
    const Decode shape = [](JsonValue v) { return recordsOutcome(library_shapes::Descriptor::deserialize(std::move(v))); };
    const Decode layout = [](JsonValue v) { return recordsOutcome(deserialize_layout(std::move(v))); };
    // The kind comes from the `kind` key or, in array form, from the first element. That tag is
    // not counted in lengths: `["studio-orbits","n",2,0,16]` reports length 4.
    const Decode host = [](JsonValue v) { return recordsOutcome(deserialize_host_frame(std::move(v))); };
    // Holds members without braces and leaves out `radius` and `resolution`, so each row can
    // append its own values without repeating a key.
    const std::string wave_ok =
        R"("kind":"cursor-ripples","textureKey":"t","damping":0.9,"radiusScale":1,"speedMax":2,"teleportGuard":0.3,"stateBufferByteLength":64)";
    // The first eight elements of the array form, without brackets. Rows continue from the ninth,
    // the workgroup size. With ten elements the error says 11, not 10, because the eleventh may be
    // absent and the twelfth is the first required one missing.
    const std::string shape_head =
        R"("nodeId","sphere",{"a":{"x":1}},{"a":1},"march",{"type":"struct","offset":0,"size":16},"k.wgsl",64)";
    const std::string orbit = "[1,1,1,1,0,0]";
    const std::string orbits = "[" + orbit + "," + orbit + "," + orbit + "," + orbit + "]";
    const std::string layout16 = R"({"type":"struct","offset":0,"size":16})";
    // Rows point at the decoders above instead of copying them, so those must outlive the table.
    struct Row {
        const Decode* decode;
        std::string json;
        std::string result;
    };
    const Row rows[] = {
        {&mouse, R"({"type":"mouse-position"})", "ok"},
        {&mouse, R"({})", "missing field `type`"},
        {&mouse, R"({"type":"m","speed":1})",
         "unknown field `speed`, expected one of `type`, `x`, `y`, `originX`, `originY`, `reach`, `invertX`, "
         "`invertY`, `smoothing`, `momentum`"},
        {&mouse, R"({"type":"m","x":null})", "ok"},
        {&mouse, R"({"type":"m","originX":null})", "invalid type: null, expected f64"},
        {&mouse, R"({"type":"m","invertX":1})", "invalid type: integer `1`, expected a boolean"},
        {&mouse, R"({"type":5,"zzz":1})", "invalid type: integer `5`, expected a string"},
        {&mouse, R"({"Type":"m","type":"m"})",
         "unknown field `Type`, expected one of `type`, `x`, `y`, `originX`, `originY`, `reach`, `invertX`, "
         "`invertY`, `smoothing`, `momentum`"},
        {&mouse, R"(["mouse-position"])", "ok"},
        {&mouse, R"([])", "invalid length 0, expected struct MouseConfig with 10 elements"},
        {&wave, R"({"kind":"k","textureKey":"t","resolution":1,"radiusScale":1})", "missing field `damping`"},
        {&wave, "{" + wave_ok + R"(,"radius":1,"resolution":128.0})",
         "invalid type: floating point `128.0`, expected u32"},
        {&wave, "{" + wave_ok + R"(,"radius":1,"resolution":-1})", "invalid value: integer `-1`, expected u32"},
        {&wave, "{" + wave_ok + R"(,"radius":1,"resolution":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {&wave, "{" + wave_ok + R"(,"radius":1e40,"resolution":128,"extra":true})", "ok"},
        {&domain, "[0,0,1,1,2]", "ok"},
        {&domain, "[0,0,1]", "invalid length 3, expected struct Domain with 5 elements"},
        {&domain, "[0,0,1,1,2,3]", "invalid length 6, expected fewer elements in array"},
        {&domain, R"("abc")", "invalid type: string \"abc\", expected struct Domain"},
        {&shape, "[" + shape_head + ",[8,8,1],0,null,{\"originX\":0}]", "missing field `originY`"},
        {&shape, "[" + shape_head + ",[16,16],0]", "invalid length 2, expected an array of length 3"},
        {&shape, "[" + shape_head + ",[16,16,1,1],0]", "invalid length 4, expected fewer elements in array"},
        {&shape, "[" + shape_head + ",{},0]", "invalid type: map, expected an array of length 3"},
        {&shape, "[" + shape_head + ",[8,8,1],0]", "invalid length 11, expected struct Descriptor with 14 elements"},
        {&shape, "[" + shape_head + ",[8,8,1],18446744073709551615,null,[0,0,1,1,2],{}]", "ok"},
        {&layout, R"({"type":"f32","offset":0,"size":4,"element":null,"alignment":4})", "ok"},
        {&layout, R"({"type":"f32","offset":0,"size":4,"members":[]})", "invalid type: sequence, expected a map"},
        {&layout, R"({"offset":0})", "missing field `type`"},
        {&host, R"("studio-orbits")", "invalid type: string \"studio-orbits\", expected internally tagged enum Descriptor"},
        {&host, R"({"kind":"studio-orbit"})",
         "unknown variant `studio-orbit`, expected one of `studio-orbits`, `floating-particles`, `spring-lattice`"},
        {&host, R"({"kind":"Studio-Orbits"})",
         "unknown variant `Studio-Orbits`, expected one of `studio-orbits`, `floating-particles`, `spring-lattice`"},
        {&host, R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
        {&host, R"({"nodeId":"n"})", "missing field `kind`"},
        {&host, R"([])", "missing field `kind`"},
        {&host, R"({"kind":"studio-orbits","nodeId":"n","speed":2,"posB":0})", "missing field `posA`"},
        {&host, R"({"kind":"studio-orbits","nodeId":"n","speed":2,"posA":160.0})",
         "invalid type: floating point `160.0`, expected u64"},
        {&host, R"({"kind":"studio-orbits","nodeId":"n","speed":2,"posA":-4})", "invalid value: integer `-4`, expected u64"},
        {&host, R"(["studio-orbits","n",2,0,16,)" + orbits + "]", "ok"},
        {&host, R"(["studio-orbits","n",2,0,16])",
         "invalid length 4, expected struct variant Descriptor::StudioOrbits with 5 elements"},
        {&host, R"(["studio-orbits","n",2,0,16,[[1,1,1,1,0]]])", "invalid length 5, expected struct Orbit with 6 elements"},
        {&host, R"({"kind":"floating-particles","nodeId":"n","bufferKey":"b","layout":)" + layout16 + R"(,"kernels":[]})",
         "missing field `props`"},
        {&host, R"({"kind":"spring-lattice","nodeId":"n","props":null,"bufferKey":"b","layout":)" + layout16 +
                    R"(,"kernels":[]})",
         "ok"},
    };
    // Prints the row's JSON on failure, since the message alone would not tell which row broke.
    // EXPECT lets the remaining rows run.
    for (const Row& row : rows) EXPECT_EQ((*row.decode)(recordsJson(row.json)), row.result) << row.json;
}

// Each result is asserted ok before its record is read, so a decoding failure ends the test with
// the decoder's message where one is streamed.
TEST(RuntimeRecordsTest, DecodedRecordsHoldTheirValuesAndDefaults)
{
    auto mouse = MouseConfig::deserialize(recordsJson(R"({"type":"mouse-position"})"));
    ASSERT_TRUE(mouse.ok());
    // Only `type` was given, so the other nine values are defaults, with `x` and `y` left empty
    // rather than zero.
    EXPECT_EQ(mouse.value(), (MouseConfig{"mouse-position", std::nullopt, std::nullopt, 0.5, 0.5, 1.0, false, false, 0, 0}));

    auto wave = WaveSpec::deserialize(recordsJson(
        R"({"kind":"k","textureKey":"t","resolution":128,"damping":1,"radius":1e40,"radiusScale":0.5,"speedMax":2,"teleportGuard":0.25,"stateBufferByteLength":18446744073709551615})"));
    ASSERT_TRUE(wave.ok()) << wave.error();
    // 1e40 is beyond the largest float, about 3.4e38, and becomes infinity instead of an error.
    EXPECT_TRUE(std::isinf(wave.value().radius));
    EXPECT_EQ(wave.value().damping, 1.0f);
    // The largest 64-bit value must survive exactly; a detour through double would round it up to
    // 2^64.
    EXPECT_EQ(wave.value().stateBufferByteLength, UINT64_MAX);

    auto shape = library_shapes::Descriptor::deserialize(recordsJson(
        R"({"nodeId":"n","shapeType":"s","config":{"b":2,"a":{"drive":1}},"defaults":{"a":9007199254740993},"marchBufferKey":"m",
            "marchLayout":{"type":"struct","offset":0,"size":16},"kernelFile":"k","maxRes":64,"workgroupSize":[8,8,1],
            "scaleOffset":4,"domain":[0,0,1,1,2],"extraFields":{"f":8},"scale":null})"));
    ASSERT_TRUE(shape.ok()) << shape.error();
    // An explicit null leaves the optional empty, while the absent `footprintScale` gets 1.0.
    EXPECT_FALSE(shape.value().scale);
    EXPECT_EQ(shape.value().footprintScale, 1.0);
    // The input is 2^53 + 1, which a double cannot hold, so it rounds to the even neighbour 2^53.
    EXPECT_EQ(shape.value().defaults.at("a"), 9007199254740992.0);
    EXPECT_EQ(shape.value().domain, (library_shapes::Domain{0, 0, 1, 1, 2}));
    EXPECT_EQ(shape.value().extraFields.at("f"), 8u);

    auto host = deserialize_host_frame(recordsJson(
        R"({"kind":"studio-orbits","nodeId":"n","speed":2,"posA":0,"posB":16,"orbits":[{"radiusX":1,"radiusY":2,"freqX":3,"freqY":4,"phaseX":5,"phaseY":6,"sizeSq":1}]})"));
    ASSERT_TRUE(host.ok()) << host.error();
    // std::get throws if another alternative is held, so this line also checks that `kind`
    // selected the right one.
    const auto& orbits = std::get<StudioOrbits>(host.value());
    EXPECT_EQ(orbits.speed, 2.0);
    // The input's `sizeSq` is ignored; only the six orbit fields are kept.
    EXPECT_EQ(orbits.orbits, (std::vector<Orbit>{{1, 2, 3, 4, 5, 6}}));

    auto particles = deserialize_host_frame(recordsJson(
        R"({"kind":"floating-particles","nodeId":"n","props":{"count":10,"shape":"dot"},"bufferKey":"b","layout":{"type":"struct","offset":0,"size":16,"alignment":16},"kernels":["compute-0.wgsl"]})"));
    ASSERT_TRUE(particles.ok()) << particles.error();
    const auto& p = std::get<FloatingParticles>(particles.value());
    // The props stay as free-form JSON, so they are compared with a separate parse of the same
    // text.
    EXPECT_EQ(p.props, recordsJson(R"({"count":10,"shape":"dot"})"));
    EXPECT_EQ(p.kernels, (std::vector<std::string>{"compute-0.wgsl"}));
    // The kind alone decodes from a bare string, a form the full host frame decoder rejects.
    EXPECT_EQ(deserialize_host_frame_kind(recordsJson("\"spring-lattice\"")).value(), HostFrameKind::SpringLattice);
}
