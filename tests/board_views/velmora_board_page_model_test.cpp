/*
 * Runs the board's page model and its card lists without a window, over a defaults file in a
 * temporary folder and a clock moved by hand. A test publishes a snapshot of tasks or worktrees
 * and reads the lanes, buckets, texts and measures that the page derives from it. Settings go
 * through the store, so two pages over one store see each other's changes. List updates are judged
 * by the row signals the models send, and timed redraws by advancing the clock, which runs what
 * has fallen due.
 */
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using namespace std::chrono_literals;

namespace {

// No page is made in SetUp: a test first puts what it needs into the store, or opens two pages
// over the same one.
class BoardPageModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
    }

    // The page keeps working with the fixture's store, clock and scheduler. A test holds it in a
    // local, so it is gone before they are.
    std::unique_ptr<VelmoraBoardPageModel> makePage(VelmoraBoardPageModel::Actions actions = {})
    {
        return std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, std::move(actions));
    }

    // Task times are counted from the same clock the page reads, so an age such as 30 seconds is
    // exact and does not depend on how fast the test runs.
    std::int64_t now() const { return clock.nowEpochSeconds(); }

    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    // Built on the clock above, so advancing that clock is what makes waiting redraws run; it must
    // be declared after it.
    ManualScheduler scheduler{clock};
};

// The rows a list model reported, as (first, last) pairs.
struct RowLog {
    // Both ends are included, as in the signal: one row removed at 7 is logged as (7, 7).
    QList<QPair<int, int>> removed;
    QList<QPair<int, int>> inserted;
    // Only the first row of each changed range is kept, so a signal for rows 3 to 5 would show as
    // 3.
    QList<int> changed;
    // Counted because a reset makes a view rebuild all its rows without announcing single ones,
    // which the three lists would not show.
    int resets = 0;

    // Logs only what happens after it is made, so it is created once the starting rows are in. The
    // connections hold this object's address and no receiver, so a log must not be moved, and the
    // model must send nothing once the log is gone.
    explicit RowLog(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            removed << qMakePair(first, last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            inserted << qMakePair(first, last);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex&) { changed << from.row(); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
};

// Ids in row order, so comparing the result checks a card's place as well as its presence.
QStringList idsOf(const VelmoraBoardTaskListModel& model)
{
    QStringList ids;
    for (const VelmoraTaskCard& card : model.cards())
        ids << card.id;
    return ids;
}

TEST_F(BoardPageModelTest, TheThreeSettingsAreTheSharedDefaultsKeysWithTheirDefaults)
{
    auto page = makePage();
    EXPECT_EQ(page->encodedCardLayout(), QString());
    EXPECT_EQ(page->bucketAlignmentRawValue(), u"center");
    EXPECT_EQ(page->kanbanBackgroundRawValue(), u"off");
    EXPECT_TRUE(defaults->keys().isEmpty()) << "reading writes nothing";

    // Another writer of the same keys (the options sidebar) shows at once.
    auto sidebar = makePage();
    int changed = 0;
    // Connected before the writes of the other page, so the count holds only what those writes
    // cause.
    QObject::connect(page.get(), &VelmoraBoardPageModel::settingsChanged, [&] { ++changed; });
    sidebar->setBucketAlignmentRawValue(u"left"_qs);
    sidebar->setKanbanBackgroundRawValue(u"overviewShader"_qs);
    EXPECT_EQ(defaults->string(u"velmora.kanban.bucketAlignment.v1"_qs), u"left");
    EXPECT_EQ(defaults->string(u"velmora.kanban.background.v1"_qs), u"overviewShader");
    EXPECT_EQ(page->bucketAlignmentRawValue(), u"left");
    // At least one signal for each of the two writes; more would do no harm, as the signal only
    // asks for the settings to be read again.
    EXPECT_GE(changed, 2);
    EXPECT_TRUE(page->drawsOverviewBackground());
    // Only the exact raw value draws the overview's backdrop.
    for (const char* stored : {"OverviewShader", "off", "overviewShader "}) {
        (void)defaults->set(u"velmora.kanban.background.v1"_qs, QString::fromLatin1(stored));
        EXPECT_FALSE(page->drawsOverviewBackground()) << stored;
    }
}

TEST_F(BoardPageModelTest, AnUndecodableCardLayoutReadsAsTheDefaultAndStaysUntilTheUserChangesIt)
{
    ASSERT_TRUE(defaults->set(u"velmora.kanban.cardLayout.v1"_qs, u"{not json"_qs));
    auto page = makePage();
    // An unreadable text gives the same layout as an empty one, without an error.
    EXPECT_EQ(page->cardLayout(), VelmoraWorktreeCardLayout::fromEncodedString(QString()));
    // Switching the presentation there and back and publishing worktrees make the page use the
    // layout, and none of that may write it back. The unreadable text has to survive until the
    // user makes a change.
    page->setPresentationRawValue(u"workflow"_qs);
    page->setPresentationRawValue(u"buckets"_qs);
    page->setSnapshot(VelmoraBoardSnapshot({}, now(), false, inventory({worktree(u"a"_qs, VelmoraBoardBucket::review)})), {});
    EXPECT_EQ(defaults->string(u"velmora.kanban.cardLayout.v1"_qs), u"{not json");

    // A card size change rewrites the whole layout from the default.
    page->setCardSize(u"widgetSmall"_qs);
    const QString stored = defaults->string(u"velmora.kanban.cardLayout.v1"_qs).value_or(QString());
    // The expected layout is the default with one value replaced, which shows that nothing of the
    // unreadable text is carried over.
    VelmoraWorktreeCardLayout expected = VelmoraWorktreeCardLayout::fromEncodedString(QString());
    expected.cardSize = VelmoraWorktreeCardSize::widgetSmall;
    EXPECT_EQ(VelmoraWorktreeCardLayout::fromEncodedString(stored), expected);
    EXPECT_EQ(page->columnWidth(), 170);
    EXPECT_EQ(page->cardHeight(), 170);
    // Unknown sizes change nothing.
    page->setCardSize(u"huge"_qs);
    // Compared as text, so even writing the same layout in another form would fail.
    EXPECT_EQ(defaults->string(u"velmora.kanban.cardLayout.v1"_qs), stored);
}

TEST_F(BoardPageModelTest, CardButtonsHandTheCardsTaskToTheCoordinatorAndAFailureLeavesTheCard)
{
    // A coordinator that refuses every action with a message, as the real one does on failure.
    QList<QPair<QString, QString>> calls;
    // The actions must exist before the page is built, yet one of them publishes to that page.
    // They capture this pointer by reference, and it is filled in below before any button is
    // pressed.
    VelmoraBoardPageModel* pagePointer = nullptr;
    VelmoraBoardSnapshot published({boardTask(u"done"_qs, CodexTaskPhase::complete, now(), AgentProvider::codex, {},
                                              observedAt(now())),
                                    boardTask(u"idle"_qs, CodexTaskPhase::idle, now() - 5)},
                                   now(), false, std::nullopt);
    VelmoraBoardPageModel::Actions actions;
    actions.acknowledgeCompletion = [&](const VelmoraBoardTask& task) {
        calls << qMakePair(u"ack"_qs, task.id());
        // Publishes while markReviewed is still running, so the page has to bear a new snapshot in
        // the middle of its own call.
        pagePointer->setSnapshot(published, u"Couldn’t mark the Kanban card reviewed: offline"_qs);
    };
    // One action serves both directions: markDone hands over true and restore false.
    actions.setDone = [&](const VelmoraBoardTask& task, bool done) {
        calls << qMakePair(done ? u"done"_qs : u"restore"_qs, task.id());
    };
    auto page = makePage(actions);
    pagePointer = page.get();
    page->setPresentationRawValue(u"workflow"_qs);
    page->setSnapshot(published, {});
    ASSERT_EQ(idsOf(page->lane(VelmoraBoardLane::completedUnread).tasks()), QStringList({u"done"_qs}));

    page->markReviewed(u"done"_qs);
    page->markDone(u"done"_qs);
    page->markDone(u"idle"_qs);
    page->restore(u"idle"_qs);
    // No task of the snapshot has this id, so five presses make only four calls.
    page->markDone(u"gone"_qs);
    EXPECT_EQ(calls, (QList<QPair<QString, QString>>{{u"ack"_qs, u"done"_qs},
                                                     {u"done"_qs, u"done"_qs},
                                                     {u"done"_qs, u"idle"_qs},
                                                     {u"restore"_qs, u"idle"_qs}}));
    // Nothing changed locally: the card is where it was, and the message is the status line.
    EXPECT_EQ(idsOf(page->lane(VelmoraBoardLane::completedUnread).tasks()), QStringList({u"done"_qs}));
    EXPECT_EQ(page->statusLine(), u"Couldn’t mark the Kanban card reviewed: offline");
    EXPECT_TRUE(page->showsStatusLine());
    EXPECT_EQ(page->statusLineObjectName(), u"VelmoraBoardStatus");

    // A truncated snapshot shows the notice instead, and only in the workflow presentation.
    VelmoraBoardSnapshot truncated = published;
    truncated.isTruncated = true;
    // A message is passed too, and the notice about the ceiling takes its place.
    page->setSnapshot(truncated, u"message"_qs);
    EXPECT_EQ(page->statusLineObjectName(), u"VelmoraBoardTruncated");
    EXPECT_TRUE(page->statusLine().startsWith(u"Kanban reached its 500-card transport ceiling."));
    page->setPresentationRawValue(u"buckets"_qs);
    EXPECT_FALSE(page->showsStatusLine());
}

TEST_F(BoardPageModelTest, ATaskChangeMovesOneCardAndLeavesTheOtherRowsAlone)
{
    QList<VelmoraBoardTask> tasks;
    // Each task is one second older than the one before, so newest first puts task i at row i,
    // which the row numbers below depend on. All are observed now, so all 50 land in the working
    // lane.
    for (int i = 0; i < 50; ++i)
        tasks << boardTask(u"t"_qs + QString::number(i), CodexTaskPhase::thinking, now() - i, AgentProvider::codex, {},
                           observedAt(now()));
    auto page = makePage();
    page->setPresentationRawValue(u"workflow"_qs);
    page->setSnapshot(VelmoraBoardSnapshot(tasks, now(), false, std::nullopt), {});
    VelmoraBoardTaskListModel& working = page->lane(VelmoraBoardLane::working).tasks();
    VelmoraBoardTaskListModel& done = page->lane(VelmoraBoardLane::done).tasks();
    ASSERT_EQ(working.count(), 50);

    // Made after the first snapshot, so the 50 starting rows are not in the logs.
    RowLog workingLog(working);
    RowLog doneLog(done);
    tasks[7].isDone = true;
    page->setSnapshot(VelmoraBoardSnapshot(tasks, now(), false, std::nullopt), {});
    EXPECT_EQ(workingLog.resets, 0);
    // The whole list is published again with one task changed, and the model finds the difference
    // by id: row 7 leaves one lane and one row enters the other, with no other row touched.
    EXPECT_EQ(workingLog.removed, (QList<QPair<int, int>>{{7, 7}}));
    EXPECT_TRUE(workingLog.changed.isEmpty());
    EXPECT_TRUE(workingLog.inserted.isEmpty());
    EXPECT_EQ(doneLog.inserted, (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_EQ(idsOf(done), QStringList({u"t7"_qs}));
    EXPECT_EQ(page->lane(VelmoraBoardLane::done).countText(), u"1");

    // A new title changes that one row.
    tasks[3].task.title = u"Renamed"_qs;
    page->setSnapshot(VelmoraBoardSnapshot(tasks, now(), false, std::nullopt), {});
    // Task 3 stands above the removed row 7 and so is still at row 3; task 8 would now be at row
    // 7.
    EXPECT_EQ(workingLog.changed, QList<int>({3}));
    EXPECT_EQ(working.data(working.index(3), VelmoraBoardTaskListModel::titleRole).toString(), u"Renamed");
}

TEST_F(BoardPageModelTest, ReorderedAndReplacedCardsEndInTheWantedOrder)
{
    // Every kind of change at once: removals, moves, insertions.
    const QList<QList<int>> steps = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {9, 2, 0, 7}, {}, {5, 6}, {6, 5, 1}};
    // One model goes through all the steps, so each starts from the cards the step before left,
    // including from an empty list.
    VelmoraBoardTaskListModel model;
    for (const QList<int>& step : steps) {
        QList<VelmoraTaskCard> cards;
        QStringList wanted;
        for (int id : step) {
            VelmoraTaskCard card;
            card.id = QString::number(id);
            // The title carries the number of the step, so a card that stays, such as 2 from the
            // second step to the third, must also change from v1 to v2. A stale row would show the
            // old text.
            card.title = u"v"_qs + QString::number(steps.indexOf(step));
            cards << card;
            wanted << card.id;
        }
        model.apply(cards);
        EXPECT_EQ(idsOf(model), wanted);
        for (int row = 0; row < model.count(); ++row)
            EXPECT_EQ(model.data(model.index(row), VelmoraBoardTaskListModel::titleRole).toString(), cards[row].title);
    }
}

TEST_F(BoardPageModelTest, SearchAndFilterReachTheLanesAndTheCountLine)
{
    auto page = makePage();
    page->setPresentationRawValue(u"workflow"_qs);
    page->setSnapshot(VelmoraBoardSnapshot({boardTask(u"a"_qs, CodexTaskPhase::idle, now(), AgentProvider::grok, u"Login bug"_qs),
                                            boardTask(u"b"_qs, CodexTaskPhase::idle, now(), AgentProvider::claude, u"Docs"_qs),
                                            boardTask(u"c"_qs, CodexTaskPhase::idle, now(), AgentProvider::codex, u"Login page"_qs)},
                                           now(), false, std::nullopt),
                      {});
    EXPECT_EQ(page->headerCountText(), u"3 OF 3 SESSIONS");
    // Spaces around the words and letter case do not count: this finds "Login bug" and "Login
    // page" but not "Docs". The page still keeps the text as typed, as the check after the
    // presentation switch shows.
    page->setSearchText(u"  login "_qs);
    EXPECT_EQ(page->headerCountText(), u"2 OF 3 SESSIONS");
    // Equal update times: Codex before Grok.
    EXPECT_EQ(idsOf(page->lane(VelmoraBoardLane::openQuiet).tasks()), QStringList({u"c"_qs, u"a"_qs}));
    page->setProviderFilterRawValue(u"grok"_qs);
    // Filter and search both apply: of the two cards found, only the one from Grok is left.
    EXPECT_EQ(idsOf(page->lane(VelmoraBoardLane::openQuiet).tasks()), QStringList({u"a"_qs}));
    // An unknown filter text changes nothing; the search survives a presentation switch.
    page->setProviderFilterRawValue(u"Grok"_qs);
    EXPECT_EQ(page->providerFilterRawValue(), u"grok");
    page->setPresentationRawValue(u"buckets"_qs);
    EXPECT_EQ(page->searchText(), u"  login ");
    EXPECT_EQ(page->lane(VelmoraBoardLane::openQuiet).tasks().count(), 0) << "lanes are empty in the buckets presentation";
    // The count line goes over to worktrees, and no inventory was published, hence zero of zero.
    EXPECT_EQ(page->headerCountText(), u"0 OF 0 WORKTREES");
}

TEST_F(BoardPageModelTest, BucketColumnsShowForAReadyInventoryOrOneWithWorktrees)
{
    using State = VelmoraWorktreeInventory::State;
    // No state means a snapshot without an inventory, which is not the same as an inventory that
    // is not configured.
    struct Case {
        std::optional<State> state;
        bool withWorktrees;
        bool shown;
    };
    // A ready inventory shows the columns even when empty. While scanning or after a failure they
    // show only if there are worktrees to put in them, and an inventory that is not configured
    // hides them even if it has some.
    const Case cases[] = {{std::nullopt, false, false}, {State::notConfigured, true, false}, {State::ready, false, true},
                          {State::scanning, false, false}, {State::scanning, true, true}, {State::failed, false, false},
                          {State::failed, true, true}};
    auto page = makePage();
    for (const Case& c : cases) {
        VelmoraBoardSnapshot snapshot;
        if (c.state)
            snapshot.worktreeInventory =
                inventory(c.withWorktrees ? QList<VelmoraWorktree>{worktree(u"a"_qs, VelmoraBoardBucket::review)}
                                          : QList<VelmoraWorktree>{},
                          *c.state);
        page->setSnapshot(snapshot, {});
        // Minus one in the failure message marks the case without an inventory.
        EXPECT_EQ(page->showsBucketColumns(), c.shown) << int(c.state.value_or(State(-1))) << c.withWorktrees;
    }

    // Centred unless the stored alignment is exactly "left"; lanes always start at the edge.
    page->setCardSize(u"widgetSmall"_qs);
    page->setBoardWidth(1400);
    // Five columns of 170 and four gaps of 14 make 850 + 56 = 906.
    EXPECT_EQ(page->columnRowWidth(), 5 * 170 + 4 * 14);
    // On a board 1400 wide, 494 is left over and half of it, 247, goes before the first column.
    EXPECT_EQ(page->columnRowX(), (1400 - 906) / 2.0);
    page->setBucketAlignmentRawValue(u"Left"_qs);
    EXPECT_EQ(page->columnRowX(), (1400 - 906) / 2.0);
    page->setBucketAlignmentRawValue(u"left"_qs);
    EXPECT_EQ(page->columnRowX(), 0);
    page->setBucketAlignmentRawValue(u"center"_qs);
    page->setPresentationRawValue(u"workflow"_qs);
    // The alignment is center again here, so the zero comes from the workflow presentation.
    EXPECT_EQ(page->columnRowX(), 0);
}

TEST_F(BoardPageModelTest, BucketHelpIsOneBucketAtATime)
{
    auto page = makePage();
    page->setPresentedBucketHelp(u"review"_qs);
    EXPECT_TRUE(page->bucket(VelmoraBoardBucket::review)->isHelpPresented());
    page->setPresentedBucketHelp(u"blocked"_qs);
    // A dismissal names its bucket, so one that arrives after another bucket's help has opened
    // leaves that help alone. Without the name, closing review would also close blocked.
    page->dismissBucketHelp(u"review"_qs);
    EXPECT_EQ(page->presentedBucketHelp(), u"blocked");
    EXPECT_FALSE(page->bucket(VelmoraBoardBucket::review)->isHelpPresented());
    EXPECT_TRUE(page->bucket(VelmoraBoardBucket::blocked)->isHelpPresented());
    page->dismissBucketHelp(u"blocked"_qs);
    EXPECT_TRUE(page->presentedBucketHelp().isEmpty());
}

TEST_F(BoardPageModelTest, TheWorkflowRedrawsWhenAnObservationGoesStale)
{
    auto page = makePage();
    page->setPresentationRawValue(u"workflow"_qs);
    // An observation counts as fresh for 60 seconds and this one is 30 seconds old, so the page
    // has to wake itself 30 seconds from now.
    page->setSnapshot(VelmoraBoardSnapshot({boardTask(u"w"_qs, CodexTaskPhase::thinking, now(), AgentProvider::codex, {},
                                                      observedAt(now() - 30))},
                                           now(), false, std::nullopt),
                      {});
    EXPECT_EQ(idsOf(page->lane(VelmoraBoardLane::working).tasks()), QStringList({u"w"_qs}));
    // Fresh until 30 s from now: the redraw then puts it among the open and quiet tasks.
    clock.advance(30s);
    // Nothing was called on the page since the clock moved, so the change comes from the redraw it
    // had scheduled.
    EXPECT_TRUE(page->lane(VelmoraBoardLane::working).tasks().count() == 0);
    EXPECT_EQ(idsOf(page->lane(VelmoraBoardLane::openQuiet).tasks()), QStringList({u"w"_qs}));
    // An hour after the observation it leaves the lanes.
    clock.advance(3570s);
    // The observation is now 30 + 30 + 3570 = 3630 seconds old, past the limit of 3600.
    EXPECT_EQ(page->lane(VelmoraBoardLane::openQuiet).tasks().count(), 0);

    // The buckets presentation has no timeline.
    page->setPresentationRawValue(u"buckets"_qs);
    // Leaving the workflow has to cancel the waiting redraw, not merely ignore it when it runs.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(BoardPageModelTest, TheCardLayoutSectionShowsOnlyForAnInlinePageInTheBucketsAndItsEditorFitsThePage)
{
    auto page = makePage();
    EXPECT_FALSE(page->showsCardLayoutSection()) << "the main window's page";
    EXPECT_FALSE(page->isCardConfigurationExpanded());
    page->setShowsInlineConfiguration(true);
    EXPECT_TRUE(page->showsCardLayoutSection());
    page->setPresentation(VelmoraBoardPresentation::workflow);
    EXPECT_FALSE(page->showsCardLayoutSection());

    // The page's height less 480, 80 to 232 points.
    const std::pair<double, double> heights[] = {{0, 80}, {560, 80}, {600, 120}, {712, 232}, {1200, 232}};
    for (const auto& [pageHeight, editor] : heights) {
        page->setPageHeight(pageHeight);
        EXPECT_DOUBLE_EQ(page->cardLayoutEditorHeight(), editor) << pageHeight;
    }
    // A chooser's label and choices side by side when both fit, else stacked.
    EXPECT_DOUBLE_EQ(page->cardChooserControlWidth(600, 120, 280), 260);
    EXPECT_DOUBLE_EQ(page->cardChooserLabelWidth(600, 120, 280), 600 - 16 - 260);
    EXPECT_DOUBLE_EQ(page->cardChooserControlWidth(500, 120, 280), 500);
    EXPECT_DOUBLE_EQ(page->cardChooserLabelWidth(500, 120, 280), 500);

    // The choosers are read by position, so their order matters here: card size, alignment,
    // background.
    const QVariantList choosers = page->cardLayoutChoosers();
    ASSERT_EQ(choosers.size(), 3);
    const QVariantList sizes = choosers[0].toMap().value("options").toList();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[1].toMap().value("title"), u"Small widget"_qs);
    EXPECT_EQ(choosers[1].toMap().value("description"), u"Positions the bucket lanes when they fit on screen."_qs);
    EXPECT_EQ(choosers[2].toMap().value("objectName"), u"VelmoraBoardBackground"_qs);
}

// The function is static and gets its times as arguments, so it is checked without a page, store
// or clock.
TEST(BoardRedrawSchedule, TheEarlierOfTheMinuteMarkAndTheNextDeadline)
{
    const std::int64_t now = 1000;
    struct Case {
        std::optional<AgentTaskObservation> observation;
        std::int64_t expected;
    };
    // With now at 1000, an observation 30 seconds old goes stale at 1030, before the minute mark
    // at 1060. One 3590 seconds old went stale long ago, but reaches the hour at 1010, so that is
    // its next deadline. The last case has times near the largest 64-bit value, where adding a
    // minute or an hour must not wrap round to an early time.
    const Case cases[] = {
        {std::nullopt, 1060},
        {observedAt(now - 30), now + 30},
        {observedAt(now - 60), 1060}, // fresh-until is now: already passed
        {observedAt(now - 3590), now + 10 > 1060 ? 1060 : now + 10},
        {AgentTaskObservation{std::numeric_limits<std::int64_t>::max() - 10, std::numeric_limits<std::int64_t>::max()}, 1060},
    };
    for (const Case& c : cases) {
        // The task is the same in each case except for its observation, so the result depends on
        // that alone.
        VelmoraBoardTask task = boardTask(u"t"_qs, CodexTaskPhase::thinking, now, AgentProvider::codex, {}, c.observation);
        EXPECT_EQ(VelmoraBoardPageModel::nextRedrawEpochSeconds({task}, now, 1060), c.expected);
    }
}

} // namespace
