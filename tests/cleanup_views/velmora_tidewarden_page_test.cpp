// The clean-up page's and sidebar's derivations as tables, their view models' state rules (open
// stage, selection repair, the history and its clearing, the sidebar's selection) and the hero's
// progress throttle on a manual clock.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_progress_throttle.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_card_model.h"
#include "VelmoraRelay/cleanup_views/viduza_repository_graph.h"

#include "cleanup_views/cleanup_fixture.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace velmora;
using namespace velmora::cleanup_test;
using velmora::test_support::EnglishLanguageScope;
namespace pageTexts = velmora::velmora_tidewarden_page_texts;
using State = VelmoraWorktreeInventory::State;
using namespace std::chrono_literals;

namespace {

// Builds on the fixture's ready inventory and then overwrites the fields the status texts read, so
// a failed or scanning inventory still carries its worktrees. The message starts with "Tidewarden"
// on purpose for the tables below: with the viduza tool they expect the same sentence to read
// "Viduza scanned 2 folders."
VelmoraWorktreeInventory inventoryIn(State state, QList<VelmoraWorktree> worktrees = {})
{
    VelmoraWorktreeInventory inventory = readyInventory(std::move(worktrees));
    inventory.state = state;
    inventory.message = QStringLiteral("Tidewarden scanned 2 folders.");
    inventory.rootsCount = 2;
    // Counted from the inventory's own list, because the parameter was moved from above and its
    // size no longer says anything. A case that needs a total different from the list, as a scan
    // in progress does, must set it after this call.
    inventory.totalWorktreeCount = inventory.worktrees.size();
    return inventory;
}

// Title and detail are the same for every report, so two reports compare equal exactly when their
// counts do; the throttle test relies on that to tell which report arrived. The inventory counts
// stay unset here, and the cases that need them build their progress by hand.
TidewardenScanProgress progress(std::optional<std::int64_t> completed, std::optional<std::int64_t> total)
{
    TidewardenScanProgress p;
    p.title = QStringLiteral("Scanning repositories");
    p.detail = QStringLiteral("relay");
    p.completed = completed;
    p.total = total;
    return p;
}

// The third field joins a fixed host and owner to the name, which gives the search test text to
// match that is in neither the display name nor a worktree. Without a primary argument the group
// has no primary checkout, and the graph layout then draws no node for one.
VelmoraTidewardenRepository group(const QString& id, const QString& name, QList<VelmoraWorktree> worktrees,
                                  std::optional<QString> primary = std::nullopt)
{
    return VelmoraTidewardenRepository{id, name, QStringLiteral("github.com/acme/") + name, std::move(worktrees),
                                       std::move(primary)};
}

} // namespace

// Each row feeds one combination of inventory, progress and tool to InventoryStatus::make and
// compares title, symbol, counters and message together. The checks after the loop cover the
// derived sentences: count lines, the truncation note, the folder access list and the checkouts
// outside the roots.
TEST(TidewardenInventoryStatus, TitleIconCountersAndTextsFollowTheInventoryState)
{
    // The expectations are English literals, so this scope is opened before the first text is made
    // and lives until the test ends. The other tests that compare texts open it the same way.
    EnglishLanguageScope language;
    VelmoraWorktreeInventory truncated = inventoryIn(State::ready);
    truncated.isTruncated = true;
    VelmoraWorktreeInventory access = inventoryIn(State::ready);
    // One count above zero is enough to turn a ready inventory's title into "Needs folder access".
    // The two paths are chosen so that one lies under the home directory passed below and the
    // other does not.
    access.folderAccessRequiredCount = 1;
    access.localAuthorizationDirectoryPaths = {QStringLiteral("/home/ada/code"), QStringLiteral("/srv/repos")};
    TidewardenScanProgress rootsOnly;
    rootsOnly.title = QStringLiteral("Scanning");
    rootsOnly.inventoryRoots = 3;
    TidewardenScanProgress partial;
    partial.inventoryRoots = 5;
    partial.inventoryRepositories = 4;
    VelmoraWorktreeInventory scanning = inventoryIn(State::scanning, {worktree("a", "a")});
    // Deliberately larger than the one worktree in the list: the counters must take the total the
    // inventory reports, 7, and not the length of its list.
    scanning.totalWorktreeCount = 7;

    struct Case {
        const char* name;
        std::optional<VelmoraWorktreeInventory> inventory;
        std::optional<TidewardenScanProgress> progress;
        VelmoraWorktreeToolName tool;
        QString title;
        QString symbol;
        std::optional<pageTexts::Counters> counters;
        QString message;
    };
    // The counters are merged field by field, with the progress first. In the scanning row the
    // progress gives 5 roots and 4 repositories but no worktrees, so the third figure falls back
    // to the inventory's 7. With no inventory the missing figures become 0, giving 3, 0, 0. A
    // failed scan has no counters at all, even though that row passes a progress.
    const QList<Case> cases{
        {"none", std::nullopt, std::nullopt, VelmoraWorktreeToolName::viduza, "Repository access required",
         "folder.badge.questionmark", std::nullopt, "Viduza has not produced an inventory yet."},
        {"none, progress with roots only", std::nullopt, rootsOnly, VelmoraWorktreeToolName::tidewarden,
         "Repository access required", "folder.badge.questionmark", pageTexts::Counters{3, 0, 0},
         "Tidewarden has not produced an inventory yet."},
        {"scanning, progress lacks worktrees", scanning, partial, VelmoraWorktreeToolName::tidewarden, "Inventory",
         "arrow.triangle.2.circlepath", pageTexts::Counters{5, 4, 7}, "Tidewarden scanned 2 folders."},
        {"ready, no issues", inventoryIn(State::ready), std::nullopt, VelmoraWorktreeToolName::viduza, "Inventory", "",
         pageTexts::Counters{2, 0, 0}, "Viduza scanned 2 folders."},
        {"ready, truncated", truncated, std::nullopt, VelmoraWorktreeToolName::tidewarden, "Inventory",
         "exclamationmark.circle", pageTexts::Counters{2, 0, 0}, "Tidewarden scanned 2 folders."},
        {"ready, needs access", access, std::nullopt, VelmoraWorktreeToolName::tidewarden, "Needs folder access",
         "exclamationmark.circle", pageTexts::Counters{2, 0, 0}, "Tidewarden scanned 2 folders."},
        {"failed", inventoryIn(State::failed), progress(1, 2), VelmoraWorktreeToolName::viduza, "Latest scan failed",
         "exclamationmark.triangle.fill", std::nullopt, "Viduza scanned 2 folders."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pageTexts::InventoryStatus status = pageTexts::InventoryStatus::make(c.inventory, c.progress, c.tool, "/home/ada");
        EXPECT_EQ(status.title, c.title);
        EXPECT_EQ(status.symbol, c.symbol);
        EXPECT_EQ(status.counters, c.counters);
        EXPECT_EQ(status.message, c.message);
    }

    // With neither an inventory nor repository counts, the lines still appear with zeros beside
    // the 3 roots. The home directory is left empty here and in the next call, as no folder path
    // is checked on either result.
    const pageTexts::InventoryStatus none = pageTexts::InventoryStatus::make(std::nullopt, rootsOnly, VelmoraWorktreeToolName::viduza, {});
    EXPECT_EQ(none.countLines, (QStringList{"3 directories scanned", "0 repositories found", "0 non-primary worktrees found"}));
    const pageTexts::InventoryStatus limited =
        pageTexts::InventoryStatus::make(truncated, std::nullopt, VelmoraWorktreeToolName::viduza, {});
    EXPECT_TRUE(limited.showsTruncatedNote);
    EXPECT_TRUE(limited.help.startsWith("Velmora reached the inventory limit")) << limited.help.toStdString();
    // Two lists come back side by side: folderPaths keeps the full paths as the inventory gave
    // them, while shownFolderPaths is the display form, where "/home/ada/code" shortens to
    // "~/code" and "/srv/repos" stays whole. Code that opens or authorizes a folder needs the
    // first list. The count of 1 also picks the singular wording.
    const pageTexts::InventoryStatus folders = pageTexts::InventoryStatus::make(access, std::nullopt, VelmoraWorktreeToolName::viduza, "/home/ada");
    EXPECT_EQ(folders.accessSentence, "1 linked worktree needs access to its Git metadata");
    EXPECT_EQ(folders.folderPaths, access.localAuthorizationDirectoryPaths);
    EXPECT_EQ(folders.shownFolderPaths, (QStringList{"~/code", "/srv/repos"}));
    VelmoraWorktreeInventory outside = inventoryIn(State::ready);
    outside.outsideRootCount = 1;
    EXPECT_EQ(pageTexts::InventoryStatus::make(outside, std::nullopt, VelmoraWorktreeToolName::viduza, {}).outsideRootsSentence,
              "1 checkout outside authorized roots and not shown.");
}

// Two tables, one for the sentence shown in place of an empty list and one for which groups a
// query keeps. Both functions are called directly, without a sidebar model, so the model's own
// search toggling is tested elsewhere.
TEST(TidewardenSidebarTexts, EmptyTextAndSearchMatching)
{
    EnglishLanguageScope language;
    VelmoraWorktreeInventory issues = inventoryIn(State::ready);
    issues.scanIssueCount = 2;
    struct EmptyCase {
        std::optional<VelmoraWorktreeInventory> inventory;
        std::optional<QString> text;
    };
    // A ready inventory has two different sentences: with scan issues it must not claim that
    // nothing was found, so the issue text wins over "No linked worktrees". A failed inventory
    // gives no text rather than an empty one, which is why the expected value is optional.
    const QList<EmptyCase> empties{
        {std::nullopt, "Add a repository folder to begin a local scan."},
        {inventoryIn(State::scanning), "Results will appear here when ready."},
        {issues, "Some repositories could not be inspected. Check directory access, then refresh."},
        {inventoryIn(State::ready), "No linked worktrees were found in the configured scope."},
        {inventoryIn(State::failed), std::nullopt},
    };
    for (const EmptyCase& c : empties)
        EXPECT_EQ(pageTexts::sidebarEmptyText(c.inventory), c.text);

    // Four groups that differ in where "api" can be found: in the display name, in the single
    // worktree of a group, in the two worktrees of a group with a primary checkout, and in the
    // primary checkout's path.
    const VelmoraTidewardenRepository api = group("1", "API Server", {worktree("a", "x"), worktree("b", "y")});
    VelmoraWorktree v2 = worktree("c", "api-v2");
    const VelmoraTidewardenRepository single = group("2", "web", {v2});
    const VelmoraTidewardenRepository twoWithPrimary =
        group("3", "tools", {worktree("d", "api-one"), worktree("e", "api-two")}, QStringLiteral("/code/tools"));
    const VelmoraTidewardenRepository primaryMatches =
        group("4", "misc", {worktree("f", "p"), worktree("g", "q")}, QStringLiteral("/code/api-misc"));
    struct SearchCase {
        QString query;
        const VelmoraTidewardenRepository* repository;
        bool matches;
    };
    // A blank query matches, and surrounding spaces and letter case are ignored: " server " finds
    // "API Server" and "ACME/WEB" finds "github.com/acme/web". The case easiest to break is the
    // fourth: "api-one" and "api-two" do not make the tools group match, although "api-v2" does
    // for the group that holds a single worktree.
    const QList<SearchCase> searches{
        {"   ", &twoWithPrimary, true},       {"api", &api, true},        {"api", &single, true},
        {"api", &twoWithPrimary, false},      {"api", &primaryMatches, true},
        {"ACME/WEB", &single, true},          {" server ", &api, true},   {"nothing", &api, false},
    };
    for (const SearchCase& c : searches)
        EXPECT_EQ(pageTexts::matchesSearch(*c.repository, c.query), c.matches)
            << c.query.toStdString() << " in " << c.repository->displayName.toStdString();
}

// The bar and its figure are clamped while the detail text repeats the reported counts. The 3
// given to make is the number of scan roots, used in the detail when there is no progress yet.
TEST(TidewardenHero, ProgressFigureDetailAndBar)
{
    EnglishLanguageScope language;
    struct Case {
        std::optional<TidewardenScanProgress> progress;
        bool determinate;
        double fraction;
        QString figure;
        QString title;
        QString detail;
    };
    // 5 of 20 gives 0.25 and "25%". 30 of 20 would be 1.5 and is held at 1, and -4 of 20 at 0. A
    // total of 0 cannot be divided by, so the bar is indeterminate and has no figure, yet the
    // detail still reads "7 of 0". Without a completed count the detail falls back to the report's
    // own, "relay".
    const QList<Case> cases{
        {std::nullopt, false, 0, "", "Preparing repository scan", "3 scan roots"},
        {progress(5, 20), true, 0.25, "25%", "Scanning repositories", "5 of 20"},
        {progress(7, 0), false, 0, "", "Scanning repositories", "7 of 0"},
        {progress(30, 20), true, 1, "100%", "Scanning repositories", "30 of 20"},
        {progress(-4, 20), true, 0, "0%", "Scanning repositories", "-4 of 20"},
        {progress(std::nullopt, 20), false, 0, "", "Scanning repositories", "relay"},
    };
    for (const Case& c : cases) {
        const pageTexts::HeroProgress hero = pageTexts::HeroProgress::make(c.progress, 3);
        SCOPED_TRACE(c.detail.toStdString());
        EXPECT_EQ(hero.isDeterminate, c.determinate);
        EXPECT_DOUBLE_EQ(hero.fraction, c.fraction);
        EXPECT_EQ(hero.figure, c.figure);
        EXPECT_EQ(hero.title, c.title);
        EXPECT_EQ(hero.detail, c.detail);
    }
}

// Walks HeroSize from nothing known to everything known, then to a selected group. Size, disk line
// and updated line are independent: a missing disk usage or generation time empties its own line
// and leaves the others.
TEST(TidewardenHero, SizeFigureDiskLineAndUpdatedLine)
{
    EnglishLanguageScope language;
    const QTimeZone utc = QTimeZone::utc();
    const pageTexts::HeroSize none = pageTexts::HeroSize::make(std::nullopt, std::nullopt, std::nullopt, utc);
    EXPECT_EQ(none.figure, "—");
    EXPECT_FALSE(none.hasSource);
    EXPECT_EQ(none.help, "Worktree disk usage is not available yet.");
    EXPECT_TRUE(none.updatedText.isEmpty());
    EXPECT_TRUE(none.diskLine.isEmpty());

    // One worktree of 2 GB and one unmeasured: the sum is a lower bound, so the figure carries
    // "≥". Dropping the unmeasured one silently would present 2.0 GB as the full size.
    VelmoraWorktreeInventory inventory = inventoryIn(State::ready, {worktree("a", "a", 2 * kGB), worktree("b", "b")});
    // The arguments are total and available, in that order; used space is the difference, 1000
    // minus 750 billion bytes, shown in decimal units as 250.0 GB.
    const auto disk = VelmoraTidewardenDiskUsage::make(1'000'000'000'000, 750'000'000'000);
    const pageTexts::HeroSize all = pageTexts::HeroSize::make(inventory, std::nullopt, disk, utc);
    EXPECT_EQ(all.figure, "≥ 2.0 GB");
    EXPECT_EQ(all.diskLine, "250.0 GB used of 1.0 TB on startup disk");
    EXPECT_TRUE(all.updatedText.isEmpty()) << "no generation time, no updated line";

    // This time falls 34,400 seconds after midnight UTC, which is 9 hours, 33 minutes and 20
    // seconds. The check below can name the exact time because the zone is passed in and not taken
    // from the machine running the test.
    inventory.generatedAtEpochSeconds = 1'797'500'000;
    const pageTexts::HeroSize selected = pageTexts::HeroSize::make(
        inventory, group("r", "r", {worktree("b", "b")}), VelmoraTidewardenDiskUsage::make(10, 11), utc);
    EXPECT_EQ(selected.figure, "Size unknown") << "the selected group's worktrees are all unmeasured";
    EXPECT_TRUE(selected.diskLine.isEmpty()) << "more available than total gives no disk usage";
    EXPECT_TRUE(selected.updatedText.startsWith("Updated ")) << selected.updatedText.toStdString();
    EXPECT_TRUE(selected.updatedText.contains("09:33:20")) << selected.updatedText.toStdString();
}

// Covers the page's remaining free-standing texts and measures: the title and message of the empty
// state, the space above the masthead, the filter over removed worktrees and the wording of one
// removed row.
TEST(TidewardenPageTexts, EmptyStateMastheadAndHistory)
{
    EnglishLanguageScope language;
    // Both problems are set at once to fix their precedence: the missing folder access decides
    // title and message, and the 3 scan issues do not show.
    VelmoraWorktreeInventory both = inventoryIn(State::ready);
    both.folderAccessRequiredCount = 1;
    both.scanIssueCount = 3;
    struct EmptyCase {
        std::optional<VelmoraWorktreeInventory> inventory;
        VelmoraWorktreeToolName tool;
        QString title;
        QString message;
    };
    const QList<EmptyCase> empties{
        {std::nullopt, VelmoraWorktreeToolName::viduza, "Add a repository", "Authorize a repository folder to begin a local scan."},
        {inventoryIn(State::scanning), VelmoraWorktreeToolName::tidewarden, "Scanning repositories", "Tidewarden scanned 2 folders."},
        {both, VelmoraWorktreeToolName::tidewarden, "Needs folder access",
         "Viduza needs read-only access to Git metadata for some linked worktrees. Add the suggested folders to scan again."},
        {inventoryIn(State::ready), VelmoraWorktreeToolName::tidewarden, "No linked worktrees in scope", "Tidewarden scanned 2 folders."},
        {inventoryIn(State::failed), VelmoraWorktreeToolName::viduza, "Evidence unavailable", "Viduza scanned 2 folders."},
    };
    for (const EmptyCase& c : empties) {
        const pageTexts::EmptyState empty = pageTexts::EmptyState::make(c.inventory, c.tool);
        EXPECT_EQ(empty.title, c.title);
        EXPECT_EQ(empty.message, c.message);
    }

    struct PaddingCase {
        double height;
        bool open;
        double padding;
    };
    // The padding does not simply scale with the height: from 700 to 1000 it grows by 30, from
    // 1000 to 2000 by just 24. An open stage reduces it, from 48 to 24 and from 72 to 28.8. The
    // comparison allows a tiny error because 28.8 has no exact binary form.
    for (const PaddingCase& c : QList<PaddingCase>{{700, false, 18}, {1000, false, 48}, {1000, true, 24}, {2000, false, 72}, {2000, true, 28.8}})
        EXPECT_NEAR(pageTexts::mastheadTopPadding(c.height, c.open), c.padding, 1e-9) << c.height << " " << c.open;

    // Built without a size, so the row must say that the recovery is unknown, and without a branch
    // to show, so its subtitle falls back to the repository. The three entries share one removal
    // time, which leaves the repository as the thing the filter below can tell apart.
    VelmoraWorktree detached = worktree("w1", "feature/", std::nullopt, std::nullopt);
    detached.repositoryID = QStringLiteral("repo-1");
    detached.name = QStringLiteral("feature-name");
    const TidewardenRemovedWorktree first{detached, 1'000};
    VelmoraWorktree other = worktree("w2", "other", 3 * kGB);
    other.repositoryID = QStringLiteral("repo-2");
    const TidewardenRemovedWorktree second{other, 1'000};
    VelmoraWorktree unknownRepository = worktree("w3", "orphan", 1);
    const TidewardenRemovedWorktree third{unknownRepository, 1'000};
    const QList<TidewardenRemovedWorktree> removed{first, second, third};
    // No selected repository means no filter: the list comes back whole and in order. With
    // "repo-2" the third entry, which was given no repository here, is left out along with the
    // first, and an unknown id gives an empty list, not the full one.
    EXPECT_EQ(pageTexts::visibleRemovedWorktrees(removed, std::nullopt), removed);
    EXPECT_EQ(pageTexts::visibleRemovedWorktrees(removed, QStringLiteral("repo-2")), QList<TidewardenRemovedWorktree>{second});
    EXPECT_TRUE(pageTexts::visibleRemovedWorktrees(removed, QStringLiteral("repo-9")).isEmpty());

    // 1,059 minus the removal time of 1,000 is 59 seconds, the last second that still reads "Just
    // now"; the table below starts at 60. The accessible label is the same parts joined in reading
    // order, so a change to one of the texts has to reach it too.
    const pageTexts::RemovedRow row = pageTexts::RemovedRow::make(first, 1'059);
    EXPECT_EQ(row.subtitle, "acme/app") << "no branch: the repository";
    EXPECT_EQ(row.recoveredText, "Recovery unknown");
    EXPECT_EQ(row.ageText, "Just now");
    EXPECT_EQ(row.accessibleLabel, row.folderName + ", acme/app, Recovery unknown, removed Just now");
    struct AgeCase {
        std::int64_t now;
        QString age;
    };
    // The first three rows sit exactly on a unit's boundary: 60 seconds, 3,600 and 86,400 after
    // the removal. In the last row the clock is behind the removal by 990 seconds, as after a
    // clock change, and the age must not turn negative.
    for (const AgeCase& c : QList<AgeCase>{{1'060, "1 min ago"}, {4'600, "1 hr ago"}, {87'400, "1 d ago"}, {10, "Just now"}})
        EXPECT_EQ(pageTexts::RemovedRow::make(second, c.now).ageText, c.age);
    EXPECT_EQ(pageTexts::RemovedRow::make(second, 0).recoveredText, "≈ 3.0 GB recovered");
}

// The throttle gets its time from a manual clock and its delayed work from a manual scheduler, so
// the test decides exactly when an interval ends. It checks three promises: few deliveries, the
// newest report in the end, and no stale report after the scan is over.
TEST(TidewardenProgressThrottle, DeliversAtMostOncePerIntervalAndTheLatestLast)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    QObject context;
    // Holds optionals because the end of a scan is delivered as an empty value, which has to be
    // recorded like a report.
    QList<std::optional<TidewardenScanProgress>> delivered;
    VelmoraTidewardenProgressThrottle throttle(clock, scheduler, &context,
                                               [&](const auto& p) { delivered << p; });
    // A scanner that reports every 10 ms for a second.
    for (int i = 1; i <= 100; ++i) {
        // The order imitates real time: a report comes in, 10 ms pass, and then whatever has
        // become due runs. Without runDue a waiting report would stay with the scheduler however
        // far the clock moved.
        throttle.offer(progress(i, 100));
        clock.advance(10ms);
        scheduler.runDue();
    }
    // A first delivery at once and then one per interval gives 1 plus the whole intervals in the
    // 1,000 ms: 5 for an interval of 250 ms, 4 for one of 300. The lower bound matters as much,
    // since a throttle that restarted its wait on every report would deliver almost nothing here.
    EXPECT_LE(delivered.size(), 5);
    EXPECT_GE(delivered.size(), 4);
    EXPECT_EQ(delivered.first(), progress(1, 100));
    // No new report is offered during this pause, so what arrives now is the one that was left
    // waiting when the loop ended.
    clock.advance(300ms);
    scheduler.runDue();
    EXPECT_EQ(delivered.last(), progress(100, 100)) << "the last report is never lost";
    // The bound at the end is this count plus 2: the empty value goes through in any case, and
    // report 101 may do so as well, since the interval can already be over when it is offered.
    const qsizetype before = delivered.size();
    // The end of the scan goes through at once and drops what waits.
    throttle.offer(progress(101, 102));
    throttle.offer(std::nullopt);
    EXPECT_EQ(delivered.last(), std::nullopt);
    // Long enough for a delivery left in the scheduler to run. If the empty value had not dropped
    // report 101, it would arrive here and make a finished scan look active again.
    clock.advance(1s);
    scheduler.runDue();
    EXPECT_EQ(delivered.last(), std::nullopt);
    EXPECT_LE(delivered.size(), before + 2);
}

namespace {

// Gives each page model test its own clock, scheduler and minute timelines, and collects what the
// model publishes. Time stands still until a test advances the clock and then calls runDue, so
// both calls are needed to see anything timed.
class TidewardenPageModelTest : public ::testing::Test {
protected:
    // The fixture owns the model and hands out a reference. A second call in the same test would
    // destroy the first model and leave the earlier reference dangling, so each test calls this
    // once.
    VelmoraTidewardenPageModel& make()
    {
        VelmoraTidewardenPageModel::Environment environment;
        environment.clock = &clock;
        environment.scheduler = &scheduler;
        environment.minuteTimelines = &timelines;
        environment.diskUsage = [] { return VelmoraTidewardenDiskUsage::make(100, 40); };
        environment.timeZone = QTimeZone::utc();
        // Records the snapshot and reports success, so the tests can count writes and look at the
        // last one without touching a disk.
        environment.publishSnapshot = [this](const VelmoraViduzaStateSnapshot& snapshot) -> Expected<void> {
            snapshots << snapshot;
            return {};
        };
        page = std::make_unique<VelmoraTidewardenPageModel>(environment);
        return *page;
    }

    EnglishLanguageScope language;
    // Declaration order matters: the scheduler refers to the clock, the timelines to both, and the
    // page holds pointers to all three. Members are destroyed in reverse order, so the page goes
    // before the objects it points to.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MinuteTimelines timelines{clock, scheduler};
    std::unique_ptr<VelmoraTidewardenPageModel> page;
    QList<VelmoraViduzaStateSnapshot> snapshots;
};

// Takes the worktree by value and returns it, so it can wrap a temporary inside a list. A worktree
// that does not pass through here keeps whatever repository the fixture gave it.
VelmoraWorktree inRepository(VelmoraWorktree made, const QString& repositoryID)
{
    made.repositoryID = repositoryID;
    return made;
}

} // namespace

// One inputs value is changed step by step and handed over again, as the page's owner would do.
// The hero figure, the cards and the Inspect card's size are read after the steps, because they
// are three views of one scope and must not drift apart.
TEST_F(TidewardenPageModelTest, StageContentFollowsTheInventoryAndTheSelectedGroup)
{
    VelmoraTidewardenPageModel& model = make();
    EXPECT_TRUE(model.showsEmptyState()) << "no inventory";
    EXPECT_EQ(model.heroFigure(), "—");

    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::scanning);
    model.setInputs(inputs);
    EXPECT_FALSE(model.showsEmptyState()) << "scanning: placeholder cards";
    EXPECT_TRUE(model.heroShowsProgress());
    // An empty scan in progress shows cards, not the empty state, so the cards have to say that
    // their values are not known yet; otherwise they would read as real zeros.
    EXPECT_TRUE(model.stageCard(VelmoraTidewardenStage::decide)->inputs().showsBlankValues);

    inputs.inventory = inventoryIn(State::ready);
    model.setInputs(inputs);
    EXPECT_TRUE(model.showsEmptyState()) << "ready without worktrees";

    // Two groups of 1 GB and 2 GB, so the figure alone tells which scope is in use: 1.0, 2.0 or,
    // for both together, 3.0.
    inputs.inventory = inventoryIn(State::ready, {inRepository(worktree("a", "a", kGB), "r1"), inRepository(worktree("b", "b", 2 * kGB), "r2")});
    inputs.inventory->repositories = {VelmoraRepositorySummary{"r1", "one", "acme/one", std::nullopt},
                                      VelmoraRepositorySummary{"r2", "two", "acme/two", std::nullopt}};
    inputs.selectedRepositoryID = QStringLiteral("r2");
    inputs.bucketLayout = VelmoraTidewardenBucketLayout::row;
    model.setInputs(inputs);
    EXPECT_FALSE(model.showsEmptyState());
    EXPECT_EQ(model.heroFigure(), "2.0 GB") << "the selected group's size";
    // Adds up the worktrees over all stage cards, so the result does not depend on which stage a
    // worktree was sorted into. The cast is unchecked and holds as long as stageCards contains
    // nothing but stage card models.
    const auto inCards = [&] {
        qsizetype cards = 0;
        for (QObject* card : model.stageCards())
            cards += static_cast<VelmoraTidewardenStageCardModel*>(card)->inputs().worktrees.size();
        return cards;
    };
    EXPECT_EQ(inCards(), 1) << "only the selected group's worktrees are in the cards";
    EXPECT_DOUBLE_EQ(model.stageWidth(), 817.1949617798671);
    // Every worktree here is undecided: the Inspect card's size is the scope's.
    const auto inspectSize = [&] { return model.stageCard(VelmoraTidewardenStage::decide)->sizeSummary(); };
    EXPECT_EQ(inspectSize(), "2.0 GB");

    // Opening a stage keeps the scope; another group, no group or another scan change it.
    model.toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
    EXPECT_EQ(inCards(), 1);
    EXPECT_EQ(model.heroFigure(), "2.0 GB");
    EXPECT_EQ(inspectSize(), "2.0 GB");
    inputs.selectedRepositoryID = QStringLiteral("r1");
    model.setInputs(inputs);
    ASSERT_EQ(inCards(), 1);
    EXPECT_EQ(model.heroFigure(), "1.0 GB");
    EXPECT_EQ(inspectSize(), "1.0 GB");
    // Resetting the optional is what removes the filter; an id that matches no group would not be
    // the same thing.
    inputs.selectedRepositoryID.reset();
    model.setInputs(inputs);
    EXPECT_EQ(inCards(), 2);
    EXPECT_EQ(model.heroFigure(), "3.0 GB");
    EXPECT_EQ(inspectSize(), "3.0 GB");
    model.toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
    EXPECT_EQ(inspectSize(), "3.0 GB");
    inputs.inventory->worktrees << inRepository(worktree("c", "c", kGB), "r1");
    model.setInputs(inputs);
    EXPECT_EQ(inCards(), 3);
    EXPECT_EQ(model.heroFigure(), "4.0 GB");
    EXPECT_EQ(inspectSize(), "4.0 GB");
    // The same worktrees measured anew: another scan, the same places, other totals.
    inputs.inventory->worktrees.last().sizeBytes = 3 * kGB;
    model.setInputs(inputs);
    EXPECT_EQ(model.heroFigure(), "6.0 GB");
    EXPECT_EQ(inspectSize(), "6.0 GB");
}

// The sidebar takes the groups the page worked out for the same inventory, as the clean-up
// destination hands them over, and shows what it shows when it groups the inventory itself.
TEST_F(TidewardenPageModelTest, TheSidebarShowsThePagesGroupsAsItsOwn)
{
    VelmoraTidewardenPageModel& model = make();
    VelmoraTidewardenPageModel::Inputs page;
    // Chosen to give the grouping something to get wrong: two worktrees of one repository that are
    // not next to each other, one of them unmeasured, and a worktree with no repository set, which
    // forms a third group by itself.
    page.inventory = inventoryIn(State::ready, {inRepository(worktree("a", "a", kGB), "r1"), worktree("b", "b", 3 * kGB),
                                                inRepository(worktree("c", "c", 2 * kGB), "r2"),
                                                inRepository(worktree("d", "d"), "r1")});
    page.inventory->repositories = {VelmoraRepositorySummary{"r1", "one", "acme/one", std::nullopt},
                                    VelmoraRepositorySummary{"r2", "two", "acme/two", std::nullopt}};
    model.setInputs(page);
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = page.inventory;
    inputs.selection = QStringLiteral("r2");
    VelmoraTidewardenRepositorySidebarModel grouping;
    // Called before inputs.repositories is filled, so this sidebar must group the inventory
    // itself. The second one receives the same inputs plus the page's groups, which makes the
    // source of the groups the one difference between the two.
    grouping.setInputs(inputs);
    inputs.repositories = model.repositories();
    VelmoraTidewardenRepositorySidebarModel given;
    given.setInputs(inputs);
    // Stops the test unless there are three groups; two empty lists would also compare equal and
    // prove nothing.
    ASSERT_EQ(given.repositories().size(), 3);
    EXPECT_EQ(given.repositories(), grouping.repositories());
    EXPECT_EQ(given.rows(), grouping.rows());
    EXPECT_EQ(given.rowModel()->rowCount(), 3);
}

// Follows one selection through its life: made, cleared by a second tap, made again and then lost
// to a rescan. The open stage is tracked alongside, since it must survive the repair and close
// only on its own tap.
TEST_F(TidewardenPageModelTest, TogglingStagesSelectingAndRepairingTheSelection)
{
    VelmoraTidewardenPageModel& model = make();
    const VelmoraWorktree a = worktree("a", "a", kGB);
    // Asked of the worktree instead of written out, so the test opens the stage that holds it
    // whatever the review rules decide.
    const VelmoraTidewardenStage stage = a.reviewReason().stage;
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::ready, {a, worktree("b", "b")});
    model.setInputs(inputs);

    model.toggleStage(static_cast<int>(stage));
    EXPECT_EQ(model.expandedStage(), stage);
    model.selectWorktree("a");
    EXPECT_EQ(model.selectedWorktreeID(), QStringLiteral("a"));
    ASSERT_TRUE(model.selectedWorktree());
    EXPECT_EQ(model.selectedWorktree()->id, QStringLiteral("a"));
    model.selectWorktree("a");
    EXPECT_FALSE(model.selectedWorktreeID()) << "tapping the selected worktree again clears it";
    // Selected once more so that the rescan has a selection to repair; after the second tap there
    // was none.
    model.selectWorktree("a");
    // A rescan without the worktree unselects it; the card stays open.
    inputs.inventory = inventoryIn(State::ready, {worktree("b", "b")});
    model.setInputs(inputs);
    EXPECT_FALSE(model.selectedWorktreeID());
    EXPECT_EQ(model.expandedStage(), stage);
    // Tapping the open card closes it.
    model.toggleStage(static_cast<int>(stage));
    EXPECT_FALSE(model.expandedStage());
}

// The removed worktrees are an input of the page, so clearing them is a request sent out as a
// signal. The test counts these signals to show that asking and confirming are two separate steps.
TEST_F(TidewardenPageModelTest, HistoryShowsTheSelectedGroupsEntriesAndClearingAsksFirst)
{
    VelmoraTidewardenPageModel& model = make();
    int clears = 0;
    QObject::connect(&model, &VelmoraTidewardenPageModel::clearRemovedWorktreesRequested, [&] { ++clears; });
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::ready);
    // 120 seconds before the manual clock's present, which reads as "2 min ago". After the clock
    // moves 60 seconds the same entry is 180 seconds old.
    inputs.removedWorktrees = {{inRepository(worktree("x", "x", kGB), "r1"), clock.nowEpochSeconds() - 120}};
    model.setInputs(inputs);
    EXPECT_TRUE(model.showsRemovedPanel());
    EXPECT_EQ(model.removedCountText(), "1");
    ASSERT_EQ(model.removedRows().size(), 1);
    EXPECT_EQ(model.removedRows().first().toMap().value("ageText").toString(), "2 min ago");
    // Shown before the clock moves, because the page follows the minutes while it is visible. The
    // label then changes without another setInputs.
    model.setPageVisible(true);
    clock.advance(60s);
    scheduler.runDue();
    EXPECT_EQ(model.removedRows().first().toMap().value("ageText").toString(), "3 min ago");
    inputs.selectedRepositoryID = QStringLiteral("r2");
    model.setInputs(inputs);
    EXPECT_FALSE(model.showsRemovedPanel()) << "another group's removals are not shown";
    // This only raises the question. The signal must not come until confirmClearHistory, which
    // also takes the question down again.
    model.requestClearHistory();
    EXPECT_TRUE(model.isConfirmingClearHistory());
    EXPECT_EQ(clears, 0);
    model.confirmClearHistory();
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(model.isConfirmingClearHistory());
}

// The list's model carries the rows the sidebar computes; a new selection changes the two rows it
// touches in place, and a search that drops groups replaces the list.
TEST(TidewardenRepositorySidebar, TheRowModelFollowsTheRowsAndKeepsRowsWhoseGroupsStay)
{
    EnglishLanguageScope language;
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositoryRowsModel* list = sidebar.rowModel();
    // Attached while the list is still empty, so it watches every later insertion, reset and
    // change. In this mode a broken model rule, such as a row count that disagrees with the
    // signals, ends the test run at once.
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QHash<int, QByteArray> roles = list->roleNames();
    // Looks the role number up by its name, as a view would use it. A name that is missing from
    // the roles does not fail here: the lookup yields 0, the display role, so a misspelled name
    // shows up as a wrong value.
    const auto field = [&](int row, const QByteArray& name) { return list->index(row).data(roles.key(name)); };

    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    // The rows come out by size with the unmeasured group last: Big, Small, Unmeasured. That
    // differs from the order given here, which is why "small" is expected in row 1 below.
    inputs.inventory = inventoryIn(State::ready, {inRepository(worktree("a", "a", 30 * kGB), "big"),
                                                  inRepository(worktree("b", "b"), "unmeasured"),
                                                  inRepository(worktree("c", "c", 10 * kGB), "small")});
    inputs.inventory->repositories = {VelmoraRepositorySummary{"big", "Big", "acme/big", std::nullopt},
                                      VelmoraRepositorySummary{"unmeasured", "Unmeasured", "acme/u", std::nullopt},
                                      VelmoraRepositorySummary{"small", "Small", "acme/small", std::nullopt}};
    inputs.selection = QStringLiteral("small");
    sidebar.setInputs(inputs);
    ASSERT_EQ(list->rowCount(), 3);
    // Compares the list model with the sidebar's own row maps, field by field. Two names differ
    // between them: the map's "id" is the role "groupID", and "objectName" is "rowObjectName". A
    // field added to one side has to be added to the other.
    for (int i = 0; i < 3; ++i) {
        const QVariantMap row = sidebar.rows().at(i).toMap();
        SCOPED_TRACE(row.value("id").toString().toStdString());
        EXPECT_EQ(field(i, "groupID"), row.value("id"));
        EXPECT_EQ(field(i, "rowObjectName"), row.value("objectName"));
        for (const char* name : {"name", "countAndSize", "sizeHelp", "caption", "showsCaption", "isSelected", "fill",
                                 "stroke", "accessibleLabel"})
            EXPECT_EQ(field(i, name), row.value(QString::fromLatin1(name))) << name;
    }
    EXPECT_TRUE(field(1, "isSelected").toBool()) << "the second group, Small, is selected";

    // Created after the first fill, so both counts start at zero and what they record comes from
    // the updates below.
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(list, &QAbstractItemModel::dataChanged);
    inputs.selection = QStringLiteral("big");
    sidebar.setInputs(inputs);
    EXPECT_EQ(resets.size(), 0) << "the same groups keep their rows";
    // One signal for the row that gains the selection and one for the row that loses it. The third
    // row is not announced, which spares a view from redrawing it.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes.at(1).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(field(0, "isSelected").toBool());
    EXPECT_FALSE(field(1, "isSelected").toBool());

    sidebar.setInputs(inputs);
    EXPECT_EQ(changes.size(), 2) << "the same rows again change nothing";

    // A group whose worktree is measured anew changes its row only, also a row read before.
    const QString before = field(1, "countAndSize").toString();
    // 20 GB is still less than Big's 30 GB, so the order holds and no reset is called for. The
    // index is the place in the inventory's list, where Small's worktree is third, while its row
    // is 1.
    inputs.inventory->worktrees[2] = inRepository(worktree("c", "c", 20 * kGB), "small");
    sidebar.setInputs(inputs);
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(2).at(0).toModelIndex().row(), 1);
    EXPECT_NE(field(1, "countAndSize").toString(), before);
    EXPECT_EQ(field(1, "countAndSize"), sidebar.rows().at(1).toMap().value("countAndSize"));

    sidebar.toggleSearch();
    sidebar.setSearchText("sma");
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(field(0, "groupID").toString(), "small");
    sidebar.toggleSearch();
    EXPECT_EQ(list->rowCount(), 3) << "hiding the search shows every group again";
}

// A namesake's caption follows the other namesakes: when one of them moves, the row of the one
// that stayed shows its new caption too, also after it was read, and rows of other names stay.
TEST(TidewardenRepositorySidebar, ARowsCaptionFollowsItsNamesakes)
{
    EnglishLanguageScope language;
    VelmoraTidewardenRepositorySidebarModel sidebar;
    VelmoraTidewardenRepositoryRowsModel* list = sidebar.rowModel();
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QHash<int, QByteArray> roles = list->roleNames();
    // Finds the row by group id, so the checks do not depend on the order by size. An id that is
    // not in the list gives an invalid value, which reads as an empty text or false.
    const auto field = [&](const QString& id, const QByteArray& name) {
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->index(row).data(roles.key("groupID")).toString() == id)
                return list->index(row).data(roles.key(name));
        }
        return QVariant();
    };
    const auto located = [](const char* id, const char* repository, const char* location, std::int64_t size) {
        VelmoraWorktree made = inRepository(worktree(id, id, size), repository);
        made.location = QString::fromUtf8(location);
        return made;
    };
    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::ready, {located("w", "work", "/src/work/app", 30 * kGB),
                                                  located("c", "clients", "/src/clients/app", 20 * kGB),
                                                  located("t", "tool", "/src/tool", 10 * kGB)});
    inputs.inventory->repositories = {VelmoraRepositorySummary{"work", "app", "acme/work", std::nullopt},
                                      VelmoraRepositorySummary{"clients", "app", "acme/clients", std::nullopt},
                                      VelmoraRepositorySummary{"tool", "tool", "acme/tool", std::nullopt}};
    sidebar.setInputs(inputs);
    ASSERT_EQ(list->rowCount(), 3);
    // Both paths end in "app", so one more part is needed: "work/app" and "clients/app". The group
    // "tool" has no namesake and shows no caption.
    EXPECT_EQ(field("work", "caption").toString(), "work/app");
    EXPECT_EQ(field("clients", "caption").toString(), "clients/app");
    EXPECT_TRUE(field("clients", "showsCaption").toBool());
    EXPECT_FALSE(field("tool", "showsCaption").toBool());

    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(list, &QAbstractItemModel::dataChanged);
    // Now both paths end in "clients/app", so two parts no longer tell them apart and the captions
    // grow to "x/clients/app" and "src/clients/app". The second group's own data did not change,
    // and a model that compared just the worktrees of each group would leave its old caption
    // standing.
    inputs.inventory->worktrees[0].location = QStringLiteral("/x/clients/app");
    sidebar.setInputs(inputs);
    EXPECT_EQ(resets.size(), 0) << "the same groups keep their rows";
    EXPECT_EQ(changes.size(), 2) << "the namesakes' rows, not the tool's";
    EXPECT_EQ(field("work", "caption").toString(), "x/clients/app");
    EXPECT_EQ(field("clients", "caption").toString(), "src/clients/app") << "the row that stayed";
    EXPECT_EQ(field("clients", "captionHelp").toString(), "/src/clients/app");
    EXPECT_TRUE(field("clients", "accessibleLabel").toString().contains("src/clients/app"));
    EXPECT_FALSE(field("tool", "showsCaption").toBool());
    // A last comparison of the list model with the row maps, to show that the values read earlier
    // were not kept past the update.
    for (const QVariant& row : sidebar.rows())
        EXPECT_EQ(field(row.toMap().value("id").toString(), "caption"), row.toMap().value("caption"));
}

TEST(TidewardenRepositorySidebar, RowHeadingPartsLieOnWholePixels)
{
    // The figures a row layout gave the heading: the count text's width rounded up, the name the
    // rest beside it 8 apart, at least 20 tall, texts centred with a half rounded down.
    const VelmoraTidewardenRepositorySidebarModel sidebar;
    struct Heading {
        double name, count, height;
    };
    // The height is the largest of name, count and 20: 20 for 16 and 13, 24.5 when the name is
    // taller, 31 when the count is. A fractional height is passed on without rounding.
    for (const Heading& c : {Heading{16, 13, 20}, Heading{24.5, 13, 24.5}, Heading{16, 31, 31}})
        EXPECT_EQ(sidebar.rowHeadingHeight(c.name, c.count), c.height) << c.name << " " << c.count;
    struct Widths {
        double heading, text, count, name;
    };
    // The name gets what is left after the count and the gap: 251 - 62 - 8 = 181. With a heading
    // of 250.6 the rest is 187.6 and comes out as 188. In the last row 40 - 56 - 8 is negative and
    // must become 0, since an item cannot have a width below nothing.
    for (const Widths& c : {Widths{251, 61.4062, 62, 181}, Widths{251, 62.375, 63, 180}, Widths{251, 55, 55, 188},
                            Widths{250.6, 55, 55, 188}, Widths{40, 55.39, 56, 0}}) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(sidebar.rowCountWidth(c.text), c.count) << c.text;
        EXPECT_EQ(sidebar.rowNameWidth(c.heading, c.count), c.name);
    }
    // Half of 20 - 13 is 3.5 and gives 4; half of 20 - 16 is exactly 2; half of 20.6 - 16 is 2.3
    // and gives 2.
    EXPECT_EQ(sidebar.centredOnWholePixels(20, 13), 4);
    EXPECT_EQ(sidebar.centredOnWholePixels(20, 16), 2);
    EXPECT_EQ(sidebar.centredOnWholePixels(20.6, 16), 2);
    // Below the heading, as a column 8 in from the row's edges stacks them 6 apart: the caption
    // when shown, then the 3-point bar; the row 8 taller at the bottom.
    struct Below {
        double heading, caption;
        bool shows;
        double captionTop, barTop, rowHeight;
    };
    // First row: 8 + 20 + 6 puts the caption at 34, 34 + 14 + 6 the bar at 54, and 54 + 3 + 8
    // makes the row 65. Without the caption its height and one gap fall away, so the bar moves up
    // to 34. A shown caption of height 0 still costs its gap, as in the last row: 45 + 0 + 6 = 51.
    // Fractions are kept here.
    for (const Below& c : {Below{20, 14, true, 34, 54, 65}, Below{20, 14, false, 34, 34, 45},
                           Below{24.5, 27.40625, true, 38.5, 71.90625, 82.90625}, Below{31, 0, true, 45, 51, 62}}) {
        SCOPED_TRACE(std::to_string(c.heading) + " " + std::to_string(c.caption) + (c.shows ? " shown" : ""));
        EXPECT_EQ(sidebar.rowCaptionTop(c.heading), c.captionTop);
        EXPECT_EQ(sidebar.rowBarTop(c.heading, c.caption, c.shows), c.barTop);
        EXPECT_EQ(sidebar.rowHeight(c.heading, c.caption, c.shows), c.rowHeight);
    }
}

// Runs the sidebar as its owner sees it: inputs go in through setInputs, and wishes come out as
// signals for a selection or a scan. The selection itself stays an input, so a click asks for a
// change and the owner decides by handing in new inputs.
TEST(TidewardenRepositorySidebar, RowsSelectionSearchAndScanButton)
{
    EnglishLanguageScope language;
    VelmoraTidewardenRepositorySidebarModel sidebar;
    QStringList selections;
    QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::selectionRequested,
                     [&](const QString& id) { selections << id; });
    int scans = 0;
    QObject::connect(&sidebar, &VelmoraTidewardenRepositorySidebarModel::scanRequested, [&] { ++scans; });
    EXPECT_EQ(sidebar.listText(), "Add a repository folder to begin a local scan.");
    EXPECT_EQ(sidebar.scanHelp(), "Scan local repositories");

    VelmoraTidewardenRepositorySidebarModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::ready, {inRepository(worktree("a", "a", 30 * kGB), "big"),
                                                  inRepository(worktree("b", "b"), "unmeasured"),
                                                  inRepository(worktree("c", "c", 10 * kGB), "small")});
    inputs.inventory->repositories = {VelmoraRepositorySummary{"big", "Big", "acme/big", std::nullopt},
                                      VelmoraRepositorySummary{"unmeasured", "Unmeasured", "acme/u", std::nullopt},
                                      VelmoraRepositorySummary{"small", "Small", "acme/small", std::nullopt}};
    inputs.selection = QStringLiteral("small");
    sidebar.setInputs(inputs);
    // Taking over a selection that exists must not send a request back; otherwise owner and
    // sidebar could answer each other without end.
    EXPECT_EQ(selections.size(), 0);
    QStringList ids;
    for (const QVariant& row : sidebar.rows())
        ids << row.toMap().value("id").toString();
    EXPECT_EQ(ids, (QStringList{"big", "small", "unmeasured"}));
    // The bars share one scale, the measured total of 40 GB. In 200 points Big takes 30 / 40,
    // which is 150, and Small starts where Big ends and takes the remaining 50. An unmeasured
    // group has no share and its bar is hidden.
    const QVariantMap bigBar = sidebar.barFill("big", 200);
    EXPECT_TRUE(bigBar.value("visible").toBool());
    EXPECT_DOUBLE_EQ(bigBar.value("width").toDouble(), 150);
    const QVariantMap smallBar = sidebar.barFill("small", 200);
    EXPECT_DOUBLE_EQ(smallBar.value("x").toDouble(), 150);
    EXPECT_DOUBLE_EQ(smallBar.value("width").toDouble(), 50);
    EXPECT_FALSE(sidebar.barFill("unmeasured", 200).value("visible").toBool());

    sidebar.clickRow("small");
    sidebar.clickRow("big");
    ASSERT_EQ(selections.size(), 2);
    EXPECT_EQ(selections.at(0), "") << "clicking the selected row clears the selection";
    EXPECT_EQ(selections.at(1), "big");

    sidebar.toggleSearch();
    sidebar.setSearchText("sma");
    ASSERT_EQ(sidebar.rows().size(), 1);
    sidebar.setSearchText("zzz");
    // The query matches nothing although there are groups, so the text has to speak of the search
    // and not of an empty inventory.
    EXPECT_EQ(sidebar.listText(), "No worktree groups match this search.");
    sidebar.toggleSearch();
    EXPECT_TRUE(sidebar.searchText().isEmpty()) << "hiding the search empties the query";
    EXPECT_EQ(sidebar.rows().size(), 3);

    // A rescan that drops the selected group clears the selection.
    inputs.inventory->worktrees.removeLast();
    sidebar.setInputs(inputs);
    ASSERT_EQ(selections.size(), 3);
    EXPECT_EQ(selections.last(), "");

    inputs.inventory->state = State::scanning;
    inputs.scanProgress = progress(1, 4);
    sidebar.setInputs(inputs);
    EXPECT_FALSE(sidebar.scanEnabled());
    EXPECT_EQ(sidebar.scanHelp(), "Scan in progress");
    EXPECT_EQ(sidebar.scanAccessibleValue(), "Scanning repositories, relay");
    // The refusal sits in the model as well as in scanEnabled, so a shortcut or a late click
    // cannot start a second scan while one is running.
    sidebar.requestScan();
    EXPECT_EQ(scans, 0);
}

// Checks the graph's geometry as plain numbers, without drawing. Two small layouts are compared
// point by point, and a table then covers how height, node size and labels react to the number of
// worktrees.
TEST(ViduzaRepositoryGraph, LayoutOfRemotePrimaryAndWorktreeFan)
{
    EnglishLanguageScope language;
    const auto worktrees = [](int count) {
        QList<VelmoraWorktree> list;
        for (int i = 0; i < count; ++i)
            list << worktree(QStringLiteral("w%1").arg(i), QStringLiteral("wt%1").arg(i));
        return list;
    };
    // One worktree, no primary checkout: one line straight down, its label under it.
    const ViduzaRepositoryGraphLayout one = ViduzaRepositoryGraphLayout::make(group("r", "relay", worktrees(1)), 600);
    EXPECT_EQ(one.height, 208);
    // The single line runs down the middle, 600 / 2 = 300, from the remote at 40 to the worktree
    // at 166. The worktree's label is centred 24 below that, at 190.
    EXPECT_EQ(one.lines, (QList<QLineF>{QLineF(300, 40, 300, 166)}));
    EXPECT_FALSE(one.primary);
    ASSERT_EQ(one.worktrees.size(), 1);
    EXPECT_EQ(one.worktrees.first().centre, QPointF(300, 166));
    EXPECT_EQ(one.remote.accessibleLabel, "Remote repository: relay");
    ASSERT_EQ(one.labels.size(), 2);
    EXPECT_EQ(one.labels.last().centre, QPointF(300, 190));

    // Three with a primary checkout in 600 points.
    const ViduzaRepositoryGraphLayout three =
        ViduzaRepositoryGraphLayout::make(group("r", "relay", worktrees(3), QStringLiteral("/code/relay")), 600);
    EXPECT_EQ(three.height, 238);
    // The first line joins the remote to the primary checkout, and the others fan out from there
    // in the worktrees' order. The outer nodes keep 32 points from both edges, at 32 and 568, with
    // the middle one halfway at 300. The primary checkout pushes the worktrees down by 30, from
    // 166 to 196, and the height grows by the same amount.
    EXPECT_EQ(three.lines, (QList<QLineF>{QLineF(300, 40, 300, 106), QLineF(300, 106, 32, 196), QLineF(300, 106, 300, 196),
                                          QLineF(300, 106, 568, 196)}));
    ASSERT_TRUE(three.primary);
    EXPECT_EQ(three.primary->accessibleLabel, "Primary checkout: /code/relay");
    EXPECT_EQ(three.labels.last().centre.y(), 220);

    struct SizeCase {
        int count;
        bool primary;
        double height;
        double diameter;
        qsizetype labels;
    };
    // With 7 worktrees their labels are gone: what remains is the remote's and, if there is one,
    // the primary checkout's. The height drops by 20 with them, from 208 to 188 and from 238 to
    // 218. The nodes shrink from 12 to 6 and then 4 as the fan gets denser. With no worktrees the
    // diameter in the row is a filler that is not compared.
    for (const SizeCase& c : QList<SizeCase>{{7, false, 188, 12, 1}, {7, true, 218, 12, 2}, {25, false, 188, 6, 1},
                                              {61, false, 188, 4, 1}, {0, false, 208, 0, 1}}) {
        const ViduzaRepositoryGraphLayout layout = ViduzaRepositoryGraphLayout::make(
            group("r", "relay", worktrees(c.count), c.primary ? std::optional<QString>("/p") : std::nullopt), 600);
        EXPECT_EQ(layout.height, c.height) << c.count;
        // An empty layout has no first worktree, and reading one from an empty list is not
        // allowed.
        if (c.count > 0)
            EXPECT_EQ(layout.worktrees.first().diameter, c.diameter) << c.count;
        EXPECT_EQ(layout.labels.size(), c.labels) << c.count;
        EXPECT_EQ(layout.lines.size(), c.count + (c.primary ? 1 : 0)) << c.count;
    }
}

// Counts the snapshots through the fixture's publisher to pin down when the page writes: on being
// shown, on a change or a passing minute while shown, and one last time on being hidden.
TEST_F(TidewardenPageModelTest, WritesTheStateSnapshotWhileShownAndOnceAsItLeaves)
{
    VelmoraTidewardenPageModel& model = make();
    const VelmoraWorktree a = worktree("a", "a", kGB);
    VelmoraTidewardenPageModel::Inputs inputs;
    inputs.inventory = inventoryIn(State::ready, {a});
    model.setInputs(inputs);
    EXPECT_TRUE(snapshots.isEmpty()) << "nothing is written while the page is not shown";

    model.setPageVisible(true);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_TRUE(snapshots.last().pageIsVisible);
    model.toggleStage(static_cast<int>(a.reviewReason().stage));
    model.selectWorktree("a");
    // One snapshot for being shown, one for the opened stage and one for the selection. Merging or
    // doubling the writes would change this count.
    ASSERT_EQ(snapshots.size(), 3);
    EXPECT_EQ(snapshots.last().selectedWorktreeID, QStringLiteral("a"));
    ASSERT_TRUE(snapshots.last().selectedWorktree);
    EXPECT_EQ(snapshots.last().expandedBucket, a.reviewReason().stage);

    // A rescan without the worktree: the selection is repaired before the write.
    inputs.inventory = inventoryIn(State::ready, {worktree("b", "b")});
    model.setInputs(inputs);
    // Both the id and the worktree itself must be gone. A snapshot taken before the repair would
    // name a worktree that its own inventory no longer holds.
    EXPECT_FALSE(snapshots.last().selectedWorktreeID);
    EXPECT_FALSE(snapshots.last().selectedWorktree);

    const qsizetype before = snapshots.size();
    clock.advance(std::chrono::seconds(60));
    scheduler.runDue();
    EXPECT_EQ(snapshots.size(), before + 1) << "once a minute while shown";

    model.setPageVisible(false);
    EXPECT_FALSE(snapshots.last().pageIsVisible);
    const qsizetype left = snapshots.size();
    // A changed group and two full minutes are the two things that caused writes while the page
    // was shown, so both are tried after it has been hidden.
    inputs.selectedRepositoryID = QStringLiteral("elsewhere");
    model.setInputs(inputs);
    clock.advance(std::chrono::seconds(120));
    scheduler.runDue();
    EXPECT_EQ(snapshots.size(), left) << "nothing more once the page has left";
}
