// The notch shelf of the real program on an X server of its own (Xvfb) under openbox, with a
// private session bus and a fresh home: while the coordinator has no Codex connection the shelf
// stays away; with the real Codex CLI connected (offline, against a loopback model provider) it
// stands at the top of the screen with the notch's gap at the middle, as a dock window that is kept
// above the others, is left out of task bars and never takes the focus, which the desktop reads
// back with xprop and xwininfo. A real Codex turn then makes its task appear in the shelf's beacons
// while another program's window keeps the focus. The shelf's region of the screen is saved as
// screenshots. Runs as the ctest entry "app_notch_shelf_session" (VELMORA_NOTCH_SHELF_SESSION set);
// elsewhere it is skipped.

#include "program_session.h"

#include "VelmoraRelay/platform/bookmark.h"

#include "support/codex_peer.h"
#include "support/event_loop_wait.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::testing::ProbedItem;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;

namespace {

constexpr int kScreenWidth = 1280;

// The one item of a name the probe reports as shown.
std::optional<ProbedItem> shownItem(const ProgramSession& session, const QString& objectName)
{
    std::optional<ProbedItem> found;
    for (const ProbedItem& item : velmora::testing::probeItems(session.probePath, objectName)) {
        if (!item.shows)
            continue;
        if (found)
            return std::nullopt;
        found = item;
    }
    return found;
}

// The X id of the one shown window of a title, 0 when none or several show.
quint32 windowNamed(const ProgramSession& session, const QString& title)
{
    const auto found = session.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    const QStringList ids = found.output.split(u'\n', Qt::SkipEmptyParts);
    return ids.size() == 1 ? ids.first().toUInt() : 0;
}

// The window with the focus as the window manager reports it (_NET_ACTIVE_WINDOW), 0 for none.
quint32 activeWindow(const ProgramSession& session)
{
    const auto active = session.runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("window id # (0x[0-9a-f]+)")).match(active.output);
    return match.hasMatch() ? match.captured(1).toUInt(nullptr, 16) : 0;
}

// The window's position and size on the screen as xwininfo reads them.
QRect windowGeometry(const ProgramSession& session, quint32 window)
{
    const QString info = session.runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).output;
    const auto value = [&](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// The screen around the shelf, saved as NAME.png beside the other real-program screenshots.
QImage saveShelfRegion(const ProgramSession& session, const QString& name, const QRect& shelf)
{
    const QImage screen = session.screenshot(name);
    if (screen.isNull())
        return {};
    const QRect region = shelf.adjusted(-120, 0, 120, 56).intersected(screen.rect());
    const QImage shot = screen.copy(region);
    shot.save(test::binaryDirectory() + QStringLiteral("/tests/app/") + name + QStringLiteral(".png"));
    return shot;
}

} // namespace

// With the shelf switched on but no Codex connection (Codex is off), the program opens its window
// and never shows the shelf.
TEST(NotchShelfSession, WithoutACodexConnectionTheShelfStaysHidden)
{
    if (!qEnvironmentVariableIsSet("VELMORA_NOTCH_SHELF_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_notch_shelf_session";
    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.windowManager = true;
    options.prepare = [](const QString&, DefaultsStore& defaults) {
        return defaults.set(QStringLiteral("notchShelfEnabled"), true) && defaults.set(QStringLiteral("codexProviderEnabled"), false);
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1000, 700)) << "no main window";
    // The probe answers once the program's event loop runs, after the placement its controller
    // scheduled at start-up: the shelf's window was never made, or is hidden.
    ASSERT_TRUE(waitForCondition([&] { return velmora::testing::probeItems(session.probePath, QStringLiteral("*")).size() > 0; }));
    EXPECT_FALSE(shownItem(session, QStringLiteral("notchShelf")).has_value()) << session.describe(QStringLiteral("notchShelf")).toStdString();
    EXPECT_EQ(windowNamed(session, QStringLiteral("Velmora notch shelf")), 0u);
}

// The shelf while the real Codex CLI is connected, and a real turn appearing in it.
TEST(NotchShelfSession, WhileConnectedTheShelfStandsAtTheTopAndAFreshTurnShowsInItsBeacons)
{
    if (!qEnvironmentVariableIsSet("VELMORA_NOTCH_SHELF_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_notch_shelf_session";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::FakeResponsesServer model;
    QString codexHome;
    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.windowManager = true;
    options.prepare = [&](const QString& home, DefaultsStore& defaults) {
        // The user's Codex home sends every turn to the loopback provider; the program runs the CLI
        // there as the Agents settings store it, on a port of its own.
        codexHome = home + QStringLiteral("/.codex");
        if (!velmora::testing::writeFakeModelHome(codexHome, model.port()) || !QDir().mkpath(home + QStringLiteral("/project")))
            return false;
        const Expected<QByteArray> bookmark = createBookmark(codexHome);
        return bookmark && defaults.set(QStringLiteral("notchShelfEnabled"), true)
               && defaults.set(QStringLiteral("codexExecutablePath"), velmora::testing::codexPeerBinary())
               && defaults.set(QStringLiteral("codexProviderEnabled"), true)
               && defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark)
               && defaults.set(QStringLiteral("appServerPort"), int(velmora::testing::unusedLoopbackPort()));
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    // The main window lies under the top of the screen, so the shelf stands over it.
    ASSERT_TRUE(session.placeWindow(kScreenWidth, 700)) << "no main window";

    // Connected: the shelf shows, with its notch's gap (no camera housing here) at the middle of the
    // top edge and the band of 24 points a screen without a menu bar gets.
    std::optional<ProbedItem> shelf;
    ASSERT_TRUE(waitForCondition([&] { return (shelf = shownItem(session, QStringLiteral("notchShelf"))).has_value(); }, 120))
        << "the shelf did not show: " << session.describe(QStringLiteral("notchShelf")).toStdString() << "\n"
        << session.programLog().right(3000).toStdString();
    EXPECT_TRUE(shelf->accessibleName.contains(QStringLiteral("Velmora connected"))) << shelf->accessibleName.toStdString();
    // The X server maps the window a moment after the item reports itself shown, and the window
    // manager places it after that: wait for both before reading them back.
    quint32 window = 0;
    ASSERT_TRUE(waitForCondition([&] { return (window = windowNamed(session, QStringLiteral("Velmora notch shelf"))) != 0; }, 60))
        << "no X window of the shelf";
    QRect geometry;
    (void)waitForCondition([&] { return (geometry = windowGeometry(session, window)) == shelf->rect.toRect(); }, 30);
    EXPECT_EQ(geometry.topLeft().y(), 0) << geometry.x() << "," << geometry.y();
    EXPECT_EQ(geometry.height(), 24);
    EXPECT_EQ(geometry, shelf->rect.toRect()) << "the window manager placed the shelf elsewhere";
    const std::optional<QRectF> leftWing = session.shown(QStringLiteral("notchShelfLeftWing"));
    ASSERT_TRUE(leftWing.has_value());
    // The notch's gap, of width 0 here, lies at the middle of the screen: the left wing's frame ends
    // there and the right wing's starts there. The left wing, scaled from its 28-point design to the
    // 24-point band, lies in its frame past the leading padding.
    const std::optional<QRectF> leftFrame = session.shown(QStringLiteral("notchShelfLeftWingFrame"));
    const std::optional<QRectF> rightFrame = session.shown(QStringLiteral("notchShelfRightWingFrame"));
    ASSERT_TRUE(leftFrame && rightFrame);
    EXPECT_EQ(leftFrame->left(), geometry.x());
    EXPECT_EQ(leftFrame->right(), kScreenWidth / 2);
    EXPECT_EQ(rightFrame->left(), kScreenWidth / 2);
    EXPECT_EQ(rightFrame->right(), geometry.x() + geometry.width());
    EXPECT_DOUBLE_EQ(leftWing->height(), 24);
    EXPECT_GE(leftWing->x(), geometry.x() + 16);
    EXPECT_LE(leftWing->right(), kScreenWidth / 2);

    // What the desktop is told: a dock, above the others, out of task bars and pagers, never given
    // the input focus.
    const QString properties = session.runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window)}).output;
    EXPECT_TRUE(properties.contains(QRegularExpression(QStringLiteral("_NET_WM_WINDOW_TYPE\\(ATOM\\) = _NET_WM_WINDOW_TYPE_DOCK"))))
        << properties.toStdString();
    const QRegularExpressionMatch state =
        QRegularExpression(QStringLiteral("_NET_WM_STATE\\(ATOM\\) = ([^\\n]*)")).match(properties);
    ASSERT_TRUE(state.hasMatch()) << properties.toStdString();
    for (const char* atom : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(state.captured(1).contains(QString::fromLatin1(atom))) << atom << " in " << state.captured(1).toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("Client accepts input or input focus: False"))) << properties.toStdString();
    EXPECT_NE(activeWindow(session), window);

    const QImage connected = saveShelfRegion(session, QStringLiteral("notch_shelf_session_connected"), geometry);
    ASSERT_FALSE(connected.isNull());
    // Black inside the outline, the main window beside it.
    const QPoint inside(120 + geometry.width() / 2, geometry.height() / 2);
    EXPECT_EQ(connected.pixelColor(inside), QColor(Qt::black));
    EXPECT_NE(connected.pixelColor(10, 10), QColor(Qt::black));

    // Another program's window takes the focus.
    QProcess other;
    other.setProcessEnvironment([&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), session.displayName());
        return environment;
    }());
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+400+400"), QStringLiteral("-title"),
                                             QStringLiteral("Focused editor"), QStringLiteral("An editor the user types in")});
    const auto stopOther = qScopeGuard([&] {
        other.terminate();
        if (!other.waitForFinished(10000))
            other.kill();
        other.waitForFinished();
    });
    quint32 editor = 0;
    ASSERT_TRUE(waitForCondition([&] { return (editor = windowNamed(session, QStringLiteral("Focused editor"))) != 0; }, 30))
        << "xmessage did not open its window";
    ASSERT_EQ(session.runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(editor)}).status, 0);
    ASSERT_TRUE(waitForCondition([&] { return activeWindow(session) == editor; }, 30)) << "the editor did not get the focus";
    const QString quietBeacons = shownItem(session, QStringLiteral("notchShelfRightWing")).value_or(ProbedItem()).accessibleName;
    const QString quietCounter = shownItem(session, QStringLiteral("notchShelfRightWingCounter")).value_or(ProbedItem()).text;

    // A real turn of the Codex CLI, run by an app-server of the user's own (as an editor runs one)
    // over the same Codex home.
    const QString prompt = QStringLiteral("Tidy the relay reconnect backoff");
    {
        const int port = velmora::testing::unusedLoopbackPort();
        QProcess server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), session.homePath());
        environment.insert(QStringLiteral("CODEX_HOME"), codexHome);
        server.setProcessEnvironment(environment);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(velmora::testing::codexPeerBinary(),
                     {QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("ws://127.0.0.1:%1").arg(port)});
        ASSERT_TRUE(server.waitForStarted()) << "the Codex app-server did not start";
        const auto stopServer = qScopeGuard([&] {
            server.terminate();
            if (!server.waitForFinished(10000))
                server.kill();
            server.waitForFinished();
        });
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                return probe.waitForConnected(200);
            },
            60s))
            << "the Codex app-server does not listen";
        velmora::testing::AppServerTestConnection editor(port, std::nullopt);
        const QString failure = velmora::testing::runEditorTurn(editor, session.homePath() + QStringLiteral("/project"), prompt);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_GE(model.responses, 1) << "the turn never reached the model provider";
    }

    // The turn's task reaches the shelf's beacons through the program's own connection.
    std::optional<ProbedItem> beacons;
    ASSERT_TRUE(waitForCondition(
        [&] {
            beacons = shownItem(session, QStringLiteral("notchShelfRightWing"));
            return beacons && beacons->accessibleName == QStringLiteral("1 completed");
        },
        120))
        << "the shelf's beacons say " << (beacons ? beacons->accessibleName : quietBeacons).toStdString();
    const std::optional<ProbedItem> counter = shownItem(session, QStringLiteral("notchShelfRightWingCounter"));
    ASSERT_TRUE(counter.has_value());
    // Before the turn nothing was tracked; now the ring and its counter hold the completed task.
    EXPECT_EQ(quietBeacons, QStringLiteral("No tracked tasks"));
    EXPECT_EQ(quietCounter, QStringLiteral("0"));
    EXPECT_EQ(beacons->accessibleName, QStringLiteral("1 completed"));
    EXPECT_EQ(counter->text, QStringLiteral("1"));
    // The shelf updated without taking the focus from the editor.
    EXPECT_EQ(activeWindow(session), editor);
    EXPECT_EQ(windowGeometry(session, window).topLeft().y(), 0);
    EXPECT_FALSE(saveShelfRegion(session, QStringLiteral("notch_shelf_session_turn"), windowGeometry(session, window)).isNull());
}
