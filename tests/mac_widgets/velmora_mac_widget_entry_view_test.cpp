/*
 * Follows a published task state to what a Mac widget draws. The first half hands a fixed entry to
 * the view's functions and checks which surface, provider and usage come out, along with the size
 * mapping, the link and the stored provider setting. The second half publishes a state into a
 * temporary container and reads it back through the store reader. Reading depends on an activated
 * scope and on a file lock, so the order of publishing, locking and denying matters there.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_entry_view.h"
#include "VelmoraMacWidgets/velmora_mac_widget_store_reader.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/language_scope.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {
namespace {

// A fixed time, so every age and date below is the same on each run.
constexpr std::int64_t kNow = 1'800'000'000;

// An entry with one task and two different usages, told apart by their `source`: the general one
// keeps the sample's "Preview", the one filed under "claude" says "Claude usage". The source in a
// result therefore shows which of them was picked.
VelmoraMacWidgetEntry publishedEntry()
{
    CodexTaskSnapshot task;
    task.id = QStringLiteral("t1");
    task.title = QStringLiteral("Ship it");
    task.phase = CodexTaskPhase::thinking;
    task.updatedAtEpochSeconds = kNow - 30;
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = kNow - 5;
    details.usage = codex_usage_snapshot::sample(kNow);
    CodexUsageSnapshot claude = codex_usage_snapshot::sample(kNow);
    claude.source = QStringLiteral("Claude usage");
    details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), claude}};
    VelmoraContentState state({task}, {task}, details);
    state.selectedUsageProvider = AgentProvider::codex;
    // Set so that the test can see it being removed from the drawn state.
    state.minimumPresentationEpochSeconds = kNow - 100;
    // The entry is dated 300 s after kNow, which keeps its date distinct from the times inside the
    // state.
    return {QDateTime::fromSecsSinceEpoch(kNow + 300, Qt::UTC), state, true};
}

// A usage variant follows the provider setting; a task variant ignores it and reports no provider.
// The setting is matched exactly, so "claude" selects Claude while "Claude" and an empty string
// both give Codex.
TEST(MacWidgetEntryView, UsageWidgetsShowTheChosenProvidersUsageAndTheOthersTheStateAsItIs)
{
    struct Case {
        const char* name;
        VelmoraVariant variant;
        const char* providerRaw;
        // The surface drawn, which can differ from the variant asked for: `chatTimes` draws
        // `activeAgents`, and both weekly budget variants draw `dailyBudget`.
        VelmoraSurfaceID surface;
        std::optional<AgentProvider> selected;
        const char* usageSource;
    };
    const Case cases[] = {
        {"pace lanes with claude", VelmoraVariant::paceLanes, "claude", VelmoraSurfaceID::paceCompare, AgentProvider::claude,
         "Claude usage"},
        {"recent tasks ignores the setting", VelmoraVariant::dashboard, "claude", VelmoraSurfaceID::activeAgents,
         std::nullopt, "Preview"},
        {"another case is codex", VelmoraVariant::runwayCurve, "Claude", VelmoraSurfaceID::runway, AgentProvider::codex,
         "Preview"},
        {"empty is codex", VelmoraVariant::weeklyUsageWidget, "", VelmoraSurfaceID::weeklyUsage, AgentProvider::codex,
         "Preview"},
        {"chat times draws recent tasks", VelmoraVariant::chatTimes, "codex", VelmoraSurfaceID::activeAgents, std::nullopt,
         "Preview"},
        {"weekly budget", VelmoraVariant::dailyBudget, "codex", VelmoraSurfaceID::dailyBudget, AgentProvider::codex,
         "Preview"},
        {"the older weekly budget draws the same", VelmoraVariant::dailyBudgetV2, "codex", VelmoraSurfaceID::dailyBudget,
         AgentProvider::codex, "Preview"},
    };
    const VelmoraMacWidgetEntry entry = publishedEntry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const velmora_mac_widget_entry_view::SurfaceContent content = velmora_mac_widget_entry_view::surfaceContent(
            entry, c.variant, VelmoraMacWidgetFamily::systemMedium, QString::fromUtf8(c.providerRaw));
        EXPECT_EQ(content.surface, c.surface);
        EXPECT_EQ(content.selectedProvider, c.selected);
        ASSERT_TRUE(content.state.usage.has_value());
        EXPECT_EQ(content.state.usage->source, QString::fromUtf8(c.usageSource));
        // Choosing a provider swaps the usage only; the tasks pass through unchanged.
        EXPECT_EQ(content.state.rosterTasks, entry.state.rosterTasks);
        // The state is drawn as of the entry's date, here 1,800,000,300, not the time it was
        // generated.
        EXPECT_EQ(content.state.presentationEpochSeconds, kNow + 300);
        // The published minimum of kNow - 100 is gone, leaving the entry's date alone to set the
        // time shown.
        EXPECT_FALSE(content.state.minimumPresentationEpochSeconds.has_value());
        EXPECT_TRUE(content.isConfigured);
        EXPECT_EQ(content.date, entry.date);
    }
}

TEST(MacWidgetEntryView, FamiliesMapToSurfaceSizes)
{
    const std::pair<VelmoraMacWidgetFamily, VelmoraHomeWidgetSize> cases[] = {
        {VelmoraMacWidgetFamily::systemSmall, VelmoraHomeWidgetSize::small},
        {VelmoraMacWidgetFamily::systemMedium, VelmoraHomeWidgetSize::medium},
        {VelmoraMacWidgetFamily::systemLarge, VelmoraHomeWidgetSize::large},
        {VelmoraMacWidgetFamily::systemExtraLarge, VelmoraHomeWidgetSize::extraLarge},
    };
    for (const auto& [family, size] : cases)
        EXPECT_EQ(velmora_mac_widget_entry_view::size(family), size) << rawValue(family).toStdString();
    // The link a click on the widget opens, using the app's own URL scheme.
    EXPECT_EQ(velmora_mac_widget_entry_view::widgetURL(), QUrl(QStringLiteral("velmora://status")));
}

// With no file the answer is "codex", and asking must not create one. Once a value is stored it
// comes back as it is.
TEST(MacWidgetEntryView, TheProviderSettingIsReadFromTheApplicationGroupWithoutWritingIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("group-defaults.json"));
    EXPECT_EQ(velmora_mac_widget_entry_view::storedUsageProvider(path), QStringLiteral("codex"));
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading made the defaults file";
    {
        DefaultsStore written(path);
        ASSERT_TRUE(written.set(QStringLiteral("usageWidgetProvider.v1"), QStringLiteral("grok")));
        // Flushed, and the store closed with the block, so the read below finds the value on disk
        // and not in this object's memory.
        ASSERT_TRUE(written.flush());
    }
    EXPECT_EQ(velmora_mac_widget_entry_view::storedUsageProvider(path), QStringLiteral("grok"));
}

// Works on a real store inside a temporary directory, new for each test.
class MacWidgetStoreReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    VelmoraDesktopWidgetStorage store() const { return *VelmoraDesktopWidgetStorage::inContainer(dir.path(), std::nullopt); }
    // Writes a state the way the app does and returns its scope so that a test can deny it later.
    // Activating and publishing share one transaction, so a reader never finds the scope active
    // without its state.
    VelmoraDesktopWidgetStorage::DisplayScope publish(const VelmoraContentState& state) const
    {
        const VelmoraDesktopWidgetStorage s = store();
        const auto scope = VelmoraDesktopWidgetStorage::DisplayScope::local(QUuid::createUuid());
        const auto ran = s.storage.transaction([&]() -> DesktopWidgetResult<void> {
            // The scope has to be activated before anything is published under it; if that fails,
            // the error ends the transaction and nothing is published.
            if (auto activated = s.activate(scope, [] { return true; }); !activated)
                return activated;
            return s.publish(state, scope, [] { return true; });
        });
        EXPECT_TRUE(ran);
        return scope;
    }

    QTemporaryDir dir;
};

// Takes one container through its stages: empty, published, locked by someone else, released and
// finally denied. Only the published and released stages give a snapshot.
TEST_F(MacWidgetStoreReader, ReadsThePublishedStateAndNothingOnceTheScopeIsDeniedOrTheLockIsHeld)
{
    // An empty container yields nothing; the read leaves only the lock behind.
    EXPECT_FALSE(velmora_mac_widget_store_reader::readDisplaySnapshot(dir.path()).has_value());
    const QString folder = VelmoraDesktopWidgetStorage::storeFolder(dir.path(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/transaction.lock")));
    // A read must not make a scope, so this file appears only once something has been published.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/current-scope.json")));

    const VelmoraContentState state = publishedEntry().state;
    const auto scope = publish(state);
    const auto read = velmora_mac_widget_store_reader::readDisplaySnapshot(dir.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->state.rosterTasks, state.rosterTasks);

    // While another holder has the lock the read gives nothing at once.
    const int held = ::open(QFile::encodeName(folder + QStringLiteral("/transaction.lock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // `flock` belongs to the open file, not the process, so this separate descriptor shuts out the
    // reader even within the same test. LOCK_NB makes the call fail instead of hanging if the lock
    // is already taken.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(velmora_mac_widget_store_reader::readDisplaySnapshot(dir.path()).has_value());
    ::close(held);
    // Closing the descriptor released the lock, and the published state is still there to read.
    EXPECT_TRUE(velmora_mac_widget_store_reader::readDisplaySnapshot(dir.path()).has_value());

    const VelmoraDesktopWidgetStorage s = store();
    // Denying goes through a transaction like publishing does. From then on the reader returns
    // nothing, although this same state could be read a moment before.
    ASSERT_TRUE(s.storage.transaction([&] { return s.deny(scope); }));
    EXPECT_FALSE(velmora_mac_widget_store_reader::readDisplaySnapshot(dir.path()).has_value());
}

} // namespace
} // namespace velmora
