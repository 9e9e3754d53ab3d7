/*
 * Merges what a scan and later verification runs report about a checkout's default branch into one
 * set of details. Control enters at evidence(), which builds the unverified details first and
 * returns them if the checkout needs no verification. Otherwise it looks for the one verification
 * of the same repository and, inside it, the one entry with the same path and head. Both routes
 * end in build(), so scanned and verified facts pass through the same conflict, format and
 * diagnostic rules. A step that finds no clear match falls back to the unverified details. The
 * functions keep no state between calls.
 */
#include "VelmoraRelay/worktrees/default_branch_evidence.h"

#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <algorithm>

namespace velmora::default_branch_evidence {

using tidewarden_report::DefaultBranchFacts;
using tidewarden_report::ScannerDiagnostic;

namespace {

constexpr qsizetype maxReferenceCharacters = 256;
constexpr qsizetype maxCheckTimeCharacters = 40;

// The length limit is inclusive: 256 characters pass, 257 do not. One control character, such as a
// tab, refuses the whole text; nothing is stripped.
bool isUsableReference(const QString& reference)
{
    return !reference.isEmpty() && reference.size() <= maxReferenceCharacters
        && std::none_of(reference.begin(), reference.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The facts a checkout-level record adds to those of its repository.
struct CheckoutFacts {
    // These refer to the caller's objects, so the struct must not outlive them; it is built only
    // as an argument to build().
    const DefaultBranchFacts& facts;
    const std::optional<QString>& containment;
    const std::optional<ScannerDiagnostic>& comparisonError;
};

VelmoraWorktreeDetails build(const CheckoutFacts& checkout, const DefaultBranchFacts& repository, const std::optional<QString>& head)
{
    const DefaultBranchFacts& own = checkout.facts;
    bool conflict = false;
    // The checkout's value wins over the repository's. Two present values that differ also raise
    // `conflict` for the whole result, while a value missing on one side is simply filled from the
    // other.
    const auto pick = [&](const std::optional<QString>& mine, const std::optional<QString>& theirs) {
        if (mine && theirs && *mine != *theirs)
            conflict = true;
        return mine ? mine : theirs;
    };
    // All four picks must come before `conflict` is tested further down, or a difference between
    // their values would go unnoticed.
    const auto reference = pick(own.defaultBranchRef, repository.defaultBranchRef);
    const auto branchHead = pick(own.defaultBranchHead, repository.defaultBranchHead);
    const auto status = pick(own.defaultBranchStatus, repository.defaultBranchStatus);
    const auto checkedAt = pick(own.defaultBranchCheckedAt, repository.defaultBranchCheckedAt);
    // The most specific error wins: the comparison's, then the checkout's, then the repository's.
    // Errors do not go through `pick`, so two different ones are not a conflict.
    const std::optional<ScannerDiagnostic>& diagnosticSource =
        checkout.comparisonError ? checkout.comparisonError : own.defaultBranchError ? own.defaultBranchError : repository.defaultBranchError;

    VelmoraWorktreeDetails details;
    details.head = head;
    // A field that fails its check stays unset, and the other fields are still filled.
    if (reference && isUsableReference(*reference))
        details.defaultBranchRef = reference;
    details.defaultBranchStatus = tidewarden_report::readDefaultBranchStatus(status);
    details.defaultBranchContainment = tidewarden_report::readContainment(checkout.containment);
    if (isCommitObjectID(branchHead))
        details.defaultBranchHead = branchHead;
    if (checkedAt && checkedAt->size() <= maxCheckTimeCharacters && parseRfc3339(QStringView(*checkedAt)))
        details.defaultBranchCheckedAt = checkedAt;

    // A conflict outranks a reported error. The fields filled above stay: with heads A in the
    // checkout and B in the repository, the result carries A together with `invalidResponse`.
    if (conflict) {
        details.defaultBranchDiagnostic = VelmoraDefaultBranchDiagnostic::invalidResponse;
        return details;
    }
    if (diagnosticSource)
        details.defaultBranchDiagnostic = diagnosticSource->diagnostic();
    // Incomplete evidence does not leave without a reason. If the status says the branch was
    // checked, the answer itself does not hold up; with any other status there was no usable
    // answer.
    if (!details.hasVerifiedDefaultBranchEvidence() && !details.defaultBranchDiagnostic) {
        details.defaultBranchDiagnostic = details.defaultBranchStatus == VelmoraDefaultBranchStatus::checked
            ? VelmoraDefaultBranchDiagnostic::invalidResponse
            : VelmoraDefaultBranchDiagnostic::unavailable;
    }
    return details;
}

} // namespace

VelmoraWorktreeDetails unverifiedEvidence(const tidewarden_report::Worktree& worktree, const tidewarden_report::Repository& repository)
{
    return build({worktree, worktree.defaultBranchContainment, worktree.defaultBranchComparisonError}, repository,
                 worktree.headFull);
}

bool needsVerification(const tidewarden_report::Worktree& worktree, const VelmoraWorktreeDetails& evidence)
{
    const auto tier = tidewarden_report::scannerTier(worktree.tier);
    if (tier != tidewarden_report::ScannerTier::worktreeOnly && tier != tidewarden_report::ScannerTier::worktreeAndBranch)
        return false;
    // Only a `dirty` equal to false passes, whereas `locked` stops the checkout only when it
    // equals true.
    if (worktree.dirty != false || worktree.locked == true || worktree.inProgress)
        return false;
    return worktree.path.startsWith(QLatin1Char('/')) && isCommitObjectID(worktree.headFull)
        && !evidence.hasVerifiedDefaultBranchEvidence();
}

std::optional<std::pair<QString, QString>> verificationIdentity(const std::optional<QString>& repository,
                                                                const std::optional<QString>& primaryPath)
{
    if (!repository || repository->isEmpty() || !primaryPath || !primaryPath->startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The path is made canonical because evidence() compares it with the verification's canonical
    // path; the repository text is compared exactly as reported.
    return std::pair{*repository, canonicalPath(*primaryPath)};
}

std::optional<VelmoraWorktreeDetails> verifiedEvidence(const tidewarden_report::Worktree& worktree,
                                                       const tidewarden_report::VerificationRepository& verification)
{
    // Checked first, since two missing heads would compare equal further down.
    if (!isCommitObjectID(worktree.headFull))
        return std::nullopt;
    const QString path = canonicalPath(worktree.path);
    const tidewarden_report::VerifiedWorktree* match = nullptr;
    for (const auto& entry : verification.worktrees) {
        if (!entry.path.startsWith(QLatin1Char('/')) || canonicalPath(entry.path) != path)
            continue;
        // A second entry for the same path makes the answer ambiguous, so neither is used, even if
        // both agree.
        if (match)
            return std::nullopt;
        match = &entry;
    }
    // If the head moved between the scan and the verification, the verified facts describe another
    // commit.
    if (!match || match->headFull != worktree.headFull)
        return std::nullopt;
    return build({*match, match->defaultBranchContainment, match->defaultBranchComparisonError}, verification,
                 worktree.headFull);
}

VelmoraWorktreeDetails evidence(const tidewarden_report::Worktree& worktree, const tidewarden_report::Repository& repository,
                                const QList<tidewarden_report::VerificationRepository>& verifications)
{
    VelmoraWorktreeDetails unverified = unverifiedEvidence(worktree, repository);
    if (!needsVerification(worktree, unverified))
        return unverified;
    const auto identity = verificationIdentity(repository.repository, repository.primaryPath);
    if (!identity)
        return unverified;
    const tidewarden_report::VerificationRepository* match = nullptr;
    int matches = 0;
    for (const auto& verification : verifications) {
        if (verification.repository != identity->first || !verification.primaryPath || !verification.primaryPath->startsWith(QLatin1Char('/'))
            || canonicalPath(*verification.primaryPath) != identity->second)
            continue;
        ++matches;
        match = &verification;
    }
    // With several matches `match` holds the last one found, so it may be used only when the count
    // is exactly one.
    if (matches != 1)
        return unverified;
    return verifiedEvidence(worktree, *match).value_or(unverified);
}

} // namespace velmora::default_branch_evidence
