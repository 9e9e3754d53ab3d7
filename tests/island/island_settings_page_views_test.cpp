// The island settings page offscreen: what each control shows and whether it takes input in every
// state of the page (signed out, loading, editing, saving, failed, local duo), the clicks that edit
// the record, and a screenshot of each state.
#include "relay/relay_fixtures.h"

#include "VelmoraRelay/island/velmora_duo_island_settings_model.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/island/velmora_island_settings_view_model.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <coroutine>

using namespace velmora;
using velmora::testing::QmlOffscreen;
namespace transport = VelmoraIslandPreferencesTransport;
using C = VelmoraIslandPreferences::Complication;

namespace {

// The bridge: each request waits until the test answers it.
struct HeldBridge {
    struct Call {
        std::optional<VelmoraIslandPreferences> sent;
        std::optional<transport::Result> answer;
        std::coroutine_handle<> waiter;
    };
    std::vector<std::shared_ptr<Call>> calls;

    struct Answered {
        // A plain pointer: the call outlives the wait that holds it.
        Call* call;
        bool await_ready() const noexcept { return call->answer.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
        void await_resume() const noexcept { }
    };
    static QCoro::Task<transport::Result> wait(std::shared_ptr<Call> call)
    {
        Answered answered{call.get()};
        co_await answered;
        co_return *call->answer;
    }
    VelmoraIslandSettingsState::Sync sync()
    {
        return [this](std::optional<VelmoraIslandPreferences> sent, VelmoraRelayScope) {
            auto call = std::make_shared<Call>();
            call->sent = std::move(sent);
            calls.push_back(call);
            return wait(call);
        };
    }
    void answer(transport::Result result)
    {
        const auto& call = calls.back();
        call->answer = std::move(result);
        if (auto waiter = std::exchange(call->waiter, {}))
            waiter.resume();
    }
};

QByteArray pageSource()
{
    return R"(
import QtQuick
import Velmora.Island

Item {
    VelmoraIslandSettingsView {}
}
)";
}

class IslandSettingsPageViews : public velmora::test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        velmora_symbol_image::install(view.engine());
        scope = relay_test::scopeFor(relay_test::binding(QStringLiteral("https://relay.example")));
    }

    void load(bool signedIn, bool local = false)
    {
        if (!signedIn)
            scope.reset();
        ASSERT_TRUE(view.loadSource(pageSource(), {}, QSize(640, 1500))) << view.errors().join(u'\n').toStdString();
        auto* page = view.find(QStringLiteral("islandSettingsPage"));
        ASSERT_NE(page, nullptr);
        vm = page->property("viewModel").value<VelmoraIslandSettingsViewModel*>();
        ASSERT_NE(vm, nullptr);
        VelmoraIslandSettingsState::Options options;
        options.usesLocalPreferences = local;
        options.sync = bridge.sync();
        options.currentScope = [this] { return scope; };
        options.draftDefaults = defaults;
        options.sleeper = &scheduler;
        vm->islandPreviewModel().setClock(&clock);
        vm->configure(options);
        settle();
    }

    // Delivers what is posted and renders a frame: the devices' grid and the other positioners
    // place their children only when the window polishes its items, on the frame that an update
    // request's timer asks for, which a loaded machine may not have fired yet.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        view.grab();
    }

    QQuickItem* item(const char* name) const
    {
        QQuickItem* found = view.find(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool enabled(const char* name) const
    {
        const QQuickItem* found = item(name);
        return found && found->isEnabled();
    }
    int currentIndex(const char* name) const { return item(name)->property("currentIndex").toInt(); }

    void clickOn(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr);
        view.click(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
        settle();
    }

    void screenshot(const QString& name)
    {
        const QString path = view.saveScreenshot(name);
        EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    }

    velmora::testing::TempHome home;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("d.json")));
    ManualClock clock;
    ManualScheduler scheduler{clock};
    HeldBridge bridge;
    std::optional<VelmoraRelayScope> scope;
    QmlOffscreen view;
    VelmoraIslandSettingsViewModel* vm = nullptr;
};

VelmoraIslandPreferences bridgeRecord()
{
    VelmoraIslandPreferences p;
    p.left = C::taskBeacons;
    p.right = C::agentCount;
    return p;
}

} // namespace

TEST_F(IslandSettingsPageViews, SignedOutEveryControlIsDisabledAndShowsTheStandardRecord)
{
    load(false);
    EXPECT_TRUE(bridge.calls.empty());
    for (const char* name : {"DynamicIslandEnabledToggle", "islandSettingsSidePickers", "islandSettingsExpandedBlock",
                             "LiveActivityEnabledToggle", "islandSettingsLiveActivityGroup"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(item("DynamicIslandEnabledToggle")->property("checked").toBool());
    EXPECT_TRUE(item("LiveActivityEnabledToggle")->property("checked").toBool());
    EXPECT_EQ(currentIndex("IslandLeftSidePicker"), 0);
    EXPECT_EQ(currentIndex("IslandRightSidePicker"), 0);
    EXPECT_EQ(currentIndex("IslandExpandedWidgetPicker"), 0);
    EXPECT_EQ(currentIndex("LiveActivityWidgetPicker"), 0);
    EXPECT_EQ(item("islandSettingsStatus")->property("text").toString(),
              QStringLiteral("Connect this device to your account to customize the iPhone Dynamic Island."));
    EXPECT_TRUE(item("islandSettingsStatus")->isVisible());
    // The duo card keeps its own "local" record: usage indicator and agent count at first use.
    EXPECT_EQ(currentIndex("DuoIslandPrimaryPicker"), 2);
    EXPECT_EQ(currentIndex("DuoIslandSecondaryPicker"), 5);
    EXPECT_TRUE(enabled("DuoIslandEnabledToggle"));
    screenshot(QStringLiteral("island_settings_signed_out"));
}

TEST_F(IslandSettingsPageViews, LoadingEditingSavingAndAFailedSave)
{
    load(true);
    ASSERT_EQ(bridge.calls.size(), 1u);
    EXPECT_FALSE(enabled("DynamicIslandEnabledToggle"));
    EXPECT_FALSE(item("islandSettingsStatus")->isVisible());
    screenshot(QStringLiteral("island_settings_loading"));

    bridge.answer(bridgeRecord());
    settle();
    for (const char* name : {"DynamicIslandEnabledToggle", "islandSettingsSidePickers", "islandSettingsExpandedBlock",
                             "LiveActivityEnabledToggle", "islandSettingsLiveActivityGroup"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_EQ(currentIndex("IslandLeftSidePicker"), 4);
    EXPECT_EQ(currentIndex("IslandRightSidePicker"), 5);
    screenshot(QStringLiteral("island_settings_editing"));

    // Choosing the right side's complication on the left swaps the sides in one edit.
    vm->chooseLeft(5);
    settle();
    ASSERT_EQ(bridge.calls.size(), 2u);
    VelmoraIslandPreferences swapped = bridgeRecord();
    swapped.left = C::agentCount;
    swapped.right = C::taskBeacons;
    EXPECT_EQ(bridge.calls[1]->sent, swapped);
    EXPECT_EQ(currentIndex("IslandLeftSidePicker"), 5);
    EXPECT_EQ(currentIndex("IslandRightSidePicker"), 4);
    // An island save disables the island's controls and leaves the Live Activity's alone.
    EXPECT_FALSE(enabled("DynamicIslandEnabledToggle"));
    EXPECT_FALSE(enabled("islandSettingsSidePickers"));
    EXPECT_FALSE(enabled("islandSettingsExpandedBlock"));
    EXPECT_TRUE(enabled("LiveActivityEnabledToggle"));
    EXPECT_TRUE(enabled("islandSettingsLiveActivityGroup"));
    screenshot(QStringLiteral("island_settings_saving"));

    bridge.answer(unexpected(transport::Failure(transport::SyncError{})));
    settle();
    EXPECT_TRUE(enabled("DynamicIslandEnabledToggle"));
    EXPECT_EQ(currentIndex("IslandLeftSidePicker"), 5);
    EXPECT_EQ(item("islandSettingsStatus")->property("text").toString(),
              QStringLiteral("Saved on this device; not synced. The Bridge has not accepted this selection. "
                             "iPhone customization isn’t available yet. Please try again later."));
    screenshot(QStringLiteral("island_settings_failed"));
}

TEST_F(IslandSettingsPageViews, SwitchesDimAndDisableWhatTheyGovern)
{
    load(true);
    bridge.answer(bridgeRecord());
    settle();

    // A click anywhere on the switch row turns the island off.
    clickOn("DynamicIslandEnabledToggle");
    ASSERT_EQ(bridge.calls.size(), 2u);
    ASSERT_TRUE(bridge.calls[1]->sent.has_value());
    EXPECT_FALSE(bridge.calls[1]->sent->dynamicIslandEnabled);
    bridge.answer(*bridge.calls[1]->sent);
    settle();
    EXPECT_FALSE(enabled("islandSettingsIslandBlock"));
    EXPECT_DOUBLE_EQ(item("islandSettingsIslandBlock")->opacity(), 0.4);
    EXPECT_TRUE(enabled("DynamicIslandEnabledToggle"));

    // Both sides "None": the compact preview dims to 0.35, the expanded block to 0.4 and its
    // picker is disabled while the side pickers stay enabled.
    vm->setDynamicIslandEnabled(true);
    bridge.answer(*bridge.calls.back()->sent);
    vm->chooseLeft(1);
    bridge.answer(*bridge.calls.back()->sent);
    vm->chooseRight(1);
    bridge.answer(*bridge.calls.back()->sent);
    settle();
    EXPECT_DOUBLE_EQ(item("iPhoneIslandSettingsPreview")->opacity(), 0.35);
    EXPECT_DOUBLE_EQ(item("islandSettingsExpandedBlock")->opacity(), 0.4);
    EXPECT_FALSE(enabled("islandSettingsExpandedBlock"));
    EXPECT_TRUE(enabled("islandSettingsSidePickers"));

    // A running Live Activity is shown by the switch; turning it off saves the preference and
    // stops the activity once.
    int toggles = 0;
    vm->setActivity(true, false, [&] { ++toggles; });
    settle();
    clickOn("LiveActivityEnabledToggle");
    ASSERT_TRUE(bridge.calls.back()->sent.has_value());
    EXPECT_FALSE(bridge.calls.back()->sent->liveActivityEnabled);
    EXPECT_EQ(toggles, 1);
    bridge.answer(*bridge.calls.back()->sent);
    settle();
    // Still running as far as the creator knows: the switch keeps showing it.
    EXPECT_TRUE(item("LiveActivityEnabledToggle")->property("checked").toBool());

    vm->setActivity(std::nullopt, true, {});
    settle();
    EXPECT_FALSE(enabled("LiveActivityEnabledToggle"));
    EXPECT_FALSE(enabled("islandSettingsLiveActivityGroup"));
}

TEST_F(IslandSettingsPageViews, TheDuoCardKeepsARecordPerSuffixAndHidesItsPillWhenOff)
{
    load(true);
    bridge.answer(bridgeRecord());
    settle();
    VelmoraDuoIslandSettingsModel& duo = vm->duoModel();
    const QString relayKey = VelmoraDuoIslandSettingsModel::storageKey(scope->storageIdentifier());
    EXPECT_EQ(duo.storageSuffix(), scope->storageIdentifier());

    // The primary position takes the secondary's complication: the two swap.
    duo.choosePrimary(5);
    settle();
    EXPECT_EQ(duo.record().left, C::agentCount);
    EXPECT_EQ(duo.record().right, C::usageGlyph);
    EXPECT_TRUE(defaults->string(relayKey).has_value());
    EXPECT_EQ(currentIndex("DuoIslandPrimaryPicker"), 5);

    QQuickItem* outer = item("duoOuterDevice");
    QQuickItem* inner = item("duoInnerDevice");
    ASSERT_TRUE(outer && inner);
    // Side by side at this width, bottoms aligned, folded device first.
    EXPECT_LT(outer->x() + outer->width(), inner->x());
    EXPECT_NEAR(outer->y() + outer->height(), inner->y() + inner->height(), 0.5);
    EXPECT_NEAR(outer->width(), 178.48047538200342 * 0.6, 0.01);
    screenshot(QStringLiteral("island_settings_duo"));

    duo.setIslandEnabled(false);
    settle();
    EXPECT_FALSE(enabled("DuoIslandPrimaryPicker"));
    EXPECT_FALSE(enabled("DuoIslandExpandedWidgetPicker"));
    EXPECT_DOUBLE_EQ(item("DuoIslandExpandedSettingsPreview")->opacity(), 0.4);
    const QVariantList devices = duo.devices();
    for (const QVariant& device : devices)
        EXPECT_EQ(device.toMap().value(QStringLiteral("pillOpacity")).toDouble(), 0.0);
    EXPECT_TRUE(devices[0].toMap().value(QStringLiteral("showsIslandCamera")).toBool());
    EXPECT_FALSE(devices[0].toMap().value(QStringLiteral("showsScreenHole")).toBool());
    EXPECT_TRUE(devices[1].toMap().value(QStringLiteral("showsScreenHole")).toBool());

    // Signed out: the "local" record, untouched by the relay binding's choices.
    scope.reset();
    vm->state().relayScopeMayHaveChanged();
    settle();
    EXPECT_EQ(duo.storageSuffix(), QStringLiteral("local"));
    EXPECT_EQ(duo.record(), VelmoraDuoIslandSettingsModel::firstUseRecord());
    // A stored text that does not read shows the standard record.
    (void)defaults->set(VelmoraDuoIslandSettingsModel::storageKey(QStringLiteral("local")), QString());
    settle();
    EXPECT_EQ(duo.record(), VelmoraIslandPreferences::standard());
    EXPECT_EQ(currentIndex("DuoIslandPrimaryPicker"), 0);

    // A narrow page stacks the devices.
    view.window()->resize(300, 1500);
    view.root()->setWidth(300);
    settle();
    EXPECT_FALSE(duo.devicesSideBySide());
    EXPECT_GT(item("duoInnerDevice")->y(), item("duoOuterDevice")->y());
}
