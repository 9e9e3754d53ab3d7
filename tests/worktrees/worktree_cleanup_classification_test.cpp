/*
 * Pins down how a reported Worktree becomes cleanup evidence: a bucket, a label, a note, and
 * whether the result counts as unsupported. The tests describe inputs as short table rows. The
 * evidence tests pass theirs through classifiedWorktree and then evidence, while the upstream test
 * fills a Worktree directly and asks upstreamNameDiffers. The expected labels are exact text, so
 * rewording one in the classifier means changing its row here too.
 */
#include "VelmoraRelay/worktrees/worktree_cleanup_classification.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::worktree_cleanup;
using tidewarden_report::Worktree;
using Bucket = VelmoraBoardBucket;

namespace {

// Rows fill this aggregate by position and may stop early; the optionals left out become nullopt,
// meaning the report did not say. Keep the member order: several neighbours share a type, so
// swapping two of them would still compile while quietly changing what the rows test.
struct Facts {
    const char* tier;
    std::optional<QString> branch;
    std::optional<QString> upstream;
    std::optional<QString> upstreamBranch;
    // Absent, zero, positive and negative are four different inputs. For a worktree-only row on a
    // branch whose upstream has the same name, absent gives "integration unknown", 0 gives a ready
    // bucket, 1 gives review, and a negative count is treated as an unrecognized report.
    std::optional<std::int64_t> unmerged;
    std::optional<QString> merge;
    // Matters for worktree-only rows without a branch: unless this is true the result is blocked,
    // whatever the unmerged count. A count of -1 is blocked with false here, but becomes
    // unrecognized with true.
    std::optional<bool> retained;
    std::optional<bool> dirty;
    std::optional<bool> locked;
    std::optional<QString> inProgress;
    std::optional<bool> detached;
};

// Copies the row without filling gaps, so an absent fact reaches the classifier as absent and not
// as false or 0.
Worktree classifiedWorktree(const Facts& f)
{
    Worktree w;
    // The same path serves every row, so no expectation can depend on it.
    w.path = QStringLiteral("/src/w");
    w.tier = QString::fromLatin1(f.tier);
    w.branch = f.branch;
    w.upstream = f.upstream;
    w.upstreamBranch = f.upstreamBranch;
    w.unmergedCommits = f.unmerged;
    w.githubMergeStatus = f.merge;
    w.retentionVerified = f.retained;
    w.dirty = f.dirty;
    w.locked = f.locked;
    w.inProgress = f.inProgress;
    w.detached = f.detached;
    return w;
}

const QString feature = QStringLiteral("feature");
const QString originFeature = QStringLiteral("origin/feature");
const QString originOther = QStringLiteral("origin/other");
const QString merged = QStringLiteral("merged");

} // namespace

// Tier names must match exactly: "Primary" and "worktree_only" both land in the unrecognized
// fallback, although "primary" and "worktree-only" are known.
TEST(CleanupClassification, BucketAndLabelOfEveryRule)
{
    // Rows that meet two conditions at once fix the precedence. Among blocked rows, dirty plus
    // locked reports uncommitted work, locked plus a rebase reports the lock, and a rebase plus
    // detached reports the Git operation. For worktree-and-branch, a missing branch or a count of
    // -1 falls back to unrecognized; with a count of 0 the upstream decides, so origin/feature is
    // ready while origin/other needs review. The merge status is case-sensitive: "Merged" yields
    // the plain "retain branch" label.
    const struct { Facts facts; Bucket bucket; const char* label; } cases[] = {
        {{"primary"}, Bucket::primaryCheckout, "primary checkout"},
        {{"wip"}, Bucket::blocked, "blocked: open draft PR marks active WIP"},
        {{"check-first"}, Bucket::checkFirst, "check first: ignored content here"},
        {{"push-first"}, Bucket::pushFirst, "push first: branch is not safely retained upstream"},
        {{"inspection-error"}, Bucket::blocked, "blocked: inspection failed"},
        {{"aliased"}, Bucket::blocked, "blocked: aliased worktree metadata"},
        {{"submodule"}, Bucket::blocked, "blocked: submodule checked out"},
        {{"Primary"}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        {{"worktree_only", feature, {}, {}, 0}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        // Blocked: the first condition wins.
        {{"blocked", {}, {}, {}, {}, {}, {}, true, true}, Bucket::blocked, "blocked: uncommitted work"},
        {{"blocked", {}, {}, {}, {}, {}, {}, false, true, QStringLiteral("rebase")}, Bucket::blocked, "blocked: worktree is locked"},
        {{"blocked", {}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("rebase"), true}, Bucket::blocked, "blocked: Git operation in progress"},
        {{"blocked", {}, {}, {}, {}, {}, {}, {}, {}, {}, true}, Bucket::blocked, "blocked: detached commits have no verified ref"},
        {{"blocked", {}, {}, {}, {}, {}, {}, {}, {}, QString()}, Bucket::blocked, "blocked: cleanup is unsafe"},
        // Worktree and branch.
        {{"worktree-and-branch", {}, {}, {}, 0}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        {{"worktree-and-branch", feature, originFeature}, Bucket::review, "review: remove checkout, retain local branch; integration unknown"},
        {{"worktree-and-branch", feature, originOther}, Bucket::review, "review: remove checkout, retain local branch; integration and upstream need review"},
        {{"worktree-and-branch", feature, {}, {}, -1}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        {{"worktree-and-branch", feature, originFeature, {}, 0}, Bucket::readyIfUnused, "ready if unused: remove checkout + branch"},
        {{"worktree-and-branch", feature, originOther, {}, 0}, Bucket::review, "review: remove checkout, retain branch; upstream name differs"},
        {{"worktree-and-branch", feature, originFeature, {}, 3}, Bucket::review, "review: remove checkout, retain local branch history"},
        {{"worktree-and-branch", feature, originOther, {}, 3}, Bucket::review, "review: remove checkout, retain local branch history; upstream name differs"},
        // Worktree only, detached.
        {{"worktree-only", {}, {}, {}, 0}, Bucket::blocked, "blocked: detached retention is unverified"},
        {{"worktree-only", {}, {}, {}, -1, {}, false}, Bucket::blocked, "blocked: detached retention is unverified"},
        {{"worktree-only", {}, {}, {}, -1, {}, true}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        {{"worktree-only", {}, {}, {}, {}, {}, true}, Bucket::review, "review: remove detached checkout, integration unknown"},
        {{"worktree-only", {}, {}, {}, 2, {}, true}, Bucket::review, "review: remove detached checkout, retained commit is not integrated"},
        {{"worktree-only", {}, {}, {}, 0, {}, true}, Bucket::readyIfUnused, "ready if unused: remove detached checkout, commit retained"},
        // Worktree only, on a branch; dirty and locked are never read here.
        {{"worktree-only", feature, originOther, {}, -1}, Bucket::checkFirst, "check first: unrecognized Tidewarden classification"},
        {{"worktree-only", feature, originOther}, Bucket::review, "review: remove checkout, integration unknown, upstream name differs"},
        {{"worktree-only", feature, originOther, {}, 0, merged}, Bucket::review, "review: remove checkout, branch integrated, upstream name differs"},
        {{"worktree-only", feature, originOther, {}, 4}, Bucket::review, "review: remove checkout, keep unmerged branch, upstream name differs"},
        {{"worktree-only", feature, originFeature, {}, {}, merged}, Bucket::review, "review: remove checkout, retain merged source branch; integration unknown"},
        {{"worktree-only", feature, originFeature, {}, 1, merged}, Bucket::review, "review: remove checkout, retain merged source branch"},
        {{"worktree-only", feature, originFeature, {}, 0, merged, {}, true, true}, Bucket::readyIfUnused, "ready if unused: remove checkout; merged branch can be retired"},
        {{"worktree-only", feature, originFeature, {}, 0, QStringLiteral("Merged")}, Bucket::readyIfUnused, "ready if unused: remove checkout, retain branch"},
        {{"worktree-only", feature, {}, {}, {}}, Bucket::review, "review: remove checkout, integration unknown"},
        {{"worktree-only", feature, {}, {}, 5}, Bucket::review, "review: remove checkout, keep unmerged branch"},
    };
    // EXPECT checks do not stop the loop, so one run reports every row that disagrees; the
    // streamed label or tier tells which row it was.
    for (const auto& c : cases) {
        const VelmoraTidewardenEvidence result = evidence(classifiedWorktree(c.facts));
        EXPECT_EQ(result.bucket, c.bucket) << c.label;
        EXPECT_EQ(result.label, QString::fromLatin1(c.label)) << c.facts.tier;
        // Only the presence of a note is required here; the next test compares the wording for a
        // few chosen inputs.
        EXPECT_FALSE(result.note.isEmpty()) << c.label;
        // Ties isUnsupported to the fallback label in both directions. A failed inspection is
        // blocked but still supported, so it must give false.
        EXPECT_EQ(isUnsupported(result), QByteArray(c.label).contains("unrecognized")) << c.label;
    }
}

TEST(CleanupClassification, NotesOfTheFallBackAndTheDifferingUpstream)
{
    // A differing upstream is mentioned in the note even when the count is 0 and no merge status
    // was reported.
    EXPECT_EQ(evidence(classifiedWorktree({"worktree-only", feature, originOther, {}, 0})).note,
              QStringLiteral("clean; local branch tracks a differently named upstream branch"));
    EXPECT_EQ(evidence(classifiedWorktree({"unknown-tier"})).note, QStringLiteral("the local report did not match a supported bucket predicate"));
    EXPECT_EQ(evidence(classifiedWorktree({"primary"})).note, QStringLiteral("never removed"));
}

TEST(CleanupClassification, UpstreamNameDiffers)
{
    // An explicit upstreamBranch takes precedence over the name inside upstream: fork/topic with
    // upstreamBranch "feature" matches, while origin/feature with "topic" differs. Without it, the
    // part after the remote is compared as a whole, so origin/my-feature does not match feature.
    // If the branch or the upstream is absent there is nothing to compare and the answer is false.
    const struct { std::optional<QString> branch; std::optional<QString> upstream; std::optional<QString> upstreamBranch; bool differs; } cases[] = {
        {feature, originFeature, {}, false},
        {feature, originOther, {}, true},
        {feature, QStringLiteral("fork/topic"), feature, false},
        {feature, originFeature, QStringLiteral("topic"), true},
        {feature, feature, {}, false},
        {feature, QStringLiteral("origin/my-feature"), {}, true},
        {{}, originOther, {}, false},
        {feature, {}, QStringLiteral("other"), false},
    };
    for (const auto& c : cases) {
        Worktree w;
        w.branch = c.branch;
        w.upstream = c.upstream;
        w.upstreamBranch = c.upstreamBranch;
        // The upstream is optional, so value_or keeps the failure message from reading an empty
        // optional.
        EXPECT_EQ(upstreamNameDiffers(w), c.differs) << c.upstream.value_or(QString()).toStdString();
    }
}
