// The main window's sidebar column over a coordinator in a temporary home: the provider rows and
// their selection, the set-up invitation, the remote computer header and the account footer.

#include "VelmoraRelay/app/sidebar/velmora_main_sidebar_model.h"
#include "VelmoraRelay/app/sidebar/velmora_provider_sidebar_model.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "agent_pages_test_support.h"
#include "coordinator/coordinator_fixture.h"
#include "model/english_language_scope.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmora {
namespace {

using testing::deliverQueued;
using testing::QmlOffscreen;

// The assertion ends this helper and not the calling test: a missing item is recorded as a
// failure, and the test goes on without the click.
void click(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_TRUE(item);
    test_support::clickItem(window, item);
}

// Both models are required properties, so they must be supplied when the root is created. Their
// names have to match the keys that load() passes.
constexpr char kSidebar[] = R"(
import QtQuick
import Velmora.App

Rectangle {
    id: root
    required property var sidebarModel
    required property var providerModel
    color: "#1b1d22"
    VelmoraMainSidebar {
        anchors.fill: parent
        model: root.sidebarModel
        providers: root.providerModel
    }
}
)";

// A test first sets the provider switches in h.defaults, then calls make() and then load().
// Members are destroyed in reverse order of declaration: the view goes before the models it points
// to, and the models before the coordinator behind them.
class MainSidebar : public ::testing::Test {
protected:
    // The first call builds the view, and later calls reuse it and take another picture of the
    // current state. The view receives plain pointers while the fixture keeps ownership, so make()
    // must come before the first load() and must not replace the models afterwards.
    void load(const QString& screenshot)
    {
        if (!view) {
            view = std::make_unique<QmlOffscreen>();
            ASSERT_TRUE(view->loadSource(kSidebar,
                                         {{QStringLiteral("sidebarModel"), QVariant::fromValue<QObject*>(sidebar.get())},
                                          {QStringLiteral("providerModel"), QVariant::fromValue<QObject*>(providers.get())}},
                                         QSize(260, 420)))
                << view->errors().join(u'\n').toStdString();
        }
        deliverQueued();
        EXPECT_FALSE(view->saveScreenshot(screenshot).isEmpty());
    }
    QQuickItem* find(const QString& name) const { return view->find(name); }
    // False means either that no item has this name or that it is hidden, by itself or through a
    // parent. An expected false therefore also passes for a misspelt name.
    bool shown(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Both models get the same store, so the settings they write can be read back from one place.
    void make()
    {
        RelayViewModel& c = h.make();
        providers = std::make_unique<VelmoraProviderSidebarModel>(c, standard);
        sidebar = std::make_unique<VelmoraMainSidebarModel>(standard, nullptr);
    }

    test_support::EnglishLanguageScope english;
    testing::CoordinatorHarness h;
    // A file of its own in the harness's folder, apart from h.defaults, which holds the provider
    // switches. The initializer calls h.path(), so h has to be declared earlier.
    std::shared_ptr<DefaultsStore> standard = std::make_shared<DefaultsStore>(h.path(QStringLiteral("standard.json")));
    std::unique_ptr<VelmoraProviderSidebarModel> providers;
    std::unique_ptr<VelmoraMainSidebarModel> sidebar;
    std::unique_ptr<QmlOffscreen> view;
};

TEST_F(MainSidebar, WithoutProvidersItInvitesToSetUpAgentsWhichOpensTheAgentsSettings)
{
    make();
    EXPECT_TRUE(providers->rows().isEmpty());
    EXPECT_TRUE(providers->showsEmptyState());
    load(QStringLiteral("sidebar_empty"));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraProviderSidebar.Empty")));
    EXPECT_FALSE(shown(QStringLiteral("VelmoraRemoteComputerHeader")));
    // The account footer leads to the account page: hidden while there is none.
    EXPECT_FALSE(shown(QStringLiteral("VelmoraAccountFooter")));
    // Set on the model after the view exists, so this also checks that the footer appears in a
    // sidebar already on screen.
    sidebar->setHasAccountPage(true);
    load(QStringLiteral("sidebar_empty_with_account"));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraAccountFooter")));
    EXPECT_EQ(find(QStringLiteral("VelmoraAccountFooter.Title"))->property("text").toString(), QStringLiteral("Sign in"));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraAccountFooter.Subtitle")));
    click(view->window(), find(QStringLiteral("VelmoraSidebarSetUpAgents")));
    // One click writes two settings: the section to show and the tab that contains it. With the
    // section alone, the window would stay on its current page.
    EXPECT_EQ(standard->string(QStringLiteral("macSettingsSection")), QStringLiteral("agents"));
    EXPECT_EQ(standard->string(QStringLiteral("macWindowTab")), QStringLiteral("settings"));
    // Without a set-up action an empty sidebar is an empty list.
    providers->setHasSetUpAction(false);
    // The rows are still empty here, so the invitation depends on both conditions: no providers
    // and an available set-up action.
    EXPECT_FALSE(providers->showsEmptyState());
}

TEST_F(MainSidebar, RowsFollowTheCoordinatorAndTheSelectionIsStoredForThisComputerOnly)
{
    // Both switches are set before make() creates the coordinator, and two enabled providers give
    // two rows.
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
    make();
    ASSERT_EQ(providers->rows().size(), 2);
    // Nothing has been stored under selectedAgentProvider yet, so the selection falls to the first
    // row.
    EXPECT_EQ(providers->selectedProviderID(), QStringLiteral("codex"));
    const QVariantMap codex = providers->rows()[0].toMap();
    EXPECT_EQ(codex.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Not connected"));
    EXPECT_EQ(codex.value(QStringLiteral("percentText")).toString(), QStringLiteral("—"));
    // Read out as name, status and percent; named as the view finds it.
    EXPECT_EQ(codex.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("Codex, Not connected, —"));
    EXPECT_EQ(codex.value(QStringLiteral("statusObjectName")).toString(), QStringLiteral("ProviderSidebar.Status.codex"));
    load(QStringLiteral("sidebar_providers"));
    EXPECT_TRUE(shown(QStringLiteral("ProviderSidebar.codex")));
    EXPECT_TRUE(shown(QStringLiteral("ProviderSidebar.grok")));

    click(view->window(), find(QStringLiteral("ProviderSidebar.Button.grok")));
    // The click goes from the row's button through the provider model into the store, and the
    // model then reports the same ID as selected.
    EXPECT_EQ(standard->string(QStringLiteral("selectedAgentProvider")), QStringLiteral("grok"));
    EXPECT_EQ(providers->selectedProviderID(), QStringLiteral("grok"));
    EXPECT_TRUE(providers->rows()[1].toMap().value(QStringLiteral("isSelected")).toBool());
    load(QStringLiteral("sidebar_providers_grok_selected"));

    // Another computer, still loading: its header above the list; a choice there is not stored.
    VelmoraShownComputer remote;
    remote.selectedID = QStringLiteral("computer-2");
    remote.isLoading = true;
    remote.message = QStringLiteral("Waiting for the relay");
    // The two models are told separately: this one decides the rows, the sidebar model the header.
    // Changing the shown computer means calling both.
    providers->setShownComputer(remote);
    // The second argument is a fixed present time, so the result does not depend on the clock of
    // the machine running the test.
    sidebar->setShownComputer(remote, 1'800'000'000);
    deliverQueued();
    EXPECT_TRUE(shown(QStringLiteral("VelmoraRemoteComputerHeader")));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraRemoteComputerHeader.Divider")));
    EXPECT_EQ(find(QStringLiteral("VelmoraRemoteComputerHeader.Status"))->property("text").toString(),
              QStringLiteral("Connecting…"));
    // No snapshot has arrived, so there is no time of observation to show.
    EXPECT_FALSE(shown(QStringLiteral("VelmoraRemoteComputerHeader.ObservedAt")));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraRemoteComputerHeader.Message")));
    // Two providers are enabled on this computer, but the list now belongs to the remote one and
    // has a single row while that is loading.
    EXPECT_EQ(providers->rows().size(), 1);
    load(QStringLiteral("sidebar_remote_loading"));
    providers->select(QStringLiteral("codex"));
    // The choice of codex was made while another computer was shown, so the stored "grok" stays as
    // it was. The last check of this test relies on that.
    EXPECT_EQ(standard->string(QStringLiteral("selectedAgentProvider")), QStringLiteral("grok"));

    // A held snapshot that is no longer fresh, no message.
    remote.isLoading = false;
    remote.message.clear();
    VelmoraRemoteComputerSnapshot snapshot;
    // Observed 600 before the fixed present time passed to the sidebar model.
    snapshot.observedAt = 1'800'000'000 - 600;
    remote.snapshot = snapshot;
    sidebar->setShownComputer(remote, 1'800'000'000);
    deliverQueued();
    EXPECT_EQ(sidebar->remoteStatusText(), QStringLiteral("Offline · Last received"));
    EXPECT_TRUE(shown(QStringLiteral("VelmoraRemoteComputerHeader.ObservedAt")));
    EXPECT_FALSE(shown(QStringLiteral("VelmoraRemoteComputerHeader.Message")));
    // The snapshot and the time stay the same and only this flag changes, yet the text goes from
    // offline to live. The status follows the flag and not the age of the snapshot.
    remote.hasFreshSnapshot = true;
    sidebar->setShownComputer(remote, 1'800'000'000);
    EXPECT_EQ(sidebar->remoteStatusText(), QStringLiteral("Live · Read-only"));
    // With loading off, no snapshot and no freshness, the last of the four status texts remains.
    // The others were connecting while loading, offline for a held snapshot and live for a fresh
    // one.
    remote.snapshot.reset();
    remote.hasFreshSnapshot = false;
    sidebar->setShownComputer(remote, 1'800'000'000);
    EXPECT_EQ(sidebar->remoteStatusText(), QStringLiteral("Not connected"));

    // Back on this computer: the header goes, and the stored provider is shown again.
    providers->setShownComputer({});
    // A default-constructed value stands for this computer, which has no remote header.
    sidebar->setShownComputer({}, 1'800'000'000);
    deliverQueued();
    EXPECT_FALSE(shown(QStringLiteral("VelmoraRemoteComputerHeader")));
    EXPECT_EQ(providers->selectedProviderID(), QStringLiteral("grok"));
}

TEST(MainSidebarContent, ThePageDecidesTheSidebar)
{
    using velmora_main_sidebar::Content;
    struct Case {
        const char* tab;
        bool planner;
        Content content;
    };
    // The planner flag is weighed together with the tab. With it set, tidewarden gives the
    // worktrees while settings and overview both give resetPlanner; without it, settings gives its
    // own content and overview the general one.
    const Case cases[] = {
        {"overview", false, Content::general},   {"surfaces", false, Content::general},
        {"tidewarden", true, Content::worktrees}, {"settings", true, Content::resetPlanner},
        {"settings", false, Content::settings},   {"overview", true, Content::resetPlanner},
    };
    for (const Case& c : cases)
        EXPECT_EQ(velmora_main_sidebar::content(QString::fromLatin1(c.tab), c.planner), c.content) << c.tab;
}

} // namespace
} // namespace velmora
