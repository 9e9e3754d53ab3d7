/*
 * Fits one line of text into a given width by measuring the outlines of its glyphs, then paints
 * that outline. The free functions measure and search for a size, and the item caches the
 * measurement at the natural size and reruns the search from refit() when its text or width
 * changes. paint() only draws what refit() last stored, so a change to the text or width must pass
 * through refit() first.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_metric_typography.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

namespace velmora_tidewarden_metric_typography {

QFont font(double fontSize)
{
    // QFont keeps a single unit, so the pixel size set last is the one in force: sizes are whole
    // pixels, at least 1, and 20.6 gives 21.
    QFont made = QGuiApplication::font();
    made.setPointSizeF(fontSize);
    made.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    made.setWeight(QFont::ExtraLight);
    return made;
}

Metrics metrics(const QString& text, double fontSize)
{
    QPainterPath path;
    path.addText(QPointF(0, 0), font(fontSize), text);
    return {path.boundingRect(), fontSize};
}

double fittedFontSize(double width, const InkWidth& inkWidth)
{
    const double available = std::max(width, 1.0);
    const double natural = inkWidth(kNaturalSize);
    if (!(natural > 0 && natural > available))
        return kNaturalSize;
    // The search assumes that ink grows with size. If 42 gives 200 and 100 is available, 21.5 is
    // too wide and becomes high, then 11.25 fits and becomes low.
    double low = 1;
    double high = kNaturalSize;
    for (int step = 0; step < 14; ++step) {
        const double middle = (low + high) / 2;
        if (inkWidth(middle) <= available)
            low = middle;
        else
            high = middle;
    }
    return low;
}

Metrics fittedMetrics(const QString& text, double width)
{
    return fittedMetrics(text, width, metrics(text, kNaturalSize));
}

Metrics fittedMetrics(const QString& text, double width, const Metrics& natural)
{
    const double size = fittedFontSize(width, [&](double fontSize) {
        // The exact comparison works because fittedFontSize passes and returns kNaturalSize
        // itself, never a computed near-equal.
        return fontSize == kNaturalSize ? natural.inkBounds.width() : metrics(text, fontSize).inkBounds.width();
    });
    return size == kNaturalSize ? natural : metrics(text, size);
}

} // namespace velmora_tidewarden_metric_typography

namespace typography = velmora_tidewarden_metric_typography;

VelmoraTidewardenMetricText::VelmoraTidewardenMetricText(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    refit();
}

void VelmoraTidewardenMetricText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Must go before refit(), which would otherwise fit the new text from the old text's ink.
    m_natural.reset();
    refit();
    emit textChanged();
}

void VelmoraTidewardenMetricText::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void VelmoraTidewardenMetricText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        refit();
}

void VelmoraTidewardenMetricText::refit()
{
    if (!m_natural)
        m_natural = typography::metrics(m_text, typography::kNaturalSize);
    const typography::Metrics& natural = *m_natural;
    // Taken from the natural ink, not the fitted one, so a narrow item does not lower its own
    // implicit width and shrink further.
    setImplicitWidth(std::ceil(natural.inkBounds.width()));
    const double available = width() > 0 ? width() : natural.inkBounds.width();
    m_metrics = typography::fittedMetrics(m_text, available, natural);
    setImplicitHeight(std::ceil(m_metrics.inkBounds.height()));
    update();
    emit metricsChanged();
}

void VelmoraTidewardenMetricText::paint(QPainter* painter)
{
    if (width() <= 0 || m_text.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    QPainterPath path;
    // The ink's top-left corner at the item's: no side bearing, no space above the glyphs.
    path.addText(QPointF(-m_metrics.inkBounds.left(), -m_metrics.inkBounds.top()), typography::font(m_metrics.fontSize),
                 m_text);
    painter->drawPath(path);
    painter->restore();
}

} // namespace velmora

#include "moc_velmora_tidewarden_metric_typography.cpp"
