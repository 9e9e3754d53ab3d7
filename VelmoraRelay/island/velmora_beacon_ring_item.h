#pragma once

// The beacon rings of the island previews (the small 28-point ring and the large ring of any
// diameter): six dots, each over the soft glow of its colour, drawn as one painted texture so the
// ring keeps a single scene-graph node however often it is redrawn. When `pulses` is on, every
// change of `pulseKey` (the content state's generation time) runs one pulse: the ring grows to
// `pulseScale` and brightens by 0.12 over 0.28 s, then settles over 0.42 s. A hidden ring does not
// pulse.

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSequentialAnimationGroup;

namespace velmora {

class VelmoraBeaconRingItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Maps {x, y, diameter, color, glowColor, glowRadius}, centres in the item's coordinates.
    Q_PROPERTY(QVariantList dots READ dots WRITE setDots NOTIFY dotsChanged)
    Q_PROPERTY(double pulseScale READ pulseScale WRITE setPulseScale NOTIFY pulseChanged)
    Q_PROPERTY(bool pulses READ pulses WRITE setPulses NOTIFY pulseChanged)
    Q_PROPERTY(qint64 pulseKey READ pulseKey WRITE setPulseKey NOTIFY pulseChanged)
    // 0 at rest, 1 at the peak of a pulse.
    Q_PROPERTY(double pulsePhase READ pulsePhase NOTIFY pulsePhaseChanged)
    Q_PROPERTY(bool pulsing READ isPulsing NOTIFY pulsePhaseChanged)

public:
    explicit VelmoraBeaconRingItem(QQuickItem* parent = nullptr);
    ~VelmoraBeaconRingItem() override;

    QVariantList dots() const { return m_dots; }
    void setDots(const QVariantList& dots);
    double pulseScale() const { return m_pulseScale; }
    void setPulseScale(double scale);
    bool pulses() const { return m_pulses; }
    void setPulses(bool pulses);
    qint64 pulseKey() const { return m_pulseKey; }
    void setPulseKey(qint64 key);
    double pulsePhase() const { return m_phase; }
    bool isPulsing() const;

    void paint(QPainter* painter) override;

signals:
    void dotsChanged();
    void pulseChanged();
    void pulsePhaseChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setPhase(double phase);
    void stopPulse();

    QVariantList m_dots;
    double m_pulseScale = 1;
    bool m_pulses = false;
    qint64 m_pulseKey = 0;
    bool m_hasKey = false;
    double m_phase = 0;
    std::unique_ptr<QSequentialAnimationGroup> m_pulse;
};

} // namespace velmora
