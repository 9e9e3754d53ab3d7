/*
 * Feeds JSON texts to the parsers for Grok's session roster and billing answers, then checks the
 * two conversions that follow: sessions into tasks, and a billing reading into a usage snapshot.
 * Helpers build and wrap the responses, so a case states little more than what is special about
 * it. The parsers return optionals, where none means that no acceptable list or reading was found,
 * while an empty session list is a valid result. The current time comes from a manual clock or an
 * argument, so no expectation depends on the real date.
 */
#include "VelmoraRelay/grok/grok_runtime_session.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Text that is no JSON is reported here and becomes a null value. Without that report, a typo in a
// case that expects a refusal would pass unnoticed, since the parser would refuse the null too.
boost::json::value parsed(std::string_view text)
{
    auto value = json::parse(QByteArrayView(text.data(), qsizetype(text.size())));
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : boost::json::value();
}

// The clock is needed because an entry without a usable time is stamped with the present.
std::optional<QList<GrokRuntimeSession>> sessions(std::string_view response, const Clock& clock)
{
    return grok_acp::parseSessions(parsed(response), clock);
}

// Keeps the order of the list, so comparing the IDs checks the sorting as well.
QStringList sessionIDs(const QList<GrokRuntimeSession>& list)
{
    QStringList ids;
    for (const GrokRuntimeSession& session : list)
        ids.append(session.sessionID);
    return ids;
}

// Wraps from the inside out: nested("result", 2, X) gives {"result":{"result":X}}, and zero levels
// give X itself.
std::string nested(const std::string& key, int levels, const std::string& inner)
{
    std::string text = inner;
    for (int i = 0; i < levels; ++i)
        text = "{\"" + key + "\":" + text + "}";
    return text;
}

TEST(GrokRosterTest, FindsTheSessionListInResultAndParamsUpToFiveLevels)
{
    ManualClock clock;
    const std::string list = R"({"sessions":[{"sessionId":"a","activity":"idle","lastChangeUnixMs":5}]})";
    struct Case {
        std::string response;
        bool found;
    };
    // The limit counts "result" and "params" together: 2 + 3 wrappers make five levels and are
    // still searched, 3 + 3 make six and are not. A "sessions" that is no list doesn't count as
    // found, and neither does one inside a top-level list.
    const Case cases[] = {
        {list, true},
        {nested("result", 1, list), true},
        {nested("result", 2, list), true},
        {nested("params", 5, list), true},
        {nested("result", 5, list), true},
        {nested("result", 6, list), false},
        {nested("params", 3, nested("result", 3, list)), false},
        {nested("result", 2, nested("params", 3, list)), true},
        {R"({"id":3,"result":{}})", false},
        {R"({"sessions":{}})", false},
        {R"([{"sessions":[]}])", false},
    };
    for (const Case& c : cases) {
        const auto result = sessions(c.response, clock);
        EXPECT_EQ(result.has_value(), c.found) << c.response;
        if (c.found && result) {
            EXPECT_EQ(sessionIDs(*result), QStringList{QStringLiteral("a")}) << c.response;
        }
    }
}

TEST(GrokRosterTest, AListWithANonObjectIsRefusedAtItsLevelAndTheSearchGoesOn)
{
    ManualClock clock;
    // The 3 in the top list spoils that whole list, including its good entry, and the text under
    // "result" is no list, so the search ends at "params". An entry that is an object but can't be
    // read costs only itself.
    const auto result = sessions(R"({"sessions":[{"sessionId":"top","activity":"idle"},3],
        "result":{"sessions":"no"},
        "params":{"sessions":[{"sessionId":"inner","activity":"dead","lastChangeUnixMs":1}]}})",
                                 clock);
    ASSERT_TRUE(result);
    EXPECT_EQ(sessionIDs(*result), QStringList{QStringLiteral("inner")});
    // "result" is searched before "params".
    const auto both = sessions(R"({"result":{"sessions":[{"sessionId":"r","activity":"idle"}]},
        "params":{"sessions":[{"sessionId":"p","activity":"idle"}]}})",
                               clock);
    ASSERT_TRUE(both);
    EXPECT_EQ(sessionIDs(*both), QStringList{QStringLiteral("r")});
}

TEST(GrokRosterTest, ReadsEntriesDropsUnreadableOnesAndSortsNewestFirst)
{
    ManualClock clock; // now is 1'700'000'000'000 ms
    // Four of the ten entries are dropped: an empty ID, a missing ID, a missing activity and one
    // with a capital letter. A missing time or one given as text doesn't drop an entry but stamps
    // it with the clock's present.
    const auto result = sessions(R"({"result":{"sessions":[
        {"sessionId":"old","activity":"working","lastChangeUnixMs":1000,"title":"Fix","cwd":"/w/p"},
        {"sessionId":"","activity":"idle","lastChangeUnixMs":1},
        {"activity":"idle","lastChangeUnixMs":1},
        {"sessionId":"no-activity","lastChangeUnixMs":1},
        {"sessionId":"capital","activity":"Working","lastChangeUnixMs":1},
        {"sessionId":"stamped","activity":"needs_input","title":7,"cwd":false},
        {"sessionId":"negative","activity":"dormant","lastChangeUnixMs":-40},
        {"sessionId":"fraction","activity":"completed","lastChangeUnixMs":1000.9},
        {"sessionId":"text-time","activity":"dead","lastChangeUnixMs":"12"},
        {"sessionId":"huge","activity":"idle","lastChangeUnixMs":1e300}
    ]}})",
                                 clock);
    ASSERT_TRUE(result);
    // Equal times keep the order of the response: "stamped" comes before "text-time", both being
    // now, and "old" before "fraction", both being 1000.
    EXPECT_EQ(sessionIDs(*result), (QStringList{QStringLiteral("huge"), QStringLiteral("stamped"), QStringLiteral("text-time"),
                                                QStringLiteral("old"), QStringLiteral("fraction"), QStringLiteral("negative")}));
    const GrokRuntimeSession& old = (*result)[3];
    EXPECT_EQ(old, (GrokRuntimeSession{QStringLiteral("old"), QStringLiteral("Fix"), QStringLiteral("/w/p"),
                                       GrokRosterActivity::working, 1000}));
    const GrokRuntimeSession& stamped = (*result)[1];
    EXPECT_EQ(stamped.updatedAtEpochMilliseconds, clock.nowEpochMilliseconds());
    // A value of the wrong type counts as absent, and absence looks different in the two fields:
    // no title at all, but an empty working directory.
    EXPECT_EQ(stamped.title, std::nullopt);
    EXPECT_EQ(stamped.workingDirectory, QString());
    // 1000.9 is cut to 1000, not rounded to 1001.
    EXPECT_EQ((*result)[4].updatedAtEpochMilliseconds, 1000);
    // A negative time, here -40, is raised to 0.
    EXPECT_EQ((*result)[5].updatedAtEpochMilliseconds, 0);
    // 1e300 doesn't fit in 64 bits, and converting such a double directly is undefined in C++, so
    // the value has to be limited to the largest integer first.
    EXPECT_EQ((*result)[0].updatedAtEpochMilliseconds, std::numeric_limits<std::int64_t>::max());
}

TEST(GrokRosterTest, NoReadableEntryGivesAnEmptyListNotNone)
{
    ManualClock clock;
    // A caller can tell "there are no sessions" from "this was no roster" only if an empty list
    // stays distinct from none.
    const auto empty = sessions(R"({"sessions":[]})", clock);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // "busy" is no known activity, so the sole entry is dropped while the list itself still counts
    // as found.
    const auto unreadable = sessions(R"({"sessions":[{"sessionId":"x","activity":"busy"}]})", clock);
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->isEmpty());
}

TEST(GrokRosterTest, ActivitiesMapToTaskPhases)
{
    // "idle" and "dormant" share a phase, so an activity can't be recovered from its phase.
    const std::pair<const char*, CodexTaskPhase> cases[] = {
        {"working", CodexTaskPhase::thinking}, {"idle", CodexTaskPhase::idle},
        {"needs_input", CodexTaskPhase::requiresInput}, {"dormant", CodexTaskPhase::idle},
        {"completed", CodexTaskPhase::complete}, {"dead", CodexTaskPhase::error},
    };
    for (const auto& [raw, phase] : cases) {
        // The type_identity argument selects the overload for this enum, as C++ can't choose one
        // by its return type.
        const auto activity = fromRawValue(std::type_identity<GrokRosterActivity>{}, QString::fromLatin1(raw));
        ASSERT_TRUE(activity) << raw;
        EXPECT_EQ(rawValue(*activity), QLatin1StringView(raw));
        EXPECT_EQ(taskPhase(*activity), phase) << raw;
    }
    // Raw values must match exactly: a hyphen for the underscore or a leading space is enough to
    // be refused.
    EXPECT_FALSE(fromRawValue(std::type_identity<GrokRosterActivity>{}, u"needs-input"));
    EXPECT_FALSE(fromRawValue(std::type_identity<GrokRosterActivity>{}, u" idle"));
}

// The percent goes in without quotes, so a case can pass a number, true, null or a quoted string.
// Whatever is given as extra lands in front of "config" and must end with its own comma.
std::string billing(const std::string& percent, const std::string& type, const std::string& start, const std::string& end,
                    const std::string& extra = {})
{
    return R"({"jsonrpc":"2.0","id":11,"result":{)" + extra + R"("config":{"creditUsagePercent":)" + percent +
           R"(,"currentPeriod":{"type":")" + type + R"(","start":")" + start + R"(","end":")" + end + R"("}}}})";
}

constexpr std::int64_t kJan5 = 1767571200;  // 2026-01-05T00:00:00Z
// Exactly 604800 seconds, or seven days, after kJan5.
constexpr std::int64_t kJan12 = 1768176000; // 2026-01-12T00:00:00Z

TEST(GrokBillingTest, ReadsTheReading)
{
    const auto usage = grok_acp::parseBilling(parsed(billing("42.5", "USAGE_PERIOD_TYPE_WEEKLY", "2026-01-05T00:00:00.000Z",
                                                             "2026-01-12T00:00:00Z", R"("subscription_tier":"SuperGrok",)")));
    ASSERT_TRUE(usage);
    EXPECT_EQ(*usage, (GrokBillingUsage{42.5, kJan5, kJan12, CodexUsageHorizon::week, QStringLiteral("SuperGrok")}));
    // 01:00 at +01:00 is midnight UTC, so the start equals kJan5. The end loses its .999 and falls
    // on February 5, 31 days later. A tier that is a number is left out without costing the
    // reading.
    const auto monthly = grok_acp::parseBilling(
        parsed(nested("params", 2, R"({"config":{"creditUsagePercent":7,"currentPeriod":{"type":"USAGE_PERIOD_TYPE_MONTHLY","start":"2026-01-05T01:00:00+01:00","end":"2026-02-05T00:00:00.999Z"}},"subscription_tier":3})")));
    ASSERT_TRUE(monthly);
    EXPECT_EQ(*monthly, (GrokBillingUsage{7, kJan5, kJan5 + 31 * 86400, CodexUsageHorizon::month, std::nullopt}));
    // The shortest period: one whole second.
    const auto shortest = grok_acp::parseBilling(
        parsed(billing("1", "USAGE_PERIOD_TYPE_WEEKLY", "2026-01-05T00:00:00.900Z", "2026-01-05T00:00:01Z")));
    ASSERT_TRUE(shortest);
    // The two times are only 0.1 s apart, but the start is cut from 00.900 to 00 before the
    // subtraction, which leaves 1 - 0 = 1 second.
    EXPECT_EQ(shortest->periodEndEpochSeconds - shortest->periodStartEpochSeconds, 1);
}

TEST(GrokBillingTest, RefusesIncompleteOrUnreadableReadings)
{
    const std::string week = "USAGE_PERIOD_TYPE_WEEKLY";
    const std::string start = "2026-01-05T00:00:00Z";
    const std::string end = "2026-01-12T00:00:00Z";
    // One bad part refuses the whole reading. The percent must be a JSON number, the type one of
    // the exact names, the end later than the start, and both times complete, with a "T" and a
    // zone. In the case with +01:00 the start is 00:00:00.5 UTC, the same whole second as the end.
    // The last case is well formed but lies six levels deep.
    const std::string cases[] = {
        billing("\"42\"", week, start, end),
        billing("true", week, start, end),
        billing("null", week, start, end),
        billing("1", "USAGE_PERIOD_TYPE_DAILY", start, end),
        billing("1", "usage_period_type_weekly", start, end),
        billing("1", week, start, start),
        billing("1", week, end, start),
        // Within one second: no length in the whole seconds the reading keeps.
        billing("1", week, "2026-01-05T00:00:00.100Z", "2026-01-05T00:00:00.900Z"),
        billing("1", week, "2026-01-05T00:00:00Z", "2026-01-05T00:00:00.999999Z"),
        billing("1", week, "2026-01-05T01:00:00.5+01:00", "2026-01-05T00:00:00.7Z"),
        billing("1", week, "2026-01-05", end),
        billing("1", week, start, "2026-01-12 00:00:00Z"),
        billing("1", week, start, "2026-01-12T00:00:00"),
        R"({"result":{"config":{"creditUsagePercent":1}}})",
        R"({"result":{"config":{"creditUsagePercent":1,"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2026-01-05T00:00:00Z"}}}})",
        R"({"result":{"config":"none"}})",
        nested("result", 6, R"({"config":{"creditUsagePercent":1,"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2026-01-05T00:00:00Z","end":"2026-01-12T00:00:00Z"}}})"),
    };
    for (const std::string& response : cases)
        EXPECT_FALSE(grok_acp::parseBilling(parsed(response))) << response;
}

TEST(GrokBillingTest, PercentIsLimitedToTheRange)
{
    // A percent outside 0 to 100 is moved to the nearest limit instead of refused. The exact
    // comparison of doubles holds because 33.25 has an exact binary form.
    const std::pair<const char*, double> cases[] = {{"120", 100}, {"-5", 0}, {"0", 0}, {"100", 100}, {"33.25", 33.25}};
    for (const auto& [text, expected] : cases) {
        const auto usage = grok_acp::parseBilling(parsed(billing(text, "USAGE_PERIOD_TYPE_WEEKLY", "2026-01-05T00:00:00Z", "2026-01-12T00:00:00Z")));
        ASSERT_TRUE(usage) << text;
        EXPECT_EQ(usage->usedPercent, expected) << text;
    }
}

TEST(GrokBillingTest, UsageSnapshotHasOneWindowOfTheReading)
{
    const GrokBillingUsage weekly{25, kJan5, kJan12, CodexUsageHorizon::week, QStringLiteral("tier")};
    // 302400 seconds is half of the 604800 in the week, hence the elapsed fraction of 0.5 below.
    // The same length gives 604800 / 60 = 10080 minutes, and 25 percent becomes 0.25.
    const CodexUsageSnapshot snapshot = weekly.usageSnapshot(kJan5 + 302400);
    CodexUsageSnapshot expected;
    expected.windows = {CodexUsageWindow{CodexUsageHorizon::week, 0.25, 0.5, kJan12, 10080}};
    expected.generatedAtEpochSeconds = kJan5 + 302400;
    expected.availability = CodexUsageAvailability::current;
    expected.source = QStringLiteral("Grok");
    // The allowance window repeats the horizon and the used fraction, without any times.
    expected.allowanceWindows = {CodexUsageLimitWindow{CodexUsageHorizon::week, 0.25}};
    EXPECT_EQ(snapshot, expected);

    struct Case {
        std::int64_t length;
        std::int64_t now;
        std::int64_t minutes;
        double elapsed;
    };
    // The elapsed fraction is (now - start) / length, held between 0 and 1: 15 / 30 gives 0.5,
    // -100 / 600 is raised to 0 and 6000 / 600 is lowered to 1. For the minutes, 29 seconds are
    // 0.48, which would round to 0.
    const Case cases[] = {
        {30, kJan5 + 15, 1, 0.5},   // half a minute rounds away from zero
        {29, kJan5, 1, 0},          // below one minute is raised to one
        {90, kJan5 + 90, 2, 1},     // 1.5 minutes round up
        {600, kJan5 - 100, 10, 0},  // before the start
        {600, kJan5 + 6000, 10, 1}, // after the end
    };
    for (const Case& c : cases) {
        const GrokBillingUsage usage{100, kJan5, kJan5 + c.length, CodexUsageHorizon::month, std::nullopt};
        const CodexUsageSnapshot result = usage.usageSnapshot(c.now);
        // Fatal, because the lines below index the first window.
        ASSERT_EQ(result.windows.size(), 1);
        EXPECT_EQ(result.windows[0].durationMinutes, c.minutes) << c.length;
        EXPECT_EQ(result.windows[0].observedElapsedFraction, c.elapsed) << c.length;
        EXPECT_EQ(result.windows[0].usedFraction, 1.0);
        EXPECT_EQ(result.windows[0].horizon, CodexUsageHorizon::month);
    }
}

TEST(GrokTasksTest, SessionsBecomeGrokTasks)
{
    const QString longID(200, u'x');
    // Each entry aims at one rule: trimming, the length limits, a blank title, a directory that
    // ends in a slash, and neither title nor directory.
    const QList<GrokRuntimeSession> input = {
        {QStringLiteral("s1"), QStringLiteral("  Refactor  \n"), QStringLiteral("/w/p"), GrokRosterActivity::working, 1'700'000'000'999},
        {longID, QString(100, u't'), QString(), GrokRosterActivity::dead, 0},
        {QStringLiteral("s3"), QStringLiteral("  "), QStringLiteral("/Users/me/project"), GrokRosterActivity::needsInput, 5},
        {QStringLiteral("s4"), std::nullopt, QStringLiteral("/Users/me/project/"), GrokRosterActivity::idle, 5},
        {QStringLiteral("s5"), std::nullopt, QString(), GrokRosterActivity::completed, 5},
    };
    const QList<CodexTaskSnapshot> tasks = grok_acp::sessionTasks(input);
    // Tasks keep the order of the input and aren't sorted by time: the second session has time 0
    // and still stays ahead of those with 5.
    ASSERT_EQ(tasks.size(), 5);

    // Fields not set here keep their defaults, so comparing the whole object also catches one that
    // was filled unexpectedly.
    CodexTaskSnapshot first;
    first.id = QStringLiteral("grok:s1");
    first.title = QStringLiteral("Refactor");
    first.phase = CodexTaskPhase::thinking;
    // 1'700'000'000'999 ms is cut to whole seconds, not rounded up.
    first.updatedAtEpochSeconds = 1'700'000'000;
    first.provider = AgentProvider::grok;
    first.workingDirectory = QStringLiteral("/w/p");
    EXPECT_EQ(tasks[0], first);

    // The limit of 128 characters includes the prefix: 5 for "grok:" leave 123 of the 200 in the
    // ID.
    EXPECT_EQ(tasks[1].id, QStringLiteral("grok:") + QString(123, u'x'));
    EXPECT_EQ(tasks[1].title, QString(72, u't'));
    EXPECT_EQ(tasks[1].phase, CodexTaskPhase::error);
    // A title of blanks is empty once trimmed, so the last part of the working directory takes its
    // place.
    EXPECT_EQ(tasks[2].title, QStringLiteral("project"));
    EXPECT_EQ(tasks[2].phase, CodexTaskPhase::requiresInput);
    // The slash at the end is ignored; otherwise the last part would be empty.
    EXPECT_EQ(tasks[3].title, QStringLiteral("project"));
    // With neither a title nor a directory, a fixed text keeps the task from having an empty
    // title.
    EXPECT_EQ(tasks[4].title, QStringLiteral("Grok task"));
    EXPECT_EQ(tasks[4].phase, CodexTaskPhase::complete);
    EXPECT_EQ(tasks[4].workingDirectory, QString());
}

} // namespace
