/*
 * Derives the texts shown for a worktree from its recorded state: a folder label, badges, a
 * summary of matching tasks and a review stage with its reason. The review is a chain of early
 * returns in which the first match decides, so the order of the checks is part of the result.
 * Moving one changes which reason wins when several apply, and the later checks count on what the
 * earlier ones ruled out.
 */
#include "VelmoraRelay/board/velmora_worktree.h"

#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

namespace {

const QString kInspectionIncomplete = QStringLiteral("Inspection is incomplete. Resolve the missing evidence first.");
const QString kNoCandidate = QStringLiteral("The scanner has not established a reviewable cleanup candidate.");

VelmoraWorktree::ReviewReason reason(VelmoraTidewardenStage stage, QString sentence)
{
    return {stage, std::move(sentence)};
}

} // namespace

QString VelmoraWorktree::folderName() const
{
    // Cuts at the first slash only, so "repo/feature/x" gives "feature/x". Without a slash, or
    // with nothing or just "." after it, the worktree's name is used.
    const qsizetype slash = location.indexOf(u'/');
    if (slash < 0)
        return name;
    const QString below = location.mid(slash + 1);
    if (below.isEmpty() || below == u".")
        return name;
    return below;
}

QStringList VelmoraWorktree::statusBadges() const
{
    QStringList badges;
    if (isDirty)
        badges << QStringLiteral("Dirty");
    if (isLocked)
        badges << QStringLiteral("Locked");
    // Tests whether a count is known, not whether it is above zero: a known 0 shows "0 unmerged",
    // an unknown count shows no badge.
    if (unmergedCommits)
        badges << QString::number(*unmergedCommits) + QStringLiteral(" unmerged");
    return badges;
}

QString VelmoraWorktree::matchingTaskTitlesText() const
{
    // An unknown count is kept apart from a known 0, which reports that no tasks match.
    if (!details || !details->taskCount)
        return localizedText(u"Codex titles unavailable");
    const std::int64_t count = *details->taskCount;
    if (count <= 0)
        return localizedText(u"No matching Codex tasks");
    const QStringList titles = details->taskTitles.value_or(QStringList());
    const QString joined = titles.join(u'\n');
    // The count can exceed the titles at hand. With 5 tasks and 2 titles, the two titles are
    // followed by a line for 3 more; with no titles, that line stands alone without a leading line
    // break.
    if (titles.size() >= count)
        return joined;
    const QString more = localizedFormat(u"%@ more matching task(s)", {QString::number(count - titles.size())});
    return joined.isEmpty() ? more : joined + u'\n' + more;
}

VelmoraWorktree::ReviewReason VelmoraWorktree::reviewReason() const
{
    using Stage = VelmoraTidewardenStage;
    // Stands in for missing details, so the checks below need no null test. It is static because
    // `d` and `tier` refer into it until the method returns.
    static const VelmoraWorktreeDetails none;
    const VelmoraWorktreeDetails& d = details ? *details : none;
    const std::optional<QString>& tier = d.scannerTier;
    // An absent tier matches no name, so these checks simply fall through until the missing tier
    // is handled itself.
    const auto tierIs = [&](const char* text) { return tier && *tier == QLatin1String(text); };

    // Comes first because a failed inspection leaves the other evidence in doubt; checked later,
    // such a worktree could be given a stage on partial findings.
    if (inspectionIssue || tierIs("inspection-error"))
        return reason(Stage::decide, kInspectionIncomplete);
    if (tierIs("aliased"))
        return reason(Stage::decide, QStringLiteral("Shared worktree metadata needs an ownership decision."));
    if (isLocked)
        return reason(Stage::decide, QStringLiteral("Git has locked this checkout. Confirm its owner and intent."));
    if (d.inProgress && !d.inProgress->isEmpty())
        return reason(Stage::decide, QStringLiteral("A Git ") + *d.inProgress + QStringLiteral(" operation is in progress."));
    if (tierIs("submodule"))
        return reason(Stage::decide, QStringLiteral("Initialized submodules need their own review."));
    if (tierIs("wip"))
        return reason(Stage::preserve, QStringLiteral("An open draft pull request records unfinished work."));
    if (isDirty)
        return reason(Stage::preserve,
                      QStringLiteral("This worktree has uncommitted changes that need review before cleanup."));
    if (tierIs("check-first"))
        return reason(Stage::preserve, QStringLiteral("Ignored or unmatched content needs explicit classification."));
    // Anything but a recorded true counts as not verified.
    if (isDetached && d.retentionVerified != true)
        return reason(Stage::preserve, QStringLiteral("Detached commits do not have a verified retaining reference."));
    // Placed after the lock, operation and change checks, so a locked or dirty worktree without a
    // tier still gets its more specific reason.
    if (!tier)
        return reason(Stage::decide, kNoCandidate);
    if (tierIs("push-first"))
        return reason(Stage::preserve, QStringLiteral("Local-only history needs durable retention before cleanup."));
    // Only these two tiers go on to the activity and branch checks; a tier text not known here
    // ends as no candidate instead of passing through.
    if (!tierIs("worktree-only") && !tierIs("worktree-and-branch"))
        return reason(Stage::decide, kNoCandidate);
    // An unknown count passes on like 0. One task reads "1 running Codex task", three read "3
    // running Codex tasks".
    if (d.activeTaskCount && *d.activeTaskCount >= 1) {
        const std::int64_t n = *d.activeTaskCount;
        return reason(Stage::decide, QStringLiteral("This checkout has %1 running Codex task%2. Keep it in place.")
                                         .arg(n)
                                         .arg(n == 1 ? QString() : QStringLiteral("s")));
    }
    if (d.activityStatus == VelmoraWorktreeActivityStatus::active) {
        // An active status with an absent or zero count is worded as 1 process, so the sentence
        // never claims use by 0 processes; a count of 4 gives "4 local processes".
        const std::int64_t m = d.activeProcessCount && *d.activeProcessCount > 1 ? *d.activeProcessCount : 1;
        return reason(Stage::decide,
                      QStringLiteral("This checkout is currently used by %1 local process%2. Keep it in place.")
                          .arg(m)
                          .arg(m == 1 ? QString() : QStringLiteral("es")));
    }
    if (d.codexQuietPeriodPending == true)
        return reason(Stage::decide,
                      QStringLiteral("Codex activity ended recently. Keep this checkout in Inspect until it stays quiet."));
    // Must precede the containment checks, whose sentences speak of a verified default branch.
    if (!d.hasVerifiedDefaultBranchEvidence())
        return reason(Stage::decide, QStringLiteral("Current default-branch evidence is unavailable. Local refs are "
                                                    "not production proof."));
    // An absent value and an explicit unknown are treated alike, so neither can reach the retire
    // stage.
    if (!d.defaultBranchContainment || d.defaultBranchContainment == VelmoraDefaultBranchContainment::unknown)
        return reason(Stage::decide,
                      QStringLiteral("Default-branch containment is unknown. Local refs are not production proof."));
    if (d.defaultBranchContainment == VelmoraDefaultBranchContainment::notContained)
        return reason(Stage::integrate, QStringLiteral("The exact tip is not in the verified default branch. Review "
                                                       "landing, squash equivalence, or deliberate closure."));
    // The only way to the retire stage: every check above has passed and inactivity is positively
    // recorded. An activity status that is absent or has another value falls to the last return
    // and stays a decision.
    if (d.activityStatus == VelmoraWorktreeActivityStatus::inactive)
        return reason(Stage::retire, QStringLiteral("The exact tip is in the verified default branch and no active "
                                                    "local work is using this checkout."));
    return reason(Stage::decide,
                  QStringLiteral("The exact tip is integrated, but local process activity could not be verified."));
}

} // namespace velmora
