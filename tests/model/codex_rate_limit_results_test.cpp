/*
 * Checks how the two results of the Codex app-server, one with rate limits and one with account
 * usage, become a usage snapshot and a reset-credits snapshot. Builders in the unnamed namespace
 * write small pieces of JSON; usage() and credits() parse the text and pass it to the readers
 * together with the fixed batch time kResultsNow, so expected fractions, day offsets and
 * timestamps are constants. The readers take pointers, and a null pointer stands for a result that
 * did not arrive. The table tests stream the row's name or value into the failure text, which is
 * the only way to tell which row of a loop failed. No test changes shared state, so their order
 * does not matter.
 */
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QString>

#include <optional>

using namespace velmora;

namespace {

// 2024-05-20T12:00:00Z.
constexpr std::int64_t kResultsNow = 1'716'206'400;
// Start of the UTC day that contains kResultsNow, 43200 seconds before it. DailyTokenHistory uses
// this moment and the second before it as batch times, to pin where the day offsets change.
constexpr std::int64_t kToday = 1'716'163'200; // 2024-05-20T00:00:00Z

// Malformed test JSON is reported here with its text and then replaced by a JSON null, so the
// caller carries on and may report follow-up failures. EXPECT is used because an ASSERT contains a
// bare return, which does not compile in a function that returns a value.
boost::json::value parsed(const QByteArray& text)
{
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text.constData();
    return value ? *value : boost::json::value();
}

// An empty byte array means "this result did not arrive" and reaches the reader as a null pointer.
// That differs from the text "null", which is not empty and arrives as a pointer to a JSON null.
// Tests that care only about rate limits leave out the second argument.
CodexUsageSnapshot usage(const QByteArray& rateLimits, const QByteArray& accountUsage = {})
{
    // The parsed values live in named locals because the reader receives their addresses; both
    // have to outlive the call below. The optional is what lets "absent" be told apart from a
    // parsed value of whatever kind.
    const std::optional<boost::json::value> limits =
        rateLimits.isEmpty() ? std::nullopt : std::optional(parsed(rateLimits));
    const std::optional<boost::json::value> daily =
        accountUsage.isEmpty() ? std::nullopt : std::optional(parsed(accountUsage));
    return codex_usage_snapshot::fromAppServerResults(limits ? &*limits : nullptr, daily ? &*daily : nullptr, kResultsNow);
}

// Counterpart of usage() for the reset-credits reader. It takes the same kind of rate-limit text,
// so one literal can be fed to both readers, as RealisticResults does.
CodexResetCreditsSnapshot credits(const QByteArray& rateLimits)
{
    if (rateLimits.isEmpty())
        return codex_reset_credits_snapshot::fromAppServerResult(nullptr, kResultsNow);
    // Named rather than passed as a temporary, since the reader wants an address.
    const boost::json::value value = parsed(rateLimits);
    return codex_reset_credits_snapshot::fromAppServerResult(&value, kResultsNow);
}

// Writes one window as the server would. The numbers are not checked here, so a row can ask for a
// negative percentage, a duration of 0 or a reset in the past. Odd types such as text or booleans
// need a hand-written literal instead.
QByteArray windowJson(double usedPercent, std::int64_t minutes, std::int64_t resetsAt)
{
    // Plain %1 placeholders format numbers in the C locale, so a fraction gets a dot whatever the
    // user's locale is; %L1 could write a comma and break the JSON. Each arg() call fills the
    // lowest-numbered marker left, so the calls must stay in this order.
    return QStringLiteral(R"({"usedPercent":%1,"windowDurationMins":%2,"resetsAt":%3})")
        .arg(usedPercent)
        .arg(minutes)
        .arg(resetsAt)
        .toUtf8();
}

// Both arguments are raw JSON and are pasted in unchecked, which lets a test pass "null", a quoted
// string or a list where a window belongs. By default the secondary member is present with the
// value null, not left out.
QByteArray rateLimits(const QByteArray& primary, const QByteArray& secondary = "null")
{
    return R"({"rateLimits":{"primary":)" + primary + R"(,"secondary":)" + secondary + "}}";
}

// Expected values are fractions from 0 to 1, not the percentages of the input: a usedPercent of 42
// is expected as 0.42. The reset stays in epoch seconds and the duration in minutes.
CodexUsageWindow expectedWindow(CodexUsageHorizon horizon, double used, double elapsed, std::int64_t reset,
                                std::int64_t minutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = elapsed;
    w.resetAtEpochSeconds = reset;
    w.durationMinutes = minutes;
    return w;
}

} // namespace

// What a signed-in Plus account reports: a five-hour and a weekly window, the per-limit view with
// the same "codex" entry and a Spark model limit, reset credits and 35 days of token volume.
TEST(CodexRateLimitResultsTest, RealisticResults)
{
    // The "codex" entry under rateLimitsByLimitId repeats the five-hour window of rateLimits. It
    // must produce neither a second window nor a limit group; only the other entry may become a
    // group. The credits reader later reads the rateLimitResetCredits member of this same text.
    const QByteArray rateLimitsResult = R"({
      "rateLimits": {
        "limitId": "codex", "limitName": null,
        "primary": {"usedPercent": 42, "windowDurationMins": 300, "resetsAt": 1716213600},
        "secondary": {"usedPercent": 17.5, "windowDurationMins": 10080, "resetsAt": 1716595200},
        "credits": null, "planType": "plus"
      },
      "rateLimitsByLimitId": {
        "codex": {"limitId": "codex", "primary": {"usedPercent": 42, "windowDurationMins": 300, "resetsAt": 1716213600}},
        "codex_bengalfox": {
          "limitId": "codex_bengalfox", "limitName": "GPT-5.3-Codex-Spark",
          "primary": {"usedPercent": 3, "windowDurationMins": 300, "resetsAt": 1716210000},
          "secondary": {"usedPercent": 1, "windowDurationMins": 10080, "resetsAt": 1716595200}
        }
      },
      "rateLimitResetCredits": {
        "available": 2,
        "credits": [
          {"resetType": "codexRateLimits", "status": "available", "grantedAt": 1715000000, "expiresAt": 1717592000},
          {"resetType": "codexRateLimits", "status": "available", "grantedAt": 1716000000, "expiresAt": null}
        ]
      }
    })";
    // The last bucket carries an extra cachedTokens member, which must not disturb the reading or
    // show up in the token count.
    const QByteArray accountUsageResult = R"({
      "dailyUsageBuckets": [
        {"startDate": "2024-05-18", "tokens": 250000},
        {"startDate": "2024-05-19", "tokens": 1000000},
        {"startDate": "2024-05-20", "tokens": 500000, "cachedTokens": 12}
      ]
    })";

    const auto s = usage(rateLimitsResult, accountUsageResult);
    // The weekly window starts at 1716595200 - 604800 = 1715990400. The batch time lies 216000
    // seconds after that, so the elapsed part is 216000 / 604800, about 0.357. The expectation is
    // left as a division because that number has no exact short decimal form.
    const QList<CodexUsageWindow> windows = {
        // Resets two hours after the batch, so three of its five hours have passed.
        expectedWindow(CodexUsageHorizon::fiveHour, 0.42, 0.6, 1716213600, 300),
        expectedWindow(CodexUsageHorizon::week, 0.175, (kResultsNow - (1716595200 - 604800)) / 604800.0, 1716595200, 10080),
    };
    EXPECT_EQ(s.windows, windows);
    // The extra parentheses around the expected list are needed: the preprocessor does not treat
    // braces as grouping, so without them each comma in the list would start a new macro argument.
    // The same holds for the other braced lists and structs in this test.
    EXPECT_EQ(s.allowanceWindows, (QList<CodexUsageLimitWindow>{{CodexUsageHorizon::fiveHour, 0.42},
                                                                {CodexUsageHorizon::week, 0.175}}));
    // An ASSERT, because the next lines index element 0 and would read past the end of an empty
    // list if the test went on.
    ASSERT_EQ(s.rateLimitGroups.size(), 1);
    EXPECT_EQ(s.rateLimitGroups[0].limitID, u"codex_bengalfox");
    EXPECT_EQ(s.rateLimitGroups[0].displayName, u"GPT-5.3-Codex-Spark");
    EXPECT_EQ(s.rateLimitGroups[0].windows, (QList<CodexUsageLimitWindow>{{CodexUsageHorizon::fiveHour, 0.03},
                                                                          {CodexUsageHorizon::week, 0.01}}));
    // Each day's fraction is its tokens divided by those of the busiest day. Here the peak is
    // 1000000 on the 19th, so 250000 gives 0.25 and 500000 gives 0.5. Offsets count days back from
    // the batch day, with 0 for the batch day itself.
    ASSERT_EQ(s.billingDays.size(), 3);
    EXPECT_EQ(s.billingDays[0], (CodexUsageDay{-2, 0.25, std::nullopt, 250000}));
    EXPECT_EQ(s.billingDays[1], (CodexUsageDay{-1, 1.0, std::nullopt, 1000000}));
    EXPECT_EQ(s.billingDays[2], (CodexUsageDay{0, 0.5, std::nullopt, 500000}));
    EXPECT_EQ(s.generatedAtEpochSeconds, kResultsNow);
    EXPECT_FALSE(s.isSample);
    EXPECT_EQ(s.availability, CodexUsageAvailability::current);
    EXPECT_EQ(s.source, u"Codex account");
    // With main windows present there is nothing to explain, so the message stays unset;
    // GroupWithoutMainWindows covers the case in which it is filled.
    EXPECT_FALSE(s.message);
    EXPECT_TRUE(s.quotaWindows.isEmpty());
    EXPECT_FALSE(s.workValue);
    EXPECT_FALSE(s.activityQuotaLabelsCompacted);

    // The count of 2 matches the two listed rows, which is why no message is expected. A null
    // expiresAt becomes an absent expiry, and the title and description stay absent.
    const auto c = credits(rateLimitsResult);
    EXPECT_EQ(c.availability, CodexResetCreditsAvailability::current);
    EXPECT_EQ(c.availableCount, 2);
    ASSERT_TRUE(c.credits);
    EXPECT_EQ(*c.credits, (QList<CodexResetCredit>{{1715000000, 1717592000, std::nullopt, std::nullopt},
                                                   {1716000000, std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(c.generatedAtEpochSeconds, kResultsNow);
    EXPECT_EQ(c.source, u"Codex");
    EXPECT_FALSE(c.message);
}

TEST(CodexRateLimitResultsTest, WindowClassification)
{
    // Durations are sorted into bands, and the rows test both sides of each edge: 240 to 360
    // minutes is fiveHour, 1200 to 1800 today, 8640 to 20160 week and 36000 to 50000 month, with
    // both ends included. What falls between or outside the bands, including 0 and negative
    // values, has no horizon, and the window is dropped instead of being rounded to the nearest
    // band.
    const struct {
        std::int64_t minutes;
        std::optional<CodexUsageHorizon> horizon;
    } rows[] = {
        {239, std::nullopt}, {240, CodexUsageHorizon::fiveHour}, {300, CodexUsageHorizon::fiveHour},
        {360, CodexUsageHorizon::fiveHour}, {361, std::nullopt}, {1199, std::nullopt},
        {1200, CodexUsageHorizon::today}, {1440, CodexUsageHorizon::today}, {1800, CodexUsageHorizon::today},
        {1801, std::nullopt}, {8639, std::nullopt}, {8640, CodexUsageHorizon::week},
        {10080, CodexUsageHorizon::week}, {20160, CodexUsageHorizon::week}, {20161, std::nullopt},
        {35999, std::nullopt}, {36000, CodexUsageHorizon::month}, {43200, CodexUsageHorizon::month},
        {50000, CodexUsageHorizon::month}, {50001, std::nullopt}, {0, std::nullopt}, {-300, std::nullopt},
        {60, std::nullopt},
    };
    for (const auto& row : rows) {
        // Only the duration changes from row to row; usage and reset time are valid throughout, so
        // a missing window can be put down to its length.
        const auto s = usage(rateLimits(windowJson(10, row.minutes, kResultsNow + 60)));
        if (!row.horizon) {
            EXPECT_TRUE(s.windows.isEmpty()) << row.minutes;
            // This window was the only content of the result, so dropping it leaves nothing to
            // show and the whole snapshot turns unavailable.
            EXPECT_EQ(s.availability, CodexUsageAvailability::unavailable) << row.minutes;
            continue;
        }
        ASSERT_EQ(s.windows.size(), 1) << row.minutes;
        EXPECT_EQ(s.windows[0].horizon, *row.horizon) << row.minutes;
        // The reported duration is kept as it came: a 240-minute window is classed as fiveHour but
        // still says 240, not 300.
        EXPECT_EQ(s.windows[0].durationMinutes, row.minutes);
    }
}

TEST(CodexRateLimitResultsTest, WindowValues)
{
    // All rows use 300 minutes, or 18000 seconds, so a reset 9000 seconds ahead gives an elapsed
    // fraction of 0.5. A reset 18001 seconds ahead puts the start one second after now and clamps
    // to 0.0, while one second past the reset clamps to 1.0. Truncation matters for 300.9 minutes:
    // untruncated, that would be 18054 seconds and about 0.5015. For the smallest 64-bit reset,
    // the start time 18000 seconds earlier does not fit in 64 bits, and the window is dropped
    // rather than clamped.
    const struct {
        const char* name;
        QByteArray window;
        std::optional<double> used;
        std::optional<double> elapsed;
    } rows[] = {
        {"percent to fraction", windowJson(25, 300, kResultsNow + 9000), 0.25, 0.5},
        {"used above 100", windowJson(150, 300, kResultsNow + 9000), 1.0, 0.5},
        {"used below 0", windowJson(-5, 300, kResultsNow + 9000), 0.0, 0.5},
        {"starts after now", windowJson(10, 300, kResultsNow + 18001), 0.1, 0.0},
        {"reset passed", windowJson(10, 300, kResultsNow - 1), 0.1, 1.0},
        {"boolean percent counts as 1", R"({"usedPercent":true,"windowDurationMins":300,"resetsAt":1716215400})", 0.01,
         0.5},
        {"fractional minutes are truncated", R"({"usedPercent":10,"windowDurationMins":300.9,"resetsAt":1716215400})",
         0.1, 0.5},
        {"reset as a float", R"({"usedPercent":10,"windowDurationMins":300,"resetsAt":1716215400.7})", 0.1, 0.5},
        {"percent as text", R"({"usedPercent":"10","windowDurationMins":300,"resetsAt":1716215400})", std::nullopt,
         std::nullopt},
        {"missing reset", R"({"usedPercent":10,"windowDurationMins":300})", std::nullopt, std::nullopt},
        {"null minutes", R"({"usedPercent":10,"windowDurationMins":null,"resetsAt":1716215400})", std::nullopt,
         std::nullopt},
        {"window is a list", R"([10,300,1716215400])", std::nullopt, std::nullopt},
        {"reset beyond 64 bits", R"({"usedPercent":10,"windowDurationMins":300,"resetsAt":18446744073709551615})",
         std::nullopt, std::nullopt},
        {"reset far in the past", R"({"usedPercent":10,"windowDurationMins":300,"resetsAt":-9223372036854775808})",
         std::nullopt, std::nullopt},
        {"reset as a huge float", R"({"usedPercent":10,"windowDurationMins":300,"resetsAt":1e300})", std::nullopt,
         std::nullopt},
        {"percent of 1e308", R"({"usedPercent":1e308,"windowDurationMins":300,"resetsAt":1716215400})", 1.0, 0.5},
    };
    // In this table, used and elapsed are either both set or both empty. The loop tests only used
    // before it dereferences elapsed, so a new row has to keep to that.
    for (const auto& row : rows) {
        const auto s = usage(rateLimits(row.window));
        if (!row.used) {
            EXPECT_TRUE(s.windows.isEmpty()) << row.name;
            continue;
        }
        ASSERT_EQ(s.windows.size(), 1) << row.name;
        // Compares to within a few units in the last place, as the fractions come out of
        // floating-point division.
        EXPECT_DOUBLE_EQ(s.windows[0].usedFraction, *row.used) << row.name;
        EXPECT_DOUBLE_EQ(s.windows[0].observedElapsedFraction, *row.elapsed) << row.name;
    }
}

TEST(CodexRateLimitResultsTest, WindowsOfASet)
{
    const QByteArray five = windowJson(10, 300, kResultsNow + 60);
    // At 240 minutes this window differs in length from the 300-minute one but falls in the same
    // fiveHour band. That makes it a duplicate by horizon, not by duration.
    const QByteArray fiveAgain = windowJson(90, 240, kResultsNow + 60);
    const QByteArray week = windowJson(20, 10080, kResultsNow + 60);
    // Windows come out in key order, primary before secondary, and are not sorted by length. The
    // "codex" entry is a fallback for when rateLimits is missing or is not an object. An object
    // there blocks the fallback even if it yields nothing: its 60-minute window fits no band, and
    // the usable weekly window of the codex entry is still ignored.
    const struct {
        const char* name;
        QByteArray result;
        QList<CodexUsageHorizon> horizons;
        QList<double> used;
    } rows[] = {
        {"primary then secondary", rateLimits(five, week), {CodexUsageHorizon::fiveHour, CodexUsageHorizon::week},
         {0.1, 0.2}},
        {"secondary first in horizon order is kept in key order", rateLimits(week, five),
         {CodexUsageHorizon::week, CodexUsageHorizon::fiveHour}, {0.2, 0.1}},
        {"same horizon twice: the primary wins", rateLimits(five, fiveAgain), {CodexUsageHorizon::fiveHour}, {0.1}},
        {"secondary alone", rateLimits("null", week), {CodexUsageHorizon::week}, {0.2}},
        {"unreadable primary", rateLimits(R"("broken")", week), {CodexUsageHorizon::week}, {0.2}},
        {"main windows from the codex entry",
         R"({"rateLimitsByLimitId":{"codex":{"primary":)" + week + "}}}",
         {CodexUsageHorizon::week},
         {0.2}},
        {"rateLimits wins even when it yields nothing",
         R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":60,"resetsAt":1}},"rateLimitsByLimitId":{"codex":{"primary":)"
             + week + "}}}",
         {},
         {}},
        {"rateLimits that is not an object falls back to the codex entry",
         R"({"rateLimits":[],"rateLimitsByLimitId":{"codex":{"primary":)" + week + "}}}",
         {CodexUsageHorizon::week},
         {0.2}},
    };
    for (const auto& row : rows) {
        const auto s = usage(row.result);
        // The two fields are gathered into lists so that number, order and content of the windows
        // are checked by one comparison each.
        QList<CodexUsageHorizon> horizons;
        QList<double> used;
        for (const auto& w : s.windows) {
            horizons << w.horizon;
            used << w.usedFraction;
        }
        EXPECT_EQ(horizons, row.horizons) << row.name;
        // List equality is exact here, without tolerance. It holds because 10 / 100 and 20 / 100
        // round to the same doubles as the literals 0.1 and 0.2.
        EXPECT_EQ(used, row.used) << row.name;
        // allowanceWindows has to keep one entry for each main window, also when both lists are
        // empty.
        EXPECT_EQ(s.allowanceWindows.size(), s.windows.size()) << row.name;
    }
}

TEST(CodexRateLimitResultsTest, SparkLimitGroup)
{
    const QByteArray w = windowJson(30, 300, kResultsNow + 60);
    // The members text is placed directly before "primary", so it must be empty or end with a
    // comma. An entry made with "" has neither an id nor a name, and the key has to supply the
    // limit id.
    const auto entry = [&](const char* members) { return QByteArray("{") + members + R"("primary":)" + w + "}"; };
    // An entry qualifies if its key, id or name contains "spark" or its id contains "bengalfox",
    // in upper or lower case. Candidates are tried in code point order of their keys, not in input
    // order, so "Spark" (S is 0x53) comes before "spark" (s is 0x73). The id is trimmed and then
    // cut to 32 characters: "spark-" takes 6 and leaves room for 26 digits. A flag emoji consists
    // of two code points but counts as one character.
    const struct {
        const char* name;
        QByteArray byLimitId;
        std::optional<QString> limitID;
        std::optional<QString> displayName;
    } rows[] = {
        {"key names spark", R"({"gpt_spark":)" + entry("") + "}", QStringLiteral("gpt_spark"), std::nullopt},
        {"name names Spark in any case", R"({"x1":)" + entry(R"("limitName":"SPARK preview",)") + "}",
         QStringLiteral("x1"), QStringLiteral("SPARK preview")},
        {"bengalfox", R"({"m":)" + entry(R"("limitId":"BengalFox-2",)") + "}", QStringLiteral("BengalFox-2"),
         std::nullopt},
        {"neither word", R"({"gpt5":)" + entry(R"("limitName":"GPT-5",)") + "}", std::nullopt, std::nullopt},
        {"the codex entry is never a group", R"({"codex":)" + entry(R"("limitName":"spark",)") + "}", std::nullopt,
         std::nullopt},
        {"first key in order wins", R"({"spark_b":)" + entry("") + R"(,"spark_a":)" + entry("") + "}",
         QStringLiteral("spark_a"), std::nullopt},
        {"code points order capitals first", R"({"spark":)" + entry("") + R"(,"Spark":)" + entry("") + "}",
         QStringLiteral("Spark"), std::nullopt},
        {"limit id cut to 32 characters",
         R"({"k":)" + entry(R"("limitId":"  spark-0123456789012345678901234567890123456789  ",)") + "}",
         QStringLiteral("spark-01234567890123456789012345"), std::nullopt},
        {"blank limit id falls back to the key", R"({"spark7":)" + entry(R"("limitId":"   ",)") + "}",
         QStringLiteral("spark7"), std::nullopt},
        {"blank key and no id is skipped", R"({"  ":)" + entry(R"("limitName":"spark",)") + "}", std::nullopt,
         std::nullopt},
        {"blank name is none", R"({"spark":)" + entry(R"("limitName":" \n ",)") + "}", QStringLiteral("spark"),
         std::nullopt},
        {"name not a text", R"({"spark":)" + entry(R"("limitName":5,)") + "}", QStringLiteral("spark"), std::nullopt},
        {"entry without windows is skipped, the next one counts",
         R"({"spark_a":{"primary":null},"spark_b":)" + entry("") + "}", QStringLiteral("spark_b"), std::nullopt},
        {"entry that is not an object is skipped", R"({"spark_a":[],"spark_b":)" + entry("") + "}",
         QStringLiteral("spark_b"), std::nullopt},
        {"grapheme clusters are not split",
         R"({"k":)" + entry(R"("limitId":"spark-🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪",)") + "}",
         QStringLiteral("spark-🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪"), std::nullopt},
    };
    for (const auto& row : rows) {
        // These results have no rateLimits member, and apart from the row with the codex entry
        // they have no main windows either. Only the groups are looked at.
        const auto s = usage(R"({"rateLimitsByLimitId":)" + row.byLimitId + "}");
        if (!row.limitID) {
            EXPECT_TRUE(s.rateLimitGroups.isEmpty()) << row.name;
            continue;
        }
        // Exactly one group is expected even when two entries qualify, as in the spark_a and
        // spark_b row.
        ASSERT_EQ(s.rateLimitGroups.size(), 1) << row.name;
        EXPECT_EQ(s.rateLimitGroups[0].limitID, *row.limitID) << row.name;
        // Compares optionals: a blank or non-text name must come back as absent, not as an empty
        // string.
        EXPECT_EQ(s.rateLimitGroups[0].displayName, row.displayName) << row.name;
        EXPECT_EQ(s.rateLimitGroups[0].windows, (QList<CodexUsageLimitWindow>{{CodexUsageHorizon::fiveHour, 0.3}}))
            << row.name;
    }
}

TEST(CodexRateLimitResultsTest, GroupWithoutMainWindows)
{
    // One usable group is enough to make the snapshot current, although there are no main windows.
    // The message then tells the user which part is missing.
    const auto s = usage(R"({"rateLimitsByLimitId":{"spark":{"primary":)" + windowJson(30, 300, kResultsNow + 60) + "}}}");
    EXPECT_EQ(s.availability, CodexUsageAvailability::current);
    EXPECT_TRUE(s.windows.isEmpty());
    EXPECT_TRUE(s.allowanceWindows.isEmpty());
    EXPECT_EQ(s.rateLimitGroups.size(), 1);
    EXPECT_EQ(s.message, u"The main allowance is unavailable; model-specific usage or daily token volume is live.");
    EXPECT_EQ(s.source, u"Codex account");
}

TEST(CodexRateLimitResultsTest, NothingUsable)
{
    // The rows reach the same outcome in different ways: null pointers, empty objects, values of
    // the wrong type, a window outside the bands, and a bucket list with a stray number. In the
    // last row the valid bucket is lost too, since one element that is not an object rejects the
    // whole list.
    const struct {
        const char* name;
        QByteArray rateLimits;
        QByteArray accountUsage;
    } rows[] = {
        {"both absent", {}, {}},
        {"empty results", "{}", "{}"},
        {"results that are not objects", "[]", "null"},
        {"only unusable windows", rateLimits(windowJson(10, 60, kResultsNow + 60)), R"({"dailyUsageBuckets":[]})"},
        {"buckets that are not all objects", "{}", R"({"dailyUsageBuckets":[{"startDate":"2024-05-20","tokens":5},7]})"},
    };
    for (const auto& row : rows) {
        const auto s = usage(row.rateLimits, row.accountUsage);
        // Compares the complete snapshot, so no half-read window, group or day may remain beside
        // the unavailable state.
        EXPECT_EQ(s, CodexUsageSnapshot::unavailable(QStringLiteral("Codex did not return supported account usage data."), kResultsNow))
            << row.name;
    }
}

TEST(CodexRateLimitResultsTest, DailyTokenHistory)
{
    // Days from 34 back up to today are kept, and the peak is taken only from those: in the second
    // row the dropped buckets hold 100 tokens, yet the remaining 50 give 1.0. A replaced bucket
    // does not count either: 300 replaces 900, the peak is 600, and the result is 0.5. A peak of 0
    // gives 0.0 instead of a division by zero. A bucket object with a bad date or token value is
    // skipped on its own, unlike an element that is not an object. Tokens of 4.9 are cut to 4, and
    // true counts as 1.
    const struct {
        const char* name;
        QByteArray buckets;
        QList<CodexUsageDay> days;
    } rows[] = {
        {"offsets of today, yesterday and 34 days back",
         R"([{"startDate":"2024-04-16","tokens":100},{"startDate":"2024-05-19","tokens":400},{"startDate":"2024-05-20","tokens":200}])",
         {{-34, 0.25, std::nullopt, 100}, {-1, 1.0, std::nullopt, 400}, {0, 0.5, std::nullopt, 200}}},
        {"35 days back and tomorrow are dropped",
         R"([{"startDate":"2024-04-15","tokens":100},{"startDate":"2024-05-21","tokens":100},{"startDate":"2024-05-20","tokens":50}])",
         {{0, 1.0, std::nullopt, 50}}},
        {"zero tokens everywhere",
         R"([{"startDate":"2024-05-19","tokens":0},{"startDate":"2024-05-20","tokens":0}])",
         {{-1, 0.0, std::nullopt, 0}, {0, 0.0, std::nullopt, 0}}},
        {"the later bucket of a date replaces the earlier",
         R"([{"startDate":"2024-05-20","tokens":900},{"startDate":"2024-05-20","tokens":300},{"startDate":"2024-05-19","tokens":600}])",
         {{-1, 1.0, std::nullopt, 600}, {0, 0.5, std::nullopt, 300}}},
        {"sorted oldest first whatever the input order",
         R"([{"startDate":"2024-05-20","tokens":1},{"startDate":"2024-05-10","tokens":2}])",
         {{-10, 1.0, std::nullopt, 2}, {0, 0.5, std::nullopt, 1}}},
        {"unreadable buckets are skipped",
         R"([{"startDate":"2024-05-20","tokens":-1},{"startDate":"20 May 2024","tokens":5},{"startDate":"2024-05-19T00:00:00Z","tokens":5},
            {"startDate":"2024-02-30","tokens":5},{"startDate":20240519,"tokens":5},{"startDate":"2024-05-18","tokens":"5"},
            {"startDate":"2024-05-17"},{"tokens":5},{"startDate":"2024-05-16","tokens":8}])",
         {{-4, 1.0, std::nullopt, 8}}},
        {"fractional and boolean tokens", R"([{"startDate":"2024-05-19","tokens":4.9},{"startDate":"2024-05-20","tokens":true}])",
         {{-1, 1.0, std::nullopt, 4}, {0, 0.25, std::nullopt, 1}}},
        {"tokens beyond 64 bits are skipped",
         R"([{"startDate":"2024-05-19","tokens":18446744073709551615},{"startDate":"2024-05-20","tokens":9223372036854775807}])",
         {{0, 1.0, std::nullopt, 9223372036854775807}}},
    };
    for (const auto& row : rows) {
        // The empty first argument becomes a null pointer, so these snapshots rest on the daily
        // history alone.
        const auto s = usage({}, R"({"dailyUsageBuckets":)" + row.buckets + "}");
        EXPECT_EQ(s.billingDays, row.days) << row.name;
        if (!row.days.isEmpty()) {
            EXPECT_EQ(s.availability, CodexUsageAvailability::current) << row.name;
            EXPECT_EQ(s.message,
                      u"The main allowance is unavailable; model-specific usage or daily token volume is live.");
        }
    }
    // "Today" is the UTC day of the batch time: one second before midnight it is still the 19th.
    const boost::json::value daily = parsed(R"({"dailyUsageBuckets":[{"startDate":"2024-05-19","tokens":3}]})");
    // Calls the reader directly, because usage() fixes the batch time at kResultsNow and this
    // check needs to move it.
    EXPECT_EQ(codex_usage_snapshot::fromAppServerResults(nullptr, &daily, kToday - 1).billingDays.value(0).dayOffset, 0);
    // One second later the batch day is the 20th, and the same bucket has become yesterday.
    EXPECT_EQ(codex_usage_snapshot::fromAppServerResults(nullptr, &daily, kToday).billingDays.value(0).dayOffset, -1);
}

TEST(CodexRateLimitResultsTest, ResetCredits)
{
    using A = CodexResetCreditsAvailability;
    // The grant and expiry times lie decades before the batch time, yet the rows are expected in
    // full. The reader does not filter by time; whether a credit has expired is worked out later
    // by the snapshot itself.
    const QByteArray row1 = R"({"resetType":"codexRateLimits","status":"available","grantedAt":100,"expiresAt":200})";
    const QByteArray row2 = R"({"resetType":"codexRateLimits","status":"available","grantedAt":150})";
    // Puts the value under test into a result that also has an empty rateLimits object, so the
    // outcome depends on the reset-credits member alone.
    const auto member = [](const QByteArray& value) { return R"({"rateLimits":{},"rateLimitResetCredits":)" + value + "}"; };
    // The outcomes are graded. Without a result object the state is unavailable; an object without
    // the member, or with null, is unsupported, each with its own text; a member that cannot be
    // read is an error. A count must be a whole number from 0 to 10000, and 10000.0 passes while
    // true and "2" do not. More rows than the count is an error, fewer is fine. A count without
    // rows gets a message, except when it is 0.
    const struct {
        const char* name;
        QByteArray result;
        A availability;
        std::optional<std::int64_t> count;
        // Three states are kept apart: no value means no details were given, an empty list means
        // the server listed none, and otherwise the rows follow. In the error rows both this and
        // the count are empty, even where the count itself was readable.
        std::optional<QList<CodexResetCredit>> rows;
        std::optional<QString> message;
    } rows[] = {
        {"no result", {}, A::unavailable, std::nullopt, std::nullopt,
         QStringLiteral("Waiting for Codex reset-credit availability.")},
        {"a result that is not an object", "[1,2]", A::unavailable, std::nullopt, std::nullopt,
         QStringLiteral("Waiting for Codex reset-credit availability.")},
        {"empty result", "{}", A::unsupported, std::nullopt, std::nullopt,
         QStringLiteral("Reset Credits aren’t available in this version of Codex.")},
        {"member null", member("null"), A::unsupported, std::nullopt, std::nullopt,
         QStringLiteral("Reset credits are not supported for this Codex account.")},
        {"member not an object", member("3"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available missing", member("{}"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available 2.5", member(R"({"available":2.5})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available true", member(R"({"available":true})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available as text", member(R"({"available":"2"})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available 10001", member(R"({"available":10001})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available negative", member(R"({"available":-1})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available beyond 64 bits", member(R"({"available":18446744073709551615})"), A::error, std::nullopt,
         std::nullopt, QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"available 10000 as a float", member(R"({"available":10000.0})"), A::current, 10000, std::nullopt,
         QStringLiteral("The available count is live; detail rows were not provided.")},
        {"count without rows", member(R"({"available":3})"), A::current, 3, std::nullopt,
         QStringLiteral("The available count is live; detail rows were not provided.")},
        {"zero without rows", member(R"({"available":0,"credits":null})"), A::current, 0, std::nullopt, std::nullopt},
        {"rows not a list", member(R"({"available":1,"credits":{"a":1}})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit details.")},
        {"rows not all objects", member(R"({"available":1,"credits":[)" + row1 + R"(,null]})"), A::error, std::nullopt,
         std::nullopt, QStringLiteral("Codex returned unreadable reset-credit details.")},
        {"three available, two rows", member(R"({"available":3,"credits":[)" + row1 + "," + row2 + "]}"), A::current, 3,
         QList<CodexResetCredit>{{100, 200, std::nullopt, std::nullopt}, {150, std::nullopt, std::nullopt, std::nullopt}},
         std::nullopt},
        {"one available, two rows", member(R"({"available":1,"credits":[)" + row1 + "," + row2 + "]}"), A::error,
         std::nullopt, std::nullopt, QStringLiteral("Codex returned inconsistent reset-credit availability.")},
        {"empty rows", member(R"({"available":0,"credits":[]})"), A::current, 0, QList<CodexResetCredit>{},
         std::nullopt},
        // The count under the name the Codex app-server writes it.
        {"availableCount with rows", member(R"({"availableCount":2,"credits":[)" + row1 + "," + row2 + "]}"), A::current, 2,
         QList<CodexResetCredit>{{100, 200, std::nullopt, std::nullopt}, {150, std::nullopt, std::nullopt, std::nullopt}},
         std::nullopt},
        {"availableCount without rows", member(R"({"availableCount":2,"credits":null})"), A::current, 2, std::nullopt,
         QStringLiteral("The available count is live; detail rows were not provided.")},
        {"availableCount true", member(R"({"availableCount":true})"), A::error, std::nullopt, std::nullopt,
         QStringLiteral("Codex returned unreadable reset-credit availability.")},
        {"availableCount below the rows", member(R"({"availableCount":1,"credits":[)" + row1 + "," + row2 + "]}"), A::error,
         std::nullopt, std::nullopt, QStringLiteral("Codex returned inconsistent reset-credit availability.")},
    };
    for (const auto& row : rows) {
        const auto c = credits(row.result);
        EXPECT_EQ(c.availability, row.availability) << row.name;
        EXPECT_EQ(c.availableCount, row.count) << row.name;
        EXPECT_EQ(c.credits, row.rows) << row.name;
        EXPECT_EQ(c.message, row.message) << row.name;
        EXPECT_EQ(c.source, u"Codex") << row.name;
        EXPECT_EQ(c.generatedAtEpochSeconds, kResultsNow) << row.name;
    }
}

TEST(CodexRateLimitResultsTest, CreditRows)
{
    // A bad grant time drops the row, but an unreadable expiry only removes the expiry. An expiry
    // equal to the grant is accepted, 199 against 200 is not, and a grant at 0 is the lowest
    // allowed. Type and status must match exactly, including case.
    const struct {
        const char* name;
        QByteArray entry;
        std::optional<CodexResetCredit> credit;
    } rows[] = {
        {"expiry earlier than grant", R"({"resetType":"codexRateLimits","status":"available","grantedAt":200,"expiresAt":199})",
         std::nullopt},
        {"expiry equal to grant", R"({"resetType":"codexRateLimits","status":"available","grantedAt":200,"expiresAt":200})",
         CodexResetCredit{200, 200, std::nullopt, std::nullopt}},
        {"expiry as text counts as none",
         R"({"resetType":"codexRateLimits","status":"available","grantedAt":200,"expiresAt":"2024-06-01"})",
         CodexResetCredit{200, std::nullopt, std::nullopt, std::nullopt}},
        {"fractional expiry counts as none",
         R"({"resetType":"codexRateLimits","status":"available","grantedAt":200,"expiresAt":300.5})",
         CodexResetCredit{200, std::nullopt, std::nullopt, std::nullopt}},
        {"grant 0", R"({"resetType":"codexRateLimits","status":"available","grantedAt":0})",
         CodexResetCredit{0, std::nullopt, std::nullopt, std::nullopt}},
        {"negative grant", R"({"resetType":"codexRateLimits","status":"available","grantedAt":-1})", std::nullopt},
        {"grant as a boolean", R"({"resetType":"codexRateLimits","status":"available","grantedAt":true})", std::nullopt},
        {"grant missing", R"({"resetType":"codexRateLimits","status":"available"})", std::nullopt},
        {"used credit", R"({"resetType":"codexRateLimits","status":"used","grantedAt":200})", std::nullopt},
        {"status in capitals", R"({"resetType":"codexRateLimits","status":"Available","grantedAt":200})", std::nullopt},
        {"other reset type", R"({"resetType":"claudeRateLimits","status":"available","grantedAt":200})", std::nullopt},
        {"title and description are not read",
         R"({"resetType":"codexRateLimits","status":"available","grantedAt":5,"title":"Gift","description":"d"})",
         CodexResetCredit{5, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& row : rows) {
        // A count of 5 against one row keeps the consistency check out of the way, so each result
        // depends only on the row.
        const auto c = credits(R"({"rateLimitResetCredits":{"available":5,"credits":[)" + row.entry + "]}}");
        EXPECT_EQ(c.availability, CodexResetCreditsAvailability::current) << row.name;
        // A rejected row leaves an empty list, not an absent one, and the snapshot stays current.
        ASSERT_TRUE(c.credits) << row.name;
        if (row.credit)
            EXPECT_EQ(*c.credits, QList<CodexResetCredit>{*row.credit}) << row.name;
        else
            EXPECT_TRUE(c.credits->isEmpty()) << row.name;
    }
}

TEST(CodexRateLimitResultsTest, AtMostTenThousandCreditRowsAreRead)
{
    QByteArray rows;
    // Grant times run from 0 to 10000, so each row shows its own position in the list.
    for (int i = 0; i < 10001; ++i) {
        if (i)
            rows += ',';
        rows += R"({"resetType":"codexRateLimits","status":"available","grantedAt":)" + QByteArray::number(i) + "}";
    }
    // The count of 10000 is the highest accepted one. Row 10001 must be cut off before rows and
    // count are compared, otherwise the result would be reported as inconsistent.
    const auto c = credits(R"({"rateLimitResetCredits":{"available":10000,"credits":[)" + rows + "]}}");
    EXPECT_EQ(c.availability, CodexResetCreditsAvailability::current);
    ASSERT_TRUE(c.credits);
    EXPECT_EQ(c.credits->size(), 10000);
    // 9999 is the grant time of the ten-thousandth row, which shows that the surplus is cut from
    // the end.
    EXPECT_EQ(c.credits->last().grantedAtEpochSeconds, 9999);
}
