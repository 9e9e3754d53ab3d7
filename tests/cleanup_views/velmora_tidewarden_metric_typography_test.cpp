#include "VelmoraRelay/cleanup_views/velmora_tidewarden_metric_typography.h"

#include <gtest/gtest.h>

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

} // namespace
