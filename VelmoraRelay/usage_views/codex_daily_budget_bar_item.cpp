#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"

#include "VelmoraRelay/view_kit/velmora_banded_painting.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

using Role = CodexDailyBudgetBarLayerRole;
using Shape = CodexDailyBudgetBarLayerShape;

CodexDailyBudgetBarItem::CodexDailyBudgetBarItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CodexDailyBudgetBarItem::setInput(const QVariantMap& map)
{
    const CodexDailyBudgetBarInput input = codexDailyBudgetBarInputFromMap(map);
    m_inputMap = map;
    if (input == m_input)
        return;
    m_input = input;
    emit inputChanged();
    relayout();
}

void CodexDailyBudgetBarItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void CodexDailyBudgetBarItem::relayout()
{
    CodexDailyBudgetBarLayers layers = codexDailyBudgetBarLayers(m_input, width(), height());
    if (layers == m_layers)
        return;
    m_layers = std::move(layers);
    m_markers.clear();
    for (const CodexDailyBudgetBarLayer& layer : m_layers.layers) {
        if (layer.accessibilityIdentifier.isEmpty())
            continue;
        m_markers.append(QVariantMap{{QStringLiteral("objectName"), layer.accessibilityIdentifier},
                                     {QStringLiteral("accessibleName"), layer.accessibilityLabel},
                                     {QStringLiteral("y"), layer.line.y1()}});
    }
    emit layoutChanged();
    update();
}

namespace {

// A rectangle whose top corners have one radius and bottom corners another, each at most half the
// shorter side.
QPainterPath unevenRoundedRect(const QRectF& rect, double top, double bottom)
{
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const double t = std::clamp(top, 0.0, limit);
    const double b = std::clamp(bottom, 0.0, limit);
    if (t == b) {
        path.addRoundedRect(rect, t, t);
        return path;
    }
    path.moveTo(rect.left() + t, rect.top());
    path.lineTo(rect.right() - t, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * t, rect.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - b);
    path.arcTo(QRectF(rect.right() - 2 * b, rect.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(rect.left() + b, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(rect.left(), rect.top() + t);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

QBrush brushOf(const CodexDailyBudgetBarLayer& layer)
{
    if (layer.paint.gradient)
        return QBrush(layer.paint.gradient->toGradient(layer.rect));
    return QBrush(layer.paint.color);
}

void drawLayer(QPainter& painter, const CodexDailyBudgetBarLayer& layer)
{
    if (layer.paint.isClear())
        return;
    const QBrush brush = brushOf(layer);
    if (layer.shape == Shape::line || layer.lineWidth > 0) {
        if (layer.lineWidth <= 0)
            return;
        QPen pen(brush, layer.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (!layer.dashPattern.isEmpty()) {
            // The pattern is in points; Qt measures it in line widths.
            QList<qreal> dashes;
            for (const double d : layer.dashPattern)
                dashes.append(d / layer.lineWidth);
            pen.setDashPattern(dashes);
        }
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (layer.shape == Shape::line)
            painter.drawLine(layer.line);
        else if (layer.shape == Shape::rectangle)
            painter.drawRect(layer.rect);
        else
            painter.drawPath(CodexDailyBudgetBarItem::shapePath(layer));
        return;
    }
    if (layer.shape == Shape::rectangle)
        painter.fillRect(layer.rect, brush);
    else
        painter.fillPath(CodexDailyBudgetBarItem::shapePath(layer), brush);
}

bool inUsageGroup(Role role) { return role == Role::usagePaint || role == Role::finish || role == Role::usageMask; }

} // namespace

QPainterPath CodexDailyBudgetBarItem::shapePath(const CodexDailyBudgetBarLayer& layer)
{
    const double inset = std::max(layer.inset, 0.0) + (layer.strokesInside ? layer.lineWidth / 2 : 0.0);
    const QRectF rect = layer.rect.adjusted(inset, inset, -inset, -inset);
    return unevenRoundedRect(rect, std::max(layer.corners.top - inset, 0.0), std::max(layer.corners.bottom - inset, 0.0));
}

void CodexDailyBudgetBarItem::paint(QPainter* painter)
{
    // Painted in bands: a bar as tall as a card wakes Qt's fill threads hundreds of times when
    // painted whole. Every fill is clipped to the bar's rounded outline, whose corners add a span
    // for each pixel they cover in part to the rows they cross: the bands are half as high as
    // elsewhere.
    const QTransform toDevice = painter->deviceTransform();
    const double scale = std::max(std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22()));
    paint(painter, std::max(2, paintBandRows(scale) / 2));
}

void CodexDailyBudgetBarItem::paint(QPainter* painter, int bandRows)
{
    ++m_paintCount;
    const QRectF bounds = m_layers.bounds;
    if (bounds.isEmpty())
        return;
    paintInBands(*painter, bounds, [&](const QRect& band) { paintLayers(*painter, band); }, bandRows);
}

void CodexDailyBudgetBarItem::paintLayers(QPainter& painter, const QRect& deviceBand) const
{
    const QRectF bounds = m_layers.bounds;
    painter.setRenderHint(QPainter::Antialiasing);
    CodexDailyBudgetBarLayer clip;
    clip.shape = Shape::barShape;
    clip.rect = bounds;
    clip.corners = m_layers.trackCorners;
    painter.save();
    painter.setClipPath(shapePath(clip), Qt::IntersectClip);

    // The usage group is painted at the device's resolution into pictures of its own, the bar's
    // size, which are then drawn over the bar.
    const QTransform toDevice = painter.deviceTransform();
    const qreal dpr = std::max(std::hypot(toDevice.m11(), toDevice.m12()), std::hypot(toDevice.m21(), toDevice.m22()));
    const QSize pixels(std::max(1, int(std::ceil(bounds.width() * dpr))), std::max(1, int(std::ceil(bounds.height() * dpr))));
    // Only the part of those pictures the band shows is painted, with two of their pixels to spare
    // for the smoothing of their drawing.
    const QRectF bandInBar = toDevice.inverted().mapRect(QRectF(deviceBand));
    const double margin = 2 / dpr;
    const QRectF pictureClip = bandInBar.adjusted(-margin, -margin, margin, margin);
    const auto& layers = m_layers.layers;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const CodexDailyBudgetBarLayer& layer = layers[i];
        if (inUsageGroup(layer.role)) {
            // The usage paint and its finish, kept only where the masks cover them.
            QImage paint(pixels, QImage::Format_ARGB32_Premultiplied);
            paint.setDevicePixelRatio(dpr);
            paint.fill(Qt::transparent);
            QImage mask = paint;
            QPainter paintPainter(&paint);
            paintPainter.setRenderHint(QPainter::Antialiasing);
            paintPainter.setClipRect(pictureClip);
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            maskPainter.setClipRect(pictureClip);
            for (; i < layers.size() && inUsageGroup(layers[i].role); ++i)
                drawLayer(layers[i].role == Role::usageMask ? maskPainter : paintPainter, layers[i]);
            --i;
            maskPainter.end();
            paintPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            paintPainter.drawImage(QPointF(0, 0), mask);
            paintPainter.end();
            painter.drawImage(bounds, paint);
            continue;
        }
        if (layer.role == Role::currentOutline) {
            painter.restore();
            painter.save();
        }
        drawLayer(painter, layer);
    }
    painter.restore();
}

} // namespace velmora

#include "moc_codex_daily_budget_bar_item.cpp"
