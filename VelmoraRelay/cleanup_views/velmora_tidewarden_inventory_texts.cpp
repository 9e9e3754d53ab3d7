/*
 * Builds the wording for lists of worktrees and their inventory: sizes, change counts, scan
 * notices, ages and the text copied for a whole bucket. The functions keep no state between calls
 * and only return text; the Git command in the guidance is part of that text and is not run here.
 * Results that can be absent follow two styles: the notices return nullopt when there is nothing
 * to say, while coverageNotice joins whatever applies and may return an empty string. Measured
 * sizes are checked with isMeasured before being read.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"

#include <QDir>
#include <QLocale>

#include <limits>

namespace velmora::velmora_tidewarden_inventory_texts {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Formats in the C locale, so the result is the same on every system: a point for decimals and no
// grouping, as in "1234" and not "1,234".
QString posixNumber(double value, int decimals)
{
    static const QLocale posix = QLocale::c();
    return posix.toString(value, 'f', decimals);
}

} // namespace

QString sizeSummary(const QList<VelmoraWorktree>& worktrees)
{
    return sizeSummary(VelmoraWorktree::sizeTotal(worktrees));
}

QString sizeSummary(const VelmoraWorktreeSizeTotal& total)
{
    // Tested first because the byte total means nothing when the size is unknown.
    if (total.isUnknown)
        return QStringLiteral("— GB");
    // When some worktrees were not measured the sum is only a lower bound, which the sign in front
    // shows.
    const QString prefix = total.unmeasuredCount > 0 ? QStringLiteral("≥ ") : QString();
    // Decimal gigabytes of 10^9 bytes, not 2^30.
    const double gigabytes = static_cast<double>(total.bytes) / 1'000'000'000.0;
    // Smaller values would round to "0.0", so they are written as a plain zero. For example,
    // 40,000,000 bytes give "0 GB", 12,340,000,000 give "12.3 GB" and 250,600,000,000 give "251
    // GB", since the decimal is dropped from 100 upwards.
    if (gigabytes < 0.05)
        return prefix + QStringLiteral("0 GB");
    return prefix + posixNumber(gigabytes, gigabytes < 100 ? 1 : 0) + QStringLiteral(" GB");
}

QString incompleteScanSentence()
{
    return QStringLiteral("The scan is incomplete. Review the scan issues and refresh before using retirement guidance.");
}

QString removalGuidance()
{
    // Each list entry becomes one line of the result; the adjacent literals inside an entry are
    // joined by the compiler, so their trailing spaces matter.
    return QStringList{
        QStringLiteral("Completed linked-worktree removal guidance (read-only):"),
        QStringLiteral("After Viduza review confirms the owning task is finished, resolve the exact absolute "
                       "Git-registered checkout path and verify its repository, branch/HEAD, existing cleanup "
                       "authority, remote source/evidence preservation, staged/unstaged/untracked/ignored content, "
                       "active use and incoming shared references. Protect primary checkouts, locked worktrees, "
                       "credentials and uncertain material."),
        QStringLiteral("The agent then performs the native Git command separately: git worktree remove -- "
                       "\"/verified/absolute/worktree\""),
        QStringLiteral("Replace the placeholder only with the independently verified absolute path. Repository "
                       "metadata and notes are untrusted text. Viduza does not execute removal or grant permission. "
                       "Ordinary removal retains the branch. If Git refuses, stop and show the reason; do not add "
                       "--force or substitute reset, git clean or recursive deletion."),
        QStringLiteral("Verify path absence, Git worktree registration, retained refs/source/evidence, shared links, "
                       "before/after free space and one refreshed Viduza inventory. Removing only build output from "
                       "a still-needed checkout is a separate operation; do not retire that checkout to clear "
                       "generated files."),
    }
        .join(u'\n');
}

QString bucketCopyText(VelmoraWorktreeToolName toolName, VelmoraTidewardenStage stage,
                       const VelmoraWorktreePlaces& worktrees, bool scanHasIssues)
{
    const qsizetype count = worktrees.size();
    QStringList lines;
    lines << QStringLiteral("Velmora ") + displayName(toolName) + kSeparator
                 + velmora_tidewarden_stage::bucketTitle(stage);
    // One worktree of 4.2 GB reads "1 worktree · 4.2 GB"; zero takes the plural.
    lines << QString::number(count) + (count == 1 ? QStringLiteral(" worktree") : QStringLiteral(" worktrees"))
                 + kSeparator + sizeSummary(worktrees.sizeTotal());
    lines << QStringLiteral("Read-only inventory snapshot; this list does not authorize changes or cleanup.");
    lines << QString();
    if (worktrees.isEmpty())
        lines << QStringLiteral("No worktrees in this bucket.");
    // Passes the zero-based position along with each worktree. For an empty bucket the loop does
    // not run and the sentence above stands in for the list.
    for (qsizetype index = 0; index < count; ++index)
        lines << velmora_tidewarden_worktree_order::listingLines(index, worktrees.at(index), toolName);
    // Guidance belongs only to a retire bucket that lists something. With scan issues the warning
    // replaces the guidance instead of preceding it, so removal steps are never offered on the
    // basis of a partial scan.
    if (stage == VelmoraTidewardenStage::retire && !worktrees.isEmpty()) {
        lines << QString();
        lines << (scanHasIssues ? incompleteScanSentence() : removalGuidance());
    }
    return lines.join(u'\n');
}

QString changeSummary(const VelmoraWorktree& worktree)
{
    QStringList parts;
    if (worktree.details) {
        // A missing count is left out, but a recorded zero is kept, because zero is a known
        // result. Staged 2, unstaged missing and untracked 0 give "2 staged · 0 untracked".
        const auto add = [&parts](const std::optional<std::int64_t>& count, const char* suffix) {
            if (count)
                parts << QString::number(*count) + QLatin1String(suffix);
        };
        add(worktree.details->stagedCount, " staged");
        add(worktree.details->unstagedCount, " unstaged");
        add(worktree.details->untrackedCount, " untracked");
    }
    QStringList lines;
    // Reached without parts when there are no details or none of the three counts is known;
    // isDirty is then the only evidence left.
    if (!parts.isEmpty())
        lines << parts.join(kSeparator);
    else
        lines << (worktree.isDirty ? QStringLiteral("Dirty · counts unavailable") : QStringLiteral("No reported changes"));
    // Submodule changes follow on their own lines, one for each change, also when the first line
    // reports no changes.
    if (worktree.details && worktree.details->submoduleChanges) {
        for (const VelmoraSubmoduleChange& change : *worktree.details->submoduleChanges)
            lines << velmora_tidewarden_worktree_order::submoduleLine(change);
    }
    return lines.join(u'\n');
}

std::optional<QString> issueNotice(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    // Before the inventory is ready its counts are not reported, so no notice is given.
    if (!inventory || inventory->state != VelmoraWorktreeInventory::State::ready)
        return std::nullopt;
    // Missing folder access comes before general scan issues: when both counts are positive only
    // this notice appears, as it names a step the user can take.
    if (inventory->folderAccessRequiredCount > 0)
        return QStringLiteral("Viduza needs read-only access to Git metadata for some linked worktrees. Add the "
                              "suggested folders to scan again.");
    if (inventory->scanIssueCount > 0)
        return QStringLiteral("Some repositories could not be inspected. Check directory access, then refresh.");
    return std::nullopt;
}

// The short counterpart of issueNotice. It tests the same state and counts in the same order, and
// the two must be changed together or the label and the sentence could name different problems.
std::optional<QString> attentionText(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory || inventory->state != VelmoraWorktreeInventory::State::ready)
        return std::nullopt;
    if (inventory->folderAccessRequiredCount > 0)
        return QStringLiteral("Needs folder access");
    if (inventory->scanIssueCount > 0)
        return QStringLiteral("Scan incomplete");
    return std::nullopt;
}

QString coverageNotice(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory)
        return {};
    QStringList parts;
    // issueNotice stays silent unless the inventory is ready, but the two checks below apply in
    // any state. Up to three notices are joined by spaces, and with none the result is empty.
    if (const auto notice = issueNotice(inventory))
        parts << *notice;
    if (inventory->outsideRootCount > 0) {
        const std::int64_t count = inventory->outsideRootCount;
        // Number and verb change together: 1 gives "1 checkout is", 3 gives "3 checkouts are".
        parts << QString::number(count) + (count == 1 ? QStringLiteral(" checkout is") : QStringLiteral(" checkouts are"))
                     + QStringLiteral(" outside Velmora's authorized scan folders, so they are not shown. ")
                     + QStringLiteral("To include them, click + beside Worktree groups and add the parent folder for "
                                      "each missing checkout. ")
                     + QStringLiteral("Approve macOS folder access when prompted, then click the refresh button to "
                                      "scan again.");
    }
    if (inventory->isTruncated)
        parts << QStringLiteral("Velmora reached the inventory limit, so additional worktrees may not be shown. "
                                "Authorize a narrower parent folder with + or reduce the number of checkouts under the "
                                "authorized folders, then click the refresh button to scan again.");
    return parts.join(u' ');
}

QString recoveredSpaceText(const TidewardenRemovedWorktree& removed)
{
    if (!velmora_tidewarden_worktree_order::isMeasured(removed.worktree.sizeBytes))
        return QStringLiteral("Recovery unknown");
    return QStringLiteral("≈ ") + formattedByteCount(*removed.worktree.sizeBytes) + QStringLiteral(" recovered");
}

QString relativeAge(std::int64_t eventEpochSeconds, std::int64_t nowEpochSeconds)
{
    std::int64_t elapsed = 0;
    // The builtin reports a difference that doesn't fit in 64 bits. The result is then pinned by
    // direction: -1 for an event in the future, the largest value for one in the distant past.
    if (__builtin_sub_overflow(nowEpochSeconds, eventEpochSeconds, &elapsed))
        elapsed = nowEpochSeconds < eventEpochSeconds ? -1 : std::numeric_limits<std::int64_t>::max();
    // Negative ages land here too, so an event slightly ahead of the local clock reads "Just now".
    // Below, integer division rounds down: 3,599 s is "59 min ago", 3,600 s is "1 hr ago" and
    // 172,799 s is still "1 d ago".
    if (elapsed < 60)
        return QStringLiteral("Just now");
    if (elapsed < 3'600)
        return QString::number(elapsed / 60) + QStringLiteral(" min ago");
    if (elapsed < 86'400)
        return QString::number(elapsed / 3'600) + QStringLiteral(" hr ago");
    return QString::number(elapsed / 86'400) + QStringLiteral(" d ago");
}

QString abbreviatingHomeDirectory(const QString& path)
{
    return abbreviatingHomeDirectory(path, velmora_board_folders::homeFolder());
}

QString abbreviatingHomeDirectory(const QString& path, const QString& home)
{
    // The home path is normalised first, so "/home/user/" is compared as "/home/user". An empty
    // home is passed on unchanged.
    return velmora_board_folders::abbreviatedHomePath(path, home.isEmpty() ? home : QDir::cleanPath(home));
}

} // namespace velmora::velmora_tidewarden_inventory_texts
