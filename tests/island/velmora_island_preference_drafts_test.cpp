// Unsent island edits kept per relay scope in a real defaults file.
#include "VelmoraRelay/island/velmora_island_preference_drafts.h"

#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QString kScopeA = QString(64, u'a');
const QString kScopeB = QStringLiteral("0123456789abcdef").repeated(4);

class IslandPreferenceDraftsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(path());
    VelmoraIslandPreferenceDrafts drafts{store};
};

VelmoraIslandPreferences edited()
{
    VelmoraIslandPreferences p;
    p.left = VelmoraIslandPreferences::Complication::taskBeacons;
    p.right = VelmoraIslandPreferences::Complication::agentCount;
    p.liveActivityEnabled = false;
    p.recentTasksMode = VelmoraTrackedChatsTab::pinned;
    return p;
}

} // namespace

TEST_F(IslandPreferenceDraftsTest, KeepsOneDraftPerScopeUnderItsOwnKeyAcrossRestarts)
{
    EXPECT_EQ(VelmoraIslandPreferenceDrafts::key(kScopeA).size(), 91);
    EXPECT_EQ(drafts.pendingPreferences(kScopeA), std::nullopt);

    drafts.savePending(edited(), kScopeA);
    drafts.savePending(VelmoraIslandPreferences::standard(), kScopeB);
    ASSERT_TRUE(store->flush().has_value());

    // The stored value is the record's compact JSON as bytes, nothing else.
    const auto bytes = store->data(QStringLiteral("island-preferences.pending.") + kScopeB);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, R"({"dynamicIslandEnabled":true,"liveActivityEnabled":true,"left":"automatic","right":"automatic","expanded":null,"liveActivity":null})");

    // Another process (or the next launch) reads the same drafts from the file.
    VelmoraIslandPreferenceDrafts reopened(std::make_shared<DefaultsStore>(path()));
    EXPECT_EQ(reopened.pendingPreferences(kScopeA), edited());
    EXPECT_EQ(reopened.pendingPreferences(kScopeB), VelmoraIslandPreferences::standard());

    drafts.clearPending(kScopeA);
    drafts.clearPending(kScopeA);
    EXPECT_EQ(drafts.pendingPreferences(kScopeA), std::nullopt);
    EXPECT_EQ(drafts.pendingPreferences(kScopeB), VelmoraIslandPreferences::standard());

    // A newer save of a scope replaces its draft.
    VelmoraIslandPreferences newer = edited();
    newer.right = VelmoraIslandPreferences::Complication::none;
    drafts.savePending(edited(), kScopeB);
    drafts.savePending(newer, kScopeB);
    EXPECT_EQ(drafts.pendingPreferences(kScopeB), newer);
}

TEST_F(IslandPreferenceDraftsTest, ValuesThatDoNotReadAsADraftCountAsNoneAndStayStored)
{
    const QString key = VelmoraIslandPreferenceDrafts::key(kScopeA);
    struct Case {
        const char* name;
        std::function<void()> store;
    };
    const std::vector<Case> cases = {
        {"the record as text, not bytes", [&] { (void)store->set(key, edited().jsonString()); }},
        {"bytes that are no JSON", [&] { (void)store->set(key, QByteArray("{not json")); }},
        {"a side that names no complication", [&] { (void)store->set(key, QByteArray(R"({"right":"sideways"})")); }},
        {"a switch that is a number", [&] { (void)store->set(key, QByteArray(R"({"liveActivityEnabled":1})")); }},
    };
    for (const Case& c : cases) {
        c.store();
        EXPECT_EQ(drafts.pendingPreferences(kScopeA), std::nullopt) << c.name;
        EXPECT_TRUE(store->contains(key)) << c.name;
    }
}

TEST_F(IslandPreferenceDraftsTest, ADraftReadsBackThroughTheRecordsSurfaceFilter)
{
    VelmoraIslandPreferences saved;
    // The reset signal is drawn from a cached snapshot and has no island form; the alias of the
    // recent tasks surface reads as the surface it stands for.
    saved.expanded = VelmoraSurfaceID::resetSignal;
    saved.liveActivity = VelmoraSurfaceID::chatTimes;
    drafts.savePending(saved, kScopeA);
    const auto read = drafts.pendingPreferences(kScopeA);
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(*read, saved);
    EXPECT_EQ(read->expanded, std::nullopt);
    EXPECT_EQ(read->liveActivity, VelmoraSurfaceID::activeAgents);
}
