/*
 * Paints a switch as a rounded track with a round knob. The setters ignore an unchanged value and
 * otherwise signal and ask for a repaint; paint() then takes the shapes from switchGeometry() and
 * the colours from the window style.
 */
#include "VelmoraRelay/app/velmora_switch_indicator.h"

#include "VelmoraRelay/app/velmora_main_window_style.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace velmora {

// The knob is as high as the track less 2 on each side. At 40 by 22 it is 18 wide and travels 18,
// so x runs from 2 to 20 and is 11 at position 0.5. Sizes too small for the inset give a knob of
// side 0, not a negative one.
VelmoraSwitchGeometry switchGeometry(const QSizeF& size, double position)
{
    constexpr double inset = 2;
    const QRectF track(QPointF(0, 0), size);
    const double side = std::max(0.0, size.height() - 2 * inset);
    const double travel = std::max(0.0, size.width() - 2 * inset - side);
    const double x = inset + travel * std::clamp(position, 0.0, 1.0);
    return {track, QRectF(x, inset, side, side)};
}

VelmoraSwitchIndicator::VelmoraSwitchIndicator(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(40);
    setImplicitHeight(22);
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
    const VelmoraMainWindowStyle style;
    const VelmoraSwitchGeometry geometry = switchGeometry(size(), m_position);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(style.switchBorder(m_checked), 1));
    painter->setBrush(style.switchTrack(m_checked, m_active));
    // Half a unit inwards, so that the border, 1 wide and centred on the outline, stays inside the
    // item.
    const QRectF track = geometry.track.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.switchKnob(m_active));
    painter->drawEllipse(geometry.knob);
}

} // namespace velmora

#include "moc_velmora_switch_indicator.cpp"
