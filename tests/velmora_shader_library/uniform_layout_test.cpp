/*
 * Builds small layout trees by hand and follows them through the code: a dotted path picks a node,
 * a JSON value is written through that node into a byte image, and the bytes are read back. The
 * tests on paths and values share sample_layout(), built anew on each call, so no test can change
 * another's tree. Offsets count from the start of the whole buffer, for nested members too, so a
 * resolved node can be written without its parents. Failures are compared by their exact text, so
 * a reworded message fails here.
 */
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include "velmora_shader_library/library_renderer/json_text.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace library_renderer;

namespace {

// Serves for arrays and structs too: count, stride, element and members keep their defaults (0, 0,
// null and empty once serialized) until the caller fills them in.
Layout leaf(std::string type, std::uint64_t offset, std::uint64_t size) {
    Layout node;
    node.type = std::move(type);
    node.offset = offset;
    node.size = size;
    return node;
}

// An array named arr (offset 0, count 4, stride 16) of structs {s: f32, c: vec4f}, then an f32 s
// at 64, a u32 at 68, an i32 at 72, a vec3f at 80 and a struct st {a @96, b @100}.
Layout sample_layout() {
    // Filled from the inside out, because emplace copies the node it is given: a member added to
    // element or st afterwards would not reach root. The element's offsets are those of index 0.
    Layout element = leaf("struct", 0, 16);
    element.members.emplace("s", leaf("f32", 0, 4));
    element.members.emplace("c", leaf("vec2f", 8, 8));
    Layout arr = leaf("array", 0, 64);
    arr.count = 4;
    arr.stride = 16;
    arr.element = std::make_unique<Layout>(element);
    Layout st = leaf("struct", 96, 16);
    st.members.emplace("a", leaf("f32", 96, 4));
    st.members.emplace("b", leaf("f32", 100, 4));
    Layout root = leaf("struct", 0, 112);
    root.members.emplace("arr", arr);
    root.members.emplace("s", leaf("f32", 64, 4));
    root.members.emplace("u", leaf("u32", 68, 4));
    root.members.emplace("i", leaf("i32", 72, 4));
    root.members.emplace("v", leaf("vec3f", 80, 12));
    root.members.emplace("st", st);
    return root;
}

// Text that does not parse fails the test but still yields a default value, so the caller runs on;
// ASSERT cannot be used in a function that returns a value.
JsonValue layoutJson(std::string_view text) {
    auto parsed = parse_json_value(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? std::move(parsed).value() : JsonValue();
}

// Copies the four bytes rather than casting the pointer, since an offset need not be aligned for a
// float. The caller must keep offset + 4 within the image.
float layout_f32_at(const ByteImage& image, std::size_t offset) {
    float v = 0;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}

std::string resolve_error(std::string_view path) {
    auto r = resolve_uniform_path(sample_layout(), path);
    return r.ok() ? "(resolved)" : r.error();
}

}  // namespace

TEST(UniformLayoutTest, PathsResolveToTheAddressedOccurrence) {
    auto element = resolve_uniform_path(sample_layout(), "arr.+2");
    ASSERT_TRUE(element.ok()) << element.error();
    // Index 2 starts at 2 * 16 = 32, and the members move with it: c goes from 8 to 40.
    EXPECT_EQ(element.value().offset, 32u);
    EXPECT_EQ(element.value().members.at("c").offset, 40u);
    auto member = resolve_uniform_path(sample_layout(), "arr.3.c");
    ASSERT_TRUE(member.ok());
    EXPECT_EQ(member.value().offset, 56u);
    auto leading_zero = resolve_uniform_path(sample_layout(), "arr.003.s");
    ASSERT_TRUE(leading_zero.ok());
    EXPECT_EQ(leading_zero.value().offset, 48u);

    EXPECT_EQ(resolve_error("arr.-1"), "array uniform path requires an integer index");
    EXPECT_EQ(resolve_error("arr."), "array uniform path requires an integer index");
    EXPECT_EQ(resolve_error("arr.+"), "array uniform path requires an integer index");
    // Too large for 64 bits, so it fails as a number; the 4 below can be read and fails against
    // the count of 4 instead.
    EXPECT_EQ(resolve_error("arr.99999999999999999999"), "array uniform path requires an integer index");
    EXPECT_EQ(resolve_error("arr.4"), "array uniform index out of bounds");
    EXPECT_EQ(resolve_error("s.x"), "unknown uniform path s.x");
    EXPECT_EQ(resolve_error(""), "unknown uniform path ");
    EXPECT_EQ(resolve_error("st..a"), "unknown uniform path st..a");
}

TEST(UniformLayoutTest, SchemaBoundsNestingAndArrays) {
    ByteImage image(112);
    EXPECT_TRUE(validate_schema(sample_layout(), 112, 0).ok());
    EXPECT_EQ(validate_schema(sample_layout(), 111, 0).error(), "uniform schema exceeds buffer or nesting bound");

    // 17 levels nest; 18 do not.
    auto nested = [](int levels) {
        // One level is the bare f32, and each turn wraps the tree so far in a struct: 17 levels
        // are 16 structs around a leaf.
        Layout node = leaf("f32", 0, 4);
        for (int i = 1; i < levels; ++i) {
            Layout parent = leaf("struct", 0, 4);
            parent.members.emplace("m", node);
            node = parent;
        }
        return node;
    };
    EXPECT_TRUE(validate_schema(nested(17), 4, 0).ok());
    EXPECT_EQ(validate_schema(nested(18), 4, 0).error(), "uniform schema exceeds buffer or nesting bound");

    // Eight bytes fit the buffer of 16 but cannot hold three 4-byte floats, so the type refuses
    // them and not the bound.
    EXPECT_EQ(validate_schema(leaf("vec3f", 0, 8), 16, 0).error(), "uniform schema scalar/vector size too short");
    EXPECT_EQ(validate_schema(leaf("mat4", 0, 8), 16, 0).error(), "unsupported uniform storage type mat4");

    Layout arr = leaf("array", 0, 16);
    // 4097 elements of 4 bytes need 16388, well within 1 << 20, so it is the count itself that is
    // refused.
    arr.count = 4097;
    arr.stride = 4;
    arr.element = std::make_unique<Layout>(leaf("f32", 0, 4));
    EXPECT_EQ(validate_schema(arr, 1 << 20, 0).error(), "unsupported uniform array bounds");
    arr.count = 4;
    arr.stride = 0;
    EXPECT_EQ(validate_schema(arr, 1 << 20, 0).error(), "unsupported uniform array bounds");
    arr.stride = 4;
    EXPECT_TRUE(validate_schema(arr, 16, 0).ok());
    arr.stride = 5;  // the last element ends at 19
    EXPECT_EQ(validate_schema(arr, 16, 0).error(), "uniform schema exceeds buffer or nesting bound");
    arr.count = 0;
    EXPECT_TRUE(validate_schema(arr, 16, 0).ok());
    arr.element.reset();
    EXPECT_EQ(validate_schema(arr, 16, 0).error(), "array missing element");
}

TEST(UniformLayoutTest, ValuesAreWrittenByStorageType) {
    struct Row {
        const char* path;
        const char* value;
        const char* error;
    };
    // The kind of a number matters as well as its value: 1.0 and -1 are the wrong kind for u32,
    // while 4294967296, one past the largest u32, fails on range. For i32, 2147483648 fails on
    // range, but 9223372036854775808 does not fit a signed 64-bit integer and is refused as the
    // wrong kind. 1e39 fits a double but not an f32, which ends near 3.4e38.
    const Row rows[] = {
        {"s", "1.5", nullptr},
        {"s", "1e39", "uniform value must fit finite f32"},
        {"s", "\"1\"", "uniform requires numeric scalar"},
        {"u", "4294967295", nullptr},
        {"u", "4294967296", "out of range integral type conversion attempted"},
        {"u", "1.0", "uniform requires u32"},
        {"u", "-1", "uniform requires u32"},
        {"i", "-2147483648", nullptr},
        {"i", "2147483648", "out of range integral type conversion attempted"},
        {"i", "9223372036854775808", "uniform requires i32"},
        {"i", "2.5", "uniform requires i32"},
        {"v", "[1, 2, 3]", nullptr},
        {"v", "[1, 2]", "uniform vector has wrong length"},
        {"v", "[1, \"2\", 3]", "vector component requires number"},
        {"v", "{}", "uniform vector has wrong length"},
        {"arr", "[{}, {}, {}]", "uniform array has wrong length"},
        {"st", "[]", "struct uniform requires object"},
        {"st", "{\"a\": 1, \"z\": 2}", "unknown struct field z"},
    };
    for (const Row& row : rows) {
        ByteImage image(112);
        auto node = resolve_uniform_path(sample_layout(), row.path);
        ASSERT_TRUE(node.ok());
        Outcome written = write_uniform_value(image, node.value(), layoutJson(row.value));
        if (row.error)
            EXPECT_EQ(written.ok() ? "(written)" : written.error(), row.error) << row.path << " " << row.value;
        else
            EXPECT_TRUE(written.ok()) << row.path << " " << row.value << ": " << written.error();
    }
}

TEST(UniformLayoutTest, WritesLandAtAbsoluteOffsetsAndKeepEarlierWritesOnFailure) {
    ByteImage image(112);
    auto element = resolve_uniform_path(sample_layout(), "arr.2");
    ASSERT_TRUE(element.ok());
    ASSERT_TRUE(write_uniform_value(image, element.value(), layoutJson(R"({"c": [3, 4]})")).ok());
    EXPECT_EQ(layout_f32_at(image, 40), 3.0f);
    EXPECT_EQ(layout_f32_at(image, 44), 4.0f);
    EXPECT_EQ(layout_f32_at(image, 32), 0.0f);  // members not named keep their bytes

    auto st = resolve_uniform_path(sample_layout(), "st");
    // a is written before b fails, and nothing is rolled back: a caller that needs all or nothing
    // must write to a copy.
    Outcome failed_write = write_uniform_value(image, st.value(), layoutJson(R"({"a": 7, "b": "x"})"));
    EXPECT_EQ(failed_write.error(), "uniform requires numeric scalar");
    EXPECT_EQ(layout_f32_at(image, 96), 7.0f);

    ByteImage small(8);
    EXPECT_EQ(write_uniform_value(small, leaf("f32", 6, 4), layoutJson("1")).error(), "uniform layout outside buffer");
    EXPECT_EQ(read_finite_f32(small, 6).error(), "uniform offset out of bounds");
    // UINT64_MAX - 1 + 4 wraps round to 2, which would pass as inside 8 bytes, so overflow has to
    // be caught before the end is compared with the size.
    EXPECT_EQ(read_finite_f32(small, UINT64_MAX - 1).error(), "uniform offset overflow");
    EXPECT_EQ(write_finite_f32(small, 0, INFINITY).error(), "uniform value must fit finite f32");
    float nan = NAN;
    std::memcpy(small.data(), &nan, 4);
    EXPECT_EQ(read_finite_f32(small, 0).error(), "uniform speed is not finite");
}

// Each step keeps what the earlier ones set, so their order counts: the fixed speed of 2 holds
// until speedOffset is set, then the buffer's 3 takes over, and an enable uniform of 0 gives speed
// 0. The test relies on a new image being zeros.
TEST(UniformLayoutTest, ClockSpeedFollowsItsEnableAndSpeedUniforms) {
    ByteImage image(16);
    Clock clock;
    clock.type = "f32";
    clock.speed = 2.0;
    EXPECT_EQ(clock_speed(clock, image).value(), 2.0);
    clock.speedOffset = 4;
    float three = 3.0f;
    std::memcpy(image.data() + 4, &three, 4);
    EXPECT_EQ(clock_speed(clock, image).value(), 3.0);
    clock.enabledOffset = 8;  // zero: disabled
    EXPECT_EQ(clock_speed(clock, image).value(), 0.0);
    float one = 1.0f;
    std::memcpy(image.data() + 8, &one, 4);
    EXPECT_EQ(clock_speed(clock, image).value(), 3.0);
    clock.enabledOffset = 14;
    EXPECT_EQ(clock_speed(clock, image).error(), "uniform offset out of bounds");
}

TEST(UniformLayoutTest, SerializedLayoutHasEveryKeyInOrder) {
    Layout arr = leaf("array", 16, 32);
    arr.count = 2;
    arr.stride = 16;
    arr.element = std::make_unique<Layout>(leaf("vec4f", 16, 16));
    Layout root = leaf("struct", 0, 48);
    root.members.emplace("list", arr);
    std::string out;
    append_json(out, serialize_layout(root));
    // Compared as whole text: the keys come in alphabetical order, and those that say nothing
    // about a node are still written, as 0, null or {}.
    EXPECT_EQ(out,
              R"({"count":0,"element":null,"members":{"list":{"count":2,"element":{"count":0,"element":null,)"
              R"("members":{},"offset":16,"size":16,"stride":0,"type":"vec4f"},"members":{},"offset":16,"size":32,)"
              R"("stride":16,"type":"array"}},"offset":0,"size":48,"stride":0,"type":"struct"})");
}

TEST(UniformLayoutTest, RuntimeFeaturesOutsideTheKnownTenAreUnlisted) {
    JsonObject runtime;
    for (const char* key : {"system", "resize", "drivers", "schedule", "hostFrames", "simulations", "volumetrics",
                            "computePrograms", "referenceWarmupDraws", "inactivePointerPolicy"})
        runtime.emplace(key, JsonValue());
    EXPECT_FALSE(runtime_has_unlisted_feature(runtime));
    // Names are matched by case, so Drivers is not drivers, and one unlisted name beside ten
    // listed ones is enough.
    runtime.emplace("Drivers", JsonValue());
    EXPECT_TRUE(runtime_has_unlisted_feature(runtime));
}
