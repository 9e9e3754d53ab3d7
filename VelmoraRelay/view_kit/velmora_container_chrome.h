#pragma once

// The shared look of cards and panels: a translucent glass fill behind the content, the content
// clipped to the card's outline, and a white hairline along the outline on top (unclipped).
// `VelmoraContainerChrome` (QML) applies it to any content; these are its C++ pieces.

#include "VelmoraRelay/view_kit/velmora_container_border.h"
#include "VelmoraRelay/view_kit/velmora_container_shape.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace velmora::velmora_container_chrome {

// White fill over the material.
inline constexpr double kFillOpacity = 0.055;
// The material layer's own opacity.
inline constexpr double kMaterialOpacity = 0.38;

// The ultra-thin material. The scene graph has no backdrop blur, so the material is its tint: a
// dark, mostly transparent neutral.
QColor ultraThinMaterialColor();

// The opaque colour a card shows over an opaque `under` (the canvas): the material at its layer
// opacity, then the white fill. Texts on a card are measured for contrast against it.
QColor backgroundOver(const QColor& under);

// Behind the content: the material at its layer opacity, then the white fill, both filling the
// outline (non-zero winding, antialiased).
void paintBackground(QPainter& painter, const QPainterPath& outline);

template <VelmoraInsettableShape Base>
void paintBackground(QPainter& painter, const VelmoraContainerShape<Base>& shape, const QRectF& rect)
{
    paintBackground(painter, shape.path(rect));
}

} // namespace velmora::velmora_container_chrome
