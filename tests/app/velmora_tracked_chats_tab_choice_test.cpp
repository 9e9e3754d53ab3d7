// Choosing the overview's tracked-chats tab: the window and the desktop widgets keep it, and the
// two thread lists become the coordinator's thread source.

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(TrackedChatsTabChoice, TheTabIsStoredAndRecentAndPinnedBecomeTheThreadSource)
{
    velmora::testing::CoordinatorHarness h;
    RelayViewModel& coordinator = h.make();
    test_support::MainWindowStores stores;
    const VelmoraMainWindowPages& pages = test_support::allPages();
    VelmoraMacMainWindowView view(&coordinator, nullptr, nullptr, stores.standard, stores.suite, &pages);

    struct Step {
        const char* chosen;
        const char* stored;
        CodexThreadSource source;
    };
    const Step steps[] = {
        {"pinned", "pinned", CodexThreadSource::pinned},
        // The power queue is a tab of its own; the thread source stays as it was.
        {"powerQueue", "powerQueue", CodexThreadSource::pinned},
        {"recent", "recent", CodexThreadSource::recent},
        // Anything else changes nothing.
        {"board", "recent", CodexThreadSource::recent},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen);
        view.selectTrackedChatsTab(QString::fromLatin1(step.chosen));
        EXPECT_EQ(stores.suite->string(QStringLiteral("overviewTrackedChatsTab")), QString::fromLatin1(step.stored));
        EXPECT_EQ(view.overviewTrackedChatsTabRawValue(), QString::fromLatin1(step.stored));
        EXPECT_EQ(coordinator.threadSource(), step.source);
    }
    EXPECT_EQ(h.defaults->string(QStringLiteral("threadSource")), QStringLiteral("recent"));
}

} // namespace
