/*
 * Checks how effect descriptions written as JSON are turned into metadata, and how JSON values
 * compare and print. Small descriptions built in memory go through decode, which is shown to fill
 * gaps with defaults in some members and to refuse the whole description for faults in others. The
 * load tests then add the file lookup, first in a temporary folder and then in the application's
 * own resources. The last two tests go through the built-in effect ids and hold the shipped
 * descriptions against the uniform field catalogue and the hex colour format.
 */
#include "VelmoraRelay/shader_views/velmora_shader_effect_metadata.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_effect.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace velmora;
using Value = VelmoraShaderJSONValue;

namespace {

// A tree that does not convert falls back to a default-constructed value. The check is an EXPECT
// because gtest's ASSERT macros return without a value and so cannot be used in a function that
// returns one.
Value metadataParsed(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    EXPECT_TRUE(tree.has_value()) << text;
    return Value::fromJson(*tree).value_or(Value());
}

TEST(VelmoraShaderJSONValue, EqualityAndText)
{
    // Numbers compare by value, not by spelling, so 3 equals 3.0.
    EXPECT_EQ(metadataParsed("3"), metadataParsed("3.0"));
    // Member order in an object does not count, while the order of array elements does, and values
    // of different types stay unequal even when their text looks alike.
    EXPECT_EQ(metadataParsed(R"({"b":1,"a":[true,null]})"), metadataParsed(R"({"a":[true,null],"b":1.0})"));
    EXPECT_NE(metadataParsed("[1,2]"), metadataParsed("[2,1]"));
    EXPECT_NE(metadataParsed("1"), metadataParsed("true"));
    EXPECT_NE(metadataParsed(R"("1")"), metadataParsed("1"));
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"b":1, "a":2})", R"({"a":2,"b":1})"},
        {R"("a/b")", R"("a/b")"},
        {"2", "2"},
        {"0.25", "0.25"},
        {R"([ true , null, "x" ])", R"([true,null,"x"])"},
        {R"({"nested":{"z":[],"y":{}}})", R"({"nested":{"y":{},"z":[]}})"},
    };
    // The text form drops whitespace and sorts object keys at each level, so {"b":1, "a":2} prints
    // as {"a":2,"b":1}. Slashes stay unescaped and whole numbers carry no fraction.
    for (const auto& c : cases)
        EXPECT_EQ(metadataParsed(c.json).jsonText(), QString::fromUtf8(c.text)) << c.json;
    // JSON has no way to write infinity, so the number factory yields null for it.
    EXPECT_EQ(Value::number(std::numeric_limits<double>::infinity()).type(), Value::Type::null);
}

// Wraps the given control objects in a description with a single layer, "blob". The schema number
// is filled in first; the id and the controls then go in through one two-argument call, which
// substitutes both in a single pass, so a percent sign followed by a digit inside either text is
// not taken for a placeholder.
QByteArray description(const char* controls, const char* effectId = "lava-lamp-1", int schema = 1)
{
    return QStringLiteral(R"({"schemaVersion":%1,"effectId":"%2","layers":[{"id":"blob","title":"Blobs","controls":[%3]}]})")
        .arg(schema)
        .arg(QString::fromUtf8(effectId), QString::fromUtf8(controls))
        .toUtf8();
}

TEST(VelmoraShaderEffectMetadata, LenientMembersTakeTheirDefaults)
{
    const auto m = VelmoraShaderEffectMetadata::decode(
        description(R"({"key":"speed","kind":"number"},
                       {"key":"glow","label":7,"kind":"number","default":null,"min":null,"max":2,"step":0.5,"extra":1},
                       {"key":"mode","label":"Mode","kind":"select","options":[0.5,"soft",true,{"value":2},{"value":"x","label":"Ex"}]},
                       {"key":"at","kind":"position","driver":{"config":null,"controls":[{"key":"k","kind":"bool"}]},
                        "children":[{"key":"x","kind":"number","default":3}],"minItems":2,"maxItems":4.0})"),
        u"lava-lamp-1"_qs);
    ASSERT_TRUE(m.has_value()) << m.error().message.toStdString();
    ASSERT_EQ(m->layers.size(), 1);
    EXPECT_EQ(m->layers[0].parentId, std::nullopt);
    const auto& controls = m->layers[0].controls;
    ASSERT_EQ(controls.size(), 4);
    // A missing label falls back to the key. So does one of the wrong type, such as the 7 given
    // for "glow" below.
    EXPECT_EQ(controls[0].label, u"speed");
    EXPECT_TRUE(controls[0].defaultValue.isNull());
    EXPECT_EQ(controls[1].label, u"glow");
    EXPECT_TRUE(controls[1].defaultValue.isNull());
    // An explicit null counts as absent, for a limit as well as for a default.
    EXPECT_EQ(controls[1].min, std::nullopt);
    EXPECT_EQ(controls[1].max, 2.0);
    EXPECT_EQ(controls[1].step, 0.5);
    const auto& options = *controls[2].options;
    ASSERT_EQ(options.size(), 5);
    // A bare option, or an object without a label, is labelled with the text of its value: 0.5
    // gives "0.5" and true gives "true". Only the last option brings its own label, "Ex".
    const QStringList labels{u"0.5"_qs, u"soft"_qs, u"true"_qs, u"2"_qs, u"Ex"_qs};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(options[i].label, labels[i]);
    EXPECT_EQ(options[0].value, Value::number(0.5));
    EXPECT_EQ(options[1].value, Value::string(u"soft"_qs));
    EXPECT_EQ(options[3].defaultValue, std::nullopt);
    // Must stop the test on failure, since the next lines dereference the driver.
    ASSERT_TRUE(controls[3].driver);
    EXPECT_EQ(controls[3].driver->config, std::nullopt);
    EXPECT_EQ(controls[3].driver->controls->value(0).label, u"k");
    EXPECT_EQ(controls[3].children->value(0).defaultValue, Value::number(3));
    EXPECT_EQ(controls[3].minItems, 2);
    // An item count written as 4.0 is accepted because it is a whole number.
    EXPECT_EQ(controls[3].maxItems, 4);
    // Bare options decode like objects carrying the same values.
    const auto bare = VelmoraShaderEffectMetadata::decode(description(R"({"key":"m","kind":"select","options":["a","b"]})"), u"lava-lamp-1"_qs);
    const auto objects = VelmoraShaderEffectMetadata::decode(
        description(R"({"key":"m","kind":"select","options":[{"value":"a"},{"value":"b"}]})"), u"lava-lamp-1"_qs);
    ASSERT_TRUE(bare && objects);
    EXPECT_EQ(*bare, *objects);
}

TEST(VelmoraShaderEffectMetadata, StrictRulesRejectTheDescription)
{
    using Kind = VelmoraShaderMetadataError::Kind;
    // The kinds split by cause. Text that is not JSON, a missing required member or one of the
    // wrong type gives decodingFailed, while a well-formed description with another effect's id or
    // another schema version gives corruptFile. A limit given as the text "0" is refused, unlike a
    // label of the wrong type, which is merely replaced.
    struct Case {
        QByteArray bytes;
        Kind kind;
    } cases[] = {
        {description(R"({"key":"a","kind":"number","min":"0"})"), Kind::decodingFailed},
        {description(R"({"key":"a","kind":"select","options":[{"label":"no value"}]})"), Kind::decodingFailed},
        {description(R"({"kind":"number"})"), Kind::decodingFailed},
        {description(R"({"key":"a"})"), Kind::decodingFailed},
        {description(R"({"key":"a","kind":"number","driver":[]})"), Kind::decodingFailed},
        {description(R"({"key":"a","kind":"number"})", "lava-lamp-2"), Kind::corruptFile},
        {description(R"({"key":"a","kind":"number"})", "lava-lamp-1", 2), Kind::corruptFile},
        {"{\"schemaVersion\":1,\"effectId\":\"lava-lamp-1\"}", Kind::decodingFailed},
        {"not json", Kind::decodingFailed},
    };
    for (const auto& c : cases) {
        const auto m = VelmoraShaderEffectMetadata::decode(c.bytes, u"lava-lamp-1"_qs);
        ASSERT_FALSE(m.has_value()) << c.bytes.toStdString();
        EXPECT_EQ(m.error().kind, c.kind) << c.bytes.toStdString();
    }
}

TEST(VelmoraShaderEffectMetadata, LoadsFromTheEffectsResourceFolder)
{
    using Kind = VelmoraShaderMetadataError::Kind;
    // The folder is deleted when this object is destroyed, so it has to outlive the loads below.
    QTemporaryDir resources;
    // Creates the effect's folder first, because opening a file for writing does not create its
    // parents. The file is closed when the lambda returns, so its bytes are flushed before a load
    // reads them. A failed ASSERT here leaves only the lambda, not the test.
    const auto write = [&](const QString& id, const QByteArray& bytes) {
        QDir(resources.path()).mkpath(u"ShaderLibrary/"_qs + id);
        QFile file(resources.path() + u"/ShaderLibrary/"_qs + id + u"/controls.json"_qs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"lava-lamp-1"_qs, description(R"({"key":"a","kind":"number","default":1})"));
    // Well formed, but not a built-in effect: never looked up.
    write(u"my-effect"_qs, description(R"({"key":"a","kind":"number"})", "my-effect"));

    const auto loaded = VelmoraShaderEffectMetadata::load(u"lava-lamp-1"_qs, resources.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
    EXPECT_EQ(loaded->layers[0].controls[0].defaultValue, Value::number(1));
    EXPECT_EQ(VelmoraShaderEffectMetadata::load(u"my-effect"_qs, resources.path()).error().kind, Kind::fileNotFound);
    // An id with no file in the folder reports the same kind as one that is not built in.
    EXPECT_EQ(VelmoraShaderEffectMetadata::load(u"lava-lamp-2"_qs, resources.path()).error().kind, Kind::fileNotFound);
    // A folder where the file should be cannot be read.
    QDir(resources.path()).mkpath(u"ShaderLibrary/lava-lamp-3/controls.json"_qs);
    EXPECT_EQ(VelmoraShaderEffectMetadata::load(u"lava-lamp-3"_qs, resources.path()).error().kind, Kind::readFailed);
}

// Every built-in effect carries a generated description among the program's resources: one layer
// per uniform node, one control per field the user may set, defaulting to its initial value.
TEST(VelmoraShaderEffectMetadata, EveryBuiltInEffectDescribesOnlyItsSettableFields)
{
    for (const QString& id : VelmoraShaderThemeEffect::allIDs()) {
        SCOPED_TRACE(id.toStdString());
        const auto loaded = VelmoraShaderEffectMetadata::load(id, velmoraApplicationResourceFolder());
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
        const auto fields = library_catalog::catalog_uniform_fields(id.toStdString());
        ASSERT_TRUE(fields.ok());
        // Each catalogue field goes into exactly one set: those managed at run time must not be
        // offered as controls, the others must be.
        QSet<QString> settable, runtime;
        for (const auto& f : fields.value())
            (f.runtime_managed ? runtime : settable).insert(QString::fromStdString(f.path));
        QSet<QString> described;
        for (const auto& layer : loaded->layers) {
            EXPECT_FALSE(layer.title.isEmpty());
            for (const auto& control : layer.controls) {
                // Catalogue paths join node and field with a dot, so layer "blob" with key "speed"
                // would be looked up as "blob.speed".
                const QString path = layer.id + u"."_qs + control.key;
                EXPECT_TRUE(settable.contains(path)) << path.toStdString();
                EXPECT_FALSE(runtime.contains(path)) << path.toStdString();
                // A control without a default would compare equal to a default-constructed value.
                EXPECT_NE(control.defaultValue, Value()) << path.toStdString();
                described.insert(path);
            }
        }
        // The checks in the loop catch controls that should not exist; this one also catches
        // settable fields that no control describes.
        EXPECT_EQ(described, settable);
    }
}

// The colour editor shows and stores "#rrggbb" text: a colour's default is such a text, the
// effect's own colour rounded per channel (lava-lamp-1's first background colour is
// 0.102, 0.0392, 0.1804).
TEST(VelmoraShaderEffectMetadata, BuiltInColoursDefaultToTheirHexText)
{
    // Upper-case digits are refused: "#1a0a2e" matches, "#1A0A2E" does not.
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    int colours = 0;
    for (const QString& id : VelmoraShaderThemeEffect::allIDs()) {
        const auto loaded = VelmoraShaderEffectMetadata::load(id, velmoraApplicationResourceFolder());
        ASSERT_TRUE(loaded.has_value()) << id.toStdString();
        for (const auto& layer : loaded->layers)
            for (const auto& control : layer.controls)
                if (control.kind == u"color") {
                    ++colours;
                    // A default that is not a string is replaced by a text that cannot match, so
                    // it fails the check like a badly formed colour.
                    EXPECT_TRUE(hex.match(control.defaultValue.stringValue().value_or(QString())).hasMatch())
                        << id.toStdString() << " " << control.key.toStdString();
                }
    }
    // Without this the test would pass even if no control had the kind "color".
    EXPECT_GT(colours, 0);
    const auto lava = VelmoraShaderEffectMetadata::load(u"lava-lamp-1"_qs, velmoraApplicationResourceFolder());
    ASSERT_TRUE(lava.has_value());
    // Scaled by 255, the channels give 26.01, 9.996 and 46.002, which round to 26, 10 and 46, or
    // 1a, 0a and 2e. The middle one tells rounding from truncation, which would give 09.
    EXPECT_EQ(lava->layers[0].controls[0].defaultValue, Value::string(u"#1a0a2e"_qs));
}

} // namespace
