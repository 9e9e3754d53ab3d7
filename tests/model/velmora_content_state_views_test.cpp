/*
 * Builds small task lists and usage snapshots by hand, hands them to VelmoraContentState and
 * compares what it derives for drawing: roster, slots, counts, headline, summary text and usage
 * per provider. The current time goes in as an argument, so each expectation depends on fixed
 * numbers and not on a real clock. The helpers at the top make the inputs, and most tests then
 * walk a table of cases. The last three tests call the time text functions directly, with a start
 * and an end time and no state object.
 */
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "english_language_scope.h"
#include "model/numeric_extremes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {


// The clock reading every view test draws at, unless a presentation time says otherwise.
constexpr std::int64_t kViewsNow = 10'000;

// The title repeats the id, so a failure can be traced to its task by either. Without an
// observation a task has no window that could run out, so its status depends on the phase alone.
CodexTaskSnapshot viewTask(const QString& id, CodexTaskPhase phase = CodexTaskPhase::idle,
                       std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = id;
    t.phase = phase;
    t.updatedAtEpochSeconds = 9'000;
    t.observation = observation;
    return t;
}

// Observed at `at`, fresh for the standard minute.
AgentTaskObservation observedAt(std::int64_t at) { return {at, at + 60}; }

// Passes the same list for both constructor arguments, so these tests cannot tell which of the two
// a view reads.
VelmoraContentState stateOf(const QList<CodexTaskSnapshot>& tasks) { return VelmoraContentState(tasks, tasks); }

QStringList viewIds(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.id;
    return out;
}

// Ids follow list order, so {error, idle} gives t0 and t1. The tasks carry no observation and
// therefore never go stale, whatever time the test asks about.
QList<CodexTaskSnapshot> phases(std::initializer_list<CodexTaskPhase> list)
{
    QList<CodexTaskSnapshot> out;
    int i = 0;
    for (const auto phase : list)
        out << viewTask(QStringLiteral("t%1").arg(i++), phase);
    return out;
}

// The source text acts as a label: the usage tests read it back to see which snapshot was picked.
CodexUsageSnapshot usageFrom(const QString& source)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = 1;
    s.source = source;
    return s;
}

} // namespace

TEST(VelmoraContentStateViews, PresentedRoster)
{
    // The window lasts 30 seconds instead of 60, which makes the observation malformed. At 10'000
    // its age is 3'500, still under the hour that drops "old", so only the bad window can explain
    // its absence there.
    const auto malformed = viewTask(QStringLiteral("malformed"), CodexTaskPhase::thinking, AgentTaskObservation{6'500, 6'530});
    // These two sit on either side of the age limit at 10'000: 10'000 - 6'400 = 3'600 is dropped,
    // while 10'000 - 6'401 = 3'599 is kept.
    const auto old = viewTask(QStringLiteral("old"), CodexTaskPhase::thinking, observedAt(6'400));
    const auto recent = viewTask(QStringLiteral("recent"), CodexTaskPhase::thinking, observedAt(6'401));
    const auto unobserved = viewTask(QStringLiteral("unobserved"), CodexTaskPhase::thinking);
    VelmoraContentState s = stateOf({malformed, old, recent, unobserved});

    // Without presentation times nothing is filtered, whatever the clock says.
    EXPECT_EQ(viewIds(s.presentedRosterTasks(kMax)), (QStringList{"malformed", "old", "recent", "unobserved"}));
    // The first slot holds the malformed task: without a presentation time it stays listed, but
    // its status still counts as unknown.
    EXPECT_TRUE(s.taskSlots(kMax)[0]->isStatusUnknown(kMax));

    // A set presentation time replaces the clock argument, which is why 0 can be passed below
    // without changing the outcome.
    s.presentationEpochSeconds = 10'000;
    EXPECT_EQ(viewIds(s.presentedRosterTasks(0)), (QStringList{"recent", "unobserved"}));
    // Staying in the roster and having a known status are separate limits. This observation ran
    // out at 6'461, yet the task is listed until it is an hour old.
    EXPECT_TRUE(s.presentedRosterTasks(0)[0].isStatusUnknown(10'000));

    // A minimum in the future is the drawing time; one in the past gives way to the clock.
    s.presentationEpochSeconds.reset();
    s.minimumPresentationEpochSeconds = 10'000;
    EXPECT_EQ(viewIds(s.presentedRosterTasks(5'000)), (QStringList{"recent", "unobserved"}));
    s.minimumPresentationEpochSeconds = 1;
    // At 6'500 "old" is only 100 seconds old and comes back. The malformed task stays out even
    // though it was observed in that very second.
    EXPECT_EQ(viewIds(s.presentedRosterTasks(6'500)), (QStringList{"old", "recent", "unobserved"}));

    // The top of the range does not overflow.
    const auto latest = viewTask(QStringLiteral("latest"), CodexTaskPhase::idle,
                             observedAt(AgentTaskObservation::latestObservedAtEpochSeconds));
    // One second decides here: the task is gone at kMax and present at kMax - 1. Moving
    // latestObservedAtEpochSeconds or the age limit alone would break one of the two expectations.
    VelmoraContentState edge = stateOf({latest});
    edge.presentationEpochSeconds = kMax;
    EXPECT_TRUE(edge.presentedRosterTasks(0).isEmpty());
    edge.presentationEpochSeconds = kMax - 1;
    EXPECT_EQ(edge.presentedRosterTasks(0).size(), 1);
}

TEST(VelmoraContentStateViews, HeadlineAndSummary)
{
    // A named object, so it lives until the test ends. An unnamed temporary would be destroyed at
    // once, before the English texts below are compared.
    const test_support::EnglishLanguageScope english;
    using Kind = VelmoraContentState::HeadlineKind;
    using P = CodexTaskPhase;
    // Its window closed at 160, long before kViewsNow. The fresh task below was observed at 9'990
    // and is good until 10'050.
    const auto stale = viewTask(QStringLiteral("stale"), P::idle, observedAt(100));
    const auto fresh = viewTask(QStringLiteral("fresh"), P::idle, observedAt(kViewsNow - 10));
    const auto staleError = viewTask(QStringLiteral("se"), P::error, observedAt(100));

    struct Case {
        const char* name;
        QList<CodexTaskSnapshot> tasks;
        VelmoraContentState::HeadlineStatus headline;
        const char* summary;
    };
    // The headline goes by kind, not by majority: two errors beat five thinking tasks, and the
    // number counts only tasks of the winning kind. With no headline, the summary still separates
    // an empty list, an all fresh list and a list with a stale task.
    const QList<Case> cases = {
        {"nothing", {}, {0, Kind::none}, "No tracked tasks"},
        {"two errors, five thinking",
         phases({P::thinking, P::error, P::thinking, P::thinking, P::error, P::thinking, P::thinking}),
         {2, Kind::error},
         "2 errors"},
        {"one error", phases({P::error, P::complete}), {1, Kind::error}, "1 error"},
        {"one needs input", phases({P::idle, P::requiresInput}), {1, Kind::requiresInput}, "1 need attention"},
        {"three working", phases({P::thinking, P::thinking, P::thinking}), {3, Kind::thinking}, "3 working"},
        {"read and unread completions", phases({P::complete, P::complete}), {2, Kind::complete}, "2 completed"},
        {"one unknown phase", phases({P::unknown}), {1, Kind::unknown}, "1 status unknown"},
        {"two unknown phases", phases({P::unknown, P::idle, P::unknown}), {2, Kind::unknown}, "2 statuses unknown"},
        {"idle, fresh", {fresh}, {0, Kind::none}, "All quiet"},
        {"idle with one stale", {fresh, stale}, {0, Kind::none}, "Activity unknown"},
        {"a stale error counts as nothing", {staleError}, {0, Kind::none}, "Activity unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = stateOf(c.tasks);
        EXPECT_EQ(s.headlineStatus(kViewsNow), c.headline);
        EXPECT_EQ(s.activitySummary(kViewsNow), QString::fromUtf8(c.summary));
    }
}

TEST(VelmoraContentStateViews, Counts)
{
    using P = CodexTaskPhase;
    // One task for each way a status can be read: a has the phase unknown, b is observed from
    // 10'000 to 10'060, c has no observation, and d has a window of 5 seconds, which is malformed.
    const auto s = stateOf({viewTask(QStringLiteral("a"), P::unknown), viewTask(QStringLiteral("b"), P::thinking, observedAt(kViewsNow)),
                            viewTask(QStringLiteral("c"), P::thinking), viewTask(QStringLiteral("d"), P::idle, {{5, 10}})});
    // The phase unknown is not countable through taskCount, although a has it. unknownPhaseCount
    // is the call that finds it.
    EXPECT_EQ(s.taskCount(P::unknown, kViewsNow, kViewsNow), 0);
    EXPECT_EQ(s.unknownPhaseCount(kViewsNow), 1);
    EXPECT_EQ(s.taskCount(P::thinking, kViewsNow, kViewsNow), 2);
    EXPECT_EQ(s.taskCount(P::thinking, kViewsNow + 60, kViewsNow), 1); // b's observation has run out
    EXPECT_EQ(s.taskCount(P::idle, kViewsNow, kViewsNow), 0);          // d is malformed
    // Covers both reasons for an unknown status: a by its phase and d by its malformed
    // observation. Sixty seconds later b joins them, since the end of a window no longer belongs
    // to it.
    EXPECT_EQ(s.unknownStatusCount(kViewsNow, kViewsNow), 2);
    EXPECT_EQ(s.unknownStatusCount(kViewsNow + 60, kViewsNow), 3);
}

TEST(VelmoraContentStateViews, AvailabilityOverridesTheSummary)
{
    const test_support::EnglishLanguageScope english;
    struct Case {
        std::optional<VelmoraTaskAvailability> availability;
        std::optional<std::int64_t> observedAt;
        std::optional<QString> text;
    };
    // With no availability set there is no override, even without an observation time. Once it is
    // current, the time must be present and above zero, or the tasks count as unavailable.
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},
        {VelmoraTaskAvailability::current, 1, std::nullopt},
        {VelmoraTaskAvailability::current, 0, QStringLiteral("Tasks unavailable")},
        {VelmoraTaskAvailability::current, std::nullopt, QStringLiteral("Tasks unavailable")},
        {VelmoraTaskAvailability::stale, 1, QStringLiteral("Last known tasks")},
        {VelmoraTaskAvailability::unavailable, 1, QStringLiteral("Tasks unavailable")},
        {VelmoraTaskAvailability::error, 1, QStringLiteral("Task data error")},
    };
    for (const auto& c : cases) {
        VelmoraContentState::Details d;
        d.tasksAvailability = c.availability;
        d.tasksObservedAtEpochSeconds = c.observedAt;
        // One error task gives the summary "1 error" of its own, so the last check shows whether
        // the availability text really took its place.
        const auto errors = phases({CodexTaskPhase::error});
        const VelmoraContentState s(errors, errors, d);
        EXPECT_EQ(s.availabilityText(), c.text);
        EXPECT_EQ(s.activitySummary(kViewsNow), c.text.value_or(QStringLiteral("1 error")));
    }
}

TEST(VelmoraContentStateViews, TaskSlots)
{
    using P = CodexTaskPhase;
    QList<CodexTaskSnapshot> eight;
    for (int i = 0; i < 8; ++i)
        eight << viewTask(QStringLiteral("t%1").arg(i), P::thinking);
    // There are six slots, so t6 and t7 are left out and the first six keep their order.
    const auto full = stateOf(eight).taskSlots(kViewsNow);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(full[i]->id, QStringLiteral("t%1").arg(i));

    const auto two = stateOf(eight.first(2)).taskSlots(kViewsNow);
    EXPECT_TRUE(two[1].has_value());
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_FALSE(two[i].has_value());

    const auto mixed = stateOf({viewTask(QStringLiteral("a"), P::error), viewTask(QStringLiteral("b"), P::unknown),
                                viewTask(QStringLiteral("c"), P::thinking, observedAt(100)),
                                viewTask(QStringLiteral("d"), P::complete, observedAt(kViewsNow - 1))});
    // An empty phase has three causes here: b has the phase unknown, c went stale at 160, and the
    // last two slots hold no task.
    const std::array<std::optional<CodexTaskPhase>, 6> expected = {P::error,        std::nullopt, std::nullopt,
                                                                   P::complete,     std::nullopt, std::nullopt};
    EXPECT_EQ(mixed.taskSlotPhases(kViewsNow), expected);
}

TEST(VelmoraContentStateViews, UsageOfOneProvider)
{
    const auto codexUsage = usageFrom(QStringLiteral("codex usage"));
    const auto claudeEntry = usageFrom(QStringLiteral("claude entry"));
    const auto selected = usageFrom(QStringLiteral("selected"));

    // The usage field belongs to the selected provider, or to codex when none is selected. The
    // table is consulted when that field does not answer for the provider asked, or is empty.
    struct Case {
        const char* name;
        std::optional<AgentProvider> selectedProvider;
        std::optional<CodexUsageSnapshot> usage;
        bool table;
        AgentProvider asked;
        std::optional<QString> source;
    };
    const QList<Case> cases = {
        {"codex without selection", std::nullopt, codexUsage, true, AgentProvider::codex, QStringLiteral("codex usage")},
        {"claude from the table", std::nullopt, codexUsage, true, AgentProvider::claude, QStringLiteral("claude entry")},
        {"claude without table", std::nullopt, codexUsage, false, AgentProvider::claude, std::nullopt},
        {"selected wins over the table", AgentProvider::claude, selected, true, AgentProvider::claude,
         QStringLiteral("selected")},
        {"codex while another is selected", AgentProvider::claude, selected, false, AgentProvider::codex, std::nullopt},
        {"selected but no usage", AgentProvider::claude, std::nullopt, true, AgentProvider::claude,
         QStringLiteral("claude entry")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraContentState s;
        s.selectedUsageProvider = c.selectedProvider;
        s.usage = c.usage;
        if (c.table)
            s.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), claudeEntry}};
        const auto result = s.usageSnapshot(c.asked);
        EXPECT_EQ(result.has_value(), c.source.has_value());
        // The expectation above does not stop the test on a mismatch, so both optionals are
        // checked again before the result is dereferenced.
        if (result && c.source) {
            EXPECT_EQ(result->source, c.source);
        }
    }
}

TEST(VelmoraContentStateViews, DisplayUsage)
{
    const test_support::EnglishLanguageScope english;
    // The state has no usage of its own and the table holds only claude, so the other three
    // providers must get a placeholder snapshot.
    VelmoraContentState s = stateOf({viewTask(QStringLiteral("a"))});
    s.usageResetMarkers = CodexUsageResetMarkers{100, std::nullopt, 200, {300}};
    s.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), usageFrom(QStringLiteral("claude"))}};

    struct Case {
        AgentProvider provider;
        const char* message; // none: the provider's own snapshot
        // The reset markers survive for codex alone. They are dropped for claude too, although it
        // has a real snapshot.
        bool keepsMarkers;
    };
    const QList<Case> cases = {
        {AgentProvider::kimi, "Subscription usage is not available.", false},
        {AgentProvider::cursor, "Waiting for Cursor usage from your computer.", false},
        {AgentProvider::codex, "Waiting for Codex usage from your computer.", true},
        {AgentProvider::claude, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const auto shown = s.displayUsage(c.provider, 4'242);
        // Must be an ASSERT: the lines below dereference the optional, and an EXPECT would carry
        // on with an empty one.
        ASSERT_TRUE(shown.usage.has_value());
        if (c.message) {
            EXPECT_EQ(shown.usage->message, QString::fromUtf8(c.message));
            EXPECT_EQ(shown.usage->availability, CodexUsageAvailability::unavailable);
            EXPECT_EQ(shown.usage->source, agent_provider::displayName(c.provider));
            // The placeholder is stamped with the time passed to displayUsage.
            EXPECT_EQ(shown.usage->generatedAtEpochSeconds, 4'242);
        } else {
            EXPECT_EQ(shown.usage->source, QStringLiteral("claude"));
        }
        EXPECT_EQ(shown.usageResetMarkers.has_value(), c.keepsMarkers);
        // Everything else is copied.
        EXPECT_EQ(shown.usageByProvider, s.usageByProvider);
        EXPECT_EQ(shown.selectedUsageProvider, s.selectedUsageProvider);
        EXPECT_EQ(shown.rosterTasks, s.rosterTasks);
        // Puts back the two fields displayUsage may change and compares the whole object, so a
        // change to a field not named above is caught as well.
        auto back = shown;
        back.usage = s.usage;
        back.usageResetMarkers = s.usageResetMarkers;
        EXPECT_EQ(back, s);
    }
}

TEST(CompactTimeTexts, CompactAge)
{
    const test_support::EnglishLanguageScope english;
    const std::int64_t s = 1'000'000;
    // Units round down: 172'799 is one second short of two days and reads "1 day". Weeks are the
    // largest unit, so 6'048'000 / 604'800 gives "10 wk". An end before the start reads "now".
    const QList<std::pair<std::int64_t, const char*>> cases = {
        {-30, "now"},      {59, "now"},          {60, "1 min"},     {3'599, "59 min"},      {3'600, "1 hr"},
        {86'399, "23 hr"}, {172'799, "1 day"},   {86'400, "1 day"}, {172'800, "2 days"},    {604'799, "6 days"},
        {604'800, "1 wk"}, {6'048'000, "10 wk"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(compactAgeText(s, s + d), QString::fromUtf8(text)) << d;
    // A start of zero or below means there is no time to show, so a dash appears instead of a huge
    // age.
    EXPECT_EQ(compactAgeText(0, s), QStringLiteral("\u2014"));
    EXPECT_EQ(compactAgeText(-5, s), QStringLiteral("\u2014"));
    // Differences beyond the range are taken at its ends.
    EXPECT_EQ(compactAgeText(kMax, kMin), QStringLiteral("now"));
    EXPECT_EQ(compactAgeText(1, kMax), QStringLiteral("%1 wk").arg((kMax - 1) / 604'800));
}

TEST(CompactTimeTexts, CompactElapsed)
{
    const test_support::EnglishLanguageScope english;
    const std::int64_t s = 1'000'000;
    // The steps match those of the age text, but anything under a minute, negative spans included,
    // reads "0m" instead of "now".
    const QList<std::pair<std::int64_t, const char*>> cases = {
        {-30, "0m"},    {0, "0m"},     {59, "0m"},      {60, "1m"},      {3'599, "59m"},
        {3'600, "1h"},  {86'399, "23h"}, {86'400, "1d"}, {604'799, "6d"}, {604'800, "1w"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(compactElapsedText(s, s + d), QString::fromUtf8(text)) << d;
    EXPECT_EQ(compactElapsedText(0, s), QStringLiteral("\u2014"));
    EXPECT_EQ(compactElapsedText(kMax, kMin), QStringLiteral("0m"));
}

TEST(CompactTimeTexts, ElapsedClock)
{
    const std::int64_t s = 1'000'000;
    // Hours appear only from 3'600 on, without padding, and never turn into days: 97'200 / 3'600 =
    // 27. For 3'723 the parts are 3'600 + 2 * 60 + 3, hence "1:02:03".
    const QList<std::pair<std::int64_t, const char*>> cases = {
        {-10, "00:00"}, {0, "00:00"},        {59, "00:59"},        {425, "07:05"},
        {3'599, "59:59"}, {3'600, "1:00:00"}, {3'723, "1:02:03"}, {97'200, "27:00:00"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(elapsedClockText(s, s + d), QString::fromLatin1(text)) << d;
    // No start-time check: any start works, and extreme ones saturate.
    EXPECT_EQ(elapsedClockText(0, 59), QStringLiteral("00:59"));
    EXPECT_EQ(elapsedClockText(kMax, kMin), QStringLiteral("00:00"));
    // The true difference does not fit in 64 bits, so it is held at kMax:
    // 9'223'372'036'854'775'807 seconds are 2'562'047'788'015'215 hours with 1'807 seconds left,
    // which is 30:07.
    EXPECT_EQ(elapsedClockText(kMin, kMax), QStringLiteral("2562047788015215:30:07"));
}
