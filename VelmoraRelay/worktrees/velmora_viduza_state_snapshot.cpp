/*
 * Gathers the clean-up state into one record and writes it as JSON to a file that only its owner
 * may read. capture() copies the inputs and derives a stage and a category per worktree, toJson()
 * fixes the key names, and publish() checks and narrows the folder before it replaces the file.
 * Failed system calls come back as errors with their errno code.
 */
#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/json.h"

#include <QFile>
#include <QSet>

#include <boost/json/value.hpp>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// The code is a parameter rather than read from errno, so conditions found without a failed call,
// such as a wrong owner, are reported in the same form.
PlatformError errnoError(const QString& what, int code)
{
    return PlatformError{what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)), code};
}

} // namespace

VelmoraViduzaStateSnapshot VelmoraViduzaStateSnapshot::capture(std::int64_t capturedAtEpochSeconds, bool pageIsVisible,
                                                               const std::optional<VelmoraWorktreeInventory>& inventory,
                                                               const QList<TidewardenRemovedWorktree>& removedWorktrees,
                                                               const std::optional<TidewardenScanProgress>& scanProgress,
                                                               const QHash<QString, VelmoraWorktreeCategory>& categories)
{
    VelmoraViduzaStateSnapshot snapshot;
    snapshot.capturedAtEpochSeconds = capturedAtEpochSeconds;
    snapshot.producerProcessID = std::int32_t(::getpid());
    snapshot.pageIsVisible = pageIsVisible;
    snapshot.inventory = inventory;
    snapshot.removedWorktrees = removedWorktrees;
    snapshot.scanProgress = scanProgress;
    // Without an inventory both maps stay empty.
    if (inventory) {
        for (const VelmoraWorktree& worktree : inventory->worktrees) {
            // QMap::insert() replaces an existing value, so without this check the last of a
            // repeated id would win. The two maps are filled together, so looking in one is
            // enough.
            if (snapshot.bucketByWorktreeID.contains(worktree.id))
                continue;
            snapshot.bucketByWorktreeID.insert(worktree.id, worktree.reviewReason().stage);
            // Goes by the inventory: a stored category whose worktree is not in it is left out.
            snapshot.categoryByWorktreeID.insert(worktree.id, categories.value(worktree.id, VelmoraWorktreeCategory::uncategorized));
        }
    }
    return snapshot;
}

// Outside readers find the values by these keys, so renaming one changes the file format for them.
boost::json::value VelmoraViduzaStateSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("schemaVersion", schemaVersion)
        .put("capturedAtEpochSeconds", capturedAtEpochSeconds)
        .put("producerProcessID", std::int64_t(producerProcessID))
        .put("pageIsVisible", pageIsVisible)
        .putIfPresent("inventory", inventory)
        .put("removedWorktrees", removedWorktrees)
        .putIfPresent("scanProgress", scanProgress)
        .putIfPresent("selectedRepositoryID", selectedRepositoryID)
        .putIfPresent("expandedBucket", expandedBucket)
        .putIfPresent("selectedWorktreeID", selectedWorktreeID)
        .putIfPresent("selectedWorktree", selectedWorktree)
        .put("bucketByWorktreeID", bucketByWorktreeID)
        .put("categoryByWorktreeID", categoryByWorktreeID)
        .take();
}

VelmoraViduzaStatePublisher VelmoraViduzaStatePublisher::standard()
{
    return {AppPaths::appGroupContainerDirectory() + QLatin1Char('/') + QLatin1String(folderName)};
}

Expected<void> VelmoraViduzaStatePublisher::publish(const VelmoraViduzaStateSnapshot& snapshot) const
{
    if (!directory)
        return unexpected(errnoError(QStringLiteral("No shared container"), ENOENT));
    if (auto made = createDirectories(*directory, 0700); !made)
        return unexpected(made.error());
    const QByteArray folder = QFile::encodeName(*directory);
    struct stat info {};
    // lstat() describes a link itself instead of its target, so a link to a folder fails the
    // directory test below.
    if (::lstat(folder.constData(), &info) != 0)
        return unexpected(errnoError(*directory, errno));
    // The folder is narrowed below: never through a link, never someone else's.
    if (!S_ISDIR(info.st_mode))
        return unexpected(errnoError(*directory, ENOTDIR));
    // A process with enough privileges could change the mode of another user's folder, so the
    // chmod succeeding would not prove ownership.
    if (info.st_uid != ::geteuid())
        return unexpected(errnoError(*directory, EPERM));
    // Narrows a folder that already existed with a wider mode, for example 0755. It follows the
    // checks above because chmod() goes through links.
    if (::chmod(folder.constData(), 0700) != 0)
        return unexpected(errnoError(*directory, errno));

    json::WriteOptions options;
    options.pretty = true;
    // The order of keys in the file then does not depend on the order of the calls in toJson().
    options.sortedKeys = true;
    options.escapeSlash = true;
    // Encoding finishes before the file is touched, so a failure here leaves the previous snapshot
    // in place.
    const Expected<QByteArray> bytes = json::write(snapshot.toJson(json::CodingUserInfo()), options);
    if (!bytes)
        return unexpected(bytes.error());
    // The temporary file is made 0600 before the first byte goes in, then renamed over the old one.
    const QString path = *directory + QLatin1Char('/') + QLatin1String(fileName);
    AtomicWriteOptions write;
    write.fileMode = 0600;
    if (auto written = writeFileAtomically(path, *bytes, write); !written)
        return unexpected(written.error());
    // Sets the mode on the final path as well. If this fails an error is returned although the new
    // content is already there.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        return unexpected(errnoError(path, errno));
    return {};
}

} // namespace velmora
