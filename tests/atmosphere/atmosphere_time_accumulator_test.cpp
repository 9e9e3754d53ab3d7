#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(AtmosphereTimeAccumulator, AdvancesOnlyWhileRunningAndNeverJumpsOrRunsBackwards)
{
    struct Step {
        double now;
        double speed;
        bool running;
        double time;
        std::optional<double> lastFrameDate;
    };
    const Step steps[] = {
        {100, 1, true, 0, 100},   // the first running frame only notes the date
        {110, 0.5, true, 5, 110}, // 10 s at half speed
        {105, 1, true, 5, 105},   // an earlier date adds nothing but is taken
        {200, 1, false, 5, std::nullopt},
        {500, 2, true, 5, 500}, // resuming after a pause adds nothing
        {501, 2, true, 7, 501},
        {std::numeric_limits<double>::quiet_NaN(), 1, true, 7, std::nullopt},
    };
    AtmosphereTimeAccumulator clock;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(clock.advance(s.now, s.speed, s.running), s.time);
        EXPECT_EQ(clock.animatedTime, s.time);
        if (s.lastFrameDate)
            EXPECT_EQ(clock.lastFrameDate, s.lastFrameDate);
        else if (s.running)
            EXPECT_TRUE(clock.lastFrameDate.has_value());
        else
            EXPECT_FALSE(clock.lastFrameDate.has_value());
    }
    // A date that is not a number added nothing; the next real date starts afresh from it.
    clock.pause();
    EXPECT_EQ(clock.advance(600, 1, true), 7);
    EXPECT_EQ(clock.advance(601, 1, true), 8);
}

} // namespace
} // namespace velmora
