/*
 * Checks how stored appearance settings become a preferences value, using two stores that start
 * empty in a temporary directory. The fixture's tests write keys into the standard or the group
 * store and then call read, so the expectations cover the path from stored value to field. The
 * result is a plain value, so a test that stores more has to read again. The functions for the
 * framing, the veil's range and the circadian key's name are also called directly.
 */
#include "VelmoraRelay/atmosphere/velmora_appearance_preferences.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

namespace velmora {
namespace {

class AppearancePreferences : public ::testing::Test {
protected:
    // Must stay the first member: the stores' initialisers take their paths from it, and it is
    // destroyed after them.
    QTemporaryDir dir;
    DefaultsStore standard{dir.filePath(QStringLiteral("standard.json"))};
    DefaultsStore group{dir.filePath(QStringLiteral("group.json"))};
};

TEST_F(AppearancePreferences, NothingStoredGivesTheDefault)
{
    const auto p = VelmoraAppearancePreferences::read(standard, &group);
    EXPECT_EQ(p, VelmoraAppearancePreferences::defaultValue());
    EXPECT_EQ(p.atmosphereStyle, VelmoraAtmosphereStyle::customAurora);
    EXPECT_EQ(p.customAuroraProfile, VelmoraCustomAuroraProfile::defaultProfile());
    EXPECT_EQ(p.shaderLibraryProfileText, QStringLiteral("{}"));
    EXPECT_EQ(storedAuroraFraming(standard), AuroraPaydayFraming::device);
}

TEST_F(AppearancePreferences, StoredValuesAreReadWithTheirRules)
{
    // "flywheel" is not a style that can be chosen, so it falls back to customAurora.
    standard.set(QStringLiteral("atmosphereStyle"), QStringLiteral("flywheel"));
    standard.set(QStringLiteral("auroraEnabled"), false);
    standard.set(QStringLiteral("auroraActivityMotionEnabled"), false);
    standard.set(QStringLiteral("auroraUsagePaceColorEnabled"), false);
    standard.set(QStringLiteral("customAuroraProfileV1"),
                 VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::ember).storageText());
    // The framing is matched with its case: "Banner" reads as device, while "banner" further down
    // reads as banner.
    standard.set(QStringLiteral("auroraFraming"), QStringLiteral("Banner"));
    // The circadian switch lives in the group suite: the standard one's value is not read.
    standard.set(QStringLiteral("circadianAllowanceEnabled"), true);
    auto p = VelmoraAppearancePreferences::read(standard, &group);
    EXPECT_EQ(p.atmosphereStyle, VelmoraAtmosphereStyle::customAurora);
    EXPECT_FALSE(p.atmosphereEnabled);
    EXPECT_FALSE(p.activityMotionEnabled);
    EXPECT_FALSE(p.usagePaceColorEnabled);
    EXPECT_FALSE(p.circadianAllowanceEnabled);
    EXPECT_EQ(p.customAuroraProfile.seed, 24);
    EXPECT_EQ(storedAuroraFraming(standard), AuroraPaydayFraming::device);
    group.set(QStringLiteral("circadianAllowanceEnabled"), true);
    standard.set(QStringLiteral("atmosphereStyle"), QStringLiteral("holographic-weave"));
    standard.set(QStringLiteral("auroraFraming"), QStringLiteral("banner"));
    p = VelmoraAppearancePreferences::read(standard, &group);
    EXPECT_TRUE(p.circadianAllowanceEnabled);
    EXPECT_EQ(p.atmosphereStyle, VelmoraAtmosphereStyle::holographicWeave);
    EXPECT_EQ(storedAuroraFraming(standard), AuroraPaydayFraming::banner);
    // Without a suite the standard defaults serve.
    EXPECT_TRUE(VelmoraAppearancePreferences::read(standard, nullptr).circadianAllowanceEnabled);
}

TEST_F(AppearancePreferences, TheVeilIsClampedAndANumberThatIsNotFiniteReadsAsOne)
{
    struct Case {
        double stored, read;
    };
    // Finite numbers are clamped, so 1.7 gives 1 and -0.2 gives 0. Negative infinity is not
    // clamped to 0 but reads as 1, like NaN.
    for (const Case c : {Case{1.7, 1}, Case{-0.2, 0}, Case{0.37, 0.37}, Case{std::numeric_limits<double>::quiet_NaN(), 1},
                         Case{-std::numeric_limits<double>::infinity(), 1}})
        EXPECT_EQ(veilIntensityValue(c.stored), c.read) << c.stored;
    standard.set(QStringLiteral("veilIntensity"), 2.5);
    EXPECT_EQ(VelmoraAppearancePreferences::read(standard, &group).veilIntensity, 1);
    // A number stored as text is not parsed: "0.5" gives the default of 1, not 0.5.
    standard.set(QStringLiteral("veilIntensity"), QStringLiteral("0.5"));
    EXPECT_EQ(VelmoraAppearancePreferences::read(standard, &group).veilIntensity, 1);
}

TEST(CircadianAllowanceSettingKey, CarriesTheQaNamespace)
{
    EXPECT_EQ(circadianAllowanceSettingKey(std::nullopt), QStringLiteral("circadianAllowanceEnabled"));
    VelmoraQAConfiguration qa;
    // The namespace goes between "qa." and the plain key, which keeps a QA run's switch apart from
    // the ordinary one.
    qa.namespace_ = QStringLiteral("demo");
    EXPECT_EQ(circadianAllowanceSettingKey(qa), QStringLiteral("qa.demo.circadianAllowanceEnabled"));
}

} // namespace
} // namespace velmora
