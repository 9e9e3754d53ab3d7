#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"

#include "VelmoraRelay/platform/clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace velmora;

TEST(ActivityTimelineDriver, RunsEveryMinuteOnTheInjectedClockOnlyWhileActive)
{
    ManualClock clock(1'700'000'000'250);
    VelmoraActivityTimelineDriver driver;
    driver.setClock(&clock);
    QSignalSpy entries(&driver, &VelmoraActivityTimelineDriver::entry);
    EXPECT_FALSE(driver.isRunning());

    driver.setActive(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.takeFirst().at(0).toLongLong(), 1'700'000'000);
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(driver.nextEntryEpochSeconds(), 1'700'000'060);
    EXPECT_EQ(driver.millisecondsToNextEntry(), 59'750);

    // A timer that fires early waits for the entry instead of drawing ahead of it.
    clock.advance(std::chrono::seconds(30));
    driver.advance();
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(driver.entryEpochSeconds(), 1'700'000'000);

    clock.advance(std::chrono::seconds(30));
    driver.advance();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.takeFirst().at(0).toLongLong(), 1'700'000'060);

    // After a long sleep only the latest due entry is drawn.
    clock.advance(std::chrono::seconds(3 * 3600 + 5));
    driver.advance();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.takeFirst().at(0).toLongLong(), 1'700'000'060 + 3 * 3600);

    // Hidden: no timer, no entries, the last entry kept.
    driver.setActive(false);
    EXPECT_FALSE(driver.isRunning());
    clock.advance(std::chrono::seconds(120));
    driver.advance();
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(driver.entryEpochSeconds(), 1'700'000'060 + 3 * 3600);

    // Shown again: a fresh first entry at the present.
    driver.setActive(true);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.takeFirst().at(0).toLongLong(), clock.nowEpochSeconds());
}

TEST(ActivityTimelineDriver, TakesAReplacementSchedule)
{
    ManualClock clock;
    VelmoraActivityTimelineDriver driver;
    driver.setClock(&clock);
    driver.setActive(true);
    const std::int64_t start = clock.nowEpochSeconds();
    // A deadline 10 s after the start comes before the next minute.
    driver.setSchedule([start](std::int64_t entry) { return entry < start + 10 ? start + 10 : entry + 60; });
    EXPECT_EQ(driver.nextEntryEpochSeconds(), start + 10);
    EXPECT_EQ(driver.millisecondsToNextEntry(), 10'000);
    clock.advance(std::chrono::seconds(10));
    driver.advance();
    EXPECT_EQ(driver.entryEpochSeconds(), start + 10);
    // A schedule that does not move forward still moves by a second.
    driver.setSchedule([](std::int64_t entry) { return entry - 5; });
    EXPECT_EQ(driver.nextEntryEpochSeconds(), start + 11);
}
