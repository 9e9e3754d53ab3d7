/*
 * Runs the scanner over whole roots or over a few repositories, turns its report into an
 * inventory, and combines a new inventory with an earlier one. Both scan and refresh hand the raw
 * report bytes to inventoryFromReport, which reads them for verification targets and activity
 * paths before giving the same bytes to the inventory builder. A refresh then compares the result
 * with the inventory shown and reaches mergedInventory only if the scope still matches. Nothing is
 * remembered between calls: failures come back as ProbeError values, and one cancellation object
 * is passed through the steps of a scan.
 */
#include "VelmoraRelay/worktrees/tidewarden_scan.h"

#include "VelmoraRelay/worktrees/default_branch_evidence.h"
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"
#include "VelmoraRelay/worktrees/tidewarden_scanner_run.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace velmora::tidewarden_scan {

namespace {

// The roots are standardized here on each comparison but the path is not, so callers pass a path
// that is already canonical. With no roots the answer is false.
bool isInsideAny(const QString& path, const QStringList& roots)
{
    return std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return isPathWithin(path, standardizedPath(root)); });
}

// Listing a folder needs read permission and entering it needs search permission, so both are
// asked for at once. QFileInfo follows symbolic links, so a link to a folder counts as a folder.
bool isReadableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && ::access(QFile::encodeName(path).constData(), R_OK | X_OK) == 0;
}

// The first item with an id wins and the order is kept: ids b, a, b give b, a. Callers that prefer
// one source over another must therefore put its items first.
template <class T>
QList<T> uniqueByID(const QList<T>& items)
{
    QList<T> unique;
    QSet<QString> seen;
    for (const T& item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        unique.append(item);
    }
    return unique;
}

ProbeError scopeChanged()
{
    return ProbeError{ProbeError::Kind::scopeChanged, {}};
}

} // namespace

// A report that is not accepted gives no targets rather than an error, so the pipeline goes on
// without verification and leaves the report's fate to the inventory builder.
QStringList verificationTargets(const QByteArray& report, const QStringList& roots)
{
    const auto decoded = tidewarden_report::acceptedScanReport(report);
    if (!decoded)
        return {};
    QStringList targets;
    for (const auto& repository : decoded->repos) {
        if (!repository.repository || repository.repository->isEmpty() || !repository.primaryPath
            || !repository.primaryPath->startsWith(QLatin1Char('/')))
            continue;
        const QString primary = canonicalPath(*repository.primaryPath);
        for (const auto& worktree : repository.worktrees) {
            if (!isInsideAny(canonicalPath(worktree.path), roots))
                continue;
            // One worktree that needs the check is enough, because the target is the primary
            // checkout of the repository. Three such worktrees of /src/app still give the single
            // target /src/app.
            if (default_branch_evidence::needsVerification(worktree, default_branch_evidence::unverifiedEvidence(worktree, repository))) {
                targets.append(primary);
                break;
            }
        }
    }
    // Two report entries can lead to the same canonical primary path. The sorted order also
    // decides which targets get their run first when the time budget is short.
    targets.removeDuplicates();
    std::sort(targets.begin(), targets.end());
    return targets;
}

// A report that does not decode gives an empty set. Paths are made canonical before the root test
// and before insertion, so two spellings of one folder count once.
QSet<QString> activityCandidatePaths(const QByteArray& report, const QStringList& roots)
{
    // Read whatever the version: only the paths are used.
    const auto decoded = tidewarden_report::decodeScanReport(report);
    QSet<QString> paths;
    if (!decoded)
        return paths;
    for (const auto& repository : decoded->repos) {
        for (const auto& worktree : repository.worktrees) {
            if (worktree.tier == QLatin1String("primary"))
                continue;
            const QString path = canonicalPath(worktree.path);
            if (isInsideAny(path, roots))
                paths.insert(path);
        }
    }
    return paths;
}

// Verification is best effort here: a failed run or a spent budget only means fewer verification
// outputs. Within the loop, only a cancellation seen before a run ends the whole pipeline with an
// error.
InventoryResult inventoryFromReport(const GitTidewardenProbe& probe, const QByteArray& report, const QStringList& roots,
                                    TidewardenScanCancellation* cancellation, const Sources& sources)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers all verification runs together, and the steady clock keeps it unaffected
    // by changes to the system time. A probe timeout of 20 s leaves 20 s in total, while one of
    // 300 s is cut to 60 s.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::min(probe.timeout, verificationBudgetSeconds)));
    QList<QByteArray> verifications;
    for (const QString& target : verificationTargets(report, roots)) {
        if (cancellation && cancellation->isCancelled())
            return unexpected(ProbeError{ProbeError::Kind::cancelled, {}});
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        // Targets not reached by now stay unverified, and the inventory is built from the outputs
        // gathered so far.
        if (left <= 0)
            break;
        tidewarden_scanner::RunRequest request;
        request.paths = {target};
        request.verify = true;
        request.cancellation = cancellation;
        // A run gets at most its own limit and no more than what is left: with 45 of 60 s used,
        // the next run gets 15 s instead of 30 s.
        request.timeout = std::min(verificationRunSeconds, left);
        if (auto verified = tidewarden_scanner::runScanner(probe, request))
            verifications.append(*verified);
    }

    const QSet<QString> candidates = activityCandidatePaths(report, roots);
    QHash<QString, WorktreeActivityEvidence> activity =
        worktree_activity::activityEvidence(candidates, cancellation, sources.activityLister ? sources.activityLister : worktree_activity::Lister(worktree_activity::procListing));

    tidewarden_inventory::Inputs inputs;
    inputs.report = report;
    inputs.roots = roots;
    inputs.taskTitles = sources.taskTitles;
    inputs.identifierKey = probe.identifierKey;
    inputs.verificationOutputs = verifications;
    inputs.activity = activity;
    inputs.cancellation = cancellation;
    inputs.clock = sources.clock;
    return tidewarden_inventory::makeInventory(inputs);
}

// Progress is reported for the main scanner run alone; the verification runs that follow do not
// receive the handler.
InventoryResult scan(const GitTidewardenProbe& probe, const QStringList& roots, bool includeSizes, TidewardenScanCancellation* cancellation,
                     const Sources& sources, const TidewardenProgressHandler& progress)
{
    if (roots.isEmpty()) {
        VelmoraWorktreeInventory empty;
        empty.state = VelmoraWorktreeInventory::State::notConfigured;
        empty.message = QString::fromLatin1(notConfiguredMessage);
        return VelmoraWorktreeInventory::make(empty);
    }
    QStringList canonicalRoots;
    for (const QString& root : roots)
        canonicalRoots.append(canonicalPath(root));
    // Duplicates are removed after canonicalization, since two different spellings may turn out to
    // be one folder, which would otherwise be scanned twice.
    canonicalRoots.removeDuplicates();
    std::sort(canonicalRoots.begin(), canonicalRoots.end());
    for (const QString& root : canonicalRoots) {
        // One bad root fails the whole scan before the scanner starts, so an inventory is not
        // built from only some of the roots. With several bad roots, the message names the first
        // in sorted order.
        if (!isReadableFolder(root))
            return unexpected(ProbeError{ProbeError::Kind::scanFailed, QStringLiteral("A configured directory is missing or unreadable: ") + root});
    }
    tidewarden_scanner::RunRequest request;
    request.paths = canonicalRoots;
    request.cancellation = cancellation;
    request.progress = progress;
    request.includeSizes = includeSizes;
    const auto report = tidewarden_scanner::runScanner(probe, request);
    if (!report)
        return unexpected(report.error());
    return inventoryFromReport(probe, *report, canonicalRoots, cancellation, sources);
}

// All or nothing: the inventory passed in is const, and each mismatch returns before the merge, so
// a caller that gets an error can keep showing what it has.
InventoryResult refresh(const GitTidewardenProbe& probe, const VelmoraWorktreeInventory& inventory, const QSet<QString>& repositoryIDs,
                        const QStringList& roots, bool includeSizes, TidewardenScanCancellation* cancellation, const Sources& sources)
{
    const QHash<QString, QString> directories = probe.repositoryDirectories(inventory, roots);
    // In a truncated inventory, a worktree that was cut off looks the same as one that never
    // existed, so the comparisons below would prove nothing.
    if (inventory.isTruncated || repositoryIDs.isEmpty())
        return unexpected(scopeChanged());
    QStringList asked(repositoryIDs.begin(), repositoryIDs.end());
    // Iteration over a QSet has no fixed order; sorting gives the scanner the same path order for
    // the same request.
    std::sort(asked.begin(), asked.end());
    QStringList paths;
    for (const QString& id : asked) {
        const auto found = directories.constFind(id);
        if (found == directories.constEnd())
            return unexpected(scopeChanged());
        paths.append(*found);
    }
    tidewarden_scanner::RunRequest request;
    request.paths = paths;
    request.cancellation = cancellation;
    request.includeSizes = includeSizes;
    request.maxDepth = 1;
    // The paths of this run are repository folders, not roots, so the roots are passed separately.
    request.bookmarkRoots = roots;
    const auto report = tidewarden_scanner::runScanner(probe, request);
    if (!report)
        return unexpected(report.error());
    const auto decoded = tidewarden_report::decodeScanReport(*report);
    // With scanner errors the report may lack worktrees that still exist, and they would then look
    // removed.
    if (!decoded || (decoded->errors && !decoded->errors->isEmpty()))
        return unexpected(scopeChanged());
    const InventoryResult fresh = inventoryFromReport(probe, *report, roots, cancellation, sources);
    if (!fresh)
        return fresh;

    // The refresh must have seen the same scope as the inventory shown.
    if (fresh->isTruncated)
        return unexpected(scopeChanged());
    QSet<QString> freshRepositoryIDs;
    for (const auto& repository : fresh->repositories)
        freshRepositoryIDs.insert(repository.id);
    QSet<QString> shownRepositoryIDs;
    for (const auto& repository : inventory.repositories)
        shownRepositoryIDs.insert(repository.id);
    for (const QString& id : asked) {
        if (!freshRepositoryIDs.contains(id))
            return unexpected(scopeChanged());
    }
    // A repository that was not asked for is tolerated if it is already shown, and is dropped
    // further down. With a asked and a, b shown, a fresh result of a, b passes, but a, c fails
    // because c is new.
    for (const QString& id : freshRepositoryIDs) {
        if (!repositoryIDs.contains(id) && !shownRepositoryIDs.contains(id))
            return unexpected(scopeChanged());
    }
    const auto askedWorktreeIDs = [&](const QList<VelmoraWorktree>& worktrees) {
        QSet<QString> ids;
        for (const auto& worktree : worktrees) {
            if (repositoryIDs.contains(worktree.repositoryID.value_or(QString())))
                ids.insert(worktree.id);
        }
        return ids;
    };
    // Comparing the sets catches worktrees that appeared as well as those that vanished; changes
    // inside a worktree with the same id pass and are what the refresh brings in.
    if (askedWorktreeIDs(fresh->worktrees) != askedWorktreeIDs(inventory.worktrees))
        return unexpected(scopeChanged());

    VelmoraWorktreeInventory partial;
    partial.state = fresh->state;
    for (const auto& repository : fresh->repositories) {
        if (repositoryIDs.contains(repository.id))
            partial.repositories.append(repository);
    }
    partial.repositories = uniqueByID(partial.repositories);
    QList<VelmoraWorktree> worktrees;
    for (const auto& worktree : fresh->worktrees) {
        if (repositoryIDs.contains(worktree.repositoryID.value_or(QString())))
            worktrees.append(worktree);
    }
    // Duplicates go before the split, so a primary checkout reported twice is counted once.
    // Primary checkouts are only counted and do not enter the list.
    for (const auto& worktree : uniqueByID(worktrees)) {
        if (worktree.evidence && worktree.evidence->bucket == VelmoraBoardBucket::primaryCheckout)
            ++partial.excludedPrimaryCount;
        else
            partial.worktrees.append(worktree);
    }
    partial.rootsCount = std::max<std::int64_t>(fresh->rootsCount, 0);
    partial.generatedAtEpochSeconds = std::max<std::int64_t>(fresh->generatedAtEpochSeconds, 0);
    partial.totalWorktreeCount = partial.worktrees.size();
    partial.message = QString::fromLatin1(notConfiguredMessage);
    // A run without sizes has none to offer, so the earlier ones are kept; a run with sizes
    // replaces them. The merge takes the counts, the roots count and the message from the
    // inventory shown, not from the partial one.
    return mergedInventory(VelmoraWorktreeInventory::make(partial), inventory, repositoryIDs, !includeSizes);
}

// Without refreshed ids this is a full merge: worktrees missing from the fresh inventory
// disappear, and the previous one only lends sizes and ancestor ids. With ids, everything previous
// that belongs to other repositories is carried over.
VelmoraWorktreeInventory mergedInventory(const VelmoraWorktreeInventory& fresh, const VelmoraWorktreeInventory& previous,
                                         const std::optional<QSet<QString>>& refreshedRepositoryIDs, bool keepPreviousSizes)
{
    // The map points into previous.worktrees, so that list must stay unchanged while the map is in
    // use. If an id occurs twice, the later entry is the one found.
    QHash<QString, const VelmoraWorktree*> previousByID;
    for (const auto& worktree : previous.worktrees)
        previousByID.insert(worktree.id, &worktree);

    QList<VelmoraWorktree> worktrees;
    for (const auto& worktree : fresh.worktrees) {
        VelmoraWorktree merged = worktree;
        const VelmoraWorktree* earlier = previousByID.value(worktree.id);
        if (!merged.sizeBytes && keepPreviousSizes && earlier)
            merged.sizeBytes = earlier->sizeBytes;
        // Ancestor ids are joined whether or not sizes are kept: fresh a, b and earlier b, c give
        // a, b, c, with the fresh order first.
        if (earlier && earlier->sizeAncestorIDs) {
            QStringList ancestors = merged.sizeAncestorIDs.value_or(QStringList());
            for (const QString& id : *earlier->sizeAncestorIDs) {
                if (!ancestors.contains(id))
                    ancestors.append(id);
            }
            merged.sizeAncestorIDs = ancestors;
        }
        worktrees.append(VelmoraWorktree::make(merged));
    }
    QList<VelmoraRepositorySummary> repositories = fresh.repositories;
    if (refreshedRepositoryIDs) {
        for (const auto& worktree : previous.worktrees) {
            if (!refreshedRepositoryIDs->contains(worktree.repositoryID.value_or(QString())))
                worktrees.append(worktree);
        }
        for (const auto& repository : previous.repositories) {
            if (!refreshedRepositoryIDs->contains(repository.id))
                repositories.append(repository);
        }
    }
    const bool full = !refreshedRepositoryIDs;
    // Fresh entries were added before previous ones and a stable sort keeps that order among equal
    // ids, so uniqueByID below keeps the fresh entry. An unstable sort could let an old record
    // win.
    std::stable_sort(repositories.begin(), repositories.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    std::stable_sort(worktrees.begin(), worktrees.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    // A refresh sees only part of the roots, so its own totals would be too small; the previous
    // ones stay valid because refresh has checked that the asked worktrees are the same.
    const VelmoraWorktreeInventory& counts = full ? fresh : previous;
    VelmoraWorktreeInventory merged;
    merged.state = fresh.state;
    merged.repositories = uniqueByID(repositories);
    merged.worktrees = uniqueByID(worktrees);
    // A full scan counts its own roots; a refresh scans only some folders of the roots shown.
    merged.rootsCount = full ? fresh.rootsCount : previous.rootsCount;
    merged.generatedAtEpochSeconds = fresh.generatedAtEpochSeconds;
    merged.excludedPrimaryCount = counts.excludedPrimaryCount;
    merged.outsideRootCount = counts.outsideRootCount;
    merged.scanIssueCount = counts.scanIssueCount;
    merged.folderAccessRequiredCount = counts.folderAccessRequiredCount;
    merged.localAuthorizationDirectoryPaths = counts.localAuthorizationDirectoryPaths;
    merged.totalWorktreeCount = counts.totalWorktreeCount;
    merged.message = counts.message;
    // Kept entries from a truncated inventory are still incomplete, so after a partial merge the
    // flag is set if either side had it.
    merged.isTruncated = full ? fresh.isTruncated : (fresh.isTruncated || previous.isTruncated);
    return VelmoraWorktreeInventory::make(merged);
}

} // namespace velmora::tidewarden_scan
