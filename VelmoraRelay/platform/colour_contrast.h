#pragma once

#include <QColor>
#include <QPalette>

namespace velmora {

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21), after
// `foreground` and `background` are each composed over `under` by their alpha.
double contrastRatio(const QColor& foreground, const QColor& background, const QColor& under = Qt::black);

// Moves the background role of each text role of the palette (text on base, highlighted text on
// highlight, button text on button, window text on window) away from its text, darker or lighter,
// until the pair keeps at least `minimum` contrast, in every colour group.
void ensureTextContrast(QPalette& palette, double minimum = 4.5);

} // namespace velmora
