// The relay's view in the Devices settings section: its status line and badge for each state of
// the coordinator, the start button's title and whether it can be pressed, the stored port put
// right when the view comes on screen, what the button starts, and the view itself in both of its
// arrangements (offscreen, by object name, with screenshots).

#include "VelmoraRelay/app/settings/velmora_relay_menu_view_model.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "account/account_session_fixture.h"
#include "coordinator/coordinator_fixture.h"
#include "model/english_language_scope.h"
#include "support/loopback_https_server.h"
#include "support/qml_offscreen.h"
#include "app/agent_pages_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>

namespace velmora {
namespace {

using velmora::testing::QmlOffscreen;

// Each test brings a coordinator into one state with make() and then reads the view model, or
// hands the same coordinator to the QML view. No account session is set by the fixture, so texts
// are the signed-out ones unless a test signs a user in.
class RelayMenuView : public ::testing::Test {
protected:
    // The coordinator idle, starting (its Codex connection asked for and not answered), failed
    // (the connection refused) or connected.
    enum class Coordinator { idle, starting, failed, connected };
    // Builds a new coordinator and points the view model at it. Idle skips startProviders, so no
    // connection is asked for. Starting leaves the request in h.codex->connects unanswered.
    // Connected and failed answer that request, with success or with an error. It can be called
    // again in one test, and the view model then follows the newest coordinator.
    RelayViewModel& make(Coordinator state)
    {
        QDir().mkpath(h.codexHome());
        // The home directory and the enabled flag are set up before the coordinator is made, so
        // both are in place when startProviders asks for the Codex connection.
        h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
        RelayViewModel& c = h.make();
        if (state != Coordinator::idle)
            c.startProviders();
        if (state == Coordinator::connected || state == Coordinator::failed) {
            // Answers the latest request, which exists only because startProviders ran first;
            // last() on an empty list is not allowed. The completion gets an empty result for
            // success and an error text for failure.
            testing::fromWorker([&] {
                if (state == Coordinator::connected)
                    h.codex->connects.last().completion({});
                else
                    h.codex->connects.last().completion(unexpected(QStringLiteral("The app-server did not start.")));
            });
            // The answer's effects reach the coordinator through queued work, so that work is run
            // here before a test reads the state.
            testing::deliverQueued();
        }
        view.setDefaults(h.defaults);
        view.setRelayModel(&c);
        return c;
    }

    // First of the members, so it is created before the coordinator and the view model and
    // destroyed after them; the texts they give are compared in English throughout.
    test_support::EnglishLanguageScope english;
    testing::CoordinatorHarness h;
    // Declared after the harness and so destroyed before it, while the coordinator and the
    // defaults it was given still exist.
    VelmoraRelayMenuViewModel view;
};

// With no account session, every state reads as signed out except starting, whose line takes
// precedence. A failed connection looks the same as an idle one: grey badge, "Try Again", and a
// start button that can be pressed.
TEST_F(RelayMenuView, StatusBadgeAndStartButtonFollowTheCoordinator)
{
    struct Case {
        Coordinator state;
        QString status;
        bool green;
        bool startRow;
        QString startTitle;
        bool startEnabled;
    };
    const Case cases[] = {
        {Coordinator::idle, QStringLiteral("Sign in to make this computer available."), false, true,
         QStringLiteral("Try Again"), true},
        {Coordinator::starting, QStringLiteral("Getting this computer ready…"), false, true, QStringLiteral("Starting…"),
         false},
        {Coordinator::failed, QStringLiteral("Sign in to make this computer available."), false, true,
         QStringLiteral("Try Again"), true},
        // Connected without a verified relay: the badge is green beside the signed-out line.
        {Coordinator::connected, QStringLiteral("Sign in to make this computer available."), true, false,
         QStringLiteral("Try Again"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString() + (c.green ? " connected" : ""));
        make(c.state);
        EXPECT_EQ(view.statusText(), c.status);
        // The connected badge is the system green at 18 percent opacity, and the other states use
        // white at 7 percent. The colours are compared whole, opacity included.
        QColor greenFill = VelmoraSystemColor::green();
        greenFill.setAlphaF(0.18f);
        EXPECT_EQ(view.badgeFill(), c.green ? greenFill : srgbColor(1, 1, 1, 0.07));
        EXPECT_EQ(view.showsStartRow(), c.startRow);
        // The title and the enabled state are compared only while the start row shows, so the
        // connected case stops at the row being hidden.
        if (c.startRow) {
            EXPECT_EQ(view.startTitle(), c.startTitle);
            EXPECT_EQ(view.startEnabled(), c.startEnabled);
        }
    }
}

// With a user signed in: connected and verified reads ready; connected without a verified relay,
// or verified but not connected, reads "needs attention"; a connection being made reads "getting
// ready" whatever the account says. The badge follows the connection alone.
TEST_F(RelayMenuView, SignedInStatusLinesFollowTheConnectionAndTheVerifiedRelay)
{
    // Sign-in runs against a local HTTPS server with a scripted reply, so a real session object
    // can be signed in without an outside service.
    velmora::testing::LoopbackHttpsServer server;
    ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
    account_test::SessionParts parts{server.baseUrl()};
    std::unique_ptr<VelmoraAccountSession> session = parts.makeSession(account_test::loopbackClient(server));
    // Replaces the step that connects after authentication with one that succeeds at once, so
    // sign-in can finish without a relay. The relay stays unverified until the loop publishes it.
    session->setConnectStep([](VelmoraAccountAuthentication, std::uint64_t, std::optional<VelmoraAccountAuthentication>) {
        return account_test::ready(VelmoraAccountSession::Result<bool>(true));
    });
    // The reply is queued before signIn is called, so the request finds its answer waiting.
    server.enqueue(velmora::testing::ScriptedReply::json(
        200, R"({"localId":"user-1","email":"user-1@example.com","idToken":"id-1","refreshToken":"refresh-1","isNewUser":false})"));
    ASSERT_TRUE(velmora::testing::await(session->signIn(QStringLiteral("user-1@example.com"), QStringLiteral("a password"))));
    ASSERT_TRUE(session->isSignedIn());
    ASSERT_FALSE(session->isBusy());
    const QString tenant(64, u'a');

    struct Case {
        const char* name;
        Coordinator state;
        bool verified;
        QString status;
    };
    // The relay is verified once, between the cases without it and those with it.
    const Case cases[] = {
        {"connected, relay not verified", Coordinator::connected, false, QStringLiteral("This computer needs attention.")},
        {"not connected, relay not verified", Coordinator::idle, false, QStringLiteral("This computer needs attention.")},
        {"connecting, relay not verified", Coordinator::starting, false, QStringLiteral("Getting this computer ready…")},
        {"connected, relay verified", Coordinator::connected, true, QStringLiteral("This computer is ready.")},
        {"not connected, relay verified", Coordinator::idle, true, QStringLiteral("This computer needs attention.")},
        {"connection failed, relay verified", Coordinator::failed, true, QStringLiteral("This computer needs attention.")},
        {"connecting, relay verified", Coordinator::starting, true, QStringLiteral("Getting this computer ready…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishing happens once, at the first case that needs it, and nothing in the loop takes
        // it back. Cases without a verified relay must therefore stand before those with one; a
        // later one would fail the assertion below. The current context can be dereferenced
        // because the user is signed in.
        if (c.verified && !session->hasVerifiedSelectedRelay())
            ASSERT_TRUE(session->publishVerifiedRelay(*session->currentContext(), tenant));
        ASSERT_EQ(session->hasVerifiedSelectedRelay(), c.verified);
        make(c.state);
        // The coordinator is new for each case while the session stays the same, so a difference
        // between two cases with equal verification comes from the connection alone.
        view.setSession(session.get());
        EXPECT_EQ(view.statusText(), c.status);
        QColor greenFill = VelmoraSystemColor::green();
        greenFill.setAlphaF(0.18f);
        EXPECT_EQ(view.badgeFill(), c.state == Coordinator::connected ? greenFill : srgbColor(1, 1, 1, 0.07));
        // The start row follows the connection too: it shows for a verified relay that isn't
        // connected and hides for an unverified one that is.
        EXPECT_EQ(view.showsStartRow(), c.state != Coordinator::connected);
    }
}

TEST_F(RelayMenuView, AStoredPortOutsideTheRangeDisablesStartUntilTheViewAppears)
{
    // One port below the accepted range and one above it; 70000 is also more than the 65535 a TCP
    // port can hold.
    for (const qint64 port : {qint64(80), qint64(70000)}) {
        SCOPED_TRACE(port);
        // Stored before make(), so the view model meets the bad port when it is given the
        // defaults. Start stays disabled until appear() has replaced the port with 4510 in the
        // store itself.
        h.defaults->set(QStringLiteral("appServerPort"), port);
        make(Coordinator::idle);
        EXPECT_FALSE(view.startEnabled());
        view.appear();
        EXPECT_EQ(h.defaults->integer(QStringLiteral("appServerPort")), 4510);
        EXPECT_TRUE(view.startEnabled());
    }
    // A port in range is left as it is.
    h.defaults->set(QStringLiteral("appServerPort"), 5123);
    // Appearing a second time is harmless to a good value: 5123 is in range and stays, rather than
    // being reset to 4510.
    view.appear();
    EXPECT_EQ(h.defaults->integer(QStringLiteral("appServerPort")), 5123);
}

TEST_F(RelayMenuView, StartConnectsCodexWithTheStoredPortAndIsRefusedWhileStarting)
{
    h.defaults->set(QStringLiteral("appServerPort"), 5123);
    // The failed state has already used one connection request, the one make() answered with an
    // error. The counts below start from 1 for that reason, and the request made by the button is
    // the one at index 1.
    RelayViewModel& c = make(Coordinator::failed);
    view.appear();
    ASSERT_EQ(h.codex->connects.size(), 1);
    ASSERT_FALSE(c.isConnecting());
    view.start();
    ASSERT_EQ(h.codex->connects.size(), 2);
    EXPECT_EQ(h.codex->connects[1].port, 5123);
    EXPECT_EQ(h.codex->connects[1].home, h.codexHome());
    // The harness doesn't answer the second request, so the coordinator stays in the connecting
    // state, which the next press needs to find.
    EXPECT_TRUE(c.isConnecting());
    EXPECT_EQ(view.startTitle(), u"Starting…");

    // A second press while the first attempt runs starts nothing.
    view.start();
    // The count stays at 2 because start() checks for itself that an attempt is running; calling
    // it directly bypasses the disabled button.
    EXPECT_EQ(h.codex->connects.size(), 2);
}

TEST_F(RelayMenuView, ArrangementsPlaceTheirPartsByObjectName)
{
    struct Case {
        bool deviceGrid;
        double width;
        bool header;
        const char* screenshot;
    };
    const Case cases[] = {
        {false, 400, true, "relay_menu_view_framed"},
        {true, 456, false, "relay_menu_view_device_grid"},
    };
    // Made once and shared by both arrangements. Each window is local to its loop pass and is gone
    // before the next one is built, while the coordinator lives on in the fixture.
    RelayViewModel& c = make(Coordinator::idle);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.screenshot);
        QmlOffscreen window;
        // Installed before the source is loaded, because loading creates the view and its symbols
        // are drawn through this engine.
        velmora_symbol_image::install(window.engine());
        // The view takes its own implicit size inside the larger 480 by 420 window, so the width
        // checked below is the one the arrangement chooses, 400 framed or 456 as a device grid.
        // The null account session gives the signed-out status line.
        constexpr char kSource[] = R"(
import QtQuick
import Velmora.App
Rectangle {
    id: root
    required property var coordinator
    required property bool grid
    color: VelmoraMainWindowStyle.canvas
    VelmoraRelayMenuView {
        relayModel: root.coordinator
        accountSession: null
        showsDeviceGrid: root.grid
        width: implicitWidth
        height: implicitHeight
    }
})";
        // Both values are declared as required properties, so they have to be passed in as the
        // root is created; without them the component would not load.
        ASSERT_TRUE(window.loadSource(kSource,
                                      {{QStringLiteral("coordinator"), QVariant::fromValue<QObject*>(&c)},
                                       {QStringLiteral("grid"), k.deviceGrid}},
                                      QSize(480, 420)))
            << window.errors().join(u'\n').toStdString();
        QQuickItem* root = window.find(QStringLiteral("VelmoraRelayMenuView"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->width(), k.width);
        QQuickItem* header = window.find(QStringLiteral("VelmoraRelayMenuView.StatusHeader"));
        ASSERT_TRUE(header);
        // The device grid hides the header rather than leaving it out, so it is found by name in
        // both arrangements and only its visibility differs.
        EXPECT_EQ(header->isVisible(), k.header);
        QQuickItem* start = window.find(QStringLiteral("VelmoraRelayMenuView.Start"));
        ASSERT_TRUE(start);
        EXPECT_TRUE(start->isVisible());
        EXPECT_GT(start->width(), 40);
        if (k.header) {
            QQuickItem* status = window.find(QStringLiteral("VelmoraRelayMenuView.Status"));
            ASSERT_TRUE(status);
            EXPECT_EQ(status->property("text").toString(), u"Sign in to make this computer available.");
            // Padded by 16 on every edge.
            EXPECT_EQ(header->mapToItem(root, QPointF(0, 0)), QPointF(16, 16));
        }
        window.saveScreenshot(QString::fromLatin1(k.screenshot));
    }
}

// The "Open Velmora" button is there only for a caller that gives the action; pressing it calls
// the action and nothing else (no connection is started).
TEST_F(RelayMenuView, OpenVelmoraAppearsWithTheCallersActionAndOnlyCallsIt)
{
    RelayViewModel& c = make(Coordinator::idle);
    EXPECT_FALSE(view.showsOpenButton());
    int opened = 0;
    // Setting an action is what makes the button appear; the view model reports it as shown
    // straight away, before anything is pressed.
    view.setOpenMainWindow([&opened] { ++opened; });
    EXPECT_TRUE(view.showsOpenButton());
    EXPECT_EQ(view.openTitle(), u"Open Velmora");
    EXPECT_EQ(view.openHint(), u"Opens or focuses the Velmora main window");
    EXPECT_FALSE(view.openSymbol().isEmpty()) << "the symbol \"macwindow\" is mapped";
    view.open();
    EXPECT_EQ(opened, 1);
    // The coordinator is idle and had no connection requests, so a count of 0 after the press
    // shows that opening the window doesn't also start the relay.
    EXPECT_EQ(h.codex->connects.size(), 0);

    // The same rule in the QML view: with undefined as the action the button is hidden, and with a
    // function it is shown.
    for (const bool withAction : {false, true}) {
        SCOPED_TRACE(withAction);
        QmlOffscreen window;
        velmora_symbol_image::install(window.engine());
        // The action adds to a counter on the root item, where the test can read it back as a
        // property after the click.
        constexpr char kSource[] = R"(
import QtQuick
import Velmora.App
Rectangle {
    id: root
    required property var coordinator
    required property bool withAction
    property int opened: 0
    color: VelmoraMainWindowStyle.canvas
    VelmoraRelayMenuView {
        relayModel: root.coordinator
        accountSession: null
        openMainWindow: root.withAction ? function() { root.opened += 1 } : undefined
        width: implicitWidth
        height: implicitHeight
    }
})";
        ASSERT_TRUE(window.loadSource(kSource,
                                      {{QStringLiteral("coordinator"), QVariant::fromValue<QObject*>(&c)},
                                       {QStringLiteral("withAction"), withAction}},
                                      QSize(480, 420)))
            << window.errors().join(u'\n').toStdString();
        QQuickItem* button = window.find(QStringLiteral("VelmoraRelayMenuView.OpenVelmora"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisible(), withAction);
        // Without an action the button still exists but is hidden, so its position and a click on
        // it have nothing to tell.
        if (!withAction)
            continue;
        // Between the status header and the relay settings.
        QQuickItem* header = window.find(QStringLiteral("VelmoraRelayMenuView.StatusHeader"));
        QQuickItem* settings = window.find(QStringLiteral("VelmoraRelayMenuView.Settings"));
        ASSERT_TRUE(header && settings);
        // The y values are relative to each item's parent, so comparing them directly gives the
        // order on screen as long as the three parts share one parent.
        EXPECT_GT(button->y(), header->y());
        EXPECT_LT(button->y(), settings->y());
        EXPECT_EQ(button->property("title").toString(), u"Open Velmora");
        // Sends a click to the window at the button, so the whole path from the pointer to the
        // caller's function is covered. The counter must read exactly 1, and still no connection
        // may have been asked for.
        test_support::clickItem(window.window(), button);
        EXPECT_EQ(window.root()->property("opened").toInt(), 1);
        EXPECT_EQ(h.codex->connects.size(), 0);
        window.saveScreenshot(QStringLiteral("relay_menu_view_open_velmora"));
    }
}

} // namespace
} // namespace velmora
