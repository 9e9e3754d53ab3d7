#include "VelmoraRelay/reset_views/reset_drawing.h"

#include "VelmoraRelay/view_kit/velmora_banded_painting.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"

#include <QFontMetricsF>
#include <QHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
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

namespace {

void paintCommand(QPainter& painter, const ResetDrawCommand& command)
{
    painter.save();
    painter.translate(command.offset);
    if (command.clip)
        painter.setClipRect(*command.clip, Qt::IntersectClip);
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

// The device pixels a command can touch, with room to spare: a stroke's miters (up to five line
// widths beyond its path at the limit of 10), a text's marks above and below its line, the
// antialiased pixel around every edge.
QRect deviceReach(const QPainter& painter, const ResetDrawCommand& command)
{
    QRectF reach;
    if (const auto* stroke = std::get_if<ResetStroke>(&command.shape)) {
        const double margin = 5 * stroke->width + 1;
        reach = stroke->path.controlPointRect().adjusted(-margin, -margin, margin, margin);
    } else if (const auto* fill = std::get_if<ResetFill>(&command.shape)) {
        reach = fill->path.controlPointRect();
    } else if (const auto* text = std::get_if<ResetText>(&command.shape)) {
        const QFontMetricsF metrics(resetFont(text->pointSize, text->weight));
        const double line = metrics.height();
        reach = QRectF(text->origin.x() - line, text->origin.y() - 2 * line,
                       metrics.horizontalAdvance(text->text) + 2 * line, 4 * line);
    }
    if (command.clip)
        reach &= *command.clip;
    if (reach.isEmpty())
        return {};
    const QTransform transform = QTransform::fromTranslate(command.offset.x(), command.offset.y()) * painter.deviceTransform();
    return transform.mapRect(reach).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// Whether a command is painted whole rather than in bands. The raster engine cuts a slanted line
// (a path of one segment) and a line of a device pixel or less at the clip before it rasterises
// it, and the pixels along it then depend on where the clip lies: such strokes are painted once,
// with the clip they have. They are thin, so they are small fills.
bool paintedWhole(const ResetDrawCommand& command, double scale)
{
    const auto* stroke = std::get_if<ResetStroke>(&command.shape);
    if (!stroke)
        return false;
    const QPainterPath& path = stroke->path;
    bool slanted = false;
    for (int i = 1; i < path.elementCount() && !slanted; ++i) {
        const QPainterPath::Element a = path.elementAt(i - 1);
        const QPainterPath::Element b = path.elementAt(i);
        slanted = !b.isMoveTo() && a.x != b.x && a.y != b.y;
    }
    return slanted && (path.elementCount() == 2 || stroke->width * scale <= 1);
}

} // namespace

void paintResetDrawing(QPainter& painter, const ResetDrawing& drawing)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const auto& command : drawing.commands)
        paintCommand(painter, command);
}

void paintResetDrawingInBands(QPainter& painter, const ResetDrawing& drawing, const QRectF& area)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double scale = deviceScale(painter);
    QList<QRect> reaches;
    reaches.reserve(drawing.commands.size());
    for (const auto& command : drawing.commands)
        reaches.append(deviceReach(painter, command));
    // Runs of banded commands, each painted band by band, and between them the commands painted
    // whole, so that every pixel sees the commands in their order.
    for (qsizetype begin = 0; begin < drawing.commands.size();) {
        if (paintedWhole(drawing.commands[begin], scale)) {
            paintCommand(painter, drawing.commands[begin]);
            ++begin;
            continue;
        }
        qsizetype end = begin + 1;
        while (end < drawing.commands.size() && !paintedWhole(drawing.commands[end], scale))
            ++end;
        paintInBands(painter, area, [&](const QRect& band) {
            for (qsizetype i = begin; i < end; ++i)
                if (reaches[i].intersects(band))
                    paintCommand(painter, drawing.commands[i]);
        });
        begin = end;
    }
}

} // namespace velmora
