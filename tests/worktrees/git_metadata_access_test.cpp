/*
 * Checks which folders outside the granted roots must be opened up when git could not read a
 * worktree's metadata. The first tests build real repositories and linked worktrees in a temporary
 * tree, take permissions away from parts of the metadata, and pass error lines to the check. File
 * modes do not hold root back, so the check runs in a forked child that gives up its privileges
 * and sends its folders back as tab-separated lines. The later tests cover cancellation and the
 * two path functions that need no repository: reading a pointer's text and turning a git directory
 * into the folder to grant.
 */
#include "VelmoraRelay/worktrees/git_metadata_access.h"

#include "worktrees/git_test_repository.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

using namespace velmora;
using namespace velmora::git_metadata_access;
using velmora::testing::makeRepository;
using velmora::testing::runGit;

namespace {

// Appended to a checkout path to form an error line, so the text in front of it is the path under
// test.
const QString marker = QStringLiteral(": git rev-parse --git-common-dir failed: fatal: cannot read");

using Folders = std::map<QString, QString>;

// Runs the check as an unprivileged user (tests run as root, who reads everything), in a child
// that hands the result back through a pipe.
Folders accessFoldersUnprivileged(const QStringList& errors, const QStringList& roots)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The group goes first: once the user id is no longer root, the process may not change its
        // group. When the tests run without root this step fails, and the parent sees exit code 3.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const auto result = accessFolders(errors, roots, [] { return false; });
        if (!result)
            ::_exit(4);
        QByteArray out;
        for (auto it = result->begin(); it != result->end(); ++it)
            out += it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
        const ssize_t written = ::write(fds[1], out.constData(), out.size());
        ::_exit(written == out.size() ? 0 : 5);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buffer[4096];
    ssize_t got;
    // The loop ends at end of file, which arrives only because the parent closed its own write end
    // above; the child's copy closes when it exits.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    ::close(fds[0]);
    // Waiting comes after reading: a child blocked on a full pipe would never exit if the parent
    // waited first.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The printed value is the raw wait status, so on Linux exit code 3 appears as 768.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Folders folders;
    for (const QByteArray& line : bytes.split('\n')) {
        // The newline after the last entry leaves an empty piece at the end, and an empty result
        // is a single empty piece.
        if (line.isEmpty())
            continue;
        // Paths are not escaped, so a tab or newline in one would break this format; the paths
        // made here hold neither.
        const QList<QByteArray> parts = line.split('\t');
        folders[QString::fromUtf8(parts[0])] = QString::fromUtf8(parts[1]);
    }
    return folders;
}

// Granted root "granted" holding linked worktrees of repositories kept outside it, in a base
// folder the unprivileged user may enter.
struct Layout {
    QTemporaryDir dir;
    QString base;
    QString root;
    Layout()
    {
        // Canonical, so that the expected strings still match when the temporary folder is reached
        // through a link. QTemporaryDir makes its folder for the owner alone, hence the wider mode
        // set next.
        base = QDir(dir.path()).canonicalPath();
        ::chmod(QFile::encodeName(base).constData(), 0755);
        root = base + QStringLiteral("/granted");
        QDir().mkpath(root);
    }
    // A repository at `repository` with a linked worktree `name` in the granted root.
    QString addWorktree(const QString& repository, const QString& name)
    {
        // The first call for a repository creates it; later calls add further worktrees to the
        // same one.
        if (!QDir(repository + QStringLiteral("/.git")).exists())
            makeRepository(repository);
        const QString checkout = root + QLatin1Char('/') + name;
        // The name is also the new branch, so it must be unused in that repository.
        runGit(repository, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), name, checkout});
        return checkout;
    }
    // The default mode shuts out the unprivileged child, while root, which runs git here, still
    // gets in.
    void lock(const QString& path, unsigned mode = 0700) { ::chmod(QFile::encodeName(path).constData(), mode); }
};

} // namespace

TEST(GitMetadataAccess, UnreadableWorktreeMetadataNamesTheRepositoryOutsideTheRoots)
{
    Layout layout;
    const QString outside = layout.base + QStringLiteral("/outside/app");
    const QString feature = layout.addWorktree(outside, QStringLiteral("feature"));
    const QString fix = layout.addWorktree(outside, QStringLiteral("fix"));
    layout.lock(outside + QStringLiteral("/.git/worktrees/feature"));
    layout.lock(outside + QStringLiteral("/.git/worktrees/fix"));

    // One line repeated and one without the marker, to show that duplicates merge and other text
    // is passed over.
    const QStringList errors{feature + marker, QStringLiteral("unrelated text"), feature + marker, fix + marker};
    const Folders folders = accessFoldersUnprivileged(errors, {layout.root});
    // Two checkouts, one folder to grant; the repeated line gives no second entry.
    EXPECT_EQ(folders, (Folders{{feature, outside}, {fix, outside}}));

    // The same repository inside a root needs no grant.
    EXPECT_TRUE(accessFoldersUnprivileged(errors, {layout.root, layout.base + QStringLiteral("/outside")}).empty());
    // A checkout outside every root is not examined.
    EXPECT_TRUE(accessFoldersUnprivileged(errors, {layout.base + QStringLiteral("/elsewhere")}).empty());
}

TEST(GitMetadataAccess, UnreadableSharedGitDirectory)
{
    Layout layout;
    const QString outside = layout.base + QStringLiteral("/outside/lib");
    const QString checkout = layout.addWorktree(outside, QStringLiteral("topic"));
    // The worktree's own metadata is readable, the repository's HEAD is not.
    layout.lock(outside + QStringLiteral("/.git/HEAD"), 0600);
    EXPECT_EQ(accessFoldersUnprivileged({checkout + marker}, {layout.root}), (Folders{{checkout, outside}}));
}

TEST(GitMetadataAccess, LinesThatNeedNoGrant)
{
    Layout layout;
    const QString outside = layout.base + QStringLiteral("/outside/app");
    const QString readable = layout.addWorktree(outside, QStringLiteral("readable"));
    const QString noCommondir = layout.addWorktree(outside, QStringLiteral("nocommondir"));
    // A pointer that is absent rather than forbidden: granting a folder would not bring it back.
    QFile::remove(outside + QStringLiteral("/.git/worktrees/nocommondir/commondir"));
    const QString primary = layout.root + QStringLiteral("/primary");
    makeRepository(primary);

    // Hand-made checkouts: a two-line pointer, a pointer through a link, an oversized pointer.
    const QString twoLines = layout.root + QStringLiteral("/twolines");
    QDir().mkpath(twoLines);
    const QString gitDirectory = outside + QStringLiteral("/.git/worktrees/readable");
    QFile twoLinesFile(twoLines + QStringLiteral("/.git"));
    ASSERT_TRUE(twoLinesFile.open(QIODevice::WriteOnly));
    // This pointer and the linked one below both lead to the metadata locked further down, so
    // accepting either would add an entry to the result.
    twoLinesFile.write(("gitdir: " + gitDirectory + "\n/extra\n").toUtf8());
    twoLinesFile.close();
    const QString linked = layout.root + QStringLiteral("/linked");
    QDir().mkpath(linked);
    ASSERT_EQ(::symlink(QFile::encodeName(readable + QStringLiteral("/.git")).constData(), QFile::encodeName(linked + QStringLiteral("/.git")).constData()), 0);
    layout.lock(gitDirectory);

    const QStringList errors{readable + marker, noCommondir + marker, primary + marker, twoLines + marker,
                             linked + marker, QStringLiteral("granted/relative") + marker};
    const Folders folders = accessFoldersUnprivileged(errors, {layout.root});
    // Only the locked "readable" metadata needs a grant; everything else is dropped.
    EXPECT_EQ(folders, (Folders{{readable, outside}}));

    // Unlocked, as root: all four files readable, the missing commondir is not a permission failure.
    layout.lock(gitDirectory, 0755);
    // Called without the fork, so the process keeps its privileges; the checkout that gave an
    // entry a moment ago now gives none.
    const auto asRoot = accessFolders(errors, {layout.root}, [] { return false; });
    ASSERT_TRUE(asRoot);
    EXPECT_TRUE(asRoot->isEmpty());
}

TEST(GitMetadataAccess, CancellationIsNoticedBeforeTheFirstLine)
{
    int asked = 0;
    // The counter shows that the first yes ends the work: the callback is not asked again.
    const auto cancelled = accessFolders({QStringLiteral("/x") + marker}, {QStringLiteral("/")}, [&] { ++asked; return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, GitTidewardenProbe::ProbeError::Kind::cancelled);
    EXPECT_EQ(asked, 1);

    // Without lines the callback is not consulted, so even a cancelled request succeeds with an
    // empty result.
    asked = 0;
    const auto none = accessFolders({}, {QStringLiteral("/")}, [&] { ++asked; return true; });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(asked, 0);
}

TEST(GitMetadataAccess, PointerFiles)
{
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).canonicalPath();
    QDir().mkpath(base + QStringLiteral("/repo/.git/worktrees/feature"));
    // Relative pointers start from the checkout folder, so "../repo" lands beside it. Line breaks
    // around the path are dropped, but one inside it, a NUL byte, invalid UTF-8 or an empty text
    // gives no path.
    const struct { QByteArray bytes; std::optional<QString> path; } cases[] = {
        {"../repo/.git/worktrees/feature\n", base + QStringLiteral("/repo/.git/worktrees/feature")},
        {"\r\n" + QFile::encodeName(base) + "/repo//.git/\n", base + QStringLiteral("/repo/.git")},
        {"a\nb", std::nullopt},
        {"a\rb", std::nullopt},
        {QByteArray("a\0b", 3), std::nullopt},
        {"\n\n", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe", std::nullopt},
        {QByteArray(8193, 'a'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gitPointerPath(c.bytes, base + QStringLiteral("/checkout")), c.path) << c.bytes.left(40).toStdString();
    // The longest accepted pointer is 8192 bytes; the table above has 8193 refused.
    EXPECT_TRUE(gitPointerPath(QByteArray(8192, 'a'), base));
}

TEST(GitMetadataAccess, FolderToGrantForAGitDirectory)
{
    // A trailing "/.git" or "/.git/worktrees/name" is cut off to reach the working folder. Bare
    // repositories and submodule directories are granted as they are, and "/.git" gives "/" rather
    // than an empty path.
    const struct { const char* gitDirectory; const char* folder; } cases[] = {
        {"/src/app/.git", "/src/app"},
        {"/src/app/.git/worktrees/feature", "/src/app"},
        {"/src/bare.git", "/src/bare.git"},
        {"/src/app/.git/modules/lib", "/src/app/.git/modules/lib"},
        {"/.git", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repositoryFolder(QString::fromLatin1(c.gitDirectory)), QString::fromLatin1(c.folder)) << c.gitDirectory;
}
