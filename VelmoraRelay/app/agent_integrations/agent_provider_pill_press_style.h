#pragma once

// How an agent provider pill's capsule answers a press: its shadow, its drop and shrink while held,
// and how long the change between rest and pressed takes (none with reduce motion).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct AgentProviderPillPressEffect {
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffsetY = 0;
    // Downward offset and scale about the centre.
    double offsetY = 0;
    double scale = 1;
    // Ease-out duration of the change to this state; zero applies it at once.
    int animationMilliseconds = 0;
    bool operator==(const AgentProviderPillPressEffect&) const = default;
};

AgentProviderPillPressEffect agentProviderPillPressEffect(bool pressed, bool reduceMotion);

// The same values for QML, following the button's pressed state and the reduce-motion setting.
class AgentProviderPillPressStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity NOTIFY changed)
    Q_PROPERTY(double shadowRadius READ shadowRadius NOTIFY changed)
    Q_PROPERTY(double shadowOffsetY READ shadowOffsetY NOTIFY changed)
    Q_PROPERTY(double offsetY READ offsetY NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(int animationDuration READ animationDuration NOTIFY changed)

public:
    // The soft shadow is drawn as four widening capsules: ring `index` (0 to 3) reaches a quarter
    // more of the shadow radius `radius` past the capsule than the one inside it, and each is drawn
    // at a third of the shadow's opacity.
    static constexpr int kShadowRings = 4;
    Q_INVOKABLE double shadowRingSpread(double radius, int index) const { return radius * (index + 1) / kShadowRings; }
    Q_INVOKABLE double shadowRingOpacity(double opacity) const { return opacity / 3; }
    using QObject::QObject;

    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    double shadowOpacity() const { return effect().shadowOpacity; }
    double shadowRadius() const { return effect().shadowRadius; }
    double shadowOffsetY() const { return effect().shadowOffsetY; }
    double offsetY() const { return effect().offsetY; }
    double scale() const { return effect().scale; }
    int animationDuration() const { return effect().animationMilliseconds; }

signals:
    void changed();

private:
    AgentProviderPillPressEffect effect() const { return agentProviderPillPressEffect(m_pressed, m_reduceMotion); }

    bool m_pressed = false;
    bool m_reduceMotion = false;
};

} // namespace velmora
