// The daily budget bar painted in bands of device rows: the picture of a whole paint, pixel for
// pixel, with no fill handed to a thread pool.

#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "support/thread_pool_start_count.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace velmora {
namespace {

using velmora::test_support::threadPoolStartsDuring;

constexpr std::int64_t kBandsDayStart = 1'700'000'000;

// A day inside the window from `validStart` to `validEnd`, used up to `usageEnd`, its pace
// marker and an expected reset line inside it, and a credit expiring at noon.
CodexDailyBudgetBarInput bandsBar(double validStart, double validEnd, double usageEnd, VelmoraWeeklyBudgetBarStyle style)
{
    CodexDailyBudgetBarInput input;
    CodexDailyBudgetSegment& s = input.segment;
    s.calendarDayStartsAtEpochSeconds = kBandsDayStart;
    s.calendarDayEndsAtEpochSeconds = kBandsDayStart + 86400;
    s.startsAtEpochSeconds = kBandsDayStart + std::int64_t(validStart * 86400);
    s.endsAtEpochSeconds = kBandsDayStart + std::int64_t(validEnd * 86400);
    s.validStartBottomFraction = validStart;
    s.validEndBottomFraction = validEnd;
    s.usageEndBottomFraction = usageEnd;
    s.showsWindowStartBoundary = validStart > 0;
    s.showsWindowEndBoundary = validEnd < 1;
    s.paceMarkerBottomFraction = (validStart + validEnd) / 2;
    s.isCurrent = true;
    input.expectedResetBottomFraction = validEnd - 0.05;
    input.creditExpiryEpochSeconds = {kBandsDayStart + 43200};
    input.cornerRadius = 7;
    input.fillColor = VelmoraSystemColor::cyan();
    input.usageColor = VelmoraSystemColor::green();
    input.paceColor = VelmoraSystemColor::purple();
    input.resetLineColor = VelmoraSystemColor::red();
    input.barStyle = style;
    return input;
}

// Painted as the scene graph paints it, or in bands of `bandRows` device rows.
QImage paintedBar(CodexDailyBudgetBarItem& item, double dpr, std::optional<int> bandRows = std::nullopt)
{
    QImage image((item.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (bandRows)
        item.paint(&painter, *bandRows);
    else
        item.paint(&painter);
    return image;
}

TEST(CodexDailyBudgetBarBandsTest, SamePictureWithoutThreadPoolWork)
{
    struct Size {
        double width;
        double height;
        // Whether the banded bar hands no fill to a thread pool up to a ratio of 1.5 (above it
        // the bar is painted whole). The wide bar's finished outline is thinner than a pixel up to
        // 1.5, so its top edge is one row of a hundred pixels each covered in part, more spans than
        // a band keeps apart.
        bool poolFree;
    };
    // A card's tall bar, a wide short one and one on fractional points.
    const Size sizes[] = {{44, 320, true}, {120, 90, false}, {23.5, 211.25, true}};
    int wholeStarts = 0;
    for (const VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases()) {
        for (const Size size : sizes) {
            CodexDailyBudgetBarItem item;
            item.setSize(QSizeF(size.width, size.height));
            item.setInput(codexDailyBudgetBarInputMap(bandsBar(0.125, 0.875, 0.6, style)));
            for (const double dpr : {1.0, 1.25, 1.5}) {
                SCOPED_TRACE(testing::Message() << rawValue(style).toStdString() << " " << size.width << "x" << size.height
                                                << " at " << dpr);
                QImage whole; // one band as tall as the bar
                wholeStarts += threadPoolStartsDuring([&] { whole = paintedBar(item, dpr, 1 << 20); });
                QImage banded;
                const int starts = threadPoolStartsDuring([&] { banded = paintedBar(item, dpr); });
                if (size.poolFree)
                    EXPECT_EQ(starts, 0);
                EXPECT_TRUE(banded == whole);
                EXPECT_NE(whole, QImage(whole.size(), whole.format())) << "the bar paints something";
            }
            // Finer devices paint the bar whole; bands of a few rows still give its picture.
            for (const double dpr : {2.0, 3.0}) {
                SCOPED_TRACE(testing::Message() << rawValue(style).toStdString() << " " << size.width << "x" << size.height
                                                << " at " << dpr);
                const QImage whole = paintedBar(item, dpr, 1 << 20);
                EXPECT_TRUE(paintedBar(item, dpr) == whole);
                EXPECT_TRUE(paintedBar(item, dpr, 4) == whole);
            }
        }
    }
    // Painted whole, bars of these sizes are split across the pool: the cases are ones that wake it.
    EXPECT_GT(wholeStarts, 0);
}

} // namespace
} // namespace velmora
