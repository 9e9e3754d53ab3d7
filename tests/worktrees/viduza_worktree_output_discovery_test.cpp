/*
 * Checks how build output folders are found in a checkout and which protections each one carries.
 * The fixture makes a real repository in a temporary folder; the tests commit marker files, create
 * candidate folders, run discovery and look the results up by path. Git's listing shows which
 * folders are projects and which outputs hold tracked files, and without git a walk over the
 * folders has to do. The parsing test at the end hands raw bytes and strings to the helpers and
 * needs no repository.
 */
#include "VelmoraRelay/worktrees/viduza_worktree_output_discovery.h"

#include "git_test_repository.h"
#include "storage_test_tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Discovery = ViduzaWorktreeOutputDiscovery;
using P = ViduzaBuildOutputProtection;
using K = ViduzaBuildOutputKind;
using testing::writeBytes;

// The checkout is a subfolder of the temporary one, so a test can also place link targets and a
// second worktree outside it.
class OutputDiscoveryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString repo() const { return dir.path() + QStringLiteral("/repo"); }

    // Needs an existing repository, because it commits the files right after writing them. add -f
    // also takes paths that ignore rules would skip.
    void track(const QStringList& files, const QByteArray& contents = "x\n")
    {
        for (const QString& f : files)
            writeBytes(repo() + QLatin1Char('/') + f, contents);
        testing::runGit(repo(), QStringList{QStringLiteral("add"), QStringLiteral("-f")} + files);
        testing::runGit(repo(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("files")});
    }
    // Git does not list empty folders, so an output made this way holds nothing tracked.
    void folder(const QString& relative) const { QDir().mkpath(repo() + QLatin1Char('/') + relative); }

    // app is the path of a running application, if the test has one. An empty git string makes
    // discovery work without a listing.
    Discovery::Result run(const std::optional<QString>& app = std::nullopt, const QString& git = QStringLiteral("/usr/bin/git"))
    {
        Discovery::Options options;
        options.gitExecutable = git;
        return Discovery::outputs(repo(), app, QStringLiteral("Ym9va21hcms="), options);
    }
    std::optional<Discovery::Output> find(const Discovery::Result& result, const QString& relative) const
    {
        for (const auto& o : result.outputs) {
            if (o.path == repo() + QLatin1Char('/') + relative)
                return o;
        }
        return std::nullopt;
    }
};

TEST_F(OutputDiscoveryTest, FindsOutputsByProjectKind)
{
    testing::makeRepository(repo());
    // These tracked files decide what counts as a project: package.json for web, Cargo.toml for
    // rust, pubspec.yaml for flutter and the Xcode project for App. plain has just a README, and
    // the marker under node_modules must not make a project.
    track({QStringLiteral("web/package.json"), QStringLiteral("rust/Cargo.toml"), QStringLiteral("flutter/pubspec.yaml"),
           QStringLiteral("App/App.xcodeproj/project.pbxproj"), QStringLiteral("node_modules/pkg/package.json"),
           QStringLiteral("build/package.json"), QStringLiteral("plain/README")});
    for (const char* f : {"build", "dist", "web/dist", "web/.next", "web/out", "rust/target", "plain/target", "flutter/.dart_tool",
                          "plain/.dart_tool", "App/build", "node_modules/pkg/dist", "plain/out", ".release-evidence"})
        folder(QString::fromLatin1(f));
    const auto result = run();
    EXPECT_FALSE(result.isIncomplete);
    // ASSERT_TRUE leaves just this lambda, so after a missing output the remaining paths are still
    // checked. The protections are compared as lists, so their order counts.
    auto expect = [&](const char* path, K kind, QList<P> protections) {
        const auto o = find(result, QString::fromLatin1(path));
        ASSERT_TRUE(o.has_value()) << path;
        EXPECT_EQ(o->kind, kind) << path;
        EXPECT_EQ(o->protections, protections) << path;
    };
    // The root is always examined; "build" there holds a tracked file.
    expect("build", K::nativeBuild, {P::trackedFiles, P::reviewContents});
    // The place of a folder decides its kind: dist at the root is staging and needs a look at its
    // contents, while dist beside web/package.json is a web build without protections.
    expect("dist", K::staging, {P::reviewContents});
    expect("web/dist", K::webBuild, {});
    expect("web/.next", K::webBuild, {});
    expect("web/out", K::webBuild, {P::reviewContents});
    expect("rust/target", K::nativeBuild, {});
    expect("flutter/.dart_tool", K::intermediates, {});
    expect("App/build", K::nativeBuild, {P::reviewContents});
    expect(".release-evidence", K::releaseEvidence, {P::reviewContents});
    // target and .dart_tool need a matching marker beside them, as rust and flutter have; plain
    // has none, so the names alone are not enough.
    EXPECT_FALSE(find(result, QStringLiteral("plain/target")));
    EXPECT_FALSE(find(result, QStringLiteral("plain/.dart_tool")));
    EXPECT_FALSE(find(result, QStringLiteral("plain/out"))); // "plain" is no project folder
    EXPECT_FALSE(find(result, QStringLiteral("node_modules/pkg/dist")));
    // Strictly ascending paths mean that the result is sorted and that no path appears twice.
    for (int i = 1; i < result.outputs.size(); ++i)
        EXPECT_LT(result.outputs[i - 1].path, result.outputs[i].path);
}

TEST_F(OutputDiscoveryTest, TsconfigOutDirAddsACleanedFolder)
{
    testing::makeRepository(repo());
    // The line comment and the trailing commas are not strict JSON. The reader has to accept both,
    // or outDir would be lost and lib would not be found.
    track({QStringLiteral("tsconfig.json")}, "// comment\n{\"compilerOptions\": {\"outDir\": \"./lib\",},}\n");
    folder(QStringLiteral("lib"));
    const auto result = run();
    const auto lib = find(result, QStringLiteral("lib"));
    ASSERT_TRUE(lib.has_value());
    EXPECT_EQ(lib->kind, K::webBuild);
    // Leading ./ steps and doubled or trailing slashes are removed, so ././a//b/ becomes a/b.
    // Refused are paths that are absolute, leave the folder, name the folder itself, keep a . step
    // further in, or lead into node_modules, .git or vendor.
    const std::pair<const char*, std::optional<QString>> table[] = {
        {"./lib", QStringLiteral("lib")}, {"././a//b/", QStringLiteral("a/b")}, {"../lib", std::nullopt}, {"/tmp/lib", std::nullopt},
        {"node_modules/x", std::nullopt}, {"a/./b", std::nullopt}, {"a/.git", std::nullopt}, {"./.", std::nullopt},
        {"vendor", std::nullopt},
    };
    for (const auto& [input, output] : table)
        EXPECT_EQ(Discovery::normalizedOutputPath(QString::fromLatin1(input)), output) << input;
}

TEST_F(OutputDiscoveryTest, LinksMountsAndOversizedConfigAreRefused)
{
    testing::makeRepository(repo());
    // The link target is a valid config that names gen, and gen exists in the checkout. If the
    // link were followed, gen would be reported.
    writeBytes(dir.path() + QStringLiteral("/elsewhere/tsconfig.json"), R"({"compilerOptions":{"outDir":"gen"}})");
    track({QStringLiteral("package.json")});
    testing::symbolicLink(dir.path() + QStringLiteral("/elsewhere/tsconfig.json"), repo() + QStringLiteral("/tsconfig.json"));
    folder(QStringLiteral("gen"));
    QDir().mkpath(dir.path() + QStringLiteral("/real-build"));
    // build is an output name at the root, but here it links to a folder outside the checkout,
    // whose contents must not count as this checkout's output.
    testing::symbolicLink(dir.path() + QStringLiteral("/real-build"), repo() + QStringLiteral("/build"));
    const auto result = run();
    EXPECT_FALSE(find(result, QStringLiteral("build")));
    EXPECT_FALSE(find(result, QStringLiteral("gen")));
    EXPECT_FALSE(Discovery::readJSONObject(QStringLiteral("tsconfig.json"), repo()).has_value());
    // The limit is inclusive. Two braces plus the full limit in blanks is two bytes too long,
    // while limit - 2 blanks make exactly the limit and are read. Blanks after the object are
    // valid JSON, so size alone decides.
    writeBytes(dir.path() + QStringLiteral("/big/tsconfig.json"), "{}" + QByteArray(Discovery::jsonFileByteLimit, ' '));
    EXPECT_FALSE(Discovery::readJSONObject(QStringLiteral("tsconfig.json"), dir.path() + QStringLiteral("/big")).has_value());
    writeBytes(dir.path() + QStringLiteral("/fits/tsconfig.json"), "{}" + QByteArray(Discovery::jsonFileByteLimit - 2, ' '));
    EXPECT_TRUE(Discovery::readJSONObject(QStringLiteral("tsconfig.json"), dir.path() + QStringLiteral("/fits")).has_value());
    // An array is valid JSON but no object, so it gives no value.
    writeBytes(dir.path() + QStringLiteral("/array/tsconfig.json"), "[]");
    EXPECT_FALSE(Discovery::readJSONObject(QStringLiteral("tsconfig.json"), dir.path() + QStringLiteral("/array")).has_value());
}

TEST_F(OutputDiscoveryTest, RunningApplicationInsideAnOutputComesFirst)
{
    testing::makeRepository(repo());
    track({QStringLiteral("build/keep.txt")});
    writeBytes(repo() + QStringLiteral("/build/Products/App.app/app"), "bin");
    // The application lies in build/Products, not directly in build, so the whole subtree of an
    // output has to be considered.
    const auto build = find(run(repo() + QStringLiteral("/build/Products/App.app")), QStringLiteral("build"));
    ASSERT_TRUE(build.has_value());
    // All three reasons hold at once, and the list keeps them in this order.
    EXPECT_EQ(build->protections, (QList<P>{P::runningApplication, P::trackedFiles, P::reviewContents}));
}

TEST_F(OutputDiscoveryTest, LinkedWorktreeIsListedWithGit)
{
    testing::makeRepository(repo());
    track({QStringLiteral("Cargo.toml")});
    const QString linked = dir.path() + QStringLiteral("/linked");
    // In a linked worktree .git is a file that points to the main repository, so discovery must
    // not depend on a .git folder.
    testing::runGit(repo(), {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), linked});
    QDir().mkpath(linked + QStringLiteral("/target"));
    Discovery::Options options;
    // The helper run() examines repo(), so the linked checkout needs a direct call.
    const auto result = Discovery::outputs(linked, std::nullopt, QString(), options);
    EXPECT_FALSE(result.isIncomplete);
    // target counts because the commit brought Cargo.toml into the linked checkout.
    ASSERT_EQ(result.outputs.size(), 1);
    EXPECT_EQ(result.outputs[0].path, linked + QStringLiteral("/target"));
    EXPECT_EQ(result.outputs[0].protections, QList<P>{});
}

TEST_F(OutputDiscoveryTest, WithoutGitTheWalkFindsProjectsAndTrackingIsUnknown)
{
    folder(QString()); // not a repository at all
    writeBytes(repo() + QStringLiteral("/svc/Cargo.toml"), "[package]\n");
    writeBytes(repo() + QStringLiteral("/node_modules/dep/Cargo.toml"), "[package]\n");
    folder(QStringLiteral("svc/target"));
    folder(QStringLiteral("node_modules/dep/target"));
    // A folder with its own .git is another checkout. The walk must stop there, or its target
    // would be reported as part of this one.
    folder(QStringLiteral("nested-repo/.git"));
    writeBytes(repo() + QStringLiteral("/nested-repo/Cargo.toml"), "[package]\n");
    folder(QStringLiteral("nested-repo/target"));
    const auto result = run(std::nullopt, QString());
    // The walk does find svc/target, but the result still counts as incomplete: without git nobody
    // can say whether files in it are tracked, hence trackingUnknown.
    EXPECT_TRUE(result.isIncomplete);
    ASSERT_EQ(result.outputs.size(), 1);
    EXPECT_EQ(result.outputs[0].path, repo() + QStringLiteral("/svc/target"));
    EXPECT_EQ(result.outputs[0].protections, QList<P>{P::trackingUnknown});
}

TEST_F(OutputDiscoveryTest, MissingRootIsIncomplete)
{
    // Nothing has created repo() here. A missing root must not look like a finished scan that
    // found no outputs.
    const auto result = run();
    EXPECT_TRUE(result.isIncomplete);
    EXPECT_TRUE(result.outputs.isEmpty());
}

TEST(OutputListingTest, ParsingRules)
{
    // The length is given because the bytes contain a NUL, where a plain C string would end. The
    // last entry, b, has no closing NUL, so the listing was cut off, and even the complete entry
    // before it is dropped.
    const auto truncated = Discovery::parseListing(QByteArray("a/package.json\0b", 16), true);
    EXPECT_FALSE(truncated.usable);
    EXPECT_TRUE(truncated.trackedPaths.isEmpty());
    EXPECT_FALSE(Discovery::parseListing(std::nullopt, true).usable);

    // 32 bytes with the closing NULs: 10 for Build/x.o, 17 for web/package.json and 5 for the name
    // that ends in the byte 0xff.
    const QByteArray bytes("Build/x.o\0web/package.json\0bad\xff\0", 32);
    const auto insensitive = Discovery::parseListing(bytes, false);
    EXPECT_FALSE(insensitive.usable); // one path is not UTF-8; the rest is still parsed
    // With false as the second argument case does not matter and paths are kept in lower case. The
    // folders above a tracked file are entered too, so Build/x.o gives build.
    EXPECT_TRUE(insensitive.trackedPaths.contains(QStringLiteral("build")));
    EXPECT_TRUE(insensitive.families.count(QStringLiteral("web")));
    EXPECT_TRUE(insensitive.families.count(QString())); // the root is always there
    const auto sensitive = Discovery::parseListing(QByteArray("Build/x.o\0", 10), true);
    EXPECT_TRUE(sensitive.usable);
    EXPECT_FALSE(sensitive.trackedPaths.contains(QStringLiteral("build")));
    EXPECT_TRUE(sensitive.trackedPaths.contains(QStringLiteral("Build")));

    Discovery::Families families;
    // An Xcode project marks the folder that contains the .xcodeproj, here the root, whose key is
    // the empty string. The next two paths record nothing: one has a .. step, the other lies
    // inside an output folder.
    Discovery::recordMarker(QStringLiteral("App.xcodeproj/project.pbxproj"), families);
    Discovery::recordMarker(QStringLiteral("a/../b/package.json"), families);
    Discovery::recordMarker(QStringLiteral("target/x/pom.xml"), families);
    EXPECT_EQ(families.size(), 1);
    EXPECT_TRUE(families[QString()].count(Discovery::Family::native));
}

} // namespace
} // namespace velmora
