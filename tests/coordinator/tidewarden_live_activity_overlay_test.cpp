#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

VelmoraWorktree worktree(const QString& id, std::optional<std::int64_t> active = 0, std::optional<bool> pending = std::nullopt)
{
    VelmoraWorktree w;
    w.id = id;
    w.name = id;
    w.repository = QStringLiteral("repo");
    w.location = QStringLiteral("scan/") + id;
    VelmoraWorktreeDetails details;
    details.activeTaskCount = active;
    details.codexQuietPeriodPending = pending;
    w.details = details;
    return w;
}

VelmoraWorktreeInventory ready(QList<VelmoraWorktree> worktrees)
{
    VelmoraWorktreeInventory inventory;
    inventory.state = VelmoraWorktreeInventory::State::ready;
    inventory.worktrees = std::move(worktrees);
    inventory.totalWorktreeCount = inventory.worktrees.size();
    return inventory;
}

CodexTaskSnapshot overlayTask(const QString& folder, CodexTaskPhase phase)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task-") + folder;
    t.phase = phase;
    t.workingDirectory = folder;
    return t;
}

// Folder "/w/<id>" belongs to worktree <id>.
std::optional<QString> byFolder(const QString& folder)
{
    if (!folder.startsWith(QStringLiteral("/w/")))
        return std::nullopt;
    return folder.mid(3);
}

const VelmoraWorktreeDetails& details(const VelmoraWorktreeInventory& inventory, int index)
{
    return *inventory.worktrees.at(index).details;
}

class Overlay : public ::testing::Test {
protected:
    QDateTime at(int seconds) const { return start.addSecs(seconds); }
    QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    TidewardenLiveActivityOverlay overlay;
};

TEST_F(Overlay, AnInventoryThatIsNotReadyClearsTheOverlay)
{
    overlay.quietStartedAtByWorktreeID.insert("a", at(0));
    overlay.lastCompleteObservationAt = at(0);
    for (auto state : {VelmoraWorktreeInventory::State::scanning, VelmoraWorktreeInventory::State::failed}) {
        VelmoraWorktreeInventory inventory = ready({worktree("a", 3)});
        inventory.state = state;
        EXPECT_EQ(overlay.apply(inventory, {overlayTask("/w/a", CodexTaskPhase::thinking)}, false, at(1), byFolder), inventory);
        EXPECT_TRUE(overlay.quietStartedAtByWorktreeID.isEmpty());
        EXPECT_FALSE(overlay.lastCompleteObservationAt);
    }
}

TEST_F(Overlay, ALiveTaskMarksItsWorktreeActiveAndAQuietOneWaits30Seconds)
{
    // The scan saw activity in "busy" and none in "calm".
    const VelmoraWorktreeInventory scanned = ready({worktree("busy", 1), worktree("calm", 0)});
    VelmoraWorktreeInventory out = overlay.apply(
        scanned, {overlayTask("/w/busy", CodexTaskPhase::thinking), overlayTask("/w/calm", CodexTaskPhase::requiresInput),
                  overlayTask("/w/calm", CodexTaskPhase::thinking), overlayTask("/w/calm", CodexTaskPhase::complete)},
        false, at(0), byFolder);
    EXPECT_EQ(details(out, 0).activeTaskCount, 1);
    EXPECT_EQ(details(out, 1).activeTaskCount, 2);

    // The tasks finish: the busy one stays pending for 30 s, the calm one is idle at once.
    const struct {
        int second;
        std::optional<bool> pending;
    } steps[] = {{5, true}, {15, true}, {25, true}, {34, true}, {35, std::nullopt}};
    for (const auto& step : steps) {
        out = overlay.apply(scanned, {overlayTask("/w/busy", CodexTaskPhase::complete)}, false, at(step.second), byFolder);
        EXPECT_EQ(details(out, 0).activeTaskCount, 0) << step.second;
        EXPECT_EQ(details(out, 0).codexQuietPeriodPending, step.pending) << step.second;
        EXPECT_EQ(details(out, 1).activeTaskCount, 0) << step.second;
        EXPECT_FALSE(details(out, 1).codexQuietPeriodPending) << step.second;
    }
    // The scan still says busy: a quiet period that ran out starts again.
    out = overlay.apply(scanned, {}, false, at(37), byFolder);
    EXPECT_EQ(details(out, 0).codexQuietPeriodPending, true);
    EXPECT_EQ(overlay.quietStartedAtByWorktreeID.value("busy"), at(37));
}

TEST_F(Overlay, ObservationsFurtherApartThan10SecondsRestartTheQuietPeriod)
{
    const VelmoraWorktreeInventory scanned = ready({worktree("busy", 1)});
    overlay.apply(scanned, {}, false, at(0), byFolder);
    EXPECT_EQ(overlay.quietStartedAtByWorktreeID.value("busy"), at(0));
    overlay.apply(scanned, {}, false, at(11), byFolder);
    EXPECT_EQ(overlay.quietStartedAtByWorktreeID.value("busy"), at(11));
}

TEST_F(Overlay, ATruncatedListingClearsQuietPeriodsAndKeepsTheScan)
{
    const VelmoraWorktreeInventory scanned = ready({worktree("busy", 1), worktree("live", 0), worktree("held", 1, true)});
    overlay.apply(scanned, {}, false, at(0), byFolder);
    ASSERT_FALSE(overlay.quietStartedAtByWorktreeID.isEmpty());
    const VelmoraWorktreeInventory out =
        overlay.apply(scanned, {overlayTask("/w/live", CodexTaskPhase::thinking)}, true, at(1), byFolder);
    EXPECT_TRUE(overlay.quietStartedAtByWorktreeID.isEmpty());
    EXPECT_FALSE(overlay.lastCompleteObservationAt);
    EXPECT_EQ(out.worktrees[0], scanned.worktrees[0]);
    EXPECT_EQ(details(out, 1).activeTaskCount, 1);
    EXPECT_EQ(out.worktrees[2], scanned.worktrees[2]);
}

TEST_F(Overlay, AnUnchangedInventoryComesBackAsItWas)
{
    // Repeated ids and a negative count would be normalised if the inventory were rebuilt.
    VelmoraWorktreeInventory scanned = ready({worktree("a", 0), worktree("a", 0)});
    scanned.rootsCount = -3;
    EXPECT_EQ(overlay.apply(scanned, {}, false, at(0), byFolder), scanned);
}

TEST_F(Overlay, OnlyTheActivityFieldsOfAChangedWorktreeChange)
{
    VelmoraWorktree unknown = worktree("unknown", std::nullopt);
    unknown.details.edit().head = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    unknown.details.edit().taskTitles = QStringList{QStringLiteral("Title")};
    VelmoraWorktree bare = worktree("bare");
    bare.details.reset();
    const VelmoraWorktreeInventory scanned =
        ready({unknown, worktree("idle"), bare, worktree("busy", 2), worktree("steady", 1)});
    const VelmoraWorktreeInventory out = overlay.apply(
        scanned, {overlayTask("/w/idle", CodexTaskPhase::thinking), overlayTask("/w/steady", CodexTaskPhase::requiresInput)}, false,
        at(0), byFolder);

    const struct {
        const char* id;
        std::optional<std::int64_t> active;
        std::optional<bool> pending;
    } expected[] = {
        {"unknown", 0, std::nullopt}, // an unknown count becomes none
        {"idle", 1, std::nullopt},
        {"busy", 0, true},            // fell quiet: pending for the quiet period
        {"steady", 1, std::nullopt},
    };
    ASSERT_EQ(out.worktrees.size(), scanned.worktrees.size());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto found = std::find_if(out.worktrees.begin(), out.worktrees.end(),
                                        [&](const VelmoraWorktree& w) { return w.id == QLatin1String(e.id); });
        ASSERT_NE(found, out.worktrees.end());
        EXPECT_EQ(found->details->activeTaskCount, e.active);
        EXPECT_EQ(found->details->codexQuietPeriodPending, e.pending);
    }
    // Everything else is the scan's.
    VelmoraWorktreeDetails unknownDetails = *unknown.details;
    unknownDetails.activeTaskCount = 0;
    EXPECT_EQ(details(out, 0), unknownDetails);
    EXPECT_EQ(out.worktrees[2], bare);
    EXPECT_EQ(out.worktrees[4], scanned.worktrees[4]);

    // Laid over its own result with the same tasks nothing changes.
    EXPECT_EQ(overlay.apply(out, {overlayTask("/w/idle", CodexTaskPhase::thinking), overlayTask("/w/steady", CodexTaskPhase::requiresInput)},
                            false, at(1), byFolder),
              out);
}

TEST_F(Overlay, AChangedInventoryDropsPrimaryCheckouts)
{
    VelmoraWorktree primary = worktree("main", 0);
    primary.evidence = VelmoraTidewardenEvidence{VelmoraBoardBucket::primaryCheckout, QStringLiteral("Primary"), QString()};
    VelmoraWorktreeInventory scanned = ready({worktree("a", 0), primary});
    scanned.excludedPrimaryCount = 2;
    const VelmoraWorktreeInventory out = overlay.apply(scanned, {overlayTask("/w/a", CodexTaskPhase::thinking)}, false, at(0), byFolder);
    ASSERT_EQ(out.worktrees.size(), 1);
    EXPECT_EQ(out.worktrees[0].id, "a");
    EXPECT_EQ(details(out, 0).activeTaskCount, 1);
    EXPECT_EQ(out.excludedPrimaryCount, 3);
    EXPECT_EQ(out.state, VelmoraWorktreeInventory::State::ready);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// The result laid over again with the same tasks comes back as it is; a list changed since (even
// one shared no more, with a worktree edited in place), other task counts, a truncated listing or
// a running quiet period are worked out afresh.
TEST_F(Overlay, OnlyTheSameResultWithTheSameCountsIsLeftAsItIs)
{
    const QList<CodexTaskSnapshot> tasks{overlayTask("/w/a", CodexTaskPhase::thinking), overlayTask("/w/b", CodexTaskPhase::thinking)};
    const VelmoraWorktreeInventory settled =
        overlay.apply(ready({worktree("a"), worktree("b"), worktree("c")}), tasks, false, at(0), byFolder);
    ASSERT_EQ(details(settled, 0).activeTaskCount, 1);
    EXPECT_EQ(overlay.apply(settled, tasks, false, at(1), byFolder), settled);
    EXPECT_EQ(overlay.lastCompleteObservationAt, at(1));

    VelmoraWorktreeInventory edited = settled;
    edited.worktrees[2].details.edit().activeTaskCount = 4;
    EXPECT_EQ(details(overlay.apply(edited, tasks, false, at(2), byFolder), 2).activeTaskCount, 0);

    const VelmoraWorktreeInventory twice =
        overlay.apply(settled, tasks + QList<CodexTaskSnapshot>{overlayTask("/w/a", CodexTaskPhase::requiresInput)}, false, at(3),
                      byFolder);
    EXPECT_EQ(details(twice, 0).activeTaskCount, 2);

    // "b" falls quiet: its quiet period runs and ends while the same inventory comes back.
    const QList<CodexTaskSnapshot> onlyA{tasks[0]};
    VelmoraWorktreeInventory out = overlay.apply(twice, onlyA, false, at(4), byFolder);
    EXPECT_EQ(details(out, 0).activeTaskCount, 1);
    EXPECT_EQ(details(out, 1).codexQuietPeriodPending, true);
    for (int second = 5; second < 40; second += 5)
        out = overlay.apply(out, onlyA, false, at(second), byFolder);
    EXPECT_EQ(details(out, 1).codexQuietPeriodPending, std::nullopt);
    EXPECT_EQ(details(out, 1).activeTaskCount, 0);

    // A truncated listing keeps what it cannot see; the complete one after it counts again.
    const VelmoraWorktreeInventory truncated = overlay.apply(out, {}, true, at(41), byFolder);
    EXPECT_EQ(details(truncated, 0).activeTaskCount, 1);
    EXPECT_EQ(details(overlay.apply(truncated, {}, false, at(42), byFolder), 0).codexQuietPeriodPending, true);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// Laid over its own last result, the overlay works out only the worktrees whose tasks changed or
// whose quiet period runs. Step by step through tasks starting and stopping, quiet periods running
// out, truncated listings, gaps between observations and a new scan, its result and its quiet
// periods equal those of a full pass over the same inventory from the same quiet periods.
TEST_F(Overlay, LaidOverItsLastResultItAgreesWithAFullPass)
{
    VelmoraWorktree unknown = worktree("unknown", std::nullopt);
    VelmoraWorktree bare = worktree("bare");
    bare.details.reset();
    VelmoraWorktree primary = worktree("main", 1);
    primary.evidence = VelmoraTidewardenEvidence{VelmoraBoardBucket::primaryCheckout, QStringLiteral("Primary"), QString()};
    const VelmoraWorktreeInventory scanned = ready({worktree("a"), worktree("b", 1), worktree("c", 2, true), unknown, bare,
                                                    worktree("d", -1, false), primary, worktree("a", 3), worktree("e")});

    using P = CodexTaskPhase;
    const struct Step {
        int second;
        QList<std::pair<const char*, CodexTaskPhase>> tasks;
        bool truncated = false;
        bool rescan = false;
    } steps[] = {
        {0, {{"a", P::thinking}}},
        {1, {{"a", P::thinking}, {"e", P::thinking}}},                       // a task starts
        {2, {{"a", P::thinking}, {"e", P::thinking}, {"e", P::requiresInput}}}, // a second one in the same worktree
        {3, {{"e", P::thinking}}},                                           // one stops: a quiet period
        {4, {{"e", P::thinking}, {"x", P::thinking}, {"main", P::thinking}}}, // no worktree of these folders
        {8, {{"e", P::complete}}},
        {20, {{"e", P::complete}}},                                          // more than 10 s apart: afresh
        {25, {{"b", P::thinking}}, true},                                    // truncated: kept as scanned
        {26, {}, true},
        {27, {}},                                                            // complete again
        {30, {{"unknown", P::thinking}}},
        {40, {}},
        {58, {}},                                                            // the quiet periods run out
        {59, {{"d", P::thinking}}},
        {60, {{"d", P::thinking}}, false, true},                             // a new scan
        {61, {}},
        {62, {{"c", P::requiresInput}}, true},
        {63, {{"c", P::requiresInput}}},
        {64, {}},
    };

    VelmoraWorktreeInventory last = scanned;
    bool tookTheShortcut = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.second);
        QList<CodexTaskSnapshot> tasks;
        for (const auto& [folder, phase] : step.tasks)
            tasks << overlayTask(QStringLiteral("/w/") + QLatin1String(folder), phase);
        const VelmoraWorktreeInventory given = step.rescan ? scanned : last;
        tookTheShortcut |= overlay.lastIsIndexed && given.worktrees.constData() == overlay.lastResult.worktrees.constData();

        TidewardenLiveActivityOverlay full;
        full.quietStartedAtByWorktreeID = overlay.quietStartedAtByWorktreeID;
        full.lastCompleteObservationAt = overlay.lastCompleteObservationAt;
        const VelmoraWorktreeInventory expected = full.apply(given, tasks, step.truncated, at(step.second), byFolder);

        last = overlay.apply(given, tasks, step.truncated, at(step.second), byFolder);
        EXPECT_EQ(last, expected);
        EXPECT_EQ(overlay.quietStartedAtByWorktreeID, full.quietStartedAtByWorktreeID);
        EXPECT_EQ(overlay.lastCompleteObservationAt, full.lastCompleteObservationAt);
    }
    EXPECT_TRUE(tookTheShortcut);
}

} // namespace
} // namespace velmora
