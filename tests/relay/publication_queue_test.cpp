// The publication queue: readiness, coalescing, bounded retries that a newer state supersedes,
// resets that keep or drop the spacing, and the reading of a rate-limit answer.
#include "VelmoraRelay/relay/velmora_publication_queue.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace velmora;

namespace {

using Queue = VelmoraPublicationQueue<QString>;

// An empty queue gives NaN, which makes any EXPECT_NEAR on the result fail instead of passing by
// accident as a wait of 0 would.
double minimumWait(const Queue& queue, double now)
{
    const std::vector<double> waits = queue.waitTimes(now);
    return waits.empty() ? NAN : *std::min_element(waits.begin(), waits.end());
}

// The uptime at which the waiting entry becomes due, found through the queue's own answers.
double dueAt(const Queue& queue, double now) { return now + minimumWait(queue, now); }

} // namespace

TEST(PublicationQueueTest, ReadinessAfterSendsAndFailures)
{
    struct Case {
        const char* name;
        std::function<void(Queue&)> history; // what happened before, ending before uptime 100
        bool urgent;
        double due;
    };
    // An ordinary entry is due 15 s after the last send (50 + 15 = 65, 10 + 15 = 25), an urgent
    // one 5.1 s after it (55.1). A queue that has sent nothing lets an entry go at once.
    const QList<Case> cases = {
        {"new queue", [](Queue&) {}, false, 0},
        {"ordinary after a send at 50", [](Queue& q) { q.enqueue("a", false, false); q.next(50); }, false, 65},
        {"urgent after a send at 50", [](Queue& q) { q.enqueue("a", false, false); q.next(50); }, true, 55.1},
        {"urgent behind a failure hold",
         [](Queue& q) {
             // The failure at 51 with a delay of 30 holds the queue until 81, later than the 55.1
             // that urgency alone would give. The waiting "b" replaces the failed "a", and "x"
             // then replaces "b".
             q.enqueue("a", true, false);
             auto sent = q.next(50);
             q.enqueue("b", true, false);
             q.requeueFailed(*sent, 51, 30);
         },
         true, 81},
        {"long after the last send", [](Queue& q) { q.enqueue("a", false, false); q.next(10); }, false, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue;
        c.history(queue);
        queue.enqueue("x", c.urgent, false);
        // Waits are asked for at uptime 0, so the wait and the due time are the same number; the
        // lower bound covers the new queue.
        const double due = std::max(dueAt(queue, 0), 0.0);
        EXPECT_NEAR(due, c.due, 1e-9);
        // A hundredth of a second early the entry must stay; with a due time of 0 there is no
        // earlier moment to try.
        if (due > 0)
            EXPECT_FALSE(queue.next(due - 0.01).has_value());
        // The due moment itself already counts as ready.
        const auto taken = queue.next(due);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->value, "x");
        EXPECT_TRUE(queue.waitTimes(due).empty());
    }
}

// Both calls land in the one pending entry. The value is the later one, while a flag once set
// stays set: urgent comes from the first call and forceDelivery from the second.
TEST(PublicationQueueTest, EnqueueKeepsTheLatestValueAndEveryFlag)
{
    Queue queue;
    EXPECT_TRUE(queue.waitTimes(0).empty());
    queue.enqueue("first", true, false);
    queue.enqueue("second", false, true);
    ASSERT_EQ(queue.pending.size(), 1u);
    const auto entry = queue.next(0);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value, "second");
    EXPECT_TRUE(entry->urgent);
    EXPECT_TRUE(entry->forceDelivery);
    EXPECT_EQ(entry->failures, 0);
}

// Attempts go out at 0, 21, 42 and 63. Each fails 1 s later and is held for 20 s; the fourth
// failure is refused.
TEST(PublicationQueueTest, AFailedSendComesBackThreeTimesAtMost)
{
    Queue queue;
    queue.enqueue("state", true, false);
    double now = 0;
    auto entry = queue.next(now);
    for (int failure = 1; failure <= 3; ++failure) {
        SCOPED_TRACE(failure);
        // Requeueing drops the urgency and counts the failure, so the counter travels with the
        // entry through next().
        ASSERT_TRUE(queue.requeueFailed(*entry, now + 1, 20));
        EXPECT_FALSE(queue.pending.at(Queue::Channel::status).urgent);
        EXPECT_EQ(queue.pending.at(Queue::Channel::status).failures, failure);
        // Not before the delay after the failure, and (no longer urgent) 15 s after the attempt.
        EXPECT_NEAR(dueAt(queue, now + 1), now + 21, 1e-9);
        now += 21;
        entry = queue.next(now);
        ASSERT_TRUE(entry.has_value());
    }
    // The hold stands at 63 from the third failure. A refused requeue at 64 must not push it to
    // 84, or the next new state would wait for an entry that is gone.
    const double hold = queue.retryNotBefore;
    EXPECT_FALSE(queue.requeueFailed(*entry, now + 1, 20));
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_EQ(queue.retryNotBefore, hold);
}

// The old value is dropped, yet the call reports true because something is waiting. The newer
// state starts with no failures but inherits the forced delivery and the hold: 2 + 40 = 42.
TEST(PublicationQueueTest, ANewerStateSupersedesTheFailedOne)
{
    Queue queue;
    queue.enqueue("old", false, true);
    const auto sent = queue.next(0);
    queue.enqueue("new", true, false);
    ASSERT_TRUE(queue.requeueFailed(*sent, 2, 40));
    ASSERT_EQ(queue.pending.size(), 1u);
    const auto& waiting = queue.pending.at(Queue::Channel::status);
    EXPECT_EQ(waiting.value, "new");
    EXPECT_TRUE(waiting.urgent);
    EXPECT_TRUE(waiting.forceDelivery); // inherited from the failed one
    EXPECT_EQ(waiting.failures, 0);
    EXPECT_NEAR(dueAt(queue, 2), 42, 1e-9);

}

TEST(PublicationQueueTest, GivingUpLeavesANewerStateAsItIs)
{
    Queue queue;
    // The fields are positional: 3 is the failure count, already at its limit, and the last true
    // is forceDelivery.
    Queue::Entry exhausted{Queue::Channel::status, "old", false, 3, true};
    queue.enqueue("new", false, false);
    // Giving up touches nothing: the waiting entry does not inherit forceDelivery, and no hold is
    // set.
    EXPECT_FALSE(queue.requeueFailed(exhausted, 10, 15));
    EXPECT_EQ(queue.pending.at(Queue::Channel::status).value, "new");
    EXPECT_FALSE(queue.pending.at(Queue::Channel::status).forceDelivery);
    EXPECT_EQ(queue.retryNotBefore, 0);
}

TEST(PublicationQueueTest, EmptyingKeepsTheSpacingAndANewQueueDropsIt)
{
    Queue queue;
    queue.enqueue("a", true, false);
    queue.next(100);
    // Clearing the pending entries leaves the time of the last send in place, so the next urgent
    // entry is due at 100 + 5.1 = 105.1.
    queue.pending.clear(); // a reset that keeps the relay scope
    queue.enqueue("b", true, false);
    EXPECT_NEAR(dueAt(queue, 101), 105.1, 1e-9);

    // A fresh queue forgets the send at 100, so even an ordinary entry can go at 101 without
    // waiting for 115.
    queue = Queue(); // the full reset
    queue.enqueue("c", false, false);
    EXPECT_EQ(minimumWait(queue, 101), 0);
}

TEST(PublicationQueueTest, FailureHoldsAreCapped)
{
    Queue queue;
    queue.enqueue("a", false, false);
    auto sent = queue.next(0);
    // The failure happens at uptime 0, so the hold time equals the capped delay.
    ASSERT_TRUE(queue.requeueFailed(*sent, 0, 1e12));
    EXPECT_EQ(queue.retryNotBefore, kLongestRetryAfterSeconds);
    // The hold ends exactly here, so the entry can be taken again. The NaN delay that follows must
    // not extend or spoil the stored hold.
    sent = queue.next(kLongestRetryAfterSeconds);
    ASSERT_TRUE(queue.requeueFailed(*sent, kLongestRetryAfterSeconds, NAN));
    EXPECT_EQ(queue.retryNotBefore, kLongestRetryAfterSeconds);
}

TEST(PublicationQueueTest, ReadsTheRetryAfterOfARateLimitAnswer)
{
    // A fixed time makes the date rows exact: 10:00:30 is 30 s ahead, 09:00:00 lies in the past
    // and becomes the shortest wait of 1.
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0), QTimeZone::utc());
    struct Case {
        int status;
        std::optional<QByteArray> header;
        std::optional<double> seconds;
    };
    // Only a 429 yields a wait. A missing or unreadable header gives 60, anything under 1 is
    // raised to 1, and long waits are cut to the cap, whether given in seconds or as a date.
    const QList<Case> cases = {
        {503, "5", std::nullopt},
        {200, std::nullopt, std::nullopt},
        {429, std::nullopt, 60},
        {429, "0", 1},
        {429, "2.5", 2.5},
        {429, " \t120 \r\n", 120},
        // A negative number is a finite one: the shortest wait.
        {429, "-3", 1},
        {429, "inf", 60},
        {429, "soon", 60},
        {429, "Mon, 02 Mar 2026 10:00:30 GMT", 30},
        {429, "Mon, 02 Mar 2026 09:00:00 GMT", 1},
        {429, "Mon, 02 Mar 2026 10:00:30 +0200", 60},
        {429, "86400", kLongestRetryAfterSeconds},
        {429, "Tue, 03 Mar 2026 10:00:00 GMT", kLongestRetryAfterSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("<none>").toStdString() + " status " + std::to_string(c.status));
        RelayResponse response;
        response.status = c.status;
        // A row without a header adds none at all, which is a different case from an empty header
        // value.
        if (c.header)
            response.headers.append({"retry-after", *c.header});
        const std::optional<double> seconds = Queue::retryAfter(response, now);
        // Presence is compared first, so that the dereferences below are reached only when both
        // sides hold a number.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds)
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9);
    }
}
