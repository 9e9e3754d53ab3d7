#include "VelmoraRelay/platform/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

QColor composed(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor& foreground, const QColor& background, const QColor& under)
{
    const QColor back = composed(background, composed(under, Qt::black));
    const QColor front = composed(foreground, back);
    const double a = luminance(front);
    const double b = luminance(back);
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
            const bool darken = luminance(text) > luminance(background);
            for (int step = 0; step < 40 && contrastRatio(text, background) < minimum; ++step)
                background = darken ? background.darker(108) : background.lighter(108);
            palette.setColor(group, backgroundRole, background);
        }
    }
}

} // namespace velmora
