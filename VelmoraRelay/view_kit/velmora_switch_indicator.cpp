/*
 * Works out and paints a switch from three stored values: checked, active and position. The
 * setters announce a change and ask for a repaint, and paint() then reads the values again through
 * switchGeometry() and the static colour functions. Nothing here animates or handles input.
 */
#include "VelmoraRelay/view_kit/velmora_switch_indicator.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace velmora {

VelmoraSwitchGeometry switchGeometry(const QSizeF& size, double position)
{
    constexpr double inset = 2;
    const QRectF track(QPointF(0, 0), size);
    const double side = std::max(0.0, size.height() - 2 * inset);
    // At 40 by 22 the knob is 18 wide and has 18 to travel, so position 0.5 puts its left edge at
    // 11. The lower bounds keep a tiny item from getting a negative knob or travel.
    const double travel = std::max(0.0, size.width() - 2 * inset - side);
    const double x = inset + travel * std::clamp(position, 0.0, 1.0);
    return {track, QRectF(x, inset, side, side)};
}

QColor VelmoraSwitchIndicator::trackColor(bool checked, bool enabled)
{
    QColor track = checked ? QColor(0x00, 0x60, 0xdf) : QColor(0x48, 0x48, 0x4a);
    if (!enabled)
        track.setAlphaF(0.5f);
    return track;
}

QColor VelmoraSwitchIndicator::knobColor(bool enabled)
{
    return enabled ? QColor(Qt::white) : QColor(0xa0, 0xa0, 0xa4);
}

QColor VelmoraSwitchIndicator::borderColor(bool checked)
{
    return checked ? QColor(0x00, 0x60, 0xdf) : QColor(0x63, 0x63, 0x66);
}

QColor VelmoraSwitchIndicator::labelColor(bool enabled)
{
    return enabled ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.6f);
}

VelmoraSwitchIndicator::VelmoraSwitchIndicator(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(40);
    setImplicitHeight(22);
    // The label offset is computed from the width, so its bindings must hear of width changes.
    connect(this, &QQuickItem::widthChanged, this, &VelmoraSwitchIndicator::labelOffsetChanged);
}

void VelmoraSwitchIndicator::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    emit appearanceChanged();
    update();
}

void VelmoraSwitchIndicator::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit appearanceChanged();
    update();
}

void VelmoraSwitchIndicator::setPosition(double position)
{
    if (m_position == position)
        return;
    // Stored as given; switchGeometry() limits it to 0 to 1 when painting.
    m_position = position;
    emit appearanceChanged();
    update();
}

void VelmoraSwitchIndicator::paint(QPainter* painter)
{
    const VelmoraSwitchGeometry geometry = switchGeometry(size(), m_position);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(borderColor(m_checked), 1));
    painter->setBrush(trackColor(m_checked, m_active));
    // A pen 1 wide straddles its path, so half a unit inward keeps the whole stroke inside the
    // item.
    const QRectF track = geometry.track.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // Without this the knob would be outlined in the track's border colour.
    painter->setPen(Qt::NoPen);
    painter->setBrush(knobColor(m_active));
    painter->drawEllipse(geometry.knob);
}

} // namespace velmora

#include "moc_velmora_switch_indicator.cpp"
