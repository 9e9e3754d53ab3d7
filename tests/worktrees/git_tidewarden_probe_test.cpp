/*
 * Exercises the probe's parts without running a scan. A 32-byte key comes from the keychain, or
 * from a private file while the keychain fails, and turns paths into keyed identifiers. The
 * directory lookups depend on those identifiers: they build candidate paths under the scan roots
 * and accept one whose identifier matches the recorded value. Cancellation is tested on real
 * forked children, because its effect is a signal to a process group. The remaining tests pin path
 * handling, error texts and the JSON form of scan progress.
 */
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/in_memory_keychain.h"
#include "VelmoraRelay/platform/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace velmora;

namespace {

// Blocking keychain calls are refused on the main thread, as in the application.
QByteArray loadKeyOffMainThread(const WorktreeIdentifierKeyStorage& storage)
{
    // The worker writes this local by reference, so the join has to come before the return.
    QByteArray key;
    std::thread worker([&] { key = GitTidewardenProbe::loadIdentifierKey(storage); });
    worker.join();
    return key;
}

// One keychain and one temporary folder per fixture, so what one load stores is there for the
// next.
struct KeyFixture {
    QTemporaryDir dir;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    WorktreeIdentifierKeyStorage storage() const
    {
        // The "private" folder is not created here; loading has to make it before it can write the
        // key file.
        return {keychain, QStringLiteral("test.worktrees"), QStringLiteral("key"), dir.filePath(QStringLiteral("private/key"))};
    }
};

} // namespace

TEST(WorktreeIdentifierKey, MadeOnceInTheKeychainAndKeptAcrossLoads)
{
    KeyFixture fixture;
    const QByteArray first = loadKeyOffMainThread(fixture.storage());
    ASSERT_EQ(first.size(), 32);
    // An equal second result means the key was stored, not made afresh.
    EXPECT_EQ(loadKeyOffMainThread(fixture.storage()), first);
    EXPECT_FALSE(QFile::exists(fixture.storage().fallbackFile)) << "the key must not be written in the clear when the keychain answers";
}

TEST(WorktreeIdentifierKey, UnusableStoredKeysAreReplaced)
{
    // Too short, one byte too long, and empty: a stored key counts only at exactly 32 bytes.
    for (const QByteArray& stored : {QByteArray(16, 'a'), QByteArray(33, 'b'), QByteArray()}) {
        KeyFixture fixture;
        // Saving needs a thread of its own like loading. A failed ASSERT in the lambda leaves just
        // the lambda, and the test goes on.
        std::thread([&] { ASSERT_TRUE(fixture.keychain->save(QStringLiteral("test.worktrees"), QStringLiteral("key"), stored)); }).join();
        const QByteArray key = loadKeyOffMainThread(fixture.storage());
        ASSERT_EQ(key.size(), 32) << stored.size();
        std::optional<QByteArray> after;
        // Reads the keychain directly: a replacement that was returned but not saved would differ
        // at the next load, and identifiers made with it would stop matching.
        std::thread([&] { after = *fixture.keychain->load(QStringLiteral("test.worktrees"), QStringLiteral("key")); }).join();
        EXPECT_EQ(after, key) << "the replacement must be stored";
    }
}

TEST(WorktreeIdentifierKey, WithoutAKeyringAPrivateFileKeepsTheKey)
{
    KeyFixture fixture;
    // From here the keychain answers with an error, which is a different case from holding no key.
    fixture.keychain->setFailure(PlatformError{QStringLiteral("no keyring"), 1});
    const QByteArray key = loadKeyOffMainThread(fixture.storage());
    ASSERT_EQ(key.size(), 32);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fixture.storage().fallbackFile).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(loadKeyOffMainThread(fixture.storage()), key);

    // Once the keyring answers, the key moves into it unchanged and the file goes.
    fixture.keychain->setFailure(std::nullopt);
    EXPECT_EQ(loadKeyOffMainThread(fixture.storage()), key);
    EXPECT_FALSE(QFile::exists(fixture.storage().fallbackFile));
    // The file is gone by now, so this load shows that the key really reached the keychain.
    EXPECT_EQ(loadKeyOffMainThread(fixture.storage()), key);
}

TEST(WorktreeIdentifier, IsKeyedLowerCaseHexOfTheUtf8Text)
{
    const QByteArray key(32, '\x07');
    const QString id = GitTidewardenProbe::identifier(u"/home/me/src/app", key);
    // The expected value is computed separately from the raw digest; its 32 bytes give the 64 hex
    // digits checked below.
    EXPECT_EQ(id, QString::fromLatin1(hmacSha256(key, QByteArrayLiteral("/home/me/src/app")).toHex()));
    EXPECT_EQ(id.size(), 64);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(GitTidewardenProbe::identifier(u"/home/me/src/app", key), id);
    // The same path under another key gives another identifier, so losing the key would orphan all
    // identifiers recorded with it.
    EXPECT_NE(GitTidewardenProbe::identifier(u"/home/me/src/app", QByteArray(32, '\x08')), id);
    // Non-ASCII text is hashed as UTF-8.
    EXPECT_EQ(GitTidewardenProbe::identifier(u"/tmp/\u00e9", key),
              QString::fromLatin1(hmacSha256(key, QStringLiteral("/tmp/\u00e9").toUtf8()).toHex()));
}

TEST(WorktreeIdentifier, StandardizedAbsolutePath)
{
    // Surrounding white space is trimmed before the path is judged, and relative or blank text
    // gives no value. In the first case ".." removes "src"; at the root there is nothing left to
    // remove, so "/../../etc" becomes "/etc".
    const struct { QString text; std::optional<QString> expected; } cases[] = {
        {QStringLiteral("  /Users/me/src/../app/ \n"), QStringLiteral("/Users/me/app")},
        {QStringLiteral("src/app"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("//a///b/./c"), QStringLiteral("/a/b/c")},
        {QStringLiteral("/.."), QStringLiteral("/")},
        {QStringLiteral("/../../etc"), QStringLiteral("/etc")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitTidewardenProbe::standardizedAbsolutePath(c.text), c.expected) << c.text.toStdString();
}

TEST(WorktreePaths, WithinAFolder)
{
    // A folder lies within itself, and whole components are compared, so "/ab" is not in "/a".
    // Dots are resolved first: "/a/../b" is "/b" and falls outside "/a".
    const struct { const char* path; const char* folder; bool within; } cases[] = {
        {"/a/b", "/a", true}, {"/a", "/a", true}, {"/ab", "/a", false}, {"/x", "/", true},
        {"/a/../b", "/a", false}, {"/a/b/", "/a/b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathWithin(QString::fromLatin1(c.path), QString::fromLatin1(c.folder)), c.within) << c.path << " in " << c.folder;
}

TEST(WorktreePaths, CanonicalResolvesLinksOfTheExistingPart)
{
    QTemporaryDir dir;
    // The temporary path is made canonical first, otherwise a link above it would make the
    // expected paths differ.
    const QString real = QDir(dir.path()).canonicalPath();
    QDir().mkpath(real + QStringLiteral("/target/inner"));
    // The link's target is relative and so resolves beside the link itself.
    ASSERT_EQ(::symlink("target", QFile::encodeName(real + QStringLiteral("/link")).constData()), 0);
    EXPECT_EQ(canonicalPath(real + QStringLiteral("/link/inner/")), real + QStringLiteral("/target/inner"));
    // The link becomes "target", "missing/.." cancels out, and "gone" is kept although no such
    // folder exists.
    EXPECT_EQ(canonicalPath(real + QStringLiteral("/link/missing/../gone")), real + QStringLiteral("/target/gone"));
}

TEST(ProbeError, TextsOfEveryCase)
{
    using Kind = GitTidewardenProbe::ProbeError::Kind;
    // The message shows up in the launch and scan failures; the other kinds have fixed texts, and
    // a changed scope shares the one for an unreadable report.
    const struct { Kind kind; QString message; QString text; } cases[] = {
        {Kind::launchFailed, QStringLiteral("boom"), QStringLiteral("git-tidewarden could not start: boom")},
        {Kind::scanFailed, QStringLiteral("exit 2"), QStringLiteral("git-tidewarden scan failed: exit 2")},
        {Kind::executableMissing, {}, QStringLiteral("git-tidewarden is not available to the relay on this computer")},
        {Kind::gitExecutableMissing, {}, QStringLiteral("Git is not available to the relay on this computer; install Git from your distribution's packages")},
        {Kind::invalidReport, {}, QStringLiteral("git-tidewarden returned an unreadable JSON report")},
        {Kind::timedOut, {}, QStringLiteral("The worktree scan exceeded its time limit. No new classifications were applied. Retry with narrower scan directories.")},
        {Kind::cancelled, {}, QStringLiteral("The worktree scan was cancelled.")},
        {Kind::scopeChanged, {}, QStringLiteral("git-tidewarden returned an unreadable JSON report")},
    };
    for (const auto& c : cases)
        EXPECT_EQ((GitTidewardenProbe::ProbeError{c.kind, c.message}.description()), c.text);
}

TEST(ScanProgress, PreparingAndJsonForm)
{
    // The singular is for exactly one root; zero takes the plural.
    EXPECT_EQ(TidewardenScanProgress::preparing(1).detail, QStringLiteral("1 scan root"));
    EXPECT_EQ(TidewardenScanProgress::preparing(0).detail, QStringLiteral("0 scan roots"));
    const TidewardenScanProgress three = TidewardenScanProgress::preparing(3);
    EXPECT_EQ(three.title, QStringLiteral("Preparing repository scan"));
    EXPECT_EQ(three.inventoryRoots, 3);
    EXPECT_FALSE(three.completed || three.total || three.inventoryRepositories || three.inventoryWorktrees);

    const TidewardenScanProgress bare{QStringLiteral("t"), QStringLiteral("d")};
    // Counts that are not set leave no member in the JSON, not a null or a zero.
    EXPECT_EQ(*json::encodeJson(bare), QByteArrayLiteral(R"({"title":"t","detail":"d"})"));
    // Five different numbers, so that two fields swapped in the encoding or decoding would show.
    TidewardenScanProgress full{QStringLiteral("t"), QStringLiteral("d"), 1, 2, 3, 4, 5};
    EXPECT_EQ(*json::decodeJson<TidewardenScanProgress>(*json::encodeJson(full)), full);
    // Title and detail are both required, and a count given as a string is refused, not converted.
    EXPECT_FALSE(json::decodeJson<TidewardenScanProgress>(QByteArrayLiteral(R"({"title":"t"})")));
    EXPECT_FALSE(json::decodeJson<TidewardenScanProgress>(QByteArrayLiteral(R"({"title":"t","detail":"d","total":"2"})")));
}

TEST(ScanCancellation, KillsTheRecordedProcessGroupAndRefusesLaterOnes)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Child and parent both call setpgid, so the group exists whichever runs first. With the
    // child's call alone, the cancellation could come before there is a group to signal.
    if (child == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
    }
    ::setpgid(child, child);
    TidewardenScanCancellation cancellation;
    ASSERT_TRUE(cancellation.recordProcessGroup(child));
    EXPECT_FALSE(cancellation.isCancelled());
    cancellation.cancel();
    int status = 0;
    // The child sleeps in pause, so without the kill this wait would not return.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(cancellation.isCancelled());
    // The child has been reaped and the system may reuse its number, so the record is dropped. The
    // cancelled state outlasts this, as the refusal below shows.
    cancellation.clearProcessGroup();
    EXPECT_FALSE(cancellation.recordProcessGroup(12345)) << "a run started after the cancellation must stop its own child";
    EXPECT_FALSE(cancellation.processGroup());
}

TEST(ScanCancellation, NeverSignalsItsOwnProcessGroup)
{
    // In a child leading a group of its own: were its own group signalled, it would die of SIGKILL
    // instead of exiting.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        TidewardenScanCancellation cancellation;
        // After setpgid this is the child's own pid, the very group that cancel must leave alone.
        cancellation.recordProcessGroup(::getpgrp());
        cancellation.cancel();
        ::_exit(cancellation.isCancelled() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A clean exit with code 0 proves two things: the child survived the call, and the
    // cancellation was still noted.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WorktreeLookups, WorktreeDirectoryFromItsLocation)
{
    GitTidewardenProbe probe;
    // Set directly, so the lookups need no keychain.
    probe.identifierKey = QByteArray(32, '\x01');
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/projects");
    QDir().mkpath(root + QStringLiteral("/app-feature"));
    // The root's last component, here "projects"; a location starts with this label instead of the
    // full root path.
    const QString label = root.section(QLatin1Char('/'), -1);

    VelmoraWorktree worktree;
    worktree.location = label + QStringLiteral("/app-feature");
    // The identifier covers the full path, which the shortened location cannot tell by itself.
    worktree.id = probe.identifier(root + QStringLiteral("/app-feature"));
    EXPECT_EQ(probe.worktreeDirectory(worktree, {root}), root + QStringLiteral("/app-feature"));
    // Another root with the same label is tried too; the identifier decides.
    const QString twin = QDir(dir.path()).canonicalPath() + QStringLiteral("/other/projects");
    QDir().mkpath(twin + QStringLiteral("/app-feature"));
    // Both roots hold an "app-feature" folder and the wrong one comes first, so taking the first
    // existing folder would fail here.
    EXPECT_EQ(probe.worktreeDirectory(worktree, {twin, root}), root + QStringLiteral("/app-feature"));

    const struct { QString location; QString id; } misses[] = {
        {label + QStringLiteral("/app-feature"), probe.identifier(u"/elsewhere")},      // identifier differs
        {label + QStringLiteral("/../outside"), probe.identifier(root + QStringLiteral("/../outside"))}, // leaves the root
        {label + QStringLiteral("/gone"), probe.identifier(root + QStringLiteral("/gone"))},            // no folder
        {QStringLiteral("unrelated/app-feature"), worktree.id},                                          // other label
    };
    for (const auto& m : misses) {
        // A copy of the worktree that was found, so just the location and identifier can cause the
        // miss.
        VelmoraWorktree miss = worktree;
        miss.location = m.location;
        miss.id = m.id;
        EXPECT_FALSE(probe.worktreeDirectory(miss, {root})) << m.location.toStdString();
    }

    VelmoraWorktree slash;
    // The root "/" has no last component to use as a label; it goes by "Root", with "." for the
    // folder itself.
    slash.location = QStringLiteral("Root/.");
    slash.id = probe.identifier(u"/");
    EXPECT_EQ(probe.worktreeDirectory(slash, {QStringLiteral("/")}), QStringLiteral("/"));
    // The location still names "/", but the identifier belongs to "/tmp", so nothing is returned.
    slash.id = probe.identifier(u"/tmp");
    EXPECT_FALSE(probe.worktreeDirectory(slash, {QStringLiteral("/")}));
}

TEST(WorktreeLookups, RepositoryDirectoriesFallBackToAWorktree)
{
    GitTidewardenProbe probe;
    probe.identifierKey = QByteArray(32, '\x02');
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + QStringLiteral("/src");
    QDir().mkpath(root + QStringLiteral("/app/.git"));
    QDir().mkpath(root + QStringLiteral("/app-wt"));
    QDir().mkpath(root + QStringLiteral("/lib"));

    // Repository identifiers hash the word "repository" in front of the path, which keeps them
    // apart from a worktree's identifier for the same folder.
    VelmoraRepositorySummary app{probe.identifier(QStringLiteral("repository") + root + QStringLiteral("/app")), QStringLiteral("app"), {}, root + QStringLiteral("/app")};
    // lib's primary checkout lost its ".git"; one of its worktrees is still found.
    VelmoraRepositorySummary lib{probe.identifier(QStringLiteral("repository") + root + QStringLiteral("/lib")), QStringLiteral("lib"), {}, root + QStringLiteral("/lib")};
    // gone: no ".git" and no worktree found.
    VelmoraRepositorySummary gone{probe.identifier(QStringLiteral("repository") + root + QStringLiteral("/gone")), QStringLiteral("gone"), {}, root + QStringLiteral("/gone")};
    VelmoraWorktree libWorktree;
    libWorktree.id = probe.identifier(root + QStringLiteral("/app-wt"));
    // This link to lib is what lets the lookup fall back to the worktree, even though the folder's
    // name suggests app.
    libWorktree.repositoryID = lib.id;
    libWorktree.location = QStringLiteral("src/app-wt");

    VelmoraWorktreeInventory inventory;
    inventory.repositories = {app, lib, gone};
    inventory.worktrees = {libWorktree};
    const QHash<QString, QString> found = probe.repositoryDirectories(inventory, {root});
    // A repository that cannot be found has no entry at all, so two of the three remain.
    EXPECT_EQ(found.size(), 2);
    EXPECT_EQ(found.value(app.id), root + QStringLiteral("/app"));
    EXPECT_EQ(found.value(lib.id), root + QStringLiteral("/app-wt"));
    EXPECT_FALSE(found.contains(gone.id));
    // Outside the roots the primary checkout is not found.
    EXPECT_FALSE(probe.repositoryDirectories(inventory, {root + QStringLiteral("/lib")}).contains(app.id));
}
