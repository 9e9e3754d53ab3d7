/*
 * Pins the value types the home widgets are built on: the four sizes with their stored names and
 * default measures, the recent tasks presentation, the font size that is either points or a text
 * style, and the card side. The tests do not depend on one another. The first one replaces the
 * process-wide standard defaults store to choose the title language and hands it back near its
 * end.
 */
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_widget_font_size.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_card_side.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace velmora;
using Size = VelmoraHomeWidgetSize;

namespace {

// NaN compares unequal to everything, itself included, so a check such as "x <= 0" does not catch
// it; the fallbacks tested below have to deal with it explicitly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(HomeWidgetSize, RawValuesOrderAndJson)
{
    struct Row {
        Size size;
        const char* raw;
        const char* title;
    };
    // The rows stand in the order of allCases(), because the loop matches both by index.
    const Row rows[] = {
        {Size::small, "small", "Small"},
        {Size::medium, "medium", "Medium"},
        {Size::large, "large", "Large"},
        {Size::extraLarge, "extraLarge", "Extra Large"},
    };
    QTemporaryDir dir;
    auto standard = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    DefaultsStore::overrideStandard(standard);
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    // The loop indexes allCases() by row, so a wrong count has to end the test here.
    ASSERT_EQ(velmora_home_widget_size::allCases().size(), 4);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(velmora_home_widget_size::allCases()[qsizetype(i)], row.size);
        EXPECT_EQ(rawValue(row.size), QString::fromLatin1(row.raw));
        EXPECT_EQ(velmora_home_widget_size::fromRawValue(QString::fromLatin1(row.raw)), row.size);
        EXPECT_EQ(velmora_home_widget_size::title(row.size), QString::fromLatin1(row.title));
        // With the same seed, a size hashes like its stored name and not like its enum number.
        EXPECT_EQ(qHash(row.size, 3), qHash(QString::fromLatin1(row.raw), 3));
        const auto decoded = json::decodeJson<Size>(QByteArray("\"") + row.raw + "\"");
        ASSERT_TRUE(decoded.has_value()) << row.raw;
        EXPECT_EQ(*decoded, row.size);
        EXPECT_EQ(json::encodeJson(row.size).value(), QByteArray("\"") + row.raw + "\"");
    }
    // The title follows the application language at every call.
    (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("ja"));
    EXPECT_EQ(velmora_home_widget_size::title(Size::extraLarge), localizedText(u"Extra Large", VelmoraLanguage::japanese));
    EXPECT_NE(velmora_home_widget_size::title(Size::extraLarge), QStringLiteral("Extra Large"));
    DefaultsStore::overrideStandard(nullptr);

    for (const char* text : {"ExtraLarge", "extra-large", "", "Small", " small"}) {
        EXPECT_FALSE(velmora_home_widget_size::fromRawValue(QString::fromLatin1(text))) << text;
        // The quoted text is well-formed JSON, so the error has to come from the unknown name and
        // not from the syntax.
        const auto decoded = json::decodeJson<Size>(QByteArray("\"") + text + "\"");
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error().kind(), json::DecodingError::Kind::dataCorrupted) << text;
    }
    EXPECT_LT(int(Size::medium), int(Size::large));
}

TEST(HomeWidgetSize, UnusableSpaceFallsBackToTheSizeDefault)
{
    struct Row {
        Size size;
        QSizeF offered;
        QSizeF measured;
        double unit;
    };
    // A side that is zero, negative or NaN is replaced by the same side of the size's default,
    // independently of the other: medium offered -1 by 120 keeps 120 and takes the default width
    // 364. The unit is the shorter measured side, 120 there, but at least 1, as 0.25 by 0.5 shows.
    const Row rows[] = {
        {Size::small, QSizeF(0, 0), QSizeF(170, 170), 170},
        {Size::medium, QSizeF(-1, 120), QSizeF(364, 120), 120},
        {Size::large, QSizeF(300, kNaN), QSizeF(300, 382), 300},
        {Size::extraLarge, QSizeF(kNaN, kNaN), QSizeF(762, 382), 382},
        {Size::small, QSizeF(0.25, 0.5), QSizeF(0.25, 0.5), 1},
        {Size::medium, QSizeF(400, 200), QSizeF(400, 200), 200},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(velmora_home_widget_size::measuredSize(row.size, row.offered), row.measured) << rawValue(row.size).toStdString();
        EXPECT_EQ(velmora_home_widget_size::unit(row.size, row.offered), row.unit) << rawValue(row.size).toStdString();
    }
    // Secondary text does not go below 11 points: 9 is raised, 13 passes unchanged, and NaN ends
    // at the floor as well.
    EXPECT_EQ(velmora_home_widget_size::secondaryPointSize(9), 11);
    EXPECT_EQ(velmora_home_widget_size::secondaryPointSize(13), 13);
    EXPECT_EQ(velmora_home_widget_size::secondaryPointSize(kNaN), 11);

    VelmoraWidgetSizes sizes;
    EXPECT_EQ(sizes.allSizes(), QStringList({"small", "medium", "large", "extraLarge"}));
    EXPECT_EQ(sizes.defaultSize(QStringLiteral("extraLarge")), QSizeF(762, 382));
    // With nothing offered, large measures 364 by 382, whose shorter side is 364.
    EXPECT_EQ(sizes.unit(QStringLiteral("large"), 0, 0), 364);
    EXPECT_EQ(sizes.title(QStringLiteral("huge")), QString());
}

TEST(HomeWidgetSize, RecentTasksPresentationRawValues)
{
    EXPECT_EQ(rawValue(VelmoraRecentTasksPresentation::widget), QStringLiteral("widget"));
    EXPECT_EQ(rawValue(VelmoraRecentTasksPresentation::overview), QStringLiteral("overview"));
    // The text alone cannot tell which enum is wanted, so the empty type_identity argument selects
    // the overload.
    EXPECT_EQ(fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>{}, u"overview"),
              VelmoraRecentTasksPresentation::overview);
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>{}, u"Widget"));
}

TEST(WidgetFontSize, HoldsEitherCaseAndSurvivesCopies)
{
    const VelmoraWidgetFontSize nine = VelmoraWidgetFontSize::points(9);
    EXPECT_TRUE(nine.isPoints());
    EXPECT_FALSE(nine.isTextStyle());
    EXPECT_EQ(nine.pointsValue(), 9);
    const VelmoraWidgetFontSize caption = VelmoraWidgetFontSize::textStyle(VelmoraTextStyle::caption);
    VelmoraWidgetFontSize copy = caption;
    EXPECT_TRUE(copy.isTextStyle());
    EXPECT_EQ(copy.textStyleValue(), VelmoraTextStyle::caption);
    // Asking a text style for its points is allowed and gives 0, so callers must check isPoints()
    // before using the number.
    EXPECT_EQ(copy.pointsValue(), 0);
    copy = nine;
    EXPECT_TRUE(copy.isPoints());
    EXPECT_EQ(copy.pointsValue(), 9);
}

TEST(CardSide, CarriesItsLengthAndComparesExactly)
{
    constexpr VelmoraCardSide side(144);
    static_assert(side.points() == 144);
    EXPECT_EQ(side, VelmoraCardSide(144));
    // There is no tolerance: a difference of one ten-millionth already makes two sides unequal.
    EXPECT_NE(side, VelmoraCardSide(144.0000001));
    EXPECT_EQ(VelmoraCardSide().points(), 0);
    EXPECT_NE(VelmoraCardSide(kNaN), VelmoraCardSide(kNaN));
}
