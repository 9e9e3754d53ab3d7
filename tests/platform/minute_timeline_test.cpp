/*
 * Drives followers of a shared minute timeline with a hand-moved clock, so that a test covers an
 * hour without waiting. A follower's start either joins a recent anchor or makes a new one, and
 * ticks then fall at whole minutes after that anchor. The fixture collects the ticks in one list,
 * and the tests compare their times and order with the count of armed waits and of callbacks
 * pending in the scheduler.
 */
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class MinuteTimelineTest : public ::testing::Test {
protected:
    struct Tick {
        std::string view;
        std::chrono::milliseconds at;
        bool operator==(const Tick&) const = default;
    };

    // A view's timeline that records its ticks with the monotonic time they came at.
    std::unique_ptr<MinuteTimeline> follower(std::string view)
    {
        auto timeline = std::make_unique<MinuteTimeline>();
        // The view name is captured by value because the connection outlives this call; it ends
        // when the timeline is destroyed.
        QObject::connect(timeline.get(), &MinuteTimeline::ticked, [this, view] {
            ticks.push_back({view, std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic())});
        });
        timeline->setTimelines(&timelines);
        return timeline;
    }

    // Order matters: the scheduler is built on the clock and the timelines on both, so they are
    // destroyed in reverse. Followers are locals of the tests and go before all of these.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MinuteTimelines timelines{clock, scheduler};
    std::vector<Tick> ticks;
};

TEST_F(MinuteTimelineTest, FollowersStartedInOneShowTickTogetherOnOneWaitAtTheShowsAnchor)
{
    // One show: the page's C++ models start first, its QML cards a few hundred milliseconds later.
    auto page = follower("page");
    auto atmosphere = follower("atmosphere");
    auto card = follower("card");
    clock.advance(5s);
    page->start();
    clock.advance(100ms);
    atmosphere->start();
    clock.advance(600ms);
    card->start();
    EXPECT_EQ(timelines.armedWaits(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_EQ(card->anchorTime(), page->anchorTime());

    // The anchor is 5 s and 700 ms have passed since, so this stops at 64.999 s, one millisecond
    // before the tick.
    clock.advance(60s - 700ms - 1ms);
    EXPECT_TRUE(ticks.empty());
    clock.advance(1ms);
    EXPECT_THAT(ticks, ElementsAre(Tick{"page", 65s}, Tick{"atmosphere", 65s}, Tick{"card", 65s}));
    clock.advance(60s);
    // An assertion that ends the test, since the indexing below needs six entries.
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks[3], (Tick{"page", 125s}));
    EXPECT_EQ(ticks[5], (Tick{"card", 125s}));
    EXPECT_EQ(scheduler.pendingCount(), 1);

    // A change of the wall clock moves no tick.
    clock.setNowEpochMilliseconds(ManualClock::kDefaultEpochMilliseconds - 3'600'000);
    // The wall clock has just gone back an hour, yet the next tick still comes at 125 s + 60 s on
    // the monotonic clock.
    clock.advance(60s);
    ASSERT_EQ(ticks.size(), 9u);
    EXPECT_EQ(ticks[8], (Tick{"card", 185s}));
}

TEST_F(MinuteTimelineTest, AViewShownLaterKeepsItsOwnAnchor)
{
    auto overview = follower("overview");
    auto storage = follower("storage");
    overview->start();
    // Just past the join window, and much later (after the first one's first tick).
    clock.advance(MinuteTimelines::kJoinWindow);
    // A start exactly one window length after the anchor no longer joins it. Storage is anchored
    // at 750 ms, hence its ticks at 60.75 s and 120.75 s.
    storage->start();
    EXPECT_EQ(timelines.armedWaits(), 2);
    EXPECT_NE(storage->anchorTime(), overview->anchorTime());
    clock.advance(120s);
    EXPECT_THAT(ticks, ElementsAre(Tick{"overview", 60s}, Tick{"storage", 60'750ms}, Tick{"overview", 120s},
                                   Tick{"storage", 120'750ms}));

    auto later = follower("later");
    clock.advance(10s);
    // Starts at 120.75 s + 10 s = 130.75 s, so its first tick is due at 190.75 s, where the last
    // advance ends.
    later->start();
    EXPECT_EQ(timelines.armedWaits(), 3);
    ticks.clear();
    clock.advance(60s);
    EXPECT_THAT(ticks, ElementsAre(Tick{"overview", 180s}, Tick{"storage", 180'750ms}, Tick{"later", 190'750ms}));
}

TEST_F(MinuteTimelineTest, NothingIsArmedWhileHiddenAndAShowAfterwardsStartsAfresh)
{
    auto page = follower("page");
    auto card = follower("card");
    page->start();
    card->start();
    clock.advance(30s);
    // The window hides: both views stop.
    page->stop();
    // The remaining follower keeps the shared wait armed; it goes when the last one stops.
    EXPECT_EQ(timelines.armedWaits(), 1);
    card->stop();
    EXPECT_EQ(timelines.armedWaits(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    clock.advance(3600s);
    EXPECT_TRUE(ticks.empty());

    // Shown again: a new anchor at this show.
    card->start();
    // Card is anchored at 30 s + 3600 s = 3630 s, and page joins within the window, so both tick
    // at 3690 s, in the order they started.
    clock.advance(200ms);
    page->start();
    EXPECT_EQ(timelines.armedWaits(), 1);
    clock.advance(60s);
    EXPECT_THAT(ticks, ElementsAre(Tick{"card", 3690s}, Tick{"page", 3690s}));

    // A follower destroyed while running lets the wait go with the last one.
    card.reset();
    page.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(MinuteTimelineTest, ATickThatStopsAnotherFollowerKeepsTheSchedule)
{
    // Declared before page so that the handler can capture it by reference; it is filled in before
    // the first tick.
    std::unique_ptr<MinuteTimeline> card;
    auto page = std::make_unique<MinuteTimeline>();
    QObject::connect(page.get(), &MinuteTimeline::ticked, [&] {
        ticks.push_back({"page", std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic())});
        // Runs in the middle of a shared tick, when card is next in turn: card must be skipped in
        // this same round.
        card->stop();
    });
    page->setTimelines(&timelines);
    card = follower("card");
    page->start();
    card->start();
    clock.advance(60s);
    EXPECT_THAT(ticks, ElementsAre(Tick{"page", 60s}));
    EXPECT_FALSE(card->isRunning());
    EXPECT_EQ(timelines.armedWaits(), 1);

    clock.advance(60s);
    EXPECT_THAT(ticks, ElementsAre(Tick{"page", 60s}, Tick{"page", 120s}));
}

} // namespace
} // namespace velmora
