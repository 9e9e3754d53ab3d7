/*
 * Builds shader bundles in memory and holds check_bundle_contract to exact error texts. Cases
 * start from the fixture bundle, which passes, alter its manifest text or its uniform bytes, and
 * compare the result of contract_error with a literal. The helpers edit JSON as plain text, so
 * they depend on the fixture's exact spelling and spacing. Since one error text comes back per
 * check, a case that breaks two rules also pins which rule is tested first.
 */
#include "velmora_shader_library/library_renderer/bundle_contract.h"

#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <gtest/gtest.h>

using namespace library_renderer;

namespace {

// Folds both outcomes into one string, so a single EXPECT_EQ can demand either an exact error or
// "(passes)". The parentheses keep the success marker unlike the error texts expected here.
std::string contract_error(const BundleFiles& files) {
    auto checked = check_bundle_contract(files);
    return checked.ok() ? "(passes)" : checked.error();
}

// The fixture with one piece of its manifest text replaced.
BundleFiles replaced(const std::string& from, const std::string& to) {
    BundleFiles files = shader_fixture::files();
    std::string& text = files["manifest.json"];
    // The search takes the first occurrence, so `from` must be long enough to hit the intended
    // spot.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records a failure but does not stop the test, and std::string::replace throws when
    // given npos as position, hence the second check.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return files;
}

// `reads` and `bindings` are pasted raw between the brackets, so callers supply quotes and commas
// themselves: passing "rtt_0" with its quotes gives "reads":["rtt_0"]. The shader file is the same
// for any target, which lets long pass lists work without extra files.
std::string pass(const std::string& target, const std::string& format, const std::string& reads = "",
                 const std::string& bindings = "") {
    return R"({"file":"pass-0.wgsl","target":")" + target + R"(","format":")" + format + R"(","entry":"main","reads":[)" +
           reads + R"(],"bindings":[)" + bindings + "]}";
}

BundleFiles with_passes(const std::string& passes) {
    // Finds the fixture's pass list by rebuilding it with pass(), so pass() has to produce the
    // fixture's JSON byte for byte, key order included.
    return replaced(R"("passes":[)" + pass("final", "rgba8unorm") + "]", R"("passes":[)" + passes + "]");
}

// The text lands behind an existing manifest member, which is why callers begin it with a comma.
BundleFiles with_extra(const std::string& extra) {
    shader_fixture::Options options;
    options.extra = extra;
    return shader_fixture::files(options);
}

}  // namespace

TEST(BundleContractTest, TheFixturePassesAndKeepsItsUniformBytes) {
    auto checked = check_bundle_contract(shader_fixture::files());
    // Stops here on failure, because the lines below read value().
    ASSERT_TRUE(checked.ok()) << checked.error();
    std::string expected = shader_fixture::uniform_bytes();
    EXPECT_EQ(checked.value().uniform_bytes, ByteImage(expected.begin(), expected.end()));
}

TEST(BundleContractTest, ChecksInTheirOrder) {
    BundleFiles no_manifest = shader_fixture::files();
    no_manifest.erase("manifest.json");
    EXPECT_EQ(contract_error(no_manifest), "missing bundle resource manifest.json");
    EXPECT_EQ(contract_error(replaced(R"("artifactVersion":1)", R"("artifactVersion":2)")),
              "unsupported artifact version, orientation, or final color encoding");
    EXPECT_EQ(contract_error(replaced(R"("flipY":false)", R"("flipY":true)")),
              "unsupported artifact version, orientation, or final color encoding");
    // The encoding text is compared with case: "srgb" in place of "sRGB" is enough to be refused.
    EXPECT_EQ(contract_error(replaced("sRGB OETF already applied in WGSL", "srgb OETF already applied in WGSL")),
              "unsupported artifact version, orientation, or final color encoding");
    EXPECT_EQ(contract_error(replaced(R"("group":0,"binding":0,"byteLength":80)", R"("group":1,"binding":0,"byteLength":80)")),
              "unsupported uniform buffer contract");
    // 96 is a valid length by itself (6 * 16); it is refused here because the layout still says
    // 80.
    EXPECT_EQ(contract_error(replaced(R"("byteLength":80)", R"("byteLength":96)")),
              "unsupported uniform buffer contract");
    // 8 is not a multiple of 16 either, yet the schema message wins, so the layout is held against
    // the buffer before the length rule is applied.
    EXPECT_EQ(contract_error(replaced(R"("byteLength":80)", R"("byteLength":8)")),
              "uniform schema exceeds buffer or nesting bound");
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":[])")), "unknown bundle runtime feature");
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":{"drivers":[],"shaders":1})")), "unknown bundle runtime feature");
    // An explicit null policy is refused, while a null or empty "runtime" object counts as having
    // no runtime features.
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":{"inactivePointerPolicy":null})")),
              "unsupported inactive pointer policy");
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":{"inactivePointerPolicy":"exported-origins"})")), "(passes)");
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":null)")), "(passes)");
    EXPECT_EQ(contract_error(with_extra(R"(,"runtime":{})")), "(passes)");
}

// The fixture with a uniform buffer of `length` bytes: the root layout and the file grow with it
// (the members stay where they are); below the fixture's 80 bytes the layout holds one f32 only.
BundleFiles with_uniform_length(std::uint64_t length) {
    const std::string size = std::to_string(length);
    // The root layout's size must follow the buffer length, or the case would fail for the
    // mismatch instead of for the length under test. Searching for size and alignment together
    // singles out the root struct. Short buffers get an empty member list, as the fixture's
    // members would reach past their end and trigger the schema error.
    BundleFiles files = length >= 80 ? replaced(R"("size":80,"alignment":16)", R"("size":)" + size + R"(,"alignment":16)")
                                     : replaced(shader_fixture::kUniformLayout,
                                                R"({"type":"struct","offset":0,"size":)" + size +
                                                    R"(,"alignment":16,"members":{}})");
    std::string& text = files["manifest.json"];
    // 15 is the length of the searched text "byteLength":80 with its quotes.
    text.replace(text.find(R"("byteLength":80)"), 15, R"("byteLength":)" + size);
    std::string bytes = shader_fixture::uniform_bytes();
    bytes.resize(length, '\0');
    files["uniforms.bin"] = bytes;
    return files;
}

TEST(BundleContractTest, TheUniformBufferIsOneToSixtyFourKibibytesInWholeSixteens) {
    // 20, 84 and 100 each leave a remainder of 4 when divided by 16. 65,552 is a whole number of
    // sixteens (4097) but one step above the 65,536 limit, so it tests the upper bound alone.
    const struct {
        std::uint64_t length;
        const char* error;
    } cases[] = {
        {0, "unsupported uniform buffer contract"},
        {20, "unsupported uniform buffer contract"},
        {84, "unsupported uniform buffer contract"},
        {100, "unsupported uniform buffer contract"},
        {65'552, "unsupported uniform buffer contract"},
        {96, "(passes)"},
        {65'536, "(passes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contract_error(with_uniform_length(c.length)), c.error) << c.length;
}

TEST(BundleContractTest, PassesTargetsReadsAndBindings) {
    EXPECT_EQ(contract_error(with_passes("")), "bundle needs 1..32 passes ending in final");
    EXPECT_EQ(contract_error(with_passes(pass("rtt_0", "rgba16float"))), "bundle needs 1..32 passes ending in final");
    std::string many;
    // rtt_0 to rtt_30 plus final make exactly 32 passes; adding rtt_x below makes 33.
    for (int i = 0; i < 31; ++i) many += pass("rtt_" + std::to_string(i), "rgba16float") + ",";
    EXPECT_EQ(contract_error(with_passes(many + pass("final", "rgba8unorm"))), "(passes)");
    EXPECT_EQ(contract_error(with_passes(many + pass("rtt_x", "rgba16float") + "," + pass("final", "rgba8unorm"))),
              "bundle needs 1..32 passes ending in final");
    EXPECT_EQ(contract_error(with_passes(pass("final", "rgba8unorm") + "," + pass("final", "rgba8unorm"))),
              "duplicate target or unsupported render target format");
    // The two formats are not interchangeable: final takes rgba8unorm and the intermediate targets
    // take rgba16float. This case and the next swap them one at a time.
    EXPECT_EQ(contract_error(with_passes(pass("final", "rgba16float"))),
              "duplicate target or unsupported render target format");
    EXPECT_EQ(contract_error(with_passes(pass("rtt_0", "rgba8unorm") + "," + pass("final", "rgba8unorm"))),
              "duplicate target or unsupported render target format");
    // A pass may read a target written by an earlier pass. Its own target and one written later
    // are both refused, and the third case shows the accepted order.
    EXPECT_EQ(contract_error(with_passes(pass("rtt_0", "rgba16float", R"("rtt_0")") + "," + pass("final", "rgba8unorm"))),
              "pass reads unavailable texture rtt_0");
    EXPECT_EQ(contract_error(with_passes(pass("rtt_0", "rgba16float", R"("rtt_1")") + "," +
                                         pass("rtt_1", "rgba16float") + "," + pass("final", "rgba8unorm"))),
              "pass reads unavailable texture rtt_1");
    EXPECT_EQ(contract_error(with_passes(pass("rtt_0", "rgba16float") + "," + pass("final", "rgba8unorm", R"("rtt_0")"))),
              "(passes)");
    auto binding = [](int group, int number) {
        return R"({"group":)" + std::to_string(group) + R"(,"binding":)" + std::to_string(number) +
               R"(,"addressSpace":"uniform","name":"u","type":"U"})";
    };
    // Group 3 and binding 31 are the highest accepted values; the two cases below go one past
    // each.
    EXPECT_EQ(contract_error(with_passes(pass("final", "rgba8unorm", "", binding(3, 31)))), "(passes)");
    EXPECT_EQ(contract_error(with_passes(pass("final", "rgba8unorm", "", binding(4, 0)))),
              "binding index exceeds supported limits");
    EXPECT_EQ(contract_error(with_passes(pass("final", "rgba8unorm", "", binding(0, 32)))),
              "binding index exceeds supported limits");
}

TEST(BundleContractTest, TexturesCanBeReadButNotTargeted) {
    std::string texture = R"(,"textures":[{"key":"noise","width":4,"height":4,"format":"rgba8unorm","initialization":"zero"}])";
    BundleFiles reading = with_extra(texture);
    std::string& text = reading["manifest.json"];
    // 10 is the length of "reads":[] with its quotes.
    text.replace(text.find(R"("reads":[])"), 10, R"("reads":["noise"])");
    EXPECT_EQ(contract_error(reading), "(passes)");
    BundleFiles targeting = with_extra(texture);
    std::string& other = targeting["manifest.json"];
    // Once the single pass targets the texture, no pass ends in final, so that is the error
    // reported.
    other.replace(other.find(R"("target":"final")"), 16, R"("target":"noise")");
    EXPECT_EQ(contract_error(targeting), "bundle needs 1..32 passes ending in final");
}

TEST(BundleContractTest, ClocksSystemFieldsAndUniformFile) {
    auto with_clock = [](const std::string& clock_json) {
        shader_fixture::Options options;
        options.clocks = "[" + clock_json + "]";
        return shader_fixture::files(options);
    };
    // Four bytes from offset 76 end at 80, exactly the end of the buffer. From 77 they would end
    // at 81, and 77 is not a multiple of 4.
    EXPECT_EQ(contract_error(with_clock(R"({"type":"f32","offset":76,"speed":1})")), "(passes)");
    EXPECT_EQ(contract_error(with_clock(R"({"type":"f32","offset":77,"speed":1})")), "unsupported clock contract");
    EXPECT_EQ(contract_error(with_clock(R"({"type":"u32","offset":64,"speed":1})")), "unsupported clock contract");
    // A speedOffset of 80 starts where the buffer ends, so the optional offsets are bounded like
    // the main one.
    EXPECT_EQ(contract_error(with_clock(R"({"type":"f32","offset":64,"speed":1,"speedOffset":80})")),
              "unsupported clock contract");
    // This is the largest 64-bit value. Adding 4 to it wraps round to 3, which a plain "offset + 4
    // <= 80" test would accept.
    EXPECT_EQ(contract_error(with_clock(R"({"type":"f32","offset":64,"speed":1,"enabledOffset":18446744073709551615})")),
              "unsupported clock contract");

    // The trailing comma is removed with the member to keep the JSON valid, so the error comes
    // from the absent system field and not from the parser.
    EXPECT_EQ(contract_error(replaced(R"("pointerActive":{"type":"f32","offset":8,"size":4},)", "")),
              "unknown uniform path _sys.pointerActive");

    BundleFiles short_file = shader_fixture::files();
    // 76 is 4 bytes short of the 80 the manifest declares.
    short_file["uniforms.bin"].resize(76);
    EXPECT_EQ(contract_error(short_file), "uniform byte length differs from manifest");
    short_file.erase("uniforms.bin");
    EXPECT_EQ(contract_error(short_file), "missing bundle resource uniforms.bin");
}
