#include "VelmoraRelay/cleanup_views/velmora_tidewarden_metric_typography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace velmora;
namespace typography = velmora::velmora_tidewarden_metric_typography;

namespace {

TEST(TidewardenMetricTypography, FittingKeepsTheNaturalSizeWhileTheInkFits)
{
    int calls = 0;
    const auto linear = [&calls](double size) {
        ++calls;
        return size * 2;
    };
    EXPECT_EQ(typography::fittedFontSize(200, linear), 42);
    EXPECT_EQ(calls, 1);
    // No ink (an empty text) keeps 42 points whatever the width.
    EXPECT_EQ(typography::fittedFontSize(0, [](double) { return 0.0; }), 42);
}

TEST(TidewardenMetricTypography, FittingHalvesTowardsTheLargestSizeThatFits)
{
    struct Row {
        double width;
        double expected;
    };
    // Ink twice the size: the width w fits sizes up to w / 2.
    const Row rows[] = {{50, 25}, {20, 10}, {83.9, 41.95}};
    for (const Row& row : rows) {
        int calls = 0;
        const double size = typography::fittedFontSize(row.width, [&calls](double s) {
            ++calls;
            return s * 2;
        });
        EXPECT_LE(size * 2, row.width) << row.width;
        EXPECT_NEAR(size, row.expected, 41.0 / 16384 + 1e-9) << row.width;
        EXPECT_EQ(calls, 15) << row.width;
    }
    // Wider than the view at every size: 1 point; a width of 0 counts as 1.
    EXPECT_EQ(typography::fittedFontSize(5, [](double) { return 1000.0; }), 1);
    EXPECT_EQ(typography::fittedFontSize(0, [](double s) { return s * 2; }), 1);
}

TEST(TidewardenMetricTypography, RealInkShrinksWithTheWidth)
{
    const auto natural = typography::metrics(QStringLiteral("12.5 GB"), 42);
    ASSERT_GT(natural.inkBounds.width(), 0);
    const auto fitted = typography::fittedMetrics(QStringLiteral("12.5 GB"), natural.inkBounds.width() / 2);
    EXPECT_LT(fitted.fontSize, 42);
    EXPECT_LE(fitted.inkBounds.width(), natural.inkBounds.width() / 2);
    EXPECT_EQ(typography::fittedMetrics(QString(), 10).fontSize, 42);
}

// The item keeps its text's natural ink between changes of width: after every change of text or
// width it shows what fitting that text to that width from nothing gives.
TEST(TidewardenMetricTypography, TheItemFitsEachTextAndWidthAsFromNothing)
{
    struct Step {
        QString text;
        double width; // 0: the item takes no width of its own
    };
    const QString wide = QStringLiteral("1,234.5 GB");
    const double wideInk = typography::metrics(wide, 42).inkBounds.width();
    ASSERT_GT(wideInk, 0);
    const Step steps[] = {
        {QStringLiteral("12 GB"), 0},  {QStringLiteral("12 GB"), 400}, {QStringLiteral("12 GB"), 20},
        {wide, 20},                    {wide, wideInk / 2},            {wide, 0},
        {QStringLiteral("7"), 0},      {QString(), 30},                {wide, 400},
    };
    VelmoraTidewardenMetricText item;
    for (const Step& step : steps) {
        item.setText(step.text);
        item.setWidth(step.width);
        const double available = step.width > 0 ? step.width : typography::metrics(step.text, 42).inkBounds.width();
        const typography::Metrics expected = typography::fittedMetrics(step.text, available);
        const std::string at = step.text.toStdString() + " at " + std::to_string(step.width);
        EXPECT_EQ(item.fittedFontSize(), expected.fontSize) << at;
        EXPECT_EQ(item.implicitWidth(), std::ceil(typography::metrics(step.text, 42).inkBounds.width())) << at;
        EXPECT_EQ(item.implicitHeight(), std::ceil(expected.inkBounds.height())) << at;
    }
}

} // namespace
