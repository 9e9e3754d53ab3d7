/*
 * Picks one of two fixed looks for a pill, held or at rest, and tells QML through one shared
 * signal whenever either input flips.
 */
#include "VelmoraRelay/app/agent_integrations/agent_provider_pill_press_style.h"

namespace velmora {

AgentProviderPillPressEffect agentProviderPillPressEffect(bool pressed, bool reduceMotion)
{
    AgentProviderPillPressEffect effect;
    effect.shadowOpacity = pressed ? 0.12 : 0.3;
    effect.shadowRadius = pressed ? 2 : 6;
    effect.shadowOffsetY = pressed ? 1 : 5;
    effect.offsetY = pressed ? 1.5 : 0;
    effect.scale = pressed ? 0.985 : 1;
    // Reduce motion keeps the pressed look and drops only its 120 ms transition.
    effect.animationMilliseconds = reduceMotion ? 0 : 120;
    return effect;
}

void AgentProviderPillPressStyle::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    // Stored before the signal, since the getters recompute the effect on each read.
    m_pressed = pressed;
    emit changed();
}

void AgentProviderPillPressStyle::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit changed();
}

} // namespace velmora

#include "moc_agent_provider_pill_press_style.cpp"
