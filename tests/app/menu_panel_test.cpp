/*
 * Pins down the tray menu in three layers. A set of input flags is reduced to one status by
 * ordered rules, the status is turned into text, a dot colour and a settings section, and the menu
 * view shows the result and routes clicks to callbacks. The two icon drawings are checked by
 * sampling pixels at computed positions. The texts depend on the language stored in the process's
 * standard defaults, so the fixture has to install its own store before a test reads one.
 */
#include "VelmoraRelay/app/tray/velmora_menu_bar_beacon_icon.h"
#include "VelmoraRelay/app/tray/velmora_menu_panel.h"
#include "VelmoraRelay/app/tray/velmora_relay_root_view.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using Status = VelmoraMenuPanel::Status;

namespace {

class MenuPanelTest : public ::testing::Test {
protected:
    // The override is process-wide, so each test gets a new store in its own folder, and English
    // is written because the expected texts below are mostly English.
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(store);
        choose(QStringLiteral("en"));
    }
    // Runs before the fixture's members are destroyed, so the process no longer points at this
    // store when its folder is deleted.
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }
    // A failed ASSERT returns from this helper alone; the calling test carries on with the failure
    // recorded.
    void choose(const QString& code) { ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), code).has_value()); }

    // Declared before the store: members are destroyed in reverse order, so the fixture drops its
    // hold on the store before the folder goes.
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

// Signed in, connected with the verified relay, nothing missing: ready.
VelmoraMenuStatusInputs healthy()
{
    VelmoraMenuStatusInputs inputs;
    inputs.isSignedIn = true;
    inputs.hasVerifiedSelectedRelay = true;
    inputs.isConnected = true;
    return inputs;
}

// One row of a rule table: the change is applied to a fresh baseline, and the name identifies the
// row when it fails.
struct StatusCase {
    const char* name;
    std::function<void(VelmoraMenuStatusInputs&)> change;
    Status expected;
};

} // namespace

TEST_F(MenuPanelTest, StatusFollowsTheFirstMatchingRule)
{
    // The order under test is signed out, then connecting or busy, then a missing grant, then an
    // unverified relay or no connection, and ready last. Rows that set two competing flags fix the
    // order; rows with one flag show that it is enough by itself.
    const std::vector<StatusCase> cases = {
        {"healthy", [](auto&) { }, Status::ready},
        {"signed out while connecting", [](auto& i) { i.isSignedIn = false; i.isConnecting = true; }, Status::signedOut},
        {"signed out with every flag", [](auto& i) {
             i.isSignedIn = false; i.isSessionBusy = true; i.needsCodexHomeAuthorization = true; }, Status::signedOut},
        {"coordinator connecting", [](auto& i) { i.isConnecting = true; }, Status::connecting},
        {"session busy", [](auto& i) { i.isSessionBusy = true; }, Status::connecting},
        {"connecting beats a missing grant", [](auto& i) { i.isConnecting = true; i.needsClaudeHomeAuthorization = true; },
         Status::connecting},
        {"busy beats a missing grant", [](auto& i) { i.isSessionBusy = true; i.needsGrokHomeAuthorization = true; },
         Status::connecting},
        {"Codex grant missing while connected", [](auto& i) { i.needsCodexHomeAuthorization = true; },
         Status::needsAgentAccess},
        {"Grok grant missing", [](auto& i) { i.needsGrokHomeAuthorization = true; }, Status::needsAgentAccess},
        {"Claude grant missing", [](auto& i) { i.needsClaudeHomeAuthorization = true; }, Status::needsAgentAccess},
        {"relay not verified", [](auto& i) { i.hasVerifiedSelectedRelay = false; }, Status::needsAttention},
        {"not connected", [](auto& i) { i.isConnected = false; }, Status::needsAttention},
    };
    for (const StatusCase& c : cases) {
        // A new baseline per row keeps one row's flags from leaking into the next.
        VelmoraMenuStatusInputs inputs = healthy();
        c.change(inputs);
        EXPECT_EQ(menuStatus(inputs), c.expected) << c.name;
    }
}

TEST_F(MenuPanelTest, WithoutACloudConfigurationTheStatusFollowsTheAgents)
{
    // Nobody can sign in here: signed out with no relay is the normal state, not a request.
    const auto local = [] {
        // The sign-in, relay and connection flags are left at their defaults, so the rows state
        // just what they add.
        VelmoraMenuStatusInputs inputs;
        inputs.isCloudConfigured = false;
        return inputs;
    };
    // Either kind of agent connection is enough for ready, and no row sets the verified relay
    // flag, so that rule does not apply here. Connecting and a missing grant still win over a
    // connected agent.
    const std::vector<StatusCase> cases = {
        {"nothing connected", [](auto&) { }, Status::needsAttention},
        {"Codex connected", [](auto& i) { i.isConnected = true; }, Status::ready},
        {"Claude or Grok connected", [](auto& i) { i.hasConnectedLocalAgent = true; }, Status::ready},
        {"connecting", [](auto& i) { i.isConnecting = true; i.hasConnectedLocalAgent = true; }, Status::connecting},
        {"a grant missing", [](auto& i) { i.isConnected = true; i.needsClaudeHomeAuthorization = true; },
         Status::needsAgentAccess},
    };
    for (const StatusCase& c : cases) {
        VelmoraMenuStatusInputs inputs = local();
        c.change(inputs);
        EXPECT_EQ(menuStatus(inputs), c.expected) << c.name;
        EXPECT_NE(menuStatus(inputs), Status::signedOut) << c.name;
    }
    // With a configuration the rule holds as written: signed out asks for a sign-in.
    VelmoraMenuStatusInputs configured = local();
    // Apart from this flag the inputs equal the "Codex connected" row above, which gives ready;
    // the configuration alone turns the answer into signed out.
    configured.isCloudConfigured = true;
    configured.isConnected = true;
    EXPECT_EQ(menuStatus(configured), Status::signedOut);
}

TEST_F(MenuPanelTest, EachStatusHasItsTextDotAndSettingsSection)
{
    struct Row {
        Status status;
        const char* text;
        VelmoraMenuPanel::DotColor dot;
        const char* section;
    };
    // The two attention statuses share text and colour, so the section is the one thing that tells
    // them apart: agents for a missing grant, relay for the rest.
    const Row rows[] = {
        {Status::ready, "Connected", VelmoraMenuPanel::DotColor::green, "account"},
        {Status::connecting, "Connecting…", VelmoraMenuPanel::DotColor::secondary, "account"},
        {Status::signedOut, "Sign in required", VelmoraMenuPanel::DotColor::secondary, "account"},
        {Status::needsAgentAccess, "Needs attention", VelmoraMenuPanel::DotColor::orange, "agents"},
        {Status::needsAttention, "Needs attention", VelmoraMenuPanel::DotColor::orange, "relay"},
    };
    for (const Row& row : rows) {
        // The expected text is decoded as UTF-8 because the ellipsis in "Connecting…" is not
        // Latin-1.
        EXPECT_EQ(VelmoraMenuPanel::statusText(row.status), QString::fromUtf8(row.text));
        EXPECT_EQ(VelmoraMenuPanel::dotColor(row.status), row.dot);
        EXPECT_EQ(rawValue(settingsSection(row.status)), QString::fromLatin1(row.section));
    }
}

TEST_F(MenuPanelTest, StatusTextFollowsTheChosenLanguageWithoutARestart)
{
    EXPECT_EQ(VelmoraMenuPanel::statusText(Status::ready), QStringLiteral("Connected"));
    choose(QStringLiteral("ja"));
    EXPECT_EQ(VelmoraMenuPanel::statusText(Status::ready), QStringLiteral("接続済み"));
    choose(QStringLiteral("vi"));
    EXPECT_EQ(VelmoraMenuPanel::statusText(Status::signedOut), QStringLiteral("Cần đăng nhập"));
}

TEST_F(MenuPanelTest, BeaconHasSixDotsOnAHexagonAroundTheCentre)
{
    // Four pixels per point: 72 pixels are an 18-point icon with its centre at pixel 36.
    const QImage image = beaconImage(4, Qt::black);
    ASSERT_EQ(image.size(), QSize(72, 72));
    // The dots' centres in points, y pointing down: (9 + 0.625 x, 9 - 0.625 y).
    const std::pair<double, double> offsets[] = {{0, -8}, {7, -4}, {7, 4}, {0, 8}, {-7, 4}, {-7, -4}};
    for (const auto& [x, y] : offsets) {
        // For the offset (0, -8) this gives x = 9 * 4 = 36 and y = (9 + 5) * 4 = 56, so a negative
        // y lies in the lower half of the image.
        const QPoint centre(qRound((9 + 0.625 * x) * 4), qRound((9 - 0.625 * y) * 4));
        EXPECT_EQ(qAlpha(image.pixel(centre)), 255) << x << "," << y;
        // 3.5 points across: 2 points from the centre is outside the dot.
        EXPECT_EQ(qAlpha(image.pixel(centre + QPoint(8, 0))), 0) << x << "," << y;
    }
    EXPECT_EQ(qAlpha(image.pixel(36, 36)), 0) << "the centre stays clear";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The tray icon's dots are light inside a dark ring.
    const QImage tray = velmoraMenuBarBeaconIcon().pixmap(QSize(72, 72)).toImage();
    // QIcon may return a smaller pixmap than requested, and the positions sampled below hold only
    // at this size.
    ASSERT_EQ(tray.size(), QSize(72, 72));
    // The top dot: 0.625 * 8 * 4 = 20 pixels above the centre, at (36, 16).
    const QPoint top(36, 36 - qRound(0.625 * 8 * 4));
    EXPECT_GT(qGray(tray.pixel(top)), 200);
    EXPECT_EQ(qAlpha(tray.pixel(top)), 255);
    EXPECT_LT(qGray(tray.pixel(top + QPoint(7, 0))), 100) << "the ring";
    EXPECT_EQ(&velmoraMenuBarBeaconIcon(), &velmoraMenuBarBeaconIcon()) << "made once";
}

TEST_F(MenuPanelTest, StatusDotIsAnEightPointCircleInTheStatusColour)
{
    const QImage image = statusDotImage(VelmoraMenuPanel::DotColor::orange, 2);
    ASSERT_EQ(image.size(), QSize(24, 24));
    // Building a QColor from a pixel value ignores its alpha, so opacity needs the separate check
    // that follows.
    EXPECT_EQ(QColor(image.pixel(12, 12)).rgb(), VelmoraMenuPanel::color(VelmoraMenuPanel::DotColor::orange).rgb());
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 255);
    // The 2-point inset stays clear on every side.
    for (const QPoint p : {QPoint(12, 2), QPoint(12, 21), QPoint(2, 12), QPoint(21, 12), QPoint(0, 0)})
        EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
    // The circle's radius is 4 points, or 8 pixels; this pixel is 7 above the centre, just inside
    // the edge.
    EXPECT_EQ(qAlpha(image.pixel(12, 5)), 255);
    EXPECT_NE(VelmoraMenuPanel::color(VelmoraMenuPanel::DotColor::green),
              VelmoraMenuPanel::color(VelmoraMenuPanel::DotColor::orange));
}

TEST_F(MenuPanelTest, MenuShowsStatusThenTheThreeCommands)
{
    VelmoraMenuStatusInputs inputs;
    // The view gets a callback, not a copy, so later changes to the local inputs reach it when it
    // asks again.
    VelmoraRelayRootView view([&] { return inputs; }, {});
    const QList<QAction*> actions = view.menu().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Sign in required"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Open Velmora"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Quit Velmora"));
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    inputs = healthy();
    // The action pointers taken earlier are read again afterwards, so a refresh has to update the
    // existing actions and not rebuild the menu.
    view.refresh();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Connected"));
    choose(QStringLiteral("ko"));
    view.refresh();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("연결됨"));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Velmora 종료"));
}

TEST_F(MenuPanelTest, SettingsOpensTheSectionOfTheStatusAtTheMomentOfTheClick)
{
    VelmoraMenuStatusInputs inputs = healthy();
    QStringList calls;
    VelmoraRelayRootView::Actions actions;
    actions.openMainWindow = [&] { calls << QStringLiteral("window"); };
    actions.openSettings = [&] { calls << QStringLiteral("settings"); };
    actions.openAccount = [&] { calls << QStringLiteral("account"); };
    actions.openAgents = [&] { calls << QStringLiteral("agents"); };
    actions.openDevices = [&] { calls << QStringLiteral("devices"); };
    actions.quit = [&] { calls << QStringLiteral("quit"); };
    actions.menuShown = [&] { calls << QStringLiteral("shown"); };
    // The callbacks hold references to the locals above, which outlive the view because they are
    // declared first.
    VelmoraRelayRootView view([&] { return inputs; }, std::move(actions));

    emit view.menu().aboutToShow();
    EXPECT_EQ(view.statusAction().text(), QStringLiteral("Connected"));
    // The status changes after the menu was drawn; the click follows the new one.
    inputs.needsGrokHomeAuthorization = true;
    // A missing grant leads to the agents page; the next click, with an unverified relay, leads to
    // devices.
    view.settingsAction().trigger();
    inputs.needsGrokHomeAuthorization = false;
    inputs.hasVerifiedSelectedRelay = false;
    view.settingsAction().trigger();
    // The relay is still unverified, but signed out ranks higher, so the click goes to the account
    // page.
    inputs.isSignedIn = false;
    view.settingsAction().trigger();
    inputs.isSignedIn = true;
    inputs.isSessionBusy = true;
    // Busy ranks above the unverified relay and gives connecting, which opens the general settings
    // and not the account page.
    view.settingsAction().trigger();
    view.openAction().trigger();
    view.quitAction().trigger();
    // Comparing the whole list also proves that each trigger made exactly one call, in order.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("shown"), QStringLiteral("agents"), QStringLiteral("devices"),
                                  QStringLiteral("account"), QStringLiteral("settings"), QStringLiteral("window"),
                                  QStringLiteral("quit")}));
}
