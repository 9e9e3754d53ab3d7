/*
 * Checks how board records become what the board shows: column widths, filtered sections, counts,
 * labels, colours and buttons. Most tests build tasks, worktrees or an inventory with the shared
 * fixtures, pass them to a filter or a make function, and compare the result with exact values.
 * Time is passed in as an argument, so freshness and ages do not depend on the real clock. The
 * tests share no data and can run in any order; one changes the process-wide default locale and
 * puts it back before it ends.
 */
#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/board_views/velmora_board_filter.h"
#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"
#include "VelmoraRelay/board_views/velmora_board_options.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "board_views_fixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::board_views_test;

namespace {

// The present moment in epoch seconds for these tests. Observation and scan times are written as
// offsets from it.
constexpr std::int64_t kNow = 1'800'000'000;

// Each row gives a presentation, a card size and a board width with the column width they must
// produce.
TEST(BoardColumnWidth, FollowsTheBoardWidthAndTheWidgetSizesFixTheBucketColumns)
{
    struct Case {
        VelmoraBoardPresentation presentation;
        VelmoraWorktreeCardSize size;
        double board;
        double expected;
    };
    using P = VelmoraBoardPresentation;
    using S = VelmoraWorktreeCardSize;
    // Pairs such as 619 and 620 or 1505 and 1506 sit on either side of a step in the column count.
    // The results fit columns with gaps of 14: (620 - 14) / 2 = 303, (1020 - 28) / 3 = 330.67 and
    // (1506 - 56) / 5 = 290. Wider boards stop at 350 or 360, and a board of 250 still gets 280,
    // more than its own width.
    const Case cases[] = {
        {P::workflow, S::column, 619, 599},   {P::workflow, S::column, 1000, 360},
        {P::workflow, S::column, 1200, 350},  {P::workflow, S::column, 1505, 350},
        {P::workflow, S::column, 1506, 290},  {P::workflow, S::column, 2000, 350},
        {P::workflow, S::column, 250, 280},   {P::workflow, S::column, 620, 303},
        {P::workflow, S::column, 1020, 330.6666666666667},
        // The card size only matters for bucket columns.
        {P::workflow, S::widgetSmall, 1400, 350}, {P::buckets, S::widgetSmall, 1400, 170},
        {P::buckets, S::widgetWide, 300, 255},    {P::buckets, S::column, 1400, 350},
    };
    // A tolerance is needed because 330.666... has no exact double. The message adds the board
    // width and both enum values, since the rows have no names.
    for (const Case& c : cases)
        EXPECT_NEAR(velmora_board_options::columnWidth(c.presentation, c.size, c.board), c.expected, 1e-9)
            << c.board << " " << int(c.presentation) << int(c.size);
}

TEST(BoardStoredOptions, AreReadTolerantlyAndRawValuesAreExact)
{
    EXPECT_EQ(velmora_board_options::bucketAlignment(u"left"), VelmoraBucketAlignment::left);
    // Nothing is trimmed or matched without regard to case: a leading space or a capital is enough
    // to fall back to center, as does an empty or unknown text.
    for (const char16_t* other : {u"Left", u"center", u"", u" left", u"right"})
        EXPECT_EQ(velmora_board_options::bucketAlignment(other), VelmoraBucketAlignment::center);
    EXPECT_EQ(velmora_board_options::background(u"overviewShader"), VelmoraKanbanBackground::overviewShader);
    // Same rule with off as the fallback; a different capital in the name already counts as
    // unknown.
    for (const char16_t* other : {u"overviewshader", u"off", u"", u"shader"})
        EXPECT_EQ(velmora_board_options::background(other), VelmoraKanbanBackground::off);

    QStringList raws;
    for (VelmoraBoardProviderFilter filter : velmora_board_options::providerFilters()) {
        raws << rawValue(filter);
        // The type_identity argument picks the enum to parse, because a return type alone cannot
        // select an overload. Going to the raw value and back has to give the same filter.
        EXPECT_EQ(fromRawValue(std::type_identity<VelmoraBoardProviderFilter>{}, rawValue(filter)), filter);
    }
    // Pins both the spelling and the order of the filters.
    EXPECT_EQ(raws.join(u','), u"all,codex,grok,claude,kimi,qwen,minimax,trae,codebuddy,qoder");
    // Unlike the two readers above, fromRawValue has no fallback: a wrong capital gives an empty
    // optional.
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraBoardProviderFilter>{}, u"Codex"));
    EXPECT_FALSE(fromRawValue(std::type_identity<VelmoraBoardPresentation>{}, u"Workflow"));
    EXPECT_EQ(velmora_board_options::title(VelmoraBoardProviderFilter::claude), u"Claude Code");
    // The all filter stands for no single provider, so callers get an empty optional and have to
    // handle it.
    EXPECT_FALSE(velmora_board_options::provider(VelmoraBoardProviderFilter::all));
    EXPECT_EQ(velmora_board_options::provider(VelmoraBoardProviderFilter::qoder), AgentProvider::qoder);
}

TEST(BoardQuery, TrimsAndMatchesIgnoringCase)
{
    struct Case {
        const char16_t* query;
        const char16_t* text;
        bool matches;
    };
    // A query of nothing but whitespace is trimmed to empty and matches any text, even an empty
    // one. Inner spaces stay literal, so "login test" does not find "login-test". Letters outside
    // ASCII are compared without case too, but "ß" is not expanded to "ss" and so does not find
    // STRASSE.
    const Case cases[] = {
        {u"  \n\t ", u"anything", true}, {u"", u"", true},          {u" Login \n", u"fix the LOGIN test", true},
        {u"login test", u"login-test", false}, {u"ß", u"STRASSE", false}, {u"ÉCOLE", u"une école", true},
        {u"x", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraBoardQuery(QString::fromUtf16(c.query)).matches(QString::fromUtf16(c.text)), c.matches)
            << QString::fromUtf16(c.query).toStdString() << " in " << QString::fromUtf16(c.text).toStdString();
}

// Case is ignored by the rules of the user's locale: in Turkish "İ" is the capital of "i" and "I"
// that of the dotless "ı".
TEST(BoardQuery, IgnoresCaseByTheLocalesRules)
{
    using namespace Qt::StringLiterals;
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    EXPECT_TRUE(VelmoraBoardQuery(u"istanbul"_s, turkish).matches(u"İSTANBUL deploy"_s));
    EXPECT_FALSE(VelmoraBoardQuery(u"istanbul"_s, turkish).matches(u"ISTANBUL deploy"_s));
    EXPECT_TRUE(VelmoraBoardQuery(u"ılık"_s, turkish).matches(u"ILIK"_s));
    EXPECT_TRUE(VelmoraBoardQuery(u"istanbul"_s, QLocale(QLocale::English)).matches(u"ISTANBUL deploy"_s));
    // The page's query follows the default locale.
    const QLocale before;
    // This changes the default for the whole process, so the old value is saved first. The match
    // goes into a bool and is checked after the default is back, which keeps the changed locale to
    // the two calls in between.
    QLocale::setDefault(turkish);
    const bool matchesDotted = VelmoraBoardQuery(u"istanbul"_s).matches(u"İSTANBUL"_s);
    QLocale::setDefault(before);
    EXPECT_TRUE(matchesDotted);
}

TEST(BoardFilter, ProviderFilterAndSearchBothHaveToLetATaskThrough)
{
    // The title names another provider. With the codex filter and the query "grok" this task
    // passes, while the real grok task does not: the filter looks at the task's provider and the
    // search at its text.
    const VelmoraBoardTask codexAboutGrok =
        boardTask(u"a"_qs, CodexTaskPhase::idle, kNow, AgentProvider::codex, u"Port the Grok client"_qs);
    const VelmoraBoardTask grokTask = boardTask(u"b"_qs, CodexTaskPhase::idle, kNow, AgentProvider::grok, u"grok"_qs);
    const VelmoraBoardTask claudeTask = boardTask(u"c"_qs, CodexTaskPhase::idle, kNow, AgentProvider::claude, u"Tidy"_qs);
    // There is no filter for this provider, so the task can be seen only under all.
    const VelmoraBoardTask cursorTask = boardTask(u"d"_qs, CodexTaskPhase::idle, kNow, AgentProvider::cursor, u"Tidy"_qs);
    struct Case {
        VelmoraBoardProviderFilter filter;
        const char16_t* query;
        const VelmoraBoardTask* task;
        bool passes;
    };
    using F = VelmoraBoardProviderFilter;
    // The searched text includes the provider's name. "code" finds the task titled "Tidy" through
    // Claude Code, and "cursor" finds the other "Tidy" the same way.
    const Case cases[] = {
        {F::codex, u"grok", &codexAboutGrok, true}, {F::codex, u"grok", &grokTask, false},
        {F::all, u"code", &claudeTask, true},       {F::claude, u"", &codexAboutGrok, false},
        {F::all, u"", &cursorTask, true},           {F::codex, u"", &cursorTask, false},
        {F::all, u"cursor", &cursorTask, true},     {F::all, u"tidy", &grokTask, false},
    };
    // The filter takes the query first and the provider second. The message prints filter, query
    // and task id, as the rows carry no name.
    for (const Case& c : cases) {
        const VelmoraBoardFilter filter{VelmoraBoardQuery(QString::fromUtf16(c.query)), c.filter};
        EXPECT_EQ(filter.passes(*c.task), c.passes) << rawValue(c.filter).toStdString() << " "
                                                    << QString::fromUtf16(c.query).toStdString() << " " << c.task->id().toStdString();
    }
}

TEST(BoardFilter, LaneSectionsAreFiveAndTheCountsCountEveryTaskInTheSnapshot)
{
    // One task an hour old: counted, but in no lane.
    const VelmoraBoardSnapshot snapshot(
        {boardTask(u"old"_qs, CodexTaskPhase::thinking, kNow - 4000, AgentProvider::grok, {}, observedAt(kNow - 3600)),
         boardTask(u"work"_qs, CodexTaskPhase::thinking, kNow, AgentProvider::grok, {}, observedAt(kNow)),
         boardTask(u"codex"_qs, CodexTaskPhase::complete, kNow, AgentProvider::codex, {}, observedAt(kNow))},
        kNow, false, std::nullopt);
    // Leaves out the codex task. Of the two grok tasks one is fresh and one was last observed 3600
    // seconds ago.
    const VelmoraBoardFilter grok{VelmoraBoardQuery(), VelmoraBoardProviderFilter::grok};
    const QList<VelmoraBoardSection> sections = grok.laneSections(snapshot, kNow);
    // Empty lanes are kept, so there are five sections for a single visible task. The assert also
    // guards the access to sections[1] below.
    ASSERT_EQ(sections.size(), 5);
    qsizetype shown = 0;
    for (const VelmoraBoardSection& section : sections)
        shown += section.tasks.size();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(sections[1].lane, VelmoraBoardLane::working);
    ASSERT_EQ(sections[1].tasks.size(), 1);
    // Counts by filter alone, so the stale task is included although no lane shows it: 2 matches
    // against 1 shown.
    EXPECT_EQ(grok.matchingSessionCount(snapshot), 2);
    // The first number follows the filter, the second is the size of the whole snapshot, including
    // the codex task.
    EXPECT_EQ(grok.headerCountText(snapshot, VelmoraBoardPresentation::workflow), u"2 OF 3 SESSIONS");

    // Numbers are never grouped.
    QList<VelmoraBoardTask> many;
    for (int i = 0; i < 1200; ++i)
        many << boardTask(QString::number(i), CodexTaskPhase::idle, kNow);
    VelmoraBoardSnapshot big;
    // Tasks are put straight into a default snapshot; the header count needs nothing else from it.
    big.tasks = many;
    EXPECT_EQ(VelmoraBoardFilter{}.headerCountText(big, VelmoraBoardPresentation::workflow), u"1200 OF 1200 SESSIONS");
}

TEST(BoardFilter, InspectionIssuesLeaveTheBucketsForTheUnclassifiedList)
{
    // Has evidence for the review bucket as well as an inspection issue. The issue wins: the
    // worktree must be missing from review and appear among the unclassified ones.
    VelmoraWorktree inspected = worktree(u"inspected"_qs, VelmoraBoardBucket::review);
    inspected.inspectionIssue = QStringLiteral("git status timed out");
    const VelmoraWorktree bare = worktree(u"bare"_qs);
    VelmoraBoardSnapshot snapshot;
    // Four worktrees are listed while the total is given as 6, so the header can show which of the
    // two numbers it uses on each side.
    snapshot.worktreeInventory =
        inventory({worktree(u"ready"_qs, VelmoraBoardBucket::readyIfUnused), inspected, bare,
                   worktree(u"review"_qs, VelmoraBoardBucket::review)},
                  VelmoraWorktreeInventory::State::ready, 6);

    const VelmoraBoardFilter all;
    const QList<VelmoraWorktreeBucketSection> sections = all.bucketSections(snapshot);
    ASSERT_EQ(sections.size(), 5);
    // Looks the section up by its bucket, so the check does not depend on the order of the
    // sections.
    const auto review = std::find_if(sections.begin(), sections.end(),
                                     [](const auto& s) { return s.bucket == VelmoraBoardBucket::review; });
    ASSERT_NE(review, sections.end());
    ASSERT_EQ(review->size(), 1);
    EXPECT_EQ(review->at(0).id, u"review");
    QStringList unclassified;
    for (const VelmoraWorktree& w : all.unclassifiedWorktrees(snapshot))
        unclassified << w.id;
    // Both ways of being unclassified, an issue or no evidence at all, end up in one list that
    // keeps the inventory's order.
    EXPECT_EQ(unclassified, (QStringList{u"inspected"_qs, u"bare"_qs}));
    // The count ignores buckets, evidence and inspection.
    EXPECT_EQ(all.headerCountText(snapshot, VelmoraBoardPresentation::buckets), u"4 OF 6 WORKTREES");

    // A search that empties a section keeps the section; it searches branch and location too.
    const VelmoraBoardFilter search{VelmoraBoardQuery(u"FEATURE/READY"_qs), VelmoraBoardProviderFilter::all};
    const QList<VelmoraWorktreeBucketSection> searched = search.bucketSections(snapshot);
    // All five buckets are still there although the search leaves one worktree; the columns do not
    // vanish while the user types.
    ASSERT_EQ(searched.size(), 5);
    qsizetype left = 0;
    for (const auto& section : searched)
        left += section.size();
    EXPECT_EQ(left, 1);
    // The bare worktree has no bucket, so this also shows that the search applies to the
    // unclassified list.
    const VelmoraBoardFilter byLocation{VelmoraBoardQuery(u"projects/bare"_qs), VelmoraBoardProviderFilter::all};
    EXPECT_EQ(byLocation.unclassifiedWorktrees(snapshot).size(), 1);
    EXPECT_EQ(search.headerCountText(snapshot, VelmoraBoardPresentation::buckets), u"1 OF 6 WORKTREES");

    // Without an inventory: nothing, and the worktree count reads 0 of 0.
    const VelmoraBoardSnapshot empty;
    // Here there are no sections at all, unlike an inventory whose sections are merely empty.
    EXPECT_TRUE(all.bucketSections(empty).isEmpty());
    EXPECT_TRUE(all.unclassifiedWorktrees(empty).isEmpty());
    EXPECT_EQ(all.headerCountText(empty, VelmoraBoardPresentation::buckets), u"0 OF 0 WORKTREES");
}

// Each row gives a task state with the label, symbol, dot colour and buttons its card must have.
// Being done comes first, then freshness decides the symbol and the buttons.
TEST(TaskCard, LabelsDotAndButtonsFollowTheTaskState)
{
    struct Case {
        const char* name;
        VelmoraBoardTask task;
        const char16_t* label;
        const char16_t* symbol;
        QColor dot;
        VelmoraTaskCardActions actions;
    };
    VelmoraBoardTask readComplete = boardTask(u"r"_qs, CodexTaskPhase::complete, kNow, AgentProvider::codex, {}, observedAt(kNow));
    readComplete.task.isCompletionRead = true;
    // Observed 100 seconds ago, which is too old to count as current, but already marked as read.
    VelmoraBoardTask expiredRead = boardTask(u"e"_qs, CodexTaskPhase::complete, kNow - 100, AgentProvider::codex, {}, observedAt(kNow - 100));
    expiredRead.task.isCompletionRead = true;
    // Done overrides the phase: a thinking task still gets the archive symbol and the restore
    // button. A read completion keeps the label "Reviewed · open" after it has expired, yet its
    // symbol turns into a question mark and its buttons go. Idle needs no observation to offer
    // markDone, while thinking, needs input and error offer nothing.
    const Case cases[] = {
        {"done, whatever its phase", boardTask(u"d"_qs, CodexTaskPhase::thinking, kNow, AgentProvider::codex, {}, observedAt(kNow), true),
         u"Done in Velmora", u"archivebox.fill", VelmoraPalette::muted(), VelmoraTaskCardActions::restore},
        {"complete and fresh", boardTask(u"c"_qs, CodexTaskPhase::complete, kNow, AgentProvider::codex, {}, observedAt(kNow)),
         u"Complete", u"checkmark.circle.fill", VelmoraSystemColor::green(), VelmoraTaskCardActions::reviewedAndDone},
        {"complete, read and fresh", readComplete, u"Reviewed · open", u"checkmark.circle.fill", VelmoraSystemColor::green(),
         VelmoraTaskCardActions::reviewedAndDone},
        {"complete but expired", boardTask(u"x"_qs, CodexTaskPhase::complete, kNow - 100, AgentProvider::codex, {}, observedAt(kNow - 100)),
         u"Activity unknown", u"questionmark.circle", VelmoraPalette::muted(), VelmoraTaskCardActions::none},
        {"expired and read", expiredRead, u"Reviewed · open", u"questionmark.circle", VelmoraPalette::muted(),
         VelmoraTaskCardActions::none},
        {"idle without observation", boardTask(u"i"_qs, CodexTaskPhase::idle, kNow), u"Idle", u"circle.dotted",
         VelmoraSystemColor::white(), VelmoraTaskCardActions::markDone},
        {"thinking", boardTask(u"t"_qs, CodexTaskPhase::thinking, kNow, AgentProvider::codex, {}, observedAt(kNow)),
         u"Thinking", u"bolt.fill", VelmoraSystemColor::blue(), VelmoraTaskCardActions::none},
        {"needs input", boardTask(u"n"_qs, CodexTaskPhase::requiresInput, kNow), u"Needs input",
         u"person.crop.circle.badge.exclamationmark", VelmoraSystemColor::orange(), VelmoraTaskCardActions::none},
        {"error", boardTask(u"f"_qs, CodexTaskPhase::error, kNow), u"Error", u"exclamationmark.triangle.fill",
         VelmoraSystemColor::red(), VelmoraTaskCardActions::none},
    };
    for (const Case& c : cases) {
        // The first time is the page's, the second the clock read when the card is made; they are
        // equal here, so the table does not depend on which one is used.
        const VelmoraTaskCard card = VelmoraTaskCard::make(c.task, kNow, kNow);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card.statusSymbol, QString::fromUtf16(c.symbol));
        EXPECT_EQ(card.statusDotColor, c.dot);
        EXPECT_EQ(card.actions, c.actions);
        // For the five plain phase labels the card has to repeat the task's own statusText. The
        // other labels are compared with the text in the row.
        if (QString::fromUtf16(c.label) != u"Complete" && QString::fromUtf16(c.label) != u"Idle"
            && QString::fromUtf16(c.label) != u"Thinking" && QString::fromUtf16(c.label) != u"Needs input"
            && QString::fromUtf16(c.label) != u"Error")
            EXPECT_EQ(card.statusLabel, QString::fromUtf16(c.label));
        else
            EXPECT_EQ(card.statusLabel, c.task.task.statusText(kNow));
    }
    // The buttons follow the clock read when the card is made, not the page's time.
    const VelmoraBoardTask fresh = boardTask(u"c"_qs, CodexTaskPhase::complete, kNow, AgentProvider::codex, {}, observedAt(kNow));
    // Page time stays at kNow and only the clock moves on by 61 seconds. The same task offers
    // reviewedAndDone in the table above, and here its buttons are gone.
    EXPECT_EQ(VelmoraTaskCard::make(fresh, kNow, kNow + 61).actions, VelmoraTaskCardActions::none);
    // Identifiers keep the raw id.
    EXPECT_EQ(VelmoraTaskCard::make(boardTask(u"a b/c"_qs, CodexTaskPhase::idle, kNow), kNow, kNow).id, u"a b/c");
}

TEST(BucketHeader, SharedFactsSizeCountAndLabels)
{
    VelmoraWorktree first = worktree(u"one"_qs, VelmoraBoardBucket::pushFirst, 1'500'000);
    VelmoraWorktree second = worktree(u"two"_qs, VelmoraBoardBucket::pushFirst, 500'000);
    // Both flags are set on both worktrees, because the header names only what all cards in the
    // column have in common.
    first.isDirty = second.isDirty = true;
    first.isLocked = second.isLocked = true;
    const VelmoraBucketHeader header = VelmoraBucketHeader::make({VelmoraBoardBucket::pushFirst, {first, second}});
    EXPECT_EQ(header.appearance.rawValue, u"pushFirst");
    EXPECT_EQ(header.sharedFactsText, u"All: Dirty  \u2022  All: Locked");
    EXPECT_EQ(header.countText, u"2");
    // Sizes are summed and shown in decimal units: 1,500,000 + 500,000 bytes is 2.0 MB.
    EXPECT_EQ(header.sizeText, u"2.0 MB");
    EXPECT_EQ(header.countAccessibilityLabel, u"2 cards");
    EXPECT_EQ(header.sizeAccessibilityLabel, u"Total size: 2.0 MB");
    // The header shows the bucket's title in capitals, while the help label below keeps its normal
    // case.
    EXPECT_EQ(header.appearance.title, velmora_board_bucket::title(VelmoraBoardBucket::pushFirst).toUpper());
    EXPECT_EQ(header.helpButtonLabel,
              u"About the "_qs + velmora_board_bucket::title(VelmoraBoardBucket::pushFirst) + u" column"_qs);

    // A rule about all cards would hold trivially for an empty column, so it must be checked that
    // no shared facts are claimed there.
    const VelmoraBucketHeader empty = VelmoraBucketHeader::make({VelmoraBoardBucket::review, {}});
    EXPECT_TRUE(empty.sharedFactsText.isEmpty());
    EXPECT_EQ(empty.countText, u"0");
}

// Covers the branch line and the note at the foot of a card, with and without the facts of the
// section the card stands in.
TEST(WorktreeCardText, BranchTextAndEvidenceFooter)
{
    VelmoraWorktree detached = worktree(u"d"_qs);
    detached.isDetached = true;
    detached.inspectionIssue = QStringLiteral("git status timed out");
    // A known branch stays visible behind the word Detached; once it is reset, the text falls back
    // to "Detached HEAD".
    EXPECT_EQ(VelmoraWorktreeCardText::make(detached, nullptr).branch, u"Detached · feature/d");
    // Without a bucket the note says so and adds the inspection issue after the dot.
    EXPECT_EQ(VelmoraWorktreeCardText::make(detached, nullptr).evidenceNote, u"No classification evidence · git status timed out");
    detached.branch.reset();
    EXPECT_EQ(VelmoraWorktreeCardText::make(detached, nullptr).branch, u"Detached HEAD");
    const VelmoraWorktree classified = worktree(u"c"_qs, VelmoraBoardBucket::review);
    const VelmoraWorktreeBucketSection section{VelmoraBoardBucket::review, {classified}};
    // With nullptr there is no section to take facts from, so the card carries the label itself.
    EXPECT_EQ(VelmoraWorktreeCardText::make(classified, nullptr).evidenceNote, u"Scanner label");
    const VelmoraWorktreeSectionFacts facts(section);
    // With the facts of its section the same card leaves the note empty. The section holds just
    // this worktree, so whatever it shows is shared by the whole section.
    EXPECT_TRUE(VelmoraWorktreeCardText::make(classified, &facts).evidenceNote.isEmpty());
}

// The title depends on the state and on whether there are worktrees to show. The rows pair each
// state with and without a list where that makes a difference.
TEST(InventoryStatus, TitleNoteAndDetailsFollowTheState)
{
    using State = VelmoraWorktreeInventory::State;
    const QList<VelmoraWorktree> listed = {worktree(u"a"_qs, VelmoraBoardBucket::review, 1000)};
    struct Case {
        State state;
        bool withWorktrees;
        const char16_t* title;
        const char16_t* symbol;
        bool hasNote;
        bool attention;
    };
    // Scanning and failed with a list on hand keep showing the old one and say so in a note;
    // without a list there is no note. A ready inventory never has one here, and notConfigured
    // gives the same title even when worktrees are present.
    const Case cases[] = {
        {State::notConfigured, true, u"Configure worktree folders", u"folder.badge.plus", false, false},
        {State::scanning, false, u"Scanning configured folders…", u"arrow.triangle.2.circlepath", false, false},
        {State::scanning, true, u"Showing previous inventory · scanning…", u"arrow.triangle.2.circlepath", true, false},
        {State::ready, false, u"No worktrees found", u"checkmark.circle", false, false},
        {State::ready, true, u"Worktree inventory ready", u"checkmark.circle", false, false},
        {State::failed, false, u"Worktree inventory needs attention", u"exclamationmark.triangle", false, true},
        {State::failed, true, u"Showing stale inventory · scan failed", u"exclamationmark.triangle", true, true},
    };
    for (const Case& c : cases) {
        const VelmoraInventoryStatus status =
            VelmoraInventoryStatus::make(inventory(c.withWorktrees ? listed : QList<VelmoraWorktree>(), c.state), kNow);
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        EXPECT_EQ(status.title, QString::fromUtf16(c.title));
        EXPECT_EQ(status.symbol, QString::fromUtf16(c.symbol));
        EXPECT_EQ(!status.note.isEmpty(), c.hasNote);
        // Compares two booleans, so the orange must appear for failed states and must not appear
        // for the others.
        EXPECT_EQ(status.titleColor == QColor(srgbColor(1.0, 0.624, 0.039)), c.attention);
        // The note's colour has a meaning only when there is a note: orange after a failed scan,
        // another colour during a scan.
        if (c.hasNote) {
            EXPECT_EQ(status.noteColor == QColor(srgbColor(1.0, 0.624, 0.039)), c.attention);
        }
    }

    // Without an inventory: the placeholder and only the two first entries.
    const VelmoraInventoryStatus none = VelmoraInventoryStatus::make(std::nullopt, kNow);
    EXPECT_EQ(none.title, u"Configure worktree folders");
    EXPECT_EQ(none.message, u"This computer has not published a worktree inventory yet.");
    EXPECT_EQ(none.details, QStringList({u"0 discovered"_qs, u"Total size 0 B"_qs}));

    // A truncated inventory with exclusions, outside roots and a scan time.
    VelmoraWorktreeInventory fields;
    fields.state = State::ready;
    fields.worktrees = {worktree(u"a"_qs, VelmoraBoardBucket::review, 2000), worktree(u"b"_qs, VelmoraBoardBucket::review, 3000)};
    // More than the two worktrees listed, as happens when the list has been cut. The count of
    // discovered worktrees comes from here, not from the list.
    fields.totalWorktreeCount = 9;
    fields.isTruncated = true;
    fields.excludedPrimaryCount = 2;
    fields.outsideRootCount = 1;
    fields.generatedAtEpochSeconds = kNow - 600;
    const VelmoraInventoryStatus full = VelmoraInventoryStatus::make(VelmoraWorktreeInventory::make(fields), kNow);
    // The order of the entries is fixed too. Since the list is truncated, the size is called
    // "Shown size" and sums just the two listed worktrees: 2000 + 3000 bytes is 5.0 KB. The scan
    // 600 seconds before kNow reads as 10 minutes.
    EXPECT_EQ(full.details, QStringList({u"9 discovered"_qs, u"Shown size 5.0 KB"_qs, u"2 shown; inventory truncated"_qs,
                                         u"2 primary excluded"_qs, u"1 outside roots"_qs, u"Scanned 10 min ago"_qs}));
}

TEST(BoardFolders, CountsScanRuleAndHomePaths)
{
    // Only 1 takes the singular; 0 is plural.
    EXPECT_EQ(velmora_board_folders::folderCountText(1), u"1 folder");
    EXPECT_EQ(velmora_board_folders::folderCountText(0), u"0 folders");
    EXPECT_EQ(velmora_board_folders::folderCountText(3), u"3 folders");

    const QList<VelmoraWorktreeDirectory> granted = {{u"id"_qs, u"/p"_qs, true}};
    const QList<VelmoraWorktreeDirectory> ungranted = {{u"id"_qs, u"/p"_qs, false}};
    VelmoraProviderWorktreeDirectory included;
    included.isIncludedInScan = true;
    const VelmoraWorktreeInventory scanning = inventory({}, VelmoraWorktreeInventory::State::scanning);
    // One granted folder is enough. The next lines change one thing at a time: a first argument of
    // false or a scan already running blocks it.
    EXPECT_TRUE(velmora_board_folders::canScan(true, granted, {}, std::nullopt));
    EXPECT_FALSE(velmora_board_folders::canScan(false, granted, {}, std::nullopt));
    EXPECT_FALSE(velmora_board_folders::canScan(true, granted, {}, scanning));
    // A provider's folder included in the scan makes up for a folder that is not granted, so
    // either kind is sufficient. With both lists empty there is nothing to scan.
    EXPECT_TRUE(velmora_board_folders::canScan(true, ungranted, {included}, std::nullopt));
    EXPECT_FALSE(velmora_board_folders::canScan(true, {}, {}, std::nullopt));

    struct Case {
        const char16_t* path;
        const char16_t* shown;
    };
    // The home path is replaced only as a whole path component: "/home/anabel/x" begins with the
    // same characters as "/home/ana" but lies outside it and stays as it is. The home folder
    // itself becomes a bare "~".
    const Case cases[] = {{u"/home/ana", u"~"},
                          {u"/home/ana/.codex/worktrees", u"~/.codex/worktrees"},
                          {u"/home/anabel/x", u"/home/anabel/x"},
                          {u"/srv/x", u"/srv/x"}};
    for (const Case& c : cases)
        EXPECT_EQ(velmora_board_folders::abbreviatedHomePath(QString::fromUtf16(c.path), u"/home/ana"_qs),
                  QString::fromUtf16(c.shown));
}

} // namespace
