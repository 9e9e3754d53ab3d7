#pragma once

// What the scan and the live verification runs say about a checkout and its repository's default
// branch, turned into the default-branch facts of the worktree's details.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora::default_branch_evidence {

// The head and the six default-branch fields from the checkout's facts, falling back to the
// repository's; values that contradict each other, or evidence that is incomplete, end with a
// diagnostic.
VelmoraWorktreeDetails unverifiedEvidence(const tidewarden_report::Worktree& worktree, const tidewarden_report::Repository& repository);

// A clean, unlocked checkout of a removable tier with a full head whose evidence is not yet verified.
bool needsVerification(const tidewarden_report::Worktree& worktree, const VelmoraWorktreeDetails& evidence);

// The remote identity (untrimmed, not empty) and the canonical primary path (absolute).
std::optional<std::pair<QString, QString>> verificationIdentity(const std::optional<QString>& repository,
                                                                const std::optional<QString>& primaryPath);

// The evidence of the checkout's one entry in the verification, when its head is the one scanned.
std::optional<VelmoraWorktreeDetails> verifiedEvidence(const tidewarden_report::Worktree& worktree,
                                                       const tidewarden_report::VerificationRepository& verification);

// The evidence the inventory shows: the verified one when the checkout needs verification and
// exactly one accepted verification matches its repository, else the unverified one.
VelmoraWorktreeDetails evidence(const tidewarden_report::Worktree& worktree, const tidewarden_report::Repository& repository,
                                const QList<tidewarden_report::VerificationRepository>& verifications);

} // namespace velmora::default_branch_evidence
