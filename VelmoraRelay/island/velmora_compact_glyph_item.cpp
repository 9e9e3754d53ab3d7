/*
 * Prepares and paints a small glyph and a blurred card shadow. compactGlyphDrawing() turns usage
 * content into a plain value, which the glyph item compares with its current one and repaints on a
 * change. cardShadowImage() rasterises a rounded card as alpha, blurs it and tints it. The shadow
 * item keeps that image together with its pixel size, and its setters clear the size to force a
 * new image at the next paint.
 */
#include "VelmoraRelay/island/velmora_compact_glyph_item.h"

#include "VelmoraRelay/usage_views/codex_orbit_ration_items.h"
#include "VelmoraRelay/usage_views/codex_usage_compact_island.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace velmora_island {

// Fills only the parts that belong to the chosen glyph, so paint() can test each part on its own.
// A glyph without a case here, or a month glyph without month data, gives an empty drawing.
VelmoraCompactGlyphDrawing compactGlyphDrawing(const CodexUsageCompactLeadingContent& content,
                                               const VelmoraWidgetColorPreferences& colors)
{
    VelmoraCompactGlyphDrawing d;
    switch (content.glyph) {
    case CodexUsageCompactGlyph::runway:
        d.runway = codexRunwayChartGeometry(kCompactGlyphSide, kCompactGlyphSide, content.usedFraction,
                                            content.elapsedFraction, content.projectedFraction)
                       .curve;
        d.strokeColor = content.strokeColor;
        d.strokeWidth = 2;
        break;
    case CodexUsageCompactGlyph::orbitRings:
        d.rings = codex_orbit_budget::rings(content.rings, content.ringLineWidth, content.ringSpacing, colors);
        break;
    case CodexUsageCompactGlyph::monthGlyph:
        if (content.month) {
            const CodexHeatmapPalette palette{colors.usageDisplayColor(), colors.overPaceDisplayColor()};
            d.squares = CodexBillingMonthGlyph{*content.month, palette}.squares(QSizeF(kCompactGlyphSide, kCompactGlyphSide));
        }
        break;
    default:
        break;
    }
    return d;
}

namespace {

// One pass of a box blur of radius r along rows (or columns when `vertical`), in place.
void boxBlurPass(std::vector<float>& a, int width, int height, int r, bool vertical)
{
    if (r <= 0)
        return;
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    // Results are written back into `a`, so the window sums must read from this copy of the
    // unblurred line.
    std::vector<float> line(static_cast<std::size_t>(length));
    // The divisor stays 2r + 1 at the ends too, where the part of the window outside the image
    // counts as 0.
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return vertical ? a[std::size_t(i) * std::size_t(width) + std::size_t(l)]
                            : a[std::size_t(l) * std::size_t(width) + std::size_t(i)];
        };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        // Outside the image is transparent.
        float sum = 0;
        // The window for pixel 0 covers pixels 0 to r, or the whole line if that is shorter.
        for (int i = 0; i <= std::min(r, length - 1); ++i)
            sum += line[std::size_t(i)];
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int enter = i + r + 1;
            const int leave = i - r;
            if (enter < length)
                sum += line[std::size_t(enter)];
            if (leave >= 0)
                sum -= line[std::size_t(leave)];
        }
    }
}

} // namespace

QImage cardShadowImage(QSize cardSize, double cornerRadius, double blurRadius, const QColor& color)
{
    const int margin = std::max(int(std::ceil(blurRadius)), 0);
    const int width = std::max(cardSize.width(), 0) + 2 * margin;
    const int height = std::max(cardSize.height(), 0) + 2 * margin;
    // An empty card without blur gives a null image, which VelmoraCardShadowItem::paint() doesn't
    // draw.
    if (width <= 0 || height <= 0)
        return {};
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The inner scope ends the painter before the pixels are read back below.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(margin, margin, cardSize.width(), cardSize.height()), cornerRadius, cornerRadius);
    }
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Read row by row, because QImage pads its scan lines and a row can be longer than `width`
        // bytes.
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(row[x]) / 255.0f;
    }
    // Three box passes each way come close to a Gaussian of the same spread: boxes of width w
    // give a variance of 3 (w² − 1) / 12.
    const double sigma = blurRadius / 2;
    // Setting that variance equal to sigma² gives w = sqrt(4 sigma² + 1), and the radius is (w -
    // 1) / 2. A blur radius of 12 has sigma 6, w about 12.04 and box radius 6. A blur radius of 1
    // rounds to 0, which boxBlurPass() leaves unblurred.
    const int boxRadius = sigma > 0 ? int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)) : 0;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, width, height, boxRadius, false);
        boxBlurPass(alpha, width, height, boxRadius, true);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const float r = float(color.redF());
    const float g = float(color.greenF());
    const float b = float(color.blueF());
    const float a = float(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The running float sums can drift slightly below 0 or above 1, which would give
            // channel values outside 0 to 255.
            const float coverage = std::clamp(alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)], 0.0f, 1.0f);
            const float pa = coverage * a;
            // The premultiplied format needs the colour channels scaled by the final alpha: pure
            // red at alpha 0.5 and coverage 0.5 is stored as red 64, alpha 64.
            row[x] = qRgba(int(std::lround(r * pa * 255)), int(std::lround(g * pa * 255)), int(std::lround(b * pa * 255)),
                           int(std::lround(pa * 255)));
        }
    }
    return image;
}

} // namespace velmora_island

// ---- compact glyph ----

VelmoraCompactGlyphItem::VelmoraCompactGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VelmoraCompactGlyphItem::setDrawingValue(const QVariant& value)
{
    // A variant that holds no drawing converts to a default one, so setting such a value clears
    // the glyph.
    const auto drawing = value.value<VelmoraCompactGlyphDrawing>();
    if (drawing == m_drawing)
        return;
    m_drawing = drawing;
    emit drawingChanged();
    update();
}

void VelmoraCompactGlyphItem::paint(QPainter* painter)
{
    ++m_paintCount;
    using velmora_island::kCompactGlyphSide;
    painter->setRenderHint(QPainter::Antialiasing);
    // The glyph's frame sits inside the item's overhang, centred.
    painter->translate((width() - kCompactGlyphSide) / 2, (height() - kCompactGlyphSide) / 2);
    if (m_drawing.runway) {
        const CodexRunwayCurvePath& c = *m_drawing.runway;
        QPainterPath path(c.start);
        path.cubicTo(c.control1, c.control2, c.knee);
        path.lineTo(c.end);
        QPen pen(m_drawing.strokeColor, m_drawing.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        // Qt's default limit is 2; the higher one lets a sharper bend at the knee keep its point
        // before the join is cut off.
        pen.setMiterLimit(10);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    if (!m_drawing.rings.isEmpty())
        paintRingStack(*painter, m_drawing.rings, QRectF(0, 0, kCompactGlyphSide, kCompactGlyphSide));
    for (const CodexBillingMonthGlyphSquare& square : m_drawing.squares) {
        // Reset for each square, because today's square leaves the white outline pen set.
        painter->setPen(Qt::NoPen);
        painter->setBrush(square.color);
        painter->drawRoundedRect(square.rect, m_drawing.squareRadius, m_drawing.squareRadius);
        if (square.isToday) {
            painter->setPen(QPen(Qt::white, m_drawing.todayStrokeWidth));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(square.rect, m_drawing.squareRadius, m_drawing.squareRadius);
        }
    }
}

// ---- card shadow ----

VelmoraCardShadowItem::VelmoraCardShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VelmoraCardShadowItem::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    // A default QSize is -1 by -1 and matches no real size, so the next paint() makes a new image
    // although the item's size is unchanged.
    m_imagePixels = {};
    emit inputChanged();
    update();
}

void VelmoraCardShadowItem::setBlurRadius(double radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    m_imagePixels = {};
    emit inputChanged();
    update();
}

void VelmoraCardShadowItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_imagePixels = {};
    emit inputChanged();
    update();
}

void VelmoraCardShadowItem::paint(QPainter* painter)
{
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The cache key is in device pixels, so a changed pixel ratio also leads to a new image.
    const QSize pixels(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    if (pixels != m_imagePixels) {
        const int margin = int(std::ceil(m_blurRadius * dpr));
        // cardShadowImage() adds the same margin back on each side, so the result is as large as
        // `pixels`. At ratio 2, a width of 100 and a blur radius of 5 give 200 pixels, a margin of
        // 10 and a card 180 wide.
        m_image = velmora_island::cardShadowImage(pixels - QSize(2 * margin, 2 * margin), m_cornerRadius * dpr,
                                                  m_blurRadius * dpr, m_color);
        m_image.setDevicePixelRatio(dpr);
        // Stored even when the image came out null, so an empty result isn't computed again on
        // each paint.
        m_imagePixels = pixels;
        ++m_imageCount;
    }
    if (!m_image.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

} // namespace velmora

#include "moc_velmora_compact_glyph_item.cpp"
