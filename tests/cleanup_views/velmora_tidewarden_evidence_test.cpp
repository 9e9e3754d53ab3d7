/*
 * Checks how evidence elements are laid out in rows, the shared metrics and the texts shown or
 * copied for one worktree. The layout tests compare plain values: an order plus a set of
 * full-width elements gives rows, and rows give the gaps above them. The text tests build a
 * worktree with the fixture, fill in its details, and pass it through texts(), which fixes the
 * locale, time zone and stage before a string is read. Most cases sit in tables whose expected
 * strings are exact, so a change of wording must be made here too.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_arrangement.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"

#include "cleanup_views/cleanup_fixture.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::cleanup_test;
using E = VelmoraTidewardenEvidenceElement;
using Row = VelmoraTidewardenEvidenceArrangement::Row;

namespace {

// Rows are built by walking the order once. An ordinary element waits for a partner, and a
// full-width one first closes the row that is waiting. So location, branchStatus, activity gives
// three rows: activity does not join location across the full-width row between them.
TEST(TidewardenEvidenceArrangement, RowsPairOrdinaryElementsAndGiveFullWidthOnesARowAlone)
{
    struct Case {
        const char* name;
        VelmoraTidewardenEvidenceArrangement arrangement;
        QList<Row> expected;
    };
    // Each arrangement is the order followed by the full-width elements. Being listed as full
    // width does not place an element: in the first and last cases divider is missing from the
    // order, so it gets no row.
    const Case cases[] = {
        {"empty", {{}, {E::divider}}, {}},
        {"full width in the middle",
         {{E::location, E::branchStatus, E::activity}, {E::branchStatus}},
         {{{E::location}, false}, {{E::branchStatus}, true}, {{E::activity}, false}}},
        {"odd length without full width",
         {{E::location, E::activity, E::changes}, {}},
         {{{E::location, E::activity}, false}, {{E::changes}, false}}},
        {"two full width in a row",
         {{E::branchStatus, E::divider}, {E::branchStatus, E::divider}},
         {{{E::branchStatus}, true}, {{E::divider}, true}}},
        {"full width element left out of the order",
         {{E::copy, E::cleanupNote}, {E::divider}},
         {{{E::copy, E::cleanupNote}, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arrangement.rows(), c.expected) << c.name;
}

TEST(TidewardenEvidenceArrangement, TheStandardArrangementHasSixRows)
{
    // The six rows hold ten elements, the same number that allCases() is expected to return below,
    // so the standard arrangement shows each element once.
    const QList<Row> expected{{{E::localBranch, E::location}, false}, {{E::activity, E::changes}, false},
                              {{E::worktreeCreated, E::lastFileChange}, false}, {{E::branchStatus}, true},
                              {{E::divider}, true},                             {{E::cleanupNote, E::copy}, false}};
    const auto& appearance = VelmoraTidewardenWorktreeDataAppearance::standard();
    EXPECT_EQ(appearance.arrangement.rows(), expected);
    // There is one gap per row, placed above it, and the first row gets 0 because nothing precedes
    // it. The field and section spacings are both 14 here, so this line cannot tell which of them
    // a row uses.
    EXPECT_EQ(appearance.rowTopSpacings(expected), (QList<double>{0, 14, 14, 14, 14, 14}));
    // With other spacings the divider's neighbours take the section spacing.
    VelmoraTidewardenWorktreeDataAppearance spaced = appearance;
    // Two different values make the choice visible. Rows two to four take 5, including the
    // full-width branchStatus row. The divider row and the row after it take 20.
    spaced.fieldRowSpacing = 5;
    spaced.sectionSpacing = 20;
    EXPECT_EQ(spaced.rowTopSpacings(expected), (QList<double>{0, 5, 5, 5, 20, 20}));
    // The edits above were made to a copy. Another call must still return the very object that was
    // bound first, which is why addresses are compared and not values.
    EXPECT_EQ(&VelmoraTidewardenWorktreeDataAppearance::standard(), &appearance);
}

TEST(TidewardenEvidenceArrangement, ElementsReadBackFromTheirExactRawValues)
{
    EXPECT_EQ(velmora_tidewarden_evidence_element::allCases().size(), 10);
    for (E element : velmora_tidewarden_evidence_element::allCases()) {
        // Goes from element to raw text and back, so two elements sharing one raw value would fail
        // here: the second would read back as the first.
        EXPECT_EQ(velmora_tidewarden_evidence_element::fromRawValue(rawValue(element)), element);
        // The hash of an element must equal the hash of its raw text under the same seed, so it
        // depends on the text and not on the position of the enumerator.
        EXPECT_EQ(qHash(element, 7), qHash(rawValue(element), 7));
    }
    EXPECT_EQ(velmora_tidewarden_evidence_element::fromRawValue(u"copy"), E::copy);
    EXPECT_EQ(velmora_tidewarden_evidence_element::fromRawValue(u"divider"), E::divider);
    // Matching is case-sensitive, and unknown text gives an empty optional, not a default element.
    EXPECT_EQ(velmora_tidewarden_evidence_element::fromRawValue(u"Copy"), std::nullopt);
}

TEST(TidewardenEvidenceArrangement, StandardMetricsAreSharedValues)
{
    const auto& bucket = VelmoraTidewardenBucketAppearance::standard();
    EXPECT_EQ(&bucket, &VelmoraTidewardenBucketAppearance::standard());
    // The values and the expected numbers are matched by position, and the loop bound is written
    // out. A new metric needs an entry at the same place in both arrays and a higher bound, or it
    // goes unchecked.
    const double values[] = {bucket.titleSize,      bucket.summarySize,      bucket.countLabelSize,
                             bucket.nodeDiameter,   bucket.nodeNumberSize,   bucket.nodeOutlineWidth,
                             bucket.nodeFillOpacity, bucket.nodeGlowRadius, bucket.nodeGlowOpacity};
    // The comparison is exact, with no tolerance. It holds for fractions such as 0.82 only while
    // the metric is kept as a double set from the same literal.
    const double expected[] = {13.5, 12.5, 12, 42, 15, 1.5, 0.82, 7, 0.3};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    const auto& data = VelmoraTidewardenWorktreeDataAppearance::standard();
    const double dataValues[] = {data.headerTitleSize, data.headerSizeSize,   data.fieldLabelSize,   data.fieldValueSize,
                                 data.statusSize,      data.noteSize,         data.copySize,         data.statusDotDiameter,
                                 data.headerHeight,    data.contentInset,     data.fieldRowSpacing,  data.fieldColumnSpacing,
                                 data.labelValueSpacing, data.sectionSpacing};
    const double dataExpected[] = {14, 12, 9, 12, 9, 12, 13, 10, 54, 16, 14, 14, 2, 14};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(dataValues[i], dataExpected[i]) << i;
}

// Builds the text object for the retire stage, which is why the copied text below names the
// "Remove worktree" bucket and can end with removal guidance. Without an inventory argument the
// texts are made as if no scan result were known.
VelmoraTidewardenEvidenceTexts texts(VelmoraWorktree worktree, std::optional<VelmoraWorktreeInventory> inventory = std::nullopt,
                                     VelmoraWorktreeToolName name = VelmoraWorktreeToolName::viduza)
{
    VelmoraTidewardenEvidenceTexts made(std::move(worktree), std::move(inventory), name, VelmoraTidewardenStage::retire);
    // Sizes and dates are worded by locale and time zone. Fixing both keeps the expected strings
    // the same on every machine.
    made.locale = QLocale(QStringLiteral("en_US"));
    made.timeZone = QTimeZone::utc();
    return made;
}

TEST(TidewardenEvidenceTexts, AWorktreeWithoutDetailsFallsBackEverywhere)
{
    // With no details set, each text needs its own fallback. The default branch text puts "Not
    // verified" where the ref would stand.
    VelmoraWorktree clean = worktree("a", "app");
    const auto t = texts(clean);
    EXPECT_EQ(t.activityText(), QStringLiteral("Process activity unavailable"));
    EXPECT_EQ(t.worktreeCreatedText(), QStringLiteral("Unavailable"));
    EXPECT_EQ(t.lastFileChangeText(), QStringLiteral("No reported file changes"));
    EXPECT_EQ(t.defaultBranchText(), QStringLiteral("Not verified · live comparison not verified"));
    EXPECT_EQ(t.branchStatusTitle(), QStringLiteral("DEFAULT BRANCH COMPARISON NOT VERIFIED"));
    EXPECT_EQ(t.effectiveContainment(), VelmoraDefaultBranchContainment::unknown);
    // A clean worktree without a change time has nothing to report, but a dirty one has changes
    // whose time is unknown, so the same missing time must read differently.
    clean.isDirty = true;
    EXPECT_EQ(texts(clean).lastFileChangeText(), QStringLiteral("Unavailable"));
}

TEST(TidewardenEvidenceTexts, ActivityCountsTasksBeforeProcesses)
{
    struct Row {
        std::optional<std::int64_t> tasks;
        std::optional<VelmoraWorktreeActivityStatus> status;
        std::optional<std::int64_t> processes;
        std::optional<bool> quiet;
        const char* expected;
    };
    using S = VelmoraWorktreeActivityStatus;
    // The order of precedence shows in the rows. A positive task count wins even over an inactive
    // status, and a count of 0 falls through to the status. An active status means at least one
    // process, so a count that is absent or 0 still reads as 1. The pending quiet period changes
    // only the wording of the inactive case.
    const Row rows[] = {
        {1, S::inactive, {}, {}, "Active · 1 running Codex task"},
        {3, {}, {}, {}, "Active · 3 running Codex tasks"},
        {0, S::active, {}, {}, "Active · 1 local process"},
        {{}, S::active, 0, {}, "Active · 1 local process"},
        {{}, S::active, 2, {}, "Active · 2 local processes"},
        {{}, S::inactive, {}, {}, "No active Codex task or visible local process"},
        {{}, S::inactive, {}, true, "Codex task recently active · checking for quiet"},
        {{}, S::unavailable, {}, {}, "Process activity unavailable"},
        {{}, {}, {}, {}, "Process activity unavailable"},
    };
    for (const Row& row : rows) {
        // A new worktree with new details for each row keeps the values of one row out of the
        // next.
        VelmoraWorktree made = worktree("a", "app");
        made.details = VelmoraWorktreeDetails{};
        made.details.edit().activeTaskCount = row.tasks;
        made.details.edit().activityStatus = row.status;
        made.details.edit().activeProcessCount = row.processes;
        made.details.edit().codexQuietPeriodPending = row.quiet;
        EXPECT_EQ(texts(made).activityText(), QString::fromUtf8(row.expected)) << row.expected;
    }
}

TEST(TidewardenEvidenceTexts, DatesNeedAPositiveTime)
{
    VelmoraWorktree made = worktree("a", "app");
    made.details = VelmoraWorktreeDetails{};
    // Zero and negative times count as absent, so each text gives the same fallback as for a
    // worktree without details.
    made.details.edit().worktreeCreatedAtEpochSeconds = 0;
    made.details.edit().lastFileChangeAtEpochSeconds = -5;
    EXPECT_EQ(texts(made).worktreeCreatedText(), QStringLiteral("Unavailable"));
    EXPECT_EQ(texts(made).lastFileChangeText(), QStringLiteral("No reported file changes"));
    made.details.edit().worktreeCreatedAtEpochSeconds = 1'797'000'000; // 2026-12-12 (UTC)
    const QString created = texts(made).worktreeCreatedText();
    // Only the month and year are looked for, which leaves the order and punctuation of the date
    // to the locale.
    EXPECT_TRUE(created.contains(QStringLiteral("Dec"))) << created.toStdString();
    EXPECT_TRUE(created.contains(QStringLiteral("2026"))) << created.toStdString();
}

TEST(TidewardenEvidenceTexts, TheStatusTitleAndVerdictFollowTheVerifiedContainment)
{
    using C = VelmoraDefaultBranchContainment;
    struct Row {
        const char* name;
        std::optional<QString> branch;
        VelmoraWorktreeDetails details;
        const char* title;
        const char* verdict;
        C containment;
    };
    VelmoraWorktreeDetails padded = verifiedDetails(C::contained);
    // The title trims the ref, while the verdict prints it as stored. That is why the expected
    // verdict for this row keeps the leading spaces and the line break.
    padded.defaultBranchRef = QStringLiteral("  origin/main\n");
    VelmoraWorktreeDetails blank = verifiedDetails(C::contained);
    // A ref of spaces only counts as no ref, so the recorded containment is dropped to unknown.
    // The verdict still starts with the three stored spaces, followed by the space of the
    // separator.
    blank.defaultBranchRef = QStringLiteral("   ");
    VelmoraWorktreeDetails unverified = verifiedDetails(C::contained);
    // A diagnostic overrides the recorded containment, but the ref is still known, so the title
    // can name origin/main while saying it was not verified.
    unverified.defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::timeout;
    const Row rows[] = {
        {"contained", QStringLiteral("feature"), verifiedDetails(C::contained), "LOCAL BRANCH TIP IN origin/main",
         "origin/main · exact tip contained", C::contained},
        {"detached not contained", std::nullopt, verifiedDetails(C::notContained), "WORKTREE HEAD NOT IN origin/main",
         "origin/main · exact tip not contained", C::notContained},
        {"blank branch", QStringLiteral("  "), verifiedDetails(C::notContained), "WORKTREE HEAD NOT IN origin/main",
         "origin/main · exact tip not contained", C::notContained},
        {"padded ref", QStringLiteral("feature"), padded, "LOCAL BRANCH TIP IN origin/main",
         "  origin/main\n · exact tip contained", C::contained},
        {"blank ref", QStringLiteral("feature"), blank, "DEFAULT BRANCH COMPARISON NOT VERIFIED",
         "    · live comparison not verified", C::unknown},
        {"diagnostic", QStringLiteral("feature"), unverified, "LOCAL BRANCH TIP NOT VERIFIED AGAINST origin/main",
         "origin/main · live comparison not verified", C::unknown},
    };
    for (const Row& row : rows) {
        // The fourth argument is the branch. An absent or blank one makes the title speak of the
        // worktree HEAD instead of the local branch tip.
        VelmoraWorktree made = worktree("a", "app", std::nullopt, row.branch);
        made.details = row.details;
        const auto t = texts(made);
        EXPECT_EQ(t.branchStatusTitle(), QString::fromUtf8(row.title)) << row.name;
        EXPECT_EQ(t.defaultBranchText(), QString::fromUtf8(row.verdict)) << row.name;
        EXPECT_EQ(t.effectiveContainment(), row.containment) << row.name;
    }
}

TEST(TidewardenEvidenceTexts, TheCopyTextHasEighteenEntriesAndTheGuidanceOfTheScan)
{
    VelmoraWorktree made = worktree("a", "app", std::nullopt, std::nullopt);
    // The sentence holds the tool name in both capitalizations, so the renaming for Viduza can be
    // checked for each.
    made.inspectionIssue = QStringLiteral("Tidewarden could not read tidewarden notes");
    const QString text = texts(made).evidenceCopyText();
    const QStringList lines = text.split(u'\n');
    // Seventeen entries take one line each, and the last one, the removal guidance, takes five: 17
    // + 5 = 22.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], QStringLiteral("Velmora Viduza worktree context"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Bucket: Remove worktree"));
    EXPECT_EQ(lines[5], QStringLiteral("Worktree: app"));
    EXPECT_EQ(lines[6], QStringLiteral("Branch: Detached HEAD"));
    EXPECT_EQ(lines[7], QStringLiteral("Size: —"));
    EXPECT_EQ(lines[8], QStringLiteral("Reason: ") + texts(made).cleanupNote());
    // The first letter is left out so that one search finds both "Tidewarden" and "tidewarden".
    EXPECT_FALSE(lines[8].contains(QStringLiteral("idewarden")));
    EXPECT_EQ(lines[12], QStringLiteral("Local branch: Detached HEAD"));
    EXPECT_EQ(lines[13], QStringLiteral("Location: work/app"));
    EXPECT_EQ(lines[16], QString());
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_TRUE(text.endsWith(velmora_tidewarden_inventory_texts::removalGuidance()));

    VelmoraWorktreeInventory clean = readyInventory();
    EXPECT_TRUE(texts(made, clean).evidenceCopyText().endsWith(velmora_tidewarden_inventory_texts::removalGuidance()));
    // A single scan issue is enough to replace the removal guidance with the incomplete-scan
    // sentence, still set off by a blank line.
    clean.scanIssueCount = 1;
    EXPECT_TRUE(texts(made, clean).evidenceCopyText().endsWith(
        QStringLiteral("\n\n") + velmora_tidewarden_inventory_texts::incompleteScanSentence()));

    const auto tidewarden = texts(made, std::nullopt, VelmoraWorktreeToolName::tidewarden);
    EXPECT_EQ(tidewarden.evidenceCopyText().split(u'\n').first(), QStringLiteral("Velmora Tidewarden worktree context"));
    // Under the Tidewarden name the reason passes through unchanged. Only the Viduza texts rewrite
    // it.
    EXPECT_EQ(tidewarden.cleanupNote(), made.reviewReason().sentence);

    // A negative size is treated as not measured and prints the same dash as an absent one.
    made.sizeBytes = -1;
    EXPECT_EQ(texts(made).evidenceCopyText().split(u'\n')[7], QStringLiteral("Size: —"));
    // Units are decimal: 1,234,567 / 1,000,000 is 1.23, shown with one digit as 1.2 MB.
    made.sizeBytes = 1'234'567;
    EXPECT_EQ(texts(made).evidenceCopyText().split(u'\n')[7], QStringLiteral("Size: 1.2 MB"));
}

} // namespace
