/*
 * Checks the wording and arithmetic of the storage page's texts without a store, a scan or a view.
 * The helpers build readings and snapshots by hand, and the tests pass them to the functions under
 * `texts` and compare whole strings, so a changed separator or minus sign fails as surely as a
 * wrong figure. Most tests walk a table of cases or a list of inputs, and cases that carry a label
 * print it on failure. Sizes are decimal: `kGB` is 1,000,000,000 bytes, and overflowing sums and
 * differences are expected to stop at the 64-bit limit.
 */
#include "VelmoraRelay/cleanup_views/velmora_storage_texts.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <limits>

using namespace velmora;
using namespace velmora::cleanup_test;
namespace texts = velmora::viduza_storage_texts;
using velmora::test_support::EnglishLanguageScope;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The name is fixed because grouping and titles depend on the other fields. A build output passes
// both `repository` and `checkoutPath`; a location in the home folder leaves both absent and is
// then titled by its relative path.
ViduzaStorageSourceReading source(const QString& path, std::int64_t bytes, std::optional<QString> repository = std::nullopt,
                                  std::optional<QString> checkoutPath = std::nullopt)
{
    ViduzaStorageSourceReading made;
    made.name = QStringLiteral("Build products");
    made.relativePath = path;
    made.bytes = bytes;
    made.repository = std::move(repository);
    made.checkoutRelativePath = std::move(checkoutPath);
    return made;
}

// `bytes` is stored as given rather than summed from the sources, so a test can state a category
// total directly. With 3 GB and 2 sources each source gets 1.5 GB.
ViduzaStorageReading reading(ViduzaStorageCategory category, std::int64_t bytes, int sources, bool partial = false)
{
    ViduzaStorageReading made;
    made.category = category;
    made.bytes = bytes;
    made.isPartial = partial;
    // With `sources` at 0 the body never runs, so the division by `sources` cannot divide by zero
    // and the reading keeps an empty source list.
    for (int i = 0; i < sources; ++i)
        made.sources << source(QStringLiteral(".npm/%1").arg(i), bytes / sources);
    return made;
}

// Leaving `diskUsed` out gives a snapshot that exists but has no disk figure, which is a different
// case from having no snapshot at all.
ViduzaStorageSnapshot snapshot(QList<ViduzaStorageReading> readings, std::optional<std::int64_t> diskUsed = std::nullopt)
{
    ViduzaStorageSnapshot made;
    made.scannedAt = 787'000'000;
    made.readings = std::move(readings);
    made.diskUsedBytes = diskUsed;
    return made;
}

} // namespace

TEST(ViduzaStorageTexts, SectionRawValuesGoBothWaysAndUnknownTextsAreRefused)
{
    for (const QString raw : {u"overview"_qs, u"worktrees"_qs, u"packageCaches"_qs, u"systemManaged"_qs}) {
        const auto section = texts::sectionFromRawValue(raw);
        ASSERT_TRUE(section) << raw.toStdString();
        EXPECT_EQ(texts::sectionRawValue(*section), raw);
    }
    // Matching is case-sensitive: `overview` is accepted above, while `Overview` and the empty
    // text give no section.
    EXPECT_FALSE(texts::sectionFromRawValue(u"Overview"));
    EXPECT_FALSE(texts::sectionFromRawValue(u""));
    // A category this system does not list cannot be selected (a stored selection of it is dropped).
    EXPECT_FALSE(texts::sectionFromRawValue(u"simulators"));
    EXPECT_EQ(texts::sectionTitle(ViduzaStorageSection::ofCategory(ViduzaStorageCategory::appCaches)), u"App & browser caches"_qs);
    // The worktrees section has no title of its own here and takes the overview's.
    EXPECT_EQ(texts::sectionTitle({ViduzaStorageSection::Kind::worktrees}), u"Storage overview"_qs);
}

TEST(ViduzaStorageTexts, DiskChangeSinceThePreviousScan)
{
    // `hasPrevious` separates a missing previous snapshot from one whose disk figure is missing.
    // Both must give no text, as must a latest snapshot without a figure; an unchanged disk still
    // gives a text, `+0 B`. A fall is written with U+2212, not with a hyphen: 10 GB after 11.5 GB
    // reads as minus 1.5 GB.
    const struct {
        std::optional<std::int64_t> latest;
        std::optional<std::int64_t> previous;
        bool hasPrevious;
        std::optional<QString> expected;
    } cases[] = {
        {10 * kGB, 10 * kGB, true, u"+0 B since previous scan"_qs},
        {10 * kGB, 11'500'000'000, true, u"\u22121.5 GB since previous scan"_qs},
        {12 * kGB, 10 * kGB, true, u"+2.0 GB since previous scan"_qs},
        {10 * kGB, std::nullopt, true, std::nullopt},
        {std::nullopt, 10 * kGB, true, std::nullopt},
        {10 * kGB, 10 * kGB, false, std::nullopt},
        // A change too large for 64 bits reads as the largest one, never as a wrapped sign.
        {kMax, -kMax, true, u"+9223372.0 TB since previous scan"_qs},
    };
    for (const auto& c : cases) {
        const auto previous = c.hasPrevious ? std::optional(snapshot({}, c.previous)) : std::nullopt;
        EXPECT_EQ(texts::diskDeltaText(snapshot({}, c.latest), previous), c.expected);
    }
}

TEST(ViduzaStorageTexts, CategoryCardValuesAndDetails)
{
    using C = ViduzaStorageCategory;
    // The snapshot holds a reading for package caches alone, so asking it about editors exercises
    // the case of a category that was not read.
    const auto npm = [](std::int64_t bytes, int sources, bool partial = false) {
        return snapshot({reading(C::packageCaches, bytes, sources, partial)});
    };
    // A change since the previous scan is shown when neither reading is partial: 3 GB after 2 GB
    // gives +1.0 GB. If the latest is partial, its value gains the "at least" sign and the detail
    // says so; if the previous one is partial, the change is simply left out. Comparing a lower
    // bound with a full total would give a misleading difference.
    const struct {
        const char* label;
        C category;
        std::optional<ViduzaStorageSnapshot> latest;
        std::optional<ViduzaStorageSnapshot> previous;
        bool scanning;
        QString value;
        QString detail;
    } cases[] = {
        {"system and service data", C::systemManaged, npm(kGB, 1), std::nullopt, false, u"Not measured"_qs,
         u"Protected or OS-managed locations"_qs},
        {"before any scan", C::packageCaches, std::nullopt, std::nullopt, false, u"\u2014"_qs, u"Not measured yet"_qs},
        {"during the first scan", C::packageCaches, std::nullopt, std::nullopt, true, u"\u2014"_qs, u"Scanning known locations"_qs},
        {"no reading of the category", C::editors, npm(kGB, 1), std::nullopt, false, u"\u2014"_qs, u"Not measured yet"_qs},
        {"a reading without sources", C::packageCaches, npm(0, 0), std::nullopt, false, u"\u2014"_qs, u"No known locations found"_qs},
        {"first measurement", C::packageCaches, npm(3 * kGB, 2), std::nullopt, false, u"3.0 GB"_qs, u"2 locations measured"_qs},
        {"grown since the previous scan", C::packageCaches, npm(3 * kGB, 2), npm(2 * kGB, 1), false, u"3.0 GB"_qs,
         u"2 locations \u00B7 +1.0 GB since previous scan"_qs},
        {"shrunk since the previous scan", C::packageCaches, npm(2 * kGB, 2), npm(3 * kGB, 2), false, u"2.0 GB"_qs,
         u"2 locations \u00B7 \u22121.0 GB since previous scan"_qs},
        {"partial, even with a previous reading", C::packageCaches, npm(3 * kGB, 2, true), npm(2 * kGB, 1), false,
         u"\u2265 3.0 GB"_qs, u"partial \u00B7 2 locations measured"_qs},
        {"previous partial", C::packageCaches, npm(3 * kGB, 2), npm(2 * kGB, 1, true), false, u"3.0 GB"_qs,
         u"2 locations measured"_qs},
    };
    // The value depends on the latest snapshot alone; the previous snapshot and the scanning flag
    // can alter just the detail.
    for (const auto& c : cases) {
        EXPECT_EQ(texts::categoryValueText(c.category, c.latest), c.value) << c.label;
        EXPECT_EQ(texts::categoryDetailText(c.category, c.latest, c.previous, c.scanning), c.detail) << c.label;
    }
}

TEST(ViduzaStorageTexts, WorktreeCard)
{
    // An inventory that is ready but lacks folder access must ask for that access in its detail.
    // With no worktree found its value is a dash, not zero bytes.
    VelmoraWorktreeInventory needsAccess = readyInventory();
    needsAccess.folderAccessRequiredCount = 1;
    needsAccess.scanIssueCount = 1;
    // The same access problem with one 2 GB worktree: the known size is shown, but as a lower
    // bound, because the scan had an issue.
    VelmoraWorktreeInventory needsAccessWithWorktrees = readyInventory({worktree(u"a"_qs, u"a"_qs, 2 * kGB)});
    needsAccessWithWorktrees.folderAccessRequiredCount = 1;
    needsAccessWithWorktrees.scanIssueCount = 1;
    const struct {
        const char* label;
        std::optional<VelmoraWorktreeInventory> inventory;
        QString detail;
        QString value;
    } cases[] = {
        {"before any worktree scan", std::nullopt, u"Worktree scan not available yet"_qs, u"\u2014"_qs},
        {"folder access needed, no worktrees", needsAccess, u"Needs folder access \u00B7 Open Worktree groups"_qs, u"\u2014"_qs},
        {"folder access needed with worktrees", needsAccessWithWorktrees, u"Needs folder access \u00B7 Open Worktree groups"_qs,
         u"\u2265 2.0 GB"_qs},
        {"a clean scan", readyInventory({worktree(u"a"_qs, u"a"_qs, 2 * kGB), worktree(u"b"_qs, u"b"_qs, kGB)}),
         u"2 tracked checkouts \u00B7 live worktree inventory"_qs, u"3.0 GB"_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts::worktreeDetailText(c.inventory), c.detail) << c.label;
        EXPECT_EQ(texts::worktreeValueText(c.inventory), c.value) << c.label;
    }
}

// Sources with the same repository and the same path inside their checkout form one group; a
// source without a repository stands as its own group. Six sources become four groups here.
TEST(ViduzaStorageTexts, BuildGroupsFoldOneOutputFolderOfARepositoryAcrossItsCheckouts)
{
    auto inUse = source(u"code/app-a/build"_qs, 2 * kGB, u"app"_qs, u"build"_qs);
    inUse.protections = QList{ViduzaBuildOutputProtection::runningApplication};
    auto tracked = source(u"code/app-b/build"_qs, 2 * kGB, u"app"_qs, u"build"_qs);
    // This source carries both protections and so counts once in each figure: in use are app-a and
    // app-b, with tracked files app-b and app-c, giving 2 and 2 out of 3 checkouts.
    tracked.protections = QList{ViduzaBuildOutputProtection::trackedFiles, ViduzaBuildOutputProtection::runningApplication};
    auto trackedToo = source(u"code/app-c/build"_qs, kGB, u"app"_qs, u"build"_qs);
    trackedToo.protections = QList{ViduzaBuildOutputProtection::trackedFiles};
    auto partial = source(u"code/lib-a/dist"_qs, 5 * kGB, u"lib"_qs, u"dist"_qs);
    partial.isPartial = true;
    // The input order is shuffled on purpose, so the expected order can come from sorting alone.
    const QList<ViduzaStorageSourceReading> sources{
        trackedToo, source(u"Library/Developer/Xcode/DerivedData"_qs, 3 * kGB), partial, inUse,
        // Equal in size to the home location: ordered by title.
        source(u"code/zed-a/out"_qs, 3 * kGB, u"zed"_qs, u"out"_qs), tracked};

    const auto groups = texts::buildGroups(sources);
    ASSERT_EQ(groups.size(), 4);
    QStringList titles;
    for (const auto& group : groups)
        titles << texts::groupTitle(group.id);
    // Larger groups come first and ties go by title. The app group adds up to 2 + 2 + 1 = 5 GB and
    // ties with lib at 5 GB; the home location and zed tie at 3 GB.
    EXPECT_EQ(titles, (QStringList{u"app \u00B7 build"_qs, u"lib \u00B7 dist"_qs, u"Library/Developer/Xcode/DerivedData"_qs,
                                   u"zed \u00B7 out"_qs}));
    const auto& app = groups[0];
    EXPECT_EQ(app.bytes, 5 * kGB);
    QStringList order;
    for (const auto& member : app.sources)
        order << member.relativePath;
    EXPECT_EQ(order, (QStringList{u"code/app-a/build"_qs, u"code/app-b/build"_qs, u"code/app-c/build"_qs}));
    EXPECT_EQ(texts::groupSummary(app), u"3 checkouts \u00B7 2 in use \u00B7 2 with tracked files"_qs);
    EXPECT_EQ(texts::groupSizeText(app), u"5.0 GB"_qs);
    // One partial member is enough to make the size of its whole group a lower bound.
    EXPECT_EQ(texts::groupSizeText(groups[1]), u"\u2265 5.0 GB"_qs);
    EXPECT_EQ(texts::groupSummary(groups[2]), u"1 checkouts"_qs);
}

TEST(ViduzaStorageTexts, ABuildGroupPastSixtyFourBitsHoldsTheLargestValue)
{
    // The sum would pass the limit by 5, since kMax - 5 + 10 is kMax + 5. The group must hold kMax
    // instead of wrapping to a negative size, which would also spoil the sorting by size.
    const auto groups = texts::buildGroups({source(u"a/build"_qs, kMax - 5, u"app"_qs, u"build"_qs),
                                            source(u"b/build"_qs, 10, u"app"_qs, u"build"_qs)});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].bytes, kMax);
}

TEST(ViduzaStorageTexts, SourceCardTexts)
{
    auto measured = source(u".cargo/registry"_qs, 4096);
    measured.name = u"Rust crate registry"_qs;
    EXPECT_EQ(texts::sourceHeadline(measured), u"Rust crate registry"_qs);
    // 4096 bytes are 4.096 decimal kilobytes, hence 4.1 KB and not 4.0.
    EXPECT_EQ(texts::sourceSizeText(measured), u"4.1 KB"_qs);
    EXPECT_EQ(texts::protectionsText(measured), QString());
    auto erroneous = source(u"code/app/build"_qs, 2 * kGB, u"app"_qs, u"build"_qs);
    // An error while measuring marks the size as a lower bound just as a partial reading does,
    // though `isPartial` is not set here.
    erroneous.hasError = true;
    erroneous.protections = QList{ViduzaBuildOutputProtection::runningApplication, ViduzaBuildOutputProtection::trackedFiles};
    EXPECT_EQ(texts::sourceHeadline(erroneous), u"app \u00B7 Build products"_qs);
    EXPECT_EQ(texts::sourceSizeText(erroneous), u"\u2265 2.0 GB"_qs);
    EXPECT_EQ(texts::protectionsText(erroneous), u"In use by the running app \u00B7 Contains Git-tracked files"_qs);
}

TEST(ViduzaStorageTexts, FootnoteNamesTheScanTime)
{
    // Holds the language at English for the fixed words of the sentence; the date's format comes
    // from the locale and zone passed in below.
    EnglishLanguageScope language;
    // 2026-12-17 22:00 UTC is 819,237,600 s after 2001-01-01.
    const QString text = texts::footnoteText(819'237'600, QLocale(u"en_US"_qs), QTimeZone::utc());
    // The space before PM is U+202F, a narrow no-break space, so an ordinary space there would
    // fail the comparison.
    EXPECT_EQ(text, u"Storage locations last scanned Dec 17, 2026, 10:00\u202FPM. Measurements may be stale and can overlap worktrees."_qs)
        << text.toStdString();
}
