/*
 * Settles which folders a scan starts from and how each agent folder is reported. resolve turns
 * the selected and automatic roots into a list of covering paths, has providerRoot judge both
 * agent folders against it, then lets outermostRoots reduce all the candidates. Containment is
 * tested by lies on canonical path texts, while the URLs handed back are those given or built from
 * a home. The rows are filled last because inclusion depends on the reduced roots.
 */
#include "VelmoraRelay/worktrees/velmora_worktree_scan_root_resolver.h"

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

namespace velmora {

namespace {

using Status = VelmoraProviderWorktreeDirectoryStatus;

QString canonicalOf(const QUrl& url)
{
    return canonicalPath(url.toLocalFile());
}

bool liesWithinAny(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots) {
        if (VelmoraWorktreeScanRootResolver::lies(path, root))
            return true;
    }
    return false;
}

// url is what gets reported and scanned, canonicalPath serves only the containment tests. scanRoot
// stays empty unless the folder adds a root of its own.
struct ProviderRoot {
    AgentProvider provider = AgentProvider::codex;
    QUrl url;
    QString canonicalPath;
    Status status = Status::unavailable;
    std::optional<QUrl> scanRoot;
};

// The folder is looked at only when a selected or automatic root covers it or it lies in a granted
// home; otherwise the status is decided without calling directoryStatus.
ProviderRoot providerRoot(AgentProvider provider, const std::optional<QUrl>& grantedHome, const QUrl& standardHome, Status fallback,
                          const QStringList& covering)
{
    ProviderRoot root;
    root.provider = provider;
    const QUrl home = grantedHome ? *grantedHome : standardHome;
    root.url = QUrl::fromLocalFile(QDir::cleanPath(home.toLocalFile() + QStringLiteral("/worktrees")));
    root.canonicalPath = canonicalOf(root.url);
    const bool covered = liesWithinAny(root.canonicalPath, covering);
    bool insideHome = false;
    if (!grantedHome) {
        if (!covered) {
            root.status = fallback;
            return root;
        }
    } else {
        // Since both sides are canonical, a "worktrees" entry that resolves to a place outside the
        // granted home does not count as inside it.
        insideHome = VelmoraWorktreeScanRootResolver::lies(root.canonicalPath, canonicalOf(*grantedHome));
        if (!covered && !insideHome) {
            root.status = Status::unavailable;
            return root;
        }
    }
    switch (VelmoraWorktreeScanRootResolver::directoryStatus(root.url)) {
    case Status::exists:
        root.status = Status::exists;
        // A folder that is merely covered adds no root, because the root covering it is already
        // among the candidates.
        if (insideHome)
            root.scanRoot = root.url;
        break;
    case Status::notFound:
        root.status = Status::notFound;
        break;
    // With coverage or a granted home in place, a folder that still cannot be read is reported as
    // unavailable, not as needing access.
    case Status::accessRequired:
    case Status::unavailable:
        root.status = Status::unavailable;
        break;
    }
    return root;
}

} // namespace

bool VelmoraWorktreeScanRootResolver::lies(const QString& path, const QString& root)
{
    if (root == QStringLiteral("/") || path == root)
        return true;
    // The size test keeps at() in bounds and the slash test stops at whole names: for root "/a/b",
    // "/a/b/c" has "/" at index 4 and matches, "/a/bc" has "c" there and does not.
    return path.startsWith(root) && path.size() > root.size() && path.at(root.size()) == QLatin1Char('/');
}

VelmoraWorktreeScanRootResolver::Result VelmoraWorktreeScanRootResolver::resolve(
    const QList<QUrl>& selectedRoots, const QList<QUrl>& automaticRoots, const std::optional<QUrl>& codexHome, const QUrl& standardCodexHome,
    Status codexFallbackStatus, const std::optional<QUrl>& grokHome, const QUrl& standardGrokHome, Status grokFallbackStatus)
{
    QStringList covering;
    for (const QUrl& url : selectedRoots)
        covering.append(canonicalOf(url));
    for (const QUrl& url : automaticRoots)
        covering.append(canonicalOf(url));

    const QList<ProviderRoot> providers = {
        providerRoot(AgentProvider::codex, codexHome, standardCodexHome, codexFallbackStatus, covering),
        providerRoot(AgentProvider::grok, grokHome, standardGrokHome, grokFallbackStatus, covering),
    };

    // Automatic roots go first, so their URL is the one kept when a selected root names the same
    // folder.
    QList<QUrl> candidates = automaticRoots;
    candidates.append(selectedRoots);
    for (const ProviderRoot& provider : providers) {
        if (provider.scanRoot)
            candidates.append(*provider.scanRoot);
    }

    Result result;
    result.roots = outermostRoots(candidates);
    QStringList effective;
    for (const QUrl& url : std::as_const(result.roots))
        effective.append(canonicalOf(url));
    for (const ProviderRoot& provider : providers) {
        VelmoraProviderWorktreeDirectory row;
        row.provider = provider.provider;
        row.path = provider.url.toLocalFile();
        row.status = provider.status;
        row.isIncludedInScan = provider.status == Status::exists && liesWithinAny(provider.canonicalPath, effective);
        result.directories.append(row);
    }
    return result;
}

QList<QUrl> VelmoraWorktreeScanRootResolver::outermostRoots(const QList<QUrl>& roots)
{
    QList<std::pair<QUrl, QString>> retained;
    QStringList seen;
    for (const QUrl& url : roots) {
        const QString path = canonicalOf(url);
        if (seen.contains(path))
            continue;
        seen.append(path);
        retained.append({url, path});
    }
    QList<QUrl> result;
    // Nesting needs a second pass because an outer folder may come after an inner one: "/a/b",
    // "/a" gives just "/a".
    for (const auto& [url, path] : std::as_const(retained)) {
        bool nested = false;
        for (const auto& other : std::as_const(retained)) {
            if (other.second != path && lies(path, other.second)) {
                nested = true;
                break;
            }
        }
        if (!nested)
            result.append(url);
    }
    return result;
}

VelmoraProviderWorktreeDirectoryStatus VelmoraWorktreeScanRootResolver::directoryStatus(const QUrl& folder)
{
    const QString path = folder.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // stat follows links, so a link to a folder is judged by its target.
    if (::stat(encoded.constData(), &info) == 0) {
        const QFileInfo file(path);
        // Listing a folder needs read permission and entering it needs execute; a plain file also
        // ends as accessRequired.
        return S_ISDIR(info.st_mode) && file.isReadable() && file.isExecutable() ? Status::exists : Status::accessRequired;
    }
    // Nothing to follow there: a missing entry (or a dangling link) is not found; a refused look
    // needs access.
    return errno == ENOENT || errno == ENOTDIR ? Status::notFound : Status::accessRequired;
}

} // namespace velmora
