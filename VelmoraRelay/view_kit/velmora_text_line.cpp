#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QGuiApplication>
#include <QHash>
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
    // The fonts handed out are kept, so the faces they loaded stay in use between two layouts (the
    // views measure again on every minute's tick). A font built afresh each time leaves its face
    // unused in between: the font cache drops it on its next sweep, loads it again at the next
    // tick and keeps sweeping every few seconds. Per thread, as the font cache is; the few sizes
    // and weights the views use bound it, and a change of the application font starts it again.
    struct Kept {
        QFont base;
        QHash<quint64, QFont> fonts;
    };
    static constexpr qsizetype kMostKept = 64;
    thread_local Kept kept;
    const QFont application = QGuiApplication::font();
    if (!(kept.base == application) || kept.base.resolveMask() != application.resolveMask()
        || kept.fonts.size() >= kMostKept) {
        kept.base = application;
        kept.fonts.clear();
    }
    const int pixels = std::isfinite(pixelSize) ? int(std::lround(std::clamp(pixelSize, 1.0, 1e6))) : 1;
    const quint64 key = (quint64(quint32(pixels)) << 32) | quint32(weight);
    if (const auto found = kept.fonts.constFind(key); found != kept.fonts.cend())
        return *found;
    QFont font = application;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    kept.fonts.insert(key, font);
    return font;
}

} // namespace velmora
