#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"
#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"
#include "VelmoraRelay/atmosphere/aurora_payday_parameters.h"
#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QVector4D>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class Clock;

// The aurora's clock and parameters for one background, and its native drawing: with
// `nativeRenderingEnabled` on a hardware scene graph it draws the aurora itself, filling the
// native shader's 144-byte uniform block for every frame; otherwise it draws nothing and hands
// the colour effect (AuroraPaydayBackground.qml) its time, colours and shape.
//
// It animates only while it is active (`activityOverride` when set, else its window is exposed
// and visible), motion is not reduced and the mode is live, at most 30 frames a second and never
// faster than the display refreshes. Its clock is its window's shared one when the window has one
// (every background of the window then shows the same time), else its own. A pause keeps the time
// reached and resumes from it without a jump; while paused no frames are asked for except one
// still frame after a change. Main thread only.
class AuroraPaydaySurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // "auroraPayday", "auroraTide", "auroraEmber" or "customAurora"; any other text draws the payday
    // preset.
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY inputsChanged)
    // The stored custom aurora profile text (read as the Payday starting profile when unreadable).
    Q_PROPERTY(QString customProfileText READ customProfileText WRITE setCustomProfileText NOTIFY inputsChanged)
    Q_PROPERTY(QString framing READ framing WRITE setFraming NOTIFY inputsChanged)
    Q_PROPERTY(int activeAgentCount READ activeAgentCount WRITE setActiveAgentCount NOTIFY inputsChanged)
    Q_PROPERTY(double paceHeadroomFraction READ paceHeadroomFraction WRITE setPaceHeadroomFraction NOTIFY inputsChanged)
    Q_PROPERTY(bool activityMotionEnabled READ activityMotionEnabled WRITE setActivityMotionEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool usagePaceColorEnabled READ usagePaceColorEnabled WRITE setUsagePaceColorEnabled NOTIFY inputsChanged)
    // true, false, or undefined (then the window's exposure decides).
    Q_PROPERTY(QVariant activityOverride READ activityOverride WRITE setActivityOverride NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool nativeRenderingEnabled READ nativeRenderingEnabled WRITE setNativeRenderingEnabled NOTIFY inputsChanged)
    // Seconds of a still picture, or undefined for live animation.
    Q_PROPERTY(QVariant referenceTime READ referenceTime WRITE setReferenceTime NOTIFY inputsChanged)

    // What the colour effect draws with.
    Q_PROPERTY(bool drawsNatively READ drawsNatively NOTIFY inputsChanged)
    // The colour effect draws (a hardware scene graph, not the native path).
    Q_PROPERTY(bool drawsColorEffect READ drawsColorEffect NOTIFY inputsChanged)
    // The side of the texture the colour effect is shaded into, as a share of the item's device
    // pixels (AuroraPaydayReducedEffect); 1 shades every pixel. 0.1 to 1, default one half.
    Q_PROPERTY(double effectResolutionScale READ effectResolutionScale WRITE setEffectResolutionScale NOTIFY inputsChanged)
    // The colour effect is shaded into a smaller texture: an OpenGL scene graph and a scale below 1.
    Q_PROPERTY(bool drawsReducedEffect READ drawsReducedEffect NOTIFY inputsChanged)
    Q_PROPERTY(QSizeF effectSize READ size NOTIFY effectChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(double effectTime READ effectTime NOTIFY effectTimeChanged)
    Q_PROPERTY(double aspect READ aspect NOTIFY effectChanged)
    Q_PROPERTY(bool usesPalette READ usesPalette NOTIFY effectChanged)
    Q_PROPERTY(QVector4D slot0 READ slot0 NOTIFY effectChanged)
    Q_PROPERTY(QVector4D slot1 READ slot1 NOTIFY effectChanged)
    Q_PROPERTY(QVector4D slot2 READ slot2 NOTIFY effectChanged)
    Q_PROPERTY(QVector4D slot3 READ slot3 NOTIFY effectChanged)
    Q_PROPERTY(QVector4D slot4 READ slot4 NOTIFY effectChanged)
    Q_PROPERTY(double balance READ balance NOTIFY effectChanged)
    Q_PROPERTY(QPointF center READ center NOTIFY effectChanged)
    Q_PROPERTY(double curtainHeight READ curtainHeight NOTIFY effectChanged)
    Q_PROPERTY(double intensity READ intensity NOTIFY effectChanged)
    Q_PROPERTY(double rayDensity READ rayDensity NOTIFY effectChanged)
    Q_PROPERTY(double seed READ seed NOTIFY effectChanged)
    Q_PROPERTY(double waviness READ waviness NOTIFY effectChanged)

public:
    explicit AuroraPaydaySurface(QQuickItem* parent = nullptr);
    ~AuroraPaydaySurface() override;

    // Tests drive the frame dates of the background's own timeline; the clock must outlive the
    // item. A window's shared timeline has its own clock.
    void setClock(Clock* clock);

    QString style() const { return m_style; }
    void setStyle(const QString& style);
    QString customProfileText() const { return m_customProfileText; }
    void setCustomProfileText(const QString& text);
    QString framing() const { return m_framing; }
    void setFraming(const QString& framing);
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
    bool nativeRenderingEnabled() const { return m_nativeRenderingEnabled; }
    void setNativeRenderingEnabled(bool enabled);
    QVariant referenceTime() const;
    void setReferenceTime(const QVariant& seconds);

    bool drawsNatively() const;
    bool drawsColorEffect() const;
    double effectResolutionScale() const { return m_effectResolutionScale; }
    void setEffectResolutionScale(double scale);
    bool drawsReducedEffect() const { return drawsColorEffect() && m_openGlScene && m_effectResolutionScale < 1; }
    // The window's OpenGL is rasterised on the processor (read once the window shows).
    bool softwareRasterised() const { return m_softwareRasterised; }
    bool animating() const { return m_animating; }
    double effectTime() const { return m_effectTime; }
    double aspect() const;
    bool usesPalette() const { return m_colors.usesPalette; }
    QVector4D slot0() const { return slot(0); }
    QVector4D slot1() const { return slot(1); }
    QVector4D slot2() const { return slot(2); }
    QVector4D slot3() const { return slot(3); }
    QVector4D slot4() const { return slot(4); }
    double balance() const { return m_parameters.balance; }
    QPointF center() const { return {m_parameters.center[0], m_parameters.center[1]}; }
    double curtainHeight() const { return m_parameters.height; }
    double intensity() const { return m_parameters.intensity; }
    double rayDensity() const { return m_parameters.rayDensity; }
    double seed() const { return m_parameters.seed; }
    double waviness() const { return m_parameters.waviness; }

    // The parameters drawn now: modulated by the signals when live.
    const AuroraPaydayParameters& parameters() const { return m_parameters; }
    const AtmosphereTimeAccumulator& timeAccumulator() const { return timeline().accumulator(); }
    // The timeline in use: the window's shared one, else the background's own.
    const AuroraPaydayTimelineState& timeline() const;
    bool usesSharedTimeline() const { return !m_sharedTimeline.isNull(); }
    // The uniform block of the next native frame for a drawable of `pixels`.
    AuroraPaydayNativeUniforms nativeUniforms(QSizeF pixels) const;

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
    QVector4D slot(int index) const;
    void inputChanged();
    void recompute();
    // Starts or stops the frames after a change of activity, motion or mode.
    void updateAnimation();
    AuroraPaydayTimelineState& timeline();
    void advanced(double time);
    bool isActive() const;
    void watchWindow(QQuickWindow* window);

    Clock* m_clock;
    QString m_style = QStringLiteral("customAurora");
    QString m_customProfileText;
    QString m_framing = QStringLiteral("device");
    AtmosphereSignals m_signals;
    QVariant m_activityOverride;
    bool m_reduceMotion = false;
    bool m_nativeRenderingEnabled = false;
    // Whether the window the item is in draws with the software scene graph (true without one).
    bool m_softwareScene = true;
    // Whether that scene graph draws with OpenGL, which the reduced colour effect needs.
    bool m_openGlScene = false;
    bool m_softwareRasterised = false;
    double m_effectResolutionScale = 0.5;
    std::optional<double> m_referenceTime;

    AuroraPaydayParameters m_parameters;
    AuroraShaderColorSet m_colors;
    AuroraPaydayTimelineState m_ownTimeline;
    QPointer<AuroraPaydayTimelineState> m_sharedTimeline;
    QMetaObject::Connection m_sharedConnection;
    double m_effectTime = 0;
    bool m_animating = false;
    // Whether the last updatePaintNode left a node (written while the scene graph syncs, when the
    // GUI thread waits).
    bool m_hasNode = false;
    QList<QMetaObject::Connection> m_windowConnections;
};

} // namespace velmora
