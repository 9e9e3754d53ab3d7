/*
 * Checks how a custom aurora profile is normalised, written to text, read back and derived from
 * palettes and starting points, and how a retired style is turned into such a profile. The default
 * profile is the common yardstick: a bad field falls back to its value, and a text that can't be
 * read gives the whole of it. Most tests work on plain values; the migration tests run against a
 * defaults store in a temporary folder. There the order matters, because each migration acts on
 * the style and profile that the lines before it left in the store.
 */
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using Profile = VelmoraCustomAuroraProfile;
using Preset = VelmoraCustomAuroraPalettePreset;
using Point = VelmoraCustomAuroraStartingPoint;

TEST(CustomAuroraProfile, HexColoursNormaliseOrFail)
{
    struct Case {
        const char* text;
        std::optional<QString> expected;
    };
    // One leading hash is optional and exactly six hex digits must follow. "+35e4d" has six
    // characters and would pass as a signed number, so it shows that each character is checked as
    // a digit.
    const Case cases[] = {
        {"#35E4D0", QStringLiteral("#35e4d0")},
        {"35E4D0", QStringLiteral("#35e4d0")},
        {"##35e4d0", std::nullopt},
        {"#35e4d", std::nullopt},
        {"#35e4d0ff", std::nullopt},
        {"#35e4g0", std::nullopt},
        {"+35e4d", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizedHexColor(QString::fromLatin1(c.text)), c.expected);
    }
    const auto white = rgbComponents(u"ffffff");
    // Stops the test here on failure, since the next line reads through the optional.
    ASSERT_TRUE(white);
    EXPECT_EQ((*white)[0], 1.0);
    const auto mid = rgbComponents(u"#ff8000");
    ASSERT_TRUE(mid);
    // The middle pair is hex 80, which is 128, so the component is 128 / 255, about 0.502.
    EXPECT_DOUBLE_EQ((*mid)[1], 128.0 / 255.0);
    EXPECT_EQ(rgbComponents(u"nope"), std::nullopt);
    // 0.5 * 255 is 127.5, which rounds up to 128 and is written as 80. The valid colour wins over
    // the fallback text.
    EXPECT_EQ(hexString(QColor::fromRgbF(1.0f, 0.5f, 0.0f), QStringLiteral("#123456")), QStringLiteral("#ff8000"));
    // A QColor built without a value is invalid, and then the fallback text is returned as it was
    // passed.
    EXPECT_EQ(hexString(QColor(), QStringLiteral("#123456")), QStringLiteral("#123456"));
    // Components outside sRGB are clamped.
    EXPECT_EQ(hexString(QColor::fromRgbF(1.4f, -0.2f, 0.0f), QString()), QStringLiteral("#ff0000"));
}

TEST(CustomAuroraProfile, NormalisingClampsAndFallsBackFieldByField)
{
    const Profile& d = Profile::defaultProfile();
    Profile p = d;
    p.balance = 5;
    p.centerY = 0.5;
    // NaN compares false with both bounds, so clamping alone would let it through. Numbers that
    // are not finite take the default's value.
    p.height = std::numeric_limits<double>::quiet_NaN();
    p.seed = 12.5;
    p.centerX = std::numeric_limits<double>::infinity();
    p.colorB = QStringLiteral("#ABCDEF");
    p.warmColor = QStringLiteral("red");
    Profile s = Profile::sanitizing(p);
    EXPECT_EQ(s.balance, 10);
    EXPECT_EQ(s.centerY, 0.35);
    EXPECT_EQ(s.height, 92);
    EXPECT_EQ(s.seed, 13);
    // Infinity gives the default 0.54 and not the upper bound 0.8, because it counts as unusable
    // and not as too large.
    EXPECT_EQ(s.centerX, d.centerX);
    EXPECT_EQ(s.colorB, QStringLiteral("#abcdef"));
    // A colour name is not hex text, so this one field falls back while the valid colorB beside it
    // is kept in lower case.
    EXPECT_EQ(s.warmColor, d.warmColor);

    struct SeedCase {
        double in, out;
    };
    // A seed is rounded to a whole number and held within 0 to 999: 998.5 gives 999 and 0.49 gives
    // 0. Too large a seed stops at 999 here; it does not wrap as it does when the editor applies a
    // new pattern.
    for (const SeedCase c : {SeedCase{-4, 0}, SeedCase{1200.4, 999}, SeedCase{998.5, 999}, SeedCase{0.49, 0}}) {
        p = d;
        p.seed = c.in;
        EXPECT_EQ(Profile::sanitizing(p).seed, c.out) << c.in;
    }
    p = d;
    p.version = 3;
    p.balance = 50;
    // An unknown version discards the whole profile: the balance of 50 is within its range, yet
    // the default's 90 comes back.
    EXPECT_EQ(Profile::sanitizing(p), d);
}

// Every number's range, at each bound and just past it: a bound is kept, a value past it comes
// back as the bound (the vertical position reaches below zero, to -0.08).
TEST(CustomAuroraProfile, NormalisingKeepsEachBoundAndClampsJustPastIt)
{
    struct Field {
        const char* name;
        // A pointer to member lets one row both set the field and read it back, so a new number
        // needs just one more row.
        double Profile::*member;
        double low, high;
    };
    // The seed has no row because it is rounded as well, so a value a small step inside its range
    // would not come back unchanged.
    const Field fields[] = {
        {"balance", &Profile::balance, 10, 90},       {"centerX", &Profile::centerX, 0.2, 0.8},
        {"centerY", &Profile::centerY, -0.08, 0.35},  {"height", &Profile::height, 50, 200},
        {"intensity", &Profile::intensity, 20, 120},  {"rayDensity", &Profile::rayDensity, 6, 60},
        {"speed", &Profile::speed, 0.4, 5},           {"waviness", &Profile::waviness, 10, 110},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // A thousandth of the range, so that the step suits wide and narrow ranges alike: 0.08 for
        // the balance, 0.0006 for centerX.
        const double step = (f.high - f.low) / 1000;
        struct Case {
            double in, out;
        };
        const Case cases[] = {{f.low - step, f.low}, {f.low, f.low},   {f.low + step, f.low + step},
                              {f.high - step, f.high - step}, {f.high, f.high}, {f.high + step, f.high}};
        for (const Case& c : cases) {
            Profile p = Profile::defaultProfile();
            p.*f.member = c.in;
            // The comparison is exact, so a value inside the range must come back as the very same
            // double. For the balance, 9.92 gives 10 and 10.08 stays 10.08.
            EXPECT_EQ(Profile::sanitizing(p).*f.member, c.out) << c.in;
        }
    }
}

TEST(CustomAuroraProfile, StorageTextsRoundTripAndReadLeniently)
{
    const Profile& d = Profile::defaultProfile();
    const QString text = d.storageText();
    // An unset flag is left out of the text, so reading it back gives unset again and not false.
    EXPECT_FALSE(text.contains(QStringLiteral("usesLegacyPalette")));
    // The text has no spaces, starts with the balance and writes 90 without a decimal point. The
    // replacements further down search for pieces in this form, so another layout would leave them
    // without a match.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"balance\":90,")));
    EXPECT_EQ(Profile::fromStorageText(text), d);

    const Profile tide = Profile::fromStartingPoint(Point::tide);
    EXPECT_TRUE(tide.storageText().contains(QStringLiteral("\"usesLegacyPalette\":true")));
    EXPECT_EQ(Profile::fromStorageText(tide.storageText()), tide);

    QString withoutSeed = tide.storageText();
    withoutSeed.replace(QStringLiteral("\"seed\":37,"), QString());
    // A replacement that finds nothing changes nothing. The text would then still be readable, and
    // the check for a missing field below would test the wrong thing.
    ASSERT_NE(withoutSeed, tide.storageText());

    // A version 1 text knows three colours and no flag; the five other colours have to be supplied
    // by the reader.
    const QString versionOne = QStringLiteral(
        R"({"version":1,"colorA":"#112233","colorB":"#445566","colorC":"#778899","balance":40,"centerX":0.5,)"
        R"("centerY":0.1,"height":120,"intensity":60,"rayDensity":20,"seed":5,"speed":2,"waviness":30})");
    const Profile fromOne = Profile::fromStorageText(versionOne);
    // Reading raises the version to 2, keeps the stored colours and numbers, and fills the missing
    // colours with fixed values. The flag stays unset.
    EXPECT_EQ(fromOne.version, 2);
    EXPECT_EQ(fromOne.colorA, QStringLiteral("#112233"));
    EXPECT_EQ(fromOne.warmColor, QStringLiteral("#35a7ff"));
    EXPECT_EQ(fromOne.violetColor, QStringLiteral("#7657ff"));
    EXPECT_EQ(fromOne.overPaceColor, QStringLiteral("#ff6685"));
    EXPECT_EQ(fromOne.underPaceColor, QStringLiteral("#42dfc1"));
    EXPECT_EQ(fromOne.coolPaceColor, QStringLiteral("#5d8cff"));
    EXPECT_EQ(fromOne.usesLegacyPalette, std::nullopt);
    EXPECT_EQ(fromOne.height, 120);

    // Every unreadable text gives the Payday starting profile.
    const QString unreadable[] = {QString(), QStringLiteral("not json"), QStringLiteral("[]"),
                                  QStringLiteral("{\"version\":\"2\"}"), QStringLiteral("{\"version\":2.5}"),
                                  QStringLiteral("{\"version\":4}"), withoutSeed,
                                  QStringLiteral("{\"version\":1,\"colorA\":\"#112233\"}")};
    // The version must be a whole number that the reader knows, so the text "2", 2.5 and 4 all
    // fail. A missing field also spoils the whole text, in version 2 (no seed) as in version 1
    // (one colour and nothing else).
    for (const QString& t : unreadable)
        EXPECT_EQ(Profile::fromStorageText(t), d) << t.toStdString();

    // A readable text with a bad colour and an out-of-range number is mended field by field.
    QString mended = tide.storageText();
    mended.replace(QStringLiteral("\"colorA\":\"#35e4d0\""), QStringLiteral("\"colorA\":\"teal\""));
    mended.replace(QStringLiteral("\"intensity\":72"), QStringLiteral("\"intensity\":700"));
    // The difference from the texts above is that every field is present with the right type, so a
    // bad value costs that field alone.
    const Profile m = Profile::fromStorageText(mended);
    EXPECT_EQ(m.colorA, d.colorA);
    // 700 is cut to the upper bound. It also shows that the replacement took effect, since the
    // untouched text would give 72.
    EXPECT_EQ(m.intensity, 120);
    EXPECT_EQ(m.rayDensity, tide.rayDensity);
}

TEST(CustomAuroraProfile, PalettesAndStartingPoints)
{
    ASSERT_EQ(allPalettePresets().size(), 24);
    // Two presets may share one palette, so a palette does not tell by itself which preset it came
    // from.
    EXPECT_EQ(presetPalette(Preset::payday), presetPalette(Preset::polarNight));
    // Among the palettes checked here tide and ember carry the flag, and metallic leaves it unset.
    EXPECT_EQ(presetPalette(Preset::tide).usesLegacyPalette, true);
    EXPECT_EQ(presetPalette(Preset::ember).usesLegacyPalette, true);
    EXPECT_EQ(presetPalette(Preset::metallic).usesLegacyPalette, std::nullopt);
    EXPECT_EQ(presetPalette(Preset::silverMist).coolPace, QStringLiteral("#87a8d8"));
    EXPECT_EQ(englishTitle(Preset::iceAndFire), QStringLiteral("Ice & Fire"));
    // The lookup goes by the identifier and not by the title, which for this preset is "Ice &
    // Fire".
    EXPECT_EQ(palettePreset(u"iceAndFire"), Preset::iceAndFire);

    struct Row {
        Point point;
        double balance, centerX, height, speed;
        Preset preset;
    };
    // Some of these values lie right on a bound, such as the metallic height of 50 and the speed
    // of 5, so they would be the first to change if a range were narrowed.
    const Row rows[] = {{Point::payday, 90, 0.54, 92, 5, Preset::payday},
                        {Point::tide, 48, 0.59, 142, 1.8, Preset::tide},
                        {Point::ember, 67, 0.48, 126, 3, Preset::ember},
                        {Point::metallic, 90, 0.3, 50, 5, Preset::metallic}};
    for (const Row& r : rows) {
        SCOPED_TRACE(rawValue(r.point).toStdString());
        const Profile p = Profile::fromStartingPoint(r.point);
        EXPECT_EQ(p.balance, r.balance);
        EXPECT_EQ(p.centerX, r.centerX);
        EXPECT_EQ(p.height, r.height);
        EXPECT_EQ(p.speed, r.speed);
        EXPECT_EQ(p.palette(), presetPalette(r.preset));
        // Normalising must leave a starting point as it is. Reading a stored text normalises it,
        // so a value outside its range would come back different from the starting point it was
        // saved from.
        EXPECT_EQ(Profile::sanitizing(p), p);
    }

    // Applying the tide palette sets the flag and keeps every number.
    const Profile metallic = Profile::fromStartingPoint(Point::metallic);
    const Profile tided = metallic.applying(presetPalette(Preset::tide));
    EXPECT_EQ(tided.usesLegacyPalette, true);
    EXPECT_EQ(tided.colorB, QStringLiteral("#438cff"));
    EXPECT_EQ(tided.rayDensity, metallic.rayDensity);
    EXPECT_EQ(tided.seed, metallic.seed);

    EXPECT_EQ(savedAuroraProfileTexts(u"[\"a\",\"b\"]"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // One element that is not text empties the whole list: ["a",2] does not give "a". An empty
    // list and an unreadable text look the same in the result.
    for (const char* bad : {"", "[]", "[1]", "{\"a\":1}", "nope", "[\"a\",2]"})
        EXPECT_TRUE(savedAuroraProfileTexts(QString::fromLatin1(bad)).isEmpty()) << bad;
}

// Gives each test an empty store in a folder of its own, which is removed when the test ends.
class AuroraPresetMigration : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The path comes from dir, so dir has to be declared first. That order also destroys the store
    // before its folder is removed.
    DefaultsStore store{dir.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(AuroraPresetMigration, TurnsARetiredStyleIntoTheMatchingCustomLookOnce)
{
    // The user's own profile differs from the look the migration will put in place, so it has to
    // be kept somewhere.
    const QString current = Profile::fromStartingPoint(Point::metallic).storageText();
    store.set(QStringLiteral("atmosphereStyle"), QStringLiteral("auroraTide"));
    store.set(QString::fromLatin1(kCustomAuroraProfileKey), current);
    Profile::migrateAuroraPresetStyle(store);
    EXPECT_EQ(store.string(QStringLiteral("atmosphereStyle")), QStringLiteral("customAurora"));
    // The look that belongs to the retired style takes the place of the current profile, whose
    // text moves to the saved list unchanged.
    EXPECT_EQ(store.string(QString::fromLatin1(kCustomAuroraProfileKey)),
              Profile::fromStartingPoint(Point::tide).storageText());
    EXPECT_EQ(savedAuroraProfileTexts(*store.string(QString::fromLatin1(kSavedAuroraProfilesKey))), QStringList{current});

    // The style is now customAurora: a second run changes nothing.
    Profile::migrateAuroraPresetStyle(store);
    // The current profile is now the tide one. A migration that ran again would have it to save as
    // well, and the list would grow to two.
    EXPECT_EQ(savedAuroraProfileTexts(*store.string(QString::fromLatin1(kSavedAuroraProfilesKey))), QStringList{current});

    // The same text already in the list is not added twice.
    store.set(QStringLiteral("atmosphereStyle"), QStringLiteral("auroraEmber"));
    // The first migration left the tide text under this key, so the metallic one is put back to
    // meet its own copy in the list.
    store.set(QString::fromLatin1(kCustomAuroraProfileKey), current);
    Profile::migrateAuroraPresetStyle(store);
    EXPECT_EQ(savedAuroraProfileTexts(*store.string(QString::fromLatin1(kSavedAuroraProfilesKey))), QStringList{current});
    // Nothing was added to the list, but the profile is still replaced by the look of the retired
    // style.
    EXPECT_EQ(store.string(QString::fromLatin1(kCustomAuroraProfileKey)),
              Profile::fromStartingPoint(Point::ember).storageText());
}

TEST_F(AuroraPresetMigration, NothingStoredCountsAsPaydayAndOtherStylesOrABadListChangeNothing)
{
    // The store is empty, so a missing style is treated as the Payday one and is migrated too.
    Profile::migrateAuroraPresetStyle(store);
    EXPECT_EQ(store.string(QStringLiteral("atmosphereStyle")), QStringLiteral("customAurora"));
    EXPECT_EQ(store.string(QString::fromLatin1(kCustomAuroraProfileKey)), Profile::defaultProfile().storageText());
    // There was no profile to keep, so the list is not created, not even as an empty one.
    EXPECT_FALSE(store.contains(QString::fromLatin1(kSavedAuroraProfilesKey)));

    QTemporaryDir other;
    DefaultsStore flywheel(other.filePath(QStringLiteral("a.json")));
    flywheel.set(QStringLiteral("atmosphereStyle"), QStringLiteral("flywheel"));
    Profile::migrateAuroraPresetStyle(flywheel);
    // Comparing all the keys shows that neither a profile nor a list was added beside the style.
    EXPECT_EQ(flywheel.keys(), QStringList{QStringLiteral("atmosphereStyle")});

    DefaultsStore badList(other.filePath(QStringLiteral("b.json")));
    badList.set(QStringLiteral("atmosphereStyle"), QStringLiteral("auroraPayday"));
    badList.set(QString::fromLatin1(kCustomAuroraProfileKey), QStringLiteral("x"));
    // This text can't be read as a list, so the current profile has nowhere to go. The migration
    // then leaves the style and the profile alone; replacing the profile would lose it.
    badList.set(QString::fromLatin1(kSavedAuroraProfilesKey), QStringLiteral("{broken"));
    Profile::migrateAuroraPresetStyle(badList);
    EXPECT_EQ(badList.string(QStringLiteral("atmosphereStyle")), QStringLiteral("auroraPayday"));
    EXPECT_EQ(badList.string(QString::fromLatin1(kCustomAuroraProfileKey)), QStringLiteral("x"));
}

} // namespace
} // namespace velmora
