// The agent integrations settings page over a real coordinator, its activity store and the
// additional-usage store in a temporary home: the derived items, the connection flows, and the
// page itself driven by object name, checked against Claude's settings file on disk.

#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/app/agent_integrations/agent_integrations_settings_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_environment.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include "agent_pages_test_support.h"
#include "coordinator/coordinator_fixture.h"
#include "model/english_language_scope.h"
#include "support/backdrop_contrast_check.h"
#include "support/event_loop_wait.h"
#include "support/held_folder_panels.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <qcoro/qcorotask.h>

namespace velmora {
namespace {

using testing::deliverQueued;
using testing::fromWorker;
using testing::QmlOffscreen;

// A file that cannot be opened reads as an empty array, the same as an empty file. The callers
// compare the result with non-empty bytes, so a settings file that went missing shows up as a
// mismatch.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Finds an item in the variant form that QML receives, by its "providerID" entry. An id that
// matches no item gives an empty map, whose values read as false and as empty strings, so
// expectations on that map depend on the id being spelt as in the list of the first test.
QVariantMap itemFor(const AgentIntegrationsSettingsModel& model, const QString& id)
{
    for (const QVariant& item : model.items()) {
        if (item.toMap().value(QStringLiteral("providerID")).toString() == id)
            return item.toMap();
    }
    return {};
}

// Builds the usage store before each test and the model on request, since the tests differ in the
// model's options. Members are destroyed in reverse order of declaration: the model goes first,
// while the usage store and the harness's coordinator it was built from still exist.
class AgentIntegrationsSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults file lives in the harness's own directory, so each test starts from its own
        // stored values.
        usageDefaults = std::make_shared<DefaultsStore>(h.path(QStringLiteral("usage-defaults.json")));
        AdditionalUsageStoreEnvironment environment;
        // The store is given pointers into the harness, which is declared before it and so
        // outlives it.
        environment.scheduler = &h.scheduler;
        environment.clock = &h.clock;
        environment.homeDirectory = h.home.path();
        usage = std::make_unique<AdditionalUsageStore>(usageDefaults, std::nullopt, test_support::failingUsageFetch(),
                                                       std::chrono::seconds(300), environment);
    }

    // Connects the coordinator and builds the model over it. The returned reference belongs to the
    // fixture: a second call replaces the model and leaves an earlier reference dangling. Tests
    // that need several models at once construct the others directly.
    AgentIntegrationsSettingsModel& makeModel(AgentIntegrationsSettingsModel::Options options = {})
    {
        // A coordinator that the test has already made is reused with its state; otherwise the
        // harness makes one here.
        RelayViewModel& c = h.coordinator ? *h.coordinator : h.make();
        RelayLaunchConfiguration configuration;
        configuration.bridgeURL = QStringLiteral("https://relay.example.test");
        configuration.codexPath = h.path(QStringLiteral("bin/codex"));
        c.connect(configuration);
        // An option left unset becomes an explicit false, so the tests do not rest on what the
        // model would choose by itself. A test that passes true keeps it.
        options.disablesPersonalProviders = options.disablesPersonalProviders.value_or(false);
        model = std::make_unique<AgentIntegrationsSettingsModel>(c, *usage, options);
        return *model;
    }

    // The tests compare titles and messages with English literals, so the language scope comes
    // first: it is in force before the harness and the stores are built and ends after they are
    // gone.
    test_support::EnglishLanguageScope english;
    testing::CoordinatorHarness h;
    // Folder panels opened by the flows are held here until a test answers them. The request list
    // keeps the answered ones, so the tests check running totals: 1 after the first panel, 2 after
    // the second, and so on.
    testing::HeldFolderPanelsScope panels;
    std::shared_ptr<DefaultsStore> usageDefaults;
    std::unique_ptr<AdditionalUsageStore> usage;
    std::unique_ptr<AgentIntegrationsSettingsModel> model;
};

// Checks the order of the list on a fresh model, then the layout flags that result from default
// options.
TEST_F(AgentIntegrationsSettings, ListsTheBuiltInProvidersThenTheHookToolsThenTheUsageOnlyProviders)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    QStringList ids;
    QStringList titles;
    for (const AgentIntegrationItem& item : m.itemValues()) {
        ids << item.providerID;
        titles << item.title;
    }
    // Other tests pick items by these positions: 0 is Codex, 1 Grok, 2 Claude, 3 Cursor, and the
    // last one is GLM. A provider inserted in the list means revising those indexes too.
    EXPECT_EQ(ids, (QStringList{"codex", "grok", "claude", "cursor", "antigravity", "opencode", "kimi", "qwen",
                                "minimax", "trae", "codebuddy", "qoder", "glm"}));
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"Codex", "Grok Build", "Claude Code"}));
    EXPECT_EQ(titles.mid(3, 9), (QStringList{"Cursor", "Antigravity", "OpenCode", "Kimi Code", "Qwen Code",
                                             "MiniMax Code", "TRAE", "CodeBuddy", "Qoder CN"}));
    EXPECT_EQ(m.effectiveLayout(), AgentIntegrationCardLayout::legacy);
    EXPECT_FALSE(m.usesGrid());
    EXPECT_TRUE(m.showsDescription());
    EXPECT_FALSE(m.showsQANote());
}

TEST_F(AgentIntegrationsSettings, OnboardingPillsReplaceTheLayoutOfEveryItem)
{
    // Being in onboarding does not change the layout by itself: the name is still "legacy" until
    // the pills are switched on below.
    AgentIntegrationsSettingsModel& m = makeModel({.separateDescriptionCard = false, .isOnboarding = true});
    EXPECT_FALSE(m.showsDescription());
    EXPECT_EQ(m.effectiveLayoutName(), QStringLiteral("legacy"));
    m.setShowsProviderPills(true);
    EXPECT_EQ(m.effectiveLayout(), AgentIntegrationCardLayout::pill);
    EXPECT_EQ(m.gridMinimumWidth(), 210);
    // A maximum of 0 sets no upper limit, as the widths of 219 and 300 computed below show.
    EXPECT_EQ(m.gridMaximumWidth(), 0);
    for (const QVariant& item : m.items())
        EXPECT_EQ(item.toMap().value(QStringLiteral("form")).toString(), QStringLiteral("pill"));
    // Two columns of at least 210 fit in 456: each takes half of what the spacing leaves.
    EXPECT_EQ(m.gridCellWidth(456), 219);
    // The 219 above implies a spacing of 18: (456 - 18) / 2 = 219. Two columns would need 210 + 18
    // + 210 = 438, which 300 cannot hold, so one column takes the whole width.
    EXPECT_EQ(m.gridCellWidth(300), 300);

    // Several models can stand over the same coordinator and usage store, each with its own
    // layout. This one leaves the pill setting of the first model untouched.
    AgentIntegrationsSettingsModel medium(*h.coordinator, *usage,
                                          {.cardLayout = AgentIntegrationCardLayout::medium,
                                           .disablesPersonalProviders = false});
    // A medium cell keeps its 300 even with 900 to fill, unlike the pills, which share out the
    // row. The page test further down measures the same 300 on the drawn card.
    EXPECT_EQ(medium.gridCellWidth(900), 300);
    EXPECT_EQ(itemFor(medium, QStringLiteral("codex")).value(QStringLiteral("form")).toString(), QStringLiteral("card"));
    // A QA run outside onboarding shows the note and locks the personal providers.
    AgentIntegrationsSettingsModel qa(*h.coordinator, *usage, {.disablesPersonalProviders = true});
    EXPECT_TRUE(qa.showsQANote());
    EXPECT_FALSE(itemFor(qa, QStringLiteral("claude")).value(QStringLiteral("toggleEnabled")).toBool());
    // The same lock in a fixed-size card: the switch is disabled, and the options menu is not
    // shown either.
    AgentIntegrationsSettingsModel qaCards(*h.coordinator, *usage,
                                           {.cardLayout = AgentIntegrationCardLayout::small,
                                            .disablesPersonalProviders = true});
    EXPECT_FALSE(itemFor(qaCards, QStringLiteral("grok")).value(QStringLiteral("toggleEnabled")).toBool());
    EXPECT_FALSE(itemFor(qaCards, QStringLiteral("grok")).value(QStringLiteral("showsMenu")).toBool());
}

TEST_F(AgentIntegrationsSettings, BuiltInMessagesFollowAccessErrorsThenTheStatusOfAnIdleGrantedProvider)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    RelayViewModel& c = *h.coordinator;
    // Codex has access exactly when its home is authorised, whatever its message says.
    auto codex = m.itemValues()[0];
    // The coordinator has already been told to connect by makeModel, yet Codex has no access,
    // because that depends on an authorised home and none has been chosen here.
    EXPECT_FALSE(codex.hasAccess);
    EXPECT_EQ(codex.actionTitle, QStringLiteral("Allow Access…"));
    EXPECT_TRUE(codex.message.isEmpty());

    // Claude granted, on, neither connected nor connecting: its status message is shown.
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    m.runOption(QStringLiteral("claude"), QStringLiteral("allowAccess"));
    // This has to be an ASSERT: without a waiting request there would be nothing for the next line
    // to answer.
    ASSERT_EQ(panels->requests.size(), 1u);
    panels->answer({h.claudeHome()});
    // The panel's answer is followed up through queued work, so the outcome is read only after the
    // queue has been delivered.
    deliverQueued();
    // Granting access leaves a switched-off Claude off, as the next test checks, so the switch has
    // to be set separately to reach the granted and enabled state.
    m.setItemEnabled(QStringLiteral("claude"), true);
    // A copy of the item taken at this moment. Later changes in the model do not reach it, so
    // everything that matters must have been delivered before this line.
    const AgentIntegrationItem claude = m.itemValues()[2];
    EXPECT_TRUE(claude.enabled);
    EXPECT_TRUE(claude.hasAccess);
    EXPECT_EQ(claude.actionTitle, QStringLiteral("Connect"));
    EXPECT_EQ(claude.message, c.claudeMessage());
    EXPECT_FALSE(claude.message.isEmpty());
    // A status of work under way or done is not drawn as an error.
    EXPECT_NE(rawValue(claude.messageKind), QStringLiteral("error")) << claude.message.toStdString();
    // The kind is checked on the typed item and the colour on the map that QML draws from, so a
    // slip in the conversion between the two is noticed as well.
    EXPECT_NE(itemFor(m, QStringLiteral("claude")).value(QStringLiteral("messageColor")).value<QColor>(),
              VelmoraMainWindowStyle().error())
        << claude.message.toStdString();
    EXPECT_TRUE(claude.canForget);
    // The options in order; Forget Access needs saved access.
    QStringList actions;
    for (const auto& option : claude.options)
        actions << option.action;
    // Claude's options have "forget" at index 2, and the two checks below rely on that position.
    // The usage tools have a refresh option before it, which moves theirs to index 3.
    EXPECT_EQ(actions, (QStringList{"allowAccess", "chooseCustomLocation", "forget"}));
    EXPECT_TRUE(claude.options[2].enabled);
    // Grok has not been granted access, so its entry at the same position is there but disabled.
    EXPECT_FALSE(m.itemValues()[1].options[2].enabled);
}

// Takes the same steps as the test before it but leaves the switch alone, to separate saving the
// access from acting on it.
TEST_F(AgentIntegrationsSettings, ClaudeAccessChosenWhileClaudeIsOffDoesNotEnableIt)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    m.runOption(QStringLiteral("claude"), QStringLiteral("allowAccess"));
    ASSERT_EQ(panels->requests.size(), 1u);
    panels->answer({h.claudeHome()});
    deliverQueued();
    EXPECT_FALSE(h.coordinator->isClaudeEnabled());
    // The chosen folder is remembered although Claude is off, but no hooks are written into it. In
    // the page test, where Claude is switched on first, the same answer does install them.
    EXPECT_EQ(h.coordinator->claudeHomePath(), h.claudeHome());
    EXPECT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome()));
}

// Follows one tool through its whole life: a repeated start, a cancelled panel, a wrong folder,
// the right folder, a repeated set-up and forgetting. Each stage starts from the state the one
// before it left, so the order matters and the panel counts add up across them.
TEST_F(AgentIntegrationsSettings, HookToolFlowRunsOnceAndReportsFailuresButNotCancellations)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    const QString kimi = QStringLiteral("kimi");
    EXPECT_EQ(itemFor(m, kimi).value(QStringLiteral("actionTitle")).toString(), QStringLiteral("Allow Access…"));
    m.runAction(kimi);
    // The second call comes while the first is still waiting for its panel and must be ignored. If
    // it started a flow of its own, the count below would be 2.
    m.runAction(kimi);
    // One flow: one folder panel, and the switch is on while it runs.
    ASSERT_EQ(panels->requests.size(), 1u);
    EXPECT_TRUE(m.activityConnecting().contains(AgentActivityIntegration::kimi));
    EXPECT_TRUE(h.coordinator->agentActivity().state(AgentActivityIntegration::kimi).enabled);
    EXPECT_EQ(itemFor(m, kimi).value(QStringLiteral("actionSlot")).toString(), QStringLiteral("progress"));
    // Cancelled: no message.
    panels->answer({});
    // An empty list is how a cancelled panel answers. Once that is delivered the flow has ended,
    // which lets the next runAction open a new panel.
    deliverQueued();
    EXPECT_FALSE(m.activityConnecting().contains(AgentActivityIntegration::kimi));
    EXPECT_FALSE(m.activitySetupErrors().contains(AgentActivityIntegration::kimi));

    // A folder that is not the default location: its description is the item's message.
    m.runAction(kimi);
    ASSERT_EQ(panels->requests.size(), 2u);
    const QString elsewhere = h.path(QStringLiteral("elsewhere"));
    // The folder really exists, so the failure below comes from where it is and not from a missing
    // directory.
    QDir().mkpath(elsewhere);
    panels->answer({elsewhere});
    deliverQueued();
    // Stops here on failure, because the message comparison below would otherwise pass with two
    // empty strings.
    ASSERT_TRUE(m.activitySetupErrors().contains(AgentActivityIntegration::kimi));
    EXPECT_EQ(itemFor(m, kimi).value(QStringLiteral("message")).toString(),
              m.activitySetupErrors().value(AgentActivityIntegration::kimi));
    EXPECT_TRUE(itemFor(m, kimi).value(QStringLiteral("showsMessage")).toBool());
    // Writing the switch clears it.
    m.setItemEnabled(kimi, false);
    EXPECT_FALSE(m.activitySetupErrors().contains(AgentActivityIntegration::kimi));

    // The default folder: the hooks are installed, and the item is ready.
    const QString kimiFolder = h.coordinator->agentActivity().defaultSettingsFolder(AgentActivityIntegration::kimi);
    // The default folder is created first, since the panel's answer must name an existing
    // directory in the temporary home.
    QDir().mkpath(kimiFolder);
    m.runAction(kimi);
    ASSERT_EQ(panels->requests.size(), 3u);
    panels->answer({kimiFolder});
    deliverQueued();
    EXPECT_FALSE(m.activitySetupErrors().contains(AgentActivityIntegration::kimi))
        << m.activitySetupErrors().value(AgentActivityIntegration::kimi).toStdString();
    const QVariantMap ready = itemFor(m, kimi);
    EXPECT_TRUE(ready.value(QStringLiteral("enabled")).toBool());
    // The title has moved on from "Allow Access…" at the start of the test, which shows that the
    // item now counts as having access.
    EXPECT_EQ(ready.value(QStringLiteral("actionTitle")).toString(), QStringLiteral("Connect"));
    // Configured: the action skips the configuration step (no panel), Allow Access… runs it again.
    m.runAction(kimi);
    // The count stays at 3 and the tool is not left marked as connecting, even before any queued
    // work is delivered.
    EXPECT_EQ(panels->requests.size(), 3u);
    EXPECT_FALSE(m.activityConnecting().contains(AgentActivityIntegration::kimi));
    m.runOption(kimi, QStringLiteral("allowAccess"));
    EXPECT_EQ(panels->requests.size(), 4u);
    // Cancelling the repeated configuration closes the open request and leaves the tool
    // configured, so that there is something to forget in the next step.
    panels->answer({});
    deliverQueued();
    // Forget removes the hooks; afterwards there is nothing left to forget.
    m.runOption(kimi, QStringLiteral("forget"));
    deliverQueued();
    const QVariantMap forgotten = itemFor(m, kimi);
    // Starts as true so that a missing "forget" option fails the check below instead of passing as
    // disabled.
    bool forgetEnabled = true;
    for (const QVariant& option : forgotten.value(QStringLiteral("options")).toList()) {
        if (option.toMap().value(QStringLiteral("action")) == QStringLiteral("forget"))
            forgetEnabled = option.toMap().value(QStringLiteral("enabled")).toBool();
    }
    EXPECT_FALSE(forgetEnabled);
}

// Every file below `folder` with its bytes.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    // The map is sorted by relative path, so two snapshots are equal exactly when they hold the
    // same files with the same bytes, whatever order the iterator visits them in.
    QMap<QString, QByteArray> contents;
    // Without the Hidden filter the iterator would skip dot files, and a change in one of them
    // would go unnoticed.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        contents.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return contents;
}

// Switching a connected hook tool off leaves its hooks in the tool's configuration, byte for byte,
// and says so; switching it on again needs no new set-up.
TEST_F(AgentIntegrationsSettings, SwitchingAHookToolOffKeepsItsHooksInstalled)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    AgentActivityStore& store = h.coordinator->agentActivity();
    // The three tools share one model and one store, so each pass also runs with the earlier tools
    // already connected.
    for (const AgentActivityIntegration integration :
         {AgentActivityIntegration::kimi, AgentActivityIntegration::qwen, AgentActivityIntegration::trae}) {
        const QString id = rawValue(integration);
        // Adds the tool's id to any failure in this pass, since all three go through the same
        // lines.
        SCOPED_TRACE(id.toStdString());
        const QString folder = store.defaultSettingsFolder(integration);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Requests pile up over the passes, so the checks are relative: the first tool goes from 0
        // to 1, the second from 1 to 2.
        const std::size_t panelsBefore = panels->requests.size();
        m.runAction(id);
        ASSERT_EQ(panels->requests.size(), panelsBefore + 1);
        panels->answer({folder});
        deliverQueued();
        // These checks stop the test on failure, because the rest of the pass compares against a
        // completed installation.
        ASSERT_FALSE(m.activitySetupErrors().contains(integration)) << m.activitySetupErrors().value(integration).toStdString();
        ASSERT_TRUE(store.state(integration).configured);
        const QMap<QString, QByteArray> installed = folderContents(folder);
        // An empty snapshot would make the later comparisons hold trivially, so there must be at
        // least one installed file.
        ASSERT_FALSE(installed.isEmpty());

        m.setItemEnabled(id, false);
        deliverQueued();
        EXPECT_FALSE(store.state(integration).enabled);
        // Enabled and configured are separate states: the switch changes the first and leaves the
        // second, which is why no panel is needed when the tool is switched on again.
        EXPECT_TRUE(store.state(integration).configured);
        EXPECT_EQ(store.state(integration).message, QStringLiteral("Disabled. Existing hooks remain installed until removal."));
        // Compares the whole folder rather than the hook entries alone, so a rewrite that merely
        // reformatted a file would fail as well.
        EXPECT_EQ(folderContents(folder), installed);

        m.setItemEnabled(id, true);
        deliverQueued();
        EXPECT_TRUE(store.state(integration).enabled);
        EXPECT_TRUE(store.state(integration).configured);
        EXPECT_EQ(panels->requests.size(), panelsBefore + 1) << "no new set-up";
        EXPECT_EQ(folderContents(folder), installed);
    }
}

TEST_F(AgentIntegrationsSettings, UsageToolsNeedAUsageReadingToBeConnectedAndGlmOffersItsSources)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    // Cursor's state is read before anything has been granted or fetched, so there is neither
    // access nor a reading behind it.
    const AgentIntegrationItem cursor = m.itemValues()[3];
    ASSERT_EQ(cursor.providerID, QStringLiteral("cursor"));
    EXPECT_FALSE(cursor.connected);
    EXPECT_EQ(cursor.actionTitle, QStringLiteral("Allow Access…"));
    EXPECT_FALSE(cursor.options[2].enabled); // Refresh
    EXPECT_FALSE(cursor.options[3].enabled); // Forget Access

    const AgentIntegrationItem glm = m.itemValues().last();
    ASSERT_EQ(glm.providerID, QStringLiteral("glm"));
    QStringList sources;
    // GLM's access button is a menu, and each entry carries its source in the action string behind
    // the prefix "source:". The page test clicks entries by these same strings.
    for (const auto& entry : glm.actionMenu)
        sources << entry.action;
    EXPECT_EQ(sources, (QStringList{"source:claudeSettings", "source:zcodeConfig", "source:zcodeCredentials",
                                    "source:openCodeAuth"}));
    // The custom location option offers the same number of sources in a submenu. Its
    // "customSource:" prefix tells a chosen location apart from the default one of "source:".
    EXPECT_EQ(glm.options[1].submenu.size(), 4);
    EXPECT_EQ(glm.options[1].submenu[0].action, QStringLiteral("customSource:claudeSettings"));
    // Switching GLM on goes to the usage store only.
    m.setItemEnabled(QStringLiteral("glm"), true);
    // Read from the store itself, and then from the item, so both the write and the model's view
    // of it are checked.
    EXPECT_TRUE(usage->enabled().contains(AdditionalUsageProvider::glm));
    EXPECT_TRUE(m.itemValues().last().enabled);
}

// ---- The page, driven by object name ----

using test_support::clickItem;
using test_support::findVisible;

// The page as the tests host it. With x at 24 and a width of 456 it fits a window of 504 with
// equal margins, and the 48 added to the content height gives the same 24 above and below. The
// Flickable must stay the root's first child, because reveal finds it by position.
constexpr char kPage[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Velmora.App

Rectangle {
    id: root
    required property var pageModel
    color: "#15171c"
    Flickable {
        anchors.fill: parent
        contentHeight: page.implicitHeight + 48
        AgentIntegrationsSettingsView {
            id: page
            x: 24
            y: 24
            width: 456
            model: root.pageModel
        }
    }
}
)";

// Adds an offscreen window to the fixture and finds items by object name. A null result from the
// lookup is how the tests tell that an item is not shown, so controls that are hidden and controls
// that were not created count alike.
class AgentIntegrationsPage : public AgentIntegrationsSettings {
protected:
    QQuickItem* find(const QString& name) { return findVisible(view.window()->contentItem(), name); }
    // A failed ASSERT in a helper returns from the helper and not from the test, so the test
    // records the failure and carries on with its next line.
    void clickName(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        clickItem(view.window(), item);
    }
    // Scrolls the page so that the named item is in the window.
    void reveal(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        // Relies on the shape of kPage: the Flickable is the root's first child, and the
        // Flickable's first child is its content item.
        auto* flickable = view.root()->childItems().value(0);
        // Mapping into the content item gives a position that does not depend on how far the page
        // is already scrolled.
        const QPointF inContent = item->mapToItem(flickable->childItems().value(0), QPointF(0, 0));
        // Leaves 40 points above the item but does not scroll past the top: an item at 300 gives
        // 260, and one at 24 gives 0 instead of -16.
        flickable->setProperty("contentY", std::max(0.0, inContent.y() - 40));
        deliverQueued();
    }
    void chooseOption(const QString& id, const QString& action)
    {
        // The menu has to be opened first, because its entries can be clicked only while they are
        // visible.
        clickName(QStringLiteral("ProviderSetup.Options.") + id);
        clickName(QStringLiteral("ProviderSetup.Option.") + id + QStringLiteral(".") + action);
    }
    // Brings Claude's row into view before saving. The page stays scrolled there, so the clicks on
    // Claude's controls that follow start from that position.
    void screenshot(const QString& name)
    {
        reveal(QStringLiteral("AgentIntegrationWidget.claude"));
        EXPECT_FALSE(view.saveScreenshot(name).isEmpty());
    }

    // Being a member of the derived class, the view is destroyed before the fixture's model, so
    // the QML items are gone before the object they are bound to.
    QmlOffscreen view;
};

// Takes one settings file through installing, forgetting and a failed installation, reading the
// bytes from disk each time. Access is forgotten in between, so the second round has to ask for
// the folder again.
TEST_F(AgentIntegrationsPage, ClaudeHooksGoIntoTheSettingsFileAndComeOutAgainAndABrokenFileIsLeftAlone)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    QDir().mkpath(h.claudeHome());
    const QString settings = h.claudeHome() + QStringLiteral("/settings.json");
    // The nested object stands on a single line, which Qt's indented JSON writer would spread out.
    // The byte comparison after forgetting therefore asks for the original layout and not merely
    // for equal JSON.
    const QByteArray original = "{\n  \"theme\": \"dark\",\n  \"permissions\": {\"allow\": [\"Bash(ls)\"]}\n}\n";
    testing::writeFile(settings, original);

    // The model is passed as a QObject pointer because kPage declares it as a required property,
    // which has to be set when the page is created.
    ASSERT_TRUE(view.loadSource(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue<QObject*>(&m)}},
                                QSize(504, 720)))
        << view.errors().join(u'\n').toStdString();
    EXPECT_TRUE(find(QStringLiteral("AgentIntegrationWidget.codex")));
    EXPECT_TRUE(find(QStringLiteral("AgentIntegrationWidget.glm")));
    // A provider that is switched off has no row of actions. It appears once the switch is on,
    // with the access button that is looked up below.
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Actions.claude")));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("agent_integrations_page")).isEmpty());
    screenshot(QStringLiteral("agent_integrations_claude_off"));

    // Switch Claude on: it asks for access first.
    clickName(QStringLiteral("ProviderSetup.Toggle.claude"));
    EXPECT_TRUE(h.coordinator->isClaudeEnabled());
    QQuickItem* connect = find(QStringLiteral("ProviderSetup.Connect.claude.Button"));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->property("text").toString(), QStringLiteral("Allow Access…"));
    screenshot(QStringLiteral("agent_integrations_claude_needs_access"));

    // Allow access to the default folder: the completion sets Claude up and its hooks are written.
    clickItem(view.window(), connect);
    // The click opens the panel and nothing has been written yet. The file changes only after the
    // answer has been delivered.
    ASSERT_EQ(panels->requests.size(), 1u);
    panels->answer({h.claudeHome()});
    deliverQueued();
    const QByteArray installed = readFile(settings);
    EXPECT_NE(installed, original);
    EXPECT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome())) << h.coordinator->claudeMessage().toStdString();
    // The user's own keys must survive the installation beside the added hooks.
    EXPECT_TRUE(installed.contains("\"theme\""));
    EXPECT_TRUE(installed.contains("hooks"));
    // The harness records each start of Claude's observer with its completion. It must be an
    // ASSERT, since last() on an empty list is not allowed.
    ASSERT_FALSE(h.claude->starts.isEmpty());
    EXPECT_TRUE(find(QStringLiteral("ProviderSetup.Progress.claude")));
    screenshot(QStringLiteral("agent_integrations_claude_connecting"));

    // The observer reports back: connected, step 3 complete, no action left.
    const auto completion = h.claude->starts.last().completion;
    fromWorker([&] { completion(qsizetype(2)); });
    // The result comes from a worker, so the coordinator and the page are checked after the queue
    // has been delivered. Until then the progress indicator found above stays in place.
    deliverQueued();
    EXPECT_TRUE(h.coordinator->isClaudeConnected());
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Connect.claude")));
    EXPECT_TRUE(find(QStringLiteral("ProviderSetup.Step3.claude"))->property("complete").toBool());
    screenshot(QStringLiteral("agent_integrations_claude_connected"));

    // Switch it off and forget its access: the hooks come out and the file is as it was.
    clickName(QStringLiteral("ProviderSetup.Toggle.claude"));
    // Switching off and forgetting are separate steps, and the hooks are checked after the second,
    // which is the one that removes them.
    EXPECT_FALSE(h.coordinator->isClaudeEnabled());
    chooseOption(QStringLiteral("claude"), QStringLiteral("forget"));
    EXPECT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome()));
    EXPECT_EQ(readFile(settings), original);
    // With the saved path gone, switching Claude on again leads back to the access button and a
    // second panel, as the last part of the test relies on.
    EXPECT_TRUE(h.coordinator->claudeHomePath().isEmpty());
    screenshot(QStringLiteral("agent_integrations_claude_forgotten"));

    // A settings file that is not JSON: the error is on the card and the file stays as it is.
    const QByteArray broken = "{ \"theme\": \"dark\", \n";
    testing::writeFile(settings, broken);
    clickName(QStringLiteral("ProviderSetup.Toggle.claude"));
    clickName(QStringLiteral("ProviderSetup.Connect.claude.Button"));
    ASSERT_EQ(panels->requests.size(), 2u);
    panels->answer({h.claudeHome()});
    deliverQueued();
    QQuickItem* error = find(QStringLiteral("ProviderSetup.Error.claude"));
    ASSERT_TRUE(error);
    const QString shown = error->property("text").toString();
    // The card shows the coordinator's message word for word. The same message also carries
    // ordinary status, as an earlier test checks, so the error colour is verified separately.
    EXPECT_EQ(shown, h.coordinator->claudeMessage());
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(error->property("color").value<QColor>(), VelmoraMainWindowStyle().error()) << "a failure in the error colour";
    // It reads over whatever shows through the row's translucent card.
    {
        const QStringList faults = testing::unreadableOverBackdrops(
            find(QStringLiteral("AgentIntegrationWidget.claude")), testing::Placement::inCard,
            {QStringLiteral("ProviderSetup.Error.claude")});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(readFile(settings), broken);
    // The failed attempt must also end: a provider left connecting would keep showing progress
    // instead of the error and a way to retry.
    EXPECT_FALSE(h.coordinator->isClaudeConnecting());
    screenshot(QStringLiteral("agent_integrations_claude_broken_settings"));
}

TEST_F(AgentIntegrationsPage, PillsAndCardsInTheirStates)
{
    AgentIntegrationsSettingsModel& pills = makeModel({.separateDescriptionCard = false, .isOnboarding = true});
    pills.setShowsProviderPills(true);
    // Kimi is switched on before the page loads so that one pill has its controls, while Codex
    // stays off and shows none.
    pills.setItemEnabled(QStringLiteral("kimi"), true);
    ASSERT_TRUE(view.loadSource(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue<QObject*>(&pills)}},
                                QSize(504, 900)))
        << view.errors().join(u'\n').toStdString();
    EXPECT_TRUE(find(QStringLiteral("Onboarding.ProviderPillView")));
    EXPECT_TRUE(find(QStringLiteral("AgentIntegrationPill.claude")));
    EXPECT_EQ(find(QStringLiteral("ProviderPill.Indicator.kimi"))->property("kind").toString(), QStringLiteral("dot"));
    EXPECT_TRUE(find(QStringLiteral("ProviderSetup.Connect.kimi")));
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Actions.codex")));
    // Two pills a row in 456 points.
    EXPECT_EQ(find(QStringLiteral("AgentIntegrationPill.codex"))->width(), 219);
    // The "…" button is its symbol with 3 points around it.
    ASSERT_TRUE(find(QStringLiteral("ProviderSetup.Options.kimi")));
    EXPECT_EQ(find(QStringLiteral("ProviderSetup.Options.kimi"))->size(), QSizeF(24, 24));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("agent_integrations_pills")).isEmpty());

    // The fixed-size cards: medium 300 wide with its menu hidden while off, small 144 square.
    struct CardCase {
        AgentIntegrationCardLayout layout;
        int windowWidth;
        double width;
        const char* screenshot;
    };
    // The window widths differ because three medium cards side by side would not fit anyway; what
    // is checked is the size of a single card, 300 by 144 for medium and 144 by 144 for small.
    for (const CardCase& c : {CardCase{AgentIntegrationCardLayout::medium, 720, 300, "agent_integrations_medium_cards"},
                              CardCase{AgentIntegrationCardLayout::small, 504, 144, "agent_integrations_small_cards"}}) {
        // Kimi's switch is kept in the activity store behind the shared coordinator, so it is on
        // in these new models too. Codex is off and stands for the card without a menu.
        AgentIntegrationsSettingsModel cards(*h.coordinator, *usage,
                                             {.cardLayout = c.layout, .disablesPersonalProviders = false});
        // Declared after the model, so in each pass the view is torn down before the model its
        // items use.
        QmlOffscreen cardsView;
        ASSERT_TRUE(cardsView.loadSource(kPage, {{QStringLiteral("pageModel"), QVariant::fromValue<QObject*>(&cards)}},
                                         QSize(c.windowWidth, 900)))
            << cardsView.errors().join(u'\n').toStdString();
        QQuickItem* content = cardsView.window()->contentItem();
        QQuickItem* card = findVisible(content, QStringLiteral("AgentIntegrationWidget.kimi"));
        ASSERT_TRUE(card) << c.screenshot;
        EXPECT_EQ(card->width(), c.width) << c.screenshot;
        EXPECT_EQ(card->height(), 144) << c.screenshot;
        EXPECT_TRUE(findVisible(content, QStringLiteral("ProviderSetup.Connect.kimi"))) << c.screenshot;
        EXPECT_FALSE(findVisible(content, QStringLiteral("ProviderSetup.Options.codex"))) << c.screenshot;
        QQuickItem* options = findVisible(content, QStringLiteral("ProviderSetup.Options.kimi"));
        ASSERT_TRUE(options) << c.screenshot;
        EXPECT_EQ(options->size(), QSizeF(22, 22)) << c.screenshot;
        EXPECT_FALSE(cardsView.saveScreenshot(QString::fromLatin1(c.screenshot)).isEmpty());
    }
}

// Hosts a single pill with a ready-made item map instead of a model, so its look can be tested
// without a provider behind it.
constexpr char kPill[] = R"(
import QtQuick
import Velmora.App

Rectangle {
    id: root
    required property var pillItem
    color: "#15171c"
    AgentIntegrationPill {
        x: 24
        y: 24
        width: 240
        item: root.pillItem
    }
}
)";

// A press on a pill: it drops, shrinks and tightens its shadow, easing out, or at once with reduce
// motion.
TEST_F(AgentIntegrationsPage, PillPressEasesOutUnlessMotionIsReduced)
{
    // The item is filled in by hand as enabled and connected. No coordinator is made in this test,
    // since the pill needs nothing but the map.
    AgentIntegrationItem codex;
    codex.providerID = QStringLiteral("codex");
    codex.title = QStringLiteral("Codex");
    codex.enabled = true;
    codex.hasAccess = true;
    codex.connected = true;
    ASSERT_TRUE(view.loadSource(kPill, {{QStringLiteral("pillItem"), toVariantMap(codex, AgentIntegrationCardLayout::pill)}},
                                QSize(288, 160)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* toggle = find(QStringLiteral("ProviderPill.Toggle.codex"));
    QQuickItem* shadow = find(QStringLiteral("ProviderPill.Shadow.codex"));
    ASSERT_TRUE(toggle && shadow);
    // The press lands on the pill; the release comes away from it, so that the press ends without a
    // click.
    const auto send = [&](QEvent::Type type) {
        // The pill starts at (24, 24), so the point (2, 2) is outside it.
        const QPointF at = type == QEvent::MouseButtonPress
                               ? toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2))
                               : QPointF(2, 2);
        // Qt expects the buttons argument to describe the state after the event: the left button
        // is held after a press, and none is after a release.
        QMouseEvent event(type, at, at, view.window()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        // The event is handled before sendEvent returns, so the checks right after a send see the
        // pill as the handler left it, with no time for an animation to advance.
        QCoreApplication::sendEvent(view.window(), &event);
    };
    EXPECT_DOUBLE_EQ(toggle->scale(), 1);
    EXPECT_DOUBLE_EQ(shadow->property("strength").toDouble(), 0.3);

    // Motion as usual: the press starts from rest and eases to the pressed look.
    send(QEvent::MouseButtonPress);
    EXPECT_TRUE(toggle->property("pressAnimating").toBool());
    // The scale is still 1 straight after the press, which shows that it eases from rest and does
    // not jump to 0.985.
    EXPECT_DOUBLE_EQ(toggle->scale(), 1);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return toggle->scale() == 0.985; }));
    // The shadow is awaited separately from the scale, since one may reach its end value before
    // the other.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return shadow->property("strength").toDouble() == 0.12; }));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("agent_integrations_pill_pressed")).isEmpty());
    send(QEvent::MouseButtonRelease);
    // The pill must be back at rest before the next part, which expects the new press to change
    // the look in one step.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return toggle->scale() == 1; }));

    // Reduce motion set above the page: the pressed look applies at once, and so does the rest.
    VelmoraEnvironment::of(view.root())->setValue<VelmoraReduceMotionKey>(true);
    send(QEvent::MouseButtonPress);
    EXPECT_FALSE(toggle->property("pressAnimating").toBool());
    // There is no event loop between the press and this check, so the final values can hold only
    // if they were set directly.
    EXPECT_DOUBLE_EQ(toggle->scale(), 0.985);
    EXPECT_DOUBLE_EQ(shadow->property("strength").toDouble(), 0.12);
    send(QEvent::MouseButtonRelease);
    EXPECT_DOUBLE_EQ(toggle->scale(), 1);
    EXPECT_DOUBLE_EQ(shadow->property("strength").toDouble(), 0.3);
}

// One component provides both forms, and the required optionsOnly flag chooses between the
// embedded controls and the separate options. The margins match those of kPage.
constexpr char kCompactRows[] = R"(
import QtQuick
import Velmora.App

Rectangle {
    id: root
    required property var pageModel
    required property bool optionsOnly
    color: "#15171c"
    AdditionalUsageCompactRows {
        x: 24
        y: 24
        width: 456
        model: root.pageModel
        optionsOnly: root.optionsOnly
    }
}
)";

// The card-less forms of the usage-only providers: the embedded controls and the option controls,
// neither with a message, driving the same store operations as the cards.
TEST_F(AgentIntegrationsPage, UsageRowsWithoutCardsShowTheirControlsOnly)
{
    AgentIntegrationsSettingsModel& m = makeModel();
    // Only an enabled provider shows controls in the embedded form, so GLM is switched on before
    // the rows are loaded.
    m.setItemEnabled(QStringLiteral("glm"), true);
    ASSERT_FALSE(m.embeddedUsageItems().isEmpty());
    // Both forms cover the same number of providers and differ in the controls they show for each.
    ASSERT_EQ(m.embeddedUsageItems().size(), m.optionsOnlyUsageItems().size());

    ASSERT_TRUE(view.loadSource(kCompactRows,
                                {{QStringLiteral("pageModel"), QVariant::fromValue<QObject*>(&m)},
                                 {QStringLiteral("optionsOnly"), false}},
                                QSize(504, 360)))
        << view.errors().join(u'\n').toStdString();
    // GLM is on without a reading: its access button is a menu of its sources; the others are off
    // and show nothing.
    EXPECT_TRUE(find(QStringLiteral("AdditionalUsage.Embedded.glm")));
    QQuickItem* sources = find(QStringLiteral("ProviderSetup.Connect.glm.Sources"));
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->property("label").toString(), QStringLiteral("Allow Access…"));
    // A labelled menu button is its label with a push button's padding
    const QSizeF label(sources->property("implicitContentWidth").toDouble(),
                       sources->property("implicitContentHeight").toDouble());
    // Rules out a label that has collapsed to nothing, for which the padding checks below would
    // still hold.
    EXPECT_GT(label.width(), 40);
    // (the row layout rounds it to whole points).
    EXPECT_NEAR(sources->width(), label.width() + 16, 1);
    EXPECT_NEAR(sources->height(), label.height() + 12, 1);
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Connect.cursor")));
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Progress.cursor")));
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Error.glm")));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("additional_usage_embedded")).isEmpty());

    // Choosing a source starts GLM's setup: the spinner takes the button's place until the panel
    // is answered; a cancelled panel leaves no message anywhere.
    clickItem(view.window(), sources);
    // The part after "glm." is the action string of the menu entry, so the object name contains
    // the colon as it stands.
    clickItem(view.window(), find(QStringLiteral("ProviderSetup.Option.glm.source:zcodeConfig")));
    ASSERT_EQ(panels->requests.size(), 1u);
    EXPECT_TRUE(find(QStringLiteral("ProviderSetup.Progress.glm")));
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Connect.glm")));
    panels->answer({});
    // The cancellation takes effect once delivered, and the access button then returns in place of
    // the spinner.
    deliverQueued();
    EXPECT_FALSE(find(QStringLiteral("ProviderSetup.Progress.glm")));
    EXPECT_TRUE(find(QStringLiteral("ProviderSetup.Connect.glm")));

    // Options only: the four controls of each provider in order, as controls rather than a menu.
    QmlOffscreen options;
    ASSERT_TRUE(options.loadSource(kCompactRows,
                                   {{QStringLiteral("pageModel"), QVariant::fromValue<QObject*>(&m)},
                                    {QStringLiteral("optionsOnly"), true}},
                                   QSize(504, 360)))
        << options.errors().join(u'\n').toStdString();
    QQuickItem* content = options.window()->contentItem();
    QQuickItem* cursorRow = findVisible(content, QStringLiteral("AdditionalUsage.Options.cursor"));
    ASSERT_TRUE(cursorRow);
    // Cursor is off, yet its option controls are shown: this form does not depend on the switch,
    // while the connection controls stay out of it.
    EXPECT_FALSE(findVisible(content, QStringLiteral("ProviderSetup.Connect.cursor")));
    EXPECT_FALSE(findVisible(content, QStringLiteral("ProviderSetup.Progress.cursor")));
    std::vector<std::pair<double, QString>> placed;
    for (const QString action : {QStringLiteral("allowAccess"), QStringLiteral("chooseCustomLocation"),
                                 QStringLiteral("refresh"), QStringLiteral("forget")}) {
        QQuickItem* control = findVisible(content, QStringLiteral("AdditionalUsage.Control.cursor.") + action);
        ASSERT_TRUE(control) << action.toStdString();
        // Each control is stored with its x position in the expected order. Pairs compare by their
        // first value, so the check below holds when the positions run from left to right in that
        // order.
        placed.emplace_back(control->x(), action);
    }
    EXPECT_TRUE(std::is_sorted(placed.begin(), placed.end()));
    EXPECT_EQ(findVisible(content, QStringLiteral("AdditionalUsage.Control.cursor.allowAccess.Button"))
                  ->property("text").toString(),
              QStringLiteral("Allow Access…"));
    // Nothing to refresh or forget without access.
    EXPECT_FALSE(findVisible(content, QStringLiteral("AdditionalUsage.Control.cursor.refresh"))->isEnabled());
    EXPECT_FALSE(findVisible(content, QStringLiteral("AdditionalUsage.Control.cursor.forget"))->isEnabled());
    // GLM's two access controls are menus of its sources.
    EXPECT_TRUE(findVisible(content, QStringLiteral("AdditionalUsage.Control.glm.allowAccess.Sources")));
    EXPECT_TRUE(findVisible(content, QStringLiteral("AdditionalUsage.Control.glm.chooseCustomLocation.Sources")));
    EXPECT_FALSE(options.saveScreenshot(QStringLiteral("additional_usage_options_only")).isEmpty());

    // Its access button opens the panel at the default location, as the card's does.
    clickItem(options.window(), findVisible(content, QStringLiteral("AdditionalUsage.Control.cursor.allowAccess.Button")));
    // The second request in this test, after GLM's cancelled one. It is cancelled in turn so that
    // no flow is left waiting when the test ends.
    ASSERT_EQ(panels->requests.size(), 2u);
    panels->answer({});
    deliverQueued();
}

} // namespace
} // namespace velmora
