/*
 * Checks how an atmosphere style travels from stored text to the renderer that draws it. Raw
 * strings and enum values must convert both ways, stored text must resolve to a selectable style,
 * and titles, effect IDs and background routes must match fixed values. The tests share no state
 * and call free functions, so their order does not matter. Most expectations sit in case tables,
 * with SCOPED_TRACE naming the case that failed.
 */
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using S = VelmoraAtmosphereStyle;
using Kind = AtmosphereBackgroundRoute::Kind;

TEST(AtmosphereStyle, RawValuesAreExactAndTheShaderStylesComeLastInTableOrder)
{
    const auto& all = allAtmosphereStyles();
    ASSERT_EQ(all.size(), 39);
    for (S style : all)
        EXPECT_EQ(atmosphereStyle(rawValue(style)), style) << rawValue(style).toStdString();
    // The picks mark where runs end: dark-and-stormy-1 at 14, six lava lamps from 15 to 20, nine
    // watercolours from 21 to 29 and nine gradient grids from 30 to 38. A style inserted earlier
    // shifts the numbered ones.
    EXPECT_EQ(rawValue(all[14]), QStringLiteral("dark-and-stormy-1"));
    EXPECT_EQ(rawValue(all[20]), QStringLiteral("lava-lamp-6"));
    EXPECT_EQ(rawValue(all[29]), QStringLiteral("watercolor-on-paper-9"));
    EXPECT_EQ(rawValue(all.last()), QStringLiteral("gradient-grid-9"));
    // Lookup goes by the stored text, not the enumerator name, and the case must match exactly.
    EXPECT_EQ(atmosphereStyle(u"holographicWeave"), std::nullopt);
    EXPECT_EQ(atmosphereStyle(u"holographic-weave"), S::holographicWeave);
    EXPECT_EQ(atmosphereStyle(u"AuroraTide"), std::nullopt);
}

TEST(AtmosphereStyle, StoredStylesReadThroughTheSelectableRule)
{
    struct Case {
        std::optional<QString> stored;
        S expected;
    };
    // Absent, unknown and wrongly cased text falls back to customAurora. So do polarVeil and
    // flywheel, although both count as supported below: being supported is not enough to be
    // selectable.
    const Case cases[] = {
        {std::nullopt, S::customAurora},
        {QStringLiteral("prismDrift"), S::customAurora},
        {QStringLiteral("signalBloom"), S::customAurora},
        {QStringLiteral("polarVeil"), S::customAurora},
        {QStringLiteral("flywheel"), S::customAurora},
        {QStringLiteral("auroraTide"), S::auroraTide},
        {QStringLiteral("gradient-grid-9"), S::gradientGrid9},
        {QStringLiteral("GRADIENT-GRID-9"), S::customAurora},
        {QStringLiteral("holographic-weave"), S::holographicWeave},
        {QString(), S::customAurora},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(selectableStyle(c.stored), c.expected);
    }
}

TEST(AtmosphereStyle, TextsSupportAndEffectIDs)
{
    EXPECT_EQ(englishTitle(S::polarVeil), QStringLiteral("Drift"));
    EXPECT_EQ(englishTitle(S::customAurora), QStringLiteral("Aurora"));
    EXPECT_EQ(englishTitle(S::lavaLamp3), QStringLiteral("Lava Lamp 3"));
    EXPECT_EQ(englishSubtitle(S::gradientGrid4), QStringLiteral("Sweeping gradients and a fine grid in nine colourways."));
    EXPECT_EQ(englishSubtitle(S::colorStream), QStringLiteral("Streams of color bend and blend into flowing ribbons."));
    EXPECT_EQ(shaderEffectID(S::flywheel), std::nullopt);
    EXPECT_EQ(shaderEffectID(S::colorStream), QStringLiteral("color-stream"));
    EXPECT_EQ(shaderEffectID(S::lavaLamp3), QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(shaderEffectID(S::toxicBloom), QStringLiteral("toxic-bloom"));
    EXPECT_EQ(shaderEffectID(S::holographicWeave), std::nullopt);
    int shaderStyles = 0;
    for (S style : allAtmosphereStyles()) {
        EXPECT_EQ(isSupported(style), style != S::signalBloom && style != S::prismDrift);
        // Thirty is six single shader styles plus six lava lamps, nine watercolours and nine
        // gradient grids.
        shaderStyles += shaderEffectID(style) ? 1 : 0;
    }
    EXPECT_EQ(shaderStyles, 30);
}

TEST(AtmosphereStyle, EveryStyleRoutesToOneRenderer)
{
    struct Case {
        S style;
        AtmosphereBackgroundRoute route;
    };
    // Outside Kind::aurora the second value stays customAurora, and only the shaderLibrary routes
    // carry an effect ID. The two unsupported styles share the route of customAurora itself.
    const Case cases[] = {
        {S::prismDrift, {Kind::aurora, S::customAurora, {}}},
        {S::signalBloom, {Kind::aurora, S::customAurora, {}}},
        {S::auroraPayday, {Kind::aurora, S::auroraPayday, {}}},
        {S::auroraEmber, {Kind::aurora, S::auroraEmber, {}}},
        {S::customAurora, {Kind::aurora, S::customAurora, {}}},
        {S::polarVeil, {Kind::auroraBorealis, S::customAurora, {}}},
        {S::flywheel, {Kind::flywheel, S::customAurora, {}}},
        {S::holographicWeave, {Kind::holographicWeave, S::customAurora, {}}},
        {S::toxicBloom, {Kind::shaderLibrary, S::customAurora, QStringLiteral("toxic-bloom")}},
        {S::lavaLamp2, {Kind::shaderLibrary, S::customAurora, QStringLiteral("lava-lamp-2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.style).toStdString());
        EXPECT_EQ(backgroundRoute(c.style), c.route);
    }
}

} // namespace
} // namespace velmora
