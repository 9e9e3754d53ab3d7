// The effective scan roots and the agent folder rows, over real folders and links.

#include "VelmoraRelay/worktrees/velmora_worktree_scan_root_resolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using Status = VelmoraProviderWorktreeDirectoryStatus;

// Every test gets a fresh temporary tree with both agent homes in it but neither worktrees folder.
// A test that needs home/.codex/worktrees makes it itself, so its absence is the starting state.
class ScanRootResolver : public ::testing::Test {
protected:
    ScanRootResolver()
    {
        // The temporary folder may itself be reached through a link. Resolving it once here means
        // that the links in the tested paths are just those a test makes on purpose.
        base = QDir(dir.path()).canonicalPath();
        codexHome = base + QStringLiteral("/home/.codex");
        grokHome = base + QStringLiteral("/home/.grok");
        QDir().mkpath(codexHome);
        QDir().mkpath(grokHome);
    }

    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(base + QLatin1Char('/') + relative); }
    QString mkdir(const QString& relative) const
    {
        const QString path = base + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return path;
    }

    // The two fallbacks are the statuses a row shows when neither a grant nor a chosen folder lets
    // the resolver look at the agent's folder. An empty codex or grok means that home was not
    // granted.
    VelmoraWorktreeScanRootResolver::Result resolve(const QList<QUrl>& selected, const QList<QUrl>& automatic,
                                                    std::optional<QUrl> codex = std::nullopt, std::optional<QUrl> grok = std::nullopt,
                                                    Status codexFallback = Status::unavailable, Status grokFallback = Status::notFound) const
    {
        return VelmoraWorktreeScanRootResolver::resolve(selected, automatic, codex, QUrl::fromLocalFile(codexHome), codexFallback, grok,
                                                        QUrl::fromLocalFile(grokHome), grokFallback);
    }

    QTemporaryDir dir;
    QString base;
    QString codexHome;
    QString grokHome;
};

TEST_F(ScanRootResolver, NothingChosenNothingGranted)
{
    // The fallbacks given here differ from each other, so a row that took the other provider's
    // status would show up.
    const auto result = resolve({}, {}, std::nullopt, std::nullopt, Status::accessRequired, Status::notFound);
    EXPECT_TRUE(result.roots.isEmpty());
    ASSERT_EQ(result.directories.size(), 2);
    EXPECT_EQ(result.directories[0].provider, AgentProvider::codex);
    EXPECT_EQ(result.directories[0].status, Status::accessRequired);
    // The row names the folder even when it does not exist and was not granted: the path is the
    // home plus /worktrees.
    EXPECT_EQ(result.directories[0].path, codexHome + QStringLiteral("/worktrees"));
    EXPECT_EQ(result.directories[1].provider, AgentProvider::grok);
    EXPECT_EQ(result.directories[1].status, Status::notFound);
    EXPECT_FALSE(result.directories[0].isIncludedInScan || result.directories[1].isIncludedInScan);
}

TEST_F(ScanRootResolver, AGrantedHomeWithItsWorktreesFolderIsARoot)
{
    mkdir(QStringLiteral("home/.codex/worktrees"));
    const auto result = resolve({}, {}, QUrl::fromLocalFile(codexHome));
    // The root is the worktrees folder, not the granted home above it, so the rest of the home
    // stays out of the scan.
    EXPECT_EQ(result.roots, QList<QUrl>{url(QStringLiteral("home/.codex/worktrees"))});
    EXPECT_EQ(result.directories[0].status, Status::exists);
    EXPECT_TRUE(result.directories[0].isIncludedInScan);
    // Granted but missing.
    const auto missing = resolve({}, {}, std::nullopt, QUrl::fromLocalFile(grokHome));
    // The fixture made home/.grok but no worktrees folder in it, so a grant alone adds no root.
    EXPECT_EQ(missing.directories[1].status, Status::notFound);
    EXPECT_TRUE(missing.roots.isEmpty());
}

TEST_F(ScanRootResolver, AChosenFolderCoversTheAgentFolder)
{
    mkdir(QStringLiteral("home/.codex/worktrees"));
    const QList<QUrl> selected = {url(QStringLiteral("home"))};
    // Without the grant, the chosen parent is enough to look at the agent folder. With it, the
    // agent folder would also be a root of its own, and must be dropped because it lies inside
    // home.
    for (const std::optional<QUrl>& granted : {std::optional<QUrl>(), std::optional<QUrl>(QUrl::fromLocalFile(codexHome))}) {
        const auto result = resolve(selected, {}, granted);
        EXPECT_EQ(result.roots, selected);
        EXPECT_EQ(result.directories[0].status, Status::exists);
        EXPECT_TRUE(result.directories[0].isIncludedInScan);
        // Grok's folder is covered but missing.
        EXPECT_EQ(result.directories[1].status, Status::notFound);
        // Being covered is not enough to count as included: the folder must exist too.
        EXPECT_FALSE(result.directories[1].isIncludedInScan);
    }
}

TEST_F(ScanRootResolver, RepeatsAndNestedFoldersGiveWayToTheFirstAndOutermost)
{
    const QString src = mkdir(QStringLiteral("src"));
    mkdir(QStringLiteral("src/app"));
    mkdir(QStringLiteral("other"));
    ASSERT_TRUE(QFile::link(src, base + QStringLiteral("/link-to-src")));
    // Nesting is judged by where links lead. src/app comes first but lies inside the target of
    // link-to-src, so it is dropped; src is the same folder as the earlier link-to-src, so the
    // link stays. The kept URL has the spelling it was given, not the resolved path.
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::outermostRoots({url(QStringLiteral("src/app")), url(QStringLiteral("link-to-src")),
                                                               url(QStringLiteral("src")), url(QStringLiteral("other"))}),
              (QList<QUrl>{url(QStringLiteral("link-to-src")), url(QStringLiteral("other"))}));
    // A sibling sharing a prefix is not nested.
    mkdir(QStringLiteral("src-extra"));
    // A plain text prefix test would drop src-extra, because its name starts with src. The
    // comparison has to end at a path separator.
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::outermostRoots({url(QStringLiteral("src")), url(QStringLiteral("src-extra"))}).size(), 2);
    // "/" removes everything else.
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::outermostRoots({url(QStringLiteral("src")), QUrl::fromLocalFile(QStringLiteral("/"))}),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/"))});
    // Automatic roots come first.
    const auto result = resolve({url(QStringLiteral("src"))}, {url(QStringLiteral("link-to-src"))});
    // Both URLs name one folder and the first one wins, so the surviving link shows the order,
    // although the chosen folders are the first argument.
    EXPECT_EQ(result.roots, QList<QUrl>{url(QStringLiteral("link-to-src"))});
}

TEST_F(ScanRootResolver, AWorktreesLinkLeadingOutOfTheHomeIsNotScanned)
{
    const QString outside = mkdir(QStringLiteral("elsewhere/worktrees"));
    // The home is granted, but its worktrees entry resolves to a folder outside it, and the grant
    // does not reach through the link.
    ASSERT_TRUE(QFile::link(outside, codexHome + QStringLiteral("/worktrees")));
    const auto result = resolve({}, {}, QUrl::fromLocalFile(codexHome));
    EXPECT_EQ(result.directories[0].status, Status::unavailable);
    EXPECT_TRUE(result.roots.isEmpty());
    // Covered by a chosen folder it is scanned through that folder.
    const auto covered = resolve({url(QStringLiteral("elsewhere"))}, {}, QUrl::fromLocalFile(codexHome));
    // The link's target, elsewhere/worktrees, lies inside the chosen folder. That makes the row
    // exist and count as included without a second root.
    EXPECT_EQ(covered.roots, QList<QUrl>{url(QStringLiteral("elsewhere"))});
    EXPECT_EQ(covered.directories[0].status, Status::exists);
    EXPECT_TRUE(covered.directories[0].isIncludedInScan);
}

TEST_F(ScanRootResolver, DirectoryStatus)
{
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("home"))), Status::exists);
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("missing"))), Status::notFound);
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("missing/below"))), Status::notFound);
    QFile file(base + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file is present but cannot be listed as a folder, so it is not reported as missing.
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("file"))), Status::accessRequired);
    // Looking below a plain file fails because a parent is not a folder, and that counts as not
    // found.
    EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("file/below"))), Status::notFound);
    // Root ignores permission bits and could list the closed folder anyway, so this part would
    // fail for that user.
    if (::geteuid() != 0) {
        const QString closed = mkdir(QStringLiteral("closed"));
        ::chmod(QFile::encodeName(closed).constData(), 0);
        // Mode 0 stops the owner from listing the folder, yet its parent still shows that it is
        // there, hence accessRequired and not notFound.
        EXPECT_EQ(VelmoraWorktreeScanRootResolver::directoryStatus(url(QStringLiteral("closed"))), Status::accessRequired);
        ::chmod(QFile::encodeName(closed).constData(), 0700);
    }
}

} // namespace
} // namespace velmora
