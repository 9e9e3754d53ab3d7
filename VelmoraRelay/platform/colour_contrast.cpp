/*
 * Measures how well two colours stand apart and shifts palette backgrounds until the text on them
 * is readable. Translucent colours are flattened to opaque ones before their luminances are
 * compared. The palette pass uses that ratio as its stopping test and leaves the text colours as
 * they are.
 */
#include "VelmoraRelay/platform/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Takes `under` as opaque: white at alpha 0.25 over black gives 0.25 per component.
QColor composed(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// Undoes the sRGB curve, which is linear near black: 0.5 takes the power branch and gives about
// 0.214.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

double relativeLuminance(double red, double green, double blue)
{
    return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
}

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return relativeLuminance(rgb.redF(), rgb.greenF(), rgb.blueF());
}

double contrastRatio(const QColor& foreground, const QColor& background, const QColor& under)
{
    const QColor back = composed(background, composed(under, Qt::black));
    const QColor front = composed(foreground, back);
    const double a = relativeLuminance(front);
    const double b = relativeLuminance(back);
    // The order of the colours does not matter; white and black give 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void ensureTextContrast(QPalette& palette, double minimum)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Text, QPalette::Base},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::WindowText, QPalette::Window},
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const auto& [textRole, backgroundRole] : pairs) {
            const QColor text = palette.color(group, textRole);
            QColor background = palette.color(group, backgroundRole);
            // Chosen once, before the background moves, so that the steps cannot change direction.
            const bool darken = relativeLuminance(text) > relativeLuminance(background);
            // The step count ends the loop when the minimum cannot be reached.
            for (int step = 0; step < 40 && contrastRatio(text, background) < minimum; ++step)
                background = darken ? background.darker(108) : background.lighter(108);
            palette.setColor(group, backgroundRole, background);
        }
    }
}

} // namespace velmora
