/*
 * Lays a container's glass background down in two passes over one outline: a dark translucent tint
 * first, then a white layer whose strength is its alpha.
 */
#include "VelmoraRelay/model/velmora_container_chrome.h"

namespace velmora::velmora_container_chrome {

QColor ultraThinMaterialColor() { return QColor::fromRgbF(0.16f, 0.17f, 0.19f, 0.72f); }

void paintBackground(QPainter& painter, const QPainterPath& outline)
{
    QPainterPath path = outline;
    path.setFillRule(Qt::WindingFill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Multiplied into the opacity already set, so a faded caller gets an equally faded tint.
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
