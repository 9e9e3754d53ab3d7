#pragma once

// The clean-up bucket of one reported checkout, with its label and note: a pure function of the
// scanner's classification and the git facts behind it. The texts are fixed English strings.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"

namespace velmora::worktree_cleanup {

// What a classification the probe does not know gets; its label marks it as unsupported.
VelmoraTidewardenEvidence unrecognizedEvidence();
// Whether the label is the one of an unrecognised classification.
bool isUnsupported(const VelmoraTidewardenEvidence& evidence);

VelmoraTidewardenEvidence evidence(const tidewarden_report::Worktree& worktree);
VelmoraTidewardenEvidence blockedEvidence(const tidewarden_report::Worktree& worktree);
VelmoraTidewardenEvidence worktreeAndBranchEvidence(const tidewarden_report::Worktree& worktree);
VelmoraTidewardenEvidence worktreeOnlyEvidence(const tidewarden_report::Worktree& worktree);

// Whether the configured upstream names a branch other than the checked-out one.
bool upstreamNameDiffers(const tidewarden_report::Worktree& worktree);

} // namespace velmora::worktree_cleanup
