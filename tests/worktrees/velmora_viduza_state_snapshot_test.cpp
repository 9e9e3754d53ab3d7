// The worktree categories kept in the defaults, the clean-up state snapshot's coding form and the
// file it is written to.

#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

const QString categoriesKey = QString::fromLatin1(VelmoraWorktreeCategoryStore::defaultsKey);

class Categories : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, which therefore has to be declared first. The file lives in the temporary
    // folder, so every test starts without stored marks.
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
};

TEST_F(Categories, MarksAreStoredAndTheDefaultIsNever)
{
    VelmoraWorktreeCategoryStore store(defaults);
    EXPECT_EQ(store.category(QStringLiteral("a")), VelmoraWorktreeCategory::uncategorized);
    // An empty id is ignored, so not even the key is created.
    store.setCategory(VelmoraWorktreeCategory::stillWorking, QString());
    EXPECT_FALSE(defaults->contains(categoriesKey));
    store.setCategory(VelmoraWorktreeCategory::readyToCommit, QStringLiteral("a"));
    store.setCategory(VelmoraWorktreeCategory::readyToCommit, QStringLiteral("a"));
    EXPECT_EQ(store.categoriesByWorktreeID().size(), 1);
    // Compares parsed values, so spacing in the stored file does not matter, while the spelling of
    // the category name does.
    EXPECT_EQ(*defaults->value(categoriesKey), boost::json::parse(R"({"a":"readyToCommit"})"));
    // A new store reads the same marks back.
    EXPECT_EQ(VelmoraWorktreeCategoryStore(defaults).category(QStringLiteral("a")), VelmoraWorktreeCategory::readyToCommit);
    // Setting the default removes the mark. As it was the last one, the whole key goes instead of
    // staying behind as an empty object.
    store.setCategory(VelmoraWorktreeCategory::uncategorized, QStringLiteral("a"));
    EXPECT_FALSE(defaults->contains(categoriesKey));
}

TEST_F(Categories, UnusableStoredEntriesAreLeftOut)
{
    // Only "a" is usable. "b" holds the default, which is not kept as a mark, "c" an unknown name,
    // "d" a number, and the last entry has an empty id. Each is dropped without affecting "a".
    ASSERT_TRUE(defaults->set(categoriesKey, boost::json::parse(R"({"a":"stillWorking","b":"uncategorized","c":"someday","d":3,"":"readyToCommit"})")));
    VelmoraWorktreeCategoryStore store(defaults);
    EXPECT_EQ(store.categoriesByWorktreeID(), (QHash<QString, VelmoraWorktreeCategory>{{QStringLiteral("a"), VelmoraWorktreeCategory::stillWorking}}));
    // A value of the wrong type counts as having no marks.
    ASSERT_TRUE(defaults->set(categoriesKey, QStringLiteral("not a dictionary")));
    EXPECT_TRUE(VelmoraWorktreeCategoryStore(defaults).categoriesByWorktreeID().isEmpty());
}

// Builds a worktree in which just the id and the dirty flag vary. The fields go through make() so
// that the tests work with the value it returns, not with the raw fields.
VelmoraWorktree worktree(const QString& id, bool dirty)
{
    VelmoraWorktree fields;
    fields.id = id;
    fields.name = id;
    fields.repository = QStringLiteral("acme/app");
    fields.location = QStringLiteral("src/") + id;
    fields.isDirty = dirty;
    return VelmoraWorktree::make(fields);
}

TEST(ViduzaStateSnapshot, EveryWorktreeHasOneStageAndOneCategory)
{
    VelmoraWorktreeInventory fields;
    fields.state = VelmoraWorktreeInventory::State::ready;
    fields.worktrees = {worktree(QStringLiteral("aa"), true), worktree(QStringLiteral("bb"), false)};
    const VelmoraWorktreeInventory inventory = VelmoraWorktreeInventory::make(fields);
    // "bb" has a mark and "aa" has none, while "gone" is marked but not in the inventory. The
    // category map follows the inventory, so "aa" gets the default and "gone" is dropped.
    const auto snapshot = VelmoraViduzaStateSnapshot::capture(1'700'000'000, false, inventory, {}, std::nullopt,
                                                              {{QStringLiteral("bb"), VelmoraWorktreeCategory::readyToCommit},
                                                               {QStringLiteral("gone"), VelmoraWorktreeCategory::stillWorking}});
    const boost::json::value encoded = snapshot.toJson(json::CodingUserInfo());
    const boost::json::object& object = encoded.as_object();
    // Unlike the defaults, the snapshot writes the default category out, so a reader finds an
    // entry for every worktree.
    EXPECT_EQ(object.at("categoryByWorktreeID"), boost::json::parse(R"({"aa":"uncategorized","bb":"readyToCommit"})"));
    EXPECT_EQ(object.at("bucketByWorktreeID").as_object().size(), 2u);
    // The expected stage is taken from the inventory itself, so this checks that both agree and
    // does not fix which stage a dirty worktree gets.
    EXPECT_EQ(object.at("bucketByWorktreeID").at("aa").as_string(), rawValue(inventory.worktrees[0].reviewReason().stage).toStdString());
    // Optional values that are not set leave their key out instead of writing null. An empty list
    // is still written, as the next check shows.
    for (const char* absent : {"scanProgress", "selectedRepositoryID", "expandedBucket", "selectedWorktreeID", "selectedWorktree"})
        EXPECT_FALSE(object.contains(absent)) << absent;
    EXPECT_TRUE(object.at("removedWorktrees").as_array().empty());

    // Without an inventory both maps are empty and the key is missing.
    const boost::json::value empty = VelmoraViduzaStateSnapshot::capture(1, true, std::nullopt, {}, std::nullopt, {}).toJson(json::CodingUserInfo());
    EXPECT_FALSE(empty.as_object().contains("inventory"));
    EXPECT_TRUE(empty.as_object().at("bucketByWorktreeID").as_object().empty());
    EXPECT_TRUE(empty.as_object().at("categoryByWorktreeID").as_object().empty());
}

// Permission bits of the path itself: lstat does not follow a link, and the mask drops the file
// type, so 0100600 becomes 0600. A path that cannot be read gives 0, which matches none of the
// modes expected below.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
}

TEST(ViduzaStatePublisher, WritesAPrivateFileInAPrivateFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("group/viduza-state-v1"));
    // The folder is made beforehand and opened up to 0755, so the 0700 seen later must come from
    // publish() tightening an existing folder.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const VelmoraViduzaStatePublisher publisher{folder};
    const auto snapshot = VelmoraViduzaStateSnapshot::capture(42, false, std::nullopt, {}, std::nullopt, {});
    ASSERT_TRUE(publisher.publish(snapshot));
    EXPECT_EQ(modeOf(folder), 0700u);
    const QString file = folder + QStringLiteral("/current-state.json");
    EXPECT_EQ(modeOf(file), 0600u);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The text is indented over several lines and ends without a line break.
    EXPECT_TRUE(bytes.startsWith("{\n"));
    EXPECT_FALSE(bytes.endsWith("\n"));
    // Keys sorted.
    EXPECT_LT(bytes.indexOf("bucketByWorktreeID"), bytes.indexOf("capturedAtEpochSeconds"));
    EXPECT_EQ(json::parse(bytes)->as_object().at("capturedAtEpochSeconds").as_int64(), 42);
    // Nothing else is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ViduzaStatePublisher, RefusesNowhereAndALinkedFolder)
{
    const auto snapshot = VelmoraViduzaStateSnapshot::capture(1, false, std::nullopt, {}, std::nullopt, {});
    // With no folder to write to, the failure is reported as ENOENT.
    const auto nowhere = VelmoraViduzaStatePublisher{std::nullopt}.publish(snapshot);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, ENOENT);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    // A mode other than 0700, so that a change of permissions made through the link would show on
    // the target.
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(target, linked));
    EXPECT_FALSE(VelmoraViduzaStatePublisher{linked}.publish(snapshot));
    // The refusal comes before any effect: the target keeps its mode and receives no file.
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_TRUE(QDir(target).isEmpty());

}

} // namespace
} // namespace velmora
