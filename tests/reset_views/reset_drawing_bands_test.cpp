#include "VelmoraRelay/reset_views/reset_drawing.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_views/velmora_race_to_reset_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_guidance_layout.h"
#include "VelmoraRelay/reset_views/velmora_reset_surface_model.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "support/thread_pool_start_count.h"
#include "support/window_frames.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using velmora::test_support::threadPoolStartsDuring;
using velmora::testing::drawnAfter;

namespace {

constexpr double kBandsNow = 1'700'000'000;
constexpr double kBandsDay = 86400;

// The large pacing chart with twenty refills that crowd its labels and badges: curves, bars,
// dashed lines and many labels, as the overview shows it.
ResetDrawing crowdedGuidanceDrawing(QSizeF canvas)
{
    QList<double> expiries;
    for (int k = 1; k <= 20; ++k)
        expiries.append(kBandsNow + k * 1.4 * kBandsDay);
    const auto guidance = CodexResetGuidance::make(40, 28, kBandsNow, kBandsNow + 3 * kBandsDay, expiries);
    const GuidanceTextContext context{systemResetTextMeasure(), QLocale(QLocale::English), QTimeZone::utc()};
    return layoutGuidancePanel({guidance, AgentProvider::codex, VelmoraHomeWidgetSize::large, canvas, context}).drawing;
}

// The race track with its buffer hatched inside a clip, its markers and labels.
ResetDrawing raceTrackDrawing()
{
    const RaceToResetColors colors{VelmoraSystemColor::cyan(), VelmoraSystemColor::cyan(), VelmoraSystemColor::blue(),
                                   VelmoraSystemColor::pink()};
    return layoutRaceTrack({CodexRaceToReset::Plan{0, 10000, 8200, 6000, 0.55}, 300, false, colors}).drawing;
}

// Shapes that cross band edges on fractional positions, shifted and clipped, and text.
ResetDrawing crossingDrawing()
{
    ResetDrawing drawing;
    for (int i = 0; i < 12; ++i) {
        ResetFill fill;
        fill.path.addEllipse(QRectF(7.3 * i, 3.7 * i, 41.5, 29.25));
        fill.color = QColor::fromHsv(29 * i, 200, 220, 160);
        drawing.fill(fill, i % 3 == 0 ? std::optional(QRectF(10.5, 5.25, 70.3, 61.6)) : std::nullopt, QPointF(0.4, 0.6 * i));
        ResetStroke stroke;
        stroke.path.moveTo(0, 5.5 * i);
        stroke.path.cubicTo(40, 90 - 3.3 * i, 80, 1.7 * i, 150, 60.25);
        stroke.color = QColor::fromHsv(359 - 29 * i, 255, 180);
        stroke.width = 0.5 + i * 0.4;
        stroke.cap = i % 2 ? Qt::RoundCap : Qt::SquareCap;
        if (i % 4 == 1)
            stroke.dash = {3, 1.5};
        drawing.stroke(stroke);
        drawing.text({QStringLiteral("Refill %1 · ข้าว").arg(i), QPointF(2.5 + 11 * i, 14.3 * i + 9), 8.5 + i, 400 + 100 * (i % 4),
                      QColor(20, 20, 20 + 19 * i)});
    }
    return drawing;
}

QImage paintedImage(QSize size, double dpr, const std::function<void(QPainter&)>& paint)
{
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

struct BandsCase {
    const char* name;
    std::function<ResetDrawing()> drawing;
    QSize size;
    // Up to this device pixel ratio the banded drawing hands no fill to a thread pool. Above a
    // ratio of 1.5 drawings are painted whole.
    double poolFreeUpTo;
};

const BandsCase kBandsCases[] = {
    {"crowded guidance", [] { return crowdedGuidanceDrawing(QSizeF(336, 354)); }, {336, 354}, 1.5},
    {"race track", raceTrackDrawing, {300, 60}, 1.5},
    {"crossing shapes", crossingDrawing, {160, 200}, 1.5},
};

} // namespace

// Painted in bands, a drawing is the same picture pixel for pixel at every device pixel ratio,
// and the painting thread hands no fill of it to a thread pool (each task it hands over is a
// wake-up of that thread while it waits for the piece).
TEST(ResetDrawingBandsTest, SamePictureWithoutThreadPoolWork)
{
    for (const auto& c : kBandsCases) {
        const ResetDrawing drawing = c.drawing();
        for (const double dpr : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << dpr);
            QImage whole;
            const int wholeStarts = threadPoolStartsDuring(
                [&] { whole = paintedImage(c.size, dpr, [&](QPainter& p) { paintResetDrawing(p, drawing); }); });
            QImage banded;
            const int starts = threadPoolStartsDuring([&] {
                banded = paintedImage(c.size, dpr, [&](QPainter& p) {
                    paintResetDrawingInBands(p, drawing, QRectF(QPointF(0, 0), QSizeF(c.size)));
                });
            });
            if (dpr <= c.poolFreeUpTo)
                EXPECT_EQ(starts, 0) << "painted whole: " << wholeStarts;
            else
                EXPECT_LE(starts, wholeStarts);
            std::printf("%s at %.2f: %d pool tasks whole, %d banded\n", c.name, dpr, wholeStarts, starts);
            ASSERT_EQ(banded.size(), whole.size());
            if (banded != whole) {
                int differing = 0;
                for (int y = 0; y < whole.height(); ++y)
                    for (int x = 0; x < whole.width(); ++x)
                        differing += whole.pixel(x, y) != banded.pixel(x, y);
                ADD_FAILURE() << differing << " pixels differ";
            }
            EXPECT_NE(whole, paintedImage(c.size, dpr, [](QPainter&) {})) << "the drawing paints something";
        }
    }
    // The crowded chart painted whole is split across the pool: the fixture is one that wakes it.
    const ResetDrawing crowded = crowdedGuidanceDrawing(QSizeF(336, 354));
    EXPECT_GT(threadPoolStartsDuring([&] { paintedImage({336, 354}, 1, [&](QPainter& p) { paintResetDrawing(p, crowded); }); }), 0);
}

// The drawing item paints its drawing in bands up to a pixel ratio of 1.5: the picture of a plain
// paint, no pool work.
TEST(ResetDrawingBandsTest, ItemPaintsInBands)
{
    const ResetDrawing drawing = crowdedGuidanceDrawing(QSizeF(336, 354));
    VelmoraResetDrawingItem item;
    item.setSize(QSizeF(336, 354));
    item.setDrawing(QVariant::fromValue(drawing));
    for (const double dpr : {1.0, 1.5}) {
        SCOPED_TRACE(dpr);
        QImage painted;
        EXPECT_EQ(threadPoolStartsDuring([&] { painted = paintedImage({336, 354}, dpr, [&](QPainter& p) { item.paint(&p); }); }), 0);
        EXPECT_EQ(painted, paintedImage({336, 354}, dpr, [&](QPainter& p) { paintResetDrawing(p, drawing); }));
    }
}

namespace {

// The chart as Qt's own node for a painted item draws it, to compare the window's pixels with.
class QtNodeResetDrawingItem : public VelmoraResetDrawingItem {
public:
    using VelmoraResetDrawingItem::VelmoraResetDrawingItem;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        return QQuickPaintedItem::updatePaintNode(old, data);
    }
};

struct ChartWindow {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    VelmoraResetDrawingItem* chart = nullptr;
};

// A page 340 wide and 200 high whose chart starts below its bottom edge, scrolled out of view.
ChartWindow chartBelowThePage(bool qtsNode)
{
    ChartWindow w;
    w.window->setColor(Qt::black);
    w.window->resize(340, 200);
    auto* page = new QQuickItem(w.window->contentItem());
    page->setSize(QSizeF(340, 200));
    page->setClip(true);
    w.chart = qtsNode ? new QtNodeResetDrawingItem(page) : new VelmoraResetDrawingItem(page);
    w.chart->setSize(QSizeF(336, 354));
    w.chart->setY(230);
    w.chart->setDrawing(QVariant::fromValue(crowdedGuidanceDrawing(QSizeF(336, 354))));
    QQuickWindow* window = w.window.get();
    drawnAfter([window] { window->show(); }, {window});
    return w;
}

} // namespace

TEST(ResetDrawingBandsTest, AChartOutOfViewIsPaintedOnlyOnceItShows)
{
    ChartWindow banded = chartBelowThePage(false);
    ChartWindow qt = chartBelowThePage(true);
    ASSERT_EQ(banded.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    EXPECT_EQ(banded.chart->paintCount(), 0);
    // A minute's new picture for a chart out of view is not painted either.
    ASSERT_TRUE(drawnAfter([&] { banded.chart->setDrawing(QVariant::fromValue(crowdedGuidanceDrawing(QSizeF(330, 354)))); },
                           {banded.window.get()}));
    EXPECT_EQ(banded.chart->paintCount(), 0);

    // Scrolled into view it is painted once, as Qt's node draws it.
    qt.chart->setDrawing(QVariant::fromValue(crowdedGuidanceDrawing(QSizeF(330, 354))));
    ASSERT_TRUE(drawnAfter(
        [&] {
            banded.chart->setY(-60);
            qt.chart->setY(-60);
        },
        {banded.window.get(), qt.window.get()}));
    EXPECT_EQ(banded.chart->paintCount(), 1);
    const QImage mine = banded.window->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage qts = qt.window->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(mine, qts);
}
