#pragma once

// The white hairline drawn along a card's outline, a little brighter on primary cards.

#include "VelmoraRelay/view_kit/velmora_container_shape.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QString>

namespace velmora {

namespace velmora_container_border {
// Recorded with every border; drawing does not consult it.
inline constexpr char kPreferenceKey[] = "debugContainerBorder";
inline constexpr double kPrimaryOpacity = 0.14;
inline constexpr double kSecondaryOpacity = 0.11;
inline constexpr qreal kLineWidth = 1;
inline constexpr qreal kMiterLimit = 10;
} // namespace velmora_container_border

template <VelmoraInsettableShape S>
struct VelmoraContainerBorder {
    // The outline to draw along; the line is centred on it.
    S shape;
    QString preferenceKey;
    // Opacity of the white line.
    double opacity = velmora_container_border::kSecondaryOpacity;

    VelmoraContainerBorder(S outline, QString key, double lineOpacity)
        : shape(std::move(outline)), preferenceKey(std::move(key)), opacity(lineOpacity)
    {
    }
    VelmoraContainerBorder(S outline, bool isPrimary)
        : VelmoraContainerBorder(std::move(outline), QString::fromLatin1(velmora_container_border::kPreferenceKey),
                                 isPrimary ? velmora_container_border::kPrimaryOpacity
                                           : velmora_container_border::kSecondaryOpacity)
    {
    }

    // White at `opacity`, 1 wide, butt caps, miter joins with limit 10, solid.
    QPen pen() const
    {
        QColor white(Qt::white);
        white.setAlphaF(float(opacity));
        QPen pen(white, velmora_container_border::kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // The limit is the ratio of miter length to line width; Qt measures the miter from the
        // join point in line widths, which is half of that ratio.
        pen.setMiterLimit(velmora_container_border::kMiterLimit / 2);
        return pen;
    }

    // Strokes the outline of `rect`, antialiased.
    void paint(QPainter& painter, const QRectF& rect) const
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(shape.path(rect), pen());
        painter.restore();
    }
};

} // namespace velmora
