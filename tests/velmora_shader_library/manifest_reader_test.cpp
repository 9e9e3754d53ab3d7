/*
 * Checks parse_manifest and parse_json_value against exact error texts, byte positions and decoded
 * values. A helper builds a manifest with one top-level member per line, so a table row can change
 * a single member and still know on which line its fault must be reported. Two more helpers reduce
 * a read to its error text or to its Manifest, and the tests compare the results with literals.
 * Columns count bytes from 1, so editing the base members or their order shifts the positions
 * expected in the tables.
 */
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace library_renderer;

namespace {

// A valid manifest with one top-level member per line: "{" on line 1, then artifactVersion (2),
// uniform (3), passes (4), flipY (5), finalColorEncoding (6), then the extra lines, then "}".
// A value given in `values` replaces the member's value; an empty value leaves the member out.
std::string manifest_text(const std::map<std::string, std::string>& values = {},
                          const std::vector<std::string>& extra_lines = {})
{
    const std::vector<std::pair<std::string, std::string>> base = {
        {"artifactVersion", "1"},
        {"uniform",
         R"({"file":"uniforms.bin","group":0,"binding":0,"byteLength":16,"layout":{"type":"struct","offset":0,"size":16}})"},
        {"passes",
         R"([{"file":"pass-0.wgsl","target":"final","format":"rgba8unorm","entry":"final_1","reads":[],"bindings":[]}])"},
        {"flipY", "false"},
        {"finalColorEncoding", R"("sRGB OETF already applied in WGSL")"},
    };
    std::vector<std::string> lines;
    for (const auto& [key, value] : base) {
        // Only names from the base list are looked up, so an entry in `values` under another name
        // has no effect. A new member has to come through extra_lines.
        auto replaced = values.find(key);
        std::string text = replaced == values.end() ? value : replaced->second;
        if (!text.empty()) lines.push_back("\"" + key + "\": " + text);
    }
    lines.insert(lines.end(), extra_lines.begin(), extra_lines.end());
    std::string out = "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return out + "}";
}

std::string read_error(std::string_view text)
{
    auto result = parse_manifest(text);
    // A text that is wrongly accepted yields this marker, which matches no expected error, so the
    // comparison fails with a readable message and error() is not called on a good result.
    if (result.ok()) return "(read without error)";
    return result.error();
}

Manifest read_ok(std::string_view text)
{
    auto result = parse_manifest(text);
    // The message is evaluated only when the expectation fails, so error() is not touched after a
    // good read.
    EXPECT_TRUE(result.ok()) << result.error();
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // Manifest. An empty Manifest is returned instead; the test is already marked as failed and
    // its later checks run on defaults.
    if (!result.ok()) return {};
    return std::move(result).value();
}

}  // namespace

// Faults in the JSON itself, found while reading from left to right. Two rows are well-formed JSON
// of the wrong shape: an empty array and a bare string. The 12 in the array row goes with the
// number of Manifest fields, so adding a field means changing that row.
TEST(ManifestReaderTest, SyntaxFaultsGiveTheirTextAndBytePosition)
{
    struct Row {
        std::string text;
        std::string error;
    };
    // The column names the byte at which reading stopped. In {"a":01} the 0 is byte 6, and the 1
    // that may not follow it is byte 7. When the input ends too early, it is the last byte read:
    // "{" gives column 1 and empty input gives column 0. Bytes count rather than characters, so
    // the bad second byte of a two-byte sequence has its own column.
    const Row rows[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        {R"({"a":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        {R"({"a":[1,)", "EOF while parsing a list at line 1 column 8"},
        {R"({"a":{"b":1)", "EOF while parsing an object at line 1 column 11"},
        {R"({"a":"x)", "EOF while parsing a string at line 1 column 7"},
        {R"({"a":tru})", "expected ident at line 1 column 9"},
        {R"({"a":01})", "invalid number at line 1 column 7"},
        {R"({"a":-})", "invalid number at line 1 column 7"},
        {R"({"a":1.})", "invalid number at line 1 column 8"},
        {R"({"a":@})", "expected value at line 1 column 6"},
        {R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        {R"({"a":"\u12"})", "unexpected end of hex escape at line 1 column 11"},
        {R"({"a":"\uD800x"})", "lone leading surrogate in hex escape at line 1 column 12"},
        {R"({"a":"\uDC00"})", "invalid unicode code point at line 1 column 12"},
        {"{\"a\":\"\xFF\"}", "invalid unicode code point at line 1 column 7"},
        {"{\"a\":\"\xC3\x28\"}", "invalid unicode code point at line 1 column 8"},
        {"{\"a\":\"\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        {"{\n  \"a\": [1,\n   2,,\n]}", "expected value at line 3 column 6"},
        {"[]", "invalid length 0, expected struct Manifest with 12 elements at line 1 column 2"},
        {"\"x\"", "invalid type: string \"x\", expected struct Manifest at line 1 column 3"},
        {"{}", "missing field `artifactVersion` at line 1 column 2"},
        {manifest_text() + "\n{}", "trailing characters at line 8 column 1"},
        {manifest_text() + " x", "trailing characters at line 7 column 3"},
        // A malformed value under a skipped key still fails the read.
        {manifest_text({}, {R"("engine": [1,])"}), "trailing comma at line 7 column 14"},
        {manifest_text({}, {R"("nodes": {"a" 1})"}), "expected `:` at line 7 column 15"},
        // A number beyond the double range is no JSON value, read or skipped.
        {manifest_text({}, {R"("engine": 1e400)"}), "number out of range at line 7 column 15"},
        {manifest_text({}, {R"("nodes": [{"a": [-1.5e999]}])"}), "number out of range at line 7 column 25"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // text tells which row failed.
    for (const Row& row : rows) EXPECT_EQ(read_error(row.text), row.error) << row.text;
}

// Faults in well-formed JSON whose values do not fit the fields. A number's kind follows its
// spelling: 352.0 is refused for a u64 although it is whole, -0 counts as floating point, and
// 18446744073709551616, one past the u64 maximum, becomes floating point too. A wrong kind gives
// "invalid type", while an integer outside the range gives "invalid value".
TEST(ManifestReaderTest, FieldFaultsNameTheFieldTheValueAndTheExpectation)
{
    struct Row {
        std::map<std::string, std::string> values;
        std::vector<std::string> extra;
        std::string error;
    };
    // A faulty scalar is reported at its last byte: `"artifactVersion": ` fills 19 bytes, so 1.0
    // ends at column 22. Some rows leave brackets open, as in [{"offset":-0, which works because
    // the read stops at the first fault. In fixed-length arrays a surplus element is reported at
    // the comma before it, as in [1,2,3,4], while a comma with nothing after it is reported at the
    // closing bracket, one byte later.
    const Row rows[] = {
        {{{"flipY", "0"}}, {}, "invalid type: integer `0`, expected a boolean at line 5 column 10"},
        {{{"artifactVersion", "1.0"}}, {}, "invalid type: floating point `1.0`, expected u32 at line 2 column 22"},
        {{{"artifactVersion", "-1"}}, {}, "invalid value: integer `-1`, expected u32 at line 2 column 21"},
        {{{"artifactVersion", "4294967296"}},
         {},
         "invalid value: integer `4294967296`, expected u32 at line 2 column 29"},
        {{{"artifactVersion", "\"1\""}}, {}, "invalid type: string \"1\", expected u32 at line 2 column 22"},
        {{{"artifactVersion", "1e400"}}, {}, "number out of range at line 2 column 24"},
        {{{"finalColorEncoding", "null"}}, {}, "invalid type: unit value, expected a string at line 6 column 26"},
        {{{"passes", "{}"}}, {}, "invalid type: map, expected a sequence at line 4 column 11"},
        {{{"passes", "[\"x\\n\"]"}}, {}, "invalid type: string \"x\\n\", expected struct Pass at line 4 column 16"},
        {{{"passes", R"([["p.wgsl","final"]])"}},
         {},
         "invalid length 2, expected struct Pass with 6 elements at line 4 column 29"},
        {{{"passes", R"([{"file":"p"}])"}}, {}, "missing field `target` at line 4 column 23"},
        {{{"uniform", ""}, {"passes", ""}}, {}, "missing field `uniform` at line 5 column 1"},
        {{{"passes", ""}}, {}, "missing field `passes` at line 6 column 1"},
        {{}, {R"("passes": [])"}, "duplicate field `passes` at line 7 column 8"},
        {{}, {R"("clocks": null)"}, "invalid type: unit value, expected a sequence at line 7 column 14"},
        {{}, {R"("clocks": [{"offset":-0)"}, "invalid type: floating point `-0.0`, expected u64 at line 7 column 23"},
        {{}, {R"("clocks": [{"nodeId":null)"}, "invalid type: unit value, expected a string at line 7 column 25"},
        {{}, {R"("clocks": [{"offset":4,"speed":1}])"}, "missing field `type` at line 7 column 33"},
        {{}, {R"("clocks": [{"speed":true)"}, "invalid type: boolean `true`, expected f64 at line 7 column 24"},
        {{},
         {R"("buffers": [{"key":"b","file":"f","kind":"storage","byteLength":352.0}])"},
         "invalid type: floating point `352.0`, expected u64 at line 7 column 69"},
        {{},
         {R"("buffers": [{"key":"b","file":"f","kind":"storage","byteLength":18446744073709551616}])"},
         "invalid type: floating point `18446744073709551616.0`, expected u64 at line 7 column 84"},
        {{}, {R"("textures": [{"key":"t","width":-1)"}, "invalid value: integer `-1`, expected u32 at line 7 column 34"},
        {{}, {R"("textures": [{"key":"t","key":"u")"}, "duplicate field `key` at line 7 column 29"},
        {{}, {R"("samplers": [])"}, "invalid type: sequence, expected a map at line 7 column 13"},
        {{},
         {R"("computeKernels": [{"kind":"static","file":"c","entry":"main","bindings":[],"workgroups":[1,2]}])"},
         "invalid length 2, expected an array of length 3 at line 7 column 94"},
        {{},
         {R"("computeKernels": [{"kind":"static","file":"c","entry":"main","bindings":[],"workgroups":[1,2,3,4]}])"},
         "trailing characters at line 7 column 96"},
        {{},
         {R"("computeKernels": [{"kind":"static","file":"c","entry":"main","bindings":[],"workgroups":[1,2,3,]}])"},
         "trailing comma at line 7 column 97"},
        {{}, {R"("bindingResources": {"u": ["uniform","k","x"]})"}, "trailing characters at line 7 column 41"},
    };
    for (const Row& row : rows) {
        // The whole manifest is built anew for each row, so no row sees another's changes.
        std::string text = manifest_text(row.values, row.extra);
        EXPECT_EQ(read_error(text), row.error) << text;
    }
}

// Only the five base members are given. The other fields must then come out empty, and runtime as
// null, without an error. The appended newline also shows that white space after the closing brace
// is accepted, unlike the other trailing text in the syntax table.
TEST(ManifestReaderTest, SmallestManifestTakesTheDefaults)
{
    Manifest m = read_ok(manifest_text() + "\n");
    EXPECT_EQ(m.artifactVersion, 1u);
    EXPECT_EQ(m.uniform.file, "uniforms.bin");
    EXPECT_EQ(m.uniform.byteLength, 16u);
    EXPECT_EQ(m.uniform.layout.type, "struct");
    // The layout in the base manifest has no element, and absence must leave this unset rather
    // than point to an empty layout.
    EXPECT_FALSE(m.uniform.layout.element);
    ASSERT_EQ(m.passes.size(), 1u);
    EXPECT_EQ(m.passes[0].entry, "final_1");
    EXPECT_TRUE(m.clocks.empty());
    EXPECT_TRUE(m.textures.empty());
    EXPECT_TRUE(m.samplers.empty());
    EXPECT_TRUE(m.bindingResources.empty());
    EXPECT_TRUE(m.computeKernels.empty());
    EXPECT_TRUE(m.buffers.empty());
    EXPECT_TRUE(m.runtime.is_null());
    EXPECT_FALSE(m.flipY);
    EXPECT_EQ(m.finalColorEncoding, "sRGB OETF already applied in WGSL");
}

// One large manifest that fills the records and mixes in keys the reader does not store, such as
// sha256, engine and provenance. The skipped key nodes appears twice without a fault, whereas a
// repeated known key such as passes is refused as a duplicate. Records may be objects or plain
// arrays, and both forms occur here.
TEST(ManifestReaderTest, ReadsEveryRecordAndSkipsProducerKeys)
{
    const std::string text = manifest_text(
        {{"uniform",
          R"({"file":"u.bin","sha256":"ab","initialValues":{"x":[1,2]},"group":0,"binding":0,"byteLength":18446744073709551615,
              "layout":{"type":"struct","offset":0,"size":64,"alignment":16,"members":{
                "b":{"type":"f32","offset":4,"size":4},
                "a":{"type":"f32","offset":0,"size":4},
                "b":{"type":"u32","offset":8,"size":4},
                "arr":{"type":"array","offset":16,"size":32,"count":2,"stride":16,"element":{"type":"vec4f","offset":16,"size":16}},
                "none":{"type":"array","offset":48,"size":16,"element":null}}}})"},
         {"passes",
          R"([{"file":"pass-0.wgsl","target":"rtt_0","format":"rgba16float","entry":"rtt_rtt_0","usesSamplers":true,"reads":["media"],
               "bindings":[{"group":0,"binding":0,"addressSpace":"uniform","name":"u","type":"combined"},
                           {"group":0,"binding":1,"addressSpace":"handle","name":"t","type":"texture_2d<f32>","resource":{"kind":"texture","key":"media"}},
                           {"group":0,"binding":2,"addressSpace":"handle","name":"s","type":"sampler","resource":null}]},
              ["pass-1.wgsl","final","rgba8unorm","final_1",["rtt_0"],[]]])"}},
        {R"("engine": {"deep": [[[{"x": "\u00e9\ud83d\ude00"}]]], "n": -1.5e3})", R"("nodes": [1, "two", null, true])",
         R"("nodes": "again")", R"("clocks": [{"nodeId":"n","field":"time","offset":4,"speed":2,"type":"f32","speedProp":"s"},
                       {"offset":8,"speed":-0.5,"enabledOffset":null,"speedOffset":12,"type":"f32"}])",
         R"("textures": [{"key":"media","file":null,"initialization":"zero","width":4,"height":2,"format":"rgba8unorm","byteLength":32},
                         {"key":"img","file":"media_0.bin","width":1,"height":1,"format":"r32float","storage":true}])",
         R"("samplers": {"b":{"magFilter":"nearest","minFilter":"nearest","addressModeU":"repeat","addressModeV":"repeat"},
                        "a":["linear","linear","clamp-to-edge","clamp-to-edge"]})",
         R"("runtime": {"drivers": [{"config": {"type": "spring"}}], "schedule": 1.25, "big": 18446744073709551615, "neg": -3, "resize": {"a": 1, "a": 2}})",
         R"("bindingResources": {"t": {"kind":"texture","key":"rtt_0"}})",
         R"("computeKernels": [{"kind":"static","file":"compute-0.wgsl","entry":"main","threads":64,"nodeId":"n",
             "bindings":[{"group":0,"binding":0,"addressSpace":"storage, read_write","name":"b","type":"array<vec4f, 4096>","resource":{"kind":"storage","key":"buffer_0"}}],
             "workgroups":[ 4 , 2 , 1 ]}])",
         R"("buffers": [{"key":"buffer_0","file":"buffer_0.bin","kind":"storage","byteLength":65536,"values":[0],"layout":{}}])",
         R"("provenance": {"sha256": "ignored"})"});
    Manifest m = read_ok(text);

    // The largest u64 has to survive exactly. A detour through double would round it up to
    // 18446744073709551616, which no longer fits the field.
    EXPECT_EQ(m.uniform.byteLength, UINT64_MAX);
    const Layout& root = m.uniform.layout;
    // The text has five members, but b occurs twice, so four remain. The count is asserted first
    // because the lookups below depend on these names.
    ASSERT_EQ(root.members.size(), 4u);
    std::vector<std::string> names;
    for (const auto& [name, member] : root.members) names.push_back(name);
    // Iteration follows the sorted names and not the order in the text, where b comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "arr", "b", "none"}));
    // A member named twice keeps the later value.
    EXPECT_EQ(root.members.at("b").type, "u32");
    EXPECT_EQ(root.members.at("b").offset, 8u);
    const Layout& arr = root.members.at("arr");
    EXPECT_EQ(arr.count, 2u);
    EXPECT_EQ(arr.stride, 16u);
    ASSERT_TRUE(arr.element);
    EXPECT_EQ(arr.element->type, "vec4f");
    EXPECT_EQ(arr.element->offset, 16u);
    // An explicit null element reads the same as a missing one, and the count left out here falls
    // back to 0.
    EXPECT_FALSE(root.members.at("none").element);
    EXPECT_EQ(root.members.at("none").count, 0u);

    ASSERT_EQ(m.passes.size(), 2u);
    EXPECT_EQ(m.passes[0].reads, (std::vector<std::string>{"media"}));
    ASSERT_EQ(m.passes[0].bindings.size(), 3u);
    EXPECT_FALSE(m.passes[0].bindings[0].resource);
    EXPECT_EQ(m.passes[0].bindings[1].resource, (Resource{"texture", "media"}));
    // The first binding has no resource key and this one has a null; both give no resource.
    EXPECT_FALSE(m.passes[0].bindings[2].resource);
    // The array form reads the fields in declaration order.
    EXPECT_EQ(m.passes[1], (Pass{"pass-1.wgsl", "final", "rgba8unorm", "final_1", {"rtt_0"}, {}}));

    ASSERT_EQ(m.clocks.size(), 2u);
    EXPECT_EQ(m.clocks[0].speed, 2.0);
    // The clock's name joins nodeId and field with a dot. The second clock has neither, so its
    // name is made from its offset, 8.
    EXPECT_EQ(m.clocks[0].name(), "n.time");
    EXPECT_FALSE(m.clocks[0].enabledOffset);
    EXPECT_EQ(m.clocks[1].name(), "offset:8");
    EXPECT_EQ(m.clocks[1].speed, -0.5);
    // A null enabledOffset stays unset, while the speedOffset next to it holds 12. The two
    // optional offsets are read independently of each other.
    EXPECT_FALSE(m.clocks[1].enabledOffset);
    EXPECT_EQ(m.clocks[1].speedOffset, std::optional<std::uint64_t>(12));

    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_FALSE(m.textures[0].file);
    EXPECT_EQ(m.textures[0].initialization, std::optional<std::string>("zero"));
    // storage is missing from this texture and defaults to false; the second texture sets it.
    EXPECT_FALSE(m.textures[0].storage);
    EXPECT_EQ(m.textures[1].file, std::optional<std::string>("media_0.bin"));
    EXPECT_FALSE(m.textures[1].initialization);
    EXPECT_TRUE(m.textures[1].storage);

    ASSERT_EQ(m.samplers.size(), 2u);
    // The text lists b before a, so finding a first shows that samplers are ordered by key.
    // Sampler a is also written as an array, in the order magFilter, minFilter, addressModeU,
    // addressModeV.
    EXPECT_EQ(m.samplers.begin()->first, "a");
    EXPECT_EQ(m.samplers.at("a"), (SamplerSpec{"linear", "linear", "clamp-to-edge", "clamp-to-edge"}));
    EXPECT_EQ(m.samplers.at("b").addressModeU, "repeat");

    // The runtime member is kept as a generic JSON value instead of a typed record, so its
    // contents are reached through the object's keys. A null pointer here would mean it is not an
    // object, and the test has to stop before using it.
    const JsonObject* runtime = m.runtime.object();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->at("schedule"), JsonValue(1.25));
    // A non-negative integer is held as unsigned and a negative one as signed, so the expected
    // values must be built with the matching type.
    EXPECT_EQ(runtime->at("big"), JsonValue(std::uint64_t(UINT64_MAX)));
    EXPECT_EQ(runtime->at("neg"), JsonValue(std::int64_t(-3)));
    // A key given twice in a generic object keeps its last value.
    EXPECT_EQ(runtime->at("resize"), JsonValue(JsonObject{{"a", JsonValue(std::uint64_t(2))}}));
    EXPECT_EQ(m.bindingResources.at("t"), (Resource{"texture", "rtt_0"}));

    ASSERT_EQ(m.computeKernels.size(), 1u);
    // The spaces around the numbers in the text must not affect the fixed-length array.
    EXPECT_EQ(m.computeKernels[0].workgroups, (std::array<std::uint32_t, 3>{4, 2, 1}));
    EXPECT_EQ(m.computeKernels[0].bindings[0].resource, (Resource{"storage", "buffer_0"}));
    ASSERT_EQ(m.buffers.size(), 1u);
    EXPECT_EQ(m.buffers[0], (BufferSpec{"buffer_0", "buffer_0.bin", "storage", 65536}));
}

TEST(ManifestReaderTest, StringsAreDecoded)
{
    Manifest m = read_ok(manifest_text({{"finalColorEncoding", R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é")"}}));
    EXPECT_EQ(m.finalColorEncoding, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(ManifestReaderTest, NestingIsLimitedForReadValuesButNotForSkippedOnes)
{
    // The top-level object is level 1: a runtime of 126 nested arrays reaches level 127.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_manifest(manifest_text({}, {"\"runtime\": " + nested(126)})).ok());
    // With 127 arrays the innermost would be level 128. `"runtime": ` takes 11 bytes, so the 127th
    // opening bracket, the one refused, is at column 11 + 127 = 138.
    EXPECT_EQ(read_error(manifest_text({}, {"\"runtime\": " + nested(127)})),
              "recursion limit exceeded at line 7 column 138");
    // The same limit does not apply under an ignored key, because nothing is built from it.
    EXPECT_TRUE(parse_manifest(manifest_text({}, {"\"engine\": " + nested(100000)})).ok());

    // A four-mebibyte run of brackets under a skipped key fails cleanly instead of exhausting the stack.
    const std::size_t depth = 4 * 1024 * 1024;
    std::string deep = "{\"nodes\":" + std::string(depth, '[');
    // The prefix {"nodes": is 9 bytes long and the text ends with the last bracket, so the column
    // is 4194304 + 9 = 4194313.
    EXPECT_EQ(read_error(deep), "EOF while parsing a list at line 1 column " + std::to_string(depth + 9));
}

// A generic value remembers whether a number was unsigned, signed or floating point, and code that
// reads runtime depends on that kind. The text also starts and ends with a space, which must be
// accepted.
TEST(ManifestReaderTest, GenericValuesKeepTheirNumberKinds)
{
    auto value = parse_json_value(R"( [0, -0, -7, 1.5, 1e2, 18446744073709551616, true, null, "s", {}] )");
    ASSERT_TRUE(value.ok()) << value.error();
    const JsonArray& items = *value.value().array();
    // The indexed checks below need all ten items, so a wrong count ends the test here.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0], JsonValue(std::uint64_t(0)));
    EXPECT_EQ(items[1], JsonValue(-0.0));
    // -0.0 and 0.0 compare equal as doubles, so the line above cannot tell them apart. Only the
    // sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(std::get<double>(items[1].data)));
    EXPECT_EQ(items[2], JsonValue(std::int64_t(-7)));
    EXPECT_EQ(items[3], JsonValue(1.5));
    EXPECT_EQ(items[4], JsonValue(100.0));
    // This is 2 to the power of 64, one more than the unsigned type holds, so it falls back to
    // double, which represents it exactly.
    EXPECT_EQ(items[5], JsonValue(18446744073709551616.0));
    EXPECT_EQ(items[6], JsonValue(true));
    EXPECT_TRUE(items[7].is_null());
    EXPECT_EQ(items[8], JsonValue(std::string("s")));
    EXPECT_TRUE(items[9].is_object());
    // A number too small for a double becomes zero, while one too large is an error, reported at
    // its last byte, column 6.
    EXPECT_EQ(parse_json_value("1e-400").value(), JsonValue(0.0));
    EXPECT_EQ(parse_json_value("-1e400").error(), "number out of range at line 1 column 6");
}
