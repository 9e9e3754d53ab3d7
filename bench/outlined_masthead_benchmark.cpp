// The outlined masthead's first paint, on the main thread, at a device pixel ratio of 1 and 2,
// for a Latin and a Thai title. Measured: the title's glyphs laid out (as the item does when its
// title is set) and the item's first paint, with the outline its pooled thread worked out while
// the page was being built. Baseline: the same first paint with the outline worked out in place,
// the glyphs laid out and their band clipped from them at paint time. The pooled work itself is a
// counter beside it (its time a paint waits, or takes, when the page gives it no head start).
#include "bench_support.h"

#include "VelmoraRelay/overview/velmora_outlined_masthead.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <memory>

namespace velmora::bench {
namespace outlined_masthead_benchmark {

namespace masthead = velmora_outlined_masthead;

const QString& title(int which)
{
    static const QString titles[] = {QStringLiteral("Velmora Relay"), QStringLiteral("\u0e40\u0e27\u0e25\u0e42\u0e21\u0e23\u0e32 \u0e23\u0e35\u0e40\u0e25\u0e22\u0e4c")};
    return titles[which];
}

class ScaledMasthead : public VelmoraOutlinedMasthead {
public:
    ScaledMasthead(const QString& text, double scale)
    {
        setTitle(text);
        ItemChangeData data(scale);
        itemChange(ItemDevicePixelRatioHasChanged, data);
        setSize(QSizeF(implicitWidth(), implicitHeight()));
    }
};

QImage clearImage(QSizeF size, double scale)
{
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

QPointF origin(const QQuickItem& item)
{
    const QFontMetricsF metrics(masthead::titleFont());
    return {masthead::kPadding + 1, (item.height() - metrics.height()) / 2 + metrics.ascent()};
}

// state.range(0): device pixel ratio; state.range(1): 0 Latin, 1 Thai.
// One first paint of a fresh item a loop, timed from when the item is built and its pooled work
// is done; `paint` draws into the item's picture.
template <class Paint>
void timeFirstPaints(benchmark::State& state, Paint paint)
{
    const double scale = double(state.range(0));
    const QString& text = title(int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto item = std::make_unique<ScaledMasthead>(text, scale);
        QImage image = clearImage(item->size(), scale);
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        {
            QPainter painter(&image);
            paint(painter, *item, text, scale);
        }
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        item.reset();
        state.ResumeTiming();
    }
}

void BM_OutlinedMastheadFirstPaint(benchmark::State& state)
{
    timeFirstPaints(state, [](QPainter& painter, ScaledMasthead& item, const QString& text, double) {
        QPainterPath glyphs;
        glyphs.addText(origin(item), masthead::titleFont(), text);
        benchmark::DoNotOptimize(glyphs.elementCount());
        item.paint(&painter);
    });
}

void BM_OutlinedMastheadFirstPaintInPlace(benchmark::State& state)
{
    timeFirstPaints(state, [](QPainter& painter, ScaledMasthead& item, const QString& text, double scale) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        QPainterPath glyphs;
        glyphs.addText(origin(item), masthead::titleFont(), text);
        painter.drawPath(masthead::hollowOutline(glyphs, masthead::strokeWidth(scale)));
    });
}

// The pooled work alone: the band clipped from laid-out glyphs.
void BM_OutlinedMastheadOutlineWork(benchmark::State& state)
{
    const double scale = double(state.range(0));
    const QString& text = title(int(state.range(1)));
    QPainterPath glyphs;
    glyphs.addText(QPointF(3, 32), masthead::titleFont(), text);
    for (auto _ : state)
        benchmark::DoNotOptimize(masthead::hollowOutline(glyphs, masthead::strokeWidth(scale)).elementCount());
}

BENCHMARK(BM_OutlinedMastheadFirstPaint)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlinedMastheadFirstPaintInPlace)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlinedMastheadOutlineWork)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace outlined_masthead_benchmark
} // namespace velmora::bench
