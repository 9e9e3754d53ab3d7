// The recent tasks surface, the power queue and the task rows: their sizes, which rows they show,
// what each row says, which lanes the tasks fall into, which mode is in effect, and the spoken
// summaries of widgets.

#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"
#include "VelmoraRelay/widgets/velmora_task_list_surfaces.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include "widget_test_stores.h"
#include "widgets/widget_test_tasks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace {

using velmora::testing::taskIds;
using velmora::testing::contentStateOf;


// The update time lies 120 seconds before kNow, which is where the expected age of "2 min" comes
// from. The title is built from the id, so task "a" is spoken as "Task a". Without an observation
// the phase is taken as it stands; that case differs from an observation that has expired.
CodexTaskSnapshot task(const QString& id, CodexTaskPhase phase, std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.phase = phase;
    t.updatedAtEpochSeconds = kNow - 120;
    t.observation = observation;
    return t;
}

// An observation holds for 60 seconds from its start. The default began 5 seconds before kNow and
// so has 55 seconds left; a test that needs it to lapse soon passes an earlier start.
AgentTaskObservation fresh(std::int64_t at = kNow - 5) { return {at, at + 60}; }
// This one ended 540 seconds before kNow, so it is well past its end in tests that draw at kNow.
AgentTaskObservation expired() { return {kNow - 600, kNow - 540}; }

using Stores = velmora::testing::WidgetTestStores;

} // namespace

TEST(RecentTasksSurface, MetricsFollowTheSizeAndTheMeasuredUnit)
{
    Stores stores;
    struct Row {
        VelmoraHomeWidgetSize size;
        double width, height;
        const char* header;
        double headerSize, headerHeight, tracking, taskFont, rowSpacing;
    };
    // In the scaled rows the unit equals the shorter side. Large spacing is 0.025 of it, so 364
    // gives 9.1 and 100 gives 2.5; extra large uses 0.026 for spacing and 0.044 for the font, so
    // 382 gives 9.932 and 16.808. Header tracking is 0.11 of the header size, 1.21 at 11 points
    // and 1.43 at 13, except for small, which has none.
    const Row rows[] = {
        {VelmoraHomeWidgetSize::small, 170, 170, "Recent Tasks", 11, 14, 0, 11, 4},
        {VelmoraHomeWidgetSize::medium, 364, 170, "RECENT TASKS", 11, 14, 1.21, 11, 4},
        // Large: unit 364, font 0.041 × 364 = 14.924, spacing 9.1.
        {VelmoraHomeWidgetSize::large, 364, 382, "RECENT TASKS", 13, 16, 1.43, 14.924, 9.1},
        // Extra large: unit 382, font 16.808, spacing 9.932.
        {VelmoraHomeWidgetSize::extraLarge, 762, 382, "RECENT TASKS", 13, 16, 1.43, 16.808, 9.932},
        // A side of zero takes the defaults 364 (large) or 762 (extra large) by 382.
        {VelmoraHomeWidgetSize::large, 0, 0, "RECENT TASKS", 13, 16, 1.43, 14.924, 9.1},
        {VelmoraHomeWidgetSize::extraLarge, 0, -3, "RECENT TASKS", 13, 16, 1.43, 16.808, 9.932},
        // A small unit keeps the 11 point floor.
        {VelmoraHomeWidgetSize::large, 100, 382, "RECENT TASKS", 13, 16, 1.43, 11, 2.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(rawValue(row.size).toStdString() + " " + std::to_string(row.width) + "x" + std::to_string(row.height));
        const VelmoraRecentTasksMetrics m = recentTasksMetrics(row.size, row.width, row.height);
        EXPECT_EQ(m.headerTitle, QString::fromUtf8(row.header));
        EXPECT_DOUBLE_EQ(m.headerTextSize, row.headerSize);
        EXPECT_DOUBLE_EQ(m.headerHeight, row.headerHeight);
        EXPECT_NEAR(m.headerTracking, row.tracking, 1e-9);
        EXPECT_NEAR(m.taskFont, row.taskFont, 1e-9);
        EXPECT_NEAR(m.rowSpacing, row.rowSpacing, 1e-9);
        // Lines have a floor of 13: an 11 point font gives 1.17 × 11 = 12.87, which is raised to
        // 13. The reply font has its own floor of 11, so at the smallest size both lines are 13
        // high and a row is 26, the height the row plan test counts with.
        EXPECT_NEAR(m.titleLine, std::max(1.17 * row.taskFont, 13.0), 1e-9);
        EXPECT_NEAR(m.replyFont, std::max(0.88 * row.taskFont, 11.0), 1e-9);
        // The expected reply line is worked out from the reply font the metrics returned, not from
        // the table, so it checks that the two values belong together.
        EXPECT_NEAR(m.replyLine, std::max(1.17 * m.replyFont, 13.0), 1e-9);
        EXPECT_NEAR(m.rowHeight, m.titleLine + m.replyLine, 1e-9);
    }
}

TEST(RecentTasksSurface, RowLimitsDifferBetweenTheWidgetAndTheOverview)
{
    using P = VelmoraRecentTasksPresentation;
    using S = VelmoraHomeWidgetSize;
    EXPECT_EQ(recentTasksRowLimit(S::small, P::widget), 3);
    // An empty limit means no cap at all, not zero rows: the height and the number of candidates
    // then decide alone.
    EXPECT_EQ(recentTasksRowLimit(S::small, P::overview), std::nullopt);
    EXPECT_EQ(recentTasksRowLimit(S::medium, P::widget), 3);
    EXPECT_EQ(recentTasksRowLimit(S::medium, P::overview), 3);
    // Large is the one size where both presentations have a cap and the caps differ, 7 in the
    // widget against 6 in the overview.
    EXPECT_EQ(recentTasksRowLimit(S::large, P::widget), 7);
    EXPECT_EQ(recentTasksRowLimit(S::large, P::overview), 6);
    EXPECT_EQ(recentTasksRowLimit(S::extraLarge, P::widget), 6);
    EXPECT_EQ(recentTasksRowLimit(S::extraLarge, P::overview), 6);
}

TEST(RecentTasksSurface, RowsAreTheLeastOfLimitCandidatesAndFitAndSpreadEvenly)
{
    Stores stores;
    // The metrics stay those of a 170 point square for all rows below; just the height handed to
    // the plan changes, so row height and spacing are constant.
    const VelmoraRecentTasksMetrics small = recentTasksMetrics(VelmoraHomeWidgetSize::small, 170, 170);
    // 170 − 32 − 14 − 4 = 120 below the header; rows of 26: 4 fit.
    struct Row {
        const char* what;
        std::optional<int> limit;
        double height;
        qsizetype candidates;
        double contentHeight;
        int shown;
        double gap;
    };
    // Content height is the height less 32 for insets, 14 for the header and 4 for spacing, held
    // at zero: 70 leaves 20, and 10 would leave −40 but gives 0. The gap is the leftover space
    // divided by the number of rows shown, not by the spaces between them: three rows use 78 of
    // 120, and 42 / 3 = 14. With no rows shown the gap must be 0 rather than the result of a
    // division by zero.
    const Row rows[] = {
        {"the widget's limit of 3", 3, 170, 8, 120, 3, (120 - 78) / 3.0},
        {"no limit: as many as fit", std::nullopt, 170, 8, 120, 4, (120 - 104) / 4.0},
        {"fewer candidates than fit", std::nullopt, 170, 2, 120, 2, (120 - 52) / 2.0},
        {"too short for one row", 3, 70, 8, 20, 0, 0},
        {"no height at all", 3, 10, 8, 0, 0, 0},
        {"no candidates", 3, 170, 0, 120, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const VelmoraRecentTasksRowPlan plan =
            recentTasksRowPlan(small, row.limit, row.height, EdgeInsets::uniform(16), row.candidates);
        EXPECT_DOUBLE_EQ(plan.contentHeight, row.contentHeight);
        EXPECT_EQ(plan.shownCount, row.shown);
        EXPECT_NEAR(plan.gap, row.gap, 1e-9);
    }
}

TEST(RecentTasksSurface, AWorkingTaskComesFirstAndAnExpiredThinkingTaskKeepsItsPlace)
{
    QList<CodexTaskSnapshot> tasks;
    for (int i = 1; i <= 8; ++i)
        tasks << task(QString::number(i), CodexTaskPhase::idle, fresh());
    // Index 4 is the task with id 5 and index 2 the one with id 3. Both are thinking, but the
    // observation of 3 ended 10 seconds before kNow, so 5 alone moves to the front and the rest
    // keep their order. All eight ids come back, since the candidates are not yet cut to a row
    // limit.
    tasks[4].phase = CodexTaskPhase::thinking;
    tasks[2].phase = CodexTaskPhase::thinking;
    tasks[2].observation = AgentTaskObservation{kNow - 70, kNow - 10};
    EXPECT_EQ(taskIds(recentTasksCandidates(contentStateOf(tasks), kNow)),
              (QStringList{"5", "1", "2", "3", "4", "6", "7", "8"}));
}

TEST(RecentTaskRow, GlyphAndTimeFollowThePhaseAndTheObservation)
{
    Stores stores;
    using Kind = VelmoraRecentTaskRow::TimeKind;
    // The observation is fresh, so these tasks count as working whatever their start time is; the
    // optional start lets rows cover a missing one and one in the future.
    auto working = [](std::optional<std::int64_t> started) {
        CodexTaskSnapshot t = task(QStringLiteral("w"), CodexTaskPhase::thinking, fresh());
        t.startedAtEpochSeconds = started;
        return t;
    };
    struct Row {
        const char* what;
        CodexTaskSnapshot task;
        std::optional<std::int64_t> reference;
        // An input, not an expectation. Turning it off removes the age of a task at rest, but a
        // working task keeps its timer.
        bool showsElapsed;
        bool ring;
        const char* symbol;
        const char* glyphLabel;
        Kind kind;
        const char* time;
    };
    // Elapsed time is counted from the start: 75 seconds reads "01:15", and the hour part appears
    // once it is needed, as 3725 = 3600 + 120 + 5 reads "1:02:05". A start that is missing or
    // later than now gives no time, while the ring stays. An expired observation overrides the
    // phase, so complete and thinking both turn into "Unknown", and that word also takes the place
    // of the age. Complete without an observation remains complete.
    const Row rows[] = {
        {"working: live timer from its start", working(kNow - 75), std::nullopt, true, true, "", "Working", Kind::liveTimer,
         "01:15"},
        {"working, reference 3725 s after the start", working(kNow - 75), kNow - 75 + 3725, true, true, "", "Working",
         Kind::fixed, "1:02:05"},
        {"working, reference 65 s after the start", working(kNow - 75), kNow - 75 + 65, true, true, "", "Working",
         Kind::fixed, "01:05"},
        {"working without a start", working(std::nullopt), std::nullopt, true, true, "", "Working", Kind::none, ""},
        {"working, start in the future", working(kNow + 5), std::nullopt, true, true, "", "Working", Kind::none, ""},
        {"working shows its timer without ages", working(kNow - 75), std::nullopt, false, true, "", "Working",
         Kind::liveTimer, "01:15"},
        {"idle", task("i", CodexTaskPhase::idle, fresh()), std::nullopt, true, false, "pause", "Idle", Kind::fixed,
         "2 min"},
        {"idle without ages", task("i", CodexTaskPhase::idle, fresh()), std::nullopt, false, false, "pause", "Idle",
         Kind::none, ""},
        {"complete", task("c", CodexTaskPhase::complete), std::nullopt, true, false, "checkmark", "Complete",
         Kind::fixed, "2 min"},
        {"needs input", task("r", CodexTaskPhase::requiresInput), std::nullopt, true, false, "exclamationmark.triangle",
         "Needs input", Kind::fixed, "2 min"},
        {"error", task("e", CodexTaskPhase::error), std::nullopt, false, false, "xmark.circle", "Error", Kind::none, ""},
        {"complete, observation expired", task("x", CodexTaskPhase::complete, expired()), std::nullopt, true, false,
         "questionmark.circle", "Unknown", Kind::fixed, "Unknown"},
        {"thinking, observation expired", task("x", CodexTaskPhase::thinking, expired()), std::nullopt, true, false,
         "questionmark.circle", "Unknown", Kind::fixed, "Unknown"},
        {"phase unknown", task("u", CodexTaskPhase::unknown), std::nullopt, true, false, "questionmark.circle",
         "Unknown", Kind::fixed, "Unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VelmoraRecentTaskRowInputs inputs;
        inputs.nowEpochSeconds = kNow;
        // With a reference the elapsed time is measured up to it and stays fixed; without one the
        // row asks for a live timer that runs on from now.
        inputs.timerReferenceEpochSeconds = row.reference;
        inputs.showsElapsedTime = row.showsElapsed;
        const VelmoraRecentTaskRow shown = recentTaskRow(row.task, inputs);
        EXPECT_EQ(shown.showsWorkingRing, row.ring);
        EXPECT_EQ(shown.glyphSymbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(shown.glyphAccessibleName, QString::fromLatin1(row.glyphLabel));
        EXPECT_EQ(shown.timeKind, row.kind);
        EXPECT_EQ(shown.timeText, QString::fromLatin1(row.time));
    }
}

TEST(RecentTaskRow, TheReplyPreviewShowsOnlyWhileVisible)
{
    CodexTaskSnapshot t = task(QStringLiteral("p"), CodexTaskPhase::idle);
    VelmoraRecentTaskRowInputs inputs;
    inputs.nowEpochSeconds = kNow;
    EXPECT_EQ(recentTaskRow(t, inputs).replyPreview, QString());
    // The preview expires 100 seconds after the time of drawing, so it is still visible.
    t.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("Done: tests pass"), kNow + 100, 0};
    EXPECT_EQ(recentTaskRow(t, inputs).replyPreview, QStringLiteral("Done: tests pass"));
    // The end is exclusive: a preview whose expiry equals the current time is already hidden.
    t.replyPreview->expiresAtEpochSeconds = kNow;
    EXPECT_EQ(recentTaskRow(t, inputs).replyPreview, QString());
}

TEST(RecentTaskRow, ReadAloudOnlyForCodexTasksWithAnActionAndItsStates)
{
    Stores stores;
    const CodexTaskSnapshot codex = task(QStringLiteral("a"), CodexTaskPhase::complete);
    CodexTaskSnapshot claude = codex;
    // A copy that differs from the Codex task in its provider alone, so the row that uses it shows
    // that the provider by itself hides the control.
    claude.provider = AgentProvider::claude;
    struct Row {
        const char* what;
        CodexTaskSnapshot task;
        VelmoraReadAloudInputs inputs;
        bool shown, loading, speaking, enabled;
        const char* symbol;
        const char* label;
        VelmoraReadAloudRequest press;
    };
    // The inputs hold the id being loaded, the id being spoken and whether an action exists, in
    // that order. Ids are compared with the row's task, so speech running for "other" leaves this
    // control ready to read. While its own task loads, the control stays visible but is disabled
    // and has no symbol.
    const Row rows[] = {
        {"no action", codex, {std::nullopt, std::nullopt, false}, false, false, false, false, "", "",
         VelmoraReadAloudRequest::none},
        {"another provider", claude, {std::nullopt, std::nullopt, true}, false, false, false, false, "", "",
         VelmoraReadAloudRequest::none},
        {"ready", codex, {std::nullopt, QStringLiteral("other"), true}, true, false, false, true, "speaker.wave.2.fill",
         "Read Task a aloud", VelmoraReadAloudRequest::read},
        {"loading", codex, {QStringLiteral("a"), std::nullopt, true}, true, true, false, false, "", "Read Task a aloud",
         VelmoraReadAloudRequest::none},
        {"speaking", codex, {std::nullopt, QStringLiteral("a"), true}, true, false, true, true, "stop.fill",
         "Stop reading Task a", VelmoraReadAloudRequest::stop},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const VelmoraReadAloudControl control = readAloudControl(row.task, row.inputs);
        EXPECT_EQ(control.shown, row.shown);
        EXPECT_EQ(control.loading, row.loading);
        EXPECT_EQ(control.speaking, row.speaking);
        EXPECT_EQ(control.enabled, row.enabled);
        EXPECT_EQ(control.symbol, QString::fromLatin1(row.symbol));
        EXPECT_EQ(control.accessibleName, QString::fromLatin1(row.label));
        // The request is computed apart from the control, so both must agree: whenever the control
        // is hidden or disabled, pressing it must ask for nothing.
        EXPECT_EQ(readAloudRequest(row.task, row.inputs), row.press);
    }
}

TEST(PowerQueueSurface, TasksFallIntoOneLaneEachInLaneOrder)
{
    CodexTaskSnapshot readIdle = task(QStringLiteral("read"), CodexTaskPhase::idle, fresh());
    // This flag is what parts the two fresh idle tasks: the read one goes to the read lane, the
    // other to the inactive lane.
    readIdle.isCompletionRead = true;
    // The tasks are listed roughly against the lane order, so a result that merely kept the input
    // order would fail. All share one update time, and within a lane they keep their order here,
    // as with error before input. An expired complete task drops to inactive instead of staying
    // among the unread completions, while an unknown phase stays unknown with or without an
    // observation.
    const QList<CodexTaskSnapshot> tasks{
        task(QStringLiteral("unknownFresh"), CodexTaskPhase::unknown, fresh()),
        task(QStringLiteral("unknownBare"), CodexTaskPhase::unknown),
        task(QStringLiteral("completeExpired"), CodexTaskPhase::complete, expired()),
        readIdle,
        task(QStringLiteral("unreadIdle"), CodexTaskPhase::idle, fresh()),
        task(QStringLiteral("working"), CodexTaskPhase::thinking, fresh()),
        task(QStringLiteral("error"), CodexTaskPhase::error),
        task(QStringLiteral("complete"), CodexTaskPhase::complete, fresh()),
        task(QStringLiteral("input"), CodexTaskPhase::requiresInput, fresh()),
    };
    const VelmoraContentState state = contentStateOf(tasks);
    const QList<VelmoraPowerQueueSection> lanes = powerQueueLanes(state, kNow);
    QStringList got;
    // Each lane is flattened to "lane:id,id", so a single comparison covers the lane order, the
    // tasks in each lane and their order, and a task that appeared twice or got lost would show
    // up.
    for (const VelmoraPowerQueueSection& section : lanes)
        got << rawValue(section.lane) + QStringLiteral(":") + taskIds(section.tasks).join(u',');
    EXPECT_EQ(got, (QStringList{"completedUnread:complete", "needsAttention:error,input", "processingWorking:working",
                                "readOpen:read", "inactive:completeExpired,unreadIdle",
                                "unknown:unknownFresh,unknownBare"}));
    // The compact form's own sort agrees with the state's sections.
    EXPECT_EQ(lanes, state.powerQueueSections(kNow));
}

TEST(PowerQueueSurface, LanesFollowThePresentationTime)
{
    // The observation starts 30 seconds before kNow and therefore holds until 30 seconds after it.
    VelmoraContentState state = contentStateOf({task(QStringLiteral("c"), CodexTaskPhase::complete, fresh(kNow - 30))});
    EXPECT_EQ(powerQueueLanes(state, kNow).value(0).lane, VelmoraPowerQueueLane::completedUnread);
    // Drawn a minute later the observation has lapsed.
    state.presentationEpochSeconds = kNow + 60;
    // The call still passes kNow, so the lane can change only because the state's own presentation
    // time takes precedence over the argument. Reading through value(0) gives a default section if
    // the list is empty, so the check fails without an invalid access.
    EXPECT_EQ(powerQueueLanes(state, kNow).value(0).lane, VelmoraPowerQueueLane::inactive);
}

TEST(TaskListMode, TheFirstThatNamesAModeWins)
{
    Stores stores;
    using Tab = VelmoraTrackedChatsTab;
    VelmoraContentState withIsland;
    withIsland.islandPreferences = VelmoraIslandPreferences();
    withIsland.islandPreferences->recentTasksMode = Tab::pinned;
    VelmoraContentState islandWithoutMode;
    islandWithoutMode.islandPreferences = VelmoraIslandPreferences();
    // The preferences exist but name no mode. That must not end the search, so the stored value is
    // still consulted.
    islandWithoutMode.islandPreferences->recentTasksMode.reset();
    struct Row {
        const char* what;
        std::optional<Tab> host;
        std::optional<Tab> environment;
        VelmoraContentState state;
        std::optional<QString> stored;
        Tab mode;
    };
    // The order is host, environment, island preferences, stored value, then recent. Earlier rows
    // also fill in later sources with other modes, so a wrong order gives a different result: the
    // first row offers power queue and pinned, yet must yield recent. Stored names match by exact
    // case, so "PowerQueue" is not recognised and falls back to recent.
    const Row rows[] = {
        {"the host's choice", Tab::recent, Tab::powerQueue, withIsland, QStringLiteral("powerQueue"), Tab::recent},
        {"the environment's override", std::nullopt, Tab::powerQueue, withIsland, std::nullopt, Tab::powerQueue},
        {"the island preferences", std::nullopt, std::nullopt, withIsland, QStringLiteral("powerQueue"), Tab::pinned},
        {"island preferences without a mode", std::nullopt, std::nullopt, islandWithoutMode, QStringLiteral("powerQueue"),
         Tab::powerQueue},
        {"stored pinned", std::nullopt, std::nullopt, VelmoraContentState(), QStringLiteral("pinned"), Tab::pinned},
        {"stored nonsense", std::nullopt, std::nullopt, VelmoraContentState(), QStringLiteral("PowerQueue"), Tab::recent},
        {"nothing stored", std::nullopt, std::nullopt, VelmoraContentState(), std::nullopt, Tab::recent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The suite is shared by all rows, so a row without a stored value has to remove the key.
        // Otherwise the last row would read the "PowerQueue" left by the one before it and would
        // not test an absent key.
        if (row.stored)
            ASSERT_TRUE(stores.suite->set(QStringLiteral("overviewTrackedChatsTab"), *row.stored));
        else
            ASSERT_TRUE(stores.suite->remove(QStringLiteral("overviewTrackedChatsTab")));
        EXPECT_EQ(taskListMode(row.host, row.environment, row.state, *stores.suite), row.mode);
    }
}

TEST(WidgetAccessibility, QuotaWindowsSpeakWholePercentsHalvesAwayFromZero)
{
    Stores stores;
    AgentUsageQuotaWindow window;
    window.label = QStringLiteral("Monthly");
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, where rounding halves to
    // even would give 12.
    window.usedFraction = 0.125;
    EXPECT_EQ(velmora_widget_accessibility::quotaWindowLabel(window), QStringLiteral("Monthly, 13 percent used"));
    window.usedFraction = 0.124;
    EXPECT_EQ(velmora_widget_accessibility::quotaWindowLabel(window), QStringLiteral("Monthly, 12 percent used"));
    // A fraction that is not a number must be spoken as 0 percent, since converting it to an
    // integer unchecked has no defined result.
    window.usedFraction = std::nan("");
    EXPECT_EQ(velmora_widget_accessibility::quotaWindowLabel(window), QStringLiteral("Monthly, 0 percent used"));

    CodexUsageSnapshot usage;
    // The window is given a real value again before it is copied, so the second window inherits no
    // NaN and both can be listed in the budget label.
    window.usedFraction = 0.5;
    AgentUsageQuotaWindow second = window;
    second.label = QStringLiteral("Daily");
    second.usedFraction = 0.02;
    usage.quotaWindows = {window, second};
    // With no source set the label opens with "Provider usage"; once a source is named, that name
    // takes its place and the windows follow in list order.
    EXPECT_EQ(velmora_widget_accessibility::orbitBudgetLabel(usage),
              QStringLiteral("Provider usage, Monthly, 50 percent used, Daily, 2 percent used"));
    usage.source = QStringLiteral("Cursor");
    EXPECT_TRUE(velmora_widget_accessibility::orbitBudgetLabel(usage).startsWith(u"Cursor, Monthly"));
}

TEST(WidgetAccessibility, ResetLabelsLeaveOutEmptyParts)
{
    // An empty part takes its separator with it, so neither a trailing comma nor a doubled one is
    // read out.
    EXPECT_EQ(velmora_widget_accessibility::resetWidgetLabel(QStringLiteral("Reset Signal"), QStringLiteral("Waiting"), {}),
              QStringLiteral("Velmora, Reset Signal, Waiting"));
    EXPECT_EQ(velmora_widget_accessibility::resetWidgetLabel({}, QStringLiteral("A"), QStringLiteral("B")),
              QStringLiteral("Velmora, A, B"));
}

TEST(WidgetAccessibility, SummariesNameTheProductAndTheWidget)
{
    Stores stores;
    const VelmoraContentState empty = contentStateOf({});
    // The expected labels are built from the state's own summary, so this test pins the words
    // around it and does not break when the summary's wording changes.
    const QString summary = empty.activitySummary(kNow);
    EXPECT_EQ(velmora_widget_accessibility::beaconLabel(empty, kNow),
              QStringLiteral("Velmora, Beacon, six task status dots, ") + summary);
    EXPECT_EQ(velmora_widget_accessibility::notConnectedLabel(), QStringLiteral("Open Velmora to connect this widget"));
    EXPECT_EQ(velmora_widget_accessibility::usageChartLabel(VelmoraHomeWidgetSize::extraLarge, QStringLiteral("40% used")),
              QStringLiteral("Velmora, Extra Large, 40% used"));
    // The label gives the number of tasks, not their titles.
    EXPECT_EQ(velmora_widget_accessibility::chatRecencyLabel(contentStateOf({task("a", CodexTaskPhase::idle), task("b", CodexTaskPhase::idle)}), kNow),
              QStringLiteral("Velmora, Chat Recency, 2 tracked chats"));
    EXPECT_EQ(velmora_widget_accessibility::pacingGuidanceUnavailableLabel(), QStringLiteral("Pacing Guidance, connect Codex"));
    EXPECT_EQ(taskListAccessibilitySummary(empty, VelmoraHomeWidgetSize::medium, kNow),
              QStringLiteral("Velmora, Recent Tasks, Medium, ") + summary);
}

TEST(WidgetAccessibility, TheEffectiveProviderComesFromTheHostThenTheUsageSource)
{
    auto withSource = [](std::optional<QString> source) {
        VelmoraContentState state;
        CodexUsageSnapshot usage;
        usage.source = source;
        state.usage = usage;
        return state;
    };
    using velmora_widget_accessibility::effectiveProvider;
    // The host's provider wins even when the usage names a different one that would be recognised.
    EXPECT_EQ(effectiveProvider(AgentProvider::grok, withSource(QStringLiteral("Claude Code"))), AgentProvider::grok);
    // Source names are compared without regard to case. A name that matches no provider, a missing
    // source and a state without usage all end at codex, so callers get a provider in each of
    // these cases.
    EXPECT_EQ(effectiveProvider(std::nullopt, withSource(QStringLiteral("cLAUDE cODE"))), AgentProvider::claude);
    EXPECT_EQ(effectiveProvider(std::nullopt, withSource(QStringLiteral("qoder cn"))), AgentProvider::qoder);
    EXPECT_EQ(effectiveProvider(std::nullopt, withSource(QStringLiteral("Somebody"))), AgentProvider::codex);
    EXPECT_EQ(effectiveProvider(std::nullopt, withSource(std::nullopt)), AgentProvider::codex);
    EXPECT_EQ(effectiveProvider(std::nullopt, VelmoraContentState()), AgentProvider::codex);
}

TEST(HomeWidgetViews, TheTaskSurfacesAreDrawnHereAndOthersByTheHostsTable)
{
    EXPECT_FALSE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::activeAgents, nullptr).isEmpty());
    // Two surface ids share one view, so a change to that view affects both of them.
    EXPECT_EQ(velmora_home_widget_views::viewURL(VelmoraSurfaceID::chatTimes, nullptr),
              velmora_home_widget_views::viewURL(VelmoraSurfaceID::activeAgents, nullptr));
    // The overview has its own view for this surface, and for a surface without one it returns an
    // empty URL instead of falling back to the widget's view.
    EXPECT_NE(velmora_home_widget_views::overviewViewURL(VelmoraSurfaceID::activeAgents),
              velmora_home_widget_views::ownViewURL(VelmoraSurfaceID::activeAgents, nullptr));
    EXPECT_TRUE(velmora_home_widget_views::overviewViewURL(VelmoraSurfaceID::weeklyUsage).isEmpty());
    const QUrl installed(QStringLiteral("qrc:/elsewhere/Runway.qml"));
    VelmoraSurfaceViews::Tables tables;
    // The table answers for three ids, two of which the library also draws itself, so precedence
    // can be tested. The lambda holds the installed URL by reference, so that URL has to outlive
    // the views built from the table.
    tables.widget = [&](VelmoraSurfaceID id) {
        return id == VelmoraSurfaceID::runway || id == VelmoraSurfaceID::activeAgents
                       || id == VelmoraSurfaceID::weeklyUsage
                   ? installed
                   : QUrl();
    };
    const VelmoraSurfaceViews views(tables);
    // A surface the library does not draw depends wholly on the table: it gets the installed URL
    // with one and an empty URL without. An id known to neither, such as workValue, stays empty as
    // well.
    EXPECT_EQ(velmora_home_widget_views::viewURL(VelmoraSurfaceID::runway, &views), installed);
    EXPECT_TRUE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::runway, nullptr).isEmpty());
    // This library's own views (the task lists, the glance widgets) win over the table's.
    EXPECT_NE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::activeAgents, &views), installed);
    EXPECT_NE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::weeklyUsage, &views), installed);
    EXPECT_FALSE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::weeklyUsage, &views).isEmpty());
    EXPECT_TRUE(velmora_home_widget_views::viewURL(VelmoraSurfaceID::workValue, &views).isEmpty());
}

namespace {

} // namespace

TEST(TaskListWidgetModel, ReadsThePublishedStateAndFollowsItsChanges)
{
    Stores stores;
    // The clock counts in milliseconds while kNow is in seconds.
    ManualClock clock(kNow * 1000);
    // The coordinator's published state, written as the coordinator writes it.
    VelmoraPublishedState relay;
    // The state is set before the model is attached, so the first row count shows that attaching
    // reads what is already there and does not wait for the next change.
    relay.setDisplayedState(contentStateOf({task(QStringLiteral("a"), CodexTaskPhase::idle)}));
    VelmoraTaskListWidgetModel model;
    model.setClock(&clock);
    model.setFamily(2);
    model.setWidth(364);
    model.setHeight(382);
    model.setPublishedState(&relay);
    EXPECT_EQ(model.rowCount(), 1);
    // Nothing is called on the model after this, so the second row can appear only if the model
    // follows the published state by itself.
    relay.setDisplayedState(
        contentStateOf({task(QStringLiteral("a"), CodexTaskPhase::idle), task(QStringLiteral("b"), CodexTaskPhase::thinking)}));
    // This has to stop the test on failure, because taking the first element of an empty list
    // below would be invalid.
    ASSERT_EQ(model.rowCount(), 2);
    // Task b is second in the list but is thinking, so it moves ahead of a. The model therefore
    // applies the working-first order and does not just copy the list.
    EXPECT_EQ(model.rows().first().toMap().value(QStringLiteral("taskID")), QStringLiteral("b"));
}

TEST(TaskListWidgetModel, OnlyLargeSizesWithAnActionAskToReadAloud)
{
    Stores stores;
    ManualClock clock(kNow * 1000);
    VelmoraTaskListWidgetModel model;
    model.setClock(&clock);
    model.setContentState(contentStateOf({task(QStringLiteral("a"), CodexTaskPhase::complete)}));
    QStringList read;
    int stops = 0;
    // The model does not speak itself; it reports a press through one of two signals, and these
    // counters record which one was sent.
    QObject::connect(&model, &VelmoraTaskListWidgetModel::readTaskAloudRequested, [&](const QString& id) { read << id; });
    QObject::connect(&model, &VelmoraTaskListWidgetModel::stopReadingRequested, [&] { ++stops; });
    model.setReadAloudAvailable(true);
    model.setFamily(1);
    EXPECT_FALSE(model.rows().first().toMap().value(QStringLiteral("showsReadAloud")).toBool());
    // The row offers no control in this family, and a press that arrives anyway must be ignored,
    // so hiding the button is not the only guard.
    model.pressReadAloud(QStringLiteral("a"));
    EXPECT_EQ(read.count(), 0);
    model.setFamily(3);
    EXPECT_TRUE(model.rows().first().toMap().value(QStringLiteral("showsReadAloud")).toBool());
    model.pressReadAloud(QStringLiteral("a"));
    EXPECT_EQ(read, QStringList{QStringLiteral("a")});
    // The same press now means stop, because the spoken id is that of the pressed task.
    model.setSpeechSpeakingTaskID(QStringLiteral("a"));
    model.pressReadAloud(QStringLiteral("a"));
    EXPECT_EQ(stops, 1);
    // The task is now marked as both speaking and loading. Loading wins, so the press sends
    // neither signal and the total stays at one read and one stop.
    model.setSpeechLoadingTaskID(QStringLiteral("a"));
    model.pressReadAloud(QStringLiteral("a"));
    EXPECT_EQ(read.count() + stops, 2) << "a control that is loading cannot be pressed";
}

TEST(TaskListWidgetModel, TicksEverySecondOnlyForALiveTimerAndNeverWhileHidden)
{
    Stores stores;
    ManualClock clock(kNow * 1000);
    VelmoraTaskListWidgetModel model;
    model.setClock(&clock);
    model.setFamily(2);
    CodexTaskSnapshot working = task(QStringLiteral("w"), CodexTaskPhase::thinking);
    working.startedAtEpochSeconds = kNow - 10;
    model.setContentState(contentStateOf({working}));
    // The timeline has not been activated yet, so even a working task with a live timer starts no
    // tick.
    EXPECT_FALSE(model.tickRunning());
    model.setTimelineActive(true);
    EXPECT_TRUE(model.tickRunning());
    // A live timer shows seconds and so needs a tick every 1000 ms. Once just an idle task is
    // left, its age is given in minutes and one tick in 60,000 ms is enough; the interval has to
    // follow the content while the tick is running.
    EXPECT_EQ(model.tickInterval(), 1000);
    model.setContentState(contentStateOf({task(QStringLiteral("i"), CodexTaskPhase::idle)}));
    EXPECT_EQ(model.tickInterval(), 60'000);
    model.setTimelineActive(false);
    EXPECT_FALSE(model.tickRunning());
}

#include "widgets/widget_test_clock.h"
