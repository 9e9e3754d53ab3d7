// The thirty built-in effects: their files, manifests, initial bytes, shared storage and
// uniform fields, read through the catalog as the renderer gets them.

#include "velmora_shader_library/library_catalog/catalog_data.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"
#include "velmora_shader_library/library_renderer/library_renderer.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"
#include "velmora_shader_library/shader_library.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace library_renderer;
using library_catalog::catalog_bundle;

namespace {

// Numbering starts at 1 and includes count, so members("lava-lamp-", 6) gives lava-lamp-1 to
// lava-lamp-6. A zero or negative count gives an empty list.
std::vector<std::string> members(const std::string& stem, int count) {
    std::vector<std::string> ids;
    for (int i = 1; i <= count; ++i) ids.push_back(stem + std::to_string(i));
    return ids;
}

// What every member of a family holds.
struct Family {
    std::vector<std::string> ids;
    // Kept in the order the bundle iterates, because the names are compared as a vector. In byte
    // order that puts buffer_ before compute-, manifest.json before media_0.bin, and uniforms.bin
    // last. A new file has to be inserted at its sorted place.
    std::vector<std::string> files;
    // Checked against the manifest's byteLength, and also the base for the system block, whose
    // fields are expected at fixed distances from this end.
    std::uint64_t uniform_bytes;
    // target: reads, pass by pass
    std::vector<std::pair<std::string, std::vector<std::string>>> passes;
    // nodeId, field, speed, offset, speedOffset (s) or enabledOffset (e)
    struct ClockRow {
        std::string node, field;
        double speed;
        std::uint64_t offset;
        // Selects which of the clock's two optional offsets must hold the value of other; the one
        // not selected must be empty. A clock therefore never passes with both offsets set or with
        // neither.
        char which;
        std::uint64_t other;
    };
    std::vector<ClockRow> clocks;
};

// The order of the rows matters: their ids are joined and compared with the catalog's own list, so
// a new effect has to go in the same position in both. The counts are 9 + 9 + 6 + 6 single effects
// = 30. The table is built on the first call and shared by the tests after that.
const std::vector<Family>& families() {
    static const std::vector<Family> table = {
        {members("gradient-grid-", 9), {"manifest.json", "pass-0.wgsl", "uniforms.bin"}, 320, {{"final", {}}},
         {{"node_FlowingGradient_0", "_animTime", 1, 100, 's', 84}, {"node_FilmGrain_2", "animTime", 10, 256, 'e', 248}}},
        {members("watercolor-on-paper-", 9),
         {"buffer_0.bin", "buffer_1.bin", "buffer_2.bin", "compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl", "manifest.json",
          "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "uniforms.bin"},
         368, {{"rtt_0", {}}, {"rtt_1", {"rtt_0", "compute_0"}}, {"final", {"rtt_0", "compute_0", "rtt_1"}}},
         {{"node_WaveDistortion_1", "_animTime", 1, 220, 's', 200}, {"node_FilmGrain_4", "animTime", 10, 304, 'e', 296}}},
        {members("lava-lamp-", 6), {"manifest.json", "pass-0.wgsl", "uniforms.bin"}, 544, {{"final", {}}},
         {{"node_Blob_1", "_animTime", 0.5, 440, 's', 416}, {"node_FilmGrain_2", "animTime", 10, 480, 'e', 472}}},
        {{"dark-and-stormy-1"},
         {"buffer_0.bin", "buffer_1.bin", "buffer_2.bin", "compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl", "compute-3.wgsl",
          "manifest.json", "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "uniforms.bin"},
         448, {{"rtt_0", {}}, {"rtt_1", {"rtt_0", "compute_0"}}, {"final", {"rtt_0", "compute_0", "rtt_1"}}},
         {{"node_FlowField_1", "_animTime", 3.3, 236, 's', 216}, {"node_FlowField_1", "_animTime_evolution", 5.2, 240, 's', 220},
          {"node_FilmGrain_4", "animTime", 10, 384, 'e', 376}}},
        {{"color-stream"}, {"manifest.json", "pass-0.wgsl", "pass-1.wgsl", "uniforms.bin"}, 528, {{"rtt_0", {}}, {"final", {"rtt_0"}}},
         {{"node_Strands_1", "_animTime", 0.1, 412, 's', 48}, {"node_Strands_1", "_animTime_color", 0.3, 416, 's', 384}}},
        {{"soft-prism"},
         {"buffer_0.bin", "buffer_1.bin", "buffer_2.bin", "compute-0.wgsl", "compute-1.wgsl", "manifest.json", "media_0.bin",
          "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "pass-3.wgsl", "uniforms.bin"},
         1200,
         {{"rtt_0", {}}, {"rtt_1", {"rtt_0"}}, {"rtt_2", {"rtt_0", "rtt_1", "compute_0"}},
          {"final", {"media_0", "rtt_0", "rtt_1", "compute_0", "rtt_2"}}},
         {{"node_Swirl_0", "_animTime", 0.8, 360, 's', 340}, {"node_Blob_1", "_animTime", 1.2, 760, 's', 736},
          {"node_WaveDistortion_2", "_animTime", 2.5, 812, 's', 792}, {"node_SineWave_3", "_animTime", -0.6, 868, 's', 840}}},
        {{"magnified-pixels"},
         {"manifest.json", "media_0.bin", "media_1.bin", "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "pass-3.wgsl", "pass-4.wgsl",
          "uniforms.bin"},
         816,
         {{"rtt_0", {}}, {"rtt_1", {"media_0", "rtt_0"}}, {"rtt_2", {"rtt_1"}}, {"rtt_3", {"media_1", "rtt_1", "rtt_2"}},
          {"final", {"media_1", "rtt_1", "rtt_2", "rtt_3"}}},
         {{"node_Halftone_1_Glass_0_Aurora_0", "_animTime", 10, 496, 's', 464}}},
        {{"rolling-shadows"}, {"manifest.json", "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "uniforms.bin"}, 352,
         {{"rtt_0", {}}, {"rtt_1", {"rtt_0"}}, {"final", {"rtt_0", "rtt_1"}}},
         {{"node_WaveDistortion_1", "_animTime", 1, 220, 's', 200}}},
        {{"toxic-bloom"},
         {"buffer_0.bin", "buffer_1.bin", "buffer_2.bin", "buffer_3.bin", "compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl",
          "manifest.json", "pass-0.wgsl", "pass-1.wgsl", "pass-2.wgsl", "uniforms.bin"},
         912, {{"rtt_0", {}}, {"rtt_1", {"compute_0", "rtt_0"}}, {"final", {"rtt_1"}}},
         {{"node_Swirl_0", "_animTime", 0.3, 360, 's', 340}, {"node_Blob_1", "_animTime", 0.5, 760, 's', 736},
          {"node_FlowField_3", "_animTime", 1, 844, 's', 824}, {"node_FlowField_3", "_animTime_evolution", 0, 848, 's', 828}}},
    };
    return table;
}

// A failed lookup is recorded as a test failure and an empty bundle is returned, so the caller
// keeps running. The error text is only read when the expectation fails, because the streamed part
// of the macro is not evaluated otherwise.
BundleFiles bundle(const std::string& id) {
    auto files = catalog_bundle(id);
    EXPECT_TRUE(files.ok()) << id << ": " << files.error();
    return files.ok() ? files.value() : BundleFiles{};
}

// The bundle must contain manifest.json, since at() throws for a missing name. A manifest that
// does not parse is recorded as a failure and replaced by a default one, so later checks in the
// caller then fail as well.
Manifest manifest_of(const BundleFiles& files) {
    auto parsed = parse_manifest(files.at("manifest.json"));
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? parsed.value() : Manifest{};
}

// Looks up a key without ever failing: a value that is not an object and a key that is absent both
// give the same static empty value. That lets calls be nested, as in member(member(runtime,
// "system"), field), with one check at the end. The result refers into the value passed in, so
// that value has to outlive it.
const JsonValue& member(const JsonValue& value, const std::string& key) {
    static const JsonValue none;
    const JsonObject* object = value.object();
    if (!object) return none;
    auto found = object->find(key);
    return found == object->end() ? none : found->second;
}

// Brings the manifest's two spellings of a value to one form: 10 becomes {10} and [1, 2, 3]
// becomes {1, 2, 3}. Anything that is neither a number nor an array gives an empty vector, so an
// absent key compares unequal to any expected number.
std::vector<double> numbers(const JsonValue& value) {
    std::vector<double> out;
    if (const JsonArray* items = value.array()) {
        // An element that is not a number becomes NaN rather than being dropped. The length stays
        // right, and since NaN is unequal even to itself, a comparison with expected numbers
        // fails.
        for (const JsonValue& item : *items) out.push_back(json_number(item).value_or(NAN));
    } else if (std::optional<double> single = json_number(value)) {
        out.push_back(*single);
    }
    return out;
}

float f32_at(const std::string& bytes, std::uint64_t offset) {
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

}  // namespace

TEST(EffectCatalogTest, TheThirtyIdentifiersInFamilyOrder)
{
    std::vector<std::string> expected;
    for (const Family& family : families()) expected.insert(expected.end(), family.ids.begin(), family.ids.end());
    // Compares whole vectors, so a missing, extra, repeated or misplaced identifier fails here.
    // The count on the next line guards the table itself, which could otherwise shrink together
    // with the catalog.
    EXPECT_EQ(library_catalog::catalog_effect_ids(), expected);
    EXPECT_EQ(expected.size(), 30u);
}

TEST(EffectCatalogTest, EveryEntryHoldsItsFamilysFilesInNameOrder)
{
    for (const Family& family : families()) {
        for (const std::string& id : family.ids) {
            BundleFiles files = bundle(id);
            std::vector<std::string> names;
            for (const auto& [name, bytes] : files) names.push_back(name);
            // One comparison covers missing files, extra files and the iteration order, and prints
            // both lists when they differ.
            EXPECT_EQ(names, family.files) << id;
        }
    }
}

TEST(EffectCatalogTest, UnknownIdentifiersFailWithTheIdentifierAsGiven)
{
    // Near misses of real identifiers: numbers just outside a family's range, a changed capital,
    // stray spaces or a newline, a family stem without its number and one letter too many. The
    // lookup must match exactly, with no trimming and no case folding.
    const std::string ids[] = {"gradient-grid-10", "Gradient-grid-1", "soft-prism ", "", "lava-lamp", " toxic-bloom",
                               "gradient-grid-0", "watercolor-on-paper-1\n", "color-streams"};
    for (const std::string& id : ids) {
        const std::string expected = "unknown shader library effect ID " + id;
        auto files = catalog_bundle(id);
        ASSERT_FALSE(files.ok()) << id;
        EXPECT_EQ(files.error(), expected);
        // The renderer has to report the unknown identifier itself, with the same text as the
        // catalog. That must hold even on a machine where a renderer could not be built for a
        // valid effect, so the lookup has to come before anything that depends on the machine.
        auto built = LibraryRenderer::from_catalog(id);
        ASSERT_FALSE(built.ok()) << id;
        EXPECT_EQ(built.error(), expected);
        auto fields = library_catalog::catalog_uniform_fields(id);
        ASSERT_FALSE(fields.ok());
        EXPECT_EQ(fields.error(), expected);
    }
    // The buffer starts with other text, so the check below proves that the call wrote to it. The
    // message has 43 characters and fits in the 128 bytes with its terminator.
    char error[128] = "untouched";
    EXPECT_EQ(vm_shader_library_create("Soft-Prism", error, sizeof error), nullptr);
    EXPECT_STREQ(error, "unknown shader library effect ID Soft-Prism");
}

TEST(EffectCatalogTest, ManifestsKeepTheBuiltInContract)
{
    const std::set<std::string> samplers = {"linearClamp", "linearRepeat", "nearestClamp", "nearestRepeat"};
    for (const Family& family : families()) {
        for (const std::string& id : family.ids) {
            SCOPED_TRACE(id);
            BundleFiles files = bundle(id);
            Manifest m = manifest_of(files);
            EXPECT_EQ(files.at("manifest.json").back(), '\n');
            EXPECT_EQ(m.artifactVersion, 1u);
            EXPECT_FALSE(m.flipY);
            EXPECT_EQ(m.finalColorEncoding, "sRGB OETF already applied in WGSL");
            std::set<std::string> sampler_names;
            for (const auto& [name, spec] : m.samplers) sampler_names.insert(name);
            EXPECT_EQ(sampler_names, samplers);
            EXPECT_TRUE(m.bindingResources.empty());
            // A missing or non-string policy is turned into an empty string, which fails the
            // comparison instead of dereferencing a null pointer.
            EXPECT_EQ(member(m.runtime, "inactivePointerPolicy").string() ? *member(m.runtime, "inactivePointerPolicy").string() : "",
                      "exported-origins");
            EXPECT_EQ(numbers(member(m.runtime, "referenceWarmupDraws")), std::vector<double>{10});
            // Only an array under this key fails; leaving the key out is accepted, because member
            // then hands back its empty value.
            EXPECT_TRUE(member(m.runtime, "volumetrics").array() == nullptr);

            EXPECT_EQ(m.uniform.file, "uniforms.bin");
            EXPECT_EQ(m.uniform.group, 0u);
            EXPECT_EQ(m.uniform.binding, 0u);
            EXPECT_EQ(m.uniform.byteLength, family.uniform_bytes);
            EXPECT_TRUE(validate_schema(m.uniform.layout, m.uniform.byteLength, 0).ok());

            // The system block fills the last 48 bytes, as the runtime's "system" object states.
            const std::pair<const char*, std::uint64_t> system[] = {{"time", 48}, {"viewportSize", 40}, {"logicalViewportSize", 32},
                                                                    {"aspect", 24}, {"pointer", 16}, {"pointerActive", 8}};
            for (const auto& [field, back] : system) {
                auto node = resolve_uniform_path(m.uniform.layout, std::string("_sys.") + field);
                ASSERT_TRUE(node.ok()) << field;
                EXPECT_EQ(node.value().offset, m.uniform.byteLength - back) << field;
                // The offset is stated twice in the manifest, once through the layout and once in
                // the runtime object. Both must give the same number, or code using one would
                // write to a different place than code using the other.
                EXPECT_EQ(numbers(member(member(m.runtime, "system"), field)), std::vector<double>{double(m.uniform.byteLength - back)});
            }

            // An assertion rather than an expectation, because the loop indexes both lists with
            // the same p and must not run past the shorter one.
            ASSERT_EQ(m.passes.size(), family.passes.size());
            for (std::size_t p = 0; p < m.passes.size(); ++p) {
                const Pass& pass = m.passes[p];
                SCOPED_TRACE(pass.file);
                EXPECT_EQ(pass.file, "pass-" + std::to_string(p) + ".wgsl");
                EXPECT_EQ(pass.target, family.passes[p].first);
                EXPECT_EQ(pass.reads, family.passes[p].second);
                bool final = pass.target == "final";
                EXPECT_EQ(pass.format, final ? "rgba8unorm" : "rgba16float");
                // The entry point takes its own prefix on top of the target name, so target rtt_0
                // is drawn by entry rtt_rtt_0, while the final pass uses final_1.
                EXPECT_EQ(pass.entry, final ? "final_1" : "rtt_" + pass.target);
                // Intermediate targets carry the index of the pass that draws them. Inserting a
                // pass therefore renames the later targets, and the reads that refer to them have
                // to follow.
                if (!final) EXPECT_EQ(pass.target, "rtt_" + std::to_string(p));
                // Needed before front(), which is undefined on an empty vector. The uniform block
                // has to be the first binding, not merely present.
                ASSERT_FALSE(pass.bindings.empty());
                const Binding& uniform = pass.bindings.front();
                EXPECT_EQ(uniform.name, "uniforms");
                EXPECT_EQ(uniform.group, 0u);
                EXPECT_EQ(uniform.binding, 0u);
                EXPECT_EQ(uniform.resource, (Resource{"uniform", "composition"}));
                std::size_t textures = 0, sampler_count = 0;
                for (const Binding& binding : pass.bindings) {
                    if (binding.group == 1) {
                        // The binding number in group 1 is an index into reads, so it is bounded
                        // before it is used. For the final pass of soft-prism, binding 3 must be
                        // the texture compute_0, the fourth name in its list. Reordering reads
                        // without renumbering the bindings breaks this match.
                        ASSERT_LT(binding.binding, pass.reads.size());
                        EXPECT_EQ(binding.resource, (Resource{"texture", pass.reads[binding.binding]}));
                        ++textures;
                    } else if (binding.group == 2) {
                        EXPECT_EQ(binding.binding, 0u);
                        EXPECT_EQ(binding.resource, (Resource{"sampler", "linearClamp"}));
                        ++sampler_count;
                    }
                }
                EXPECT_EQ(textures, pass.reads.size());
                // A pass that reads nothing must not declare a sampler, and a pass with reads has
                // exactly one, however many textures it samples.
                EXPECT_EQ(sampler_count, pass.reads.empty() ? 0u : 1u);
            }

            ASSERT_EQ(m.clocks.size(), family.clocks.size());
            for (std::size_t c = 0; c < m.clocks.size(); ++c) {
                const Clock& clock = m.clocks[c];
                const Family::ClockRow& row = family.clocks[c];
                EXPECT_EQ(clock.nodeId, row.node);
                EXPECT_EQ(clock.field, row.field);
                // An exact comparison of doubles. It holds because a decimal such as 3.3 in the
                // manifest has to parse to the same double as the literal in the table, so no
                // tolerance is needed.
                EXPECT_EQ(clock.speed, row.speed);
                EXPECT_EQ(clock.offset, row.offset);
                EXPECT_EQ(clock.type, "f32");
                // For the film grain clock of gradient-grid, which is 'e', speedOffset must be
                // empty and enabledOffset must be 248. For its 's' clock the roles are swapped,
                // with speedOffset at 84.
                EXPECT_EQ(clock.speedOffset, row.which == 's' ? std::optional<std::uint64_t>(row.other) : std::nullopt);
                EXPECT_EQ(clock.enabledOffset, row.which == 'e' ? std::optional<std::uint64_t>(row.other) : std::nullopt);
            }
        }
    }
}

TEST(EffectCatalogTest, InitialBytesFollowTheManifest)
{
    for (const std::string& id : library_catalog::catalog_effect_ids()) {
        SCOPED_TRACE(id);
        BundleFiles files = bundle(id);
        Manifest m = manifest_of(files);
        // The manifest is also parsed as plain JSON, because initialValues, the buffers' values
        // and the digests are read from the raw text here and not through the Manifest type.
        auto text = parse_json_value(files.at("manifest.json"));
        ASSERT_TRUE(text.ok());

        // The uniform block is its initial values at their layout offsets, zero elsewhere.
        const std::string& uniforms = files.at("uniforms.bin");
        ASSERT_EQ(uniforms.size(), m.uniform.byteLength);
        // Starting from zeros means that padding and fields without an initial value are checked
        // too: a stray non-zero byte between two fields makes the final comparison fail.
        std::string expected(m.uniform.byteLength, '\0');
        const JsonObject* initial = member(member(text.value(), "uniform"), "initialValues").object();
        ASSERT_NE(initial, nullptr);
        for (const auto& [path, value] : *initial) {
            auto node = resolve_uniform_path(m.uniform.layout, path);
            ASSERT_TRUE(node.ok()) << path;
            std::vector<double> values = numbers(value);
            // Each number takes four bytes, so a vec3f needs exactly three values for its 12
            // bytes. This also keeps the copy below from running into the next field. For a vec3f
            // at offset 16 the floats land at 16, 20 and 24.
            ASSERT_EQ(values.size() * 4, node.value().size) << path;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // JSON numbers are doubles, while the block holds 32-bit floats. The narrowing has
                // to happen before the copy, as the first four bytes of a double are not its float
                // value.
                float f = float(values[i]);
                std::memcpy(expected.data() + node.value().offset + 4 * i, &f, 4);
            }
        }
        EXPECT_EQ(uniforms, expected);

        // Buffers: their byte length; with values, those values as floats; without, zero bytes.
        const JsonArray* buffers = member(text.value(), "buffers").array();
        // An absent buffers key counts as zero buffers. The equal sizes also make it valid to
        // index the JSON array and the parsed list together in the loop.
        ASSERT_EQ(buffers ? buffers->size() : 0u, m.buffers.size());
        for (std::size_t b = 0; b < m.buffers.size(); ++b) {
            const BufferSpec& spec = m.buffers[b];
            EXPECT_EQ(spec.file, "buffer_" + std::to_string(b) + ".bin");
            const std::string& bytes = files.at(spec.file);
            ASSERT_EQ(bytes.size(), spec.byteLength) << spec.file;
            // Without a values key this is empty, the copy loop does nothing and packed stays all
            // zeros, so both kinds of buffer go through the same comparison.
            std::vector<double> values = numbers(member((*buffers)[b], "values"));
            std::string packed(spec.byteLength, '\0');
            for (std::size_t i = 0; i < values.size(); ++i) {
                float f = float(values[i]);
                std::memcpy(packed.data() + 4 * i, &f, 4);
            }
            EXPECT_EQ(bytes, packed) << spec.file;
        }

        // Every named file is present, nothing else is, and each matches its recorded digest.
        std::set<std::string> named = {"manifest.json", m.uniform.file};
        for (const Pass& pass : m.passes) named.insert(pass.file);
        for (const ComputeSpec& kernel : m.computeKernels) named.insert(kernel.file);
        for (const BufferSpec& spec : m.buffers) named.insert(spec.file);
        // A texture may have no file of its own, and then it adds no name to the expected set.
        for (const TextureSpec& texture : m.textures)
            if (texture.file) named.insert(*texture.file);
        std::set<std::string> present;
        for (const auto& [name, bytes] : files) present.insert(name);
        // Comparing sets checks both directions: a file named in the manifest but absent from the
        // bundle fails, and so does a bundled file that nothing names.
        EXPECT_EQ(present, named);
        const JsonValue& digests = member(text.value(), "digests");
        for (const auto& [name, bytes] : files) {
            // The manifest is where the digests are recorded, so it is not looked up among them.
            if (name == "manifest.json") continue;
            const std::string* digest = member(digests, name).string();
            ASSERT_NE(digest, nullptr) << name;
            // The length is passed explicitly because the contents are binary and may hold zero
            // bytes, at which a conversion from a plain C string would stop. toHex gives
            // lower-case digits, so the recorded digest has to be lower case as well.
            QByteArray sha = QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256);
            EXPECT_EQ(*digest, "sha256:" + sha.toHex().toStdString()) << name;
        }
    }
}

TEST(EffectCatalogTest, ComputeAndRuntimePartsOfTheEffects)
{
    struct Row {
        std::string id;
        std::vector<std::string> kinds;
        std::vector<std::array<std::uint32_t, 3>> workgroups;
        std::vector<std::pair<std::string, std::uint64_t>> buffers;  // kind, byte length
        // A subset check: these keys must be present, and further keys are allowed. The kinds,
        // workgroups and buffers above are compared in full and in order instead.
        std::vector<std::string> runtime_keys;
    };
    const std::vector<Row> rows = {
        {"watercolor-on-paper-5", {"static", "static", "static"}, {{4, 4, 1}, {4, 4, 1}, {4, 4, 1}},
         {{"storage", 65536}, {"storage", 65536}, {"uniform", 44}}, {"computePrograms", "hostFrames", "schedule"}},
        {"dark-and-stormy-1", {"static", "static", "static", "static"}, {{512, 1, 1}, {1, 1, 1}, {1, 1, 1}, {64, 64, 1}},
         {{"uniform", 96}, {"storage", 131072}, {"storage", 4194304}}, {"computePrograms", "hostFrames", "schedule"}},
        {"soft-prism", {"propagate", "gradient"}, {{8, 8, 1}, {8, 8, 1}},
         {{"storage", 65536}, {"storage", 65536}, {"uniform", 28}}, {"simulations", "schedule"}},
        {"toxic-bloom", {"static", "static", "static"}, {{64, 40, 1}, {64, 40, 1}, {64, 40, 1}},
         {{"storage", 196}, {"uniform", 16}, {"uniform", 12}, {"uniform", 24}}, {"computePrograms", "resize", "schedule"}},
        {"rolling-shadows", {}, {}, {}, {"drivers", "schedule"}},
        {"gradient-grid-3", {}, {}, {}, {"schedule"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Manifest m = manifest_of(bundle(row.id));
        std::vector<std::string> kinds;
        std::vector<std::array<std::uint32_t, 3>> workgroups;
        for (std::size_t k = 0; k < m.computeKernels.size(); ++k) {
            EXPECT_EQ(m.computeKernels[k].file, "compute-" + std::to_string(k) + ".wgsl");
            // Kernel files are numbered by their position in the manifest, and each uses the entry
            // point main, so the files differ by name and not by entry.
            EXPECT_EQ(m.computeKernels[k].entry, "main");
            kinds.push_back(m.computeKernels[k].kind);
            workgroups.push_back(m.computeKernels[k].workgroups);
        }
        EXPECT_EQ(kinds, row.kinds);
        EXPECT_EQ(workgroups, row.workgroups);
        std::vector<std::pair<std::string, std::uint64_t>> buffers;
        for (std::size_t b = 0; b < m.buffers.size(); ++b) {
            EXPECT_EQ(m.buffers[b].key, "buffer_" + std::to_string(b));
            buffers.emplace_back(m.buffers[b].kind, m.buffers[b].byteLength);
        }
        EXPECT_EQ(buffers, row.buffers);
        std::set<std::string> keys;
        for (const auto& [key, value] : *m.runtime.object()) keys.insert(key);
        for (const std::string& key : row.runtime_keys) EXPECT_TRUE(keys.count(key)) << key;
    }
}

// Identical contents are stored once: shared sources of siblings, the one mask image and the
// kernel text two files share; zero buffers are not stored at all.
TEST(EffectCatalogTest, SharedContentsAreTheSameBytesAndStoredOnce)
{
    // Returns a copy of the bytes. The bundle is a temporary that ends with the call, so a
    // reference to its element would dangle.
    auto source = [](const std::string& id, const char* file) { return bundle(id).at(file); };
    // The three groups together cover the numbers 1 to 9 once each. Members are compared with the
    // first of their group, and the first sources are collected in a set.
    const std::vector<std::vector<int>> grid_groups = {{1, 6, 8, 9}, {3, 4, 7}, {2, 5}};
    std::set<std::string> grid_sources;
    for (const auto& group : grid_groups) {
        for (int member : group)
            EXPECT_EQ(source("gradient-grid-" + std::to_string(member), "pass-0.wgsl"),
                      source("gradient-grid-" + std::to_string(group.front()), "pass-0.wgsl")) << member;
        grid_sources.insert(source("gradient-grid-" + std::to_string(group.front()), "pass-0.wgsl"));
    }
    // Three different strings in the set prove that the groups really differ; without this, nine
    // identical sources would also pass the loop.
    EXPECT_EQ(grid_sources.size(), 3u);

    BundleFiles first = bundle("watercolor-on-paper-1");
    EXPECT_EQ(first.size(), 11u);
    EXPECT_EQ(first.at("compute-0.wgsl"), first.at("compute-1.wgsl"));
    for (int member = 2; member <= 9; ++member) {
        BundleFiles other = bundle("watercolor-on-paper-" + std::to_string(member));
        for (const char* file : {"pass-0.wgsl", "compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl"})
            EXPECT_EQ(other.at(file), first.at(file)) << member << file;
        // The last two passes come in two styles: numbers 1 and 2 share one, 3 to 9 share the
        // other. The first pass and the kernels are common to the whole family, while each
        // manifest differs from that of number 1.
        BundleFiles style = bundle(member <= 2 ? "watercolor-on-paper-1" : "watercolor-on-paper-3");
        for (const char* file : {"pass-1.wgsl", "pass-2.wgsl"}) EXPECT_EQ(other.at(file), style.at(file)) << member << file;
        EXPECT_NE(other.at("manifest.json"), first.at("manifest.json"));
    }
    EXPECT_NE(first.at("pass-1.wgsl"), bundle("watercolor-on-paper-3").at("pass-1.wgsl"));

    for (int member = 2; member <= 5; ++member)
        EXPECT_EQ(source("lava-lamp-" + std::to_string(member), "pass-0.wgsl"), source("lava-lamp-1", "pass-0.wgsl"));
    EXPECT_NE(source("lava-lamp-6", "pass-0.wgsl"), source("lava-lamp-1", "pass-0.wgsl"));

    const std::string mask = source("soft-prism", "media_0.bin");
    // 512 by 512 texels of 8 bytes each make 2097152 bytes.
    EXPECT_EQ(mask.size(), 2097152u);
    EXPECT_EQ(source("magnified-pixels", "media_0.bin"), mask);
    EXPECT_EQ(source("magnified-pixels", "media_1.bin"), mask);

    // The stored contents are the distinct stored files, each once, and nothing of the zero or
    // parameter buffers.
    std::set<std::string> distinct;
    std::uint64_t distinct_bytes = 0, every_file_bytes = 0;
    for (std::size_t e = 0; e < library_catalog::kCatalogEntryCount; ++e) {
        const library_catalog::CatalogEntry& entry = library_catalog::kCatalogEntries[e];
        BundleFiles files = bundle(entry.id);
        for (std::uint32_t f = 0; f < entry.file_count; ++f) {
            // The files of an entry are a contiguous run in kStoredFiles: file_count records
            // starting at first_file.
            const library_catalog::StoredFile& file = library_catalog::kStoredFiles[entry.first_file + f];
            // Counted before the kind is tested, so this total also includes the buffers that are
            // not stored and the repeated contents.
            every_file_bytes += file.length;
            if (file.kind != library_catalog::FileKind::Stored) continue;
            // The set is keyed by the bytes, not the name, and insert reports true only the first
            // time a content is seen. Two files with equal contents under different names
            // therefore add their length once.
            if (distinct.insert(files.at(file.name)).second) distinct_bytes += file.length;
        }
    }
    // Together with the next line this bounds the stored size from both sides: no less than the
    // distinct contents, and on average under 16 bytes more for each of them. With 100 distinct
    // contents the surplus must stay below 1600 bytes, so even one larger content stored twice
    // would fail.
    EXPECT_LT(library_catalog::kStoredContentBytes, distinct_bytes + 16 * distinct.size());
    EXPECT_GE(library_catalog::kStoredContentBytes, distinct_bytes);
    EXPECT_LT(library_catalog::kStoredContentBytes * 4, every_file_bytes);
}

TEST(EffectCatalogTest, LookupsReturnFreshCopies)
{
    BundleFiles first = bundle("soft-prism");
    // Changes one stored file and one zero buffer, which are produced in different ways. The
    // second lookup must show neither change, so a caller may modify its bundle without affecting
    // others.
    first.at("media_0.bin")[0] = char(0x7F);
    first.at("buffer_0.bin")[0] = char(1);
    BundleFiles second = bundle("soft-prism");
    EXPECT_NE(second.at("media_0.bin")[0], char(0x7F));
    EXPECT_EQ(second.at("buffer_0.bin")[0], char(0));
}

// The brand-mark mask is a distance field: negative inside the beacon's dots, positive between
// them and towards the edges, growing by about one texel width per texel.
TEST(EffectCatalogTest, TheMaskIsASignedDistanceFieldOfTheBeacon)
{
    const std::string mask = bundle("soft-prism").at("media_0.bin");
    auto distance = [&](int x, int y) {
        std::uint16_t half = 0;
        // Rows are 512 texels wide with 8 bytes a texel, and only the first two bytes, the first
        // 16-bit channel, are read. Texel (2, 2) starts at (2 * 512 + 2) * 8 = 8208.
        std::memcpy(&half, mask.data() + (std::size_t(y) * 512 + x) * 8, 2);
        int exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
        // Decodes a half float by hand. A normal value is (1024 + mantissa) * 2^(exponent - 25):
        // for 0x3800 the exponent is 14 and the mantissa 0, giving 1024 * 2^-11 = 0.5. Exponent 0
        // marks values without the implied leading bit, scaled by 2^-24.
        double magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
        return (half & 0x8000) ? -magnitude : magnitude;
    };
    // The mask has four texels for each unit of the 128-unit drawing, so (64, 28.4) falls at (256,
    // 113.6).
    EXPECT_LT(distance(256, 113), 0.0);   // the top dot's centre (64, 28.4 of 128)
    EXPECT_GT(distance(256, 256), 0.05);  // the ring's empty middle
    EXPECT_GT(distance(2, 2), 0.2);       // a corner
    // Straight up from the top dot's centre the distance grows by one texel a texel.
    EXPECT_NEAR(distance(256, 59) - distance(256, 60), 1.0 / 512.0, 0.1 / 512.0);
}

TEST(EffectCatalogTest, UniformFieldsNameTheControlsAndWhatTheRuntimeWrites)
{
    struct Row {
        std::string id, path, type;
        std::uint64_t offset;
        // True for fields the runtime writes. The name alone does not tell: node_Light_2.position
        // is managed like the _animTime and _sys fields, while a speed that feeds a clock stays
        // free.
        bool managed;
    };
    const std::vector<Row> rows = {
        {"gradient-grid-1", "node_FlowingGradient_0.speed", "f32", 84, false},
        {"gradient-grid-1", "node_FlowingGradient_0.colorA", "vec3f", 16, false},
        {"gradient-grid-1", "node_FlowingGradient_0._animTime", "f32", 100, true},
        {"gradient-grid-1", "node_FilmGrain_2.enabled", "f32", 248, false},
        {"gradient-grid-1", "_sys.pointer", "vec2f", 304, true},
        {"rolling-shadows", "node_Light_2.position", "vec2f", 184, true},
        {"rolling-shadows", "node_Light_3.position", "vec2f", 256, true},
        {"dark-and-stormy-1", "node_Orbits_2.positionsA", "vec4f", 160, true},
        {"toxic-bloom", "node_FlowField_3.evolutionSpeed", "f32", 828, false},
    };
    for (const Row& row : rows) {
        auto fields = library_catalog::catalog_uniform_fields(row.id);
        ASSERT_TRUE(fields.ok()) << fields.error();
        auto found = std::find_if(fields.value().begin(), fields.value().end(),
                                  [&](const library_catalog::UniformField& f) { return f.path == row.path; });
        // Must stop the test on a miss, since the lines below dereference the iterator.
        ASSERT_NE(found, fields.value().end()) << row.id << " " << row.path;
        EXPECT_EQ(found->type, row.type) << row.path;
        EXPECT_EQ(found->offset, row.offset) << row.path;
        EXPECT_EQ(found->runtime_managed, row.managed) << row.path;
    }
    // The renderer agrees on which fields are the user's: each free field can be set, each
    // managed one is refused.
    for (const char* id : {"gradient-grid-1", "rolling-shadows"}) {
        auto built = LibraryRenderer::from_catalog(id);
        // Where no renderer can be built the rest is skipped, not failed. The skip leaves the
        // whole test, so the second effect is not tried either, but the table checks above have
        // already run.
        if (!built.ok()) GTEST_SKIP() << built.error();
        LibraryRenderer renderer = std::move(built).value();
        auto fields = library_catalog::catalog_uniform_fields(id);
        ASSERT_TRUE(fields.ok()) << fields.error();
        for (const library_catalog::UniformField& field : fields.value()) {
            // The value has to match the field's type: a bare number for f32, otherwise an array
            // with one number per component. Types other than the three named fall through to four
            // components. A wrong shape could be refused for its form and hide whether the field
            // is free.
            std::string value = field.type == "f32" ? "0.5" : field.type == "vec2f" ? "[0.5,0.5]" : field.type == "vec3f" ? "[0.5,0.5,0.5]" : "[0.5,0.5,0.5,0.5]";
            // For a field node_FlowingGradient_0.speed this builds
            // {"uniforms":{"node_FlowingGradient_0.speed":0.5}}, with the whole dotted path as a
            // single key. One field is sent at a time, so a refusal points to that field.
            Outcome set = renderer.set_parameters(R"({"uniforms":{")" + field.path + R"(":)" + value + "}}");
            EXPECT_EQ(set.ok(), !field.runtime_managed) << id << " " << field.path << (set.ok() ? "" : ": " + set.error());
        }
    }
}
