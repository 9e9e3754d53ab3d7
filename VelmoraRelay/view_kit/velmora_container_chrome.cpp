/*
 * Paints a card's two translucent background layers and also computes the opaque colour they
 * produce, so backgroundOver and paintBackground must change together.
 */
#include "VelmoraRelay/view_kit/velmora_container_chrome.h"

namespace velmora::velmora_container_chrome {

QColor ultraThinMaterialColor() { return QColor::fromRgbF(0.16f, 0.17f, 0.19f, 0.72f); }

namespace {

// Ignores the alpha of `top`, so callers fold it into `alpha`.
QColor over(const QColor& top, double alpha, const QColor& under)
{
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

} // namespace

QColor backgroundOver(const QColor& under)
{
    const QColor material = ultraThinMaterialColor();
    // Coverage is 0.72 * 0.38 = 0.2736: over black, red becomes about 0.044, and the white fill
    // lifts it to about 0.096.
    const QColor tinted = over(material, material.alphaF() * kMaterialOpacity, under);
    return over(Qt::white, kFillOpacity, tinted);
}

void paintBackground(QPainter& painter, const QPainterPath& outline)
{
    QPainterPath path = outline;
    path.setFillRule(Qt::WindingFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Multiplied, so a fade already set on the painter still applies; the restore keeps this
    // factor off the white fill.
    painter.setOpacity(painter.opacity() * kMaterialOpacity);
    painter.fillPath(path, ultraThinMaterialColor());
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor white(Qt::white);
    white.setAlphaF(float(kFillOpacity));
    painter.fillPath(path, white);
    painter.restore();
}

} // namespace velmora::velmora_container_chrome
