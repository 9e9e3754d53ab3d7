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
    // Painted in bands: a bar as tall as a card wakes Qt's fill threads a hundred times when
    // painted whole. Every fill is clipped to the bar's rounded outline, whose corners add a span
    // for each pixel they cover in part to the rows they cross: the bands are half as high as a
    // chart's (8 rows at a ratio of 1). Above a ratio of 1.5 the bar is painted whole, as charts
    // are: its bands of 4 rows took eleven times as long as the whole bar at 2.
    const int rows = paintBandRows(deviceScale(*painter)) / 2;
    paint(painter, rows > 0 ? rows : 1 << 20);
}

void CodexDailyBudgetBarItem::paint(QPainter* painter, int bandRows)
{
    ++m_paintCount;
    const QRectF bounds = m_layers.bounds;
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Each run of usage layers (the usage paint and its finish, kept only where the masks cover
    // them) is painted once into pictures of its own at the device's resolution, the bar's size,
    // in bands as well; every band of the bar then draws them.
    const qreal dpr = deviceScale(*painter);
    const QSize pixels(std::max(1, int(std::ceil(bounds.width() * dpr))), std::max(1, int(std::ceil(bounds.height() * dpr))));
    const auto& layers = m_layers.layers;
    QList<QImage> pictures;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!inUsageGroup(layers[i].role))
            continue;
        qsizetype end = i;
        while (end < layers.size() && inUsageGroup(layers[end].role))
            ++end;
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QImage mask = picture;
        QPainter picturePainter(&picture);
        picturePainter.setRenderHint(QPainter::Antialiasing);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole(QPointF(0, 0), QSizeF(pixels) / dpr);
        for (qsizetype k = i; k < end; ++k) {
            QPainter& target = layers[k].role == Role::usageMask ? maskPainter : picturePainter;
            paintInBands(target, whole, [&](const QRect&) { drawLayer(target, layers[k]); }, bandRows);
        }
        maskPainter.end();
        picturePainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        paintInBands(picturePainter, whole, [&](const QRect&) { picturePainter.drawImage(QPointF(0, 0), mask); }, bandRows);
        picturePainter.end();
        pictures.append(picture);
        i = end - 1;
    }
    paintInBands(*painter, bounds, [&](const QRect&) { paintLayers(*painter, pictures); }, bandRows);
}

void CodexDailyBudgetBarItem::paintLayers(QPainter& painter, const QList<QImage>& usagePictures) const
{
    const QRectF bounds = m_layers.bounds;
    CodexDailyBudgetBarLayer clip;
    clip.shape = Shape::barShape;
    clip.rect = bounds;
    clip.corners = m_layers.trackCorners;
    painter.save();
    painter.setClipPath(shapePath(clip), Qt::IntersectClip);
    const auto& layers = m_layers.layers;
    qsizetype picture = 0;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const CodexDailyBudgetBarLayer& layer = layers[i];
        if (inUsageGroup(layer.role)) {
            while (i + 1 < layers.size() && inUsageGroup(layers[i + 1].role))
                ++i;
            painter.drawImage(bounds, usagePictures[picture++]);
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
