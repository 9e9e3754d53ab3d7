/*
 * Paints a list of dots with glows and runs a two-step pulse over them. The animation feeds its
 * values to setPhase(), which stores the phase and requests a repaint, and paint() derives both
 * the scale and the brightening from that phase. A pulse starts only in setPulseKey(); turning
 * pulses off or hiding the item ends it at phase 0.
 */
#include "VelmoraRelay/island/velmora_beacon_ring_item.h"

#include <QPainter>
#include <QRadialGradient>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>

namespace velmora {

namespace {

// Adds the same amount to red, green and blue and caps each at 1, so 0.95 lifted by 0.12 becomes
// 1. Alpha is kept.
QColor brightened(const QColor& color, double amount)
{
    const auto lift = [amount](float c) { return std::clamp(double(c) + amount, 0.0, 1.0); };
    return QColor::fromRgbF(float(lift(color.redF())), float(lift(color.greenF())), float(lift(color.blueF())),
                            color.alphaF());
}

} // namespace

VelmoraBeaconRingItem::VelmoraBeaconRingItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_pulse(std::make_unique<QSequentialAnimationGroup>())
{
    setAntialiasing(true);
    for (const auto& [from, to, ms] : {std::tuple{0.0, 1.0, 280}, std::tuple{1.0, 0.0, 420}}) {
        auto* step = new QVariantAnimation(m_pulse.get());
        step->setStartValue(from);
        step->setEndValue(to);
        step->setDuration(ms);
        step->setEasingCurve(QEasingCurve::InOutQuad);
        connect(step, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPhase(v.toDouble()); });
        m_pulse->addAnimation(step);
    }
    connect(m_pulse.get(), &QAbstractAnimation::finished, this, [this] { setPhase(0); });
}

VelmoraBeaconRingItem::~VelmoraBeaconRingItem() = default;

void VelmoraBeaconRingItem::setDots(const QVariantList& dots)
{
    if (m_dots == dots)
        return;
    m_dots = dots;
    update();
    emit dotsChanged();
}

void VelmoraBeaconRingItem::setPulseScale(double scale)
{
    if (m_pulseScale == scale)
        return;
    m_pulseScale = scale;
    emit pulseChanged();
}

void VelmoraBeaconRingItem::setPulses(bool pulses)
{
    if (m_pulses == pulses)
        return;
    m_pulses = pulses;
    if (!pulses)
        stopPulse();
    emit pulseChanged();
}

void VelmoraBeaconRingItem::setPulseKey(qint64 key)
{
    if (m_hasKey && m_pulseKey == key)
        return;
    // The first key is only a baseline, so a new ring doesn't pulse for the state it starts with.
    // The flag is needed because 0 is both a possible key and the initial value of m_pulseKey.
    const bool first = !m_hasKey;
    m_hasKey = true;
    m_pulseKey = key;
    if (!first && m_pulses && isVisible()) {
        // start() does nothing on a running animation, so stopping first lets a key that arrives
        // mid-pulse begin a new pulse.
        m_pulse->stop();
        m_pulse->start();
    }
    emit pulseChanged();
}

bool VelmoraBeaconRingItem::isPulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

void VelmoraBeaconRingItem::setPhase(double phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    update();
    emit pulsePhaseChanged();
}

void VelmoraBeaconRingItem::stopPulse()
{
    // Read before stop(), after which isPulsing() is false. The emit below serves `pulsing`, which
    // changes even when the phase is already 0 and setPhase() stays silent.
    const bool was = isPulsing();
    m_pulse->stop();
    setPhase(0);
    if (was)
        emit pulsePhaseChanged();
}

void VelmoraBeaconRingItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemVisibleHasChanged && !value.boolValue)
        stopPulse();
    QQuickPaintedItem::itemChange(change, value);
}

void VelmoraBeaconRingItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QPointF centre(width() / 2, height() / 2);
    // At phase 0.5 a pulse scale of 1.2 gives 1.1. The two translations around the scaling keep
    // the item's centre fixed.
    const double scale = 1 + (m_pulseScale - 1) * m_phase;
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    const double lift = 0.12 * m_phase;
    for (const QVariant& entry : m_dots) {
        const QVariantMap dot = entry.toMap();
        const QPointF at(dot.value(QStringLiteral("x")).toDouble(), dot.value(QStringLiteral("y")).toDouble());
        const double radius = dot.value(QStringLiteral("diameter")).toDouble() / 2;
        const QColor glow = dot.value(QStringLiteral("glowColor")).value<QColor>();
        const double glowRadius = dot.value(QStringLiteral("glowRadius")).toDouble();
        // A missing glowRadius reads as 0 and draws no glow.
        if (glow.alpha() > 0 && glowRadius > 0) {
            QRadialGradient gradient(at, radius + glowRadius);
            const QColor lifted = brightened(glow, lift);
            QColor clear = lifted;
            clear.setAlpha(0);
            gradient.setColorAt(0, lifted);
            // Holds full glow colour up to the dot's edge, then fades: radius 3 and glow radius 6
            // put this stop at 3 / 9, a third of the way out.
            gradient.setColorAt(radius / (radius + glowRadius), lifted);
            gradient.setColorAt(1, clear);
            painter->setBrush(gradient);
            painter->drawEllipse(at, radius + glowRadius, radius + glowRadius);
        }
        painter->setBrush(brightened(dot.value(QStringLiteral("color")).value<QColor>(), lift));
        painter->drawEllipse(at, radius, radius);
    }
}

} // namespace velmora

#include "moc_velmora_beacon_ring_item.cpp"
