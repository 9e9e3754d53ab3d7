/*
 * Each row of one table states what a surface identifier must give: its raw text, the identifier
 * it resolves to in the catalog, and whether it has an entry of its own and a live form. The row
 * is then run through parsing, printing, hashing and JSON in both directions, which pins the raw
 * text as the stored form. A second test hands near misses to the parser and the JSON decoder,
 * which must refuse them.
 */
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QSet>

using namespace velmora;

TEST(VelmoraSurfaceID, CasesRawTextsAndCatalogFacts)
{
    using S = VelmoraSurfaceID;
    // catalogID differs from id just where hasEntry is false: chatTimes resolves to activeAgents,
    // and sevenDayAllowance to dailyBudget.
    struct Row {
        S id;
        const char* raw;
        S catalogID;
        bool hasEntry;
        bool live;
    };
    // The order of the rows counts, since they are compared with allCases() index by index.
    const Row rows[] = {
        {S::weeklyUsage, "weekly-usage", S::weeklyUsage, true, true},
        {S::activeAgents, "active-agents", S::activeAgents, true, true},
        {S::beacon, "beacon", S::beacon, true, true},
        {S::beaconTimes, "beacon-times", S::beaconTimes, true, true},
        {S::chatTimes, "chat-times", S::activeAgents, false, false},
        {S::paceCompare, "pace-compare", S::paceCompare, true, true},
        {S::runway, "runway", S::runway, true, true},
        {S::resetProjection, "reset-projection", S::resetProjection, true, true},
        {S::orbitBudget, "orbit-budget", S::orbitBudget, true, true},
        {S::rationGrid, "ration-grid", S::rationGrid, true, true},
        {S::dailyBudget, "daily-budget", S::dailyBudget, true, true},
        {S::sevenDayAllowance, "7-day-allowance", S::dailyBudget, false, false},
        {S::billingHeatmap, "billing-heatmap", S::billingHeatmap, true, true},
        {S::chatRecency, "chat-recency", S::chatRecency, true, true},
        {S::resetSignal, "reset-signal", S::resetSignal, true, false},
        {S::resetCredits, "reset-credits", S::resetCredits, true, false},
        {S::resetCreditExpiry, "reset-credit-expiry", S::resetCreditExpiry, true, false},
        {S::raceToReset, "race-to-reset", S::raceToReset, true, false},
        {S::workValue, "work-value", S::workValue, true, false},
        {S::resetGuidance, "reset-guidance", S::resetGuidance, true, false},
    };
    // Stops the test on a mismatch, because the loop below indexes allCases() by row number and
    // would run past the end of a shorter list.
    ASSERT_EQ(velmora_surface_id::allCases().size(), qsizetype(std::size(rows)));
    QSet<size_t> hashes;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(velmora_surface_id::allCases()[qsizetype(i)], r.id);
        EXPECT_EQ(rawValue(r.id), QLatin1String(r.raw));
        EXPECT_EQ(velmora_surface_id::fromRawValue(QString::fromLatin1(r.raw)), r.id);
        EXPECT_EQ(velmora_surface_id::catalogIdentifier(r.id), r.catalogID);
        EXPECT_EQ(velmora_surface_id::hasCatalogEntry(r.id), r.hasEntry);
        EXPECT_EQ(velmora_surface_id::supportsDynamicIsland(r.id), r.live);
        EXPECT_EQ(velmora_surface_id::supportsLockScreenLiveActivity(r.id), r.live);
        // An identifier hashes as its raw text does under the same seed.
        EXPECT_EQ(qHash(r.id, 3), qHash(QString::fromLatin1(r.raw), 3));
        hashes.insert(qHash(r.id, 3));
        EXPECT_EQ(json::encodeJson(r.id).value(), QByteArray("\"") + r.raw + "\"");
        EXPECT_EQ(json::decodeJson<VelmoraSurfaceID>(QByteArray("\"") + r.raw + "\"").value(), r.id);
    }
    // A collision between two of the twenty rows would leave fewer entries in the set.
    EXPECT_EQ(hashes.size(), qsizetype(std::size(rows)));
}

TEST(VelmoraSurfaceID, OnlyExactRawTextsParse)
{
    // Neither case nor surrounding space is forgiven, and the enumerator names are not accepted in
    // place of the raw texts.
    for (const char16_t* text : {u"weeklyUsage", u"Weekly-Usage", u"chatTimes", u"sevenDayAllowance", u"7-Day-Allowance",
                                 u"CHAT-TIMES", u"", u" beacon", u"beacon "})
        EXPECT_FALSE(velmora_surface_id::fromRawValue(text).has_value()) << QString::fromUtf16(text).toStdString();
    // A well-formed JSON string with an unknown text counts as corrupt data; the bare number
    // further down must fail too.
    const auto bad = json::decodeJson<VelmoraSurfaceID>("\"weeklyUsage\"");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), json::DecodingError::Kind::dataCorrupted);
    EXPECT_FALSE(json::decodeJson<VelmoraSurfaceID>("1").has_value());
}
