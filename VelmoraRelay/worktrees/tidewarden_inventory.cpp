/*
 * Decodes a scanner report and walks it twice: the first pass resolves and indexes every worktree
 * path, the second builds the repository summaries and worktree records. The index must be
 * complete before the second pass, because submodule matching and size ancestors look up paths
 * from any repository. Canonical paths decide root containment, duplicates and the keyed
 * identifiers. Folders still to grant gather in one set, fed by worktrees outside the roots and by
 * the report's errors. Sorting, removal of duplicates and the final counts come last. A
 * cancellation seen on the way ends the work with an error, not a partial inventory.
 */
#include "VelmoraRelay/worktrees/tidewarden_inventory.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/default_branch_evidence.h"
#include "VelmoraRelay/worktrees/git_metadata_access.h"
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"
#include "VelmoraRelay/worktrees/worktree_cleanup_classification.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmora::tidewarden_inventory {

namespace {

using ProbeError = GitTidewardenProbe::ProbeError;
using tidewarden_report::Repository;
using tidewarden_report::Worktree;

// A null pointer means the caller offers no way to cancel, so the work runs to its end.
bool isCancelled(const TidewardenScanCancellation* cancellation)
{
    return cancellation && cancellation->isCancelled();
}

// Empty parts are skipped, so "/work/app/" gives "app". "/" and an empty text give an empty
// result, which makeInventory tests for before it falls back to another name.
QString lastComponent(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// A slash at index 0, or none at all, gives "/", so repeated calls end there: "/work/app",
// "/work", "/". The loop in nestedAncestorIDs relies on this to finish.
QString parentFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// White space and line breaks removed from both ends.
QString trimmedIdentity(const std::optional<QString>& repository)
{
    return repository ? repository->trimmed() : QString();
}

// The first match wins, so the order of the roots decides the answer; makeInventory sorts them
// longest first for that reason. The pointer refers into the caller's list and is valid only while
// that list stays alive and unchanged.
const QString* containingRoot(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots) {
        if (isPathWithin(path, root))
            return &root;
    }
    return nullptr;
}

// Expects a path already known to lie inside the root. With root "/work/src", "/work/src/app/wt"
// becomes "src/app/wt" and the root itself "src/.". The root "/" needs its own branch: it ends in
// the separator, so skipping its size plus one would turn "/opt/x" into "pt/x".
QString locationOf(const QString& path, const QString& root)
{
    const QString label = root == QLatin1String("/") ? QStringLiteral("Root") : lastComponent(root);
    QString relative;
    if (path == root)
        relative = QStringLiteral(".");
    else if (root == QLatin1String("/"))
        relative = path.mid(1);
    else
        relative = path.mid(root.size() + 1);
    return label + QLatin1Char('/') + relative;
}

// Zero and negative times count as unknown; 1 is the smallest accepted value.
std::optional<std::int64_t> usableSeconds(std::int64_t seconds)
{
    return seconds >= 1 ? std::optional<std::int64_t>(seconds) : std::nullopt;
}

std::optional<std::int64_t> birthTime(const QString& path)
{
    // The word struct is required, because the function of the same name hides the type.
    struct statx info {};
    // The call can succeed on a file system that keeps no creation time, so the returned mask must
    // be tested before the field is read. A link is not followed.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0
        || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return usableSeconds(info.stx_btime.tv_sec);
}

// A relative entry path with no "." or ".." component.
bool isPlainRelative(const QString& path, bool allowDot)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    // Whole components are compared, so "a/../b" is refused while "..notes" passes. Empty parts
    // are kept by the split and accepted, as in "a//b".
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..") || (!allowDot && part == QLatin1String(".")))
            return false;
    }
    return true;
}

// The newest modification time among the files the status lists, or none when there is no status,
// no entry or no usable time.
std::optional<std::int64_t> lastFileChange(const QString& worktreePath, const std::optional<QList<tidewarden_report::StatusEntry>>& entries)
{
    if (!entries || entries->isEmpty())
        return std::nullopt;
    std::optional<std::int64_t> latest;
    for (const auto& entry : *entries) {
        if (!isPlainRelative(entry.path, false))
            continue;
        const QString file = standardizedPath(worktreePath + QLatin1Char('/') + entry.path);
        if (!isPathWithin(file, worktreePath))
            continue;
        struct stat info {};
        // A deleted file still has a status entry but nothing on disk to time, so it is skipped
        // and the remaining entries decide. A link is timed itself, not its target.
        if (::lstat(QFile::encodeName(file).constData(), &info) != 0)
            continue;
        // A folder's own time does not show edits to the files within it, so one such entry makes
        // the whole answer unknown, even if earlier entries gave a time.
        if (S_ISDIR(info.st_mode))
            return std::nullopt;
        // Times of 100, 0 and 250 give 250; the 0 is dropped by usableSeconds.
        if (const auto seconds = usableSeconds(info.st_mtim.tv_sec); seconds && (!latest || *seconds > *latest))
            latest = seconds;
    }
    return latest;
}

// Picks the status entries that are checkouts of their own. The worktree path must be canonical,
// and the map must be keyed by canonical paths, or neither the containment test nor the lookup
// would match.
QList<VelmoraSubmoduleChange> submoduleChanges(const Worktree& worktree, const QString& worktreePath, const QHash<QString, const Worktree*>& byPath)
{
    QList<VelmoraSubmoduleChange> changes;
    if (!worktree.entries)
        return changes;
    for (const auto& entry : *worktree.entries) {
        // "." is let through here and dropped below, where it resolves to the worktree itself.
        if (entry.isUntracked() || !isPlainRelative(entry.path, true))
            continue;
        // Resolving links first lets the next test drop an entry whose link leads out of the
        // worktree.
        const QString path = canonicalPath(worktreePath + QLatin1Char('/') + entry.path);
        if (path == worktreePath || !isPathWithin(path, worktreePath))
            continue;
        // The counts come from the nested checkout's own status, not from the parent's entry.
        // Without a status they stay unset, which differs from zero changes.
        if (const Worktree* nested = byPath.value(path)) {
            VelmoraSubmoduleChange change{entry.path, std::nullopt, std::nullopt, std::nullopt};
            if (nested->status) {
                change.stagedCount = nested->status->staged;
                change.unstagedCount = nested->status->unstaged;
                change.untrackedCount = nested->status->untracked;
            }
            changes.append(change);
        } else if (QFileInfo::exists(path + QStringLiteral("/.git"))) {
            // A ".git" file or folder marks a checkout that the report does not list, so its
            // counts are unknown.
            changes.append(VelmoraSubmoduleChange{entry.path, std::nullopt, std::nullopt, std::nullopt});
        }
    }
    return changes;
}

ProbeError failure(ProbeError::Kind kind)
{
    return ProbeError{kind, {}};
}

} // namespace

// The walk starts at the parent, so a path is not its own ancestor. For "/a/b/c" with "/a" and
// "/a/b" in the set, the result is the identifiers of "/a" and "/a/b", outermost first.
QStringList nestedAncestorIDs(const QString& path, const QSet<QString>& inRootPaths, const QByteArray& identifierKey)
{
    QStringList ancestors;
    for (QString folder = parentFolder(path); folder != QLatin1String("/"); folder = parentFolder(folder)) {
        if (inRootPaths.contains(folder))
            ancestors.append(folder);
    }
    // Sorted while they are still paths, since the hashed identifiers carry no path order.
    std::sort(ancestors.begin(), ancestors.end());
    QStringList ids;
    for (const QString& ancestor : ancestors)
        ids.append(GitTidewardenProbe::identifier(ancestor, identifierKey));
    return ids;
}

Expected<VelmoraWorktreeInventory, ProbeError> makeInventory(const Inputs& inputs)
{
    const std::optional<tidewarden_report::Report> report = tidewarden_report::acceptedScanReport(inputs.report);
    if (!report)
        return unexpected(failure(ProbeError::Kind::invalidReport));
    const QByteArray& key = inputs.identifierKey;
    const auto identifierOf = [&](const QString& text) { return GitTidewardenProbe::identifier(text, key); };

    QList<tidewarden_report::VerificationRepository> verifications;
    // An output that is not accepted is passed over and does not fail the inventory.
    for (const QByteArray& output : inputs.verificationOutputs) {
        if (auto verification = tidewarden_report::acceptedVerificationReport(output))
            verifications.append(verification->repos.first());
    }

    QStringList roots;
    // Roots that resolve to one folder through links are kept once, so rootsCount counts distinct
    // folders.
    for (const QString& root : inputs.roots) {
        const QString canonical = canonicalPath(root);
        if (!roots.contains(canonical))
            roots.append(canonical);
    }
    // The deepest root labels a worktree; equal lengths keep path order.
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });

    // Canonical paths, computed once per report worktree.
    QHash<const Worktree*, QString> canonical;
    // Holds only non-primary worktrees inside the roots, whereas byPath holds every reported one,
    // so a nested checkout is recognized whatever its tier or place.
    QSet<QString> inRoot;
    QHash<QString, const Worktree*> byPath;
    for (const Repository& repository : report->repos) {
        for (const Worktree& worktree : repository.worktrees) {
            const QString path = canonicalPath(worktree.path);
            // The key is the element's address inside the constant report. Both passes must
            // iterate by reference; a copied worktree would look up an empty path.
            canonical.insert(&worktree, path);
            byPath.insert(path, &worktree);
            if (worktree.tier != QLatin1String("primary") && containingRoot(path, roots))
                inRoot.insert(path);
        }
    }

    const std::function<bool()> stopTest = [&] { return isCancelled(inputs.cancellation); };
    std::optional<QHash<QString, WorktreeTaskTitles>> tasks;
    if (inputs.taskTitles)
        tasks = inputs.taskTitles(inRoot, stopTest);

    QList<VelmoraRepositorySummary> summaries;
    QList<VelmoraWorktree> worktrees;
    // Spans all repositories: a path reported twice is handled at its first appearance only, and
    // so is counted once.
    QSet<QString> visited;
    QSet<QString> authorization;
    std::int64_t excludedPrimary = 0;
    std::int64_t outsideRoot = 0;

    for (const Repository& repository : report->repos) {
        if (isCancelled(inputs.cancellation))
            return unexpected(failure(ProbeError::Kind::cancelled));
        const QString trimmed = trimmedIdentity(repository.repository);
        const QString remoteIdentity = trimmed.isEmpty() ? QStringLiteral("Unknown repository") : trimmed;
        const std::optional<QString> primaryPath = repository.primaryPath ? std::optional<QString>(canonicalPath(*repository.primaryPath)) : std::nullopt;
        QString displayName;
        // Names are tried from the remote identity to the primary checkout's folder to the first
        // worktree's folder. "host/team/app" shows as "app"; an identity made only of slashes has
        // no last part and is shown whole.
        if (!trimmed.isEmpty())
            displayName = lastComponent(trimmed).isEmpty() ? trimmed : lastComponent(trimmed);
        else if (primaryPath && !lastComponent(*primaryPath).isEmpty())
            displayName = lastComponent(*primaryPath);
        else if (!repository.worktrees.isEmpty() && !lastComponent(repository.worktrees.first().path).isEmpty())
            displayName = lastComponent(repository.worktrees.first().path);
        else
            displayName = QStringLiteral("Local repository");
        // The primary path is preferred to the remote identity, so two clones of one remote get
        // different identifiers.
        QString repositoryKey = remoteIdentity;
        if (primaryPath)
            repositoryKey = *primaryPath;
        else if (!repository.worktrees.isEmpty())
            repositoryKey = canonical.value(&repository.worktrees.first());
        // The prefix keeps a repository's identifier apart from that of a worktree at the same
        // path, which is hashed without one.
        const QString repositoryID = identifierOf(QStringLiteral("repository") + repositoryKey);

        // A primary checkout inside a root is enough for a summary, although it gets no worktree
        // record.
        bool hasSomethingInside = primaryPath && containingRoot(*primaryPath, roots);
        for (const Worktree& worktree : repository.worktrees)
            hasSomethingInside = hasSomethingInside || containingRoot(canonical.value(&worktree), roots);
        if (hasSomethingInside) {
            summaries.append(VelmoraRepositorySummary::make(
                {repositoryID.left(VelmoraRepositorySummary::maxIdentityCharacters), displayName, remoteIdentity, primaryPath}));
        }

        for (const Worktree& worktree : repository.worktrees) {
            if (isCancelled(inputs.cancellation))
                return unexpected(failure(ProbeError::Kind::cancelled));
            const QString path = canonical.value(&worktree);
            if (visited.contains(path))
                continue;
            visited.insert(path);
            const QString* root = containingRoot(path, roots);
            // This test precedes the primary one, so a primary checkout outside the roots counts
            // as outside. Its parent folder is proposed for access, except "/".
            if (!root) {
                ++outsideRoot;
                if (const QString parent = canonicalPath(parentFolder(path)); parent != QLatin1String("/"))
                    authorization.insert(parent);
                continue;
            }
            if (worktree.tier == QLatin1String("primary")) {
                ++excludedPrimary;
                continue;
            }
            const VelmoraTidewardenEvidence evidence = worktree_cleanup::evidence(worktree);
            // An unsupported classification does not drop the worktree: its record gets the
            // inspection issue in place of the evidence.
            const bool unsupported = worktree_cleanup::isUnsupported(evidence);

            // Supplies the details object that the lines below complete, so it has to run first.
            VelmoraWorktreeDetails details = default_branch_evidence::evidence(worktree, repository, verifications);
            details.head = worktree.headFull ? worktree.headFull : worktree.head;
            details.lastCommitDate = worktree.lastCommitDate;
            details.worktreeCreatedAtEpochSeconds = birthTime(path);
            details.lastFileChangeAtEpochSeconds = lastFileChange(path, worktree.entries);
            details.upstream = worktree.upstream;
            details.retentionRef = worktree.containedIn;
            details.retentionSource = worktree.retentionSource;
            if (worktree.status) {
                details.stagedCount = worktree.status->staged;
                details.unstagedCount = worktree.status->unstaged;
                details.untrackedCount = worktree.status->untracked;
            }
            details.submoduleChanges = submoduleChanges(worktree, path, byPath);
            // Without a task answer the fields stay untouched, meaning unknown. With one, a
            // worktree it does not mention gets explicit zero counts.
            if (tasks) {
                const auto found = tasks->constFind(path);
                details.taskTitles = found != tasks->constEnd() ? found->titles : QStringList();
                details.taskCount = found != tasks->constEnd() ? found->count : 0;
                details.activeTaskCount = found != tasks->constEnd() ? found->activeTaskCount.value_or(0) : 0;
            }
            details.scannerTier = worktree.tier;
            details.inProgress = worktree.inProgress;
            details.retentionVerified = worktree.retentionVerified;
            // Stays in place when no activity was gathered or this path is missing from it, so
            // absent evidence is not shown as an idle worktree.
            details.activityStatus = VelmoraWorktreeActivityStatus::unavailable;
            if (inputs.activity) {
                if (const auto found = inputs.activity->constFind(path); found != inputs.activity->constEnd()) {
                    details.activityStatus = found->status;
                    details.activeProcessCount = found->activeProcessCount;
                }
            }

            VelmoraWorktree record;
            // Depends only on the canonical path and the key, so a worktree keeps its identifier
            // from scan to scan; the removal ledger matches on it.
            record.id = identifierOf(path);
            record.name = lastComponent(path);
            record.repositoryID = repositoryID;
            record.repository = remoteIdentity;
            record.branch = worktree.branch;
            record.location = locationOf(path, *root);
            record.isDetached = worktree.detached.value_or(false);
            record.isDirty = worktree.dirty.value_or(false);
            record.isLocked = worktree.locked.value_or(false);
            record.unmergedCommits = worktree.unmergedCommitCount();
            record.sizeBytes = worktree.bytes;
            record.sizeAncestorIDs = nestedAncestorIDs(path, inRoot, key);
            record.details = std::move(details);
            if (unsupported)
                record.inspectionIssue = QString::fromLatin1(unsupportedClassificationIssue);
            else
                record.evidence = evidence;
            worktrees.append(VelmoraWorktree::make(std::move(record)));
        }
    }

    const QStringList errors = report->errors.value_or(QStringList());
    auto access = git_metadata_access::accessFolders(errors, roots, stopTest);
    if (!access)
        return unexpected(access.error());
    for (const QString& folder : *access)
        authorization.insert(folder);
    // Counted before the merge with the parents of outside worktrees, which would otherwise blur
    // the two causes.
    const std::int64_t accessCount = access->size();

    QString message;
    if (accessCount != 0)
        message = QStringLiteral("Some worktrees need read-only access to their Git metadata.");
    else if (!errors.isEmpty())
        message = QStringLiteral("Some repositories could not be scanned.");
    else
        message = QStringLiteral("Scanned %1 %2; found %3 repositories and %4 non-primary worktrees.")
                      .arg(roots.size())
                      .arg(roots.size() == 1 ? QStringLiteral("directory") : QStringLiteral("directories"))
                      .arg(summaries.size())
                      .arg(worktrees.size());

    // The identifier settles the order of repositories that share a display name.
    std::stable_sort(summaries.begin(), summaries.end(), [](const VelmoraRepositorySummary& a, const VelmoraRepositorySummary& b) {
        return a.displayName != b.displayName ? a.displayName < b.displayName : a.id < b.id;
    });
    std::stable_sort(worktrees.begin(), worktrees.end(), [](const VelmoraWorktree& a, const VelmoraWorktree& b) { return a.id < b.id; });

    QStringList folders;
    // A set has no fixed order, hence the sort below. Duplicates are removed after standardizing,
    // since two spellings may become one folder.
    for (const QString& folder : authorization) {
        if (folder.startsWith(QLatin1Char('/')))
            folders.append(standardizedPath(folder));
    }
    folders.removeDuplicates();
    std::sort(folders.begin(), folders.end());

    // Report entries with the same repository key share an identifier; the first in sorted order
    // is kept.
    QList<VelmoraRepositorySummary> uniqueSummaries;
    QSet<QString> seen;
    for (const VelmoraRepositorySummary& summary : summaries) {
        if (!seen.contains(summary.id)) {
            seen.insert(summary.id);
            uniqueSummaries.append(summary);
        }
    }
    QList<VelmoraWorktree> kept;
    seen.clear();
    for (const VelmoraWorktree& worktree : worktrees) {
        if (seen.contains(worktree.id))
            continue;
        seen.insert(worktree.id);
        // Catches primary checkouts that the evidence reveals although the scanner's tier did not
        // say so. They join the same count as those skipped earlier.
        if (worktree.evidence && worktree.evidence->bucket == VelmoraBoardBucket::primaryCheckout) {
            ++excludedPrimary;
            continue;
        }
        kept.append(worktree);
    }

    const Clock& clock = inputs.clock ? *inputs.clock : static_cast<const Clock&>(SystemClock::shared());
    VelmoraWorktreeInventory inventory;
    inventory.state = VelmoraWorktreeInventory::State::ready;
    inventory.repositories = uniqueSummaries;
    inventory.worktrees = kept;
    inventory.rootsCount = roots.size();
    inventory.generatedAtEpochSeconds = std::max<std::int64_t>(clock.nowEpochSeconds(), 0);
    inventory.excludedPrimaryCount = excludedPrimary;
    inventory.outsideRootCount = outsideRoot;
    // The larger number, not the sum, because the access folders are derived from the same errors:
    // 3 errors and 2 folders give 3. Any value but zero keeps the removal ledger from reconciling.
    inventory.scanIssueCount = std::max<std::int64_t>(accessCount, errors.size());
    inventory.folderAccessRequiredCount = accessCount;
    inventory.localAuthorizationDirectoryPaths = folders;
    inventory.totalWorktreeCount = kept.size();
    inventory.isTruncated = false;
    inventory.message = message;
    return VelmoraWorktreeInventory::make(inventory);
}

} // namespace velmora::tidewarden_inventory
