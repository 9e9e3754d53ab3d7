// Synced document paths, value envelopes and their expiry, delivery work, completion receipts and
// the snapshot channel.
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(SyncDocuments, PathsBelowTheTenant)
{
    struct Case {
        VelmoraSyncDocument document;
        const char* raw;
        const char* suffix;
        bool listenable;
    };
    // Rows follow the order of allCases(), since the loop compares them by index. The raw name and
    // the path are separate things: statusLiveness lives at /sync/health, and boardRetention below
    // /boardSync.
    const Case cases[] = {
        {VelmoraSyncDocument::status, "status", "/sync/status", true},
        {VelmoraSyncDocument::statusLiveness, "statusLiveness", "/sync/health", true},
        {VelmoraSyncDocument::islandPreferences, "islandPreferences", "/sync/islandPreferences", true},
        {VelmoraSyncDocument::resetCredits, "resetCredits", "/sync/resetCredits", true},
        {VelmoraSyncDocument::board, "board", "/boardSync", false},
        {VelmoraSyncDocument::boardRetention, "boardRetention", "/boardSync/manifest", false},
        {VelmoraSyncDocument::threadSource, "threadSource", "/sync/threadSource", true},
        {VelmoraSyncDocument::completionAcknowledgements, "completionAcknowledgements",
         "/sync/completionAcknowledgements", true},
        {VelmoraSyncDocument::boardDispositions, "boardDispositions", "/sync/boardDispositions", false},
        {VelmoraSyncDocument::speechRecipients, "speechRecipients", "/sync/speechRecipients", true},
    };
    // Fatal on a mismatch, because the loop indexes allCases() by row. It also makes the test fail
    // when a document is added without a row here.
    ASSERT_EQ(velmora_sync_document::allCases().size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(velmora_sync_document::allCases()[qsizetype(i)], c.document);
        EXPECT_EQ(rawValue(c.document).toStdString(), c.raw);
        // The type_identity argument carries no data; it tells fromRawValue which enum to look the
        // text up in.
        EXPECT_EQ(fromRawValue(std::type_identity<VelmoraSyncDocument>{}, QString::fromLatin1(c.raw)), c.document);
        EXPECT_EQ(velmora_sync_document::path(c.document, u"t").toStdString(), std::string("velmoraTenants/t") + c.suffix);
        EXPECT_EQ(velmora_sync_document::isListenable(c.document), c.listenable) << c.raw;
    }
    // Lookup is case-sensitive and works on raw names alone, so neither a capitalized name nor a
    // path fragment finds a document.
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraSyncDocument>{}, u"Status").has_value());
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraSyncDocument>{}, u"sync/health").has_value());
}

TEST(SyncDocuments, ValueIsCurrentUntilItsEffectiveExpiry)
{
    using Value = VelmoraSyncValue<QString>;
    struct Case {
        const char* json;
        bool current; // at now = 1000
    };
    // When both expiries are present logicalExpiresAt wins, whichever is later: 2000 beats an
    // expiresAt of 999, and 999 beats 2000. An expiry equal to now has passed, so 1000 is not
    // current and 1000.5 is. No expiry at all means current, while an absent or null value never
    // is, even with time left.
    const Case cases[] = {
        {R"({"value":"v"})", true},
        {R"({"value":"v","expiresAt":999,"logicalExpiresAt":2000})", true},
        {R"({"value":"v","expiresAt":2000,"logicalExpiresAt":999})", false},
        {R"({"value":"v","expiresAt":1000})", false},
        {R"({"value":"v","expiresAt":1000.5})", true},
        {R"({"expiresAt":2000})", false},
        {R"({"value":null,"other":1})", false},
    };
    for (const Case& c : cases) {
        const auto decoded = json::decodeJson<Value>(QByteArray(c.json));
        ASSERT_TRUE(decoded.has_value()) << c.json;
        EXPECT_EQ(decoded->isCurrent(1000), c.current) << c.json;
    }
    // A field of the wrong type fails the decoding itself, unlike a missing value, which decodes
    // and is merely not current.
    EXPECT_FALSE(json::decodeJson<Value>(QByteArray(R"({"value":1})")).has_value());
    EXPECT_FALSE(json::decodeJson<Value>(QByteArray(R"({"value":"v","expiresAt":"soon"})")).has_value());
}

TEST(SyncDocuments, DeliveryWorkAndReceipts)
{
    const auto work = json::decodeJson<VelmoraSyncWork>(
        QByteArray(R"({"workRevision":3,"pendingDeliveryCount":2,"failedDeliveryCount":1,"extra":true})"));
    ASSERT_TRUE(work.has_value());
    EXPECT_FALSE(work->nextWorkAtEpochSeconds.has_value());
    // The unknown key isn't carried over, and the absent next work time is left out rather than
    // written as null.
    EXPECT_EQ(json::encodeJson(*work).value(), R"({"workRevision":3,"pendingDeliveryCount":2,"failedDeliveryCount":1})");
    VelmoraSyncWork later = *work;
    later.nextWorkAtEpochSeconds = 12.5;
    EXPECT_NE(later, *work);
    EXPECT_EQ(json::decodeJson<VelmoraSyncWork>(json::encodeJson(later).value()).value(), later);
    // Unlike the next work time, failedDeliveryCount is required.
    EXPECT_FALSE(json::decodeJson<VelmoraSyncWork>(QByteArray(R"({"workRevision":3,"pendingDeliveryCount":2})")).has_value());

    const auto receipts = json::decodeJson<VelmoraCompletionReceipts>(QByteArray(R"({"entries":[
        {"taskId":"a","completedAtEpochSeconds":250,"expiresAtEpochSeconds":5000},
        {"taskId":"a","completedAtEpochSeconds":100,"expiresAtEpochSeconds":5000},
        {"taskId":"b","completedAtEpochSeconds":900,"expiresAtEpochSeconds":1000},
        {"taskId":"c","completedAtEpochSeconds":-5,"expiresAtEpochSeconds":5000}]})"));
    ASSERT_TRUE(receipts.has_value());
    // For a task listed twice the latest completion wins regardless of position: a keeps 250
    // although 100 follows it. The negative time of c is raised to 0.
    const auto latest = receipts->latestCompletions(1000);
    EXPECT_EQ(latest.value(QStringLiteral("a")), 250);
    EXPECT_FALSE(latest.contains(QStringLiteral("b"))); // expiry equal to now
    // The fallback of -1 separates a stored 0 from an absent task, which would otherwise both read
    // as 0.
    EXPECT_EQ(latest.value(QStringLiteral("c"), -1), 0);
    EXPECT_FALSE(json::decodeJson<VelmoraCompletionReceipts>(QByteArray(R"({"entries":[{"taskId":"a"}]})")).has_value());
}

TEST(SyncDocuments, CompletionReceiptsOfADocumentsBytes)
{
    const QByteArray document = R"({"entries":[{"taskId":"a","completedAtEpochSeconds":7,"expiresAtEpochSeconds":9}]})";
    const auto receipts = VelmoraCompletionReceipts::fromJsonData(document);
    ASSERT_TRUE(receipts.has_value());
    ASSERT_EQ(receipts->entries.size(), 1);
    EXPECT_EQ(receipts->entries[0].taskId, QStringLiteral("a"));
    // No bytes, empty bytes, an array at the top level and entries that aren't an array all give
    // no receipts.
    for (const std::optional<QByteArray>& bytes : {std::optional<QByteArray>(), std::optional<QByteArray>(""),
                                                   std::optional<QByteArray>("[]"), std::optional<QByteArray>("{\"entries\":1}")})
        EXPECT_FALSE(VelmoraCompletionReceipts::fromJsonData(bytes).has_value());
}

TEST(SyncDocuments, ChannelPrimesLateReadersAndEndsEveryReader)
{
    VelmoraSyncChannel channel;
    QList<QByteArray> first;
    QList<QByteArray> second;
    int ended = 0;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Makes a reader that collects snapshots in the given list and counts its end. A snapshot
    // without data is recorded as a dash, so it stays visible in the list.
    const auto subscriber = [&](QList<QByteArray>& into) {
        return VelmoraSyncChannel::Subscriber{[&into](const VelmoraSyncSnapshot& s) { into.append(s.data.value_or("-")); },
                                              [&](const VelmoraSyncChannelEnd& end) {
                                                  EXPECT_TRUE(end.cancelled);
                                                  ++ended;
                                              }};
    };
    channel.add(a, subscriber(first));
    channel.publish({QByteArray("1"), false});
    channel.publish({std::nullopt, true});
    // Joining after two publications delivers the latest one at once, inside add, even though that
    // snapshot holds no data.
    channel.add(b, subscriber(second));
    EXPECT_EQ(first, (QList<QByteArray>{"1", "-"}));
    EXPECT_EQ(second, (QList<QByteArray>{"-"})); // only the latest

    channel.remove(QUuid::createUuid()); // not registered: nothing changes
    EXPECT_EQ(channel.subscriberCount(), 2);
    // A removed reader gets neither further snapshots nor the end notice, so second stays at one
    // entry and the later finish reaches a alone.
    channel.remove(b);
    channel.publish({QByteArray("2"), false});
    EXPECT_EQ(second.size(), 1);
    EXPECT_EQ(ended, 0); // removal does not finish

    channel.finish({true, {}, std::nullopt});
    EXPECT_EQ(ended, 1);
    // Finishing also forgets the latest snapshot. That is why the third reader, added next, starts
    // out empty instead of being primed with 2.
    EXPECT_FALSE(channel.latest().has_value());
    QList<QByteArray> third;
    channel.add(QUuid::createUuid(), subscriber(third));
    EXPECT_TRUE(third.isEmpty());
    // The channel remains usable after finish: a reader added later receives what is published
    // from then on.
    channel.publish({QByteArray("3"), false});
    EXPECT_EQ(third, (QList<QByteArray>{"3"}));
}
