/*
 * The shelf controller is driven by stored settings, a list of made-up screens and a coordinator
 * that may or may not be connected, and is judged by the window, layout and stored values that
 * result. ShelfFixture supplies all of these. Tests write their starting settings before make(),
 * which builds the controller; later screen changes reach it through refreshAvailableDisplays()
 * and updatePlacement(). Several tests attach a NotchSettingsModel and check that choices made
 * there and the controller's state agree.
 */
#include "VelmoraRelay/notch_shelf/notch_settings_model.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"

#include "usage_views/usage_coordinator.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace velmora;
using Complication = NotchShelfComplication;

namespace {

// The panel takes its height from the top edge only: a 1920 × 1080 screen with a 30-high panel
// leaves an available frame of 1920 × 1050 starting at y = 30. A height of 0 means no panel. The
// name is the same for each screen, so only the id tells them apart.
NotchShelfScreen screen(const QString& id, QRectF frame, double panelHeight)
{
    NotchShelfScreen s;
    s.id = id;
    s.name = QStringLiteral("Studio Display");
    s.frame = frame;
    s.availableFrame = frame.adjusted(0, panelHeight, 0, 0);
    return s;
}

// A connected coordinator (or one that is not), a QML engine and a controller over given screens.
struct ShelfFixture {
    velmora::testing::CoordinatorHarness harness;
    RelayViewModel* model = nullptr;
    QQmlEngine engine;
    // The second screen starts at x = 1920, where the first one ends, and has no panel.
    QList<NotchShelfScreen> screens{screen(QStringLiteral("DP-1"), QRectF(0, 0, 1920, 1080), 30),
                                    screen(QStringLiteral("HDMI-1"), QRectF(1920, 0, 1280, 1024), 0)};
    int canvasOpenings = 0;
    // Declared last and therefore destroyed first, while the engine, the clock in the harness and
    // the screen list that it was given are still alive.
    std::unique_ptr<NotchShelfController> controller;

    explicit ShelfFixture(bool connected = true)
    {
        // Lets the engine find QML modules built into the program's resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (connected) {
            model = &usage_fixtures::startCodexCoordinator(harness);
        } else {
            // Codex switched on but not started yet: no connection.
            QDir().mkpath(harness.codexHome());
            harness.defaults->set(QStringLiteral("codexProviderEnabled"), true);
            harness.recordsLoops = false;
            model = &harness.make();
        }
    }
    NotchShelfController& make()
    {
        controller = std::make_unique<NotchShelfController>(model ? model->publishedState() : nullptr, harness.defaults, &engine, [this] { ++canvasOpenings; });
        // The clock is a member of the harness, so the shared pointer gets a deleter that does
        // nothing; an ordinary one would delete an object it does not own.
        controller->setClock(std::shared_ptr<Clock>(&harness.clock, [](Clock*) { }));
        // The callback reads the list anew on each call, so a test can plug or unplug a display by
        // editing screens.
        controller->setScreenSource([this] { return screens; });
        // Lets queued calls run before the test takes its first look at the controller.
        velmora::testing::deliverQueued();
        return *controller;
    }
    DefaultsStore& defaults() { return *harness.defaults; }
};

} // namespace

TEST(NotchShelfController, AFreshInstallShowsNoShelfAndTurningItOnStoresAllThreeSettings)
{
    ShelfFixture f;
    auto& c = f.make();
    EXPECT_FALSE(c.isEnabled());
    EXPECT_FALSE(c.shelfShown());
    // Reading the default must not store it.
    EXPECT_FALSE(f.defaults().contains(NotchShelfController::kEnabledKey));

    c.setEnabled(true);
    EXPECT_EQ(f.defaults().boolean(NotchShelfController::kEnabledKey), true);
    // Only the switch was touched, yet both sides are written with their defaults.
    EXPECT_EQ(f.defaults().string(NotchShelfController::kLeftKey), QStringLiteral("usageBudget"));
    EXPECT_EQ(f.defaults().string(NotchShelfController::kRightKey), QStringLiteral("taskBeacons"));
    ASSERT_TRUE(c.shelfShown());
    QQuickView* window = c.shelfWindow();
    ASSERT_NE(window, nullptr);
    // Top centre of the primary screen, as high as its panel; the wings as measured.
    const auto layout = c.shownLayout();
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frame.top(), 0);
    EXPECT_EQ(layout->frame.height(), 30);
    // The end of the left wing, not the middle of the frame, sits at the screen's centre: 1920 / 2
    // = 960.
    EXPECT_EQ(layout->frame.left() + layout->leftWingWidth, 960);
    // toAlignedRect() rounds outwards, so a layout with fractional edges is still covered by a
    // window of whole pixels.
    EXPECT_EQ(window->geometry(), layout->frame.toAlignedRect());
    const Qt::WindowFlags flags = window->flags();
    for (const auto flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    // The mask follows the outline: the middle takes clicks, the corner beside the flare does not.
    EXPECT_TRUE(window->mask().contains(QPoint(window->width() / 2, 15)));
    // One pixel in from the left and near the bottom of a window 30 high, which is outside the
    // curved outline.
    EXPECT_FALSE(window->mask().contains(QPoint(1, 28)));

    // A repeated write of the same value stores nothing.
    f.defaults().remove(NotchShelfController::kLeftKey);
    // The removed key is a marker: switching on stores all three settings, so a write that went
    // through would bring it back.
    c.setEnabled(true);
    c.setRightComplication(Complication::taskBeacons);
    EXPECT_FALSE(f.defaults().contains(NotchShelfController::kLeftKey));

    c.setEnabled(false);
    EXPECT_FALSE(c.shelfShown());
    EXPECT_EQ(f.defaults().boolean(NotchShelfController::kEnabledKey), false);
}

TEST(NotchShelfController, ReadsStoredComplicationsLenientlyPerSide)
{
    struct Case {
        std::optional<QString> left;
        std::optional<QString> right;
        Complication expectedLeft;
        Complication expectedRight;
    };
    // A text must match exactly, or its side takes its own default: "TaskBeacons" on the left
    // becomes usageBudget. Both sides may hold the same complication.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, Complication::usageBudget, Complication::taskBeacons},
        {QStringLiteral("taskBeacons"), QStringLiteral("usageBudget"), Complication::taskBeacons, Complication::usageBudget},
        {QStringLiteral("TaskBeacons"), QString(), Complication::usageBudget, Complication::taskBeacons},
        {QStringLiteral("taskBeacons"), QStringLiteral("taskBeacons"), Complication::taskBeacons, Complication::taskBeacons},
    };
    for (const auto& k : cases) {
        // Each row gets a new fixture, so no setting carries over, and the keys are written before
        // make(). No connection is needed to read them.
        ShelfFixture f(false);
        if (k.left)
            f.defaults().set(NotchShelfController::kLeftKey, *k.left);
        if (k.right)
            f.defaults().set(NotchShelfController::kRightKey, *k.right);
        auto& c = f.make();
        EXPECT_EQ(c.leftComplication(), k.expectedLeft) << k.left.value_or("-").toStdString();
        EXPECT_EQ(c.rightComplication(), k.expectedRight) << k.right.value_or("-").toStdString();
    }
}

TEST(NotchShelfController, ShowsTheShelfWhenTheCoordinatorConnects)
{
    ShelfFixture f(false);
    f.defaults().set(NotchShelfController::kEnabledKey, true);
    auto& c = f.make();
    EXPECT_TRUE(c.isEnabled());
    // Being switched on is not enough; the shelf waits for the connection.
    EXPECT_FALSE(c.shelfShown());
    f.model->startProviders();
    // There is a connection request to complete only after startProviders(). It is completed from
    // a worker, so the model learns of it once the queued calls are delivered.
    velmora::testing::fromWorker([&] { f.harness.codex->connects.last().completion({}); });
    velmora::testing::deliverQueued();
    ASSERT_TRUE(f.model->isConnected());
    EXPECT_TRUE(c.shelfShown());
}

TEST(NotchShelfController, FollowsTheChosenDisplayAndFallsBackWhileItIsGone)
{
    ShelfFixture f;
    f.defaults().set(NotchShelfController::kEnabledKey, true);
    auto& c = f.make();
    ASSERT_EQ(c.availableDisplays().size(), 2);
    NotchSettingsModel settings;
    settings.setController(&c);
    EXPECT_EQ(settings.displayIndex(), 0);
    EXPECT_FALSE(settings.showsDisplayNote());

    // Index 0 is Automatic, so index 2 means the second screen.
    settings.chooseDisplay(2);
    EXPECT_EQ(f.defaults().string(NotchShelfController::kDisplayKey), QStringLiteral("HDMI-1"));
    ASSERT_TRUE(c.shownLayout());
    // The centre of the second screen: 1920 + 1280 / 2 = 2560.
    EXPECT_EQ(c.shownLayout()->frame.left() + c.shownLayout()->leftWingWidth, 2560);
    // Without a panel to match, the shelf takes a height of 24 instead of 0.
    EXPECT_EQ(c.shownLayout()->frame.height(), 24);
    EXPECT_EQ(settings.displayIndex(), 2);
    EXPECT_EQ(settings.displayNote(), QStringLiteral("If this display disconnects, Automatic is used until it returns."));

    // Unplugged: the shelf goes back to the primary, the choice is kept, the picker names it.
    f.screens.removeLast();
    // Two separate steps: the first renews the list of displays on offer, the second moves the
    // shelf.
    c.refreshAvailableDisplays();
    c.updatePlacement();
    EXPECT_EQ(f.defaults().string(NotchShelfController::kDisplayKey), QStringLiteral("HDMI-1"));
    EXPECT_EQ(c.shownLayout()->frame.left() + c.shownLayout()->leftWingWidth, 960);
    const auto items = settings.displayItems();
    // Automatic, DP-1 and a placeholder for the absent display, which keeps the selection at index
    // 2.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.last().toMap().value("title").toString(), QStringLiteral("Disconnected — using Automatic"));
    EXPECT_EQ(settings.displayIndex(), 2);
    EXPECT_EQ(settings.displayNote(), QStringLiteral("Your saved display will be used again when it reconnects."));

    settings.chooseDisplay(0);
    EXPECT_EQ(f.defaults().string(NotchShelfController::kDisplayKey), QString());
    // With the choice given up, the placeholder goes too, leaving Automatic and DP-1.
    EXPECT_EQ(settings.displayItems().size(), 2);

    // Two displays with the same name are both offered, told apart by their identifiers.
    f.screens.append(screen(QStringLiteral("HDMI-2"), QRectF(1920, 0, 1280, 1024), 0));
    c.refreshAvailableDisplays();
    ASSERT_EQ(settings.displayItems().size(), 3);
    EXPECT_EQ(settings.displayItems()[1].toMap().value("title"), settings.displayItems()[2].toMap().value("title"));
    EXPECT_NE(settings.displayItems()[1].toMap().value("value"), settings.displayItems()[2].toMap().value("value"));
}

TEST(NotchShelfController, HidesTheShelfWhenNoScreenCanHoldIt)
{
    ShelfFixture f;
    f.defaults().set(NotchShelfController::kEnabledKey, true);
    // A screen 100 wide is too narrow for the shelf.
    f.screens = {screen(QStringLiteral("tiny"), QRectF(0, 0, 100, 100), 24)};
    auto& c = f.make();
    EXPECT_FALSE(c.shelfShown());
    f.screens = {screen(QStringLiteral("DP-1"), QRectF(0, 0, 1920, 1080), 30)};
    // Changing the list has no effect by itself; the controller looks at the screens again here.
    c.updatePlacement();
    EXPECT_TRUE(c.shelfShown());
    f.screens.clear();
    // An empty screen list hides the shelf and must not fail.
    c.updatePlacement();
    EXPECT_FALSE(c.shelfShown());
}

TEST(NotchShelfController, StaysOffWhereTheSessionCannotPlaceIt)
{
    ShelfFixture f;
    f.defaults().set(NotchShelfController::kEnabledKey, true);
    auto& c = f.make();
    EXPECT_TRUE(c.shelfShown());
    NotchSettingsModel settings;
    settings.setController(&c);
    EXPECT_TRUE(settings.toggleAvailable());
    EXPECT_TRUE(settings.unavailableNote().isEmpty());

    c.setCanPlaceShelf(false);
    EXPECT_FALSE(c.shelfShown());
    // The settings show the switch as off even though the stored value is still true, as the last
    // check confirms.
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_FALSE(settings.toggleAvailable());
    EXPECT_TRUE(settings.unavailableNote().contains(QStringLiteral("XWayland")));
    // Asking for the shelf through the settings cannot override the session's limit.
    settings.setEnabled(true);
    EXPECT_FALSE(c.shelfShown());
    // The user's stored choice is kept for a session that can place the shelf.
    EXPECT_EQ(f.defaults().boolean(NotchShelfController::kEnabledKey), true);
}

TEST(NotchShelfController, TheSettingsCaptionFollowsTheSwitchAndTheConnection)
{
    struct Case {
        bool connected;
        bool enabled;
        const char* caption;
        double opacity;
    };
    // Only a shelf that is switched off dims the preview to 0.4; waiting for the relay changes the
    // caption but leaves it at full strength.
    const QList<Case> cases{{true, true, "Live preview", 1},
                            {false, true, "Preview · Waiting for relay", 1},
                            {true, false, "Preview · Shelf is off", 0.4}};
    for (const auto& k : cases) {
        ShelfFixture f(k.connected);
        f.defaults().set(NotchShelfController::kEnabledKey, k.enabled);
        auto& c = f.make();
        NotchSettingsModel settings;
        settings.setController(&c);
        EXPECT_EQ(settings.previewCaption(), QString::fromUtf8(k.caption));
        EXPECT_EQ(settings.previewOpacity(), k.opacity);
        // Choosing what a side already shows stores nothing; both sides may show the beacons.
        f.defaults().remove(NotchShelfController::kEnabledKey);
        // Index 1 is taskBeacons, which the right side already shows by default. The enabled key
        // removed above would be back if this had stored the settings.
        settings.chooseRight(1);
        EXPECT_FALSE(f.defaults().contains(NotchShelfController::kEnabledKey));
        // The left side starts at usageBudget, so this is a real change and is written.
        settings.chooseLeft(1);
        EXPECT_EQ(f.defaults().string(NotchShelfController::kLeftKey), QStringLiteral("taskBeacons"));
        EXPECT_EQ(settings.leftIndex(), 1);
        EXPECT_EQ(settings.rightIndex(), 1);
    }
}

TEST(NotchShelfController, ATapInsideTheOutlineOpensTheCanvas)
{
    ShelfFixture f;
    f.defaults().set(NotchShelfController::kEnabledKey, true);
    auto& c = f.make();
    ASSERT_TRUE(c.shelfShown());
    // Looked up by its QML object name, so renaming the item there breaks this test.
    auto* tapArea = c.shelfWindow()->rootObject()->findChild<QQuickItem*>(QStringLiteral("notchShelfTapArea"));
    ASSERT_NE(tapArea, nullptr);
    EXPECT_TRUE(tapArea->contains(QPointF(tapArea->width() / 2, 10)));
    // Near the bottom left corner the item's rectangle reaches further than its outline, and a tap
    // there must not count.
    EXPECT_FALSE(tapArea->contains(QPointF(1, tapArea->height() - 2)));
    // Invoked by name on the root object, with no mouse event involved; the contains() checks
    // above cover where a tap lands.
    QMetaObject::invokeMethod(c.shelfWindow()->rootObject(), "tapped");
    // The callback handed over in make() must run once per tap.
    EXPECT_EQ(f.canvasOpenings, 1);
}
