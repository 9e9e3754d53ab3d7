// The Notch, Account and Worktrees sections of the settings in the main window as the factory
// builds it with the module's own pages: a real coordinator (its publications recorded), a real
// notch shelf controller over two given screens, and, for the account page, a real account session
// against the loopback identity service. Items are found by object name on an offscreen window;
// screenshots of each page are saved.

#include "account_views/account_views_fixture.h"
#include "agent_pages_test_support.h"
#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"

#include "VelmoraRelay/app/settings/velmora_account_settings_page_model.h"
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/destinations/velmora_mac_tidewarden_destination.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/settings/velmora_notch_settings_page_model.h"
#include "VelmoraRelay/app/settings/velmora_settings_container_model.h"
#include "VelmoraRelay/app/settings/velmora_worktree_tool_name_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/island/velmora_island_settings_view_model.h"
#include "VelmoraRelay/notch_shelf/notch_settings_model.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopUntil;

namespace {

// Builds a task whose id joins the provider's raw value and the index, so Kimi with 0 gives
// kimi-0. The expected lists below rely on ids made this way, and the title repeats the id.
CodexTaskSnapshot task(AgentProvider provider, int index)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("%1-%2").arg(rawValue(provider)).arg(index);
    t.provider = provider;
    t.title = t.id;
    // Higher indices are newer. The cases below keep tasks by their place in the list, not by this
    // time: of 20 Codex tasks the 16 with the lowest indices stay, which are the oldest.
    t.updatedAtEpochSeconds = 1'700'000'000 + index;
    return t;
}

QStringList ids(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const CodexTaskSnapshot& t : tasks)
        out << t.id;
    return out;
}

// `count` tasks of `provider` named provider-0 ... provider-(count-1).
QList<CodexTaskSnapshot> tasksOf(AgentProvider provider, int count, int first = 0)
{
    QList<CodexTaskSnapshot> out;
    for (int i = first; i < first + count; ++i)
        out << task(provider, i);
    return out;
}

NotchShelfScreen screen(const QString& id, const QString& name, QRectF frame)
{
    NotchShelfScreen s;
    s.id = id;
    s.name = name;
    s.frame = frame;
    // Takes 30 off the top of the frame: 1920 by 1080 at the origin leaves an area that starts at
    // y 30 and is 1050 high.
    s.availableFrame = frame.adjusted(0, 30, 0, 0);
    return s;
}

// The window's frame helpers, shared by the fixtures below.
class SettingsWindow {
public:
    // Builds the main window through the factory and shows it offscreen. The three pointers are
    // only passed on, so the caller keeps them alive as long as the window, and the tests pass
    // null for what their pages do not need. A failed ASSERT leaves this helper but not the test
    // that called it.
    void open(RelayViewModel* model, VelmoraAccountSession* session, QObject* notchShelf)
    {
        QQuickWindow* made = makeVelmoraMainWindow(offscreen.engine(), model, session, notchShelf, stores.standard,
                                                   stores.suite, nullptr);
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        ASSERT_TRUE(window) << offscreen.errors().join(u'\n').toStdString();
        window->resize(1100, 1400);
        ASSERT_TRUE(offscreen.showWindow(window.get()));
        settle();
    }
    VelmoraMacMainWindowView* view() const { return window->findChild<VelmoraMacMainWindowView*>(); }
    // The shown item of a name; null while it is hidden or absent.
    QQuickItem* find(const char* name) const
    {
        QQuickItem* item = offscreen.find(QString::fromLatin1(name));
        for (QQuickItem* at = item; at; at = at->parentItem())
            if (!at->isVisible())
                return nullptr;
        return item;
    }
    QQuickItem* await(const char* name)
    {
        QQuickItem* item = nullptr;
        // The predicate stores its last lookup, so item is still null if the wait ends without a
        // match; callers have to check the result. Settling comes after, so that positions read
        // next belong to a laid-out page.
        runEventLoopUntil([&] { return (item = find(name)) != nullptr; });
        settle();
        return item;
    }
    QRectF sceneRect(QQuickItem* item) const
    {
        // A null item gives an empty rectangle at the origin, so tests assert the item itself
        // before they compare positions.
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    void settle()
    {
        // Handling one event can post others, so a single pass may leave work behind. The grab
        // afterwards renders a frame, which brings layout left for the polish step up to date
        // before sizes are read.
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        offscreen.grab();
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test_support::clickItem(window.get(), item);
        settle();
    }
    void screenshot(const char* name)
    {
        settle();
        EXPECT_FALSE(offscreen.saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name;
    }
    // Opens a section from the settings sidebar, as the user does.
    void openSection(const char* section)
    {
        view()->setSelectedTabRawValue(QStringLiteral("settings"));
        // The section text has two uses: notch gives the row name VelmoraSettingsSection.notch and
        // is also the raw value the view must report after the click. The array stays in a local
        // because constData points into it.
        const QByteArray row = QByteArray("VelmoraSettingsSection.") + section;
        QQuickItem* entry = await(row.constData());
        ASSERT_TRUE(entry) << row.constData();
        click(entry);
        ASSERT_EQ(view()->selectedSettingsSectionRawValue(), QString::fromLatin1(section));
    }

    // Declaration order matters: members are destroyed in reverse, so the window goes before the
    // QML engine it was built with, and the engine before the stores.
    test_support::MainWindowStores stores;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window;
};

class SettingsPages : public ::testing::Test, public SettingsWindow {
protected:
    void TearDown() override
    {
        // The controller and the harness belong to the derived fixture and would be destroyed
        // before the window in the base class. The window was given raw pointers to the model and
        // the controller, so it is released first, then the controller, while the harness still
        // exists.
        window.reset();
        controller.reset();
    }
    // The clock and the screens are set before the displays are refreshed, and queued deliveries
    // run before the window opens, so that its pages start from a controller that already knows
    // both screens.
    void openWithShelf()
    {
        RelayViewModel& model = h.make();
        controller = std::make_unique<NotchShelfController>(model.publishedState(), h.defaults, &offscreen.engine(), [] { });
        // The clock is a member of the harness, so the shared pointer gets a deleter that does
        // nothing; deleting it there would free memory it does not own.
        controller->setClock(std::shared_ptr<Clock>(&h.clock, [](Clock*) { }));
        controller->setScreenSource([this] { return screens; });
        controller->refreshAvailableDisplays();
        velmora::testing::deliverQueued();
        open(&model, nullptr, controller.get());
    }

    velmora::testing::CoordinatorHarness h;
    // Both screens have the same name and differ in id and frame, so a name alone cannot pick one
    // out. The second starts at x 1920, where the first ends.
    QList<NotchShelfScreen> screens{screen(QStringLiteral("DP-1"), QStringLiteral("Studio Display"), QRectF(0, 0, 1920, 1080)),
                                    screen(QStringLiteral("HDMI-1"), QStringLiteral("Studio Display"), QRectF(1920, 0, 1280, 1024))};
    std::unique_ptr<NotchShelfController> controller;
};

} // namespace

// The cases show the limits: lists of legacy providers alone are cut to 16, while a Kimi task at
// either tested place lowers the cut to six. The roster is then the first six tasks as they come,
// the legacy list the first six without Kimi, and a candidate is a Kimi task that made the roster.
TEST(NotchSettingsPreviewState, TakesTheRosterTheLegacyTasksAndTheActivityCandidatesOfTheTasks)
{
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(AgentProvider::codex, QStringLiteral("offline"), 5);
    QList<CodexTaskSnapshot> kimiFourth = tasksOf(AgentProvider::codex, 16);
    // Index 3 is inside the first six: the roster reads Codex 0 to 2, Kimi 0, Codex 3 and 4, while
    // the legacy list skips Kimi and goes on to Codex 5.
    kimiFourth.insert(3, task(AgentProvider::kimi, 0));
    QList<CodexTaskSnapshot> kimiTenth = tasksOf(AgentProvider::codex, 16);
    // Index 9 is outside the first six, so there is no candidate and no Kimi in the roster, yet
    // the list is still cut to six instead of 16.
    kimiTenth.insert(9, task(AgentProvider::kimi, 0));
    // 22 tasks in all; the cut at 16 keeps the ten of Grok and the first six of Claude, and no GLM
    // task.
    QList<CodexTaskSnapshot> mixedLegacy = tasksOf(AgentProvider::grok, 10) + tasksOf(AgentProvider::claude, 10)
                                           + tasksOf(AgentProvider::glm, 2);
    const QStringList firstSixCodex = ids(tasksOf(AgentProvider::codex, 6));
    const struct Case {
        const char* name;
        QList<CodexTaskSnapshot> tasks;
        QStringList roster;
        QStringList legacy;
        QStringList candidates;
    } cases[] = {
        {"no tasks", {}, {}, {}, {}},
        {"16 Codex tasks", tasksOf(AgentProvider::codex, 16), ids(tasksOf(AgentProvider::codex, 16)),
         ids(tasksOf(AgentProvider::codex, 16)), {}},
        {"20 Codex tasks are cut to 16", tasksOf(AgentProvider::codex, 20), ids(tasksOf(AgentProvider::codex, 16)),
         ids(tasksOf(AgentProvider::codex, 16)), {}},
        {"legacy providers only keep 16", mixedLegacy, ids(mixedLegacy.mid(0, 16)), ids(mixedLegacy.mid(0, 16)), {}},
        {"a Kimi task among the first six", kimiFourth, ids(kimiFourth.mid(0, 6)), firstSixCodex,
         {QStringLiteral("kimi-0")}},
        {"a Kimi task after the first six", kimiTenth, ids(kimiTenth.mid(0, 6)), firstSixCodex, {}},
    };
    for (const Case& c : cases) {
        const VelmoraContentState state = VelmoraNotchSettingsPageModel::previewState(c.tasks, usage, 1'800'000'123);
        EXPECT_EQ(ids(state.rosterTasks), c.roster) << c.name;
        EXPECT_EQ(ids(state.legacyTasks), c.legacy) << c.name;
        EXPECT_EQ(ids(state.activityCandidates), c.candidates) << c.name;
        // The Codex usage as it stands, generated now, and nothing optional.
        EXPECT_EQ(state.usage, std::optional<CodexUsageSnapshot>(usage)) << c.name;
        EXPECT_EQ(state.generatedAtEpochSeconds, 1'800'000'123) << c.name;
        EXPECT_TRUE(state.hasIndependentLegacyRoster) << c.name;
        EXPECT_FALSE(state.agentActivityUnavailable) << c.name;
        EXPECT_FALSE(state.usesCompactTaskEncoding) << c.name;
        EXPECT_FALSE(state.islandPreferences.has_value()) << c.name;
        EXPECT_FALSE(state.enabledProviderIDs.has_value()) << c.name;
        EXPECT_FALSE(state.usageByProvider.has_value()) << c.name;
        EXPECT_FALSE(state.tasksAvailability().has_value()) << c.name;
    }
}

// The sidebar lists the three sections; the Notch page holds the shelf's card above the island
// editor, set up for this computer, and its switch reaches the controller.
TEST_F(SettingsPages, TheNotchPageShowsTheShelfCardAboveTheIslandEditor)
{
    openWithShelf();
    view()->setSelectedTabRawValue(QStringLiteral("settings"));
    for (const char* section : {"VelmoraSettingsSection.notch", "VelmoraSettingsSection.account",
                                "VelmoraSettingsSection.worktrees"})
        EXPECT_TRUE(await(section)) << section;
    openSection("notch");

    QQuickItem* card = await("VelmoraNotchSettingsCard");
    QQuickItem* island = await("islandSettingsPage");
    ASSERT_TRUE(card && island);
    EXPECT_EQ(card->property("title").toString(), QStringLiteral("Notch shelf"));
    EXPECT_EQ(find("VelmoraSettingsPageHeader")->property("text").toString(), QStringLiteral("Notch"));
    // The card, 24 above the editor, both as wide as the settings column.
    EXPECT_DOUBLE_EQ(sceneRect(island).top() - sceneRect(card).bottom(), 24);
    EXPECT_DOUBLE_EQ(card->width(), 456);
    EXPECT_DOUBLE_EQ(island->width(), 456);
    EXPECT_GT(island->height(), 400) << "the editor is laid out at its whole height";
    QQuickItem* settingsView = find("VelmoraNotchSettingsView");
    ASSERT_TRUE(settingsView);
    EXPECT_TRUE(sceneRect(card).contains(sceneRect(settingsView)));
    for (const char* name : {"NotchShelfEnabledToggle", "NotchShelfPreviewCaption", "NotchShelfLeftComplicationPicker",
                             "NotchShelfRightComplicationPicker", "NotchShelfDisplayPicker", "NotchShelfAutomaticNote",
                             "DynamicIslandEnabledToggle", "LiveActivityEnabledToggle"})
        EXPECT_TRUE(find(name)) << name;
    EXPECT_FALSE(find("NotchShelfDisplayNote")) << "Automatic is chosen: only the first note shows";
    EXPECT_FALSE(find("NotchShelfUnavailableNote"));
    EXPECT_EQ(find("NotchShelfPreviewCaption")->property("text").toString(), QStringLiteral("Preview · Shelf is off"));
    auto* shelfSettings = window->findChild<NotchSettingsModel*>();
    ASSERT_TRUE(shelfSettings);
    EXPECT_TRUE(shelfSettings->showsPreview());
    QQuickItem* preview = find("NotchShelfInlinePreview");
    ASSERT_TRUE(preview) << "the preview shelf is laid out for the primary screen";
    EXPECT_GT(preview->height(), 0);
    EXPECT_DOUBLE_EQ(preview->opacity(), 0.4);

    // The editor: relay mode, this computer's pending text, no animation anywhere.
    auto* page = window->findChild<VelmoraNotchSettingsPageModel*>();
    // The QML property holds a plain QObject pointer, and the cast gives null for another type,
    // which the assertion catches. The check after it compares identity: the page shown and the
    // page model have to share one editor.
    auto* editor = qobject_cast<VelmoraIslandSettingsViewModel*>(island->property("viewModel").value<QObject*>());
    ASSERT_TRUE(page && editor);
    EXPECT_EQ(page->islandSettingsObject(), editor);
    EXPECT_FALSE(editor->state().usesLocalPreferences());
    EXPECT_EQ(editor->state().pendingMessage(),
              QStringLiteral("Saved on this device; not synced. The Bridge has not accepted this selection."));
    EXPECT_FALSE(editor->islandPreviewModel().animationsEnabled());
    EXPECT_FALSE(editor->lockScreenPreviewModel().animationsEnabled());
    EXPECT_EQ(editor->publishedState(), nullptr) << "the previews draw the page's own state, not the relay's";
    screenshot("settings_notch_off");

    // The switch turns the shelf on through the controller, which stores it.
    click(find("NotchShelfEnabledToggle"));
    // One click is followed through the controller, the stored key and the toggle, so that a
    // switch that changes only its own look fails here.
    EXPECT_TRUE(controller->isEnabled());
    EXPECT_EQ(h.defaults->boolean(NotchShelfController::kEnabledKey), true);
    EXPECT_TRUE(find("NotchShelfEnabledToggle")->property("checked").toBool());
    EXPECT_DOUBLE_EQ(find("NotchShelfInlinePreview")->opacity(), 1);
    screenshot("settings_notch_on");

    // A saved display that is gone: the picker names it and the second note says it comes back.
    controller->setSavedDisplayID(QStringLiteral("DP-9"));
    settle();
    QQuickItem* note = find("NotchShelfDisplayNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Your saved display will be used again when it reconnects."));
    QQuickItem* picker = find("NotchShelfDisplayPicker");
    ASSERT_TRUE(picker);
    // With Automatic and the two screens ahead of it, the entry for the missing display is the
    // fourth, index 3.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("Disconnected — using Automatic"));
    screenshot("settings_notch_disconnected_display");
}

// A save in the island editor asks the coordinator for exactly one forced publication, whatever
// preferences were saved; the preview follows the coordinator's tasks.
TEST_F(SettingsPages, SavingTheIslandEditorAsksForOneForcedPublication)
{
    openWithShelf();
    openSection("notch");
    ASSERT_TRUE(await("islandSettingsPage"));
    auto* page = window->findChild<VelmoraNotchSettingsPageModel*>();
    ASSERT_TRUE(page);
    const VelmoraIslandSettingsState::Options options = page->islandOptions();
    ASSERT_TRUE(options.didSave);
    EXPECT_EQ(options.draftDefaults, stores.standard) << "drafts live in the user's standard defaults";

    // Opening the window may have published already; clearing the list leaves only what the saves
    // cause.
    h.loops.publications.clear();
    VelmoraIslandPreferences first;
    options.didSave(first);
    EXPECT_EQ(h.loops.publications, QList<bool>{true});
    VelmoraIslandPreferences second;
    second.dynamicIslandEnabled = !first.dynamicIslandEnabled;
    second.liveActivityEnabled = !first.liveActivityEnabled;
    options.didSave(second);
    EXPECT_EQ(h.loops.publications, (QList<bool>{true, true}));

    // The preview state is the coordinator's, generated now.
    page->setClock(std::shared_ptr<Clock>(&h.clock, [](Clock*) { }));
    // The page shares the harness clock, so a time kept from before the 90 seconds would not match
    // the one expected here.
    h.clock.advance(std::chrono::seconds(90));
    const VelmoraContentState state = page->currentPreviewState();
    EXPECT_EQ(state.generatedAtEpochSeconds, h.clock.nowEpochSeconds());
    // The ids agree only while the coordinator's list is within the cut: 16 tasks, or six once a
    // Kimi task is among them.
    EXPECT_EQ(ids(state.rosterTasks), ids(h.coordinator->tasks()));
}

// A fresh install reads Viduza; picking Tidewarden stores it at once and the back button's hint and
// the clean-up destination follow; only the exact lower-case text reads Tidewarden.
TEST_F(SettingsPages, TheWorktreesPagePicksTheToolNameAndEveryNamedPlaceFollows)
{
    openWithShelf();
    // Settings opened from the clean-up tab, so that the back button names the tool.
    view()->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    settle();
    openSection("worktrees");
    QQuickItem* picker = await("VelmoraWorktreeToolNamePicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(find("VelmoraWorktreesHeading")->property("text").toString(), QStringLiteral("WORKTREES"));
    EXPECT_EQ(find("VelmoraWorktreesTitle")->property("text").toString(), QStringLiteral("Worktree tool name"));
    QQuickItem* explanation = find("VelmoraWorktreesExplanation");
    ASSERT_TRUE(explanation);
    EXPECT_TRUE(explanation->property("text").toString().startsWith(QStringLiteral("This changes the name shown")));
    EXPECT_LE(sceneRect(explanation).right(), sceneRect(picker).right() + 0.5) << "the explanation wraps in the column";

    auto* model = window->findChild<VelmoraWorktreeToolNamePageModel*>();
    auto* container = window->findChild<VelmoraSettingsContainerModel*>();
    VelmoraMacTidewardenDestination* destination = view()->tidewardenDestination();
    ASSERT_TRUE(model && container && destination);
    // Nothing is stored yet, so Viduza at index 1 comes from the reading alone; opening the page
    // must not write a default.
    EXPECT_FALSE(stores.standard->contains(QStringLiteral("worktreeToolDisplayName")));
    EXPECT_EQ(model->selectedIndex(), 1);
    EXPECT_EQ(container->backHint(), QStringLiteral("Returns to Viduza"));
    EXPECT_EQ(destination->sidebar()->inputs().toolName, VelmoraWorktreeToolName::viduza);
    screenshot("settings_worktrees_viduza");

    // The whole segment takes the click.
    QQuickItem* tidewarden = find("VelmoraWorktreeToolNameTidewarden");
    ASSERT_TRUE(tidewarden);
    EXPECT_DOUBLE_EQ(tidewarden->width(), picker->width() / 2);
    click(tidewarden);
    EXPECT_EQ(stores.standard->string(QStringLiteral("worktreeToolDisplayName")), QStringLiteral("tidewarden"));
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_TRUE(model->options().at(0).toMap().value(QStringLiteral("selected")).toBool());
    EXPECT_EQ(container->backHint(), QStringLiteral("Returns to Tidewarden"));
    // The same destination object is asked as before the click, so its sidebar and page have to
    // follow a change while they are alive, not only when built.
    EXPECT_EQ(destination->sidebar()->inputs().toolName, VelmoraWorktreeToolName::tidewarden);
    EXPECT_EQ(destination->page()->inputs().toolName, VelmoraWorktreeToolName::tidewarden);
    screenshot("settings_worktrees_tidewarden");

    // Stored texts from elsewhere: only exactly "tidewarden" reads Tidewarden, and nothing is
    // rewritten until the user picks.
    const struct {
        const char* stored;
        int index;
        VelmoraWorktreeToolName name;
    } readings[] = {{"Tidewarden", 1, VelmoraWorktreeToolName::viduza},
                    {"tidewarden ", 1, VelmoraWorktreeToolName::viduza},
                    {"", 1, VelmoraWorktreeToolName::viduza},
                    {"viduza", 1, VelmoraWorktreeToolName::viduza},
                    {"tidewarden", 0, VelmoraWorktreeToolName::tidewarden}};
    for (const auto& r : readings) {
        // Writing straight to the store leaves the page model out, so the new index after settling
        // shows that it follows the store and not just its own clicks.
        ASSERT_TRUE(stores.standard->set(QStringLiteral("worktreeToolDisplayName"), QString::fromUtf8(r.stored)));
        settle();
        EXPECT_EQ(model->selectedIndex(), r.index) << r.stored;
        EXPECT_EQ(destination->sidebar()->inputs().toolName, r.name) << r.stored;
        // Reading must leave the text alone: Tidewarden with a capital reads as Viduza but stays
        // stored as it was.
        EXPECT_EQ(stores.standard->string(QStringLiteral("worktreeToolDisplayName")), QString::fromUtf8(r.stored));
    }
    // Picking Viduza stores its raw value.
    click(find("VelmoraWorktreeToolNameViduza"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("worktreeToolDisplayName")), QStringLiteral("viduza"));
}

namespace {

class AccountSettingsPage : public velmora::account_views_test::AccountPanelsTest, public SettingsWindow {
protected:
    void TearDown() override
    {
        // The window was given the session as a raw pointer, so it goes before the base clears up.
        // This override replaces the base method, which is therefore called by name.
        window.reset();
        AccountPanelsTest::TearDown();
    }
};

} // namespace

// Signed out the account panel sits in the middle of the page; signed in, at its leading edge.
TEST_F(AccountSettingsPage, ThePanelIsCentredSignedOutAndLeadingSignedIn)
{
    open(nullptr, session.get(), nullptr);
    openSection("account");
    QQuickItem* panel = await("VelmoraRelayAccountView");
    QQuickItem* sectionPage = find("VelmoraSettingsSectionPage");
    QQuickItem* divider = find("VelmoraAccountSettingsDivider");
    ASSERT_TRUE(panel && sectionPage && divider);
    // The page has a margin of 16 on each side; what is left is the area the panel is centred in
    // and aligned to.
    const QRectF pageRect = sceneRect(sectionPage).adjusted(16, 16, -16, -16);
    const QRectF signedOut = sceneRect(panel);
    // If the panel filled the area, centred and leading would be the same place and the check
    // below would prove nothing.
    EXPECT_LT(signedOut.width(), pageRect.width());
    EXPECT_NEAR(signedOut.center().x(), pageRect.center().x(), 0.5) << "centred while nobody is signed in";
    EXPECT_GE(sceneRect(divider).top(), signedOut.bottom() - 0.5);
    screenshot("settings_account_signed_out");

    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    settle();
    // The same item is measured again, so the panel has to survive the sign-in and move, not be
    // replaced.
    const QRectF signedIn = sceneRect(panel);
    EXPECT_NEAR(signedIn.left(), pageRect.left(), 0.5) << "leading once signed in";
    screenshot("settings_account_signed_in");

    const VelmoraAccountSettingsPageModel model;
    // The first argument is the space, the second the panel's own width. With no session the model
    // centres: (424 - 400) / 2 = 12. For 300 the same sum gives -50, which is raised to 0, and the
    // width is cut from 400 to 300.
    EXPECT_EQ(model.panelX(424, 400), 12);
    EXPECT_EQ(model.panelX(300, 400), 0) << "never left of the page";
    EXPECT_EQ(model.panelWidth(300, 400), 300);
}
