// The task list beside the beacon ring: its sizes with and without a style, which tasks it lists
// with the remainder line, and what each row says and offers.

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/widgets/velmora_home_task_rows.h"

#include "widget_test_stores.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {


// Builds a finished task whose id and title both carry n, so a failed expectation names its task.
// The time is 600 seconds before kNow, which is where the "10 min" in the accessible names below
// comes from.
CodexTaskSnapshot task(int n, AgentProvider provider = AgentProvider::codex)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("t%1").arg(n);
    t.title = QStringLiteral("Task %1").arg(n);
    t.phase = CodexTaskPhase::complete;
    t.provider = provider;
    t.updatedAtEpochSeconds = kNow - 600;
    return t;
}

// Passes one list for both task arguments, so nothing in these tests depends on the two differing.
// The state is generated at kNow, the same instant the row tests use as the current time.
VelmoraContentState rowsStateOf(const QList<CodexTaskSnapshot>& tasks)
{
    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = kNow;
    return VelmoraContentState(tasks, tasks, details);
}

} // namespace

TEST(HomeTaskRows, SizesWithoutAndWithAStyle)
{
    // One case per row: the first fields are inputs, the doubles are the expected metrics. An
    // empty style selects the built-in sizes, which then depend on compact.
    struct Row {
        const char* what;
        bool compact;
        std::optional<VelmoraHomeTaskRowsStyle> style;
        bool previews;
        double spacing, dot, horizontal, control, dotTop, badgeTop;
    };
    // Both top paddings are zero while previews are off. With previews on, they centre the dot and
    // a 13-high badge on a line of text: 15 points gives a line of 19.5, so the 9-wide dot gets
    // 5.25 and the badge 3.25. The 10-point style expects the same 14.3 line as having no style.
    const Row rows[] = {
        {"compact", true, std::nullopt, false, 4, 6, 6, 18, 0, 0},
        {"not compact", false, std::nullopt, false, 8, 8, 8, 22, 0, 0},
        // The dot is 8 across, its padding computed for 6: (14.3 − 6) / 2.
        {"not compact with previews", false, std::nullopt, true, 8, 8, 8, 22, 4.15, 0.65},
        {"style of 15 points", false, VelmoraHomeTaskRowsStyle{15, 10, 9, 7, 20}, true, 10, 9, 7, 24, (19.5 - 9) / 2,
         (19.5 - 13) / 2},
        {"style of 10 points", false, VelmoraHomeTaskRowsStyle{10, 6, 5, 5, 12}, true, 6, 5, 5, 17.6, (14.3 - 5) / 2,
         0.65},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VelmoraHomeTaskRowsInputs inputs;
        inputs.compact = row.compact;
        inputs.style = row.style;
        inputs.showsReplyPreviews = row.previews;
        const VelmoraHomeTaskRowsMetrics m = homeTaskRowsMetrics(inputs);
        EXPECT_DOUBLE_EQ(m.rowSpacing, row.spacing);
        EXPECT_DOUBLE_EQ(m.dotDiameter, row.dot);
        EXPECT_DOUBLE_EQ(m.horizontalSpacing, row.horizontal);
        // The last three metrics are computed fractions, so they get a small tolerance instead of
        // the near-exact comparison above.
        EXPECT_NEAR(m.controlSide, row.control, 1e-9);
        EXPECT_NEAR(m.dotTopPadding, row.dotTop, 1e-9);
        EXPECT_NEAR(m.badgeTopPadding, row.badgeTop, 1e-9);
    }
}

TEST(HomeTaskRows, ListsTheFirstTasksAndCountsTheRest)
{
    velmora::testing::WidgetTestStores stores;
    QList<CodexTaskSnapshot> nine;
    for (int i = 1; i <= 9; ++i)
        nine << task(i);
    VelmoraHomeTaskRowsInputs inputs;
    inputs.nowEpochSeconds = kNow;
    inputs.maximumTasks = 6;
    inputs.showsRemainder = true;
    VelmoraHomeTaskRowsContent content = homeTaskRows(rowsStateOf(nine), inputs);
    // Stops the test here if the count is wrong, because first() must not be called on an empty
    // list.
    ASSERT_EQ(content.rows.size(), 6);
    EXPECT_EQ(content.rows.first().taskID, QStringLiteral("t1"));
    // Nine tasks less the six listed leaves three.
    EXPECT_EQ(content.remainderText, QStringLiteral("+3 more"));
    inputs.showsRemainder = false;
    EXPECT_EQ(homeTaskRows(rowsStateOf(nine), inputs).remainderText, QString());

    // Switched back on so that the missing remainder below is due to the empty roster and not to
    // the flag.
    inputs.showsRemainder = true;
    content = homeTaskRows(rowsStateOf({}), inputs);
    EXPECT_TRUE(content.isWaiting);
    EXPECT_EQ(content.waitingText, QStringLiteral("Waiting for tasks"));
    EXPECT_TRUE(content.rows.isEmpty());
    EXPECT_EQ(content.remainderText, QString()) << "an empty roster never shows the remainder";
}

TEST(HomeTaskRows, RowsSayWhatTheTaskIsAndOfferReadingOnlyForCodex)
{
    velmora::testing::WidgetTestStores stores;
    CodexTaskSnapshot withPreview = task(1);
    withPreview.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("All green"), kNow + 60, 0};
    CodexTaskSnapshot stale = task(2, AgentProvider::claude);
    // Both times are in the past, the later one nine minutes before kNow. The row then reads as
    // unknown although its phase is complete, and the phase survives only as "last observed
    // Complete".
    stale.observation = AgentTaskObservation{kNow - 600, kNow - 540};
    VelmoraHomeTaskRowsInputs inputs;
    inputs.nowEpochSeconds = kNow;
    inputs.readAloud.hasReadAloudAction = true;
    inputs.showsReplyPreviews = false;
    VelmoraHomeTaskRowsContent content = homeTaskRows(rowsStateOf({withPreview, stale}), inputs);
    ASSERT_EQ(content.rows.size(), 2);
    EXPECT_EQ(content.rows[0].replyPreview, QString()) << "previews are off";
    // Comparing the whole string also proves that the hidden preview does not leak into the
    // accessible name.
    EXPECT_EQ(content.rows[0].accessibleName, QStringLiteral("Codex, Task 1, Complete, last observed Complete, updated 10 min"));
    EXPECT_TRUE(content.rows[0].readAloud.shown);
    // Another provider keeps the control's square, empty.
    EXPECT_TRUE(content.rows[1].hasControlSlot);
    EXPECT_FALSE(content.rows[1].readAloud.shown);
    EXPECT_EQ(content.rows[1].ageText, QStringLiteral("Unknown"));
    EXPECT_EQ(content.rows[1].dotColor, VelmoraPalette::muted());
    // The visible age gives way to "Unknown", but the accessible name still reports the last
    // update.
    EXPECT_EQ(content.rows[1].accessibleName,
              QStringLiteral("Claude Code, Task 2, Activity unknown, last observed Complete, updated 10 min"));

    inputs.showsReplyPreviews = true;
    inputs.showsElapsedTime = false;
    inputs.readAloud.hasReadAloudAction = false;
    content = homeTaskRows(rowsStateOf({withPreview}), inputs);
    EXPECT_EQ(content.rows[0].replyPreview, QStringLiteral("All green"));
    EXPECT_EQ(content.rows[0].ageText, QString());
    // Without a read-aloud action even a Codex row drops the square, so the slot depends on the
    // action being offered and not on the provider.
    EXPECT_FALSE(content.rows[0].hasControlSlot);
    // With previews on, the reply is spoken between the title and the status. Only the start is
    // compared, so the rest of the name is left open here.
    EXPECT_TRUE(content.rows[0].accessibleName.startsWith(u"Codex, Task 1, All green, Complete"));
}
