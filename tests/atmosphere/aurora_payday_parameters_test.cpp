/*
 * Checks the aurora's numbers from colour text to shader memory. Hex texts become linear Display
 * P3 colours, which fill presets and custom profiles; signals such as the agent count and headroom
 * become multipliers and a pace bias; applying() folds these into a parameter set. That set is
 * then turned into colour slots and packed with the framing aspect into a uniform block, whose
 * byte offsets are compared with fixed numbers and with the compiled shader's reflection. Expected
 * colours are mostly computed here by the same hex decoding, so the decoding test underpins the
 * others.
 */
#include "VelmoraRelay/atmosphere/aurora_payday_parameters.h"

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {
namespace {

using Parameters = AuroraPaydayParameters;
using Semantic = AuroraPaydaySemanticProfile;

// The optional is dereferenced unchecked, so pass only a text that displayP3Color accepts: six hex
// digits, with or without one leading #.
AuroraColor p3(const char* hex) { return *Parameters::displayP3Color(QString::fromLatin1(hex)); }

// A mismatch does not stop the loop, so one failure shows which of the four channels are off,
// alpha included.
void expectColorNear(const AuroraColor& actual, const AuroraColor& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

// Straight interpolation on linear components, alpha included: f = 0 gives x and f = 1 gives y.
// The bias test uses it to state by how much a colour has moved.
AuroraColor mixed(const AuroraColor& x, const AuroraColor& y, float f)
{
    AuroraColor r;
    for (int i = 0; i < 4; ++i)
        r[i] = x[i] + (y[i] - x[i]) * f;
    return r;
}

TEST(AuroraPaydayParameters, HexTextsDecodeFromSrgbIntoLinearDisplayP3)
{
    // The leading # is optional, the digits may be of either case, and the alpha comes out as 1.
    expectColorNear(p3("ffffff"), {1, 1, 1, 1});
    expectColorNear(p3("#000000"), {0, 0, 0, 1});
    expectColorNear(p3("#35E4D0"), p3("35e4d0"));
    // Pure sRGB red sits inside P3: less red, some green and blue.
    const AuroraColor red = p3("#ff0000");
    // With linear red at 1 and the others at 0, the three results are simply the red column of the
    // matrix from linear sRGB to P3.
    EXPECT_NEAR(red[0], 0.8224621f, 1e-6f);
    EXPECT_NEAR(red[1], 0.0331941f, 1e-6f);
    EXPECT_NEAR(red[2], 0.0170826f, 1e-6f);
    // The sRGB curve: 0x80 decodes to about 0.2158 before the gamut change.
    EXPECT_NEAR(p3("#808080")[0], 0.21586f, 1e-4f);
    // These cover five and eight digits, a non-hex letter, a doubled # and a sign. "-35e4d" is six
    // characters long, so a length check followed by a number parser that takes signs would let it
    // through.
    for (const char* bad : {"#35e4d", "#35e4d0ff", "#35e4gz", "", "##35e4d0", "-35e4d"})
        EXPECT_EQ(Parameters::displayP3Color(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(AuroraPaydayParameters, OklchOfKnownColours)
{
    // The hue of white is left unchecked: at zero chroma it carries no meaning and would only
    // reflect rounding.
    const auto white = Parameters::oklch({1, 1, 1, 1});
    EXPECT_NEAR(white[0], 1.0f, 1e-3f);
    EXPECT_NEAR(white[1], 0.0f, 1e-3f);
    // sRGB red in OKLCh: L 0.628, C 0.2577, h 29.23°.
    const auto red = Parameters::oklch(p3("#ff0000"));
    EXPECT_NEAR(red[0], 0.62796f, 1e-3f);
    EXPECT_NEAR(red[1], 0.25768f, 1e-3f);
    // The hue is in radians, so 29.2339° is expected as about 0.5102.
    EXPECT_NEAR(red[2], 29.2339f * 3.14159265f / 180.0f, 1e-3f);
    // The fourth component is the alpha, carried over unconverted.
    EXPECT_EQ(red[3], 1.0f);
    // Negative components keep their sign through the cube root.
    const auto black = Parameters::oklch({0, 0, 0, 0.5f});
    EXPECT_EQ(black[0], 0.0f);
    EXPECT_EQ(black[3], 0.5f);
}

TEST(AuroraPaydayParameters, PresetsAndCustomProfiles)
{
    const Parameters& tide = Parameters::tide();
    expectColorNear(tide.colorA, p3("#35e4d0"));
    EXPECT_EQ(tide.balance, 48);
    EXPECT_EQ(tide.center[0], 0.59f);
    EXPECT_EQ(tide.speed, 1.8f);
    EXPECT_FALSE(tide.customPalette);
    EXPECT_EQ(Parameters::ember().seed, 24);

    const Parameters& payday = Parameters::payday();
    // Both numbers lie above 100 on purpose of the preset itself; the limit of 100 shows up only
    // in what applying() returns.
    EXPECT_EQ(payday.intensity, 120);
    EXPECT_EQ(payday.waviness, 110);
    // This has to stop the test on failure, because the next lines dereference the palette.
    ASSERT_TRUE(payday.customPalette);
    expectColorNear(payday.customPalette->warmRibbon, p3("#35a7ff"));
    expectColorNear(payday.customPalette->coolPaceTarget, p3("#5d8cff"));

    // An unset legacy flag gives a palette, true gives none.
    const auto tideProfile = VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide);
    EXPECT_FALSE(Parameters::fromCustomProfile(tideProfile).customPalette);
    auto flagFalse = tideProfile;
    flagFalse.usesLegacyPalette = false;
    EXPECT_TRUE(Parameters::fromCustomProfile(flagFalse).customPalette);
    // From here on flagFalse carries an unset flag, and the style table below uses it in that
    // state.
    flagFalse.usesLegacyPalette.reset();
    EXPECT_TRUE(Parameters::fromCustomProfile(flagFalse).customPalette);

    // The profile is normalised first.
    auto wild = tideProfile;
    // 900 comes back as 120. The unreadable colour text comes back as #54f0e4, which is not the
    // tide preset's own #35e4d0.
    wild.intensity = 900;
    wild.colorA = QStringLiteral("nope");
    const Parameters fromWild = Parameters::fromCustomProfile(wild);
    EXPECT_EQ(fromWild.intensity, 120);
    expectColorNear(fromWild.colorA, p3("#54f0e4"));

    // The cases hold addresses, so custom must be a named local that outlives the loop. The same
    // profile is passed for each style, yet only customAurora may reflect it; flywheel shares the
    // payday preset.
    struct StyleCase {
        VelmoraAtmosphereStyle style;
        const Parameters* expected;
    };
    const auto custom = Parameters::fromCustomProfile(flagFalse);
    for (const StyleCase& c : {StyleCase{VelmoraAtmosphereStyle::auroraTide, &Parameters::tide()},
                               StyleCase{VelmoraAtmosphereStyle::auroraEmber, &Parameters::ember()},
                               StyleCase{VelmoraAtmosphereStyle::auroraPayday, &Parameters::payday()},
                               StyleCase{VelmoraAtmosphereStyle::flywheel, &Parameters::payday()},
                               StyleCase{VelmoraAtmosphereStyle::customAurora, &custom}})
        EXPECT_EQ(Parameters::forStyle(c.style, flagFalse), *c.expected) << rawValue(c.style).toStdString();
}

TEST(AuroraPaydayParameters, SignalsBecomeMultipliersAndABias)
{
    struct Case {
        std::int64_t agents;
        bool motion;
        double headroom;
        bool pace;
        Semantic expected;
    };
    // The agent count is held to 0..6 and the multipliers run evenly over it: speed goes from 0.75
    // to 1.45, so 3 agents give 1.1, while 40 acts as 6 and -2 as 0. Without motion they are all
    // 1. The bias has the opposite sign to the headroom: 0.1 gives -0.52 and -0.25 gives 1. It
    // stays 0 for a headroom as small as 0.004, for NaN, and when pace is off.
    const Case cases[] = {
        {0, true, 0, true, {0.75f, 0.92f, 0.94f, 0}},
        {3, true, 0, true, {1.1f, 1.11f, 1.01f, 0}},
        {6, true, 0, true, {1.45f, 1.3f, 1.08f, 0}},
        {40, true, 0, true, {1.45f, 1.3f, 1.08f, 0}},
        {-2, true, 0, true, {0.75f, 0.92f, 0.94f, 0}},
        {3, false, 0, true, {1, 1, 1, 0}},
        {0, false, 0.004, true, {1, 1, 1, 0}},
        {0, false, -0.004, true, {1, 1, 1, 0}},
        {0, false, 0.1, true, {1, 1, 1, -0.52f}},
        {0, false, -0.25, true, {1, 1, 1, 1}},
        {0, false, -0.1, true, {1, 1, 1, 0.52f}},
        {0, false, -0.25, false, {1, 1, 1, 0}},
        {0, false, std::numeric_limits<double>::quiet_NaN(), true, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.agents << " agents, headroom " << c.headroom);
        // The signals take headroom before motion, unlike Case, so the fields cannot be passed on
        // in table order.
        const Semantic s = Semantic::fromSignals({c.agents, c.headroom, c.motion, c.pace});
        EXPECT_NEAR(s.speedMultiplier, c.expected.speedMultiplier, 1e-6f);
        EXPECT_NEAR(s.wavinessMultiplier, c.expected.wavinessMultiplier, 1e-6f);
        EXPECT_NEAR(s.intensityMultiplier, c.expected.intensityMultiplier, 1e-6f);
        EXPECT_NEAR(s.paceBias, c.expected.paceBias, 1e-6f);
    }
}

TEST(AuroraPaydayParameters, TheBiasPullsColoursTowardsThePaceTargets)
{
    const Parameters& tide = Parameters::tide();
    const AuroraColor over = p3("#ff5c42"), under = p3("#35d99a"), cool = p3("#4ea8ff");

    // A bias of 1 is the full pull, 0.34. The other shares scale it: 0.72 * 0.34 = 0.2448 for
    // colorB and 0.48 * 0.34 = 0.1632 for colorC.
    const Parameters ahead = tide.applying({1, 1, 1, 1});
    expectColorNear(ahead.colorA, mixed(tide.colorA, over, 0.34f));
    // colorB moves towards the unshifted colorA, not towards the pace target. Mixing with the
    // already shifted colorA would give a different colour.
    expectColorNear(ahead.colorB, mixed(tide.colorB, tide.colorA, 0.2448f));
    expectColorNear(ahead.colorC, mixed(tide.colorC, over, 0.1632f));

    // A negative bias pulls by its size, 0.5 * 0.34 = 0.17, and the shares change: colorB now
    // takes the full pull, colorA 0.72 of it, and colorC heads for the cool target with 0.82 of
    // it.
    const Parameters behind = tide.applying({1, 1, 1, -0.5f});
    expectColorNear(behind.colorA, mixed(tide.colorA, under, 0.72f * 0.17f));
    expectColorNear(behind.colorB, mixed(tide.colorB, under, 0.17f));
    expectColorNear(behind.colorC, mixed(tide.colorC, cool, 0.82f * 0.17f));

    // With a palette the targets are the palette's own, and both ribbons move.
    const Parameters& payday = Parameters::payday();
    // The violet ribbon takes 0.52 of the pull, about 0.177, and the warm ribbon all of it.
    const Parameters paletteAhead = payday.applying({1, 1, 1, 1});
    expectColorNear(paletteAhead.colorA, mixed(payday.colorA, payday.customPalette->overPaceTarget, 0.34f));
    expectColorNear(paletteAhead.customPalette->warmRibbon,
                    mixed(payday.customPalette->warmRibbon, payday.customPalette->overPaceTarget, 0.34f));
    expectColorNear(paletteAhead.customPalette->violetRibbon,
                    mixed(payday.customPalette->violetRibbon, payday.customPalette->overPaceTarget, 0.52f * 0.34f));
    // Targets are inputs to the mix and must stay put, or applying a bias would change where later
    // ones lead.
    EXPECT_EQ(paletteAhead.customPalette->coolPaceTarget, payday.customPalette->coolPaceTarget);

    // No bias, no colour change.
    const Parameters neutral = tide.applying({});
    EXPECT_EQ(neutral, tide);
}

TEST(AuroraPaydayParameters, NumbersAreLimitedAfterModulation)
{
    const Parameters& payday = Parameters::payday();
    // 120 * 1.08 = 129.6 and 110 * 1.3 = 143 both end at 100, while the speed of 7.25 is left
    // alone.
    const Parameters lively = payday.applying({1.45f, 1.3f, 1.08f, 0});
    EXPECT_EQ(lively.intensity, 100);
    EXPECT_EQ(lively.waviness, 100);
    EXPECT_NEAR(lively.speed, 5 * 1.45f, 1e-5f);
    // At the other end 0.12 and 0.11 are raised to 1, and a speed of 0.005 to 0.1, so the aurora
    // never stops or vanishes through modulation.
    const Parameters slow = payday.applying({0.001f, 0.001f, 0.001f, 0});
    EXPECT_EQ(slow.speed, 0.1f);
    EXPECT_EQ(slow.intensity, 1);
    EXPECT_EQ(slow.waviness, 1);
    EXPECT_EQ(slow.rayDensity, payday.rayDensity);
    EXPECT_EQ(slow.center, payday.center);
}

TEST(AuroraPaydayParameters, ColourSetsAndFramingAspects)
{
    // Without a palette the first slots hold the linear P3 colours as they are, and the unused
    // fourth slot is zero.
    const auto three = AuroraShaderColorSet::from(Parameters::tide());
    EXPECT_FALSE(three.usesPalette);
    EXPECT_EQ(three.colorSlots[1], Parameters::tide().colorB);
    EXPECT_EQ(three.colorSlots[3], (std::array<float, 4>{0, 0, 0, 0}));

    const Parameters& payday = Parameters::payday();
    // With a palette the ribbons sit between the three main colours, and the slots hold OKLCh
    // instead of P3. The usesPalette flag therefore also tells which colour space the slots are
    // in.
    const auto five = AuroraShaderColorSet::from(payday);
    EXPECT_TRUE(five.usesPalette);
    EXPECT_EQ(five.colorSlots[0], Parameters::oklch(payday.colorA));
    EXPECT_EQ(five.colorSlots[1], Parameters::oklch(payday.customPalette->warmRibbon));
    EXPECT_EQ(five.colorSlots[2], Parameters::oklch(payday.colorB));
    EXPECT_EQ(five.colorSlots[3], Parameters::oklch(payday.customPalette->violetRibbon));
    EXPECT_EQ(five.colorSlots[4], Parameters::oklch(payday.colorC));

    struct Case {
        AuroraPaydayFraming framing;
        double w, h;
        float aspect;
    };
    // Only device looks at the size, and it counts each side as at least 1: 0 by 300 gives 1/300,
    // and 300 by 0.5 gives 300. This keeps the division away from zero.
    const Case cases[] = {
        {AuroraPaydayFraming::device, 1280, 800, 1.6f},
        {AuroraPaydayFraming::device, 0, 300, 1.0f / 300},
        {AuroraPaydayFraming::device, 300, 0.5, 300},
        {AuroraPaydayFraming::square, 1280, 800, 1},
        {AuroraPaydayFraming::landscape, 10, 10, 1.3333334f},
        {AuroraPaydayFraming::banner, 10, 10, 1.7777778f},
        {AuroraPaydayFraming::websiteWide, 10, 10, 2},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(framingAspect(c.framing, c.w, c.h), c.aspect) << rawValue(c.framing).toStdString();
    // The name lookup is case-sensitive, and an unknown name gives no value rather than a default.
    EXPECT_EQ(auroraPaydayFraming(u"Banner"), std::nullopt);
    EXPECT_EQ(auroraPaydayFraming(u"websiteWide"), AuroraPaydayFraming::websiteWide);
}

TEST(AuroraPaydayNativeUniforms, TheBlockCarriesEveryValueAtItsOffset)
{
    const Parameters live = Parameters::payday().applying({1, 1, 1, 0.3f});
    const auto u = AuroraPaydayNativeUniforms::make(live, AuroraPaydayFraming::banner, 1280, 800, 12.5f);
    QByteArray bytes(reinterpret_cast<const char*>(&u), sizeof u);
    // The reads below reach up to byte 144, so a block of another size must end the test here.
    ASSERT_EQ(bytes.size(), 144);
    // Copying the bytes reads the block as raw memory, independent of the C++ member names, so
    // reordered members are noticed.
    const auto floatAt = [&](int offset) {
        float f;
        std::memcpy(&f, bytes.constData() + offset, 4);
        return f;
    };
    const auto uintAt = [&](int offset) {
        std::uint32_t v;
        std::memcpy(&v, bytes.constData() + offset, 4);
        return v;
    };
    const auto colors = AuroraShaderColorSet::from(live);
    EXPECT_EQ(floatAt(0), 1280);
    EXPECT_EQ(floatAt(4), 800);
    EXPECT_EQ(floatAt(8), 12.5f);
    EXPECT_FLOAT_EQ(floatAt(12), 16.0f / 9.0f);
    // Each slot takes 16 bytes, so slot 4 starts at 80 and the array ends at 96, where balance
    // begins.
    for (int slot = 0; slot < 5; ++slot)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(floatAt(16 + 16 * slot + 4 * c), colors.colorSlots[slot][c]);
    EXPECT_EQ(floatAt(96), live.balance);
    // A filler word: center is a pair of floats that must start at a multiple of 8, so it cannot
    // follow balance at 100.
    EXPECT_EQ(uintAt(100), 0u);
    EXPECT_EQ(floatAt(104), live.center[0]);
    EXPECT_EQ(floatAt(108), live.center[1]);
    EXPECT_EQ(floatAt(112), live.height);
    EXPECT_EQ(floatAt(116), live.intensity);
    EXPECT_EQ(floatAt(120), live.rayDensity);
    EXPECT_EQ(floatAt(124), live.seed);
    EXPECT_EQ(floatAt(128), live.waviness);
    EXPECT_EQ(uintAt(132), 1u);
    // The last two words are filler as well, bringing the block to 144 bytes, a multiple of 16.
    EXPECT_EQ(uintAt(136), 0u);
    EXPECT_EQ(uintAt(140), 0u);
    const auto three = AuroraPaydayNativeUniforms::make(Parameters::tide(), AuroraPaydayFraming::device, 10, 20, 0);
    EXPECT_EQ(three.usesPalette, 0u);
    EXPECT_FLOAT_EQ(three.aspect, 0.5f);
}

// The compiled native shader's block, as Qt's shader tool reflects it, puts every member where the
// C++ block writes it.
TEST(AuroraPaydayNativeUniforms, TheCompiledShaderReadsTheSameLayout)
{
    // The shader is a Qt resource, which a separate process cannot open by its ":/" path, so it is
    // copied to a real file for the tool.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("native.frag.qsb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/velmora/atmosphere/shaders/aurora_payday_native.frag.qsb"), copy));
    QProcess qsb;
    qsb.start(QStringLiteral(VELMORA_QSB_TOOL), {QStringLiteral("-d"), copy});
    ASSERT_TRUE(qsb.waitForFinished(60000));
    const QByteArray dump = qsb.readAllStandardOutput();
    // The reflection is the JSON object after "Reflection info: ", closed by a brace alone on its
    // line; the shaders' sources follow.
    const qsizetype start = dump.indexOf("Reflection info: ") + qsizetype(sizeof "Reflection info: ") - 1;
    const qsizetype end = dump.indexOf("\n}\n", start);
    ASSERT_TRUE(start > 0 && end > start) << dump.left(400).toStdString();
    // end points at the line break before the closing brace, so + 2 takes in that break and the
    // brace.
    const QJsonDocument reflection = QJsonDocument::fromJson(dump.mid(start, end + 2 - start));
    ASSERT_TRUE(reflection.isObject()) << dump.left(400).toStdString();
    const QJsonArray blocks = reflection.object().value(QStringLiteral("uniformBlocks")).toArray();
    ASSERT_EQ(blocks.size(), 1);
    QHash<QString, int> offsets;
    for (const QJsonValue& member : blocks[0].toObject().value(QStringLiteral("members")).toArray())
        offsets.insert(member.toObject().value(QStringLiteral("name")).toString(),
                       member.toObject().value(QStringLiteral("offset")).toInt());
    // The members are matched by name, so the order here is free. slot4 lies four 16-byte slots
    // after slot0. The two qt_ members are not part of the C++ block: the matrix follows directly
    // at 144 and, being 64 bytes long, puts the opacity at 208.
    const std::pair<const char*, std::size_t> expected[] = {
        {"resolution", offsetof(AuroraPaydayNativeUniforms, resolution)},
        {"time", offsetof(AuroraPaydayNativeUniforms, time)},
        {"aspect", offsetof(AuroraPaydayNativeUniforms, aspect)},
        {"slot0", offsetof(AuroraPaydayNativeUniforms, colorSlots)},
        {"slot4", offsetof(AuroraPaydayNativeUniforms, colorSlots) + 64},
        {"balance", offsetof(AuroraPaydayNativeUniforms, balance)},
        {"center", offsetof(AuroraPaydayNativeUniforms, center)},
        {"height", offsetof(AuroraPaydayNativeUniforms, height)},
        {"intensity", offsetof(AuroraPaydayNativeUniforms, intensity)},
        {"rayDensity", offsetof(AuroraPaydayNativeUniforms, rayDensity)},
        {"seed", offsetof(AuroraPaydayNativeUniforms, seed)},
        {"waviness", offsetof(AuroraPaydayNativeUniforms, waviness)},
        {"usesPalette", offsetof(AuroraPaydayNativeUniforms, usesPalette)},
        {"qt_Matrix", sizeof(AuroraPaydayNativeUniforms)},
        {"qt_Opacity", sizeof(AuroraPaydayNativeUniforms) + 64},
    };
    for (const auto& [name, offset] : expected) {
        // Presence is checked first because value() gives 0 for a missing name, which would pass
        // as the correct offset of resolution.
        ASSERT_TRUE(offsets.contains(QString::fromLatin1(name))) << name;
        EXPECT_EQ(offsets.value(QString::fromLatin1(name)), int(offset)) << name;
    }
}

} // namespace
} // namespace velmora
