#include "VelmoraRelay/reset_views/reset_drawing.h"

#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <memory>
#include <utility>

namespace velmora {

QFont resetFont(double pointSize, int weight)
{
    // The views' kept fonts: the chart is measured and painted again every minute.
    return viewFont(pointSize, static_cast<QFont::Weight>(weight));
}

ResetTextMeasure systemResetTextMeasure()
{
    // A layout pass measures the same few texts (labels, dates, legend cells) again on every
    // redraw, and shaping is what measuring costs: each measurer keeps the metrics of every font
    // and the widths of the texts it has measured. Used on one thread only.
    struct Cache {
        QHash<std::pair<int, int>, QFontMetricsF> fonts;
        QHash<std::pair<QString, int>, ResetTextMetrics> texts; // by text and pixels × 1000 + weight
    };
    auto cache = std::make_shared<Cache>();
    return [cache](const QString& text, double pointSize, int weight) {
        const int pixels = std::max(1, qRound(pointSize));
        const std::pair<QString, int> key(text, pixels * 1000 + weight);
        if (const auto found = cache->texts.constFind(key); found != cache->texts.cend())
            return *found;
        auto font = cache->fonts.find({pixels, weight});
        if (font == cache->fonts.end())
            font = cache->fonts.insert({pixels, weight}, QFontMetricsF(resetFont(pointSize, weight)));
        // The width as a Text item lays the text out (a space there is set a point wider than the
        // font's advance for it says).
        QTextLayout layout(text, resetFont(pointSize, weight));
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const double width = line.isValid() ? line.naturalTextWidth() : font->horizontalAdvance(text);
        const ResetTextMetrics metrics{width, font->ascent(), font->descent()};
        if (cache->texts.size() >= 2048)
            cache->texts.clear();
        cache->texts.insert(key, metrics);
        return metrics;
    };
}

void ResetDrawing::stroke(ResetStroke stroke, std::optional<QRectF> clip, QPointF offset)
{
    commands.append({std::move(stroke), clip, offset});
}

void ResetDrawing::fill(ResetFill fill, std::optional<QRectF> clip, QPointF offset)
{
    commands.append({std::move(fill), clip, offset});
}

void ResetDrawing::text(ResetText text, QPointF offset)
{
    commands.append({std::move(text), std::nullopt, offset});
}

QList<ResetText> ResetDrawing::texts(const QString& text) const
{
    QList<ResetText> found;
    for (const auto& t : all<ResetText>())
        if (t.text == text)
            found.append(t);
    return found;
}

namespace {

QPen strokePen(const ResetStroke& stroke)
{
    QPen pen(stroke.color, stroke.width, Qt::SolidLine, stroke.cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!stroke.dash.isEmpty() && stroke.width > 0) {
        // QPen counts dash lengths in line widths.
        QList<qreal> pattern;
        for (const double length : stroke.dash)
            pattern.append(length / stroke.width);
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

} // namespace

namespace {

// The painter converts a path to the form it fills and strokes, and keeps that form in the path
// for the next time (a few kilobytes even for a line). A drawing is painted again only when its
// item's picture is made again, so the conversion is left with a copy of its own that goes once
// painted rather than with the drawing, which stays for as long as its item shows.
void drawOnce(QPainter& painter, const QPainterPath& path)
{
    QPainterPath own;
    own.setFillRule(path.fillRule());
    own.addPath(path);
    painter.drawPath(own);
}

} // namespace

void paintResetDrawing(QPainter& painter, const ResetDrawing& drawing)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto& command : drawing.commands) {
        painter.save();
        painter.translate(command.offset);
        if (command.clip)
            painter.setClipRect(*command.clip);
        if (const auto* stroke = std::get_if<ResetStroke>(&command.shape)) {
            painter.setPen(strokePen(*stroke));
            painter.setBrush(Qt::NoBrush);
            drawOnce(painter, stroke->path);
        } else if (const auto* fill = std::get_if<ResetFill>(&command.shape)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill->color);
            drawOnce(painter, fill->path);
        } else if (const auto* text = std::get_if<ResetText>(&command.shape)) {
            painter.setFont(resetFont(text->pointSize, text->weight));
            painter.setPen(text->color);
            painter.drawText(text->origin, text->text);
        }
        painter.restore();
    }
}

} // namespace velmora
