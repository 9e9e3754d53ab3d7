// The account menu above the sidebar's account footer: its rows on each page and for a signed-in
// or signed-out account (over a real account session on the loopback bridge fake), what each row
// does to the window's stored state, where the menu opens against its button, and the menu
// itself opened by a click on the footer.

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/sidebar/velmora_main_sidebar_model.h"
#include "VelmoraRelay/app/sidebar/velmora_upward_account_menu_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "account_views/account_views_fixture.h"
#include "agent_pages_test_support.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

using namespace velmora;
using namespace velmora::test_support;
using velmora::testing::QmlOffscreen;

namespace {

// The rows as "action:title" with "-" for a separator.
QStringList rowsOf(const VelmoraUpwardAccountMenuModel& menu)
{
    QStringList rows;
    for (const QVariant& entry : menu.entries()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("kind")).toString() == u"separator")
            rows.append(QStringLiteral("-"));
        else
            rows.append(map.value(QStringLiteral("action")).toString() + u':' + map.value(QStringLiteral("title")).toString());
    }
    return rows;
}

// An item of the visual tree (popups included, on the window's overlay) by object name.
QQuickItem* findInTree(QQuickItem* from, const QString& name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findInTree(child, name))
            return found;
    return nullptr;
}

QVariantMap rowNamed(const VelmoraUpwardAccountMenuModel& menu, const QString& objectName)
{
    for (const QVariant& entry : menu.entries())
        if (entry.toMap().value(QStringLiteral("objectName")).toString() == objectName)
            return entry.toMap();
    return {};
}

// The sidebar's account footer at the foot of a window, with the menu it opens.
constexpr char kFooter[] = R"(
import QtQuick
import Velmora.App
Rectangle {
    id: root
    required property var sidebarModel
    required property var menuModel
    color: VelmoraMainWindowStyle.canvas
    VelmoraUpwardAccountMenuControl {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        model: root.sidebarModel
        menuModel: root.menuModel
    }
})";

} // namespace

TEST(UpwardAccountMenu, OffersTheCleanUpPageItsLayoutOnItsOwnPageAndSignInWhileSignedOut)
{
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraUpwardAccountMenuModel menu;
    menu.setView(view.get());

    const QStringList head{QStringLiteral("openAccount:Account"), QStringLiteral("-")};
    const QStringList tool{QStringLiteral("openTidewarden:Tidewarden"), QStringLiteral("-")};
    // The computer picker, on the overview only.
    const QStringList computers{QStringLiteral("selectComputer:This computer"), QStringLiteral("openDevices:Show Devices"),
                                QStringLiteral("-")};
    const QStringList tail{QStringLiteral("openSettings:Settings"), QStringLiteral("openAppearance:Appearance"),
                           QStringLiteral("customizeOverview:Customize Overview"), QStringLiteral("openAccount:Sign in")};
    struct Case {
        const char* tab;
        const char* tool;
        const char* layout;
        QStringList picker;
        QStringList extra;
        bool checked;
    };
    const Case cases[] = {
        {"overview", "tidewarden", "list", computers, {}, false},
        {"surfaces", "tidewarden", "list", {}, {}, false},
        {"tidewarden", "tidewarden", "row", {}, {QStringLiteral("toggleTidewardenBucketLayout:Arrange buckets in a row"), QStringLiteral("-")}, true},
        {"tidewarden", "tidewarden", "list", {}, {QStringLiteral("toggleTidewardenBucketLayout:Arrange buckets in a row"), QStringLiteral("-")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + c.layout);
        view->setWorktreeToolNameRawValue(QString::fromLatin1(c.tool));
        view->setTidewardenBucketLayoutRawValue(QString::fromLatin1(c.layout));
        view->setSelectedTabRawValue(QString::fromLatin1(c.tab));
        EXPECT_EQ(rowsOf(menu), head + c.picker + tool + c.extra + tail);
        const QVariantMap toolRow = rowNamed(menu, QStringLiteral("VelmoraAccountMenu.Tidewarden"));
        EXPECT_EQ(toolRow.value(QStringLiteral("badge")).toString(), QStringLiteral("Beta"));
        EXPECT_EQ(toolRow.value(QStringLiteral("accessibleName")).toString(), QStringLiteral("Tidewarden, Beta"));
        if (!c.extra.isEmpty())
            EXPECT_EQ(rowNamed(menu, QStringLiteral("VelmoraAccountMenu.BucketLayout")).value(QStringLiteral("checked")).toBool(),
                      c.checked);
    }
    // The other name of the tool, never with " (Beta)".
    view->setWorktreeToolNameRawValue(QStringLiteral("viduza"));
    EXPECT_EQ(rowNamed(menu, QStringLiteral("VelmoraAccountMenu.Tidewarden")).value(QStringLiteral("title")).toString(),
              QStringLiteral("Viduza"));
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("Sign in to Velmora"));
}

TEST(UpwardAccountMenu, EachRowWritesTheWindowsStoredState)
{
    struct Case {
        const char* action;
        const char* tab;     // the stored "macWindowTab" after it
        const char* section; // the stored "macSettingsSection" after it, "" when untouched
        bool editing;
    };
    const Case cases[] = {
        {"openAccount", "settings", "account", false},     {"openSettings", "settings", "", false},
        {"openAppearance", "settings", "appearance", false}, {"openTidewarden", "tidewarden", "", false},
        {"customizeOverview", "overview", "", true},         {"no such action", "surfaces", "", false},
        {"openDevices", "settings", "relay", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        MainWindowStores stores;
        auto view = makeView(stores);
        view->setSelectedTabRawValue(QStringLiteral("surfaces"));
        VelmoraUpwardAccountMenuModel menu;
        menu.setView(view.get());
        menu.trigger(QString::fromLatin1(c.action));
        EXPECT_EQ(stores.standard->string(QStringLiteral("macWindowTab")), QString::fromLatin1(c.tab));
        EXPECT_EQ(stores.standard->string(QStringLiteral("macSettingsSection")).value_or(QString()),
                  QString::fromLatin1(c.section));
        EXPECT_EQ(view->overviewEditModeActive(), c.editing);
        if (c.editing)
            EXPECT_EQ(view->sidebarVisibilityRawValue(), QStringLiteral("detailOnly"));
    }

    // The layout row flips the stored layout.
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraUpwardAccountMenuModel menu;
    menu.setView(view.get());
    view->setTidewardenBucketLayoutRawValue(QStringLiteral("row"));
    menu.trigger(QStringLiteral("toggleTidewardenBucketLayout"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("tidewardenBucketLayout")), QStringLiteral("list"));
    menu.trigger(QStringLiteral("toggleTidewardenBucketLayout"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("tidewardenBucketLayout")), QStringLiteral("row"));
}

TEST(UpwardAccountMenu, RisesFourAboveItsButtonAtLeast210WideAndNineInFromTheLeadingEdge)
{
    const VelmoraUpwardAccountMenuModel menu;
    const std::tuple<double, double> widths[] = {{100, 210}, {228, 210}, {229, 211}, {300, 282}};
    for (const auto& [button, width] : widths)
        EXPECT_EQ(menu.menuWidth(button), width) << button;
    EXPECT_EQ(menu.menuX(300, 210, false), 9);
    EXPECT_EQ(menu.menuX(300, 210, true), 300 - 9 - 210);
    EXPECT_EQ(menu.menuY(180), -184);
}

class UpwardAccountMenuSession : public velmora::account_views_test::AccountPanelsTest {
protected:
    MainWindowStores stores;
};

// Signed in, the last row logs out (and does), the button's label is the e-mail; a click on the
// footer opens the menu above it and a click on a row runs it and closes the menu.
TEST_F(UpwardAccountMenuSession, SignedInTheMenuLogsOutAndAClickOnTheFooterOpensItAboveTheFooter)
{
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    VelmoraMacMainWindowView view(nullptr, session.get(), nullptr, stores.standard, stores.suite, &allPages());
    VelmoraUpwardAccountMenuModel menu;
    menu.setView(&view);
    VelmoraMainSidebarModel sidebar(stores.standard, session.get());
    sidebar.setHasAccountPage(true);
    EXPECT_EQ(rowsOf(menu).constLast(), QStringLiteral("signOut:Log out"));
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("user-1@example.com"));

    QmlOffscreen window;
    velmora_symbol_image::install(window.engine());
    ASSERT_TRUE(window.loadSource(kFooter,
                                  {{QStringLiteral("sidebarModel"), QVariant::fromValue<QObject*>(&sidebar)},
                                   {QStringLiteral("menuModel"), QVariant::fromValue<QObject*>(&menu)}},
                                  QSize(260, 360)))
        << window.errors().join(u'\n').toStdString();
    QQuickItem* footer = window.find(QStringLiteral("VelmoraAccountFooter"));
    ASSERT_TRUE(footer);
    // The control an accessibility tool finds under the sidebar's identifier fills the whole row.
    QQuickItem* control = window.find(QStringLiteral("VelmoraSidebarAccountMenu"));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->mapRectToScene(QRectF(0, 0, control->width(), control->height())),
              footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height())));
    // The menu is built when it is first asked for.
    EXPECT_EQ(footer->findChild<QObject*>(QStringLiteral("VelmoraAccountMenu")), nullptr);
    test_support::clickItem(window.window(), control);
    QCoreApplication::processEvents();
    QQuickItem* settings = findInTree(window.window()->contentItem(), QStringLiteral("VelmoraAccountMenu.Settings"));
    ASSERT_TRUE(settings) << "the menu did not open";
    ASSERT_TRUE(settings->isVisible());
    QQuickItem* popupItem = settings;
    // The menu's own item sits on the window's overlay.
    while (popupItem->parentItem() && !popupItem->parentItem()->inherits("QQuickOverlay"))
        popupItem = popupItem->parentItem();
    const QRectF menuRect = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
    const QRectF footerRect = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
    EXPECT_NEAR(menuRect.bottom(), footerRect.top() - 4, 1);
    EXPECT_NEAR(menuRect.left(), footerRect.left() + 9, 1);
    EXPECT_NEAR(menuRect.width(), 242, 1);
    window.saveScreenshot(QStringLiteral("account_menu_signed_in"));

    // The popup itself, not its row: the rows are made again whenever the session's lists change
    // (the devices of the account may still arrive), and a row taken out of the menu that way is
    // no longer in the window but would still call itself visible.
    QObject* popup = footer->findChild<QObject*>(QStringLiteral("VelmoraAccountMenu"));
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->property("opened").toBool());
    test_support::clickItem(window.window(), settings);
    EXPECT_EQ(stores.standard->string(QStringLiteral("macWindowTab")), QStringLiteral("settings"));
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return !popup->property("visible").toBool(); }))
        << "the menu stayed open";
}

// Signed in with a second computer of the account on the bridge: the menu lists this computer and
// the other one; a click on the other one chooses it (and stores the choice for the account), the
// computer items leave with a hidden sidebar, and a choice that is no text changes nothing.
TEST_F(UpwardAccountMenuSession, ListsTheAccountsOtherComputerAndAClickChoosesIt)
{
    addSecondComputer(QStringLiteral("Workshop 10"));
    bridge.relays.last().displayName = QStringLiteral("Workshop 10");
    ASSERT_TRUE(signIn()) << session->errorMessage().toStdString();
    VelmoraMacMainWindowView view(nullptr, session.get(), nullptr, stores.standard, stores.suite, &allPages());
    view.setSelectedTabRawValue(QStringLiteral("overview"));
    view.contentAppeared();
    VelmoraComputerMonitor& monitor = *view.computerMonitor();
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !monitor.computers().isEmpty(); }, std::chrono::seconds(20)));
    const QString tenant = monitor.computers().first().relayTenantId;
    VelmoraUpwardAccountMenuModel menu;
    menu.setView(&view);
    EXPECT_EQ(rowsOf(menu).mid(0, 5),
              (QStringList{QStringLiteral("openAccount:Account"), QStringLiteral("-"),
                           QStringLiteral("selectComputer:This computer"), QStringLiteral("selectComputer:Workshop 10"),
                           QStringLiteral("openDevices:Show Devices")}));
    // While the first-run onboarding is due the menu offers no computer, and again once it is done.
    ASSERT_TRUE(stores.standard->set(QStringLiteral("appearanceOnboarding.v1"), QStringLiteral("widgets")));
    EXPECT_FALSE(rowsOf(menu).join(u',').contains(QStringLiteral("selectComputer")));
    EXPECT_FALSE(rowsOf(menu).join(u',').contains(QStringLiteral("openDevices")));
    ASSERT_TRUE(stores.standard->set(QStringLiteral("appearanceOnboarding.v1"), QStringLiteral("complete")));
    EXPECT_TRUE(rowsOf(menu).join(u',').contains(QStringLiteral("selectComputer:Workshop 10")));

    menu.trigger(QStringLiteral("selectComputer"), QVariant(42));
    EXPECT_EQ(monitor.selectedID(), u"this-mac");

    QmlOffscreen window;
    velmora_symbol_image::install(window.engine());
    VelmoraMainSidebarModel sidebar(stores.standard, session.get());
    sidebar.setHasAccountPage(true);
    ASSERT_TRUE(window.loadSource(kFooter,
                                  {{QStringLiteral("sidebarModel"), QVariant::fromValue<QObject*>(&sidebar)},
                                   {QStringLiteral("menuModel"), QVariant::fromValue<QObject*>(&menu)}},
                                  QSize(260, 420)))
        << window.errors().join(u'\n').toStdString();
    test_support::clickItem(window.window(), window.find(QStringLiteral("VelmoraSidebarAccountMenu")));
    QCoreApplication::processEvents();
    // The menu's column places its rows a frame after they are made: wait for this computer to
    // stand above the other one.
    QQuickItem* other = nullptr;
    QQuickItem* thisComputer = nullptr;
    EXPECT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            other = findInTree(window.window()->contentItem(), QStringLiteral("VelmoraAccountMenu.Computer.") + tenant);
            thisComputer = findInTree(window.window()->contentItem(), QStringLiteral("VelmoraAccountMenu.ThisComputer"));
            return other && thisComputer && other->isVisible() && other->width() > 0
                && thisComputer->mapToScene({0, 0}).y() < other->mapToScene({0, 0}).y();
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(other && thisComputer);
    window.saveScreenshot(QStringLiteral("account_menu_computers"));

    test_support::clickItem(window.window(), other);
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.selectedID(), tenant);
    EXPECT_EQ(stores.standard->string(VelmoraComputerMonitor::selectionDefaultsKey(session->userID())), tenant);
    // The chosen computer now leads the menu.
    EXPECT_EQ(rowsOf(menu).at(2), QStringLiteral("selectComputer:Workshop 10"));
    EXPECT_TRUE(rowNamed(menu, QStringLiteral("VelmoraAccountMenu.Computer.") + tenant).value(QStringLiteral("checked")).toBool());

    view.setSidebarVisibilityRawValue(QStringLiteral("detailOnly"));
    EXPECT_FALSE(rowsOf(menu).contains(QStringLiteral("openDevices:Show Devices")));
    EXPECT_FALSE(rowsOf(menu).contains(QStringLiteral("selectComputer:Workshop 10")));

    // The restore the shown window started (through the device connection) ends before the
    // session does: the session's own steps would otherwise go on in a session no longer there.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return session->hasCompletedInitialRestore(); },
                                                    std::chrono::seconds(20)));
}
