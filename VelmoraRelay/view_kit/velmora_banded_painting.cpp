#include "VelmoraRelay/view_kit/velmora_banded_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velmora {

int paintBandRows(double scale)
{
    if (scale > 1.5)
        return 0;
    return int(std::lround(16 / std::max(1.0, scale)));
}

double deviceScale(const QPainter& painter)
{
    const QTransform toDevice = painter.deviceTransform();
    return std::max(std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22()));
}

void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(const QRect& deviceBand)>& paint,
                  int bandRows)
{
    const QPaintDevice* device = painter.device();
    if (!device || area.isEmpty())
        return;
    // The device transform also holds the scale of a device with a pixel ratio of its own, which
    // the world transform leaves out.
    const QTransform world = painter.worldTransform();
    const QTransform toDevice = painter.deviceTransform();
    QRect covered = toDevice.mapRect(area).toAlignedRect() & QRect(0, 0, device->width(), device->height());
    const bool clipped = painter.hasClipping();
    if (clipped)
        covered &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (covered.isEmpty())
        return;
    if (bandRows <= 0) {
        bandRows = paintBandRows(deviceScale(painter));
        if (bandRows <= 0)
            bandRows = covered.height();
    }
    for (int top = covered.top(); top <= covered.bottom(); top += bandRows) {
        const QRect band(covered.left(), top, covered.width(), std::min(bandRows, covered.bottom() + 1 - top));
        painter.save();
        // Without a world transform what is left maps the painter's coordinates to the device's
        // by its pixel ratio only: the band is set there, and falls on whole device pixels again.
        painter.resetTransform();
        const QRectF clip = painter.deviceTransform().inverted().mapRect(QRectF(band));
        painter.setClipRect(clip, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        painter.setWorldTransform(world);
        paint(band);
        painter.restore();
    }
}

} // namespace velmora
