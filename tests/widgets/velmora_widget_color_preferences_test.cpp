/*
 * Follows a widget colour record from scheme name and preset through its stored JSON text to the
 * colours that are drawn. Decoding is all or nothing: a record that fails one check becomes the
 * complete defaults and is not repaired field by field. Dark colours are stored as chosen and
 * lightened when they are compared or displayed. Tests that touch storage put a temporary store
 * into a process-wide slot and must take it out again before their folder goes.
 */
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <string>

using namespace velmora;
using Preferences = VelmoraWidgetColorPreferences;
using Scheme = VelmoraWidgetColorScheme;

namespace {

// Pads to six digits, so 0xFF prints as 0000ff. Padding does not cut, so a value with bits above
// 23 shows its extra digits in a failure message.
std::string hex(std::uint32_t value) { return QString::number(value, 16).rightJustified(6, u'0').toStdString(); }

// A shared suite of the test's own, so that load() reads what the test stores.
class SharedSuite {
public:
    SharedSuite() : store(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group.json"))))
    {
        // The colour functions take no store argument, so the suite has to be swapped in for the
        // whole process before the first of them runs.
        DefaultsStore::overrideAppGroup(store);
    }
    // Runs before the members are destroyed, so the process-wide slot lets go of the store before
    // its folder is removed. Otherwise later tests in this process would keep using it.
    ~SharedSuite() { DefaultsStore::overrideAppGroup(nullptr); }
    // A failed ASSERT leaves this helper but not the calling test, whose later expectations still
    // run.
    void put(const QString& text) { ASSERT_TRUE(store->set(Preferences::storageKey(), text).has_value()); }

    // Must stay declared before store: members are initialised in declaration order and the
    // store's path is taken from this folder. Destruction runs the other way, so the folder goes
    // last.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

// Goes through Preferences::color(), so the luminance is that of the colour a widget would draw.
double luminanceOf(std::uint32_t value) { return relativeLuminance(Preferences::color(value)); }

} // namespace

TEST(WidgetColorScheme, TwentyFiveCasesWithRawValuesAndTitles)
{
    const auto& cases = velmora_widget_color_scheme::allCases();
    ASSERT_EQ(cases.size(), 25);
    EXPECT_EQ(cases.front(), Scheme::original);
    // These positions pin the order of the list as well as its content; inserting a scheme in the
    // middle shifts them.
    EXPECT_EQ(cases[8], Scheme::roseQuartz);
    EXPECT_EQ(cases[22], Scheme::midnight);
    EXPECT_EQ(cases.back(), Scheme::custom);
    QSet<QString> raws;
    for (Scheme scheme : cases) {
        raws.insert(rawValue(scheme));
        EXPECT_EQ(velmora_widget_color_scheme::fromRawValue(rawValue(scheme)), scheme);
        // A scheme hashes like its raw text under the same seed, so changing a raw value changes
        // the hash too.
        EXPECT_EQ(qHash(scheme, 7), qHash(rawValue(scheme), 7));
    }
    // The set drops duplicates, so 25 entries prove that no two schemes share a raw value.
    EXPECT_EQ(raws.size(), 25);
    // Near misses in capitals, spacing and trailing blanks: the match is exact, with no trimming
    // or case folding.
    for (const char* text : {"Original", "rose quartz", "", "custom "})
        EXPECT_FALSE(velmora_widget_color_scheme::fromRawValue(QString::fromLatin1(text))) << text;
    EXPECT_EQ(rawValue(Scheme::coralReef), QStringLiteral("coralReef"));
}

TEST(WidgetColorScheme, TitlesAreTranslatedInEveryLanguage)
{
    QTemporaryDir dir;
    auto standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    // title() takes no language and reads appLanguage from the standard store, so the store is
    // swapped and set to English before the first call. The loop further down passes the language
    // itself and needs no override.
    DefaultsStore::overrideStandard(standard);
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(velmora_widget_color_scheme::title(Scheme::roseQuartz), QStringLiteral("Rose Quartz"));
    EXPECT_EQ(velmora_widget_color_scheme::title(Scheme::orbitBudget), QStringLiteral("Orbit Budget"));
    DefaultsStore::overrideStandard(nullptr);
    for (VelmoraLanguage language : {VelmoraLanguage::simplifiedChinese, VelmoraLanguage::japanese,
                                     VelmoraLanguage::korean, VelmoraLanguage::thai, VelmoraLanguage::vietnamese}) {
        // A new set for each language, because the same word may serve in two languages but not
        // twice within one.
        QSet<QString> titles;
        // The lookup keys are the English titles, "Rose Quartz", and not the raw values,
        // "roseQuartz".
        for (const char* key : {"Original", "Orbit Budget", "Ocean", "Orchid", "Lagoon", "Sunset", "Forest", "Glacier",
                                "Rose Quartz", "Citrus", "Lavender", "Coral Reef", "Starlight", "Mint", "Candy",
                                "Desert", "Electric", "Meadow", "Arctic", "Graphite", "Slate", "Carbon", "Midnight",
                                "Stone", "Custom"}) {
            const QString translated = localizedText(QString::fromLatin1(key), language);
            EXPECT_NE(translated, QString::fromLatin1(key)) << rawValue(language).toStdString() << " " << key;
            titles.insert(translated);
        }
        // No two palettes share a name.
        EXPECT_EQ(titles.size(), 25) << rawValue(language).toStdString();
    }
}

TEST(WidgetColorPreferences, PresetsAndDefaults)
{
    // The values stand in the order scheme, usage, over pace, pace, reset line.
    const Preferences defaults = Preferences::defaults();
    EXPECT_EQ(defaults, (Preferences{Scheme::original, 0x32C8F4, 0xFF9F0A, 0xBF5AF2, 0xFF3B30}));
    // Custom has no palette of its own and starts from the original one.
    EXPECT_EQ(Preferences::preset(Scheme::custom), Preferences::preset(Scheme::original));
    struct Row {
        Scheme scheme;
        std::uint32_t usage, overPace, pace;
    };
    const Row rows[] = {
        {Scheme::orbitBudget, 0x148CFF, 0xFF3B47, 0xBF5AF2},
        {Scheme::roseQuartz, 0xF5A9CC, 0xFFD478, 0x83D9C1},
        {Scheme::midnight, 0x566F9C, 0xC4CBD7, 0x9DAAC3},
        {Scheme::stone, 0x8D8C80, 0xDDDACF, 0xB4B3A6},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Preferences::preset(row.scheme), (Preferences{row.scheme, row.usage, row.overPace, row.pace, 0xFF3B30}))
            << rawValue(row.scheme).toStdString();
    // Every named palette has distinct pace colours, so each one reads back as it was written.
    for (Scheme scheme : velmora_widget_color_scheme::allCases()) {
        // Distinctness matters for presets because decoded() rejects pace colours that are too
        // alike; such a preset would be stored and then come back as the defaults.
        const Preferences preset = Preferences::preset(scheme);
        EXPECT_TRUE(preset.hasDistinctPaceColors()) << rawValue(scheme).toStdString();
        EXPECT_EQ(Preferences::decoded(preset.storedValue()), preset) << rawValue(scheme).toStdString();
    }
}

TEST(WidgetColorPreferences, LegibilityLiftTowardWhite)
{
    struct Row {
        std::uint32_t in;
        std::uint32_t out;
    };
    // A step mixes one more hundredth of white into each channel. Black at step 54 gives 0.54 ×
    // 255 = 137.7, rounded to 138, or 8A. At step 19, 566F9C has a red of 86 + 0.19 × 169 = 118.1,
    // which gives 76.
    const Row rows[] = {
        {0x000000, 0x8A8A8A}, // step 54
        {0x0000FF, 0x7A7AFF}, // step 48
        {0x566F9C, 0x768AAF}, // step 19
        {0xBF5AF2, 0xC05CF2}, // step 1
        {0xFFFFFF, 0xFFFFFF},
        {0x32C8F4, 0x32C8F4}, // already light enough
        {0xFF000000, 0x8A8A8A}, // bits 24-31 are ignored
        {0xAB0000FF, 0x7A7AFF},
    };
    for (const Row& row : rows) {
        const std::uint32_t lifted = Preferences::legibleColorValue(row.in);
        EXPECT_EQ(lifted, row.out) << hex(row.in) << " gave " << hex(lifted);
        // The result stays within 24 bits even when the input had its upper bits set.
        EXPECT_EQ(lifted >> 24, 0u);
    }
    // Every lifted colour reads at 4.5:1 at least on the dark pages and panels it is drawn on, and
    // the lift stops at the first step that is light enough (one step less is not).
    for (std::uint32_t v = 0; v <= 0xFFFFFF; v += 0x0F1D3B) {
        const std::uint32_t lifted = Preferences::legibleColorValue(v);
        // The target luminance is 0.25. The slack of 0.005 covers the rounding of each channel to
        // eight bits after the mix.
        EXPECT_GE(luminanceOf(lifted), 0.25 - 0.005) << hex(v);
        // With the usual contrast formula, (0.25 + 0.05) / 4.5 - 0.05 allows a background
        // luminance of up to about 0.017. A lighter page or panel colour in the palette can
        // therefore fail this check without any change to the lift.
        for (const QColor& background : {VelmoraPalette::canvas(), VelmoraPalette::panel(), VelmoraPalette::panelRaised()})
            EXPECT_GE(contrastRatio(Preferences::color(lifted), background), kMinimumTextContrast) << hex(v);
    }
}

TEST(WidgetColorPreferences, DecodingValidatesEveryRead)
{
    // The text is compared literally, so key order and decimal notation belong to the stored
    // format: 3328244 is 0x32C8F4.
    const QString original = Preferences::defaults().storedValue();
    EXPECT_EQ(original,
              QStringLiteral(R"({"scheme":"original","usage":3328244,"overPace":16752394,"pace":12540658,"resetLine":16726832})"));
    // 0x123456 is dark enough to be lifted, yet it is expected back unchanged: decoding checks
    // colours but does not rewrite them.
    const Preferences ocean{Scheme::ocean, 0x123456, 0xFFB65C, 0xA59BFF, 0x00FF00};
    struct Row {
        const char* what;
        std::optional<QString> text;
        Preferences expected;
    };
    // Scheme and the three pace colours are required, while a missing reset line becomes FF3B30;
    // one that is present but out of range still rejects the record. The range must be checked
    // before narrowing to 32 bits, since 4294967296 would otherwise wrap to 0 and pass as black.
    // In the row of like colours, 65793 is 0x010101.
    const Row rows[] = {
        {"nothing stored", std::nullopt, Preferences::defaults()},
        {"empty text", QString(), Preferences::defaults()},
        {"not JSON", QStringLiteral("{scheme:"), Preferences::defaults()},
        {"keys in another order, no reset line",
         QStringLiteral(R"({"pace":10853375,"usage":1193046,"scheme":"ocean","overPace":16758364})"),
         Preferences{Scheme::ocean, 0x123456, 0xFFB65C, 0xA59BFF, 0xFF3B30}},
        // A named palette's colours are taken as stored.
        {"ocean with its own colours", ocean.storedValue(), ocean},
        {"unknown scheme",
         QStringLiteral(R"({"scheme":"neon","usage":1193046,"overPace":16758364,"pace":10853375})"),
         Preferences::defaults()},
        {"usage one above FFFFFF",
         QStringLiteral(R"({"scheme":"custom","usage":16777216,"overPace":16758364,"pace":10853375})"),
         Preferences::defaults()},
        {"reset line above FFFFFF",
         QStringLiteral(R"({"scheme":"custom","usage":1193046,"overPace":16758364,"pace":10853375,"resetLine":4294967295})"),
         Preferences::defaults()},
        {"usage -1", QStringLiteral(R"({"scheme":"custom","usage":-1,"overPace":16758364,"pace":10853375})"),
         Preferences::defaults()},
        {"usage beyond 32 bits",
         QStringLiteral(R"({"scheme":"custom","usage":4294967296,"overPace":16758364,"pace":10853375})"),
         Preferences::defaults()},
        {"usage as text", QStringLiteral(R"({"scheme":"custom","usage":"1","overPace":16758364,"pace":10853375})"),
         Preferences::defaults()},
        {"pace missing", QStringLiteral(R"({"scheme":"custom","usage":1193046,"overPace":16758364})"),
         Preferences::defaults()},
        // Both dark colours lift to 8A8A8A: too alike.
        {"pace colours too alike", QStringLiteral(R"({"scheme":"custom","usage":0,"overPace":65793,"pace":16777215})"),
         Preferences::defaults()},
        {"an array", QStringLiteral("[]"), Preferences::defaults()},
        {"unpaired surrogate", QStringLiteral(R"({"scheme":"custom")") + QChar(0xD800) + QStringLiteral("}"),
         Preferences::defaults()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Preferences::decoded(row.text), row.expected) << row.what;
}

TEST(WidgetColorPreferences, DistinctnessComparesTheLiftedColours)
{
    struct Row {
        const char* what;
        std::uint32_t usage, overPace, pace;
        bool distinct;
    };
    // All three pairs are compared, and one pair that is too alike is enough to fail the record.
    const Row rows[] = {
        {"original", 0x32C8F4, 0xFF9F0A, 0xBF5AF2, true},
        {"usage equals over pace", 0x32C8F4, 0x32C8F4, 0xBF5AF2, false},
        {"usage equals pace", 0x32C8F4, 0xFF9F0A, 0x32C8F4, false},
        {"over pace equals pace", 0x32C8F4, 0xFF9F0A, 0xFF9F0A, false},
        // Black and near-black differ before the lift, not after.
        {"two darks", 0x000000, 0x010101, 0xFFFFFF, false},
        // Light colours (no lift): 52/255 apart in one channel is enough, 48/255 is not.
        {"just over 0.2 apart", 0xC0C0C0, 0xC0F4C0, 0xFF40FF, true},
        {"0.19 apart", 0xC0C0C0, 0xC0F0C0, 0xFF40FF, false},
    };
    for (const Row& row : rows) {
        // The reset line starts at 0 and is then set equal to the usage colour, the value that
        // would turn the result false if it were compared.
        Preferences p{Scheme::custom, row.usage, row.overPace, row.pace, 0};
        EXPECT_EQ(p.hasDistinctPaceColors(), row.distinct) << row.what;
        // The reset line takes no part.
        p.resetLine = row.usage;
        EXPECT_EQ(p.hasDistinctPaceColors(), row.distinct) << row.what;
    }
}

TEST(WidgetColorPreferences, DisplayColoursFollowTheStoredScheme)
{
    // Has to live until the end of the test, because its destructor ends the override.
    SharedSuite suite;
    // Nothing stored: the original scheme's platform colours.
    EXPECT_EQ(Preferences::load(), Preferences::defaults());
    EXPECT_EQ(Preferences::usageColor(), VelmoraSystemColor::cyan());
    EXPECT_EQ(Preferences::overPaceColor(), VelmoraSystemColor::orange());
    // These fractions are BF5AF2 (0.749 × 255 = 191), the unlifted colour. The lift would give
    // C05CF2, so the original scheme must bypass it.
    EXPECT_EQ(Preferences::paceColor(), srgbColor(0.749, 0.353, 0.949));
    // Another scheme: the lifted colours; each call reads the suite again.
    suite.put(Preferences{Scheme::midnight, 0x566F9C, 0xC4CBD7, 0x9DAAC3, 0xFF3B30}.storedValue());
    EXPECT_EQ(Preferences::load().scheme, Scheme::midnight);
    // 566F9C is lifted on the way to the screen, while the two lighter colours below come out as
    // stored.
    EXPECT_EQ(Preferences::usageColor(), Preferences::color(0x768AAF));
    EXPECT_EQ(Preferences::overPaceColor(), Preferences::color(0xC4CBD7));
    EXPECT_EQ(Preferences::paceColor(), Preferences::color(0x9DAAC3));
    // A bad record falls back silently and stays stored as it was.
    suite.put(QStringLiteral("{\"scheme\":"));
    EXPECT_EQ(Preferences::load(), Preferences::defaults());
    // Reading must not write: replacing the bad text with defaults during load() would fail here.
    EXPECT_EQ(suite.store->string(Preferences::storageKey()), QStringLiteral("{\"scheme\":"));
}

TEST(WidgetColorPreferences, StorageKeyMovesIntoTheQANamespace)
{
    EXPECT_EQ(Preferences::storageKey(), QStringLiteral("widgetColorPreferences.v1"));
    EXPECT_EQ(Preferences::storageKey(std::nullopt), QStringLiteral("widgetColorPreferences.v1"));
    VelmoraQAConfiguration qa;
    // The namespace goes between "qa." and the usual key, so a QA run keeps a record separate from
    // the ordinary one.
    qa.namespace_ = QStringLiteral("fixture-7");
    EXPECT_EQ(Preferences::storageKey(qa), QStringLiteral("qa.fixture-7.widgetColorPreferences.v1"));
}
