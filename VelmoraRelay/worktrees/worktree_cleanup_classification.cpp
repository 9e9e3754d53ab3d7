/*
 * Sorts one scanned checkout into a bucket with a label and a note, by chains of tests in which
 * the first match wins. evidence() answers most scanner tiers with a fixed text and hands three of
 * them to a helper that looks at the git facts. The helpers keep no state, so the result depends
 * on the passed worktree alone. Facts that are absent lead away from removal: readyIfUnused is
 * returned only where the count of unmerged commits is known to be 0. Contradictory or unreadable
 * records end in the unrecognized result.
 */
#include "VelmoraRelay/worktrees/worktree_cleanup_classification.h"

namespace velmora::worktree_cleanup {

using tidewarden_report::ScannerTier;
using tidewarden_report::Worktree;
using Bucket = VelmoraBoardBucket;

namespace {

VelmoraTidewardenEvidence make(Bucket bucket, const char* label, const char* note)
{
    return {bucket, QString::fromUtf8(label), QString::fromUtf8(note)};
}

// An absent flag reads as false. A blocking reason is therefore named only when its flag was
// reported as set, and a retention that was not reported counts as unverified.
bool isTrue(const std::optional<bool>& flag)
{
    return flag.value_or(false);
}

} // namespace

VelmoraTidewardenEvidence unrecognizedEvidence()
{
    return make(Bucket::checkFirst, "check first: unrecognized Tidewarden classification",
                "the local report did not match a supported bucket predicate");
}

bool isUnsupported(const VelmoraTidewardenEvidence& evidence)
{
    // Matches a fragment of the label text, so this wording and the label in
    // unrecognizedEvidence() have to change together.
    return evidence.label.contains(QLatin1String("unrecognized Tidewarden classification"));
}

bool upstreamNameDiffers(const Worktree& worktree)
{
    // With either name absent there is nothing to compare, so a detached checkout or a branch
    // without an upstream counts as not differing.
    if (!worktree.branch || !worktree.upstream)
        return false;
    if (worktree.upstreamBranch)
        return *worktree.upstreamBranch != *worktree.branch;
    // Compares against the full upstream name when no separate branch name was given. For branch
    // "fix", both "fix" and "origin/fix" agree, while "origin/hotfix" differs because the slash is
    // part of the compared ending.
    return *worktree.upstream != *worktree.branch && !worktree.upstream->endsWith(QLatin1Char('/') + *worktree.branch);
}

VelmoraTidewardenEvidence blockedEvidence(const Worktree& worktree)
{
    // The order decides which reason is shown when several hold: a checkout that is both dirty and
    // locked is reported as uncommitted work, the reason that warns of loss.
    if (isTrue(worktree.dirty))
        return make(Bucket::blocked, "blocked: uncommitted work", "removing this loses work");
    if (isTrue(worktree.locked))
        return make(Bucket::blocked, "blocked: worktree is locked", "Git marks this checkout as not eligible for removal");
    if (worktree.hasOperationInProgress())
        return make(Bucket::blocked, "blocked: Git operation in progress", "finish or abort the recorded operation before considering cleanup");
    if (isTrue(worktree.detached))
        return make(Bucket::blocked, "blocked: detached commits have no verified ref", "removing this checkout can make commits difficult to recover");
    // The tier alone is enough to block, so a record with none of the facts above still stays in
    // the blocked bucket, with a general reason.
    return make(Bucket::blocked, "blocked: cleanup is unsafe", "the scanner found a blocking condition that requires review");
}

VelmoraTidewardenEvidence worktreeAndBranchEvidence(const Worktree& worktree)
{
    // This tier proposes something about a branch as well, so a record that names none contradicts
    // its tier.
    if (!worktree.branch)
        return unrecognizedEvidence();
    const bool differs = upstreamNameDiffers(worktree);
    const auto& unmerged = worktree.unmergedCommits;
    // An absent count means unknown, not 0. It has to be handled before the count is dereferenced
    // below.
    if (!unmerged) {
        return differs ? make(Bucket::review, "review: remove checkout, retain local branch; integration and upstream need review",
                              "no comparable base was found and the configured upstream names another branch")
                       : make(Bucket::review, "review: remove checkout, retain local branch; integration unknown",
                              "remote is gone, but the original commits could not be compared to a base");
    }
    if (*unmerged < 0)
        return unrecognizedEvidence();
    // With 0 commits outside the base, branch "fix" on "origin/fix" is ready if unused; the same
    // branch on "origin/other" drops to review, since the deleted remote branch may not be its
    // own.
    if (*unmerged == 0) {
        return differs ? make(Bucket::review, "review: remove checkout, retain branch; upstream name differs",
                              "merged and remote branch gone, but the configured upstream names a different branch")
                       : make(Bucket::readyIfUnused, "ready if unused: remove checkout + branch",
                              "clean, merged, remote branch already deleted; confirm no active task uses the path");
    }
    // The count is at least 1 here, so both texts keep the local branch history.
    return differs ? make(Bucket::review, "review: remove checkout, retain local branch history; upstream name differs",
                          "merged, but original commits remain outside the base and the configured upstream names another branch")
                   : make(Bucket::review, "review: remove checkout, retain local branch history",
                          "remote is gone and the PR is merged, but original commits remain outside the base");
}

VelmoraTidewardenEvidence worktreeOnlyEvidence(const Worktree& worktree)
{
    const auto& unmerged = worktree.unmergedCommits;
    if (!worktree.branch) {
        // Retention is tested before the commit count, because without a branch only a verified
        // ref keeps HEAD reachable. Even a count of 0 stays blocked when retention is unverified.
        if (!isTrue(worktree.retentionVerified))
            return make(Bucket::blocked, "blocked: detached retention is unverified",
                        "no verified local branch or live remote has been shown to retain HEAD");
        if (unmerged && *unmerged < 0)
            return unrecognizedEvidence();
        if (!unmerged)
            return make(Bucket::review, "review: remove detached checkout, integration unknown",
                        "a verified ref retains HEAD, but no comparable integration base was found");
        if (*unmerged > 0)
            return make(Bucket::review, "review: remove detached checkout, retained commit is not integrated",
                        "a verified ref retains HEAD, but commits remain outside the integration base");
        // Absent, negative and positive counts have returned above, which leaves exactly 0.
        return make(Bucket::readyIfUnused, "ready if unused: remove detached checkout, commit retained",
                    "a verified local branch or live remote retains HEAD; confirm no active task uses this path");
    }
    if (unmerged && *unmerged < 0)
        return unrecognizedEvidence();
    // Tested before the merge state, so a differing upstream name keeps even a merged branch with
    // 0 unmerged commits in review.
    if (upstreamNameDiffers(worktree)) {
        const char* note = "clean; local branch tracks a differently named upstream branch";
        if (!unmerged)
            return make(Bucket::review, "review: remove checkout, integration unknown, upstream name differs", note);
        if (*unmerged == 0)
            return make(Bucket::review, "review: remove checkout, branch integrated, upstream name differs", note);
        return make(Bucket::review, "review: remove checkout, keep unmerged branch, upstream name differs", note);
    }
    // A merged pull request does not imply a count of 0: the original commits can stay outside the
    // base, for example after a squash merge. The count is therefore still examined inside this
    // branch.
    if (worktree.isMerged()) {
        if (!unmerged)
            return make(Bucket::review, "review: remove checkout, retain merged source branch; integration unknown",
                        "GitHub merged the tip, but the original commits could not be compared to a base");
        if (*unmerged > 0)
            return make(Bucket::review, "review: remove checkout, retain merged source branch",
                        "the PR is merged, but original commits remain outside the base");
        return make(Bucket::readyIfUnused, "ready if unused: remove checkout; merged branch can be retired",
                    "GitHub merged this exact branch tip; branch retirement remains separate");
    }
    if (!unmerged)
        return make(Bucket::review, "review: remove checkout, integration unknown", "clean and pushed; no comparable base was found");
    if (*unmerged > 0)
        return make(Bucket::review, "review: remove checkout, keep unmerged branch", "clean and pushed; commits remain outside the base");
    // Reached with a count of 0 but no merge reported. The checkout may go, while the text keeps
    // the branch, unlike the merged case above.
    return make(Bucket::readyIfUnused, "ready if unused: remove checkout, retain branch",
                "Git-safe checkout removal; no exact-name merged PR confirmation from GitHub");
}

VelmoraTidewardenEvidence evidence(const Worktree& worktree)
{
    const auto tier = tidewarden_report::scannerTier(worktree.tier);
    // A tier text that maps to no known tier stops here, before any git fact is read.
    if (!tier)
        return unrecognizedEvidence();
    switch (*tier) {
    case ScannerTier::primary:
        return make(Bucket::primaryCheckout, "primary checkout", "never removed");
    case ScannerTier::wip:
        return make(Bucket::blocked, "blocked: open draft PR marks active WIP", "resolve or mark the draft ready before considering checkout removal");
    case ScannerTier::checkFirst:
        return make(Bucket::checkFirst, "check first: ignored content here",
                    "content differs from the primary checkout or lives in a directory that is not assumed disposable");
    case ScannerTier::pushFirst:
        return make(Bucket::pushFirst, "push first: branch is not safely retained upstream", "the configured upstream does not currently verify this branch tip");
    case ScannerTier::inspectionError:
        return make(Bucket::blocked, "blocked: inspection failed", "a required safety probe failed; no cleanup is proposed");
    case ScannerTier::aliased:
        return make(Bucket::blocked, "blocked: aliased worktree metadata", "multiple paths share one Git worktree; removing one can break the others");
    case ScannerTier::submodule:
        return make(Bucket::blocked, "blocked: submodule checked out", "git refuses; check the submodule branch");
    case ScannerTier::blocked:
        // The last three tiers cover several situations each, so the helpers pick the text from
        // the worktree's facts.
        return blockedEvidence(worktree);
    case ScannerTier::worktreeAndBranch:
        return worktreeAndBranchEvidence(worktree);
    case ScannerTier::worktreeOnly:
        return worktreeOnlyEvidence(worktree);
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a tier added without a case. A value matching no case falls through to here.
    return unrecognizedEvidence();
}

} // namespace velmora::worktree_cleanup
