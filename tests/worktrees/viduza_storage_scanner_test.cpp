/*
 * Checks the storage scanner at four levels: measuring one path, walking the development folders
 * of a home, attributing DerivedData folders to checkouts, and the full scan that joins these. The
 * tests build real trees in temporary directories and take expected sizes from du or from the
 * allocated blocks of the same tree, because those sizes depend on the filesystem. A tree has to
 * be complete before its expected sizes are read, since a new entry can grow the blocks of its
 * folder. The identity set handed to a measurement is the state that carries over between
 * measurements: it decides whether a hard-linked file is counted again.
 */
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/viduza_storage_scanner.h"

#include "git_test_repository.h"
#include "storage_test_tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::allocatedBytes;
using testing::duBytes;
using testing::writeBytes;
using Scanner = ViduzaStorageScanner;

// The deadline is an absolute point on the monotonic clock, 60 seconds after this call, so limits
// have to be built right before they are used. Tests of the entry limit pass a small count, as in
// generous(10), and leave the time ample so that only the count can stop the measurement.
Scanner::MeasureLimits generous(std::int64_t entries = 1'000'000)
{
    return {SystemClock::shared().monotonic() + std::chrono::duration_cast<Clock::Monotonic>(60s), entries};
}

// Every call starts with an empty identity set, so a file counted by an earlier call is counted
// again. Tests about sharing between locations call Scanner::measure themselves with a set they
// keep.
Scanner::Measurement measure(const QString& path, const std::unordered_set<std::string>& excluding = {})
{
    Scanner::IdentitySet identities;
    return Scanner::measure(path, generous(), excluding, identities);
}

// Exclusions are sets of byte strings in the file system's encoding, not QStrings, so a path has
// to pass through QFile::encodeName before it can match.
std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The tree and the outside folder are siblings in one temporary directory, so what a link in the
// tree points at adds nothing to the tree itself. The fixture creates neither of them; a test that
// writes nothing has no tree at all.
class StorageMeasureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path() + QStringLiteral("/tree"); }
    QString outside() const { return dir.path() + QStringLiteral("/outside"); }
};

// The measurement counts exactly what `du -sx` counts: allocated blocks, hard links once, links
// not followed, sparse holes not at all.
TEST_F(StorageMeasureTest, MeasureMatchesDuOnAMixedTree)
{
    testing::makeMixedTree(root(), outside());
    const auto du = duBytes(root());
    // Stops here when du gave no figure, because the comparison below dereferences the optional.
    ASSERT_TRUE(du.has_value());
    const auto measured = measure(root());
    EXPECT_EQ(measured.bytes, *du);
    EXPECT_FALSE(measured.isPartial);
    EXPECT_FALSE(measured.hasError);
    // The sparse file's 64 MiB of logical size must not leak in, nor the outside file behind the links.
    EXPECT_LT(measured.bytes, 20 * 1024 * 1024);
}

TEST_F(StorageMeasureTest, MeasureMatchesDuForEverySubfolder)
{
    testing::makeMixedTree(root(), outside());
    for (const QString& sub : QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = root() + QLatin1Char('/') + sub;
        // A du that fails becomes -1, which no sum of block sizes can equal, so the failure shows
        // up as a mismatch instead of passing unnoticed.
        EXPECT_EQ(measure(path).bytes, duBytes(path).value_or(-1)) << sub.toStdString();
    }
}

// One file has three names, two in a/ and one in b/. Measured alone, either folder costs its own
// blocks plus the file once; with a shared set, the folder measured second costs only its own
// blocks.
TEST_F(StorageMeasureTest, HardLinkedFileCountsOnceAndOnceAcrossLocationsWithASharedSet)
{
    writeBytes(root() + QStringLiteral("/a/file"), QByteArray(100'000, 'a'));
    testing::hardLink(root() + QStringLiteral("/a/file"), root() + QStringLiteral("/a/again"));
    testing::hardLink(root() + QStringLiteral("/a/file"), root() + QStringLiteral("/b/third"));
    // The sizes are read after all links exist, since adding a name to a folder may change the
    // blocks of that folder.
    const std::int64_t file = allocatedBytes(root() + QStringLiteral("/a/file"));
    const std::int64_t folderA = allocatedBytes(root() + QStringLiteral("/a"));
    const std::int64_t folderB = allocatedBytes(root() + QStringLiteral("/b"));
    EXPECT_EQ(measure(root() + QStringLiteral("/a")).bytes, folderA + file);

    // The order matters with this set: a/ is measured first and claims the file, so b/ is left
    // with folderB alone. Swapping the two calls would swap which folder carries the file.
    Scanner::IdentitySet shared;
    EXPECT_EQ(Scanner::measure(root() + QStringLiteral("/a"), generous(), {}, shared).bytes, folderA + file);
    EXPECT_EQ(Scanner::measure(root() + QStringLiteral("/b"), generous(), {}, shared).bytes, folderB);
    // An empty set makes b/ pay for the file again, which shows that the smaller figure above came
    // from the shared set and not from b/ itself.
    Scanner::IdentitySet fresh;
    EXPECT_EQ(Scanner::measure(root() + QStringLiteral("/b"), generous(), {}, fresh).bytes, folderB + file);
}

TEST_F(StorageMeasureTest, SymbolicLinkLocationCountsOnlyTheLink)
{
    // The target is a million bytes so that following the link, even by one level, would give a
    // figure far from the link's own blocks.
    writeBytes(outside() + QStringLiteral("/big"), QByteArray(1'000'000, 'z'));
    testing::symbolicLink(outside(), root() + QStringLiteral("/link"));
    const auto m = measure(root() + QStringLiteral("/link"));
    EXPECT_EQ(m.bytes, allocatedBytes(root() + QStringLiteral("/link")));
    EXPECT_FALSE(m.isPartial);
}

TEST_F(StorageMeasureTest, MissingLocationIsZeroPartialAndErroneous)
{
    // Nothing has been written, so even the parent folder is missing. The result is flagged as an
    // error as well as partial, unlike a measurement stopped by a limit or by cancellation, which
    // is partial only.
    EXPECT_EQ(measure(root() + QStringLiteral("/missing")), (Scanner::Measurement{0, true, true}));
}

TEST_F(StorageMeasureTest, ExclusionRemovesExactlyThatSubtree)
{
    writeBytes(root() + QStringLiteral("/keep/x"), QByteArray(50'000, 'k'));
    writeBytes(root() + QStringLiteral("/nested/y"), QByteArray(70'000, 'n'));
    // This name begins with the excluded one. An exclusion that compared plain string prefixes
    // would drop this folder too, and the result would fall short by its size.
    writeBytes(root() + QStringLiteral("/nested-sibling/z"), QByteArray(30'000, 's'));
    const auto whole = measure(root());
    const auto nested = measure(root() + QStringLiteral("/nested"));
    const auto without = measure(root(), {bytesOf(root() + QStringLiteral("/nested"))});
    // The subtraction works out only if the excluded folder's own blocks go together with its
    // contents, because measuring nested/ on its own includes both.
    EXPECT_EQ(without.bytes, whole.bytes - nested.bytes);
    EXPECT_FALSE(without.isPartial);
}

TEST_F(StorageMeasureTest, EntryLimitGivesPartialLowerBoundWithoutError)
{
    // Fifty files against a limit of ten entries, so the measurement has to stop early.
    for (int i = 0; i < 50; ++i)
        writeBytes(root() + QStringLiteral("/f%1").arg(i), QByteArray(5000, 'e'));
    Scanner::IdentitySet identities;
    const auto limited = Scanner::measure(root(), generous(10), {}, identities);
    EXPECT_TRUE(limited.isPartial);
    EXPECT_FALSE(limited.hasError);
    // Which entries are met first depends on the directory order, so the test can only give
    // bounds: more than nothing and less than the full measurement.
    EXPECT_GT(limited.bytes, 0);
    EXPECT_LT(limited.bytes, measure(root()).bytes);
}

TEST_F(StorageMeasureTest, PassedDeadlineAndCancellationStopAtOnce)
{
    writeBytes(root() + QStringLiteral("/f"), QByteArray(5000, 'e'));
    ManualClock clock;
    Scanner::IdentitySet identities;
    // The deadline equals the clock's current reading and nothing here advances the clock, so a
    // deadline that has just been reached already counts as passed. The entry limit of 1000 is far
    // above the single file and cannot be the cause.
    const Scanner::MeasureLimits past{clock.monotonic(), 1000};
    EXPECT_EQ(Scanner::measure(root(), past, {}, identities, nullptr, clock), (Scanner::Measurement{0, true, false}));
    Cancellation cancellation;
    // Cancelled before the call and with generous limits, so only the cancellation can stop it.
    // The expected 0 means that not even the blocks of the root folder are counted.
    cancellation.cancel();
    EXPECT_EQ(Scanner::measure(root(), generous(), {}, identities, &cancellation), (Scanner::Measurement{0, true, false}));
}

// Tests run as root, who reads everything: the measurement runs in a child that drops to an
// unprivileged user and hands its result back through a pipe.
TEST_F(StorageMeasureTest, UnreadableSubfolderCountsItsOwnBlocksAndGivesAnError)
{
    writeBytes(root() + QStringLiteral("/open/a"), QByteArray(40'000, 'a'));
    writeBytes(root() + QStringLiteral("/locked/secret"), QByteArray(90'000, 's'));
    // QTemporaryDir creates its folder for the owner alone, so every folder on the way down has to
    // be opened up or the child could not reach the tree. Only locked/ stays closed, which leaves
    // a single cause for the expected error.
    for (const QString& p : {dir.path(), root(), root() + QStringLiteral("/open")})
        ::chmod(QFile::encodeName(p).constData(), 0755);
    ::chmod(QFile::encodeName(root() + QStringLiteral("/open/a")).constData(), 0644);
    ::chmod(QFile::encodeName(root() + QStringLiteral("/locked")).constData(), 0700);
    // Only root may switch to another user, so any other account skips the rest of the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to drop from root to another user";
    // Still running as root, this process can read everything, so its full figure minus the secret
    // file is what the child should reach. The blocks of locked/ stay in, because reading a
    // folder's own size needs access to its parent only.
    const std::int64_t expected = measure(root()).bytes - allocatedBytes(root() + QStringLiteral("/locked/secret"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit on every path. A normal return would run the destructors of
    // its copy of the fixture, and QTemporaryDir would delete the tree the parent still uses.
    if (child == 0) {
        ::close(fds[0]);
        // The group goes first: once the user has been dropped, the process no longer has the
        // right to change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        Scanner::IdentitySet identities;
        const auto m = Scanner::measure(root(), generous(), {}, identities);
        // The two flags are widened to 64 bits so that one plain array of 24 bytes crosses the
        // pipe. That fits in the pipe's buffer, so the child can write and exit without waiting
        // for the reader.
        const std::int64_t out[3] = {m.bytes, m.isPartial, m.hasError};
        ::_exit(::write(fds[1], out, sizeof out) == sizeof out ? 0 : 4);
    }
    ::close(fds[1]);
    std::int64_t got[3] = {-1, -1, -1};
    // The parent has closed its own write end by now, so a child that exits without writing ends
    // this read with 0 bytes instead of blocking it. The size check below then fails, before the
    // values are looked at.
    const ssize_t n = ::read(fds[0], got, sizeof got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, ssize_t(sizeof got));
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(got[2], 1);
}

// ---- the walk of development folders ----

class StorageWalkTest : public ::testing::Test {
protected:
    // Stands in for the user's home. Paths in these tests are given relative to it, the same form
    // in which the walk reports its locations.
    QTemporaryDir home;
    QString at(const QString& relative) const { return home.path() + QLatin1Char('/') + relative; }
    void folder(const QString& relative) const { QDir().mkpath(at(relative)); }
    // Marker files need only exist for these tests, so a single byte is enough.
    void file(const QString& relative) const { writeBytes(at(relative), "x"); }
    // Uses the real clock and no cancellation. Without an argument the scanner's own default
    // limits apply.
    Scanner::WalkResult walk(Scanner::WalkLimits limits = {}) const
    {
        return Scanner::discoverDevelopmentOutputs(home.path(), nullptr, SystemClock::shared(), limits);
    }
};

TEST_F(StorageWalkTest, HomeWithoutRootsIsEmptyAndComplete)
{
    const auto result = walk();
    // Roots that do not exist are not a failure: the map has no entries at all and the walk still
    // counts as complete.
    EXPECT_TRUE(result.locations.empty());
    EXPECT_FALSE(result.isPartial);
}

TEST_F(StorageWalkTest, FindsEveryKindByItsRules)
{
    // Package.swift beside .build makes it a Swift build. The DerivedData inside must not be
    // reported separately, because a recorded folder is not walked further.
    folder(QStringLiteral("Development/App/.build/inner/DerivedData"));
    file(QStringLiteral("Development/App/Package.swift"));
    // Without a Package.swift beside it this .build is not recorded, but it is not entered either,
    // so the DerivedData inside stays unreported.
    folder(QStringLiteral("Development/NoManifest/.build/DerivedData"));
    folder(QStringLiteral("Development/Proj/sub/DerivedData"));
    // The pubspec.yaml is what turns the plain names build and .dart_tool below into Flutter
    // outputs.
    file(QStringLiteral("Development/Project/pubspec.yaml"));
    folder(QStringLiteral("Development/Project/build"));
    folder(QStringLiteral("Development/Project/.dart_tool"));
    folder(QStringLiteral("actions-runner/_work/x/DerivedData"));
    // The .runner file marks its folder as a runner, so the _work beside it is recorded as one
    // location and its DerivedData is not listed among the build outputs.
    file(QStringLiteral("actions-runner/.runner"));
    folder(QStringLiteral(".codex/worktrees/w1/_work/DerivedData"));
    const auto result = walk();
    EXPECT_FALSE(result.isPartial);
    using L = Scanner::DiscoveredLocation;
    EXPECT_EQ(result.locations.at(ViduzaStorageCategory::githubRunners),
              (QList<L>{{QStringLiteral("actions-runner runner jobs"), QStringLiteral("actions-runner/_work")}}));
    const auto& builds = result.locations.at(ViduzaStorageCategory::buildOutputs);
    // Labels take the name of the containing folder: Development/App/.build becomes "App Swift
    // build", and Development/Proj/sub/DerivedData becomes "sub DerivedData".
    EXPECT_TRUE(builds.contains(L{QStringLiteral("App Swift build"), QStringLiteral("Development/App/.build")}));
    EXPECT_TRUE(builds.contains(L{QStringLiteral("sub DerivedData"), QStringLiteral("Development/Proj/sub/DerivedData")}));
    EXPECT_TRUE(builds.contains(L{QStringLiteral("Project Flutter build"), QStringLiteral("Development/Project/build")}));
    EXPECT_TRUE(builds.contains(L{QStringLiteral("Project Flutter .dart_tool"), QStringLiteral("Development/Project/.dart_tool")}));
    // "_work" without ".runner" beside it is walked like any folder.
    EXPECT_TRUE(builds.contains(L{QStringLiteral("_work DerivedData"), QStringLiteral(".codex/worktrees/w1/_work/DerivedData")}));
    for (const auto& found : builds) {
        // Nothing below a skipped folder or below the runner's work folder.
        EXPECT_FALSE(found.relativePath.contains(QLatin1String(".build/"))) << found.relativePath.toStdString();
        EXPECT_FALSE(found.relativePath.startsWith(QLatin1String("actions-runner/"))) << found.relativePath.toStdString();
        EXPECT_FALSE(found.relativePath.contains(QLatin1String("NoManifest"))) << found.relativePath.toStdString();
    }
}

TEST_F(StorageWalkTest, LinksAreNotRecordedAndDepthSixIsNotEntered)
{
    folder(QStringLiteral("elsewhere/DerivedData"));
    folder(QStringLiteral("Development"));
    // Two ways in through a link: one link bears the sought name itself, the other leads to a
    // folder that holds it. Neither may produce a location.
    testing::symbolicLink(at(QStringLiteral("elsewhere/DerivedData")), at(QStringLiteral("Development/DerivedData")));
    testing::symbolicLink(at(QStringLiteral("elsewhere")), at(QStringLiteral("Development/linked")));
    folder(QStringLiteral("Development/1/2/3/4/5/DerivedData"));  // level 6: examined
    // Counting from the first folder below Development, f is level 6. It is looked at but not
    // entered, so the DerivedData one level further down is never seen.
    folder(QStringLiteral("Development/a/b/c/d/e/f/DerivedData")); // level 7: never reached
    const auto result = walk();
    const auto& builds = result.locations.at(ViduzaStorageCategory::buildOutputs);
    // Comparing the whole list, not just looking for one entry, is what proves that the links and
    // the deeper folder added nothing.
    EXPECT_EQ(builds, (QList<Scanner::DiscoveredLocation>{{QStringLiteral("5 DerivedData"), QStringLiteral("Development/1/2/3/4/5/DerivedData")}}));
}

TEST_F(StorageWalkTest, EntryLimitEndsTheWalkAsPartialAndLaterRootsAreNotWalked)
{
    // Thirty folders against a limit of 20 entries use up the allowance inside Development, before
    // the walk gets to the root under Documents.
    for (int i = 0; i < 30; ++i)
        folder(QStringLiteral("Development/f%1").arg(i));
    folder(QStringLiteral("Documents/Codex/DerivedData"));
    // Eight seconds is ample for a tree this small, so the entry limit is what ends the walk.
    const auto result = walk({std::chrono::milliseconds(8000), 20});
    EXPECT_TRUE(result.isPartial);
    // The category is missing from the map altogether, so this has to use count; at() would throw
    // here.
    EXPECT_FALSE(result.locations.count(ViduzaStorageCategory::buildOutputs));
}

// ---- DerivedData attribution ----

QByteArray plist(const QString& workspace)
{
    // The workspace path is inserted without XML escaping, so it must not contain characters such
    // as & or <. The date entry comes first, so a reader has to look the path up by its key
    // instead of taking the first value.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict><key>LastAccessedDate</key><date>2024-01-01T00:00:00Z</date>"
                             "<key>WorkspacePath</key><string>")
        + workspace.toUtf8() + QByteArrayLiteral("</string></dict></plist>\n");
}

// Eight project folders are set up and three should survive: Exact, Inner and Outer. The other
// five are each left out for one reason: a relative path, a path outside the checkouts, an
// oversized plist, a linked plist and a linked project folder.
TEST(StorageDerivedDataTest, AttributesProjectFoldersToTheNearestCheckout)
{
    QTemporaryDir home;
    const QString dd = home.path() + QStringLiteral("/Library/Developer/Xcode/DerivedData");
    const QString outer = home.path() + QStringLiteral("/src/outer");
    const QString inner = outer + QStringLiteral("/inner");
    // The inner checkout lies within the outer one, so this workspace is below both and has to go
    // to the deeper of the two.
    writeBytes(dd + QStringLiteral("/Inner-abc/info.plist"), plist(inner + QStringLiteral("/App.xcodeproj")));
    writeBytes(dd + QStringLiteral("/Outer-def/info.plist"), plist(outer + QStringLiteral("/Other.xcworkspace")));
    writeBytes(dd + QStringLiteral("/Relative-ghi/info.plist"), plist(QStringLiteral("src/outer/App.xcodeproj")));
    writeBytes(dd + QStringLiteral("/Elsewhere-jkl/info.plist"), plist(QStringLiteral("/opt/App.xcodeproj")));
    // A buffer of spaces exactly at the size limit, whose first bytes are replaced by the same
    // number of plist bytes, so the length stays the same. Whitespace after the closing tag is
    // still valid XML, so the file parses and is accepted.
    writeBytes(dd + QStringLiteral("/Exact-mno/info.plist"), QByteArray(Scanner::infoPlistSizeLimit, ' ').replace(0, plist(outer + QStringLiteral("/A.xcodeproj")).size(), plist(outer + QStringLiteral("/A.xcodeproj"))));
    // The same content with a single byte more than the limit, which is enough for the folder to
    // be left out.
    writeBytes(dd + QStringLiteral("/TooBig-pqr/info.plist"), QByteArray(Scanner::infoPlistSizeLimit + 1, ' ').replace(0, plist(outer + QStringLiteral("/A.xcodeproj")).size(), plist(outer + QStringLiteral("/A.xcodeproj"))));
    writeBytes(home.path() + QStringLiteral("/real-plist"), plist(outer + QStringLiteral("/A.xcodeproj")));
    QDir().mkpath(dd + QStringLiteral("/LinkedPlist-stu"));
    testing::symbolicLink(home.path() + QStringLiteral("/real-plist"), dd + QStringLiteral("/LinkedPlist-stu/info.plist"));
    QDir().mkpath(home.path() + QStringLiteral("/project-elsewhere"));
    writeBytes(home.path() + QStringLiteral("/project-elsewhere/info.plist"), plist(outer + QStringLiteral("/A.xcodeproj")));
    testing::symbolicLink(home.path() + QStringLiteral("/project-elsewhere"), dd + QStringLiteral("/LinkedProject-vwx"));
    writeBytes(dd + QStringLiteral("/Inner-abc/Build/Products/Debug/App.app/App"), "binary");

    // The outer checkout is listed first on purpose: taking the first match would give Inner-abc
    // to outer-repo.
    const QList<ViduzaStorageCheckout> checkouts{{outer, QStringLiteral("outer-repo")}, {inner, QStringLiteral("inner-repo")}};
    // The running application lies inside Inner-abc, so that candidate alone should carry the
    // protection; Outer-def is checked to have none.
    const QString app = dd + QStringLiteral("/Inner-abc/Build/Products/Debug/App.app");
    auto found = Scanner::derivedDataCandidates(home.path(), checkouts, app);
    // Sorted by path so that the indices below do not depend on the order in which the folders
    // were found: Exact, Inner, Outer.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].path, dd + QStringLiteral("/Exact-mno"));
    EXPECT_EQ(found[0].checkout->repository, QStringLiteral("outer-repo"));
    EXPECT_EQ(found[1].path, dd + QStringLiteral("/Inner-abc"));
    EXPECT_EQ(found[1].checkout->repository, QStringLiteral("inner-repo"));
    EXPECT_EQ(found[1].name, QStringLiteral("Xcode DerivedData"));
    EXPECT_EQ(found[1].kind, ViduzaBuildOutputKind::derivedData);
    EXPECT_EQ(found[1].protections, (QList<ViduzaBuildOutputProtection>{ViduzaBuildOutputProtection::runningApplication}));
    EXPECT_EQ(found[2].path, dd + QStringLiteral("/Outer-def"));
    EXPECT_EQ(found[2].protections, QList<ViduzaBuildOutputProtection>{});
    // With no checkouts there is nothing to attribute to, so the same folders yield no candidates.
    EXPECT_TRUE(Scanner::derivedDataCandidates(home.path(), {}, app).isEmpty());
}

TEST(StorageDerivedDataTest, FolderReachedThroughALinkIsNeverAttributed)
{
    QTemporaryDir home;
    const QString real = home.path() + QStringLiteral("/real-dd");
    // The plist names a workspace inside the checkout passed below, so the folder would qualify if
    // the DerivedData folder above it were not a link.
    writeBytes(real + QStringLiteral("/P-1/info.plist"), plist(home.path() + QStringLiteral("/src/A.xcodeproj")));
    testing::symbolicLink(real, home.path() + QStringLiteral("/Library/Developer/Xcode/DerivedData"));
    EXPECT_TRUE(Scanner::derivedDataCandidates(home.path(), {{home.path() + QStringLiteral("/src"), QStringLiteral("r")}}, std::nullopt).isEmpty());
}

// ---- the scan ----

class StorageScanTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString at(const QString& relative) const { return home.path() + QLatin1Char('/') + relative; }
    // The disk usage is a fixed 42, so that the snapshot can be compared with a known value
    // instead of the state of the machine running the test.
    Scanner::ScanEnvironment environment() const
    {
        Scanner::ScanEnvironment e;
        e.diskUsedBytes = [] { return std::optional<std::int64_t>(42); };
        // The XDG folders at their defaults below this home, whatever the test runner has set.
        e.locationRoots = ViduzaStorageLocationRoots{home.path(), at(QStringLiteral(".cache")), at(QStringLiteral(".config")),
                                                     at(QStringLiteral(".local/share"))};
        return e;
    }
    // Finds a source by its exact relative path, or gives null. The pointer refers into the
    // reading passed in, so the caller has to keep that reading in a variable for as long as it
    // uses the result.
    static const ViduzaStorageSourceReading* source(const ViduzaStorageReading& reading, const QString& relative)
    {
        for (const auto& s : reading.sources) {
            if (s.relativePath == relative)
                return &s;
        }
        return nullptr;
    }
};

TEST_F(StorageScanTest, ShownReadingsInOrderAndMissingHomeLocationsLeftOut)
{
    // The only cache in this home. The other known package locations do not exist, and the single
    // source expected below shows that they are dropped instead of being listed with 0 bytes.
    writeBytes(at(QStringLiteral(".npm/cache/a")), QByteArray(20'000, 'n'));
    const auto snapshot = Scanner::scan(home.path(), std::nullopt, QStringLiteral("/usr/bin/velmora"), environment());
    const auto& shown = viduza_storage_category::shownCases();
    ASSERT_EQ(snapshot.readings.size(), shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        EXPECT_EQ(snapshot.readings[i].category, shown[i]);
    // The simulators have no counterpart here: no reading at all rather than an empty one.
    EXPECT_FALSE(snapshot.reading(ViduzaStorageCategory::simulators).has_value());
    const auto packages = snapshot.reading(ViduzaStorageCategory::packageCaches).value();
    ASSERT_EQ(packages.sources.size(), 1);
    EXPECT_EQ(packages.sources[0].name, QStringLiteral("npm cache"));
    // The figure covers the .npm folder as a whole, its own blocks and those of cache/ included,
    // and not just the 20,000-byte file.
    EXPECT_EQ(packages.sources[0].bytes, duBytes(at(QStringLiteral(".npm"))).value_or(-1));
    EXPECT_EQ(packages.bytes, packages.sources[0].bytes);
    EXPECT_FALSE(packages.isPartial);
    // Without a scope the build outputs are marked partial; the system reading is always empty.
    EXPECT_TRUE(snapshot.reading(ViduzaStorageCategory::buildOutputs)->isPartial);
    const auto system = snapshot.reading(ViduzaStorageCategory::systemManaged).value();
    EXPECT_EQ(system.bytes, 0);
    EXPECT_TRUE(system.sources.isEmpty());
    EXPECT_FALSE(system.isPartial);
    EXPECT_EQ(snapshot.diskUsedBytes, 42);
    EXPECT_FALSE(snapshot.checkoutScopeID.has_value());
}

TEST_F(StorageScanTest, HardLinkCountsInEachCacheButOnceAcrossBuildOutputs)
{
    // This pair checks the package caches, where each location counts the shared file in full. The
    // pair in build/ and out/ further down checks the build outputs, where the file counts once in
    // total.
    writeBytes(at(QStringLiteral(".npm/shared")), QByteArray(200'000, 's'));
    testing::hardLink(at(QStringLiteral(".npm/shared")), at(QStringLiteral(".pub-cache/shared")));
    const std::int64_t file = allocatedBytes(at(QStringLiteral(".npm/shared")));

    const QString repo = at(QStringLiteral("work/repo"));
    testing::makeRepository(repo);
    writeBytes(repo + QStringLiteral("/CMakeLists.txt"), "project(x)\n");
    testing::runGit(repo, {QStringLiteral("add"), QStringLiteral("CMakeLists.txt")});
    testing::runGit(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("cmake")});
    writeBytes(repo + QStringLiteral("/build/obj"), QByteArray(300'000, 'b'));
    testing::hardLink(repo + QStringLiteral("/build/obj"), repo + QStringLiteral("/out/obj"));
    const std::int64_t obj = allocatedBytes(repo + QStringLiteral("/build/obj"));

    ViduzaStorageCheckoutScope scope;
    // The same checkout is given twice under different names. Its outputs must not be listed
    // twice, which the count of two sources below confirms, one for build/ and one for out/.
    scope.checkouts = {{repo, QStringLiteral("repo")}, {repo, QStringLiteral("second name")}};
    scope.runningApplication = QStringLiteral("/usr/bin/velmora");
    const auto snapshot = Scanner::scan(home.path(), scope, QString(), environment());

    const auto packages = snapshot.reading(ViduzaStorageCategory::packageCaches).value();
    EXPECT_EQ(source(packages, QStringLiteral(".npm"))->bytes, allocatedBytes(at(QStringLiteral(".npm"))) + file);
    EXPECT_EQ(source(packages, QStringLiteral(".pub-cache"))->bytes, allocatedBytes(at(QStringLiteral(".pub-cache"))) + file);

    const auto builds = snapshot.reading(ViduzaStorageCategory::buildOutputs).value();
    ASSERT_EQ(builds.sources.size(), 2);
    const auto* build = source(builds, QStringLiteral("work/repo/build"));
    const auto* out = source(builds, QStringLiteral("work/repo/out"));
    // Both lookups can give null, so this has to hold before the pointers are used.
    ASSERT_TRUE(build && out);
    EXPECT_EQ(build->name, QStringLiteral("Build products"));
    EXPECT_EQ(build->repository, QStringLiteral("repo")); // the first checkout of a root wins
    EXPECT_EQ(build->checkoutPath, repo);
    EXPECT_EQ(build->checkoutRelativePath, QStringLiteral("build"));
    EXPECT_EQ(build->outputKind, ViduzaBuildOutputKind::nativeBuild);
    EXPECT_EQ(build->protections, (QList<ViduzaBuildOutputProtection>{ViduzaBuildOutputProtection::reviewContents}));
    EXPECT_EQ(out->name, QStringLiteral("Output and staging"));
    // build/ comes first in path order and takes the shared file; out/ only its own folder.
    EXPECT_EQ(build->bytes, allocatedBytes(repo + QStringLiteral("/build")) + obj);
    EXPECT_EQ(out->bytes, allocatedBytes(repo + QStringLiteral("/out")));
    EXPECT_FALSE(builds.isPartial);
}

TEST_F(StorageScanTest, NestedBuildOutputsAreExcludedFromTheirAncestorAndDerivedDataIsRenamed)
{
    // A DerivedData folder the walk of the development folders finds (labelled after its parent),
    // holding a checkout whose build folder is measured on its own.
    const QString dd = at(QStringLiteral("Development/Xcode/DerivedData"));
    const QString repo = dd + QStringLiteral("/Checkout");
    testing::makeRepository(repo);
    // This file lies both in the walked DerivedData folder and in the checkout's build folder. It
    // belongs to the build source and has to be left out of the surrounding one.
    writeBytes(repo + QStringLiteral("/build/x"), QByteArray(100'000, 'x'));
    writeBytes(dd + QStringLiteral("/Loose/y"), QByteArray(40'000, 'y'));
    const QString xcode = at(QStringLiteral("Library/Developer/Xcode/DerivedData"));
    // The workspace is inside the checkout, so this Xcode folder is attributed to it although the
    // folder itself lies elsewhere under the home.
    writeBytes(xcode + QStringLiteral("/Attributed-1/info.plist"), plist(repo + QStringLiteral("/A.xcodeproj")));
    ViduzaStorageCheckoutScope scope;
    scope.checkouts = {{repo, QStringLiteral("r")}};
    scope.runningApplication = QStringLiteral("/usr/bin/velmora");
    const auto snapshot = Scanner::scan(home.path(), scope, QString(), environment());
    const auto builds = snapshot.reading(ViduzaStorageCategory::buildOutputs).value();
    const auto* other = source(builds, QStringLiteral("Development/Xcode/DerivedData"));
    const auto* attributed = source(builds, QStringLiteral("Library/Developer/Xcode/DerivedData/Attributed-1"));
    const auto* nested = source(builds, QStringLiteral("Development/Xcode/DerivedData/Checkout/build"));
    ASSERT_TRUE(other && attributed && nested);
    // The walk labels a DerivedData folder after its parent, which gives "Xcode DerivedData" here,
    // the same name that attributed folders carry. The scan's label keeps the two apart.
    EXPECT_EQ(other->name, QStringLiteral("Other Xcode DerivedData"));
    EXPECT_EQ(attributed->outputKind, ViduzaBuildOutputKind::derivedData);
    EXPECT_EQ(attributed->repository, QStringLiteral("r"));
    // Every byte of the walked DerivedData folder is counted exactly once across its two sources.
    EXPECT_EQ(other->bytes + nested->bytes, duBytes(dd).value_or(-1));
    EXPECT_EQ(attributed->bytes, duBytes(xcode + QStringLiteral("/Attributed-1")).value_or(-1));
    std::int64_t total = 0;
    for (const auto& s : builds.sources)
        total += s.bytes;
    // The category total is the plain sum of its sources. That counts nothing twice only because
    // nested outputs have been taken out of the folders around them.
    EXPECT_EQ(builds.bytes, total);
}

TEST_F(StorageScanTest, CancelledScanMeasuresNothingAndMarksEveryReadingPartial)
{
    Cancellation cancellation;
    cancellation.cancel();
    // The environment holds a bare pointer to the cancellation, which therefore has to outlive the
    // scan.
    auto e = environment();
    e.cancellation = &cancellation;
    // An existing cache makes the empty source lists below meaningful: they come from the
    // cancellation and not from an empty home.
    writeBytes(at(QStringLiteral(".npm/a")), "a");
    const auto snapshot = Scanner::scan(home.path(), std::nullopt, QStringLiteral("/app"), e);
    ASSERT_EQ(snapshot.readings.size(), viduza_storage_category::shownCases().size());
    for (const auto& reading : snapshot.readings) {
        EXPECT_TRUE(reading.isPartial);
        EXPECT_TRUE(reading.sources.isEmpty());
    }
}

TEST_F(StorageScanTest, OutputOutsideHomeKeepsItsWholePath)
{
    // A second temporary directory, so the checkout is not below the home and its output has no
    // path relative to it. The path within the checkout is unaffected and stays "dist".
    QTemporaryDir elsewhere;
    const QString repo = elsewhere.path() + QStringLiteral("/repo");
    testing::makeRepository(repo);
    writeBytes(repo + QStringLiteral("/package.json"), "{}");
    testing::runGit(repo, {QStringLiteral("add"), QStringLiteral("package.json")});
    testing::runGit(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("pkg")});
    writeBytes(repo + QStringLiteral("/dist/app.js"), QByteArray(10'000, 'j'));
    ViduzaStorageCheckoutScope scope;
    scope.checkouts = {{repo, QStringLiteral("web")}};
    scope.runningApplication = QStringLiteral("/usr/bin/velmora");
    const auto builds = Scanner::scan(home.path(), scope, QString(), environment()).reading(ViduzaStorageCategory::buildOutputs).value();
    ASSERT_EQ(builds.sources.size(), 1);
    EXPECT_EQ(builds.sources[0].relativePath, repo + QStringLiteral("/dist"));
    EXPECT_EQ(builds.sources[0].checkoutRelativePath, QStringLiteral("dist"));
    EXPECT_EQ(builds.sources[0].name, QStringLiteral("Web build"));
    EXPECT_EQ(builds.sources[0].protections, QList<ViduzaBuildOutputProtection>{});
}

// Files of sizes that are not whole blocks, in a few nested folders, so that allocated and
// apparent sizes differ as they do in real caches.
void fillCache(const QString& folder, int seed)
{
    // With seed 0 the files range from 1010 bytes (997 + 13) to 17406 bytes (997 + 4 * 4099 + 13),
    // and each further seed adds 997 bytes to every file. The remainder i % 2 spreads the five
    // subfolders over d0 and d1. The placeholders are filled before the folder is prepended, so a
    // percent sign in the folder's path is left alone.
    for (int i = 0; i < 5; ++i)
        writeBytes(folder + QStringLiteral("/d%1/e%2/f%3").arg(i % 2).arg(i).arg(seed), QByteArray(997 * (seed + 1) + 4099 * i + 13, 'c'));
}

// A home where the tools of this system have left their data where they keep it on Linux, with
// the macOS folders of the same tools beside it. Each found location's size is what `du -sx
// --block-size=1` counts for it (allocated bytes; `du -sb` counts apparent sizes, which is not
// what the scanner measures), and the macOS folders are not looked at.
TEST_F(StorageScanTest, LinuxToolFoldersAreFoundAndMeasuredAsDuCountsThem)
{
    using C = ViduzaStorageCategory;
    struct Row {
        C category;
        const char* name;
        const char* path;
    };
    // In each category's order of known locations (build outputs in path order).
    const Row rows[] = {
        {C::buildOutputs, "ccache", ".cache/ccache"},
        {C::buildOutputs, "Go build cache", ".cache/go-build"},
        {C::packageCaches, "Swift package cache", ".cache/org.swift.swiftpm"},
        {C::packageCaches, "Gradle cache", ".gradle/caches"},
        {C::packageCaches, "Maven repository", ".m2/repository"},
        {C::packageCaches, "npm cache", ".npm"},
        {C::packageCaches, "Yarn cache", ".cache/yarn"},
        {C::packageCaches, "Dart package cache", ".pub-cache"},
        {C::packageCaches, "Homebrew downloads", ".cache/Homebrew"},
        {C::packageCaches, "Python pip cache", ".cache/pip"},
        {C::packageCaches, "uv cache", ".cache/uv"},
        {C::packageCaches, "Rust crate registry", ".cargo/registry"},
        {C::packageCaches, "Go module cache", "go/pkg/mod"},
        {C::appCaches, "Playwright browsers", ".cache/ms-playwright"},
        {C::appCaches, "Google browser cache", ".cache/google-chrome"},
        {C::appCaches, "JetBrains cache", ".cache/JetBrains"},
        {C::editors, "VS Code data", ".config/Code"},
        {C::editors, "Cursor data", ".config/Cursor"},
        {C::editors, "JetBrains data", ".config/JetBrains"},
        {C::editors, "JetBrains data", ".local/share/JetBrains"},
        {C::editors, "VS Code extensions", ".vscode/extensions"},
        {C::containers, "Docker VM", ".docker/desktop/vms"},
        {C::containers, "Colima machines", ".colima"},
        {C::containers, "Podman storage", ".local/share/containers"},
        {C::agentData, "Codex sessions", ".codex/sessions"},
        {C::backups, "Velmora backups", ".local/share/velmora/Backups"},
    };
    int seed = 0;
    // The seed keeps rising over all rows, so the locations hold files of different lengths and
    // figures swapped between two of them are likely to show.
    for (const Row& row : rows)
        fillCache(at(QString::fromLatin1(row.path)), seed++);
    // These folders are filled as well, so a scanner that looked at them would report extra
    // sources and break the list comparison below.
    for (const char* mac : {"Library/Caches/pip", "Library/Caches/Homebrew", "Library/Application Support/Code",
                            "Library/Developer/CoreSimulator/Devices", "Library/Developer/Xcode/Archives", ".orbstack/data"})
        fillCache(at(QString::fromLatin1(mac)), seed++);

    const auto snapshot = Scanner::scan(home.path(), std::nullopt, QStringLiteral("/usr/bin/velmora"), environment());
    for (const C category : viduza_storage_category::shownCases()) {
        QStringList expected;
        std::int64_t expectedTotal = 0;
        for (const Row& row : rows) {
            if (row.category != category)
                continue;
            // Name and path are joined into one string, so a single list comparison checks label,
            // location and order together. The path is needed because "JetBrains data" appears
            // twice among the editors.
            expected << QString::fromLatin1(row.name) + u'=' + QString::fromLatin1(row.path);
            expectedTotal += duBytes(at(QString::fromLatin1(row.path))).value_or(-1);
        }
        const auto reading = snapshot.reading(category);
        ASSERT_TRUE(reading) << rawValue(category).toStdString();
        QStringList found;
        for (const auto& source : reading->sources) {
            found << source.name + u'=' + source.relativePath;
            EXPECT_EQ(source.bytes, duBytes(at(source.relativePath)).value_or(-1)) << source.relativePath.toStdString();
            EXPECT_FALSE(source.isPartial) << source.relativePath.toStdString();
        }
        // For a shown category without rows, such as the system-managed one, both lists have to be
        // empty and the total 0.
        EXPECT_EQ(found, expected) << rawValue(category).toStdString();
        EXPECT_EQ(reading->bytes, expectedTotal) << rawValue(category).toStdString();
    }
    EXPECT_FALSE(snapshot.reading(C::simulators).has_value());
}

// With the XDG variables pointing outside the home, the caches, settings and data are looked for
// there (and shown by their whole path), not at the defaults below the home.
TEST_F(StorageScanTest, XdgFoldersOutsideTheHomeAreWhereTheToolsKeepTheirData)
{
    QTemporaryDir elsewhere;
    const QString cache = elsewhere.path() + QStringLiteral("/cache");
    const QString config = elsewhere.path() + QStringLiteral("/config");
    const QString data = elsewhere.path() + QStringLiteral("/data");
    // Each row pairs a folder under the redirected roots with its decoy, the default place below
    // the home.
    struct Row {
        ViduzaStorageCategory category;
        QString path;
        const char* decoy;
    };
    const Row rows[] = {
        {ViduzaStorageCategory::packageCaches, cache + QStringLiteral("/pip"), ".cache/pip"},
        {ViduzaStorageCategory::editors, config + QStringLiteral("/Code"), ".config/Code"},
        {ViduzaStorageCategory::containers, data + QStringLiteral("/containers"), ".local/share/containers"},
    };
    int seed = 0;
    // Both places are filled, so the single source expected below shows that the default place is
    // ignored once the variable points elsewhere.
    for (const Row& row : rows) {
        fillCache(row.path, seed++);
        fillCache(at(QString::fromLatin1(row.decoy)), seed++);
    }
    // Sets the three variables for the life of this object and puts the old values back in the
    // destructor. That also happens when a failed ASSERT returns early, which matters because the
    // environment is shared by all tests in the process.
    struct Variables {
        QByteArray saved[3];
        const char* names[3] = {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
        Variables(const QString& c, const QString& f, const QString& d)
        {
            const QString values[3] = {c, f, d};
            for (int i = 0; i < 3; ++i) {
                saved[i] = qgetenv(names[i]);
                qputenv(names[i], QFile::encodeName(values[i]));
            }
        }
        ~Variables()
        {
            for (int i = 0; i < 3; ++i) {
                // A null array means that the variable was not set at all, while one set to an
                // empty value is saved as empty but not null. Checking isEmpty instead would
                // remove a variable that had been there.
                if (saved[i].isNull())
                    qunsetenv(names[i]);
                else
                    qputenv(names[i], saved[i]);
            }
        }
    } variables(cache, config, data);
    auto e = environment();
    // The fixture fills in fixed roots below the home. Clearing them makes the scan take its roots
    // from the environment, which has been changed by this point.
    e.locationRoots.reset(); // the roots of this process's variables
    const auto snapshot = Scanner::scan(home.path(), std::nullopt, QStringLiteral("/usr/bin/velmora"), e);
    for (const Row& row : rows) {
        const auto reading = snapshot.reading(row.category).value();
        ASSERT_EQ(reading.sources.size(), 1) << row.path.toStdString();
        // The folder lies outside the home, so the source shows its absolute path, just as a build
        // output outside the home does.
        EXPECT_EQ(reading.sources[0].relativePath, row.path);
        EXPECT_EQ(reading.sources[0].bytes, duBytes(row.path).value_or(-1));
    }
}

} // namespace
} // namespace velmora
