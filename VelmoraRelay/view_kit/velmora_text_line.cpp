#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

VelmoraTextLine measureTextLine(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    // A Text item counts the leading in its line's height.
    line.setLeadingIncluded(true);
    return {line.naturalTextWidth(), line.height()};
}

VelmoraLineHeight systemLineHeight()
{
    return [](const QString& text, double pixelSize, QFont::Weight weight) {
        return measureTextLine(text, viewFont(pixelSize, weight)).height;
    };
}

QFont viewFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

} // namespace velmora
