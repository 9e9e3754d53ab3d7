#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"
#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"
#include "VelmoraRelay/atmosphere/aurora_borealis_dynamics.h"
#include "VelmoraRelay/atmosphere/flywheel_profile.h"
#include "VelmoraRelay/atmosphere/original_atmosphere_scene.h"

#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class Clock;

// The clock and the values of one of the animated backgrounds that are not the aurora: the polar
// veil ("polarVeil") and the flywheel ("flywheel") hand their colour effects (AuroraBorealisRenderer.qml,
// FlywheelRenderer.qml) a time and five values; the signal bloom and prism drift scenes
// ("signalBloom", "prismDrift") are drawn here, all their shapes in one pass.
//
// It animates only while it is active (`activityOverride` when set, else its window is shown and
// exposed) and motion is not reduced, at most 30 times a second. A pause freezes the picture at
// the time reached and the next frame continues from it without a jump. The polar veil's clock
// runs on wall time times its speed factor; the flywheel's phase and the scenes' time integrate
// their rate frame by frame, so a change of the agent count changes the speed, never the
// position. With a reference time the flywheel draws one still frame and no clock runs. Main
// thread only.
class AtmosphereRendererSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString renderer READ renderer WRITE setRenderer NOTIFY inputsChanged)
    Q_PROPERTY(int activeAgentCount READ activeAgentCount WRITE setActiveAgentCount NOTIFY inputsChanged)
    Q_PROPERTY(double paceHeadroomFraction READ paceHeadroomFraction WRITE setPaceHeadroomFraction NOTIFY inputsChanged)
    Q_PROPERTY(bool activityMotionEnabled READ activityMotionEnabled WRITE setActivityMotionEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool usagePaceColorEnabled READ usagePaceColorEnabled WRITE setUsagePaceColorEnabled NOTIFY inputsChanged)
    // true, false, or undefined (then the window decides).
    Q_PROPERTY(QVariant activityOverride READ activityOverride WRITE setActivityOverride NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    // The stored "driftMotionSpeed" of the polar veil.
    Q_PROPERTY(double motionSpeed READ motionSpeed WRITE setMotionSpeed NOTIFY inputsChanged)
    // The flywheel's still frame in seconds, or undefined to animate.
    Q_PROPERTY(QVariant referenceTime READ referenceTime WRITE setReferenceTime NOTIFY inputsChanged)

    Q_PROPERTY(bool drawsColorEffect READ drawsColorEffect NOTIFY inputsChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(QSizeF effectSize READ size NOTIFY effectChanged)
    // The veil's time, the wheel's phase or the scene's time.
    Q_PROPERTY(double effectTime READ effectTime NOTIFY effectTimeChanged)
    Q_PROPERTY(double activityEnergy READ activityEnergy NOTIFY effectChanged)
    Q_PROPERTY(double motionRate READ motionRate NOTIFY effectChanged)
    Q_PROPERTY(double waviness READ waviness NOTIFY effectChanged)
    Q_PROPERTY(double intensity READ intensity NOTIFY effectChanged)
    Q_PROPERTY(double paceBias READ paceBias NOTIFY effectChanged)
    Q_PROPERTY(double trailLength READ trailLength NOTIFY effectChanged)
    Q_PROPERTY(double coherence READ coherence NOTIFY effectChanged)
    Q_PROPERTY(double luminosity READ luminosity NOTIFY effectChanged)

public:
    enum class Kind { polarVeil, flywheel, signalBloom, prismDrift };

    explicit AtmosphereRendererSurface(QQuickItem* parent = nullptr);
    ~AtmosphereRendererSurface() override;

    // Tests drive the frame dates; the clock must outlive the item.
    void setClock(Clock* clock);

    QString renderer() const;
    void setRenderer(const QString& renderer);
    int activeAgentCount() const { return int(m_signals.activeAgentCount); }
    void setActiveAgentCount(int count);
    double paceHeadroomFraction() const { return m_signals.paceHeadroomFraction; }
    void setPaceHeadroomFraction(double fraction);
    bool activityMotionEnabled() const { return m_signals.activityMotionEnabled; }
    void setActivityMotionEnabled(bool enabled);
    bool usagePaceColorEnabled() const { return m_signals.usagePaceColorEnabled; }
    void setUsagePaceColorEnabled(bool enabled);
    QVariant activityOverride() const { return m_activityOverride; }
    void setActivityOverride(const QVariant& active);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    double motionSpeed() const { return m_motionSpeed; }
    void setMotionSpeed(double speed);
    QVariant referenceTime() const;
    void setReferenceTime(const QVariant& seconds);

    Kind kind() const { return m_kind; }
    bool drawsColorEffect() const;
    bool animating() const { return m_animating; }
    double effectTime() const { return m_effectTime; }
    double activityEnergy() const;
    double motionRate() const;
    double waviness() const;
    double intensity() const;
    double paceBias() const;
    double trailLength() const { return m_flywheel.trailLength; }
    double coherence() const { return m_flywheel.coherence; }
    double luminosity() const;

    const AuroraBorealisDynamics& borealisDynamics() const { return m_borealis; }
    const FlywheelProfile& flywheelProfile() const { return m_flywheel; }
    const OriginalAtmosphereProfile& sceneProfile() const { return m_scene; }
    // The scene drawn now (signal bloom and prism drift).
    OriginalAtmosphereFrame sceneFrame() const;
    // One frame at the clock's time; the frame timer calls it while animating, tests with their
    // own clock.
    void frame();

signals:
    void inputsChanged();
    void animatingChanged();
    void effectTimeChanged();
    void effectChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool isScene() const { return m_kind == Kind::signalBloom || m_kind == Kind::prismDrift; }
    bool isActive() const;
    void inputChanged();
    void recompute();
    void updateAnimation();
    void setEffectTime(double time);
    void watchWindow(QQuickWindow* window);

    Clock* m_clock;
    Kind m_kind = Kind::polarVeil;
    AtmosphereSignals m_signals;
    QVariant m_activityOverride;
    bool m_reduceMotion = false;
    double m_motionSpeed = kDefaultDriftMotionSpeed;
    std::optional<double> m_referenceTime;
    bool m_softwareScene = true;

    AuroraBorealisDynamics m_borealis;
    FlywheelProfile m_flywheel;
    OriginalAtmosphereProfile m_scene;
    AuroraBorealisClock m_veilClock;
    AtmosphereTimeAccumulator m_accumulator;
    double m_effectTime = 0;
    bool m_animating = false;
    QTimer m_frameTimer;
    QList<QMetaObject::Connection> m_windowConnections;
};

} // namespace velmora
