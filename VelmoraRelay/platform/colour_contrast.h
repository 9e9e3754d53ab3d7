#pragma once

#include <QColor>
#include <QPalette>

namespace velmora {

// WCAG relative luminance of sRGB components in 0...1: each linearised, weighted 0.2126, 0.7152
// and 0.0722.
double relativeLuminance(double red, double green, double blue);
// The same of a colour's components (opacity ignored).
double relativeLuminance(const QColor& color);

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21), after
// `foreground` and `background` are each composed over `under` by their alpha:
// (lighter + 0.05) / (darker + 0.05) of their relative luminances. Opaque colours are compared as
// they are.
double contrastRatio(const QColor& foreground, const QColor& background, const QColor& under = Qt::black);

// Moves the background role of each text role of the palette (text on base, highlighted text on
// highlight, button text on button, window text on window) away from its text, darker or lighter,
// until the pair keeps at least `minimum` contrast, in every colour group.
void ensureTextContrast(QPalette& palette, double minimum = 4.5);

} // namespace velmora
