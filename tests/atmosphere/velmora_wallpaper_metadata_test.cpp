// The wallpaper's records in their JSON form: what is written reads back equal, every required
// key and type is checked, other keys are ignored; the overlay's intensity is normalised; each
// refusal has its message, looked up in the chosen language.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_metadata.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

// The encoded form is compared byte for byte, so the order of the keys, their spelling and the
// absence of spaces are all fixed here; reordering the fields in the encoder fails this test even
// though the record would still read back equal.
TEST(VelmoraWallpaperMetadata, WritesItsFiveKeysInOrderAndReadsThemBack)
{
    const VelmoraWallpaperMetadata record{1, QStringLiteral("overview-wallpaper-v1.jpg"), 183204, 2400, 1600};
    const auto bytes = json::encodeJson(record);
    // A failed encoding must end the test here, because the result is dereferenced on the next
    // line.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"schemaVersion":1,"fileName":"overview-wallpaper-v1.jpg","byteCount":183204,)"
                                 R"("pixelWidth":2400,"pixelHeight":1600})"));
    const auto decoded = json::decodeJson<VelmoraWallpaperMetadata>(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, record);

    // A byte count past 32 bits survives, and another key is ignored.
    const auto large = json::decodeJson<VelmoraWallpaperMetadata>(
        R"({"schemaVersion":0,"fileName":"old.jpg","byteCount":5000000000,"pixelWidth":1,"pixelHeight":2,"extra":[1]})");
    ASSERT_TRUE(large);
    // 5000000000 is above 4294967295, so a count cut to 32 bits would come back as 705032704 and
    // differ. Version 0 and the name old.jpg are accepted as they stand: decoding checks that the
    // keys are there and of the right type, not that the values are current.
    EXPECT_EQ(*large, (VelmoraWallpaperMetadata{0, QStringLiteral("old.jpg"), 5000000000, 1, 2}));
}

// The object cases each depart from a well-formed record in one place, by one key left out or one
// value of another type, so a refusal can only come from that key.
TEST(VelmoraWallpaperMetadata, RefusesMissingKeysAndValuesOfAnotherType)
{
    struct Case {
        const char* name;
        const char* json;
        // The key the error must point at; left empty where only the refusal itself is checked.
        const char* path;
    };
    const Case cases[] = {
        {"no schemaVersion", R"({"fileName":"a.jpg","byteCount":1,"pixelWidth":1,"pixelHeight":1})", ""},
        {"no fileName", R"({"schemaVersion":1,"byteCount":1,"pixelWidth":1,"pixelHeight":1})", ""},
        {"no byteCount", R"({"schemaVersion":1,"fileName":"a.jpg","pixelWidth":1,"pixelHeight":1})", ""},
        {"no pixelWidth", R"({"schemaVersion":1,"fileName":"a.jpg","byteCount":1,"pixelHeight":1})", ""},
        {"no pixelHeight", R"({"schemaVersion":1,"fileName":"a.jpg","byteCount":1,"pixelWidth":1})", ""},
        {"a version as text", R"({"schemaVersion":"1","fileName":"a.jpg","byteCount":1,"pixelWidth":1,"pixelHeight":1})", "schemaVersion"},
        {"a name as a number", R"({"schemaVersion":1,"fileName":7,"byteCount":1,"pixelWidth":1,"pixelHeight":1})", "fileName"},
        {"a fractional width", R"({"schemaVersion":1,"fileName":"a.jpg","byteCount":1,"pixelWidth":1.5,"pixelHeight":1})", "pixelWidth"},
        {"a null height", R"({"schemaVersion":1,"fileName":"a.jpg","byteCount":1,"pixelWidth":1,"pixelHeight":null})", ""},
        {"an array", R"([1,"a.jpg",1,1,1])", ""},
        {"no JSON", "schemaVersion=1", ""},
    };
    for (const Case& c : cases) {
        const auto decoded = json::decodeJson<VelmoraWallpaperMetadata>(QByteArray(c.json));
        // This stops at the first text that is wrongly accepted, since the error read below exists
        // only when decoding failed.
        ASSERT_FALSE(decoded) << c.name;
        if (*c.path) {
            EXPECT_EQ(decoded.error().path(), QString::fromLatin1(c.path)) << c.name;
        }
    }
}

TEST(VelmoraWallpaperOverlayPreferences, RoundTripsAndChecksItsTwoKeys)
{
    // Both values differ from the defaults of true and 0.3, so a decoder that skipped a key and
    // kept its default would not compare equal.
    const VelmoraWallpaperOverlayPreferences preferences{false, 0.55};
    const auto bytes = json::encodeJson(preferences);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"isEnabled":false,"intensity":0.55})"));
    const auto decoded = json::decodeJson<VelmoraWallpaperOverlayPreferences>(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, preferences);

    // An integral intensity is a number too; the default is enabled at 0.3.
    const auto whole = json::decodeJson<VelmoraWallpaperOverlayPreferences>(QByteArray(R"({"isEnabled":true,"intensity":1})"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->intensity, 1.0);
    EXPECT_EQ(VelmoraWallpaperOverlayPreferences(), (VelmoraWallpaperOverlayPreferences{true, 0.3}));

    // Neither key falls back to its default when it is absent, and text is not converted: "0.5" in
    // quotes is refused although 0.5 is taken.
    for (const char* bad : {R"({"intensity":0.5})", R"({"isEnabled":true})", R"({"isEnabled":"yes","intensity":0.5})",
                            R"({"isEnabled":true,"intensity":"0.5"})", "null"})
        EXPECT_FALSE(json::decodeJson<VelmoraWallpaperOverlayPreferences>(QByteArray(bad))) << bad;

    // JSON holds no infinity: such preferences cannot be encoded.
    EXPECT_FALSE(json::encodeJson(VelmoraWallpaperOverlayPreferences{true, std::numeric_limits<double>::infinity()}));
}

// Values that are not finite become the default 0.3, while finite ones are held between 0.1 and
// 1.0. Infinity therefore gives 0.3 and not the upper bound, whereas 5 gives 1.0 and -2 gives 0.1.
TEST(VelmoraWallpaperOverlayPreferences, NormalisesTheIntensity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        {nan, 0.3}, {inf, 0.3}, {-inf, 0.3}, {0, 0.1}, {-2, 0.1}, {0.1, 0.1}, {0.5, 0.5}, {1.0, 1.0}, {5, 1.0}, {1.0000001, 1.0},
    };
    // Exact comparison of doubles works here because each expected result is the given value, a
    // bound or the default, with no rounding between. NaN equals nothing, itself included, so its
    // case passes only if it is replaced.
    for (const auto& [given, normalized] : cases)
        EXPECT_EQ(VelmoraWallpaperOverlayPreferences::normalizedIntensity(given), normalized) << given;
}

using WallpaperErrorMessages = test_support::LanguageTest;

TEST_F(WallpaperErrorMessages, EachRefusalHasItsMessageInTheChosenLanguage)
{
    // The list is written by hand: another error value is covered only once it has an entry here.
    const std::pair<VelmoraWallpaperError, QString> english[] = {
        {VelmoraWallpaperError::oversizedImport,
         QStringLiteral("That photo is too large. Choose an image smaller than 24 MB. Your current background is unchanged.")},
        {VelmoraWallpaperError::unsupportedImage,
         QStringLiteral("That photo could not be read. Your current background is unchanged.")},
        {VelmoraWallpaperError::encodedImageTooLarge,
         QStringLiteral("That photo could not be reduced to Velmora\u2019s safe local size. Your current background is unchanged.")},
        {VelmoraWallpaperError::persistenceFailed,
         QStringLiteral("Velmora could not save that wallpaper locally. Your current background is unchanged.")},
    };
    // This loop has to run before another language is chosen, as it expects the English wording.
    for (const auto& [error, text] : english)
        EXPECT_EQ(message(error), text);

    // Looked up each time it is asked for: a language chosen later applies at once.
    ASSERT_TRUE(language->choose(QStringLiteral("ja")));
    for (const auto& [error, text] : english) {
        // Only a difference from the English is required, so a translation can be reworded freely,
        // while one that falls back to English fails.
        EXPECT_NE(message(error), text);
        // An empty text would also differ from the English, so it is ruled out separately.
        EXPECT_FALSE(message(error).isEmpty());
    }
}

} // namespace
} // namespace velmora
