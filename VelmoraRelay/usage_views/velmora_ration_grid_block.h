#pragma once

// One block of the ration grid: a rounded rectangle (matte, polished) or a dot (dot matrix) in one
// colour, filled or only outlined, with the polished gloss over filled rectangles. The block has no
// size of its own; it fills the frame it is given.

#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace velmora {

struct VelmoraRationGridBlock {
    VelmoraRationGridBlockStyle style = VelmoraRationGridBlockStyle::matte;
    QColor color;
    bool outlined = false;
    double radius = 0;
    double lineWidth = 1;
    bool operator==(const VelmoraRationGridBlock&) const = default;
};

// What is drawn for a block in a frame.
struct VelmoraRationGridBlockShape {
    // The rounded rectangle, or the square the dot is inscribed in.
    QRectF rect;
    bool circle = false;
    // Corner radius of the rectangle styles (0 for the dot).
    double radius = 0;
    QColor color;
    bool outlined = false;
    double lineWidth = 1;
    // The polished gloss: white at 19 %, clear, black at 17 %, top to bottom.
    bool gloss = false;
    bool operator==(const VelmoraRationGridBlockShape&) const = default;
};

// The shape of the block in `frame`: the rectangle styles take the whole frame; the dot is the
// largest circle the frame holds, centred. Only filled polished blocks get the gloss.
VelmoraRationGridBlockShape velmoraRationGridBlockShape(const VelmoraRationGridBlock& block, const QRectF& frame);

// Draws the shape (an outline straddles the shape's edge).
void paintRationGridBlock(QPainter& painter, const VelmoraRationGridBlockShape& shape);

} // namespace velmora
