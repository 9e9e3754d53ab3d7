/*
 * Turns a block into a picture in two steps: its style and frame are first reduced to a plain
 * shape value, and a painter then draws that shape without consulting the style again. Decisions
 * about dot, radius and gloss are therefore made once, in the shape. Neither step keeps state
 * between calls, but drawing leaves its pen and brush set on the painter.
 */
#include "VelmoraRelay/usage_views/velmora_ration_grid_block.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace velmora {

VelmoraRationGridBlockShape velmoraRationGridBlockShape(const VelmoraRationGridBlock& block, const QRectF& frame)
{
    VelmoraRationGridBlockShape shape;
    shape.color = block.color;
    shape.outlined = block.outlined;
    shape.lineWidth = block.lineWidth;
    if (block.style == VelmoraRationGridBlockStyle::dotMatrix) {
        const double side = std::max(0.0, std::min(frame.width(), frame.height()));
        shape.circle = true;
        // In a 20 × 12 frame at the origin the side is 12 and the dot's square starts at (4, 0).
        shape.rect = QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    } else {
        shape.rect = frame;
        shape.radius = std::max(0.0, block.radius);
        shape.gloss = block.style == VelmoraRationGridBlockStyle::polished && !block.outlined;
    }
    return shape;
}

void paintRationGridBlock(QPainter& painter, const VelmoraRationGridBlockShape& shape)
{
    if (shape.rect.width() <= 0 || shape.rect.height() <= 0)
        return;
    // Caps the radius at half the shorter side: 8 in a 10 × 30 rectangle becomes 5.
    const double radius =
        shape.circle ? 0 : std::min({shape.radius, shape.rect.width() / 2, shape.rect.height() / 2});
    const auto draw = [&] {
        if (shape.circle)
            painter.drawEllipse(shape.rect);
        else
            painter.drawRoundedRect(shape.rect, radius, radius);
    };
    if (shape.outlined) {
        QPen pen(shape.color, shape.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        draw();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(shape.color);
    draw();
    // The gloss is a second, translucent pass, so the fill has to be painted first.
    if (shape.gloss) {
        QLinearGradient gloss(shape.rect.topLeft(), shape.rect.bottomLeft());
        gloss.setColorAt(0, srgbColor(1, 1, 1, 0.19));
        gloss.setColorAt(0.5, srgbColor(1, 1, 1, 0));
        gloss.setColorAt(1, srgbColor(0, 0, 0, 0.17));
        painter.setBrush(gloss);
        draw();
    }
}

} // namespace velmora
