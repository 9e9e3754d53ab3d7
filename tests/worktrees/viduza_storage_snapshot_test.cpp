/*
 * Checks the stored form of a storage snapshot, the category tables and grouping around it, the
 * disk usage figures and the loading of worktree categories. A sample snapshot goes through the
 * JSON encoder and back, and hand-written texts show which input the decoder refuses. The other
 * tests call value types and static tables directly and share nothing but the sample. The disk
 * usage test reads the real machine, while the categories test works on a store in a temporary
 * folder.
 */
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

// The two readings differ in what they fill in: the first source sets the optional checkout
// fields, the second leaves them out, so one round trip covers both. checkoutScopeID and
// checkoutCount stay unset, which the round trip and the inequality test rely on.
ViduzaStorageSnapshot sampleSnapshot()
{
    ViduzaStorageSnapshot s;
    // A fraction of .25 is exact in binary floating point, so the decoded time can be compared
    // with == and no tolerance.
    s.scannedAt = 787'000'000.25;
    s.diskUsedBytes = 123;
    ViduzaStorageReading build{ViduzaStorageCategory::buildOutputs, 30, true, {}};
    ViduzaStorageSourceReading worktree;
    worktree.name = QStringLiteral("Build products");
    worktree.relativePath = QStringLiteral("src/app/build");
    worktree.bytes = 30;
    worktree.isPartial = true;
    worktree.checkoutPath = QStringLiteral("/home/u/src/app");
    worktree.repository = QStringLiteral("app");
    worktree.checkoutRelativePath = QStringLiteral("build");
    worktree.outputKind = ViduzaBuildOutputKind::nativeBuild;
    worktree.protections = QList<ViduzaBuildOutputProtection>{ViduzaBuildOutputProtection::runningApplication,
                                                              ViduzaBuildOutputProtection::reviewContents};
    build.sources = {worktree};
    // The npm source gives just a name and a path; its other members keep their defaults.
    s.readings = {build, {ViduzaStorageCategory::packageCaches, 0, false, {{QStringLiteral("npm cache"), QStringLiteral(".npm")}}}};
    return s;
}

TEST(StorageSnapshotTest, RoundTripsAndOmitsAbsentFields)
{
    const auto snapshot = sampleSnapshot();
    const auto bytes = json::encodeJson(snapshot).value();
    const auto decoded = json::decodeJson<ViduzaStorageSnapshot>(bytes);
    ASSERT_TRUE(decoded) << decoded.error().description().toStdString();
    EXPECT_EQ(decoded.value(), snapshot);
    // The bytes are parsed again as a plain tree because the decoder accepts null for an optional
    // field, so comparing decoded values could not tell an omitted key from a null one.
    const auto tree = boost::json::parse(bytes.toStdString()).as_object();
    EXPECT_FALSE(tree.contains("checkoutScopeID"));
    EXPECT_FALSE(tree.contains("checkoutCount"));
    // Index 1 is the package cache reading, since the array keeps the order of the sample's list.
    const auto& home = tree.at("readings").as_array()[1].as_object().at("sources").as_array()[0].as_object();
    for (const char* key : {"checkoutPath", "repository", "checkoutRelativePath", "outputKind", "protections"})
        EXPECT_FALSE(home.contains(key)) << key;
    // A false hasError is still written: the decoder refuses a source without that key, so leaving
    // it out would make the snapshot unreadable.
    EXPECT_EQ(home.at("hasError"), boost::json::value(false));
}

TEST(StorageSnapshotTest, StrictReading)
{
    // Each text departs from a readable snapshot in one point. The last two lack scannedAt and
    // give it as a string.
    const char* cases[] = {
        // a source without hasError
        R"({"scannedAt":1,"readings":[{"category":"buildOutputs","bytes":0,"isPartial":false,"sources":[{"name":"a","relativePath":"a","bytes":1,"isPartial":false}]}]})",
        // an unknown category makes the whole snapshot unreadable
        R"({"scannedAt":1,"readings":[{"category":"caches","bytes":0,"isPartial":false,"sources":[]}]})",
        // an unknown kind
        R"({"scannedAt":1,"readings":[{"category":"buildOutputs","bytes":0,"isPartial":false,"sources":[{"name":"a","relativePath":"a","bytes":1,"isPartial":false,"hasError":false,"outputKind":"binary"}]}]})",
        R"({"readings":[]})",
        R"({"scannedAt":"now","readings":[]})",
    };
    for (const char* text : cases)
        EXPECT_FALSE(json::decodeJson<ViduzaStorageSnapshot>(QByteArray(text))) << text;
    // This text shows what is tolerated: an unknown key at the top level, null for an optional
    // field, and no diskUsedBytes.
    const auto ok = json::decodeJson<ViduzaStorageSnapshot>(QByteArray(
        R"({"scannedAt":1,"extra":true,"readings":[{"category":"editors","bytes":5,"isPartial":false,"sources":[{"name":"a","relativePath":"a","bytes":5,"isPartial":false,"hasError":false,"repository":null}]}]})"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok.value().readings[0].sources[0].repository.has_value());
    // A category without a reading gives no value, not a reading of zero bytes.
    EXPECT_FALSE(ok.value().reading(ViduzaStorageCategory::backups).has_value());
    EXPECT_EQ(ok.value().reading(ViduzaStorageCategory::editors)->bytes, 5);
}

TEST(StorageSnapshotTest, SnapshotsDifferingOnlyInCheckoutCountAreNotEqual)
{
    auto a = sampleSnapshot();
    auto b = a;
    // Zero is a count that was set, so it must differ from the unset count in the sample.
    b.checkoutCount = 0;
    EXPECT_NE(a, b);
}

TEST(StorageSnapshotTest, ScopeIdentifier)
{
    ViduzaStorageCheckoutScope scope;
    scope.checkouts = {{QStringLiteral("/a"), QStringLiteral("A")}, {QStringLiteral("/b"), QStringLiteral("B")}};
    scope.runningApplication = QStringLiteral("/opt/velmora/../velmora/bin/app");
    // The order of the checkouts and the partial flag change the identifier; the access roots and
    // the spelling of the application path do not.
    const QString id = scope.identifier();
    EXPECT_EQ(id.size(), 44);
    auto otherRoots = scope;
    otherRoots.accessRoots = {QStringLiteral("/x")};
    EXPECT_EQ(otherRoots.identifier(), id);
    auto standardized = scope;
    // Reducing the .. step in /opt/velmora/../velmora/bin/app gives this path, so both spellings
    // must end in one digest.
    standardized.runningApplication = QStringLiteral("/opt/velmora/bin/app");
    EXPECT_EQ(standardized.identifier(), id);
    auto reversed = scope;
    std::swap(reversed.checkouts[0], reversed.checkouts[1]);
    EXPECT_NE(reversed.identifier(), id);
    auto partial = scope;
    partial.isPartial = true;
    EXPECT_NE(partial.identifier(), id);
    // The fields are separated, so moving text between them changes the digest.
    auto shifted = scope;
    // Joined without a separator, "/a" with "A" and "/aA" with an empty name would both read
    // "/aA".
    shifted.checkouts[0] = {QStringLiteral("/aA"), QString()};
    EXPECT_NE(shifted.identifier(), id);
}

TEST(StorageSnapshotTest, CategoryTablesAndBuildGroups)
{
    EXPECT_EQ(viduza_storage_category::allCases().size(), 10);
    EXPECT_EQ(rawValue(ViduzaStorageCategory::githubRunners), QStringLiteral("githubRunners"));
    // Raw values are matched with their exact case.
    EXPECT_FALSE(fromRawValue(std::type_identity<ViduzaStorageCategory>{}, u"GithubRunners").has_value());
    EXPECT_TRUE(viduza_storage_category::knownLocations(ViduzaStorageCategory::systemManaged).isEmpty());
    EXPECT_EQ(viduza_storage_category::knownLocations(ViduzaStorageCategory::packageCaches).size(), 11);
    // Every category but the simulators is listed here, and no location is a macOS folder.
    QList<ViduzaStorageCategory> shown = viduza_storage_category::allCases();
    shown.removeOne(ViduzaStorageCategory::simulators);
    // List equality covers order too, so shownCases has to keep the order of allCases.
    EXPECT_EQ(viduza_storage_category::shownCases(), shown);
    EXPECT_TRUE(viduza_storage_category::knownLocations(ViduzaStorageCategory::simulators).isEmpty());
    for (const auto category : viduza_storage_category::allCases()) {
        for (const auto& location : viduza_storage_category::knownLocations(category))
            EXPECT_FALSE(location.relativePath.startsWith(u"Library/")) << location.relativePath.toStdString();
    }
    EXPECT_EQ(viduza_storage_category::title(ViduzaStorageCategory::appCaches), QStringLiteral("App & browser caches"));

    // b holds max - 1 bytes, so adding the 5 of a would pass the top of the signed 64-bit range.
    // The group total has to stop at max instead of overflowing.
    const qint64 max = std::numeric_limits<std::int64_t>::max();
    ViduzaStorageSourceReading b{QStringLiteral("b"), QStringLiteral("z/b"), max - 1};
    ViduzaStorageSourceReading a{QStringLiteral("a"), QStringLiteral("a/a"), 5};
    const auto groups = ViduzaStorageBuildGroup::groups({{{QStringLiteral("r"), QStringLiteral("build")}, {b, a}},
                                                         {{std::nullopt, QStringLiteral("x")}, {a}}});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].bytes, max);
    // The sources went in as b, a, so a in front shows that the group reorders them.
    EXPECT_EQ(groups[0].sources[0].name, QStringLiteral("a"));
    EXPECT_EQ(groups[1].bytes, 5);
    QList<ViduzaStorageCheckout> checkouts{{QStringLiteral("/b"), QStringLiteral("1")}, {QStringLiteral("/a/z"), QStringLiteral("2")},
                                           {QStringLiteral("/a"), QStringLiteral("3")}};
    // Sorts in place. "/a" comes before "/a/z" because a prefix sorts ahead of the longer path.
    ViduzaStorageCheckout::sortByRootPath(checkouts);
    EXPECT_EQ(checkouts[0].root, QStringLiteral("/a"));
    EXPECT_EQ(checkouts[2].root, QStringLiteral("/b"));
}

TEST(DiskUsageTest, ReadsTheVolumeAndRefusesImpossibleFigures)
{
    // The figures come from a live file system, so the test can check their bounds but no exact
    // values.
    const auto usage = VelmoraTidewardenDiskUsage::current();
    ASSERT_TRUE(usage.has_value());
    EXPECT_GE(usage->totalBytes, 1);
    EXPECT_GE(usage->usedBytes, 0);
    EXPECT_LE(usage->usedBytes, usage->totalBytes);
    // make takes the total and the free bytes and keeps the total and the used ones: 100 and 30
    // give 100 and 70. More free than total, a total of zero, or negative free bytes give no
    // value.
    EXPECT_FALSE(VelmoraTidewardenDiskUsage::make(100, 101).has_value());
    EXPECT_FALSE(VelmoraTidewardenDiskUsage::make(0, 0).has_value());
    EXPECT_FALSE(VelmoraTidewardenDiskUsage::make(100, -1).has_value());
    EXPECT_EQ(VelmoraTidewardenDiskUsage::make(100, 100), (VelmoraTidewardenDiskUsage{100, 0}));
    EXPECT_EQ(VelmoraTidewardenDiskUsage::make(100, 30), (VelmoraTidewardenDiskUsage{100, 70}));
    EXPECT_FALSE(VelmoraTidewardenDiskUsage::forPath(QStringLiteral("/nonexistent/volume")).has_value());
}

TEST(StoredCategoriesTest, KeepsOnlyValidEntries)
{
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    // Nothing has been stored yet, and an absent key reads as an empty table.
    EXPECT_TRUE(loadWorktreeCategories(defaults).isEmpty());
    // Two of the six entries survive. The empty identifier, the number, the value uncategorized
    // and the wrongly cased stillworking are dropped one by one, without costing the valid
    // entries.
    defaults.set(QString::fromLatin1(kWorktreeCategoriesDefaultsKey),
                 boost::json::parse(R"({"w1":"stillWorking","w2":"readyToCommit","":"stillWorking","w3":3,)"
                                    R"("w4":"uncategorized","w5":"stillworking"})"));
    const auto loaded = loadWorktreeCategories(defaults);
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.value(QStringLiteral("w1")), VelmoraWorktreeCategory::stillWorking);
    EXPECT_EQ(loaded.value(QStringLiteral("w2")), VelmoraWorktreeCategory::readyToCommit);
    // The stored value must be an object. A bare string reads as an empty table even when its text
    // is a valid category.
    defaults.set(QString::fromLatin1(kWorktreeCategoriesDefaultsKey), QStringLiteral("stillWorking"));
    EXPECT_TRUE(loadWorktreeCategories(defaults).isEmpty());
}

} // namespace
} // namespace velmora
