/*
 * Checks one press look from two sides: as a plain function of two flags, and as the object QML
 * binds to, whose setters feed its getters and whose single changed signal serves both inputs.
 */
#include "VelmoraRelay/app/agent_integrations/agent_provider_pill_press_style.h"

#include <gtest/gtest.h>


using namespace velmora;

TEST(AgentProviderPillPressStyle, PressedAndRestingLooksWithAndWithoutMotion)
{
    struct Case {
        bool pressed;
        bool reduceMotion;
        AgentProviderPillPressEffect expected;
    };
    // The press alone decides shadow, offset and scale; reduced motion only cuts 120 ms to 0. A
    // pressed pill therefore still shrinks to 0.985 with reduced motion, it just jumps there.
    const Case cases[] = {
        {false, false, {.shadowOpacity = 0.3, .shadowRadius = 6, .shadowOffsetY = 5, .offsetY = 0, .scale = 1, .animationMilliseconds = 120}},
        {true, false, {.shadowOpacity = 0.12, .shadowRadius = 2, .shadowOffsetY = 1, .offsetY = 1.5, .scale = 0.985, .animationMilliseconds = 120}},
        {false, true, {.shadowOpacity = 0.3, .shadowRadius = 6, .shadowOffsetY = 5, .offsetY = 0, .scale = 1, .animationMilliseconds = 0}},
        {true, true, {.shadowOpacity = 0.12, .shadowRadius = 2, .shadowOffsetY = 1, .offsetY = 1.5, .scale = 0.985, .animationMilliseconds = 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agentProviderPillPressEffect(c.pressed, c.reduceMotion), c.expected)
            << "pressed " << c.pressed << ", reduce motion " << c.reduceMotion;
}

TEST(AgentProviderPillPressStyle, TellsQmlWhenThePressOrTheSettingChanges)
{
    AgentProviderPillPressStyle style;
    int changes = 0;
    QObject::connect(&style, &AgentProviderPillPressStyle::changed, [&changes] { ++changes; });
    style.setPressed(true);
    EXPECT_EQ(style.scale(), 0.985);
    EXPECT_EQ(style.animationDuration(), 120);
    // Setting the value already held must stay silent, so the count is still 1 here.
    style.setPressed(true);
    EXPECT_EQ(changes, 1);
    style.setReduceMotion(true);
    EXPECT_EQ(style.animationDuration(), 0);
    EXPECT_EQ(style.shadowOpacity(), 0.12);
    EXPECT_EQ(changes, 2);
}
