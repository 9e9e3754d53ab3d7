/*
 * Checks how the provider turns a stored snapshot into a timeline of dated entries, and what the
 * sample state holds. Expected dates are written as second offsets from one fixed start and
 * compared as a sorted list: a five-minute grid over one hour plus the instants that tasks add.
 * The provider tests inject a manual clock and a lambda that stands in for the store, so that
 * counting the lambda's calls shows when the store is read. The last test builds the sample
 * directly, without a provider.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_placeholder.h"
#include "VelmoraMacWidgets/velmora_mac_widget_provider.h"

#include "VelmoraRelay/platform/clock.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// In seconds, whereas ManualClock is built from milliseconds, hence the factor of 1000 in the
// provider tests.
constexpr std::int64_t kStart = 1'800'000'000;

QDateTime at(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

// The first instant serves as both update time and observation time. Nothing checks that the
// second one lies later, so cases can pass a freshness end before the observation.
CodexTaskSnapshot observedTask(const QString& id, std::int64_t observedAt, std::int64_t freshUntil)
{
    CodexTaskSnapshot task;
    task.id = id;
    task.title = id;
    task.phase = CodexTaskPhase::thinking;
    task.updatedAtEpochSeconds = observedAt;
    task.observation = AgentTaskObservation{observedAt, freshUntil};
    return task;
}

// Working relative to kStart makes a failed comparison print small numbers such as 50 or 3590.
QList<std::int64_t> offsets(const QList<QDateTime>& dates)
{
    QList<std::int64_t> list;
    for (const QDateTime& date : dates)
        list.append(date.toSecsSinceEpoch() - kStart);
    return list;
}

// Both ends belong to the grid: 0, 300 and so on up to 3600 make 12 + 1 = 13 offsets.
QList<std::int64_t> grid()
{
    QList<std::int64_t> list;
    for (std::int64_t offset = 0; offset <= 3600; offset += 300)
        list.append(offset);
    return list;
}

// The sort has to come before std::unique, which removes only neighbouring duplicates. An extra
// already on the grid vanishes, so gridWith({300}) equals grid().
QList<std::int64_t> gridWith(QList<std::int64_t> extra)
{
    QList<std::int64_t> list = grid() + extra;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

TEST(MacWidgetProviderEntryDates, AddsFreshnessAndRosterExitInstantsInsideTheHour)
{
    struct Case {
        const char* name;
        QList<CodexTaskSnapshot> tasks;
        QList<std::int64_t> expected;
    };
    // A task can add two instants: the end of its freshness, and 3600 s after its observation.
    // Observed at -10 and fresh until 50 gives 50 and -10 + 3600 = 3590. Observed at -3300 gives
    // 300, which is on the grid already. Observed at 100 gives 3700, past the end, as is 4000. In
    // the last case, adding 3600 to an observation just below the largest 64-bit value would
    // overflow, so that sum must not be formed blindly.
    const Case cases[] = {
        {"no tasks: the grid alone", {}, grid()},
        {"observed 10 s before, fresh 50 s after", {observedTask("a", kStart - 10, kStart + 50)}, gridWith({50, 3590})},
        {"an instant on the grid and two tasks at one instant",
         {observedTask("a", kStart - 3300, kStart + 300), observedTask("b", kStart - 3300, kStart + 300)},
         gridWith({300})},
        {"an instant at start is not added again; one at the end is the last grid entry",
         {observedTask("a", kStart, kStart)}, gridWith({})},
        {"instants after the end are left out", {observedTask("a", kStart + 100, kStart + 4000)}, gridWith({})},
        {"a task without an observation adds nothing", {[] {
             // Built by hand because observedTask() sets an observation on every task it makes.
             CodexTaskSnapshot task;
             task.id = QStringLiteral("plain");
             return task;
         }()},
         grid()},
        {"an observation at the end of time", {observedTask("a", std::numeric_limits<std::int64_t>::max() - 1, 0)}, grid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two arguments are the step and the span in seconds. The call after the loop
        // passes step 0 and span 3, which gives the offsets 0, 1, 2 and 3, hence four dates.
        EXPECT_EQ(offsets(VelmoraMacWidgetProvider::entryDates(c.tasks, at(kStart), 300, 3600)), c.expected);
    }
    // A step below one second counts as one.
    EXPECT_EQ(VelmoraMacWidgetProvider::entryDates({}, at(kStart), 0, 3).size(), 4);
}

TEST(MacWidgetProvider, WithNothingPublishedTheTimelineHoldsThirteenUnconfiguredEmptyEntries)
{
    ManualClock clock(kStart * 1000);
    int reads = 0;
    const VelmoraMacWidgetProvider provider(clock, [&] {
        ++reads;
        return std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot>();
    });
    const VelmoraMacWidgetTimeline timeline = provider.timeline();
    ASSERT_EQ(timeline.entries.size(), 13);
    // The reload is due after 900 s although the entries reach to 3600 s, so there are still
    // entries to show if it comes late.
    EXPECT_EQ(timeline.reloadAfter, at(kStart + 900));
    for (qsizetype i = 0; i < timeline.entries.size(); ++i) {
        const VelmoraMacWidgetEntry& entry = timeline.entries.at(i);
        EXPECT_EQ(entry.date, at(kStart + 300 * i));
        EXPECT_FALSE(entry.isConfigured);
        EXPECT_TRUE(entry.state.rosterTasks.isEmpty());
        EXPECT_EQ(entry.state.presentationEpochSeconds, kStart + 300 * i);
        // Generated at the current time, not at the entry's date.
        EXPECT_EQ(entry.state.generatedAtEpochSeconds, kStart);
    }
    // One read for the first entry and one for each entry.
    EXPECT_EQ(reads, 14);
}

TEST(MacWidgetProvider, EntriesPresentThePublishedStateAtTheirDatesAndFollowTheShownRoster)
{
    ManualClock clock(kStart * 1000);
    // The fresh task again adds 50 and 3590. The instants of the old one would be -3940 and -4000
    // + 3600 = -400, both before the start.
    VelmoraContentState published({observedTask("fresh", kStart - 10, kStart + 50),
                                   // Observed over an hour ago: not in the shown roster, adds nothing.
                                   observedTask("old", kStart - 4000, kStart - 3940)},
                                  {});
    // Differs from the clock's time, so the check in the loop can tell the published stamp from
    // one made now.
    published.generatedAtEpochSeconds = kStart - 5;
    // Set here so that its absence from the entries shows that the provider clears it.
    published.minimumPresentationEpochSeconds = kStart - 100;
    const VelmoraMacWidgetProvider provider(clock, [&] {
        return std::optional(VelmoraDesktopWidgetStorage::DisplaySnapshot{published});
    });
    const VelmoraMacWidgetTimeline timeline = provider.timeline();
    QList<QDateTime> dates;
    for (const VelmoraMacWidgetEntry& entry : timeline.entries) {
        dates.append(entry.date);
        EXPECT_TRUE(entry.isConfigured);
        EXPECT_EQ(entry.state.presentationEpochSeconds, entry.date.toSecsSinceEpoch());
        EXPECT_FALSE(entry.state.minimumPresentationEpochSeconds.has_value());
        // Entries carry the whole published list, the old task included; its age shows in the
        // dates, not here.
        EXPECT_EQ(entry.state.rosterTasks, published.rosterTasks);
        EXPECT_EQ(entry.state.generatedAtEpochSeconds, kStart - 5);
    }
    EXPECT_EQ(offsets(dates), gridWith({50, 3590}));
}

TEST(MacWidgetProvider, OneTimelineMixesConfiguredAndUnconfiguredEntriesWhenAReadFails)
{
    ManualClock clock(kStart * 1000);
    int reads = 0;
    // The first read serves the choice of dates, so reads 2, 3 and 4 belong to the entries 0, 1
    // and 2. The return type is spelled out because the two return statements have different
    // types.
    const VelmoraMacWidgetProvider provider(clock, [&]() -> std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> {
        // The application holds the lock during the third entry's read.
        if (++reads == 4)
            return std::nullopt;
        // An empty roster still counts as configured; it is the empty optional that makes an entry
        // unconfigured.
        return VelmoraDesktopWidgetStorage::DisplaySnapshot{VelmoraContentState({}, {})};
    });
    const VelmoraMacWidgetTimeline timeline = provider.timeline();
    ASSERT_EQ(timeline.entries.size(), 13);
    for (qsizetype i = 0; i < timeline.entries.size(); ++i)
        EXPECT_EQ(timeline.entries.at(i).isConfigured, i != 2) << i;
}

TEST(MacWidgetProvider, PlaceholderAndGalleryShowTheSampleWithoutTouchingTheStore)
{
    test_support::LanguageScope english;
    ManualClock clock(kStart * 1000 + 700);
    int reads = 0;
    // One task with an id the sample does not use, so live and sample entries cannot be mistaken
    // for each other.
    VelmoraContentState published({observedTask("live", kStart, kStart + 60)}, {});
    const VelmoraMacWidgetProvider provider(clock, [&] {
        ++reads;
        return std::optional(VelmoraDesktopWidgetStorage::DisplaySnapshot{published});
    });
    for (const VelmoraMacWidgetEntry& entry : {provider.placeholder(), provider.snapshot(true)}) {
        EXPECT_TRUE(entry.isConfigured);
        EXPECT_EQ(entry.date, clock.now());
        ASSERT_EQ(entry.state.rosterTasks.size(), 6);
        EXPECT_EQ(entry.state.rosterTasks.first().id, QStringLiteral("atlas"));
    }
    EXPECT_EQ(reads, 0);
    // Outside the gallery: the live entry for now.
    const VelmoraMacWidgetEntry live = provider.snapshot(false);
    // A single live entry costs one read, with no extra read for dates as in a timeline.
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(live.state.rosterTasks.size(), 1);
    EXPECT_EQ(live.state.rosterTasks.first().id, QStringLiteral("live"));
}

TEST(MacWidgetPlaceholder, SixSampleTasksAndTheSampleUsageAroundNow)
{
    test_support::LanguageScope language;
    struct Task {
        const char* id;
        const char* title;
        CodexTaskPhase phase;
        std::int64_t age;
    };
    // In roster order, which runs from the newest to the oldest: 90 s up to 86400 s, one day.
    const Task expected[] = {
        {"atlas", "Atlas", CodexTaskPhase::complete, 90},
        {"exports", "Find exports by month", CodexTaskPhase::complete, 240},
        {"monitoring", "Check monitoring", CodexTaskPhase::thinking, 420},
        {"micro", "Codex Micro state access", CodexTaskPhase::thinking, 900},
        {"approval", "Review release", CodexTaskPhase::requiresInput, 3600},
        {"idle", "Plan next task", CodexTaskPhase::idle, 86400},
    };
    const VelmoraContentState state = velmora_mac_widget_placeholder::widgetPlaceholder(kStart);
    // Fatal, because the loop reads six tasks by index and would run past the end of a shorter
    // list.
    ASSERT_EQ(state.rosterTasks.size(), 6);
    for (qsizetype i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].id);
        const CodexTaskSnapshot& task = state.rosterTasks.at(i);
        EXPECT_EQ(task.id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(task.title, QString::fromLatin1(expected[i].title));
        EXPECT_EQ(task.phase, expected[i].phase);
        EXPECT_EQ(task.updatedAtEpochSeconds, kStart - expected[i].age);
        EXPECT_EQ(task.provider, AgentProvider::codex);
        EXPECT_FALSE(task.isCompletionRead);
        // One optional that holds a value is enough to make the whole expression true and fail the
        // check.
        EXPECT_FALSE(task.observation || task.startedAtEpochSeconds || task.replyPreview || task.workingDirectory);
    }
    EXPECT_EQ(state.generatedAtEpochSeconds, kStart);
    ASSERT_TRUE(state.usage.has_value());
    EXPECT_EQ(state.usage->source, QStringLiteral("Preview"));
    EXPECT_FALSE(state.usageByProvider || state.enabledProviderIDs || state.selectedUsageProvider
                 || state.presentationEpochSeconds || state.minimumPresentationEpochSeconds);
    // No task has an observation: all six stay shown at any time.
    EXPECT_EQ(state.presentedRosterTasks(kStart + 10 * 86400).size(), 6);
    // Made anew each time: a second later every time moves by one second.
    const VelmoraContentState later = velmora_mac_widget_placeholder::widgetPlaceholder(kStart + 1);
    EXPECT_EQ(later.generatedAtEpochSeconds, kStart + 1);
    // kStart + 1 - 90 = kStart - 89.
    EXPECT_EQ(later.rosterTasks.first().updatedAtEpochSeconds, kStart - 89);

    // In another language the titles follow it; the ids never change.
    ASSERT_TRUE(language.choose(QStringLiteral("ja")));
    // Built after the switch of language, since titles are plain strings fixed when the state is
    // made.
    const VelmoraContentState japanese = velmora_mac_widget_placeholder::widgetPlaceholder(kStart);
    EXPECT_EQ(japanese.rosterTasks.at(1).id, QStringLiteral("exports"));
    EXPECT_NE(japanese.rosterTasks.at(1).title, QStringLiteral("Find exports by month"));
}

} // namespace
} // namespace velmora
