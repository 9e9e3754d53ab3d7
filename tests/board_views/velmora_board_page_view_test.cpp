// The kanban page in an offscreen window: found by object name in each presentation, its geometry,
// the lazily built cards with 500 tasks and 500 worktrees, and the screenshots.

#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/board_views/velmora_board_plain_background.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"
#include "support/virtual_display.h"
#include "support/window_frames.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

// Walks the visual tree depth first through childItems(). isVisible() is the effective visibility,
// so an item under a hidden parent counts as hidden even if its own flag is set. A null item
// counts 0, which lets a caller pass a root that was not found.
int countItems(QQuickItem* item, const std::function<bool(const QString&)>& matches)
{
    if (!item)
        return 0;
    int count = matches(item->objectName()) && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += countItems(child, matches);
    return count;
}

// Counts shown items only; builtCount further down counts hidden ones too. The trailing hyphen in
// a prefix matters: "VelmoraBoardCard-" matches the cards but not "VelmoraBoardCardTitle-" or
// "VelmoraBoardCardLayout".
int prefixCount(QQuickItem* root, const QString& prefix)
{
    return countItems(root, [&](const QString& name) { return name.startsWith(prefix); });
}

// The item of that name that shows (the page keeps one picker per presentation).
QQuickItem* shownItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    // A hidden item of the right name does not end the search. The walk goes on to its children
    // and siblings, so a hidden picker of one presentation cannot mask the shown one of the other.
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// Maps the top left corner alone and takes the size as it is, so the result is right for items
// that are neither scaled nor rotated. The rectangle is in scene coordinates, the same ones the
// tests hand to view.click.
QRectF sceneRect(const QQuickItem* item)
{
    return QRectF(item->mapToScene(QPointF()), QSizeF(item->width(), item->height()));
}

// The order of the members is part of the design. The scheduler is built from the clock, so the
// clock comes first, and members are destroyed in reverse: the view goes before the page it shows,
// and the page before the defaults, clock and scheduler it was built with. A new fixture, with an
// empty defaults folder, is made for each test.
class BoardPageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder for its stored defaults.
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        VelmoraBoardPageModel::Actions actions;
        // The actions only write to doneCalls: the id with "+" for marking done, "-" for restoring
        // and "?" for acknowledging a completion. Marking "idle one" done leaves "idle one+". They
        // change no snapshot, so a test that wants the board to react has to set a new one itself.
        actions.setDone = [this](const VelmoraBoardTask& task, bool done) { doneCalls << task.id() + (done ? u"+"_qs : u"-"_qs); };
        actions.acknowledgeCompletion = [this](const VelmoraBoardTask& task) { doneCalls << task.id() + u"?"_qs; };
        // The page is made here but not shown. Tests set its presentation and snapshot first and
        // call load() afterwards, so that the first frame already has its content.
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, actions);
        velmora_symbol_image::install(view.engine());
    }

    // Shows the fixture's page in a window of the given size. The page goes in as a property
    // holding a raw pointer, so a test that replaces the page must do it before this call. On
    // failure the QML errors are added to the test result and false is returned; callers wrap the
    // call in ASSERT_TRUE, since what follows needs a root item.
    bool load(QSize size = QSize(1480, 900))
    {
        const bool loaded = view.loadSource(R"(
import QtQuick
import Velmora.Board

VelmoraBoardView {
    anchors.fill: parent
}
)",
                                            {{QStringLiteral("page"), QVariant::fromValue(page.get())}}, size);
        if (!loaded)
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return loaded;
    }

    // Read from the manual clock, so task times stay the same from run to run and do not depend on
    // how long a test takes.
    std::int64_t now() const { return clock.nowEpochSeconds(); }
    // A member rather than a test body, so that the ordinary test and the one run in a child
    // process on OpenGL make exactly the same comparison.
    void expectTheFramesOfOneRectangle();

    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
    QStringList doneCalls;
    QmlOffscreen view;
};

// Builds a repeatable board from index arithmetic. Phases repeat every 4 tasks, providers every 3,
// long titles every 7 and done tasks every 9, so the properties mix instead of always falling
// together. One worktree without a bucket is added at the end whatever the counts are, so even a
// call with 0 worktrees carries an inventory.
VelmoraBoardSnapshot crowdedSnapshot(std::int64_t now, int tasks, int worktrees)
{
    QList<VelmoraBoardTask> list;
    const CodexTaskPhase phases[] = {CodexTaskPhase::requiresInput, CodexTaskPhase::thinking, CodexTaskPhase::complete,
                                     CodexTaskPhase::idle};
    const AgentProvider providers[] = {AgentProvider::codex, AgentProvider::claude, AgentProvider::grok};
    for (int i = 0; i < tasks; ++i) {
        // The first done task is number 8, then 17, 26 and so on: 55 of 500. Tasks 0 to 7 start
        // out not done, and the test that moves the first eight cards to Done and back relies on
        // that.
        const bool done = i % 9 == 8;
        // Each task is 30 seconds older than the one before it, so no two share a time; task 499
        // lies 14970 seconds before now. The Thai titles need more room than the short ones, which
        // gives the lanes cards of different heights.
        list << boardTask(u"task-"_qs + QString::number(i), phases[i % 4], now - i * 30, providers[i % 3],
                          i % 7 == 0 ? u"ปรับปรุงหน้าต่างการตั้งค่าให้รองรับภาษาไทยและข้อความยาว ๆ ที่ต้องตัดบรรทัด"_qs
                                     : (i % 5 == 0 ? u"ログイン画面の不安定なテストを修正する"_qs
                                                   : u"Fix the flaky login test number "_qs + QString::number(i)),
                          observedAt(now), done);
    }
    QList<VelmoraWorktree> trees;
    const VelmoraBoardBucket buckets[] = {VelmoraBoardBucket::readyIfUnused, VelmoraBoardBucket::review,
                                          VelmoraBoardBucket::checkFirst, VelmoraBoardBucket::pushFirst,
                                          VelmoraBoardBucket::blocked};
    for (int i = 0; i < worktrees; ++i) {
        VelmoraWorktree w = worktree(u"wt-"_qs + QString::number(i), buckets[i % 5], 1000 * (i + 1));
        // Index 3 of the bucket list is pushFirst, so the dirty worktrees are exactly the ones in
        // that bucket: wt-3, wt-8, wt-13 and so on.
        w.isDirty = i % 5 == 3;
        trees << w;
    }
    // Has no bucket and carries an inspection issue, so that the part for unclassified worktrees
    // has something to show.
    VelmoraWorktree bare = worktree(u"wt-unclassified"_qs);
    bare.inspectionIssue = QStringLiteral("git status timed out");
    trees << bare;
    return VelmoraBoardSnapshot(list, now, false, inventory(trees, VelmoraWorktreeInventory::State::ready, worktrees + 3));
}

TEST_F(BoardPageView, WorkflowLanesBuildOnlyTheCardsInSightWith500Tasks)
{
    // Set before load(), because a page with nothing stored starts in the buckets presentation, as
    // the tests that never set one depend on.
    page->setPresentationRawValue(u"workflow"_qs);
    page->setSnapshot(crowdedSnapshot(now(), 500, 0), {});
    ASSERT_TRUE(load());
    QQuickItem* root = view.root();
    for (const char* lane : {"needsAttention", "working", "completedUnread", "openQuiet", "done"})
        ASSERT_NE(view.find(u"VelmoraBoardLane-"_qs + QString::fromLatin1(lane)), nullptr) << lane;
    EXPECT_NE(view.find(u"VelmoraBoardPageHeader"_qs), nullptr);
    EXPECT_NE(view.find(u"VelmoraBoardProviderFilter-claude"_qs), nullptr);
    // The snapshot does carry an inventory, with the one unclassified worktree. Its status still
    // must not show here, as it belongs to the buckets presentation.
    EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardInventoryStatus"_qs), nullptr);

    // 500 cards on the board, a handful built.
    const int built = prefixCount(root, u"VelmoraBoardCard-"_qs);
    // The two limits work together. More than 5 rules out an empty or barely filled board, which
    // would pass the upper limit; fewer than 80 rules out a board that builds a card for each of
    // its 500 tasks.
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 80) << "cards are built as they come into sight";

    // Lane geometry: the width rule of the board's width, the lanes side by side 14 apart.
    QQuickItem* first = view.find(u"VelmoraBoardLane-needsAttention"_qs);
    QQuickItem* second = view.find(u"VelmoraBoardLane-working"_qs);
    EXPECT_DOUBLE_EQ(first->width(), page->columnWidth());
    EXPECT_DOUBLE_EQ(second->x() - first->x(), first->width() + 14);
    // The window is 1480 wide and the board 40 less, so 1440. The lane width above is compared
    // with the page's own columnWidth() and not with a fixed number.
    EXPECT_DOUBLE_EQ(page->boardWidth(), 1480 - 40);
    EXPECT_FALSE(view.saveScreenshot(u"board_workflow_crowded"_qs).isEmpty());
}

// The shown items whose object names start with `prefix`.
QList<QQuickItem*> shownItems(QQuickItem* item, const QString& prefix)
{
    QList<QQuickItem*> found;
    // Stops at a hidden item, since nothing below it can be visible. Below a match the walk
    // continues, so an item with the prefix inside another one with the prefix is listed as well.
    if (!item || !item->isVisible())
        return found;
    if (item->objectName().startsWith(prefix))
        found << item;
    for (QQuickItem* child : item->childItems())
        found += shownItems(child, prefix);
    return found;
}

// The cards a lane's list shows: the delegates it holds for its rows. (A card it keeps for re-use
// is culled, not hidden: it stays visible to isVisible().)
QList<QQuickItem*> listedCards(QQuickItem* list)
{
    QList<QQuickItem*> cards;
    // Asks the list for each row by index. itemAtIndex gives null for a row that has no delegate
    // at the moment, and those rows are left out, so a lane of a hundred tasks yields just the few
    // cards it holds. The cards come in row order. The list must not be null.
    const int count = list->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, i));
        if (card)
            cards << card;
    }
    return cards;
}

// The lanes draw their cards' titles above all cards (the renderer then draws them together):
// every card a list shows still shows exactly its own title, at its place on the card, and a card
// the list put away (scrolled out of sight, kept for re-use) shows none; through scrolls by whole
// and by part pixels that re-use cards for other tasks, and cards leaving their lanes and coming
// back. The card is said with its title.
TEST_F(BoardPageView, EveryShownCardShowsItsOwnTitleOnItThroughScrollsReuseAndMoves)
{
    page->setPresentationRawValue(u"workflow"_qs);
    VelmoraBoardSnapshot snapshot = crowdedSnapshot(now(), 500, 0);
    // The expected titles by task id, taken from the snapshot itself. Later steps change only
    // isDone, so this table stays right through the whole test, whichever lane a card is in.
    QHash<QString, QString> titles;
    for (const VelmoraBoardTask& task : snapshot.tasks)
        titles.insert(task.id(), task.task.title);
    page->setSnapshot(snapshot, {});
    ASSERT_TRUE(load());
    const char* lanes[] = {"needsAttention", "working", "completedUnread", "openQuiet", "done"};
    const QString cardPrefix = u"VelmoraBoardCard-"_qs;
    const QString titlePrefix = u"VelmoraBoardCardTitle-"_qs;
    // Checks the whole board after one step. It returns nothing, as the fatal assertions in it
    // require, and such an assertion leaves only this lambda: the steps after it still run and
    // report under their own trace.
    const auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        // Draws a frame before looking, so that a scroll or a new snapshot has reached the cards
        // and titles before they are measured.
        view.grab();
        QList<QQuickItem*> cards;
        for (const char* lane : lanes)
            cards += listedCards(view.find(u"VelmoraBoardLaneCards-"_qs + QString::fromLatin1(lane)));
        // Titles are collected over the whole view and not per card. Comparing the two totals is
        // what catches a title left showing for a card that was put away, because the loop below
        // starts from the listed cards and would not meet it.
        const QList<QQuickItem*> shownTitles = shownItems(view.root(), titlePrefix);
        ASSERT_GT(cards.size(), 5);
        EXPECT_EQ(shownTitles.size(), cards.size()) << "one shown title per shown card";
        for (QQuickItem* card : cards) {
            const QString id = card->objectName().mid(cardPrefix.size());
            SCOPED_TRACE(id.toStdString());
            QList<QQuickItem*> own;
            // Title and card are paired by the task id at the end of their object names. Exactly
            // one match is required: none means a card without a title, two mean that a re-used
            // title still carries an old id.
            for (QQuickItem* title : shownTitles) {
                if (title->objectName() == titlePrefix + id)
                    own << title;
            }
            ASSERT_EQ(own.size(), 1);
            EXPECT_EQ(own[0]->property("text").toString(), titles.value(id));
            // The title starts 36 from the left and 12 from the top of its card. With the width
            // check below, 66 less than the card, 30 remain at the right: a card 300 wide has a
            // title 234 wide. Both points are mapped to the scene because the title is not
            // expected to be a child of its card.
            EXPECT_EQ(own[0]->mapToScene(QPointF()), card->mapToScene(QPointF(36, 12)));
            EXPECT_DOUBLE_EQ(own[0]->width(), card->width() - 66);
            EXPECT_GE(card->height(), own[0]->height() + 12) << "the card grows with its title";
            // The title is drawn apart from the card, so the card's own accessible name has to
            // carry it. The name must go on with a comma and a space after the title, which shows
            // that more than the title is said.
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(card);
            ASSERT_NE(spoken, nullptr);
            EXPECT_TRUE(spoken->text(QAccessible::Name).startsWith(titles.value(id) + u", "_qs))
                << spoken->text(QAccessible::Name).toStdString();
        }
    };
    check("shown");
    // Half a pixel keeps much the same cards, 700 and 2400.25 bring in others, and 90 and 0 lead
    // back to the first ones. The fractions test that a title stays on its card when the list does
    // not stand on a whole pixel.
    for (const double contentY : {0.5, 700.0, 2400.25, 90.0, 0.0}) {
        for (const char* lane : lanes) {
            QQuickItem* list = view.find(u"VelmoraBoardLaneCards-"_qs + QString::fromLatin1(lane));
            ASSERT_NE(list, nullptr) << lane;
            list->setProperty("contentY", contentY);
        }
        check("scrolled to " + std::to_string(contentY));
    }
    // The first cards leave their lanes for Done, and come back.
    for (const bool done : {true, false}) {
        // None of the first eight tasks is done at the start, so setting them to false again gives
        // back the starting snapshot exactly.
        for (int i = 0; i < 8; ++i)
            snapshot.tasks[i].isDone = done;
        page->setSnapshot(snapshot, {});
        check(done ? "marked done" : "restored");
    }
}

// Every item of that name or prefix, shown or not.
int builtCount(QQuickItem* item, const QString& prefix)
{
    // Differs from prefixCount in one point: hidden items count too. That is what tells a part
    // that was never built from one that was built and merely hidden.
    if (!item)
        return 0;
    int count = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += builtCount(child, prefix);
    return count;
}

// The parts a presentation does not show are not built at all (the page with 500 tasks and 500
// worktrees would otherwise build the other presentation's columns and sections hidden), and they
// are built when the page comes to show them.
TEST_F(BoardPageView, PartsThePageDoesNotShowAreNotBuiltUntilItShowsThem)
{
    // One state of the page with the name prefixes that must be found in it and those that must
    // not. Every prefix used below stands in one of the two lists of each case, so no part goes
    // unchecked in any step.
    struct Case {
        const char* presentation;
        bool inlineConfiguration;
        QStringList built;
        QStringList absent;
    };
    // The row and its columns need separate entries: "VelmoraBoardLane-" does not match
    // "VelmoraBoardLanes", and "VelmoraBoardBucket-" does not match "VelmoraBoardBuckets".
    const QStringList lanes{u"VelmoraBoardLanes"_qs, u"VelmoraBoardLane-"_qs, u"VelmoraBoardCard-"_qs};
    const QStringList buckets{u"VelmoraBoardBuckets"_qs, u"VelmoraBoardBucket-"_qs, u"VelmoraBoardWorktreeCard-"_qs,
                              u"VelmoraBoardInventoryStatus"_qs};
    // These need both conditions, the buckets presentation and the inline configuration. The case
    // of workflow with its configuration expects them absent.
    const QStringList inlineParts{u"VelmoraBoardWorktreeFolderSettings"_qs, u"VelmoraBoardCardLayoutSection"_qs};
    // The picker needs the inline configuration alone and is expected in both presentations. As a
    // prefix this also matches the picker's label and options, which does no harm to a check for
    // more than 0 or exactly 0.
    const QStringList picker{u"VelmoraBoardViewMode"_qs};
    // One page goes through them in turn, so each step builds some parts and lets others go.
    const Case cases[] = {
        {"buckets", true, buckets + inlineParts + picker, lanes},
        {"workflow", false, lanes, buckets + inlineParts + picker},
        {"buckets", true, buckets + inlineParts + picker, lanes},
        {"workflow", true, lanes + picker, buckets + inlineParts},
        {"buckets", false, buckets, lanes + inlineParts + picker},
        {"workflow", false, lanes, buckets + inlineParts + picker},
    };
    // The page starts in the state of the first case, so that case checks a fresh build. The later
    // ones check the change on a live page, and buckets with configuration comes back as the third
    // to show that parts let go are built again.
    page->setPresentationRawValue(u"buckets"_qs);
    page->setShowsInlineConfiguration(true);
    page->setSnapshot(crowdedSnapshot(now(), 500, 500), {});
    ASSERT_TRUE(load());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.presentation) + (c.inlineConfiguration ? " with its configuration" : ""));
        page->setPresentationRawValue(QString::fromLatin1(c.presentation));
        page->setShowsInlineConfiguration(c.inlineConfiguration);
        // The counts are taken after a frame in the new state, not straight after the setters.
        view.grab();
        for (const QString& name : c.built)
            EXPECT_GT(builtCount(view.root(), name), 0) << name.toStdString() << " is built";
        for (const QString& name : c.absent)
            EXPECT_EQ(builtCount(view.root(), name), 0) << name.toStdString() << " is not built";
    }
}

TEST_F(BoardPageView, CardButtonsReachTheActionsAndAnEmptyLaneSaysNoCards)
{
    // The three tasks differ so that each offers another button: one idle, one complete and
    // observed, one already done. None is thinking, which leaves the working lane empty for the
    // check further down.
    page->setPresentationRawValue(u"workflow"_qs);
    page->setSnapshot(VelmoraBoardSnapshot({boardTask(u"idle one"_qs, CodexTaskPhase::idle, now(), AgentProvider::codex,
                                                      u"Write the release notes"_qs),
                                            boardTask(u"finished"_qs, CodexTaskPhase::complete, now() - 60,
                                                      AgentProvider::claude, u"Refactor the scanner"_qs, observedAt(now())),
                                            boardTask(u"archived"_qs, CodexTaskPhase::complete, now() - 600,
                                                      AgentProvider::grok, u"Old task"_qs, std::nullopt, true)},
                                           now(), false, std::nullopt),
                      u"Codex connected"_qs);
    // Wide enough for all five lanes.
    ASSERT_TRUE(load(QSize(1900, 800)));
    QQuickItem* markDone = view.find(u"VelmoraBoardMarkDone-idle one"_qs);
    ASSERT_NE(markDone, nullptr);
    ASSERT_TRUE(markDone->isVisible());
    // The middle of the button in scene coordinates. The click goes through the window to whatever
    // lies there, so a button that is covered or out of sight makes the test fail, which calling
    // the action directly would not.
    view.click(markDone->mapToScene(QPointF(markDone->width() / 2, markDone->height() / 2)));
    QQuickItem* reviewed = view.find(u"VelmoraBoardReviewed-finished"_qs);
    ASSERT_NE(reviewed, nullptr);
    view.click(reviewed->mapToScene(QPointF(reviewed->width() / 2, reviewed->height() / 2)));
    QQuickItem* restore = view.find(u"VelmoraBoardRestore-archived"_qs);
    ASSERT_NE(restore, nullptr);
    view.click(restore->mapToScene(QPointF(restore->width() / 2, restore->height() / 2)));
    // The order is compared along with the marks: marked done, acknowledged, restored. One click
    // that reached two actions, or none, would change the list.
    EXPECT_EQ(doneCalls, QStringList({u"idle one+"_qs, u"finished?"_qs, u"archived-"_qs}));
    // A card shows only the buttons its state offers.
    EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardDone-idle one"_qs), nullptr);
    // The finished card offers Done next to Reviewed, and the idle card offers Mark done instead.
    // shownItem is used because the check is that the button does not show, whether it is missing
    // or hidden.
    EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardMarkDone-finished"_qs), nullptr);
    EXPECT_NE(shownItem(view.root(), u"VelmoraBoardDone-finished"_qs), nullptr);

    QQuickItem* empty = view.find(u"VelmoraBoardLaneEmpty-working"_qs);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_GE(empty->height(), 130);
    // Shows because setSnapshot was given a status text as its second argument; the other tests
    // pass an empty one.
    QQuickItem* status = view.find(u"VelmoraBoardStatus"_qs);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(view.saveScreenshot(u"board_workflow_actions"_qs).isEmpty());
}

TEST_F(BoardPageView, BucketColumnsBuildOnlyTheCardsInSightWith500Worktrees)
{
    // No presentation is set: the defaults store of a new fixture is empty, and the page then
    // starts with its buckets.
    page->setSnapshot(crowdedSnapshot(now(), 0, 500), {});
    ASSERT_TRUE(load());
    QQuickItem* root = view.root();
    for (const char* bucket : {"blocked", "pushFirst", "checkFirst", "review", "readyIfUnused"}) {
        ASSERT_NE(view.find(u"VelmoraBoardBucket-"_qs + QString::fromLatin1(bucket)), nullptr) << bucket;
        EXPECT_NE(view.find(u"VelmoraBoardBucketCount-"_qs + QString::fromLatin1(bucket)), nullptr);
    }
    EXPECT_TRUE(view.find(u"VelmoraBoardInventoryStatus"_qs)->isVisible());
    EXPECT_TRUE(view.find(u"VelmoraBoardUnclassifiedWorktrees"_qs)->isVisible());
    // The part for unclassified worktrees may grow to 363 at most, however many there are; the
    // snapshot here holds one.
    EXPECT_LE(view.find(u"VelmoraBoardUnclassifiedWorktrees"_qs)->height(), 320 + 43);
    EXPECT_EQ(view.find(u"VelmoraBoardProviderChips"_qs)->isVisible(), false);

    const int built = prefixCount(root, u"VelmoraBoardWorktreeCard-"_qs);
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 80) << "worktree cards are built as they come into sight";
    EXPECT_FALSE(view.saveScreenshot(u"board_buckets_crowded"_qs).isEmpty());

    // Widget-sized cards: 170-wide columns, centred on the board.
    page->setCardSize(u"widgetSmall"_qs);
    QQuickItem* column = view.find(u"VelmoraBoardBucket-blocked"_qs);
    view.grab();
    EXPECT_DOUBLE_EQ(column->width(), 170);
    QQuickItem* header = view.find(u"VelmoraBoardBucketHeader-blocked"_qs);
    EXPECT_DOUBLE_EQ(header->height(), 170);
    // The size and count row sits at the bottom of the widget-sized header.
    QQuickItem* sizeRow = view.find(u"VelmoraBoardBucketSizeRow-pushFirst"_qs);
    QQuickItem* pushHeader = view.find(u"VelmoraBoardBucketHeader-pushFirst"_qs);
    ASSERT_NE(sizeRow, nullptr);
    // Maps the lower edge of the row into the header: 12 above the bottom of a header 170 high, so
    // 158, give or take half a pixel.
    EXPECT_NEAR(sizeRow->mapToItem(pushHeader, QPointF(0, sizeRow->height())).y(), 170 - 12, 0.5);
    const QPointF start = column->mapToItem(view.find(u"VelmoraBoardColumnStrip"_qs), QPointF(0, 0));
    // Five columns of 170 and four gaps of 14 make 850 + 56 = 906. On a board 1440 wide that
    // leaves 534, so the first column starts at 267. A change of the gap or of the number of
    // buckets changes 906 too.
    EXPECT_NEAR(start.x(), (page->boardWidth() - 906) / 2, 0.5);
    EXPECT_FALSE(view.saveScreenshot(u"board_buckets_widget_small"_qs).isEmpty());
}

TEST_F(BoardPageView, WithoutAnInventoryTheStatusAsksForFoldersAndNoColumnShows)
{
    // No snapshot is set at all, so this is the page as it stands before any data has arrived.
    ASSERT_TRUE(load(QSize(900, 600)));
    EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardBuckets"_qs), nullptr);
    EXPECT_EQ(page->inventoryTitle(), u"Configure worktree folders");
    EXPECT_FALSE(view.find(u"VelmoraBoardUnclassifiedWorktrees"_qs)->isVisible());
    EXPECT_FALSE(view.saveScreenshot(u"board_buckets_empty"_qs).isEmpty());
}

} // namespace

namespace {

QString textOf(QQuickItem* value)
{
    // Looks only at direct children and takes the first visible one that has a text property. A
    // null value gives an empty string, so a field that was not built shows up as a wrong text in
    // the comparison and not as a crash.
    for (QQuickItem* child : value ? value->childItems() : QList<QQuickItem*>()) {
        if (child->property("text").isValid() && child->isVisible())
            return child->property("text").toString();
    }
    return {};
}

} // namespace

TEST_F(BoardPageView, WorktreeCardsShowTheFieldsWhereTheStoredLayoutPutsThem)
{
    // Two worktrees for two paths: one with a bucket and details, one with neither. The three
    // counts below are all different, so swapped labels would show in the text.
    VelmoraWorktree detailed = worktree(u"detailed"_qs, VelmoraBoardBucket::review, 8192);
    VelmoraWorktreeDetails details;
    details.head = u"4b825dc642cb6eb9a060e54bf8d69288fbee4904"_qs;
    details.stagedCount = 1;
    details.unstagedCount = 2;
    details.untrackedCount = 3;
    detailed.details = details;
    VelmoraWorktree unclassified = worktree(u"loose"_qs);
    page->setSnapshot(VelmoraBoardSnapshot({}, now(), false,
                                           inventory({detailed, unclassified}, VelmoraWorktreeInventory::State::ready, 2)),
                      {});
    ASSERT_TRUE(load());

    // The default layout: the size alone at the top right keeps its natural width at the card's edge.
    QQuickItem* card = view.find(u"VelmoraBoardWorktreeCard-detailed"_qs);
    ASSERT_NE(card, nullptr);
    QQuickItem* size = view.find(u"VelmoraBoardCardValue-size-detailed"_qs);
    ASSERT_NE(size, nullptr);
    // The right edge of the size value lies 12 inside the card's right edge. Together with the
    // check that it is narrower than 40 % of the card, this shows it has its own width and is not
    // stretched over a right region.
    EXPECT_NEAR(size->mapToItem(card, QPointF(size->width(), 0)).x(), card->width() - 12, 0.5);
    EXPECT_LT(size->width(), card->width() * 0.4);
    EXPECT_EQ(view.find(u"VelmoraBoardCardValue-commit-detailed"_qs), nullptr);

    VelmoraWorktreeCardLayout layout;
    // Each change starts from the field's default placement and alters just what the test is
    // about, and fields that are not set keep what a new layout gives them. That is why the size
    // can still be found at the top right afterwards.
    VelmoraWorktreeCardLayout::Placement commit = VelmoraWorktreeCardLayout::defaultPlacement(VelmoraWorktreeCardField::commit);
    commit.isVisible = true;
    commit.corner = VelmoraWorktreeCardCorner::bottomRight;
    commit.showsBorder = true;
    layout.setPlacement(VelmoraWorktreeCardField::commit, commit);
    VelmoraWorktreeCardLayout::Placement changes = VelmoraWorktreeCardLayout::defaultPlacement(VelmoraWorktreeCardField::changes);
    changes.isVisible = true;
    changes.corner = VelmoraWorktreeCardCorner::center;
    layout.setPlacement(VelmoraWorktreeCardField::changes, changes);
    // The layout goes in as its encoded string, so the test also covers the way from a layout to
    // text and back to what the cards show.
    page->setEncodedCardLayout(layout.encodedString());
    view.grab();

    QQuickItem* head = view.find(u"VelmoraBoardCardValue-commit-detailed"_qs);
    ASSERT_NE(head, nullptr);
    // The commit is cut to its first nine characters.
    EXPECT_EQ(textOf(head), u"HEAD: 4b825dc64"_qs);
    // A right region that is not the size alone takes 40 % of the card's content width.
    EXPECT_NEAR(head->width(), std::round((card->width() - 24) * 0.4), 0.5);
    EXPECT_NEAR(head->mapToItem(card, QPointF(head->width(), 0)).x(), card->width() - 12, 0.5);
    QQuickItem* counts = view.find(u"VelmoraBoardCardValue-changes-detailed"_qs);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(textOf(counts), u"Staged: 1 · Unstaged: 2 · Untracked: 3"_qs);
    EXPECT_NEAR(counts->width(), card->width() - 24, 0.5);
    // Without details the counts are unknown and shown as question marks, not as 0, which would
    // claim that nothing has changed.
    EXPECT_EQ(textOf(view.find(u"VelmoraBoardCardValue-changes-loose"_qs)), u"Staged: ? · Unstaged: ? · Untracked: ?"_qs);
    // Each of the five regions carries its identifier, and holds the fields the layout put there.
    const auto holds = [&](const QString& region, QQuickItem* field) {
        QQuickItem* container = view.find(region);
        // A missing region or field counts as not held. A false result alone therefore does not
        // prove that the region exists, so the loop below first looks up all five by name.
        if (!container || !field)
            return false;
        // Climbs from the field through its parents until it meets the region, so the number of
        // items between the two does not matter.
        for (QQuickItem* item = field; item; item = item->parentItem())
            if (item == container)
                return true;
        return false;
    };
    for (const QString corner : {u"topLeft"_qs, u"topRight"_qs, u"center"_qs, u"bottomLeft"_qs, u"bottomRight"_qs})
        EXPECT_NE(view.find(u"VelmoraBoardCardRegion-"_qs + corner + u"-detailed"_qs), nullptr) << corner.toStdString();
    EXPECT_TRUE(holds(u"VelmoraBoardCardRegion-bottomRight-detailed"_qs, head));
    EXPECT_TRUE(holds(u"VelmoraBoardCardRegion-center-detailed"_qs, counts));
    EXPECT_TRUE(holds(u"VelmoraBoardCardRegion-topRight-detailed"_qs, view.find(u"VelmoraBoardCardValue-size-detailed"_qs)));
    EXPECT_FALSE(holds(u"VelmoraBoardCardRegion-topLeft-detailed"_qs, head));
    EXPECT_TRUE(holds(u"VelmoraBoardCardRegion-center-loose"_qs, view.find(u"VelmoraBoardCardValue-changes-loose"_qs)));
    EXPECT_FALSE(view.saveScreenshot(u"board_cards_layout"_qs).isEmpty());

    // Every field hidden: the cards say so instead.
    VelmoraWorktreeCardLayout hidden;
    // Goes through all fields the type lists, so a field added later is hidden here as well and
    // the cards still have nothing left to show.
    for (const VelmoraWorktreeCardField field : velmora_worktree_card_field::allCases()) {
        VelmoraWorktreeCardLayout::Placement p = VelmoraWorktreeCardLayout::defaultPlacement(field);
        p.isVisible = false;
        hidden.setPlacement(field, p);
    }
    page->setEncodedCardLayout(hidden.encodedString());
    view.grab();
    EXPECT_EQ(view.find(u"VelmoraBoardCardValue-worktree-detailed"_qs), nullptr);
    QQuickItem* none = view.find(u"VelmoraBoardCardNoFields-detailed"_qs);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->property("text").toString(), u"No card fields selected"_qs);
    EXPECT_FALSE(view.saveScreenshot(u"board_cards_no_fields"_qs).isEmpty());
}

// The page's own card layout editor: only in the buckets presentation of a page built with its
// configuration; collapsed at first, opened by its disclosure; its choosers and field rows write
// the stored settings the sidebar shares, and Reset layout puts all three back and stays open.
TEST_F(BoardPageView, TheInlineCardLayoutEditorOpensEditsAndResetsTheStoredSettings)
{
    VelmoraWorktree detailed = worktree(u"detailed"_qs, VelmoraBoardBucket::review, 8192);
    VelmoraWorktreeDetails details;
    // Zero staged files is still a known number. The second worktree has no details at all, and
    // the pair is what the count "1 / 2 with data" further down rests on.
    details.stagedCount = 0;
    detailed.details = details;
    page->setSnapshot(VelmoraBoardSnapshot({}, now(), false,
                                           inventory({detailed, worktree(u"plain"_qs, VelmoraBoardBucket::review, 10)},
                                                     VelmoraWorktreeInventory::State::ready, 2)),
                      {});
    ASSERT_TRUE(load(QSize(1280, 800)));
    // The inline configuration is off unless a page asks for it; it is turned on below on the same
    // live page.
    EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardCardLayoutSection"_qs), nullptr)
        << "the main window's page leaves the editor to the sidebar";

    page->setShowsInlineConfiguration(true);
    view.grab();
    QQuickItem* section = shownItem(view.root(), u"VelmoraBoardCardLayoutSection"_qs);
    ASSERT_NE(section, nullptr);
    QQuickItem* disclosure = view.find(u"VelmoraBoardCardLayout"_qs);
    ASSERT_NE(disclosure, nullptr);
    // The editor is looked up with find and must exist although it is hidden, unlike the section
    // before it was switched on.
    EXPECT_FALSE(view.find(u"VelmoraBoardCardLayoutEditor"_qs)->isVisible()) << "collapsed whenever the page is built";
    EXPECT_FALSE(view.find(u"VelmoraBoardCardLayoutReset"_qs)->isVisible());
    EXPECT_LT(section->width(), 200) << "collapsed, as wide as its header";
    // Above the inventory status.
    QQuickItem* status = view.find(u"VelmoraBoardInventoryStatus"_qs);
    EXPECT_LT(section->mapToScene(QPointF(0, section->height())).y(), status->mapToScene(QPointF()).y() + 0.5);

    view.click(disclosure->mapToScene(QPointF(disclosure->width() / 2, disclosure->height() / 2)));
    // Fatal, because the sizes and clicks below make sense only with the editor open.
    ASSERT_TRUE(page->isCardConfigurationExpanded());
    view.grab();
    QQuickItem* editor = view.find(u"VelmoraBoardCardLayoutEditor"_qs);
    ASSERT_TRUE(editor->isVisible());
    // 800 points of page less 480, at most 232.
    EXPECT_DOUBLE_EQ(editor->height(), 232);
    EXPECT_DOUBLE_EQ(section->width(), page->boardWidth());
    // Row 6 holds the changes field. A count that took 0 for missing data would read "0 / 2" here.
    EXPECT_EQ(page->editorCardFields().data(page->editorCardFields().index(6), VelmoraBoardCardFieldsModel::countTextRole),
              u"1 / 2 with data"_qs)
        << "changes: the worktree with a staged count of 0 has data";
    // The choosers: the size titles in full, the stored choice selected.
    for (const char* name : {"VelmoraBoardCardSize", "VelmoraBoardBucketAlignment", "VelmoraBoardBackground",
                             "VelmoraBoardCardSize-column", "VelmoraBoardCardField-worktree", "VelmoraBoardCardTextSize-branch"})
        EXPECT_NE(view.find(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(view.saveScreenshot(u"board_inline_card_layout_open"_qs).isEmpty());

    QQuickItem* wide = view.find(u"VelmoraBoardCardSize-widgetWide"_qs);
    ASSERT_NE(wide, nullptr);
    view.click(wide->mapToScene(QPointF(wide->width() / 2, wide->height() / 2)));
    EXPECT_EQ(page->cardLayout().cardSize, VelmoraWorktreeCardSize::widgetWide);
    // The choosers are drawn again for the new choice; the old ones go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Another frame before the next lookup, so that the new choosers have their places and the
    // click lands where the item now is.
    view.grab();
    QQuickItem* left = view.find(u"VelmoraBoardBucketAlignment-left"_qs);
    ASSERT_NE(left, nullptr);
    view.click(left->mapToScene(QPointF(left->width() / 2, left->height() / 2)));
    // Reads the defaults store and not the page, which shows that the click was written to the key
    // the setting is kept under.
    EXPECT_EQ(defaults->string(u"velmora.kanban.bucketAlignment.v1"_qs), u"left"_qs);
    // Items given to deleteLater go only when their deferred delete event is handled. Until then
    // an old chooser could still be found by name and be clicked in place of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view.grab();
    QQuickItem* hide = view.find(u"VelmoraBoardCardField-worktree"_qs);
    ASSERT_NE(hide, nullptr);
    view.click(hide->mapToScene(QPointF(12, hide->height() / 2)));
    EXPECT_FALSE(page->cardLayout().placement(VelmoraWorktreeCardField::worktree).isVisible);
    EXPECT_EQ(page->cardLayout().cardSize, VelmoraWorktreeCardSize::widgetWide) << "a field edit keeps the card size";
    view.grab();
    EXPECT_FALSE(view.find(u"VelmoraBoardCardFieldEditors-worktree"_qs)->isEnabled()) << "a hidden field's controls are off";
    EXPECT_FALSE(view.saveScreenshot(u"board_inline_card_layout_edited"_qs).isEmpty());

    QQuickItem* reset = view.find(u"VelmoraBoardCardLayoutReset"_qs);
    ASSERT_TRUE(reset->isVisible());
    view.click(reset->mapToScene(QPointF(reset->width() / 2, reset->height() / 2)));
    EXPECT_EQ(defaults->string(u"velmora.kanban.cardLayout.v1"_qs), QString());
    // The alignment was set to left above, so center shows a real reset. The background was not
    // touched in this test and has to read off all the same.
    EXPECT_EQ(defaults->string(u"velmora.kanban.bucketAlignment.v1"_qs), u"center"_qs);
    EXPECT_EQ(defaults->string(u"velmora.kanban.background.v1"_qs), u"off"_qs);
    EXPECT_TRUE(page->isCardConfigurationExpanded()) << "Reset layout leaves the editor open";
    EXPECT_TRUE(page->cardLayout().placement(VelmoraWorktreeCardField::worktree).isVisible);

    // The workflow presentation has no card layout section.
    page->setPresentation(VelmoraBoardPresentation::workflow);
    view.grab();
    EXPECT_FALSE(section->isVisible());
}

// A page built with its own configuration shows the view-mode picker in both presentations and, in
// the buckets presentation, the worktree folder settings whose buttons reach the page's actions.
TEST_F(BoardPageView, TheInlineConfigurationShowsTheViewModePickerAndTheFolderSettings)
{
    QStringList calls;
    VelmoraBoardPageModel::Actions actions;
    actions.refreshWorktreeInventory = [&] { calls << u"scan"_qs; };
    actions.addWorktreeDirectories = [&] { calls << u"add"_qs; };
    actions.removeWorktreeDirectory = [&](const QString& id) { calls << u"remove "_qs + id; };
    // Replaces the fixture's page with one whose worktree actions write to the local list. This
    // has to come before load(), which gives the view a pointer to the page. The store, clock and
    // scheduler are the fixture's own.
    page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, actions);
    page->setShowsInlineConfiguration(true);
    // Two folders sharing a path: the remove button passes the folder's id.
    page->setWorktreeDirectories({{u"A1"_qs, u"/srv/code"_qs, true}, {u"B2"_qs, u"/srv/code"_qs, false}},
                                 {{AgentProvider::claude, u"/srv/claude"_qs, VelmoraProviderWorktreeDirectoryStatus::notFound, true}},
                                 u"Grant access to /srv/code again."_qs);
    // One task and one worktree, so that both presentations have something to show when the test
    // switches between them.
    page->setSnapshot(VelmoraBoardSnapshot({boardTask(u"t1"_qs, CodexTaskPhase::thinking, now(), AgentProvider::codex,
                                                      u"Refactor the relay"_qs, observedAt(now()))},
                                           now(), false,
                                           inventory({worktree(u"relay-feature"_qs, VelmoraBoardBucket::review, 4096)},
                                                     VelmoraWorktreeInventory::State::ready, 1)),
                      {});
    ASSERT_TRUE(load(QSize(1480, 900)));
    QQuickItem* root = view.root();

    // Buckets: the picker without its label, 200 wide, then the 300-wide search field 16 after it.
    QQuickItem* picker = shownItem(root, u"VelmoraBoardViewMode"_qs);
    QQuickItem* search = shownItem(root, u"VelmoraBoardSearch"_qs);
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(shownItem(root, u"VelmoraBoardViewModeLabel"_qs), nullptr);
    EXPECT_DOUBLE_EQ(picker->width(), 200);
    EXPECT_DOUBLE_EQ(search->width(), 300);
    // The picker is 200 wide and the gap 16, so the search field starts 216 to the right of the
    // picker's left edge.
    EXPECT_NEAR(sceneRect(search).left(), sceneRect(picker).left() + 216, 0.5);
    EXPECT_NEAR(sceneRect(search).center().y(), sceneRect(picker).center().y(), 0.5);
    for (const char* option : {"VelmoraBoardViewMode-buckets", "VelmoraBoardViewMode-workflow"})
        EXPECT_NE(shownItem(picker, QString::fromLatin1(option)), nullptr) << option;
    EXPECT_LT(sceneRect(shownItem(picker, u"VelmoraBoardViewMode-buckets"_qs)).left(),
              sceneRect(shownItem(picker, u"VelmoraBoardViewMode-workflow"_qs)).left());

    // The folder settings, closed while there are folders, between the search row and the card
    // layout section.
    QQuickItem* folders = shownItem(root, u"VelmoraBoardWorktreeFolderSettings"_qs);
    ASSERT_NE(folders, nullptr);
    // Counts the two configured folders only. The provider directory passed along with them is not
    // included, or this would read 3.
    EXPECT_EQ(shownItem(folders, u"VelmoraBoardWorktreeFolderCount"_qs)->property("text").toString(), u"2 folders"_qs);
    // Not shown while closed. After the click on the toggle below, the same lookup has to succeed.
    EXPECT_EQ(shownItem(folders, u"VelmoraBoardWorktreeFoldersContent"_qs), nullptr);
    EXPECT_GT(sceneRect(folders).top(), sceneRect(search).bottom());
    EXPECT_LT(sceneRect(folders).bottom(), sceneRect(shownItem(root, u"VelmoraBoardCardLayoutSection"_qs)).top());
    QQuickItem* toggle = shownItem(folders, u"VelmoraBoardWorktreeFolders"_qs);
    view.click(sceneRect(toggle).center());
    ASSERT_TRUE(page->isWorktreeConfigurationExpanded());
    view.grab();
    ASSERT_NE(shownItem(folders, u"VelmoraBoardWorktreeFoldersContent"_qs), nullptr);
    for (const char* name : {"VelmoraProviderWorktreeDirectory-claude", "VelmoraBoardWorktreeAccessMessage",
                             "VelmoraBoardWorktreeDirectory-A1", "VelmoraBoardWorktreeDirectory-B2"})
        EXPECT_NE(shownItem(folders, QString::fromLatin1(name)), nullptr) << name;
    // The hint for a page without folders must stay away while two are listed.
    EXPECT_EQ(shownItem(folders, u"VelmoraBoardNoWorktreeFolders"_qs), nullptr);
    EXPECT_EQ(shownItem(folders, u"VelmoraBoardScanWorktrees"_qs)->property("text").toString(), u"Scan now"_qs);
    EXPECT_EQ(shownItem(folders, u"VelmoraBoardRemoveWorktreeDirectory-B2"_qs)->property("text").toString(),
              u"Remove from scan"_qs);
    EXPECT_FALSE(view.saveScreenshot(u"board_inline_buckets_folders_open"_qs).isEmpty());
    for (const char* name : {"VelmoraBoardScanWorktrees", "VelmoraBoardAddWorktreeDirectory", "VelmoraBoardRemoveWorktreeDirectory-B2"})
        view.click(sceneRect(shownItem(folders, QString::fromLatin1(name))).center());
    // The id decides here: both folders have the same path, so an action given the path could not
    // tell B2 from A1.
    EXPECT_EQ(calls, (QStringList{u"scan"_qs, u"add"_qs, u"remove B2"_qs}));

    // Workflow: the picker on a line of its own with its label, above the provider chips and the
    // search field, which stand side by side in a wide window; no folder settings.
    view.click(sceneRect(shownItem(picker, u"VelmoraBoardViewMode-workflow"_qs)).center());
    ASSERT_EQ(page->presentation(), VelmoraBoardPresentation::workflow);
    view.grab();
    // Looked up again because each presentation has its own picker; the pointer from before
    // belongs to the one that no longer shows.
    picker = shownItem(root, u"VelmoraBoardViewMode"_qs);
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(shownItem(picker, u"VelmoraBoardViewModeLabel"_qs), nullptr);
    EXPECT_EQ(shownItem(root, u"VelmoraBoardWorktreeFolderSettings"_qs), nullptr);
    QQuickItem* chips = shownItem(root, u"VelmoraBoardProviderChips"_qs);
    search = shownItem(root, u"VelmoraBoardSearch"_qs);
    ASSERT_NE(chips, nullptr);
    EXPECT_GT(sceneRect(chips).top(), sceneRect(picker).bottom());
    EXPECT_NEAR(sceneRect(search).center().y(), sceneRect(chips).center().y(), 0.5) << "side by side";
    // The gap of 12 and the field's width of 300 make 312 from the right edge of the chips to that
    // of the search field.
    EXPECT_NEAR(sceneRect(search).right(), sceneRect(chips).right() + 312, 0.5) << "the search field at the trailing edge";
    EXPECT_NEAR(sceneRect(view.find(u"VelmoraBoardCount"_qs)).center().y(),
                sceneRect(view.find(u"VelmoraBoardPageHeader"_qs)).center().y(), 1)
        << "the count line over the masthead's row";
    EXPECT_FALSE(view.saveScreenshot(u"board_inline_workflow"_qs).isEmpty());

    // In a narrow window the chips stand above the search field and scroll sideways.
    view.window()->resize(900, 900);
    // The new window size reaches the layout with this frame, so it has to come before the
    // measuring.
    view.grab();
    EXPECT_GT(sceneRect(search).top(), sceneRect(chips).bottom()) << "stacked";
    EXPECT_NEAR(chips->width(), sceneRect(shownItem(root, u"VelmoraBoardFilterRow"_qs)).width(), 0.5);
    // The content is wider than the row that shows it, so there is something to scroll to; with
    // the wide window this need not be so.
    EXPECT_GT(chips->property("contentWidth").toDouble(), chips->width());
    // And the buckets search row stacks the picker above the search field.
    view.click(sceneRect(shownItem(picker, u"VelmoraBoardViewMode-buckets"_qs)).center());
    ASSERT_EQ(page->presentation(), VelmoraBoardPresentation::buckets);
    // The board is 40 narrower than the window, so 440 here. Picker, gap and search field need 200
    // + 16 + 300 = 516 side by side, which is why they stack, and both keep their widths.
    view.window()->resize(480, 900);
    view.grab();
    picker = shownItem(root, u"VelmoraBoardViewMode"_qs);
    EXPECT_GT(sceneRect(search).top(), sceneRect(picker).bottom()) << "stacked";
    EXPECT_DOUBLE_EQ(picker->width(), 200);
    EXPECT_DOUBLE_EQ(search->width(), 300);
    // The count line leaves the masthead's row for a line of its own below it.
    QQuickItem* masthead = view.find(u"VelmoraBoardPageHeader"_qs);
    QQuickItem* count = view.find(u"VelmoraBoardCount"_qs);
    EXPECT_GE(sceneRect(count).top(), sceneRect(masthead).bottom() + 5.5);
    // The search field starts at the board's left edge, so its left plus the board's 440 is the
    // right edge the count line has to reach.
    EXPECT_NEAR(sceneRect(count).right(), sceneRect(search).left() + 440, 0.5) << "at the trailing edge";
    EXPECT_FALSE(view.saveScreenshot(u"board_inline_buckets_narrow"_qs).isEmpty());

    // Built without it, neither presentation shows the picker or the folder settings, and the
    // search row holds the search field alone.
    page->setShowsInlineConfiguration(false);
    view.window()->resize(1480, 900);
    view.grab();
    EXPECT_EQ(shownItem(root, u"VelmoraBoardViewMode"_qs), nullptr);
    EXPECT_EQ(shownItem(root, u"VelmoraBoardWorktreeFolderSettings"_qs), nullptr);
    // With the picker gone the field moves up to the start of the row; no room is kept for what no
    // longer shows.
    EXPECT_NEAR(sceneRect(search).left(), sceneRect(shownItem(root, u"VelmoraBoardFilterRow"_qs)).left(), 0.5);
    page->setPresentation(VelmoraBoardPresentation::workflow);
    view.grab();
    EXPECT_EQ(shownItem(root, u"VelmoraBoardViewMode"_qs), nullptr);
}

// A page that draws the plain background under the whole view (as the kanban page does) tells the
// view not to draw it again: the frame is the same pixel for pixel, in both presentations.
TEST_F(BoardPageView, APageThatDrawsThePlainBackgroundShowsTheSameFrameWithoutTheViewsOwn)
{
    page->setSnapshot(crowdedSnapshot(now(), 500, 500), {});
    // Returns the QML source of a page that fills the window with the background colour and puts
    // the view 76 below its top. The two sources differ only in the value of drawsPlainBackground,
    // joined on at the end with the closing braces.
    const auto host = [](bool viewDrawsIt) {
        return QByteArray(R"(
import QtQuick
import Velmora.Board

Item {
    id: host
    required property VelmoraBoardPageModel page
    anchors.fill: parent
    Rectangle {
        anchors.fill: parent
        color: host.page.backgroundColor
    }
    VelmoraBoardView {
        anchors.fill: parent
        anchors.topMargin: 76
        page: host.page
        drawsPlainBackground: )") + (viewDrawsIt ? "true" : "false") + "\n    }\n}\n";
    };
    // A second window on the same page, so one call to setPresentation changes both. It has an
    // engine of its own, which needs the symbol images installed too.
    QmlOffscreen drawnTwice;
    velmora_symbol_image::install(drawnTwice.engine());
    const QVariantMap properties{{QStringLiteral("page"), QVariant::fromValue(page.get())}};
    ASSERT_TRUE(drawnTwice.loadSource(host(true), properties, QSize(1480, 900))) << drawnTwice.errors().join(u'\n').toStdString();
    ASSERT_TRUE(view.loadSource(host(false), properties, QSize(1480, 900))) << view.errors().join(u'\n').toStdString();
    // What the window clears to would show wherever neither draws the background.
    view.window()->setColor(Qt::magenta);
    drawnTwice.window()->setColor(Qt::magenta);
    for (const VelmoraBoardPresentation presentation : {VelmoraBoardPresentation::workflow, VelmoraBoardPresentation::buckets}) {
        SCOPED_TRACE(static_cast<int>(presentation));
        page->setPresentation(presentation);
        const QImage twice = drawnTwice.grab();
        const QImage once = view.grab();
        EXPECT_NE(shownItem(drawnTwice.root(), u"VelmoraBoardPlainBackground"_qs), nullptr);
        // The frames would also be equal if the property had no effect at all. These two lookups
        // show that one view draws its background and the other does not.
        EXPECT_EQ(shownItem(view.root(), u"VelmoraBoardPlainBackground"_qs), nullptr) << "drawn twice";
        ASSERT_EQ(once.size(), twice.size());
        // The first point lies in the 76 pixels above the view, the second near the bottom,
        // beneath the view. Both must have the background colour, because two frames that both
        // showed magenta would still be equal to each other.
        EXPECT_EQ(once.pixel(5, 5), page->backgroundColor().rgba());
        EXPECT_EQ(once.pixel(5, once.height() - 5), page->backgroundColor().rgba());
        EXPECT_TRUE(once == twice) << "the frame changed";
    }
}

namespace {

// Whether a piece of the background holds the point.
bool backgroundDrawnAt(const VelmoraBoardPlainBackground& background, QPointF at)
{
    // The pieces are in the background item's own coordinates, so the point must be mapped there
    // first. QRectF::contains counts points on the edge as inside.
    for (const QRectF& piece : background.pieces()) {
        if (piece.contains(at))
            return true;
    }
    return false;
}

} // namespace

// The plain background drawn around the lanes shows the frame of the view drawn over one whole
// rectangle of that colour, pixel for pixel, over a window cleared to magenta (which shows where a
// gap is left undrawn): drawn by the view itself, and by a page under the view 76 pixels down (as
// the kanban page draws it); both presentations, in a window the lanes fit in and in one they
// scroll in, scrolled by whole and part pixels, to the end and beyond either end.
void BoardPageView::expectTheFramesOfOneRectangle()
{
    // Both presentations need data, since the rows must hold columns for the background to be
    // drawn around.
    page->setSnapshot(crowdedSnapshot(now(), 500, 500), {});
    for (const bool kanban : {false, true}) {
        for (const int width : {1480, 900}) {
            SCOPED_TRACE(::testing::Message() << (kanban ? "drawn by the page " : "drawn by the view ") << width);
            // The view, with the background drawn around the lanes, or over one rectangle.
            QmlOffscreen host;
            velmora_symbol_image::install(host.engine());
            ASSERT_TRUE(host.loadSource(R"(
import QtQuick
import Velmora.Board

Item {
    id: host
    required property VelmoraBoardPageModel page
    required property bool kanban
    property bool oneRectangle: false
    anchors.fill: parent
    Rectangle {
        anchors.fill: parent
        visible: host.oneRectangle
        color: host.page.backgroundColor
    }
    VelmoraBoardPlainBackground {
        objectName: "HostBackground"
        anchors.fill: parent
        visible: host.kanban && !host.oneRectangle
        color: host.page.backgroundColor
        row: board.laneRow
    }
    VelmoraBoardView {
        id: board
        anchors.fill: parent
        anchors.topMargin: host.kanban ? 76 : 0
        page: host.page
        drawsPlainBackground: !host.kanban && !host.oneRectangle
    }
}
)",
                                        {{QStringLiteral("page"), QVariant::fromValue(page.get())}, {QStringLiteral("kanban"), kanban}},
                                        QSize(width, 900)))
                << host.errors().join(u'\n').toStdString();
            // Any pixel that no one draws turns magenta and then differs from the frame with the
            // single rectangle.
            host.window()->setColor(Qt::magenta);
            // The software renderer is told apart because the check of the lanes' insides further
            // down holds only for a hardware scene graph. The comparison of the frames is made on
            // both.
            const bool software = host.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
            // With kanban the background is the page's own item, otherwise the one inside the
            // view. The cast gives null for an item of another type as well as for none, and the
            // assertion stops at either.
            auto* background = qobject_cast<VelmoraBoardPlainBackground*>(
                host.find(kanban ? u"HostBackground"_qs : u"VelmoraBoardPlainBackground"_qs));
            ASSERT_NE(background, nullptr);
            for (const VelmoraBoardPresentation presentation :
                 {VelmoraBoardPresentation::workflow, VelmoraBoardPresentation::buckets}) {
                const bool workflow = presentation == VelmoraBoardPresentation::workflow;
                SCOPED_TRACE(workflow ? "workflow" : "buckets");
                page->setPresentation(presentation);
                host.grab();
                QQuickItem* row = shownItem(host.root(), workflow ? u"VelmoraBoardLanes"_qs : u"VelmoraBoardBuckets"_qs);
                ASSERT_NE(row, nullptr);
                // The furthest regular scroll position. A row 1440 wide with 1600 of content ends
                // at 160; with 1400 of content the difference is negative and the end is 0, so a
                // row that fits is still moved past both its ends.
                const double end = std::max(0.0, row->property("contentWidth").toDouble() - row->width());
                // With an end of 160 the places are 0, 97.6, 160, -33.5 and 205.25. The fractions
                // put column edges between pixels, where a seam between the background and a lane
                // would show first.
                for (const double contentX : {0.0, 97.6, end, -33.5, end + 45.25}) {
                    SCOPED_TRACE(contentX);
                    // Drawn in a frame of the window's own, in which the faces follow their places.
                    ASSERT_TRUE(velmora::testing::drawnAfter([&] { row->setProperty("contentX", contentX); }, {host.window()}));
                    // Taken before oneRectangle is switched on, so this is the frame with the
                    // background in pieces.
                    const QImage drawn = host.grab();
                    // On a hardware scene graph the lanes' insides are left to the lanes.
                    if (workflow && !software) {
                        int lanes = 0;
                        // The part of the background that the row covers. A lane whose middle is
                        // scrolled out of it is skipped, as the statement about the insides is
                        // made for lanes in sight.
                        const QRectF inSight(row->mapToItem(background, QPointF()), row->size());
                        for (QQuickItem* lane : shownItems(row, u"VelmoraBoardLane-"_qs)) {
                            const QPointF middle = lane->mapToItem(background, QPointF(lane->width() / 2, lane->height() / 2));
                            if (!inSight.contains(middle))
                                continue;
                            ++lanes;
                            EXPECT_FALSE(backgroundDrawnAt(*background, middle)) << lane->objectName().toStdString();
                        }
                        // Keeps the loop from passing without having checked a single lane.
                        EXPECT_GT(lanes, 0);
                    }
                    // The same window at the same scroll position is drawn again with one
                    // rectangle under everything, so the background is the one thing that differs
                    // between the two images. The property is set back at once, ready for the next
                    // position.
                    host.root()->setProperty("oneRectangle", true);
                    const QImage whole = host.grab();
                    EXPECT_EQ(shownItem(host.root(), u"VelmoraBoardPlainBackground"_qs), nullptr);
                    host.root()->setProperty("oneRectangle", false);
                    ASSERT_EQ(drawn.size(), whole.size());
                    int differ = 0;
                    QPoint first(-1, -1);
                    for (int y = 0; y < whole.height(); ++y) {
                        for (int x = 0; x < whole.width(); ++x) {
                            // The count goes up only for pixels that differ, because && leaves the
                            // right side alone otherwise, and the place is kept the first time
                            // only. The scan runs row by row, so it is the topmost differing pixel
                            // and the leftmost in its row.
                            if (drawn.pixel(x, y) != whole.pixel(x, y) && differ++ == 0)
                                first = QPoint(x, y);
                        }
                    }
                    // The message is put together only when the check fails. By then first holds a
                    // real position, so pixel() is not asked for the starting value of -1,-1.
                    EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y() << ": " << std::hex
                                         << drawn.pixel(first) << " instead of " << whole.pixel(first);
                }
            }
        }
    }
}

TEST_F(BoardPageView, ThePlainBackgroundAroundTheLanesShowsTheFrameOfOneWholeRectangle)
{
    // Runs on the scene graph this process has; the OpenGL one is covered by the child process
    // below.
    expectTheFramesOfOneRectangle();
}

// Started by the next test in a child on OpenGL.
TEST_F(BoardPageView, DISABLED_ThePlainBackgroundAroundTheLanesOnOpenGL)
{
    // A fatal assertion in there ends only that function, so the line below may be printed even
    // after a failure. The test itself still counts as failed, which the parent sees in the exit
    // code.
    expectTheFramesOfOneRectangle();
    // A small window of the fixture's own, opened just to ask which graphics API the process uses;
    // the windows of the comparison are gone by now.
    ASSERT_TRUE(load(QSize(200, 200)));
    const bool opengl = view.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGLRhi;
    // The parent looks for this text word for word, so both places have to change together.
    std::printf("velmora-board-background: %s\n", opengl ? "opengl" : "other");
    std::fflush(stdout);
}

// A plain test without the fixture: the parent opens no board window itself and only starts the
// child and judges its result.
TEST(BoardPageViewOnOpenGL, ThePlainBackgroundAroundTheLanesShowsTheFrameOfOneWholeRectangle)
{
    velmora::testing::VirtualDisplay display;
    // Without a display the test is skipped with the reason, not failed, so machines that cannot
    // provide one still get through the suite.
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // Names the disabled test in full, prefix included; renaming it means changing this string
    // too. The display is a local object and outlives the child's run.
    const velmora::testing::ChildRun run = velmora::testing::runSelf(
        QStringLiteral("BoardPageView.DISABLED_ThePlainBackgroundAroundTheLanesOnOpenGL"), display.openGlEnvironment());
    velmora::testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.right(6000).toStdString();
    // The exit code alone is not enough. A child that fell back to another renderer, or whose
    // filter matched no test, could also end with 0, and only the printed line shows that the
    // comparison ran on OpenGL.
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-board-background: opengl"))) << run.output.right(2000).toStdString();
}
