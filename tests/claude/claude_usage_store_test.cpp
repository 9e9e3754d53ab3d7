/*
 * Drives a ClaudeUsageStore through readings, refreshes, restarts and context changes, and checks
 * its state, its display snapshot and the bytes it leaves in the defaults file. The fixture pairs
 * the store with a DefaultsStore in a temporary folder and a clock the tests move by hand, so age
 * and reset limits are hit to the second. A test takes t from that clock, feeds readings through
 * accept() and then looks at state(), observations() or displayState(). Where the saved form
 * matters it also calls restoreSavedUsage(), and reopen() swaps in a new store over the same file.
 */
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QTemporaryDir>

namespace velmora {
namespace {

using State = ClaudeUsageStore::State;

constexpr std::int64_t kReferenceEpoch = 978'307'200; // 2001-01-01T00:00:00Z

QDateTime at(std::int64_t epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC);
}

// The label is derived from the reset time, so two calls with equal arguments give equal windows
// and whole states can be compared with ==.
ClaudeUsageWindow storedWindow(ClaudeUsageHorizon horizon, std::int64_t percent, std::int64_t resetsAt)
{
    return {horizon, percent, QStringLiteral("reset %1").arg(resetsAt), at(resetsAt)};
}

ClaudeStatusLineUsage reading(std::vector<ClaudeUsageWindow> windows, std::int64_t receivedAt,
                              ClaudeStatusLineUsage::Source source = ClaudeStatusLineUsage::Source::statusLine)
{
    return {std::move(windows), at(receivedAt), source};
}

class ClaudeUsageStoreTest : public ::testing::Test {
protected:
    ClaudeUsageStoreTest() { reopen(); }

    // A new store over the same defaults file, as after a restart.
    void reopen()
    {
        // The old store is gone before a new one works on the same file, so a reading the new one
        // shows must have come from that file.
        store.reset();
        defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
        store = std::make_unique<ClaudeUsageStore>(defaults, clock);
        changes = 0;
        store->setOnStateChange([this](const State& state) {
            ++changes;
            // The store must already hold the new state when it notifies, so a listener may read
            // state() from inside the callback.
            EXPECT_EQ(state, store->state());
        });
    }

    std::int64_t now() const { return clock.nowEpochSeconds(); }

    // Members are destroyed in reverse order: the store goes before the defaults, clock and folder
    // it was built on.
    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<ClaudeUsageStore> store;
    int changes = 0;
};

// Observations are compared per horizon, not per reading: a late reading can update one window and
// be ignored for the other.
TEST_F(ClaudeUsageStoreTest, EachHorizonKeepsItsNewestObservation)
{
    const std::int64_t t = now();
    store->restoreSavedUsage(QStringLiteral("/home/me/.claude"), clock.now());
    // The week goes in first, 200 s ahead of the session reading that follows; the session is
    // still accepted because nothing is held for its horizon yet.
    store->accept(reading({storedWindow(ClaudeUsageHorizon::week, 40, t + 86'400)}, t + 200));
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 10, t + 3'600)}, t));
    ASSERT_EQ(store->state().kind, State::Kind::available);
    // Sorted by horizon: session, week.
    ASSERT_EQ(store->observations().size(), 2u);
    EXPECT_EQ(store->observations()[0].window.horizon, ClaudeUsageHorizon::session);

    // Newer than the session window held, older than the week window held: only the session window
    // is taken, and the state is recomputed at the reading's time.
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 20, t + 3'600), storedWindow(ClaudeUsageHorizon::week, 99, t + 86'400)},
                          t + 100));
    EXPECT_EQ(store->observations()[0].window.usedPercent, 20);
    EXPECT_EQ(store->observations()[0].observedAt, at(t + 100));
    EXPECT_EQ(store->observations()[1].window.usedPercent, 40);
    EXPECT_EQ(store->observations()[1].observedAt, at(t + 200));
    // The state's time is t + 100, the older of the two held times t + 100 and t + 200.
    EXPECT_EQ(store->state(), State::available({storedWindow(ClaudeUsageHorizon::session, 20, t + 3'600),
                                                storedWindow(ClaudeUsageHorizon::week, 40, t + 86'400)},
                                               at(t + 100)));

    // A reading whose windows are all older changes nothing, not even the saved reading.
    const QByteArray saved = *defaults->data(ClaudeUsageStore::kCacheKey);
    const int before = changes;
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 77, t + 3'600)}, t + 99));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(*defaults->data(ClaudeUsageStore::kCacheKey), saved);

    // One received at exactly the held time replaces it.
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 21, t + 3'600)}, t + 100));
    EXPECT_EQ(store->observations()[0].window.usedPercent, 21);
}

TEST_F(ClaudeUsageStoreTest, FreshnessAndResets)
{
    const std::int64_t t = now();
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 10, t + 3'600)}, t));
    // An age of 899 s is still fresh and 900 s is stale: the limit itself already counts as old.
    store->refresh(at(t + 899));
    EXPECT_EQ(store->state().kind, State::Kind::available);
    store->refresh(at(t + 900));
    EXPECT_EQ(store->state().kind, State::Kind::stale);
    EXPECT_EQ(store->state().reason, ClaudeUsageStore::waitingReason());
    // A caller's reason is shown only until the next plain refresh.
    store->refresh(at(t + 10), QStringLiteral("why"));
    EXPECT_EQ(store->state().reason, QStringLiteral("why"));
    store->refresh(at(t + 10));
    EXPECT_EQ(store->state().kind, State::Kind::available);
    // A reset at exactly `now` counts; the caller's reason then wins over the reset text.
    store->refresh(at(t + 3'600));
    EXPECT_EQ(store->state().reason, ClaudeUsageStore::resetReason());
    store->refresh(at(t + 3'600), QStringLiteral("why"));
    EXPECT_EQ(store->state().reason, QStringLiteral("why"));

    // The oldest observation decides: session at T, week at T - 600 turn stale at T + 300.
    reopen();
    store->accept(reading({storedWindow(ClaudeUsageHorizon::week, 1, t + 86'400)}, t - 600));
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 1, t + 3'600)}, t));
    EXPECT_EQ(store->state().fetchedAt, at(t - 600));
    // (t + 299) - (t - 600) is 899 s and still fresh; one second later the week reaches 900 s,
    // though the session is only 300 s old.
    store->refresh(at(t + 299));
    EXPECT_EQ(store->state().kind, State::Kind::available);
    store->refresh(at(t + 300));
    EXPECT_EQ(store->state().kind, State::Kind::stale);
}

TEST_F(ClaudeUsageStoreTest, ReadingsWithoutWindows)
{
    const std::int64_t t = now();
    // With nothing held there is nothing to fall back on, so the state is unavailable and its
    // reason reaches the status text and the display message unchanged.
    store->accept(reading({}, t));
    EXPECT_EQ(store->state(), State::unavailable(ClaudeUsageStore::noWindowsReason()));
    EXPECT_EQ(store->statusText(), ClaudeUsageStore::noWindowsReason());
    EXPECT_EQ(store->displayState().message, ClaudeUsageStore::noWindowsReason());

    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 5, t + 3'600)}, t));
    store->accept(reading({}, t + 1));
    // The windows already held stay, and the fetched time remains t, not t + 1, because the empty
    // reading observed no window.
    EXPECT_EQ(store->state(), State::stale({storedWindow(ClaudeUsageHorizon::session, 5, t + 3'600)}, at(t),
                                           ClaudeUsageStore::noWindowsReason()));
}

TEST_F(ClaudeUsageStoreTest, ReadingSurvivesARestart)
{
    const QString source = QStringLiteral("/home/me/.claude");
    const std::int64_t t = now();
    store->restoreSavedUsage(source, clock.now());
    const std::vector<ClaudeUsageWindow> windows = {storedWindow(ClaudeUsageHorizon::session, 12, t + 3'600),
                                                    storedWindow(ClaudeUsageHorizon::week, 40, t + 86'400)};
    store->accept(reading(windows, t, ClaudeStatusLineUsage::Source::plugin));

    // The saved form: compact JSON, times in seconds since 2001.
    const QByteArray saved = *defaults->data(ClaudeUsageStore::kCacheKey);
    const auto parsed = json::parse(saved);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("sourceID").as_string(), "/home/me/.claude");
    EXPECT_DOUBLE_EQ(parsed->at("observations").at(0).at("observedAt").to_number<double>(), double(t - kReferenceEpoch));
    EXPECT_FALSE(saved.contains('\n'));

    // Thirty seconds is far below the 900 s age limit, so the stale state below comes from having
    // been restored, not from age.
    clock.advance(std::chrono::seconds(30));
    reopen();
    // Building a store does not load the saved reading; that waits for restoreSavedUsage(), which
    // is told whose reading is wanted.
    EXPECT_EQ(store->state(), State::idle());
    store->restoreSavedUsage(source, clock.now());
    // The original time t is kept, so a restart does not make the reading look newer.
    EXPECT_EQ(store->state(), State::stale(windows, at(t), ClaudeUsageStore::savedReadingReason()));
    // The same source again changes nothing.
    const int before = changes;
    store->restoreSavedUsage(source, clock.now());
    EXPECT_EQ(changes, before);

    // Another folder's store starts idle and deletes the reading that is not its own.
    store->restoreSavedUsage(QStringLiteral("/elsewhere/.claude"), clock.now());
    EXPECT_EQ(store->state(), State::idle());
    EXPECT_FALSE(defaults->contains(ClaudeUsageStore::kCacheKey));
}

TEST_F(ClaudeUsageStoreTest, InvalidSavedReadingsAreDeleted)
{
    const std::int64_t t = now();
    const auto observation = [&](const char* horizon, int percent, std::int64_t observedAt, bool withReset = true) {
        QByteArray o = R"({"window":{"horizon":")" + QByteArray(horizon) + R"(","usedPercent":)" + QByteArray::number(percent)
            + R"(,"resetLabel":"x")";
        if (withReset)
            o += R"(,"resetsAt":)" + QByteArray::number(t + 3'600 - kReferenceEpoch);
        return o + R"(},"observedAt":)" + QByteArray::number(observedAt - kReferenceEpoch) + "}";
    };
    const auto cache = [](const QList<QByteArray>& observations, const QByteArray& source = "src") {
        return R"({"sourceID":")" + source + R"(","observations":[)" + observations.join(',') + "]}";
    };
    QByteArray padded = cache({observation("session", 1, t)});
    // The key, quotes, colon and comma add 9 bytes around the p's, so subtracting 9 makes the
    // whole exactly 16,385 bytes; the observation inside stays a valid one.
    padded.insert(1, R"("pad":")" + QByteArray(16'385 - padded.size() - 9, 'p') + R"(",)");
    ASSERT_EQ(padded.size(), 16'385);

    struct Case {
        const char* name;
        QByteArray data;
        // True if the reading is restored as stale and kept; false if the store stays idle and the
        // entry is removed.
        bool taken;
    };
    // The future limit is tested from both sides: 60 s ahead is taken, 61 s is not.
    const Case cases[] = {
        {"valid", cache({observation("session", 1, t), observation("week", 2, t)}), true},
        {"observed 60 s ahead", cache({observation("session", 1, t + 60)}), true},
        {"three observations",
         cache({observation("session", 1, t), observation("week", 2, t), observation("week", 3, t)}), false},
        {"same horizon twice", cache({observation("week", 1, t), observation("week", 2, t)}), false},
        {"no observations", cache({}), false},
        {"101 percent", cache({observation("session", 101, t)}), false},
        {"negative percent", cache({observation("session", -1, t)}), false},
        {"observed 61 s ahead", cache({observation("session", 1, t + 61)}), false},
        {"observed at 1970", cache({observation("session", 1, 0)}), false},
        {"no reset time", cache({observation("session", 1, t, false)}), false},
        {"another source", cache({observation("session", 1, t)}, "other"), false},
        {"no source", R"({"observations":[]})", false},
        {"16,385 bytes", padded, false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store already told about this source ignores a second call, so each case needs a new
        // store.
        reopen();
        ASSERT_TRUE(defaults->set(ClaudeUsageStore::kCacheKey, c.data));
        store->restoreSavedUsage(QStringLiteral("src"), clock.now());
        EXPECT_EQ(store->state().kind, c.taken ? State::Kind::stale : State::Kind::idle);
        EXPECT_EQ(defaults->contains(ClaudeUsageStore::kCacheKey), c.taken);
    }
}

// The relay context is remembered in the defaults beside the reading; a change of context drops
// the reading, a repeat does not.
TEST_F(ClaudeUsageStoreTest, RelayContextChangeDropsTheSavedReading)
{
    const std::int64_t t = now();
    store->restoreSavedUsage(QStringLiteral("src"), clock.now());
    // The first call of an installation clears too.
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 5, t + 3'600)}, t));
    store->setRelayContext(QStringLiteral("aa"));
    EXPECT_EQ(store->state(), State::idle());
    EXPECT_FALSE(defaults->contains(ClaudeUsageStore::kCacheKey));

    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 5, t + 3'600)}, t));
    store->setRelayContext(QStringLiteral("aa"));
    EXPECT_EQ(store->state().kind, State::Kind::available);
    EXPECT_TRUE(defaults->contains(ClaudeUsageStore::kCacheKey));
    store->setRelayContext(QStringLiteral("bb"));
    EXPECT_EQ(store->state(), State::idle());
    EXPECT_FALSE(defaults->contains(ClaudeUsageStore::kCacheKey));
    EXPECT_EQ(defaults->string(ClaudeUsageStore::kRelayContextKey), QStringLiteral("bb"));
    EXPECT_EQ(store->sourceID(), QStringLiteral("src"));
}

TEST_F(ClaudeUsageStoreTest, StatusTextAndSnapshot)
{
    const std::int64_t t = now();
    EXPECT_EQ(store->statusText(), QStringLiteral("Waiting for Claude activity"));
    clock.advance(std::chrono::seconds(5));
    // Leaves idle with a reading of time t, then returns to it at clock time t + 5, so the two
    // times can be told apart in the snapshot.
    store->accept(reading({}, t));
    store->clearSavedUsage();
    const CodexUsageSnapshot idle = store->displayState();
    EXPECT_EQ(idle.availability, CodexUsageAvailability::unavailable);
    EXPECT_EQ(idle.source, QStringLiteral("Claude Code"));
    EXPECT_EQ(idle.message, QStringLiteral("Use Claude Code to receive subscription usage."));
    // Generated when the store became idle.
    EXPECT_EQ(idle.generatedAtEpochSeconds, t + 5);

    // A session lasts 18,000 s and a week 604,800 s; with 9,000 s and 302,400 s left, both are
    // half over. The 150 percent is accepted from a live reading and capped to 1.0 in the
    // snapshot.
    store->accept(reading({storedWindow(ClaudeUsageHorizon::session, 50, t + 9'000), storedWindow(ClaudeUsageHorizon::week, 150, t + 302'400)},
                          t));
    EXPECT_EQ(store->statusText(), std::nullopt);
    const CodexUsageSnapshot current = store->displayState();
    EXPECT_EQ(current.availability, CodexUsageAvailability::current);
    EXPECT_EQ(current.generatedAtEpochSeconds, t);
    EXPECT_EQ(current.source, QStringLiteral("Claude Code"));
    EXPECT_FALSE(current.message);
    ASSERT_EQ(current.windows.size(), 2);
    EXPECT_DOUBLE_EQ(current.windows[0].observedElapsedFraction, 0.5);
    EXPECT_DOUBLE_EQ(current.windows[1].observedElapsedFraction, 0.5);
    ASSERT_EQ(current.allowanceWindows.size(), 2);
    EXPECT_DOUBLE_EQ(current.allowanceWindows[1].usedFraction, 1.0);
    EXPECT_TRUE(current.billingDays.isEmpty() && current.quotaWindows.isEmpty() && current.rateLimitGroups.isEmpty());

    clock.advance(std::chrono::seconds(95));
    // The clock is now at t + 100, and 100 s is shown in whole minutes rounded down, 1m. The
    // caller's reason makes the state stale well before 900 s.
    store->refresh(clock.now(), QStringLiteral("why"));
    EXPECT_EQ(store->statusText(), QStringLiteral("Last known · 1m ago"));
    EXPECT_EQ(store->displayState().availability, CodexUsageAvailability::stale);
    EXPECT_EQ(store->displayState().message, QStringLiteral("why"));

    // accept() turns an empty reading into an unavailable state, so this available state without
    // windows is set directly to reach its own message.
    store->setState(State::available({}, at(t)));
    EXPECT_EQ(store->displayState().message, QStringLiteral("Claude reported no allowance windows."));
}

} // namespace
} // namespace velmora
