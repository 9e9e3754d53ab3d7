/*
 * Records events and usage readings in a ClaudeObserverBuffer and checks what it keeps, both in
 * memory and in the JSON snapshot meant for observing copies. Entries are keyed by session or
 * usage window, so a newer record replaces its predecessor under a higher sequence number. Age is
 * measured against the time stamped on the new record, so the tests need no clock. The final test
 * turns to the receiving end and its strict check of snapshots.
 */
#include "VelmoraRelay/claude/claude_observer_buffer.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

ClaudeHookMetadataEvent event(const QString& session, std::optional<CodexTaskPhase> phase, std::int64_t receivedAt,
                              std::optional<std::int64_t> startedAt = std::nullopt, bool ended = false)
{
    ClaudeHookMetadataEvent e;
    e.sessionID = session;
    e.projectTitle = QStringLiteral("Claude session");
    e.phase = phase;
    e.receivedAtEpochSeconds = receivedAt;
    e.startedAtEpochSeconds = startedAt;
    e.ended = ended;
    return e;
}

ClaudeUsageWindow usageWindow(ClaudeUsageHorizon horizon, std::int64_t percent)
{
    return {horizon, percent, QStringLiteral("label"), QDateTime::fromSecsSinceEpoch(1'700'010'000, Qt::UTC)};
}

ClaudeStatusLineUsage usage(std::vector<ClaudeUsageWindow> windows, std::int64_t receivedAt = 1'700'000'000)
{
    return {std::move(windows), QDateTime::fromSecsSinceEpoch(receivedAt, Qt::UTC),
            ClaudeStatusLineUsage::Source::statusLine};
}

ClaudeObserverSnapshot decoded(const ClaudeObserverBuffer& buffer, ClaudeObserverSnapshot::Cursor cursor = {})
{
    // Decodes the encoded bytes, which checks the JSON form along the way. The default cursor
    // yields all entries.
    return json::decodeJson<ClaudeObserverSnapshot>(*buffer.snapshot(cursor)).value();
}

TEST(ClaudeObserverBufferTest, UsageIsKeptPerWindow)
{
    ClaudeObserverBuffer buffer;
    // A reading without windows still leaves a trace under a key of its own, until a reading with
    // windows removes it.
    buffer.recordUsage(usage({}));
    ASSERT_TRUE(buffer.updates().contains(QStringLiteral("usage:empty")));
    buffer.recordUsage(usage({usageWindow(ClaudeUsageHorizon::session, 10), usageWindow(ClaudeUsageHorizon::week, 20)}));
    // The empty reading took 1, the two windows 2 and 3.
    EXPECT_EQ(buffer.sequence(), 3);
    EXPECT_FALSE(buffer.updates().contains(QStringLiteral("usage:empty")));
    ASSERT_TRUE(buffer.updates().contains(QStringLiteral("usage:week")));
    EXPECT_EQ(buffer.updates().at(QStringLiteral("usage:week")).usage->windows,
              std::vector<ClaudeUsageWindow>{usageWindow(ClaudeUsageHorizon::week, 20)});
    // An empty reading does not clear the known windows: both stay and usage:empty joins them,
    // which makes 3.
    buffer.recordUsage(usage({}));
    EXPECT_EQ(buffer.updates().size(), 3u);
}

TEST(ClaudeObserverBufferTest, EventsPerSessionAndStartTimes)
{
    ClaudeObserverBuffer buffer;
    buffer.recordMetadata(event("s", CodexTaskPhase::thinking, 1'000, 1'000));
    // Brings no start time, so the 1,000 of the running turn is carried over; the complete event
    // after it ends the turn and drops it.
    buffer.recordMetadata(event("s", CodexTaskPhase::requiresInput, 1'010));
    ASSERT_EQ(buffer.updates().size(), 1u);
    EXPECT_EQ(buffer.updates().at(QStringLiteral("s:phase")).event->startedAtEpochSeconds, 1'000);
    buffer.recordMetadata(event("s", CodexTaskPhase::complete, 1'020));
    EXPECT_EQ(buffer.updates().at(QStringLiteral("s:phase")).event->startedAtEpochSeconds, std::nullopt);

    // An event without a phase goes under s:metadata and leaves s:phase alone. The end of the
    // session removes that entry, yet an ended event without a phase is itself kept, as session t
    // shows.
    buffer.recordMetadata(event("s", std::nullopt, 1'030));
    EXPECT_TRUE(buffer.updates().contains(QStringLiteral("s:metadata")));
    buffer.recordMetadata(event("s", CodexTaskPhase::idle, 1'040, std::nullopt, true));
    EXPECT_FALSE(buffer.updates().contains(QStringLiteral("s:metadata")));
    buffer.recordMetadata(event("t", std::nullopt, 1'050, std::nullopt, true));
    EXPECT_TRUE(buffer.updates().contains(QStringLiteral("t:metadata")));
}

TEST(ClaudeObserverBufferTest, EventsExpireAfterAnHourAtTheNextRecord)
{
    const std::int64_t t = 1'700'000'000;
    ClaudeObserverBuffer buffer;
    // Exactly 3,600 s old at time t and dropped then, while 3,599 s still counts as fresh.
    buffer.recordMetadata(event("old", CodexTaskPhase::idle, t - 3'600));
    buffer.recordMetadata(event("kept", CodexTaskPhase::idle, t - 3'599));
    EXPECT_EQ(buffer.updates().size(), 2u); // without a newer record, old events stay
    buffer.recordUsage(usage({}, t));
    EXPECT_FALSE(buffer.updates().contains(QStringLiteral("old:phase")));
    EXPECT_TRUE(buffer.updates().contains(QStringLiteral("kept:phase")));

    // An event stamped later than the time of the record stays.
    ClaudeObserverBuffer skewed;
    skewed.recordMetadata(event("future", CodexTaskPhase::idle, t + 100));
    skewed.recordUsage(usage({}, t));
    EXPECT_TRUE(skewed.updates().contains(QStringLiteral("future:phase")));
}

TEST(ClaudeObserverBufferTest, CountAndSizeBounds)
{
    ClaudeObserverBuffer buffer;
    buffer.recordUsage(usage({usageWindow(ClaudeUsageHorizon::session, 1)}));
    for (int i = 0; i < 400; ++i)
        buffer.recordMetadata(event(QStringLiteral("s%1").arg(i), CodexTaskPhase::thinking, 1'700'000'000));
    // One reading and 400 events make 401 entries, one too many. The oldest event s0 goes,
    // although the reading was recorded before it.
    EXPECT_EQ(buffer.updates().size(), 400u);
    EXPECT_FALSE(buffer.updates().contains(QStringLiteral("s0:phase")));
    EXPECT_TRUE(buffer.updates().contains(QStringLiteral("usage:session")));

    ClaudeObserverBuffer large;
    for (int i = 0; i < 60; ++i) {
        auto e = event(QStringLiteral("big%1").arg(i), CodexTaskPhase::idle, 1'700'000'000);
        // Sixty directories of 4,001 characters come to more than 240,000 bytes, so size rather
        // than count forces entries out, and the newest one stays.
        e.workingDirectory = QStringLiteral("/") + QString(4'000, u'd');
        large.recordMetadata(e);
    }
    EXPECT_LE(large.snapshot({})->size(), ClaudeObserverSnapshot::kMaxBytes);
    EXPECT_LT(large.updates().size(), 60u);
    EXPECT_TRUE(large.updates().contains(QStringLiteral("big59:phase")));
}

TEST(ClaudeObserverBufferTest, SnapshotAfterACursor)
{
    ClaudeObserverBuffer buffer;
    buffer.recordMetadata(event("a", CodexTaskPhase::idle, 1'700'000'000));
    buffer.recordMetadata(event("b", CodexTaskPhase::idle, 1'700'000'000));
    const auto all = decoded(buffer);
    EXPECT_EQ(all.version, 1);
    EXPECT_EQ(all.instanceID, buffer.instanceID());
    ASSERT_EQ(all.updates.size(), 2u);
    EXPECT_LT(all.updates[0].sequence, all.updates[1].sequence);
    // Sequence 2 would leave nothing to send, but it belongs to another instance, so the snapshot
    // starts from the beginning.
    EXPECT_EQ(decoded(buffer, {*parseUuid(randomUuidText()), 2}).updates.size(), 2u);
    EXPECT_EQ(decoded(buffer, {buffer.instanceID(), 1}).updates.size(), 1u);
    const auto none = decoded(buffer, {buffer.instanceID(), buffer.sequence()});
    EXPECT_TRUE(none.updates.empty());
    // Even an empty snapshot states the current sequence.
    EXPECT_EQ(none.sequence, 2);
    // UUIDs travel in upper case.
    EXPECT_TRUE(buffer.snapshot({})->contains(uppercaseUuidText(buffer.instanceID()).toUtf8()));
}

TEST(ClaudeObserverBufferTest, ClientAcceptsOnlyValidSnapshots)
{
    const QByteArray id = "\"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\"";
    const QByteArray e = R"({"sessionID":"s","projectTitle":"t","receivedAtEpochSeconds":1,"ended":false})";
    const QByteArray u = R"({"windows":[],"receivedAt":1,"source":"statusLine"})";
    const auto snapshot = [&](const QByteArray& version, const QByteArray& sequence, const QByteArray& updates) {
        return R"({"version":)" + version + R"(,"instanceID":)" + id + R"(,"sequence":)" + sequence
            + R"(,"updates":[)" + updates + "]}";
    };
    EXPECT_TRUE(ClaudeObserverSnapshot::acceptedFrom(snapshot("1", "2", R"({"sequence":1,"event":)" + e + R"(},{"sequence":2,"usage":)" + u + "}")));
    // A null usage counts as absent, so the update still holds just one of the two kinds.
    EXPECT_TRUE(ClaudeObserverSnapshot::acceptedFrom(snapshot("1", "1", R"({"sequence":1,"event":)" + e + R"(,"usage":null})")));
    QByteArray many;
    // Each update is valid by itself and the sequences fit the snapshot; their number, one above
    // the 400 the buffer keeps, is what fails.
    for (int i = 1; i <= 401; ++i)
        many += QByteArray(i > 1 ? "," : "") + R"({"sequence":)" + QByteArray::number(i) + R"(,"usage":)" + u + "}";
    // An update needs exactly one of event and usage, and a sequence from 1 up to that of the
    // snapshot. Trailing blanks are valid JSON, so the padded body fails by its size alone.
    const QList<QByteArray> refused = {
        snapshot("2", "1", R"({"sequence":1,"event":)" + e + "}"),
        snapshot("1", "-1", ""),
        snapshot("1", "401", many),
        snapshot("1", "1", R"({"sequence":1,"event":)" + e + R"(,"usage":)" + u + "}"),
        snapshot("1", "1", R"({"sequence":1})"),
        snapshot("1", "1", R"({"sequence":0,"event":)" + e + "}"),
        snapshot("1", "1", R"({"sequence":2,"event":)" + e + "}"),
        snapshot("1", "1", R"({"sequence":1,"event":{"sessionID":"s"}})"),
        QByteArray(R"({"version":1,"instanceID":"not-a-uuid","sequence":0,"updates":[]})"),
        snapshot("1", "0", "") + QByteArray(ClaudeObserverSnapshot::kMaxBytes, ' '),
        QByteArray(),
    };
    for (const QByteArray& body : refused)
        EXPECT_FALSE(ClaudeObserverSnapshot::acceptedFrom(body)) << body.left(200).toStdString();
}

} // namespace
} // namespace velmora
