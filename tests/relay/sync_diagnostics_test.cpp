// The sync trace: nothing while off, bounded traces that slide, totals by key whatever the limit,
// and times on the uptime clock.
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "VelmoraRelay/platform/clock.h"

#include <gtest/gtest.h>

using namespace velmora;
using Diagnostics = VelmoraSyncDiagnostics;
using Reason = VelmoraPublicationAttribution::Reason;
using Origin = VelmoraPublicationAttribution::Origin;
using Stage = Diagnostics::PublicationStage;

namespace {

// The order of causes matters, because the first one becomes the event's primary reason. An empty
// list leaves the event without one, and its total is then filed under none.
VelmoraPublicationAttribution attribution(std::int64_t observation, QList<Reason> causes,
                                          Origin origin = Origin::ordinaryChange)
{
    return VelmoraPublicationAttribution(observation, origin, std::move(causes));
}

} // namespace

TEST(SyncDiagnosticsTest, RecordsNothingWhileOff)
{
    ManualClock clock;
    // enabled is left untouched, so this also fixes that a new recorder starts switched off.
    Diagnostics diagnostics(clock);
    diagnostics.record(Diagnostics::Operation::attach, VelmoraSyncDocument::status, 1, 10,
                       Diagnostics::Trigger::foregroundAttach);
    diagnostics.recordPublication(Stage::queued, attribution(1, {Reason::taskPhase}));
    EXPECT_TRUE(diagnostics.events().empty());
    EXPECT_TRUE(diagnostics.totals().isEmpty());
    EXPECT_TRUE(diagnostics.publicationEvents().empty());
    EXPECT_TRUE(diagnostics.publicationTotals().isEmpty());
    // The sequence doesn't move while the recorder is off, so the first publication recorded after
    // switching on can still be number 1.
    EXPECT_EQ(diagnostics.publicationSequence(), 0);
}

TEST(SyncDiagnosticsTest, RecordsDocumentEventsWithLayerTimesAndTotals)
{
    ManualClock clock;
    clock.advance(std::chrono::seconds(100)); // the recorder's origin is its creation
    Diagnostics diagnostics(clock);
    diagnostics.enabled = true;
    // The clock now stands 102.5 seconds after its start but 2.5 seconds after the recorder's
    // creation, and 2.5 is what the first event must carry.
    clock.advance(std::chrono::milliseconds(2'500));
    diagnostics.record(Diagnostics::Operation::changedServer, VelmoraSyncDocument::status, 1, 321,
                       Diagnostics::Trigger::callback);
    // The operation decides the layer: bootstrap is reported as bridge_request, changedServer as
    // native_sdk.
    diagnostics.record(Diagnostics::Operation::bootstrap, VelmoraSyncDocument::statusLiveness, 0, 0,
                       Diagnostics::Trigger::bootstrap);
    diagnostics.record(Diagnostics::Operation::changedServer, VelmoraSyncDocument::status, 1, 5,
                       Diagnostics::Trigger::callback);

    ASSERT_EQ(diagnostics.events().size(), 3u);
    const Diagnostics::Event& first = diagnostics.events().front();
    EXPECT_EQ(first.layer, "native_sdk");
    EXPECT_DOUBLE_EQ(first.monotonicTime, 2.5);
    // Comparing with the clock's present time works because the clock isn't advanced after the
    // records are made.
    EXPECT_DOUBLE_EQ(first.wallTime, clock.nowSecondsSinceEpoch());
    EXPECT_EQ(first.bytes, 321);
    EXPECT_EQ(diagnostics.events()[1].layer, "bridge_request");
    // Totals are keyed by document and operation and count events, not bytes: the two status
    // records of 321 and 5 bytes give 2.
    EXPECT_EQ(diagnostics.totals().value("status:changedServer"), 2);
    EXPECT_EQ(diagnostics.totals().value("statusLiveness:bootstrap"), 1);
}

TEST(SyncDiagnosticsTest, TraceLimitsBoundBothTracesButNotTheTotals)
{
    struct Case {
        int limit;
        int records;
        std::size_t kept;
        std::int64_t dropped;
    };
    // With a limit of 500, record 501 pushes one event out. Limits of 0 and -1 keep nothing, and
    // what they discard isn't counted as dropped. A limit of 20,000 is held to 10,000, so 10,002
    // records drop 2.
    for (const Case c : {Case{500, 501, 500, 1}, Case{0, 3, 0, 0}, Case{-1, 3, 0, 0}, Case{20'000, 10'002, 10'000, 2}}) {
        SCOPED_TRACE(c.limit);
        ManualClock clock;
        Diagnostics diagnostics(clock);
        diagnostics.enabled = true;
        diagnostics.traceLimit = c.limit;
        // The index goes in as the document count, which lets the oldest kept event be recognized.
        // After 501 records with a limit of 500 the front one has document count 1 and, as
        // sequences start at 1, publication sequence 2.
        for (int i = 0; i < c.records; ++i) {
            diagnostics.record(Diagnostics::Operation::cache, VelmoraSyncDocument::board, i, 0,
                               Diagnostics::Trigger::callback);
            diagnostics.recordPublication(Stage::submitted, attribution(i, {}));
        }
        EXPECT_EQ(diagnostics.events().size(), c.kept);
        EXPECT_EQ(diagnostics.publicationEvents().size(), c.kept);
        EXPECT_EQ(diagnostics.droppedEvents(), c.dropped);
        EXPECT_EQ(diagnostics.droppedPublicationEvents(), c.dropped);
        EXPECT_EQ(diagnostics.totals().value("board:cache"), c.records);
        EXPECT_EQ(diagnostics.publicationTotals().value("submitted:ordinary_change:none"), c.records);
        // The sequence counts each recorded publication even if the trace keeps none: with a limit
        // of 0 it still reaches 3.
        EXPECT_EQ(diagnostics.publicationSequence(), c.records);
        // Calling front() on an empty trace would be undefined, so the rows that keep nothing skip
        // these checks.
        if (c.kept > 0) {
            // The oldest went first.
            EXPECT_EQ(diagnostics.events().front().documentCount, c.dropped);
            EXPECT_EQ(diagnostics.publicationEvents().front().sequence, c.dropped + 1);
        }
    }
}

TEST(SyncDiagnosticsTest, PublicationEventsCarryOriginReasonsAndTime)
{
    ManualClock clock;
    Diagnostics diagnostics(clock);
    diagnostics.enabled = true;
    diagnostics.recordPublication(Stage::queued, std::nullopt); // without an attribution: nothing
    clock.advance(std::chrono::milliseconds(1'250));
    const auto first = attribution(4, {Reason::taskPhase, Reason::workValue});
    diagnostics.recordPublication(Stage::queued, first);
    // The optional arguments override what would be filled in: the origin becomes retry although
    // the attribution says ordinaryChange, and 99.5 replaces the clock's 1250 ms.
    diagnostics.recordPublication(Stage::retryQueued, first, Origin::retry, 99.5);
    diagnostics.recordPublication(Stage::deliveryFailed, attribution(5, {}, Origin::bootstrapRecovery));

    ASSERT_EQ(diagnostics.publicationEvents().size(), 3u);
    const auto& queued = diagnostics.publicationEvents()[0];
    // The call without an attribution used up no number, so this event is still the first.
    EXPECT_EQ(queued.sequence, 1);
    EXPECT_EQ(queued.observation, 4);
    EXPECT_EQ(queued.primaryReason, Reason::taskPhase);
    EXPECT_DOUBLE_EQ(queued.monotonicTimeMs, 1'250);
    EXPECT_EQ(diagnostics.publicationEvents()[1].origin, Origin::retry);
    EXPECT_DOUBLE_EQ(diagnostics.publicationEvents()[1].monotonicTimeMs, 99.5);
    EXPECT_FALSE(diagnostics.publicationEvents()[2].primaryReason.has_value());
    // A publication total is keyed by stage, origin and primary reason. The second cause,
    // workValue, gets no total of its own.
    EXPECT_EQ(diagnostics.publicationTotals().value("queued:ordinary_change:task_phase"), 1);
    EXPECT_EQ(diagnostics.publicationTotals().value("retry_queued:retry:task_phase"), 1);
    EXPECT_EQ(diagnostics.publicationTotals().value("delivery_failed:bootstrap_recovery:none"), 1);

    // The JSON form leaves an absent primary reason out and reads back what it wrote.
    const auto written = json::encodeJson(diagnostics.publicationEvents()[2], {.sortedKeys = true});
    ASSERT_TRUE(written.has_value());
    // Sorted keys make the text predictable enough to compare as a whole.
    EXPECT_EQ(*written, R"({"causes":[],"monotonicTimeMs":1250,"observation":5,"origin":"bootstrap_recovery",)"
                        R"("sequence":3,"stage":"delivery_failed"})");
    // Written by hand with an unknown key, which the decoder skips. The result has to equal the
    // retry event recorded above, origin and time overrides included.
    const auto read = json::decodeJson<Diagnostics::PublicationEvent>(
        R"({"sequence":2,"observation":4,"stage":"retry_queued","origin":"retry","primaryReason":"task_phase",)"
        R"("causes":["task_phase","work_value"],"monotonicTimeMs":99.5,"extra":true})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, diagnostics.publicationEvents()[1]);
}
