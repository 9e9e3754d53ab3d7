/*
 * Checks how reset markers are derived from an optional reset signal and an optional credits
 * snapshot at a given time, then how they are filtered, written as JSON, read back and hashed.
 * Times are passed in as plain epoch seconds and no clock is read, which lets the rows sit exactly
 * on a limit or at the ends of the 64-bit range. The helpers build the two input snapshots with
 * fixed source fields, so a row states only what affects the markers.
 */
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/codex_usage_reset_markers.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {


// Source name and address are fixed fillers; the availability, the fetch time and the
// announcements are what the rows vary.
CodexResetSignalSnapshot signalWith(CodexResetSignalAvailability availability, std::int64_t fetchedAt,
                                    QList<CodexResetAnnouncement> announcements)
{
    CodexResetSignalSnapshot s;
    s.announcements = std::move(announcements);
    s.fetchedAtEpochSeconds = fetchedAt;
    s.availability = availability;
    s.sourceName = QStringLiteral("Feed");
    s.sourceURL = QStringLiteral("https://example.com");
    return s;
}

// The id is made from the announcement time, so announcements with different times in one signal
// also have different ids.
CodexResetAnnouncement announced(std::int64_t at, std::optional<std::int64_t> scheduledFor,
                                 std::optional<CodexResetType> type)
{
    return {.id = QString::number(at),
            .sourceURL = QStringLiteral("https://example.com/p"),
            .text = QStringLiteral("t"),
            .announcedAtEpochSeconds = at,
            .scheduledForEpochSeconds = scheduledFor,
            .resetType = type};
}

// The count is passed separately and not taken from the number of expiries, so a test can give
// rows without a count, or a count that differs from the rows.
CodexResetCreditsSnapshot creditsExpiringAt(CodexResetCreditsAvailability availability,
                                            std::optional<std::int64_t> count, const QList<std::int64_t>& expiries)
{
    QList<CodexResetCredit> rows;
    for (const auto e : expiries) {
        CodexResetCredit c;
        c.expiresAtEpochSeconds = e;
        rows << c;
    }
    // Order and duplicates of the expiries are kept as given; sorting and removing repeats is left
    // to the code under test.
    CodexResetCreditsSnapshot s;
    s.availableCount = count;
    s.credits = rows;
    s.availability = availability;
    s.source = QStringLiteral("Codex");
    return s;
}

std::string encoded(const CodexUsageResetMarkers& markers) { return json::encodeJson(markers)->toStdString(); }

} // namespace

// With neither input the three optional times are left out of the JSON, while the list is still
// written, as an empty array. JsonForms shows why that matters: a text without the list cannot be
// read.
TEST(CodexUsageResetMarkers, NothingKnownIsTheEmptyList)
{
    const auto markers = CodexUsageResetMarkers::make(std::nullopt, std::nullopt, 1000);
    EXPECT_EQ(markers, CodexUsageResetMarkers{});
    EXPECT_EQ(encoded(markers), R"({"creditExpiryEpochSeconds":[]})");
}

// A fresh signal counts for 600 seconds after its fetch, both ends included: fetched at 1000 it
// still counts at 1500 and no longer at 1601, and the last row sits exactly on the limit. The type
// selects the field, regular for the expected reset and banked for the banked one, and an unknown
// type sets neither. Only the latest announcement is looked at, so one without a time is not
// replaced by the older one that has 5000. Near the top of the range, kMax - 10 plus 600 stops at
// kMax instead of overflowing.
TEST(CodexUsageResetMarkers, AnnouncedTimesFromTheSignal)
{
    using Av = CodexResetSignalAvailability;
    using T = CodexResetType;
    struct Case {
        const char* name;
        CodexResetSignalSnapshot signal;
        std::int64_t now;
        std::optional<std::int64_t> expected;
        std::optional<std::int64_t> banked;
        std::optional<std::int64_t> freshUntil;
    };
    const Case cases[] = {
        {"banked", signalWith(Av::fresh, 1000, {announced(900, 5000, T::banked)}), 1500, std::nullopt, 5000, 1600},
        {"banked too old", signalWith(Av::fresh, 1000, {announced(900, 5000, T::banked)}), 1601, std::nullopt,
         std::nullopt, std::nullopt},
        {"regular", signalWith(Av::fresh, 1000, {announced(900, 5000, T::regular)}), 1000, 5000, std::nullopt, 1600},
        {"unknown kind", signalWith(Av::fresh, 1000, {announced(900, 5000, std::nullopt)}), 1000, std::nullopt,
         std::nullopt, std::nullopt},
        {"stale signal", signalWith(Av::stale, 1000, {announced(900, 5000, T::regular)}), 1000, std::nullopt,
         std::nullopt, std::nullopt},
        {"latest without time", signalWith(Av::fresh, 1000, {announced(800, 5000, T::regular), announced(900, std::nullopt, T::regular)}),
         1000, std::nullopt, std::nullopt, std::nullopt},
        {"fresh until saturates", signalWith(Av::fresh, kMax - 10, {announced(0, kMax, T::regular)}), 0, kMax,
         std::nullopt, kMax},
        {"fetched at the start of time", signalWith(Av::fresh, kMin, {announced(0, kMax, T::banked)}), kMin + 600,
         std::nullopt, kMax, kMin + 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto markers = CodexUsageResetMarkers::make(c.signal, std::nullopt, c.now);
        EXPECT_EQ(markers.expectedResetEpochSeconds, c.expected);
        EXPECT_EQ(markers.bankedResetEpochSeconds, c.banked);
        EXPECT_EQ(markers.signalFreshUntilEpochSeconds, c.freshUntil);
        // No credits snapshot is passed, so the signal alone must not produce expiries.
        EXPECT_TRUE(markers.creditExpiryEpochSeconds.isEmpty());
    }
}

// Expiries that lie before the given time are dropped, repeats are merged, and the earliest 32 are
// kept in ascending order. The input holds 1010 to 1400 in steps of 10, each twice, plus 900 and
// kMax. That leaves 41 distinct future times, of which 1010 to 1320 survive. The available count
// of 5 does not shorten the list.
TEST(CodexUsageResetMarkers, CreditExpiriesAreTheEarliestDistinct32)
{
    QList<std::int64_t> expiries;
    for (std::int64_t i = 40; i >= 1; --i)
        expiries << 1000 + i * 10 << 1000 + i * 10; // every time twice, descending
    expiries << 900 << kMax;
    const auto markers = CodexUsageResetMarkers::make(
        std::nullopt, creditsExpiringAt(CodexResetCreditsAvailability::current, 5, expiries), 1000);
    // ASSERT rather than EXPECT, because the loop below indexes 32 entries and must not run on a
    // shorter list.
    ASSERT_EQ(markers.creditExpiryEpochSeconds.size(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(markers.creditExpiryEpochSeconds[i], 1000 + (i + 1) * 10);

    const auto stale = CodexUsageResetMarkers::make(
        std::nullopt, creditsExpiringAt(CodexResetCreditsAvailability::stale, 5, {2000, 3000}), 1000);
    EXPECT_TRUE(stale.creditExpiryEpochSeconds.isEmpty());
    // The count has to be present: without it the expiries are ignored, even though the snapshot
    // is current.
    const auto noCount = CodexUsageResetMarkers::make(
        std::nullopt, creditsExpiringAt(CodexResetCreditsAvailability::current, std::nullopt, {2000}), 1000);
    EXPECT_TRUE(noCount.creditExpiryEpochSeconds.isEmpty());
}

// The comparison is strict, so a time equal to the argument is left out: asking for 100 starts at
// 200. With kMax nothing can be later and the result is empty.
TEST(CodexUsageResetMarkers, CreditExpiriesAfterATime)
{
    CodexUsageResetMarkers markers;
    markers.creditExpiryEpochSeconds = {kMin, 100, 200, kMax};
    EXPECT_EQ(markers.creditExpiries(100), (QList<std::int64_t>{200, kMax}));
    EXPECT_EQ(markers.creditExpiries(kMin), (QList<std::int64_t>{100, 200, kMax}));
    EXPECT_TRUE(markers.creditExpiries(kMax).isEmpty());
}

TEST(CodexUsageResetMarkers, JsonForms)
{
    // Uses both ends of the 64-bit range, because a detour through double could not keep all the
    // digits of 9223372036854775807.
    const CodexUsageResetMarkers full{kMax, kMin, 0, {1, 2}};
    const std::string text = encoded(full);
    EXPECT_EQ(text, "{\"expectedResetEpochSeconds\":9223372036854775807,\"bankedResetEpochSeconds\":"
                    "-9223372036854775808,\"signalFreshUntilEpochSeconds\":0,\"creditExpiryEpochSeconds\":[1,2]}");
    EXPECT_EQ(json::decodeJson<CodexUsageResetMarkers>(QByteArray::fromStdString(text)).value(), full);

    // A null time is read like a missing one, and the unknown key "extra" is skipped.
    const auto lenient = json::decodeJson<CodexUsageResetMarkers>(
        R"({"expectedResetEpochSeconds":null,"creditExpiryEpochSeconds":[5],"extra":true})");
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(*lenient, (CodexUsageResetMarkers{std::nullopt, std::nullopt, std::nullopt, {5}}));

    struct Failure {
        const char* json;
        json::DecodingError::Kind kind;
        const char* path;
    };
    // The list is the one required key, and its absence and its null are reported as different
    // kinds. The path includes the index of the bad element. 1e30 is a number, so its type is
    // accepted, but it does not fit 64 bits and is reported as corrupted data.
    const Failure failures[] = {
        {R"({"expectedResetEpochSeconds":5})", json::DecodingError::Kind::keyNotFound, "creditExpiryEpochSeconds"},
        {R"({"creditExpiryEpochSeconds":null})", json::DecodingError::Kind::valueNotFound, "creditExpiryEpochSeconds"},
        {R"({"creditExpiryEpochSeconds":[1,"2"]})", json::DecodingError::Kind::typeMismatch,
         "creditExpiryEpochSeconds[1]"},
        {R"({"creditExpiryEpochSeconds":[],"bankedResetEpochSeconds":1e30})", json::DecodingError::Kind::dataCorrupted,
         "bankedResetEpochSeconds"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.json);
        const auto result = json::decodeJson<CodexUsageResetMarkers>(QByteArray(f.json));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), f.kind);
        EXPECT_EQ(result.error().path(), QString::fromLatin1(f.path));
    }
}

// Each variant differs from the base in one field. The value 10 is reused for the other two times,
// so a hash that ignored which field holds it would fail. {2, 1} checks that the order of the
// expiries counts, and {1} that their number does.
TEST(CodexUsageResetMarkers, HashCoversEveryField)
{
    const CodexUsageResetMarkers base{10, std::nullopt, std::nullopt, {1, 2}};
    QList<CodexUsageResetMarkers> variants;
    auto v = base;
    v.expectedResetEpochSeconds.reset();
    variants << v;
    v = base;
    v.bankedResetEpochSeconds = 10;
    variants << v;
    v = base;
    v.signalFreshUntilEpochSeconds = 10;
    variants << v;
    v = base;
    v.creditExpiryEpochSeconds = {2, 1};
    variants << v;
    v = base;
    v.creditExpiryEpochSeconds = {1};
    variants << v;
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        // Both sides need the same seed, since qHash may give different results for equal values
        // under different seeds.
        EXPECT_NE(qHash(variant, 11), qHash(base, 11));
    }
    EXPECT_EQ(qHash(base, 11), qHash(CodexUsageResetMarkers(base), 11));
}
