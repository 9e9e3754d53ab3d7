#pragma once

// The texts that describe one worktree in its evidence section: activity, times, the default-branch
// verdict and status title, and the plain-text evidence its copy button writes for an agent chat.
// Shown as they stand, in every application language.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace velmora {

struct VelmoraTidewardenEvidenceTexts {
    VelmoraWorktree worktree;
    std::optional<VelmoraWorktreeInventory> inventory;
    VelmoraWorktreeToolName toolName = VelmoraWorktreeToolName::viduza;
    VelmoraTidewardenStage stage = VelmoraTidewardenStage::decide;
    // Dates are written in this locale and zone (the application's by default).
    QLocale locale;
    QTimeZone timeZone;

    VelmoraTidewardenEvidenceTexts(VelmoraWorktree worktree, std::optional<VelmoraWorktreeInventory> inventory,
                                   VelmoraWorktreeToolName toolName, VelmoraTidewardenStage stage);

    // The branch, or "Detached HEAD".
    QString localBranchText() const;
    QString activityText() const;
    QString worktreeCreatedText() const;
    QString lastFileChangeText() const;
    QString defaultBranchText() const;
    // Contained or not only for verified evidence against a non-blank ref; unknown otherwise.
    VelmoraDefaultBranchContainment effectiveContainment() const;
    QString branchStatusTitle() const;
    // The review reason in the tool's wording.
    QString cleanupNote() const;
    // Eighteen entries joined by line feeds; the last is the removal guidance or, while the
    // inventory reports scan issues, the incomplete-scan sentence.
    QString evidenceCopyText() const;

    static VelmoraDefaultBranchContainment effectiveContainment(bool verified,
                                                                const std::optional<VelmoraDefaultBranchContainment>& containment,
                                                                const std::optional<QString>& defaultBranchRef);
    static QString branchStatusTitle(const std::optional<QString>& defaultBranchRef, const std::optional<QString>& branch,
                                     VelmoraDefaultBranchContainment containment);

private:
    bool isVerified() const;
    std::optional<QString> dateText(const std::optional<std::int64_t>& epochSeconds) const;
};

} // namespace velmora
