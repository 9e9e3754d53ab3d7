/*
 * Words the state of one worktree as short texts and joins them into one plain-text report. The
 * object keeps its inputs by value and derives each text on request, so a changed locale or time
 * zone shows in the next call. Absent details are an expected state, and each text has its own
 * fallback for them. The status title gets its verdict through isVerified and
 * effectiveContainment, which reduce unverified evidence to unknown. evidenceCopyText calls the
 * same methods that feed the section, so screen and clipboard use the same wording.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_texts.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/velmora_language.h"

namespace velmora {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Treats a missing ref and a blank one alike, so callers need a single test. " origin/main " comes
// back as "origin/main", and a ref of spaces only comes back as nullopt.
std::optional<QString> trimmedRef(const std::optional<QString>& ref)
{
    if (!ref)
        return std::nullopt;
    const QString trimmed = ref->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// The parameters share the members' names; inside the parentheses of the initialiser list a name
// means the parameter. The dates start out in the application language's locale and the system's
// time zone, and both members can be overwritten after construction.
VelmoraTidewardenEvidenceTexts::VelmoraTidewardenEvidenceTexts(VelmoraWorktree worktree,
                                                               std::optional<VelmoraWorktreeInventory> inventory,
                                                               VelmoraWorktreeToolName toolName,
                                                               VelmoraTidewardenStage stage)
    : worktree(std::move(worktree))
    , inventory(std::move(inventory))
    , toolName(toolName)
    , stage(stage)
    , locale(velmora_language::locale(velmora_language::current()))
    , timeZone(QTimeZone::systemTimeZone())
{
}

bool VelmoraTidewardenEvidenceTexts::isVerified() const
{
    return worktree.details && worktree.details->hasVerifiedDefaultBranchEvidence();
}

std::optional<QString> VelmoraTidewardenEvidenceTexts::dateText(const std::optional<std::int64_t>& epochSeconds) const
{
    // Zero and negative times count as not recorded, so they never show up as a date around 1970.
    // The nullopt lets each caller choose its own fallback wording.
    if (!worktree.details || !epochSeconds || *epochSeconds < 1)
        return std::nullopt;
    // In CLDR skeleton notation j stands for the locale's preferred hour, so a 12-hour or 24-hour
    // clock follows from the locale.
    return locale_format::dateText(*epochSeconds, u"yMMMdjmm", locale, timeZone);
}

QString VelmoraTidewardenEvidenceTexts::localBranchText() const
{
    return worktree.branch.value_or(QStringLiteral("Detached HEAD"));
}

QString VelmoraTidewardenEvidenceTexts::activityText() const
{
    if (!worktree.details)
        return QStringLiteral("Process activity unavailable");
    const VelmoraWorktreeDetails& details = *worktree.details;
    // A positive task count wins over activityStatus, even when that status is inactive or
    // missing. One task gives "Active · 1 running Codex task", three give "Active · 3 running
    // Codex tasks". A count of zero falls through to the status.
    if (details.activeTaskCount && *details.activeTaskCount >= 1) {
        const std::int64_t tasks = *details.activeTaskCount;
        return QStringLiteral("Active · ") + QString::number(tasks) + QStringLiteral(" running Codex task")
               + (tasks == 1 ? QString() : QStringLiteral("s"));
    }
    // A missing status is handled as unavailable, so missing data is never worded as inactivity.
    switch (details.activityStatus.value_or(VelmoraWorktreeActivityStatus::unavailable)) {
    case VelmoraWorktreeActivityStatus::active: {
        // An active status implies at least one process, so a missing, zero or negative count is
        // raised to 1. A count of 0 reads "1 local process" and 2 reads "2 local processes".
        const std::int64_t processes = std::max<std::int64_t>(details.activeProcessCount.value_or(1), 1);
        return QStringLiteral("Active · ") + QString::number(processes) + QStringLiteral(" local process")
               + (processes >= 2 ? QStringLiteral("es") : QString());
    }
    case VelmoraWorktreeActivityStatus::inactive:
        // An inactive worktree still inside its quiet period is worded differently from an idle
        // one; a missing flag means that no quiet period is pending.
        return details.codexQuietPeriodPending.value_or(false)
                   ? QStringLiteral("Codex task recently active · checking for quiet")
                   : QStringLiteral("No active Codex task or visible local process");
    case VelmoraWorktreeActivityStatus::unavailable:
        break;
    }
    return QStringLiteral("Process activity unavailable");
}

QString VelmoraTidewardenEvidenceTexts::worktreeCreatedText() const
{
    const std::optional<std::int64_t> created =
        worktree.details ? worktree.details->worktreeCreatedAtEpochSeconds : std::nullopt;
    return dateText(created).value_or(QStringLiteral("Unavailable"));
}

QString VelmoraTidewardenEvidenceTexts::lastFileChangeText() const
{
    const std::optional<std::int64_t> changed =
        worktree.details ? worktree.details->lastFileChangeAtEpochSeconds : std::nullopt;
    // Fails for missing details, a missing time and a time below 1. The fallback then depends on
    // isDirty: a dirty worktree has changes whose time is unknown, while a clean one has none to
    // date.
    if (const auto text = dateText(changed))
        return *text;
    return worktree.isDirty ? QStringLiteral("Unavailable") : QStringLiteral("No reported file changes");
}

QString VelmoraTidewardenEvidenceTexts::defaultBranchText() const
{
    const std::optional<QString> ref = worktree.details ? worktree.details->defaultBranchRef : std::nullopt;
    const QString prefix = ref.value_or(QStringLiteral("Not verified"));
    // The checks narrow step by step: unverified evidence first, then a check that did not
    // complete or recorded no verdict, and last the verdict itself. A missing verdict reads "live
    // evidence unavailable", whereas a recorded unknown reads "containment unknown".
    if (!worktree.details || !isVerified())
        return prefix + QStringLiteral(" · live comparison not verified");
    const VelmoraWorktreeDetails& details = *worktree.details;
    if (details.defaultBranchStatus != VelmoraDefaultBranchStatus::checked || !details.defaultBranchContainment)
        return prefix + QStringLiteral(" · live evidence unavailable");
    // With the ref "origin/main" and a contained verdict, the text is "origin/main · exact tip
    // contained".
    switch (*details.defaultBranchContainment) {
    case VelmoraDefaultBranchContainment::contained:
        return prefix + QStringLiteral(" · exact tip contained");
    case VelmoraDefaultBranchContainment::notContained:
        return prefix + QStringLiteral(" · exact tip not contained");
    case VelmoraDefaultBranchContainment::unknown:
        break;
    }
    return prefix + QStringLiteral(" · containment unknown");
}

// Static so that the rule can be applied without a worktree. A recorded verdict counts only when
// the evidence is verified and the ref is not blank; otherwise it is dropped, so "contained" with
// verified set to false returns unknown.
VelmoraDefaultBranchContainment VelmoraTidewardenEvidenceTexts::effectiveContainment(
    bool verified, const std::optional<VelmoraDefaultBranchContainment>& containment,
    const std::optional<QString>& defaultBranchRef)
{
    if (!verified || !trimmedRef(defaultBranchRef))
        return VelmoraDefaultBranchContainment::unknown;
    return containment.value_or(VelmoraDefaultBranchContainment::unknown);
}

VelmoraDefaultBranchContainment VelmoraTidewardenEvidenceTexts::effectiveContainment() const
{
    if (!worktree.details)
        return VelmoraDefaultBranchContainment::unknown;
    return effectiveContainment(isVerified(), worktree.details->defaultBranchContainment,
                                worktree.details->defaultBranchRef);
}

// A missing or blank ref decides the title alone, whatever the containment. Otherwise the title is
// subject, relation and ref: branch "topic", ref "origin/main" and notContained give "LOCAL BRANCH
// TIP NOT IN origin/main". A missing or blank branch makes the subject "WORKTREE HEAD".
QString VelmoraTidewardenEvidenceTexts::branchStatusTitle(const std::optional<QString>& defaultBranchRef,
                                                          const std::optional<QString>& branch,
                                                          VelmoraDefaultBranchContainment containment)
{
    const std::optional<QString> ref = trimmedRef(defaultBranchRef);
    if (!ref)
        return QStringLiteral("DEFAULT BRANCH COMPARISON NOT VERIFIED");
    const QString subject = trimmedRef(branch) ? QStringLiteral("LOCAL BRANCH TIP") : QStringLiteral("WORKTREE HEAD");
    QString relation;
    // Each case must assign relation, spaces included, because the parts are joined without a
    // separator below.
    switch (containment) {
    case VelmoraDefaultBranchContainment::contained:
        relation = QStringLiteral(" IN ");
        break;
    case VelmoraDefaultBranchContainment::notContained:
        relation = QStringLiteral(" NOT IN ");
        break;
    case VelmoraDefaultBranchContainment::unknown:
        relation = QStringLiteral(" NOT VERIFIED AGAINST ");
        break;
    }
    return subject + relation + *ref;
}

QString VelmoraTidewardenEvidenceTexts::branchStatusTitle() const
{
    // Passes the effective verdict and not the recorded one, so an unverified "contained" reads
    // "NOT VERIFIED AGAINST" and the title agrees with the status dot.
    return branchStatusTitle(worktree.details ? worktree.details->defaultBranchRef : std::nullopt, worktree.branch,
                             effectiveContainment());
}

QString VelmoraTidewardenEvidenceTexts::cleanupNote() const
{
    return renamingToolWord(toolName, worktree.reviewReason().sentence);
}

QString VelmoraTidewardenEvidenceTexts::evidenceCopyText() const
{
    // The size is dereferenced only after isMeasured accepts it; an unmeasured size shows as a
    // dash, so it can't be mistaken for zero bytes.
    const QString size = velmora_tidewarden_worktree_order::isMeasured(worktree.sizeBytes)
                             ? formattedByteCount(*worktree.sizeBytes)
                             : QStringLiteral("—");
    // With no inventory there are no reported issues, so the removal guidance is used.
    const bool incomplete = inventory && inventory->scanIssueCount > 0;
    // Empty strings become the blank lines between the blocks. An entry may span several lines, as
    // the change summary does when submodules are listed, so the number of entries is not the
    // number of lines.
    const QStringList entries{
        QStringLiteral("Velmora ") + displayName(toolName) + QStringLiteral(" worktree context"),
        QString(),
        QStringLiteral("This is read-only evidence from Velmora to help explain the current state of this worktree. "
                       "It does not authorize changes, deletion, merging, pushing, deployment, or cleanup."),
        QString(),
        QStringLiteral("Bucket: ") + velmora_tidewarden_stage::bucketTitle(stage),
        QStringLiteral("Worktree: ") + worktree.folderName(),
        QStringLiteral("Branch: ") + localBranchText(),
        QStringLiteral("Size: ") + size,
        QStringLiteral("Reason: ") + cleanupNote(),
        QStringLiteral("Activity: ") + activityText(),
        QStringLiteral("Changes: ") + velmora_tidewarden_inventory_texts::changeSummary(worktree),
        QStringLiteral("Default branch: ") + defaultBranchText(),
        QStringLiteral("Local branch: ") + localBranchText(),
        QStringLiteral("Location: ") + worktree.location,
        QStringLiteral("Worktree folder created: ") + worktreeCreatedText(),
        QStringLiteral("Last changed file: ") + lastFileChangeText(),
        QString(),
        incomplete ? velmora_tidewarden_inventory_texts::incompleteScanSentence()
                   : velmora_tidewarden_inventory_texts::removalGuidance(),
    };
    return entries.join(u'\n');
}

} // namespace velmora
