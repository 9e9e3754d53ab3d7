/*
 * Checks how the stored profile text of shader effects becomes settings and goes back to text. A
 * profile maps effect ids to settings and holds the selected variants; a settings object holds
 * speed, two switches and a map of nodes to keyed JSON values. The tests run from reading damaged
 * text, through the leniency towards single members, to the exact text written. They then cover
 * the overrides JSON built from the nodes and the search of those values for pointer drivers.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"

#include "VelmoraRelay/platform/json.h"

#include <gtest/gtest.h>

using namespace velmora;
using Value = VelmoraShaderJSONValue;

namespace {

// Text that parses but does not convert gives a default value, so the caller's comparison then
// shows the mismatch.
Value profileParsed(const char* text)
{
    const auto tree = json::parse(QByteArray(text));
    EXPECT_TRUE(tree.has_value()) << text;
    return Value::fromJson(*tree).value_or(Value());
}

TEST(VelmoraShaderLibraryProfile, UnreadableTextIsTheEmptyProfile)
{
    // The texts fail at different depths: nothing to parse, no members, broken syntax, a top level
    // that is no object, and an effects member that is a number.
    for (const char* text : {"", "{}", "not json", "[]", "null", "{\"effects\":3}"}) {
        const auto profile = VelmoraShaderLibraryProfile::fromStorageText(QString::fromUtf8(text));
        EXPECT_EQ(profile, VelmoraShaderLibraryProfile::empty()) << text;
    }
    EXPECT_EQ(VelmoraShaderLibraryProfile::empty().storageText(), u"{\"effects\":{},\"selectedVariants\":{}}");

    // A profile that cannot be written stores the text of no profile.
    VelmoraShaderLibraryProfile unwritable;
    // JSON has no number for infinity, so this one setting makes the whole text fail. The result
    // is a bare object, unlike the empty profile's text, which names both members.
    VelmoraShaderEffectSettings endless;
    endless.speed = std::numeric_limits<double>::infinity();
    unwritable.setSettings(endless, u"lava-lamp-1"_qs);
    EXPECT_EQ(unwritable.storageText(), u"{}");
}

TEST(VelmoraShaderLibraryProfile, SettingsAreReadLeniently)
{
    // Speeds are held to a range: 5 reads as 2.0 and 0.1 as 0.25. A member of the wrong type reads
    // as its default, so a speed of true gives 1.0 and an animation switch of "no" gives true.
    struct Case {
        const char* entry;
        double speed;
        bool animation;
        bool pointer;
        int nodes;
    } cases[] = {
        {R"({"speed":5})", 2.0, true, true, 0},
        {R"({"speed":0.1})", 0.25, true, true, 0},
        {R"({"speed":true})", 1.0, true, true, 0},
        {R"({"speed":0.25,"animationEnabled":false})", 0.25, false, true, 0},
        {R"({"pointerEnabled":false,"animationEnabled":"no"})", 1.0, true, false, 0},
        {R"({"nodes":{"a":{"k":1},"b":{"k":2}}})", 1.0, true, true, 2},
        // One node of another shape drops every node.
        {R"({"nodes":{"a":{"k":1},"b":3}})", 1.0, true, true, 0},
    };
    for (const auto& c : cases) {
        // The variants are the same in each row, so the last check of the loop shows that an odd
        // effect entry leaves them alone.
        const QString text = QStringLiteral(R"({"effects":{"lava-lamp-1":%1},"selectedVariants":{"lava-lamp":"lava-lamp-2"}})")
                                 .arg(QString::fromUtf8(c.entry));
        const auto profile = VelmoraShaderLibraryProfile::fromStorageText(text);
        const auto s = profile.settings(u"lava-lamp-1"_qs);
        EXPECT_EQ(s.speed, c.speed) << c.entry;
        EXPECT_EQ(s.animationEnabled, c.animation) << c.entry;
        EXPECT_EQ(s.pointerEnabled, c.pointer) << c.entry;
        EXPECT_EQ(s.nodes.size(), c.nodes) << c.entry;
        EXPECT_EQ(profile.selectedVariants.value(u"lava-lamp"_qs), u"lava-lamp-2");
    }
    // One entry that is not an object discards every entry; the variants survive.
    const auto broken = VelmoraShaderLibraryProfile::fromStorageText(
        uR"({"effects":{"lava-lamp-1":{"speed":2},"toxic-bloom":4},"selectedVariants":{"gradient-grid":"gradient-grid-3"}})"_qs);
    EXPECT_TRUE(broken.effects.isEmpty());
    EXPECT_EQ(broken.selectedVariants.value(u"gradient-grid"_qs), u"gradient-grid-3");
    // A variant that is not text drops the variants.
    EXPECT_TRUE(VelmoraShaderLibraryProfile::fromStorageText(uR"({"selectedVariants":{"a":"b","c":1}})"_qs).selectedVariants.isEmpty());
}

TEST(VelmoraShaderLibraryProfile, StoresOnlyWhatDiffersFromTheDefaults)
{
    VelmoraShaderLibraryProfile profile;
    // Setting the defaults stores no entry, which keeps the profile equal to the empty one.
    profile.setSettings(VelmoraShaderEffectSettings::defaultSettings(), u"lava-lamp-1"_qs);
    EXPECT_EQ(profile, VelmoraShaderLibraryProfile::empty());

    VelmoraShaderEffectSettings withNode;
    // The arguments are the value, then the node, then the key, which matches the nested blob and
    // color in the text below.
    withNode.setValue(Value::string(u"#ff0000"_qs), u"blob"_qs, u"color"_qs);
    profile.setSettings(withNode, u"lava-lamp-1"_qs);
    VelmoraShaderEffectSettings slower;
    slower.speed = 0.5;
    profile.setSettings(slower, u"toxic-bloom"_qs);
    profile.selectedVariants.insert(u"lava-lamp"_qs, u"lava-lamp-1"_qs);
    // Inserted straight into the map, past setSettings.
    profile.effects.insert(u"retired-effect"_qs, slower); // unknown ids are kept
    const QString text = profile.storageText();
    // Ids come out in sorted order, so retired-effect precedes toxic-bloom although it was
    // inserted later. An entry that differs in one member is still written with its four members.
    EXPECT_EQ(text,
              uR"({"effects":{"lava-lamp-1":{"animationEnabled":true,"nodes":{"blob":{"color":"#ff0000"}},"pointerEnabled":true,"speed":1},)"
              uR"("retired-effect":{"animationEnabled":true,"nodes":{},"pointerEnabled":true,"speed":0.5},)"
              uR"("toxic-bloom":{"animationEnabled":true,"nodes":{},"pointerEnabled":true,"speed":0.5}},)"
              uR"("selectedVariants":{"lava-lamp":"lava-lamp-1"}})"_qs);
    EXPECT_EQ(VelmoraShaderLibraryProfile::fromStorageText(text), profile);

    // A stored entry that reads as the defaults (written so, or of members that do not read) is
    // no entry either.
    EXPECT_EQ(VelmoraShaderLibraryProfile::fromStorageText(
                  uR"({"effects":{"lava-lamp-1":{},"toxic-bloom":{"speed":true,"animationEnabled":"no","nodes":{}}}})"_qs),
              VelmoraShaderLibraryProfile::empty());

    // Back at the defaults, the entry goes.
    profile.setSettings(VelmoraShaderEffectSettings::defaultSettings(), u"toxic-bloom"_qs);
    EXPECT_FALSE(profile.effects.contains(u"toxic-bloom"_qs));
    // The second removal finds no entry and must do nothing; reading the settings afterwards gives
    // the defaults.
    profile.removeSettings(u"lava-lamp-1"_qs);
    profile.removeSettings(u"lava-lamp-1"_qs);
    EXPECT_EQ(profile.settings(u"lava-lamp-1"_qs), VelmoraShaderEffectSettings::defaultSettings());
}

TEST(VelmoraShaderEffectSettings, OverridesCarryTheRootNodeApart)
{
    VelmoraShaderEffectSettings none;
    // The nodes member is written even when empty, while root appears once the map has a $root
    // entry, be it an empty one as in the next case.
    EXPECT_EQ(none.overridesJSON(), u"{\"nodes\":{}}");

    VelmoraShaderEffectSettings emptyRoot;
    emptyRoot.nodes.insert(u"$root"_qs, {});
    EXPECT_EQ(emptyRoot.overridesJSON(), u"{\"nodes\":{},\"root\":{}}");

    VelmoraShaderEffectSettings both;
    // The $root node leaves the node map and is written beside it as root. Keys are sorted, so
    // amplitude precedes origin and path precedes type, whatever order they were set in.
    both.setValue(Value::number(2), u"$root"_qs, u"scale"_qs);
    both.setValue(profileParsed(R"({"type":"mouse","path":"a/b"})"), u"wave"_qs, u"origin"_qs);
    both.setValue(Value::number(0.5), u"wave"_qs, u"amplitude"_qs);
    EXPECT_EQ(both.overridesJSON(), uR"({"nodes":{"wave":{"amplitude":0.5,"origin":{"path":"a/b","type":"mouse"}}},"root":{"scale":2}})"_qs);

    // A stored value wins over the fallback; a missing node or key gives the fallback.
    EXPECT_EQ(both.value(u"wave"_qs, u"amplitude"_qs, Value::number(9)), Value::number(0.5));
    EXPECT_EQ(both.value(u"wave"_qs, u"gone"_qs, Value::number(9)), Value::number(9));
    EXPECT_EQ(both.value(u"other"_qs, u"amplitude"_qs, Value()), Value());
}

TEST(VelmoraShaderEffectSettings, PointerDriversAreFoundAtAnyDepth)
{
    // An object counts as a driver when its type is a matching string; mouse and mouse-position
    // both match. Case matters, and neither an array as type nor a bare string counts.
    struct Case {
        const char* value;
        bool driver;
    } cases[] = {
        {R"({"type":"mouse-position"})", true},
        {R"([1,{"a":[{"b":{"type":"mouse"}}]}])", true},
        {R"({"type":"Mouse"})", false},
        {R"({"type":["mouse"]})", false},
        {R"("mouse")", false},
    };
    for (const auto& c : cases) {
        VelmoraShaderEffectSettings s;
        s.setValue(profileParsed(c.value), u"n"_qs, u"k"_qs);
        // The settings and the single value must agree, since the first holds nothing but the
        // second.
        EXPECT_EQ(s.usesPointerDriver(), c.driver) << c.value;
        EXPECT_EQ(profileParsed(c.value).containsPointerDriver(), c.driver) << c.value;
    }
    // The node map itself is not an object in this sense.
    VelmoraShaderEffectSettings keyed;
    // Node n now holds the key type with the text mouse. Taken as a JSON object it would look just
    // like a driver, so the search must start at the values inside the node.
    keyed.setValue(Value::string(u"mouse"_qs), u"n"_qs, u"type"_qs);
    EXPECT_FALSE(keyed.usesPointerDriver());
}

} // namespace
