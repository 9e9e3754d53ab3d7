/*
 * Checks the stage card of the worktree clean-up view through its model: the texts, pixel
 * geometry, copy controls, row lists and evidence section that a view would read. Two plain tests
 * call free text functions directly. The rest share a fixture in which a card is joined to a
 * category store, is fed a whole set of inputs through setInputs, and is then read back. Changes
 * reach the card by two routes, new inputs and the category store, and the tests follow both into
 * the rows, the groups around the selection and the selected evidence. Confirmations that expire
 * run either on the real event loop or on a hand-driven clock.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_section_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"
#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;

namespace {

// This is 2^53, the bound up to which a double holds each whole number exactly. The size test
// expects one byte less to be formatted and this value itself to give the dash, so the accepted
// range ends just below it.
constexpr std::int64_t kFirstInexactSize = 9'007'199'254'740'992;

// Local changes win over the stage: a changed worktree shows its branch, or "Detached HEAD"
// without one, even in the retire stage. Only without changes does the stage choose the sentence,
// and decide and preserve both fall back on the worktree's own review reason.
TEST(TidewardenWorktreeRow, StatusLinesPreferLocalChangesThenTheStage)
{
    using S = VelmoraTidewardenStage;
    VelmoraWorktree changed = worktree("c", "app", std::nullopt, QStringLiteral("feature/x"));
    changed.details = VelmoraWorktreeDetails{};
    changed.details.edit().untrackedCount = 1;
    VelmoraWorktree detachedChanged = changed;
    detachedChanged.branch.reset();
    VelmoraWorktree zeroCounts = worktree("z", "app");
    zeroCounts.details = VelmoraWorktreeDetails{};
    // The counts are summed before they are judged: 0 - 2 + 1 = -1, so this worktree is treated as
    // having no local changes although one untracked file is recorded. A check of each count by
    // itself would give a different status line.
    zeroCounts.details.edit().stagedCount = 0;
    zeroCounts.details.edit().unstagedCount = -2;
    zeroCounts.details.edit().untrackedCount = 1;
    VelmoraWorktree plain = worktree("p", "app");
    // Taken from the worktree instead of being written out, so the decide and preserve rows check
    // that the sentence is passed through and do not depend on its wording.
    const QString reason = plain.reviewReason().sentence;
    struct Row {
        const char* name;
        VelmoraWorktree worktree;
        S stage;
        QString expected;
    };
    const Row rows[] = {
        {"changes in retire", changed, S::retire, QStringLiteral("feature/x")},
        {"changes detached", detachedChanged, S::decide, QStringLiteral("Detached HEAD")},
        {"counts add to 0 or less", zeroCounts, S::retire, QStringLiteral("Integrated · no active local work")},
        {"retire", plain, S::retire, QStringLiteral("Integrated · no active local work")},
        {"integrate", plain, S::integrate, QStringLiteral("Exact tip not in verified default branch")},
        {"decide", plain, S::decide, reason},
        {"preserve", plain, S::preserve, reason},
    };
    for (const Row& row : rows)
        EXPECT_EQ(worktreeStatusLine(row.worktree, row.stage, VelmoraWorktreeToolName::viduza), row.expected) << row.name;
}

TEST(TidewardenWorktreeRow, SizeTextAndCountLabel)
{
    struct Row {
        std::optional<std::int64_t> size;
        const char* expected;
    };
    // A missing size, a negative one and one of 2^53 or more all end in the same dash. Units are
    // decimal: 1,500 bytes give 1.5 KB, where a divisor of 1,024 would not.
    const Row rows[] = {{kFirstInexactSize - 1, "9.0 PB"}, {kFirstInexactSize, "—"}, {-1, "—"}, {std::nullopt, "—"}, {1'500, "1.5 KB"}};
    for (const Row& row : rows) {
        const QString text = worktreeSizeText(worktree("a", "a", row.size));
        // For the largest accepted size only the absence of the dash is asserted, so the bound is
        // tested without tying the test to how so large a number is rounded.
        if (row.size == kFirstInexactSize - 1)
            EXPECT_NE(text, QStringLiteral("—"));
        else
            EXPECT_EQ(text, QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(worktreeCountLabel(1, false), QStringLiteral("1 worktree"));
    EXPECT_EQ(worktreeCountLabel(0, false), QStringLiteral("0 worktrees"));
    EXPECT_EQ(worktreeCountLabel(40, false), QStringLiteral("40 worktrees"));
    // The second argument marks the count as unavailable and overrides the number: the 3 does not
    // appear in the text.
    EXPECT_EQ(worktreeCountLabel(3, true), QStringLiteral("Worktree count unavailable"));
}

// Gives each test a new card and a category store of its own, backed by a file in a temporary
// directory, so categories chosen in one test cannot show up in another.
class TidewardenStageCardModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("categories.json")));
        categories = std::make_unique<VelmoraWorktreeCategoryStore>(defaults);
        // The card gets a plain pointer and the fixture keeps ownership, so the store has to
        // outlive the card's use of it.
        card.setCategoryStore(categories.get());
    }

    // Builds inputs with only the stage and the worktrees set. The other fields keep their
    // defaults, under which the card is collapsed and has no selection; a test changes those it
    // needs before it calls setInputs.
    VelmoraTidewardenStageCardModel::Inputs inputs(QList<VelmoraWorktree> worktrees,
                                                   VelmoraTidewardenStage stage = VelmoraTidewardenStage::retire)
    {
        VelmoraTidewardenStageCardModel::Inputs made;
        made.stage = stage;
        made.worktrees = std::move(worktrees);
        return made;
    }

    // The order of these members matters. The language scope is built first and destroyed last, so
    // the English texts hold for the whole life of the card. The card comes last and is therefore
    // destroyed first, while the category store it points to still exists.
    EnglishLanguageScope language;
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<VelmoraWorktreeCategoryStore> categories;
    VelmoraTidewardenStageCardModel card;
};

// A list strip places its texts, size and chevron as a row layout does: the texts take the whole
// pixels left beside a size slot of at least 72 (a wider size text's width rounded up) and the
// chevron, 11 apart, and each part is centred on a whole pixel (a half towards the bottom).
TEST_F(TidewardenStageCardModelTest, StripPartsLieOnWholePixels)
{
    struct Centred {
        double strip, height, top;
    };
    // The top is half of what is left, rounded with halves going down the screen: (54 - 33) / 2 =
    // 10.5 gives 11, and (52.4 - 17) / 2 = 17.7 gives 18. A part taller than its strip is not
    // clamped: (20 - 30) / 2 gives -5, so it overhangs equally above and below.
    for (const Centred& c : {Centred{54, 33, 11}, Centred{54, 17, 19}, Centred{54, 22, 16}, Centred{54, 14, 20},
                             Centred{52.4, 17, 18}, Centred{54, 54, 0}, Centred{20, 30, -5}}) {
        SCOPED_TRACE(std::to_string(c.strip) + " " + std::to_string(c.height));
        EXPECT_EQ(card.centredOnWholePixels(c.strip, c.height), c.top);
    }
    struct Slot {
        double text, slot;
    };
    // The slot is the larger of 72 and the text width rounded up. 80.4 gives 81, which rounding to
    // the nearest pixel would turn into 80 and so leave the slot narrower than its text.
    for (const Slot& c : {Slot{0, 72}, Slot{56.6875, 72}, Slot{72, 72}, Slot{72.01, 73}, Slot{80.4, 81},
                          Slot{80.5, 81}, Slot{126.84375, 127}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(card.sizeSlotWidth(c.text), c.slot);
    }
    struct Texts {
        double strip, slot, chevron, width;
    };
    // Two gaps of 11 are taken off along with the slot and the chevron: 651 - 72 - 22 - 22 = 535.
    // A fraction goes to the nearest pixel, so 318.2987 gives 318 but 318.6 gives 319. A strip of
    // 100 would leave -16, which is held at 0.
    for (const Texts& c : {Texts{651, 72, 22, 535}, Texts{434.2987, 72, 22, 318}, Texts{434.6, 72, 22, 319},
                           Texts{651, 90, 22, 517}, Texts{100, 72, 22, 0}}) {
        SCOPED_TRACE(c.strip);
        EXPECT_EQ(card.stripTextWidth(c.strip, c.slot, c.chevron), c.width);
    }
    // The title and status line centred as one block, 2 apart, as a column of the two would be.
    struct Lines {
        double strip, title, status;
        bool showsStatus;
        double titleTop, statusTop;
    };
    // With a status line the block is 17 + 2 + 14 = 33 high, so the title starts at 10.5, rounded
    // to 11, and the status at 11 + 17 + 2 = 30. Only the title's top is rounded: a title 16.40625
    // high puts the status at 29.40625. At strip height 30 the title's -1.5 becomes -1, as halves
    // go towards the bottom here too.
    for (const Lines& c : {Lines{54, 17, 14, true, 11, 30}, Lines{54, 17, 14, false, 19, 30},
                           Lines{54, 16.40625, 14.0625, true, 11, 29.40625}, Lines{55, 17, 14, true, 11, 30},
                           Lines{52.4, 17, 14, false, 18, 29}, Lines{30, 17, 14, true, -1, 18}}) {
        SCOPED_TRACE(std::to_string(c.strip) + " " + std::to_string(c.title) + (c.showsStatus ? " with status" : ""));
        EXPECT_EQ(card.stripTitleTop(c.strip, c.title, c.status, c.showsStatus), c.titleTop);
        // The status top takes no flag for whether the line is shown. It is worked out as if the
        // block were complete, which is why the rows with a lone title still expect 30 and 29, a
        // place unrelated to that title's own top.
        EXPECT_EQ(card.stripStatusTop(c.strip, c.title, c.status), c.statusTop);
    }
}

TEST_F(TidewardenStageCardModelTest, HeaderSpeaksTheBucketSizeAndCount)
{
    card.setInputs(inputs({worktree("a", "app", 2 * kGB)}));
    EXPECT_EQ(card.headerAccessibleLabel(), QStringLiteral("Remove worktree, 2.0 GB, 1 worktrees"));
    EXPECT_EQ(card.headerAccessibleValue(), QStringLiteral("Collapsed"));
    EXPECT_EQ(card.headerObjectName(), QStringLiteral("TidewardenStage.retire"));
    EXPECT_EQ(card.copyObjectName(), QStringLiteral("TidewardenCopyBucket.retire"));
    EXPECT_EQ(card.countText(), QStringLiteral("1"));
    EXPECT_EQ(card.countWord(), QStringLiteral("worktree"));
    EXPECT_EQ(card.countAccessibleLabel(), QStringLiteral("1 worktree"));
    EXPECT_EQ(card.nodeNumeral(), QStringLiteral("4"));
    EXPECT_EQ(card.title(), QStringLiteral("REMOVE WORKTREE"));
    EXPECT_EQ(card.chevronSymbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(card.copyHelp(), QStringLiteral("Copy all worktrees in the Remove worktree bucket"));
    EXPECT_EQ(card.copyAccessibleLabel(), QStringLiteral("Copy Remove worktree bucket summary"));

    // The same worktree is given again, now with blank values requested. Its size and count are
    // known to the card, yet each text that would carry them must withhold them. The expanded
    // state is not a scan result, so it is still spoken and still turns the chevron.
    auto scanning = inputs({worktree("a", "app", 2 * kGB)});
    scanning.showsBlankValues = true;
    scanning.isExpanded = true;
    card.setInputs(scanning);
    EXPECT_EQ(card.headerAccessibleLabel(), QStringLiteral("Remove worktree, worktree count and size unavailable while scanning"));
    EXPECT_EQ(card.countText(), QStringLiteral("—"));
    EXPECT_FALSE(card.showsCountWord());
    EXPECT_EQ(card.sizeSummary(), QStringLiteral("— GB"));
    EXPECT_EQ(card.countAccessibleLabel(), QStringLiteral("Worktree count unavailable"));
    EXPECT_EQ(card.headerAccessibleValue(), QStringLiteral("Expanded"));
    EXPECT_EQ(card.chevronSymbol(), QStringLiteral("chevron.down"));
    EXPECT_FALSE(card.headerEnabled());
}

TEST_F(TidewardenStageCardModelTest, ScanningDisablesTheToggleAndTheCopy)
{
    auto scanning = inputs({worktree("a", "app", 2 * kGB)});
    scanning.showsBlankValues = true;
    card.setInputs(scanning);
    int toggles = 0;
    QObject::connect(&card, &VelmoraTidewardenStageCardModel::toggleRequested, [&toggles] { ++toggles; });
    // Puts a known text on the clipboard, which is shared by the whole process, so that a refused
    // copy can be told from one that wrote something.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    card.toggle();
    card.copyBucket();
    EXPECT_EQ(toggles, 0);
    EXPECT_FALSE(card.didCopyBucket());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // Inputs without the blank flag lift the block at once. The count then reaches exactly 1,
    // which also shows that the toggle refused earlier was dropped and not kept for later.
    card.setInputs(inputs({worktree("a", "app", 2 * kGB)}));
    card.toggle();
    EXPECT_EQ(toggles, 1);
}

TEST_F(TidewardenStageCardModelTest, CopyingTheBucketWritesItsTextAndShowsTheConfirmation)
{
    card.setInputs(inputs({worktree("a", "app", 2 * kGB)}));
    EXPECT_EQ(card.copyOpacity(), 0);
    card.setHoveringBucket(true);
    EXPECT_EQ(card.copyOpacity(), 1);
    // Hovering ends before the copy, so the opacity of 1 found afterwards can come only from the
    // confirmation and not from the pointer.
    card.setHoveringBucket(false);
    card.copyBucket();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), card.bucketCopyText());
    // Only the beginning is compared: the heading line with the bucket's name, then the count and
    // the total size. What follows in the text is left free.
    EXPECT_TRUE(card.bucketCopyText().startsWith(QStringLiteral("Velmora Viduza · Remove worktree\n1 worktree · 2.0 GB")));
    EXPECT_TRUE(card.didCopyBucket());
    EXPECT_EQ(card.copySymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(card.copyOpacity(), 1);
    // The confirmation goes again by itself.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([this] { return !card.didCopyBucket(); }));
    // No scheduler is set in this test, so the wait above turns the real event loop until the card
    // withdraws the confirmation. The symbol has to go back along with the flag.
    EXPECT_FALSE(card.didCopyBucket());
    EXPECT_EQ(card.copySymbol(), QStringLiteral("doc.on.doc"));
}

TEST_F(TidewardenStageCardModelTest, RowsFollowTheSelectionAndTheCategories)
{
    auto given = inputs({worktree("a", "alpha", kGB), worktree("b", "beta", 2 * kGB), worktree("c", "gamma")},
                        VelmoraTidewardenStage::integrate);
    // The middle one of three worktrees is selected so that there is a row on either side. The
    // third has no size, which exercises the dash inside a row.
    given.selectedWorktreeID = QStringLiteral("b");
    given.presentation = VelmoraTidewardenStageCardPresentation::bladeWorktrees;
    card.setInputs(given);
    ASSERT_EQ(card.rows()->count(), 3);
    // Reads the row from the card on each call, so it gives the current state and not a snapshot.
    const auto rows = [&](qsizetype i) { return card.rows()->row(i); };
    EXPECT_EQ(rows(0).title, QStringLiteral("alpha"));
    EXPECT_EQ(rows(0).statusLine, QStringLiteral("Exact tip not in verified default branch"));
    EXPECT_EQ(rows(0).chevronSymbol, QStringLiteral("chevron.right"));
    EXPECT_EQ(rows(0).itemFill.alpha(), 0);
    // A selected row changes its role: its title becomes the category, here the text for none, its
    // status line is empty and its chevron points down. The worktree's own name survives in the
    // accessible label of the category control.
    EXPECT_EQ(rows(1).title, QStringLiteral("No category"));
    EXPECT_EQ(rows(1).statusLine, QString());
    EXPECT_EQ(rows(1).chevronSymbol, QStringLiteral("chevron.down"));
    EXPECT_EQ(rows(1).accessibleValue, QStringLiteral("Expanded"));
    EXPECT_EQ(rows(1).height, 54);
    EXPECT_EQ(rows(1).objectName, QStringLiteral("TidewardenWorktree.b"));
    EXPECT_EQ(rows(1).categoryHelp, QStringLiteral("Category: No category"));
    EXPECT_EQ(rows(1).categoryAccessibleLabel, QStringLiteral("Category for beta"));
    EXPECT_EQ(rows(2).sizeText, QStringLiteral("—"));
    // The groups divide the list around the selection: "a" lies before it, "c" after it, and "b"
    // is in neither group.
    EXPECT_EQ(card.rowsBeforeSelection()->count(), 1);
    EXPECT_EQ(card.rowsAfterSelection()->count(), 1);
    ASSERT_NE(card.selectedEvidence(), nullptr);
    EXPECT_EQ(card.selectedEvidence()->worktreeID(), QStringLiteral("b"));
    EXPECT_FALSE(card.showsAllWorktreesGroup());

    // The number is a position in the menu, where 0 clears the category and 2 stands for
    // readyToCommit. The card writes to the store, and the row read below has already changed
    // without another setInputs.
    card.chooseCategory(QStringLiteral("b"), 2);
    EXPECT_EQ(categories->category(QStringLiteral("b")), VelmoraWorktreeCategory::readyToCommit);
    EXPECT_EQ(card.rows()->row(1).title, QStringLiteral("Ready to commit"));
    // The marker's colour comes from the category and not from the card's stage: this card is in
    // the integrate stage, yet readyToCommit uses the accent of retire.
    EXPECT_EQ(card.rows()->row(1).markerCircleColor,
              velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::retire));
    // Choosing the current category again changes nothing; "No category" clears it.
    int storeChanges = 0;
    // Counts the store's own signal, since an unchanged row would not show whether a needless
    // write had taken place.
    QObject::connect(categories.get(), &VelmoraWorktreeCategoryStore::categoriesChanged, [&storeChanges] { ++storeChanges; });
    card.chooseCategory(QStringLiteral("b"), 2);
    EXPECT_EQ(storeChanges, 0);
    card.chooseCategory(QStringLiteral("b"), 0);
    EXPECT_EQ(card.rows()->row(1).markerSymbol, QStringLiteral("circle.dashed"));
    // An empty id keeps no category.
    card.chooseCategory(QString(), 1);
    // An empty map proves two things: nothing was stored under the empty id, and clearing "b"
    // removed its entry instead of keeping one that says "no category".
    EXPECT_TRUE(categories->categoriesByWorktreeID().isEmpty());

    // The first worktree selected: no group before it; another stage's id selects nothing.
    given.selectedWorktreeID = QStringLiteral("a");
    card.setInputs(given);
    EXPECT_EQ(card.rowsBeforeSelection()->count(), 0);
    EXPECT_EQ(card.rowsAfterSelection()->count(), 2);
    given.selectedWorktreeID = QStringLiteral("elsewhere");
    card.setInputs(given);
    // An id that is not among the worktrees counts as no selection at all. The list goes back to a
    // single group and selectedEvidence returns null, so a caller has to check that pointer again
    // after inputs change.
    EXPECT_FALSE(card.hasSelectedWorktree());
    EXPECT_TRUE(card.showsAllWorktreesGroup());
    EXPECT_EQ(card.selectedEvidence(), nullptr);
    for (qsizetype i = 0; i < card.rows()->count(); ++i)
        EXPECT_FALSE(card.rows()->row(i).isSelected);
}

TEST_F(TidewardenStageCardModelTest, PresentationsDecideWhatTheCardShows)
{
    struct Row {
        VelmoraTidewardenStageCardPresentation presentation;
        bool expanded;
        bool header, list, blade;
        const char* objectName;
    };
    using P = VelmoraTidewardenStageCardPresentation;
    // Expansion opens the list only in the standard presentation. The blade summary keeps to the
    // header even when expanded, and the blade list appears without a header, under an object name
    // of its own. The worktree list is left empty, so none of these answers depends on there being
    // rows.
    const Row rows[] = {
        {P::standard, false, true, false, false, "TidewardenStageCard.decide"},
        {P::standard, true, true, true, false, "TidewardenStageCard.decide"},
        {P::bladeSummary, true, true, false, false, "TidewardenStageCard.decide"},
        {P::bladeWorktrees, true, false, false, true, "TidewardenStageWorktrees.decide"},
    };
    for (const Row& row : rows) {
        auto given = inputs({}, VelmoraTidewardenStage::decide);
        given.presentation = row.presentation;
        given.isExpanded = row.expanded;
        card.setInputs(given);
        EXPECT_EQ(card.showsHeader(), row.header);
        EXPECT_EQ(card.showsCopyControl(), row.header);
        EXPECT_EQ(card.showsExpandedList(), row.list);
        EXPECT_EQ(card.showsBladeList(), row.blade);
        EXPECT_EQ(card.cardObjectName(), QString::fromUtf8(row.objectName));
        // The spoken state follows the expansion flag in each presentation, including the one that
        // shows no header.
        EXPECT_EQ(card.headerAccessibleValue(), row.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    }
    EXPECT_EQ(card.emptyText(), QStringLiteral("Nothing is waiting on this surface."));
}

// Both copy controls of the page show their confirmation for 1.5 s after each click, on the
// page's clock: still shown a millisecond before, gone at 1.5 s. A second click does not put the
// first reset off: the confirmation goes 1.5 s after the first click and the second reset finds
// it gone.
TEST_F(TidewardenStageCardModelTest, CopyConfirmationsGoAfterOneAndAHalfSecondsOfEachClick)
{
    using namespace std::chrono_literals;
    // The clock is declared before the scheduler that refers to it and so outlives it. Time moves
    // only through advance, which makes the millisecond checks below exact.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    card.setScheduler(&scheduler);
    VelmoraWorktree selected = worktree("s", "app", kGB, QStringLiteral("feature"));
    selected.details = verifiedDetails(VelmoraDefaultBranchContainment::contained);
    auto given = inputs({selected});
    given.selectedWorktreeID = QStringLiteral("s");
    given.isExpanded = true;
    card.setInputs(given);
    // The evidence model is not handed the scheduler here. That its confirmation obeys the manual
    // clock shows that the scheduler reaches it through the card.
    VelmoraTidewardenEvidenceSectionModel* evidence = card.selectedEvidence();
    ASSERT_NE(evidence, nullptr);

    struct Control {
        const char* name;
        std::function<void()> copy;
        std::function<bool()> shown;
    };
    // Wraps both controls in the same pair of calls, one to copy and one to ask whether the
    // confirmation shows, so the loop can put them through an identical timeline.
    const Control controls[] = {
        {"bucket", [&] { card.copyBucket(); }, [&] { return card.didCopyBucket(); }},
        {"evidence", [&] { evidence->copyEvidence(); }, [&] { return evidence->didCopy(); }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        control.copy();
        EXPECT_TRUE(control.shown());
        clock.advance(1499ms);
        EXPECT_TRUE(control.shown());
        clock.advance(1ms);
        EXPECT_FALSE(control.shown());
        // Nothing may be left waiting here, or the count of 2 after the next pair of clicks would
        // include a leftover.
        EXPECT_EQ(scheduler.pendingCount(), 0);

        control.copy();
        clock.advance(1000ms);
        control.copy();
        // Each click schedules a reset of its own and neither cancels nor replaces the earlier
        // one. Counted from the first click, the resets are due at 1,500 ms and 2,500 ms.
        EXPECT_EQ(scheduler.pendingCount(), 2);
        clock.advance(499ms);
        EXPECT_TRUE(control.shown());
        // This reaches 1,500 ms after the first click but only 500 ms after the second. A version
        // that restarted the time on each click would still show the confirmation here.
        clock.advance(1ms);
        EXPECT_FALSE(control.shown()) << "the first click's reset was put off";
        // Passes the second reset at 2,500 ms. It runs with the confirmation already gone, must
        // not bring it back, and leaves the queue empty for the next control.
        clock.advance(1000ms);
        EXPECT_FALSE(control.shown());
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

TEST_F(TidewardenStageCardModelTest, TheEvidenceSectionShowsItsRowsAndCopiesItsText)
{
    VelmoraWorktree selected = worktree("s", "app", kGB, QStringLiteral("feature"));
    selected.details = verifiedDetails(VelmoraDefaultBranchContainment::contained);
    auto given = inputs({selected});
    given.selectedWorktreeID = QStringLiteral("s");
    given.isExpanded = true;
    card.setInputs(given);
    VelmoraTidewardenEvidenceSectionModel* evidence = card.selectedEvidence();
    ASSERT_NE(evidence, nullptr);
    // The rows arrive as nested variants: a list of maps, each with its layout hints and a list of
    // cells. A misspelt key would yield an empty variant and not an error, so the sizes are
    // asserted before the elements are read.
    const QVariantList rows = evidence->rows();
    ASSERT_EQ(rows.size(), 6);
    const QVariantMap first = rows[0].toMap();
    EXPECT_EQ(first.value("topSpacing").toDouble(), 0);
    const QVariantList cells = first.value("cells").toList();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].toMap().value("label").toString(), QStringLiteral("LOCAL BRANCH"));
    EXPECT_EQ(cells[0].toMap().value("value").toString(), QStringLiteral("feature"));
    EXPECT_EQ(cells[1].toMap().value("value").toString(), QStringLiteral("work/app"));
    EXPECT_TRUE(rows[3].toMap().value("isFullWidth").toBool());
    EXPECT_EQ(evidence->statusTitle(), QStringLiteral("LOCAL BRANCH TIP IN origin/main"));
    EXPECT_EQ(evidence->statusAccessibleValue(), QStringLiteral("Contained"));
    // A contained branch tip takes the accent of the retire stage, the same colour source that the
    // category marker uses.
    EXPECT_EQ(evidence->statusDotColor(), velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::retire));
    EXPECT_TRUE(evidence->statusGlows());
    const QVariantList fields = evidence->statusFields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].toMap().value("objectName").toString(), QStringLiteral("TidewardenVerifiedDefaultBranchHead"));
    EXPECT_EQ(fields[1].toMap().value("value").toString(), QStringLiteral("2026-12-17T10:00:00Z"));
    EXPECT_EQ(evidence->copyTitle(), QStringLiteral("Copy"));
    evidence->copyEvidence();
    EXPECT_EQ(evidence->copyTitle(), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), evidence->texts()->evidenceCopyText());

    // A diagnostic shows the verification field; the faint dot says "Unverified".
    selected.details.edit().defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::missingOrigin;
    // The list in the inputs was built before the diagnostic was set on the worktree, so a new
    // list with the edited one has to be assigned before the card can see it.
    given.worktrees = QList<VelmoraWorktree>{selected};
    card.setInputs(given);
    // The same worktree is still selected, so the card updates its evidence model in place. The
    // pointer taken earlier stays valid, and the checks below go on using it.
    EXPECT_EQ(card.selectedEvidence(), evidence);
    EXPECT_EQ(evidence->statusAccessibleValue(), QStringLiteral("Unverified"));
    EXPECT_FALSE(evidence->statusGlows());
    const QVariantList diagnosed = evidence->statusFields();
    // There are still two fields, but not the same two: the verified head is gone, the time of the
    // check is now first, and the text of the failure follows it.
    ASSERT_EQ(diagnosed.size(), 2);
    EXPECT_EQ(diagnosed[0].toMap().value("objectName").toString(), QStringLiteral("TidewardenDefaultBranchCheckedAt"));
    EXPECT_EQ(diagnosed[1].toMap().value("value").toString(),
              velmora_default_branch_diagnostic::failureText(VelmoraDefaultBranchDiagnostic::missingOrigin));
}

} // namespace

// The rows models carry each row's fields under a role of its own, the same the selected row's map
// holds; a new selection changes the two rows it touches in place, a new category the one row, the
// same inputs nothing, and another list of worktrees replaces the rows.
TEST_F(TidewardenStageCardModelTest, TheRowsModelsFollowTheRowsAndKeepTheRowsOfWorktreesThatStay)
{
    VelmoraTidewardenWorktreeRowsModel* all = card.rows();
    // The testers are attached while the models are still empty, so they also watch the first
    // filling. In fatal mode a breach of the item model rules ends the test program at once.
    QAbstractItemModelTester allTester(all, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester beforeTester(card.rowsBeforeSelection(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester afterTester(card.rowsAfterSelection(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QHash<int, QByteArray> roles = all->roleNames();
    const auto field = [&](VelmoraTidewardenWorktreeRowsModel* model, int row, const QByteArray& name) {
        // The name is checked because a reverse lookup without a fallback returns 0 for an unknown
        // name. That is Qt::DisplayRole, and the typing error would show up only as an empty
        // value.
        EXPECT_TRUE(roles.key(name, -1) != -1) << name.constData();
        return model->index(row).data(roles.key(name));
    };

    auto given = inputs({worktree("a", "alpha", 3 * kGB), worktree("b", "beta", 2 * kGB), worktree("c", "gamma")},
                        VelmoraTidewardenStage::integrate);
    given.isExpanded = true;
    given.selectedWorktreeID = QStringLiteral("b");
    card.setInputs(given);
    ASSERT_EQ(all->rowCount(), 3);
    const QVariantMap selected = card.selectedRow();
    EXPECT_EQ(selected.value("worktreeID").toString(), "b");
    // The loop below compares each role with the map, but it would not notice an additional key in
    // the map. Equal sizes rule that out.
    EXPECT_EQ(selected.size(), roles.size()) << "the selected row's map holds every role";
    for (auto role = roles.cbegin(); role != roles.cend(); ++role)
        EXPECT_EQ(all->index(1).data(role.key()), selected.value(QString::fromLatin1(role.value()))) << role.value().constData();
    struct Case {
        int row;
        const char* role;
        QVariant expected;
    };
    const Case cases[] = {
        {0, "title", QStringLiteral("alpha")},
        {0, "titleObjectName", QStringLiteral("TidewardenWorktree.a.title")},
        {0, "showsStatusLine", true},
        {0, "height", 54.0},
        {1, "title", QStringLiteral("No category")},
        {1, "isSelected", true},
        {1, "showsStatusLine", false},
        {1, "categoryMenuObjectName", QStringLiteral("TidewardenWorktreeCategory.b.menu")},
        {2, "sizeText", QStringLiteral("—")},
        {2, "chevronSymbol", QStringLiteral("chevron.right")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field(all, c.row, c.role), c.expected) << c.row << " " << c.role;
    EXPECT_EQ(field(all, 0, "categoryItemObjectNames").toStringList().first(),
              QStringLiteral("TidewardenWorktreeCategory.a.menu.") + rawValue(velmora_worktree_category::allCases().first()));
    EXPECT_EQ(field(card.rowsBeforeSelection(), 0, "worktreeID").toString(), "a");
    EXPECT_EQ(field(card.rowsAfterSelection(), 0, "worktreeID").toString(), "c");
    EXPECT_FALSE(all->index(0).data(Qt::DisplayRole).isValid());

    // The spies start after the first filling, so that is not counted. Their totals are not
    // cleared between steps: the change count runs 2, 3, 4 and then 7, and each index used below
    // depends on the steps before it.
    QSignalSpy resets(all, &QAbstractItemModel::modelReset);
    QSignalSpy changes(all, &QAbstractItemModel::dataChanged);
    given.selectedWorktreeID = QStringLiteral("a");
    card.setInputs(given);
    EXPECT_EQ(resets.size(), 0) << "the same worktrees keep their rows";
    ASSERT_EQ(changes.size(), 2);
    // The first argument of dataChanged is the top left index, so its row tells which row was
    // reported. The newly selected row 0 comes before row 1, which loses the selection.
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes.at(1).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(field(all, 0, "isSelected").toBool());
    EXPECT_EQ(field(all, 1, "title").toString(), "beta");
    EXPECT_EQ(card.rowsBeforeSelection()->rowCount(), 0);
    EXPECT_EQ(card.rowsAfterSelection()->rowCount(), 2);

    card.setInputs(given);
    EXPECT_EQ(changes.size(), 2) << "the same inputs again change nothing";

    // Writes to the store directly instead of through the card, so the row can change only because
    // the card listens to the store.
    categories->setCategory(VelmoraWorktreeCategory::readyToCommit, QStringLiteral("c"));
    ASSERT_EQ(changes.size(), 3) << "a category changes its worktree's row only";
    EXPECT_EQ(changes.at(2).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(field(all, 2, "categoryIndex").toInt(), 2);

    // A worktree measured anew changes its row only, also a row read before the change.
    EXPECT_EQ(field(all, 2, "sizeText").toString(), QStringLiteral("—"));
    QList<VelmoraWorktree> measured = given.worktrees.toList();
    // The id stays "c" and only the size is new. The card recognises the worktree by its id and
    // reports a changed row instead of replacing the list.
    measured[2] = worktree("c", "gamma", kGB);
    given.worktrees = measured;
    card.setInputs(given);
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.at(3).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(field(all, 2, "sizeText").toString(), QStringLiteral("1.0 GB"));
    // With "a" selected, the group after it holds "b" and "c", so row 2 of the full list is row 1
    // here. The group must not go on showing the old size.
    EXPECT_EQ(field(card.rowsAfterSelection(), 1, "sizeText").toString(), QStringLiteral("1.0 GB"));

    // Another layout changes every row in place, and the list's height with them.
    const double listHeight = all->contentHeight();
    given.layout = VelmoraTidewardenBucketLayout::row;
    card.setInputs(given);
    EXPECT_EQ(resets.size(), 0);
    // One signal for each of the three rows brings the total from 4 to 7, which is why the loop
    // below starts at index 4.
    ASSERT_EQ(changes.size(), 7);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(changes.at(4 + row).at(0).toModelIndex().row(), row);
        EXPECT_EQ(field(all, row, "height").toDouble(), 82.0) << row;
        EXPECT_EQ(field(all, row, "tileObjectName").toString(), field(all, row, "objectName").toString()) << row;
    }
    EXPECT_EQ(all->contentHeight(), 3 * 82.0);
    EXPECT_NE(all->contentHeight(), listHeight);
    given.layout = VelmoraTidewardenBucketLayout::list;
    card.setInputs(given);
    // Going back restores exactly the height noted before, so the total is worked out from the
    // current layout and keeps nothing of the other one.
    EXPECT_EQ(all->contentHeight(), listHeight);

    // Now the set of ids differs: "a" and "b" leave and "d" arrives. This is the one step since
    // the spies were attached that may reset the model, even though "c" is in both lists.
    given.worktrees = QList<VelmoraWorktree>{worktree("c", "gamma"), worktree("d", "delta", kGB)};
    card.setInputs(given);
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(all->rowCount(), 2);
    EXPECT_EQ(field(all, 1, "worktreeID").toString(), "d");
    EXPECT_FALSE(card.hasSelectedWorktree()) << "the selected worktree left the stage";
    // The inputs still name "a", which is no longer in the list. Without a selection found there
    // is no "after", so this group is empty although the full list has two rows.
    EXPECT_EQ(card.rowsAfterSelection()->rowCount(), 0);
}
