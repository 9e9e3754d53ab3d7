// The desktop widgets of the real program: velmora-relay (as built) runs on an X server of its own
// (Xvfb) with a window manager that honours the hints (openbox) and a private session bus, and
// publishes what real Codex turns (run offline against a loopback model provider) leave; the
// widget host, started on its own with three widgets placed through its command line, shows them.
// A later turn reaches the widget after the program's reload call, and a killed program leaves the
// widgets showing what it published last. Runs as the ctest entry "app_desktop_widgets_session"
// (VELMORA_DESKTOP_WIDGETS_SESSION set); elsewhere it is skipped. Screenshots of the screen go to
// the build's tests/app folder.

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "support/bus_monitor.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/item_probe_client.h"
#include "support/test_paths.h"
#include "support/x_desktop.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

using velmora::testing::OwnedChild;
using velmora::testing::toolPath;

class DesktopWidgetsSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("VELMORA_DESKTOP_WIDGETS_SESSION"))
            GTEST_SKIP() << "runs as the ctest entry app_desktop_widgets_session";
        desktop.emplace(QSize(1280, 800));
        if (!desktop->problem.isEmpty())
            GTEST_SKIP() << desktop->problem.toStdString();
        if (toolPath("dbus-monitor").isEmpty() || toolPath("gdbus").isEmpty())
            GTEST_SKIP() << "dbus-monitor and gdbus are not installed (tools/setup.sh installs them)";
        if (!velmora::testing::ensureCodexInstalled())
            GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        home = desktop->home;
        environment = desktop->environment;

        // The reload calls on the bus, watched from before the program starts.
        ASSERT_TRUE(monitor.start(desktop->busAddress, childEnvironment(),
                                  {QStringLiteral("type='method_call',interface='org.velmora.WidgetHost',member='ReloadAllTimelines'")}))
            << monitor.output().toStdString();

        store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
        ASSERT_TRUE(store.has_value());
    }

    void TearDown() override
    {
        if (HasFailure() && desktop) {
            for (const char* name : {"velmora-relay.log", "velmora-widgets.log"}) {
                QFile log(desktop->path(QString::fromLatin1(name)));
                if (log.open(QIODevice::ReadOnly))
                    std::cerr << name << ":\n" << log.readAll().right(6000).toStdString() << std::endl;
            }
        }
    }

    static bool waitFor(velmora::testing::FunctionRef<bool()> condition, std::chrono::milliseconds deadline = 30s)
    {
        return velmora::testing::runEventLoopUntil(condition, deadline);
    }

    QStringList childEnvironment() const { return environment.toStringList(); }

    // A real Codex turn in the run's home ("~/.codex"), in the project folder.
    void codexTurn(const QString& prompt)
    {
        ASSERT_TRUE(velmora::testing::writeFakeModelHome(home + QStringLiteral("/.codex"), model.port()));
        const QString failure = velmora::testing::runOfflineCodexTurn(model, desktop->path(QStringLiteral("project")), prompt,
                                                                      childEnvironment(),
                                                                      desktop->path(QStringLiteral("codex-app-server.log")));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // Whether the store shows a task of this title.
    bool storeShows(const QString& title) const
    {
        const auto read = store->readDisplaySnapshot();
        if (!read || !*read)
            return false;
        for (const CodexTaskSnapshot& task : (*read)->state.rosterTasks) {
            if (task.title == title)
                return true;
        }
        return false;
    }

    // The texts the host's items of an object name show, through its item probe.
    QStringList shownTexts(const QString& objectName) const
    {
        QStringList texts;
        for (const velmora::testing::ProbedItem& item : velmora::testing::probeItems(probePath, objectName)) {
            if (item.shows && !item.text.isEmpty())
                texts.append(item.text);
        }
        return texts;
    }

    QStringList hostWindows() const { return desktop->visibleWindows(QStringLiteral("velmora-widgets")); }
    // Each visible host window's id, process, name and geometry, for a failure's message.
    std::string describedHostWindows() const
    {
        const QString xdotool = velmora::testing::toolPath("xdotool");
        QStringList described;
        for (const QString& window : hostWindows()) {
            described << window + QStringLiteral(" pid ") + desktop->run(xdotool, {QStringLiteral("getwindowpid"), window}).trimmed()
                             + QStringLiteral(" \"") + desktop->run(xdotool, {QStringLiteral("getwindowname"), window}).trimmed()
                             + QStringLiteral("\" ")
                             + desktop->run(xdotool, {QStringLiteral("getwindowgeometry"), window}).simplified();
        }
        return described.join(u"; ").toStdString();
    }

    bool screenshot(const QString& name)
    {
        const QString folder = test::binaryDirectory() + QStringLiteral("/tests/app");
        return QDir().mkpath(folder)
            && desktop->screen().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    }

    const QString program = test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay");
    std::optional<velmora::testing::XDesktop> desktop;
    QString home;
    QString probePath;
    QProcessEnvironment environment;
    velmora::testing::FakeResponsesServer model;
    // The calls asking the host to reload its timelines, as the bus has passed them on so far.
    qsizetype reloadCalls()
    {
        monitor.refresh();
        return monitor.count([](const velmora::testing::BusMessage& m) {
            return m.type == u"method call" && m.interface == u"org.velmora.WidgetHost" && m.member == u"ReloadAllTimelines";
        });
    }

    velmora::testing::BusMonitor monitor;
    std::optional<VelmoraDesktopWidgetStorage> store;
};

} // namespace

TEST_F(DesktopWidgetsSession, TheHostShowsWhatTheProgramPublishesFollowsItsReloadAndKeepsTheLastStateWhenItIsKilled)
{
    const QString firstTitle = QStringLiteral("Fix the flaky login test");
    const QString laterTitle = QStringLiteral("Ship the release notes");
    ASSERT_NO_FATAL_FAILURE(codexTurn(firstTitle));
    // English texts, no relay, and Codex switched on as the Agents settings store it.
    {
        const Expected<QByteArray> bookmark = createBookmark(home + QStringLiteral("/.codex"));
        ASSERT_TRUE(bookmark);
        DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appServerPort"), int(velmora::testing::unusedLoopbackPort())));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexExecutablePath"), velmora::testing::codexPeerBinary()));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexProviderEnabled"), true));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark));
        ASSERT_TRUE(defaults.flush());
    }

    // The program publishes the turn's task for the widgets.
    OwnedChild app;
    app.process->setProcessEnvironment(environment);
    app.process->setStandardOutputFile(desktop->path(QStringLiteral("velmora-relay.log")), QIODevice::Append);
    app.process->setProcessChannelMode(QProcess::MergedChannels);
    app.process->start(program, {});
    ASSERT_TRUE(app.process->waitForStarted());
    ASSERT_TRUE(waitFor([&] { return storeShows(firstTitle); }, 120s)) << "the program never published the turn";
    EXPECT_TRUE(waitFor([&] { return reloadCalls() > 0; })) << "the program never asked the host to reload";

    // The host, started on its own: the first placement starts it, the next two go to it on the bus.
    probePath = desktop->path(QStringLiteral("runtime/widgets-probe"));
    OwnedChild host;
    QProcessEnvironment hostEnvironment = environment;
    hostEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);
    host.process->setProcessEnvironment(hostEnvironment);
    host.process->setStandardOutputFile(desktop->path(QStringLiteral("velmora-widgets.log")), QIODevice::Append);
    host.process->setProcessChannelMode(QProcess::MergedChannels);
    host.process->start(QStringLiteral(VELMORA_WIDGETS_HOST), {QStringLiteral("--add"), QStringLiteral("active-agents"),
                                                               QStringLiteral("--size"), QStringLiteral("medium")});
    ASSERT_TRUE(host.process->waitForStarted());
    ASSERT_TRUE(waitFor([&] { return hostWindows().size() == 1; })) << hostWindows().join(u' ').toStdString();
    for (const char* surface : {"beacon", "pace-compare"}) {
        int status = -1;
        const QString said = desktop->run(QStringLiteral(VELMORA_WIDGETS_HOST),
                                 {QStringLiteral("--add"), QString::fromLatin1(surface), QStringLiteral("--size"), QStringLiteral("small")},
                                 &status);
        EXPECT_EQ(status, 0) << surface << ": " << said.toStdString();
    }
    ASSERT_TRUE(waitFor([&] { return hostWindows().size() == 3; })) << hostWindows().join(u' ').toStdString();
    ASSERT_TRUE(waitFor([&] { return shownTexts(QStringLiteral("RecentTaskRow.Title")).contains(firstTitle); }))
        << shownTexts(QStringLiteral("RecentTaskRow.Title")).join(u", ").toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("desktop_widgets_first")));

    // A later turn: the program writes the store and calls the host, which shows the new task.
    // The host's own timeline is not due again for a quarter of an hour after it was last built,
    // far beyond every wait here: what shows the change is the program's publication, and the
    // program did call the host after the turn.
    const qsizetype callsBeforeLaterTurn = reloadCalls();
    ASSERT_NO_FATAL_FAILURE(codexTurn(laterTitle));
    ASSERT_TRUE(waitFor([&] { return storeShows(laterTitle); }, 120s)) << "the program never published the later turn";
    EXPECT_TRUE(waitFor([&] { return reloadCalls() > callsBeforeLaterTurn; }, 30s)) << "no reload call followed the write";
    ASSERT_TRUE(waitFor([&] { return shownTexts(QStringLiteral("RecentTaskRow.Title")).contains(laterTitle); }, 30s))
        << "the widget never showed the later turn: " << shownTexts(QStringLiteral("RecentTaskRow.Title")).join(u", ").toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("desktop_widgets_changed")));

    // The program is killed: the widgets keep what it published last, after a reload too.
    app.process->kill();
    ASSERT_TRUE(app.process->waitForFinished(10'000));
    QDBusConnection connection = QDBusConnection::connectToBus(desktop->busAddress, QStringLiteral("desktop-widgets-session"));
    ASSERT_TRUE(connection.isConnected());
    const qsizetype callsBefore = reloadCalls();
    ASSERT_TRUE(VelmoraWidgetCenter::sendReload(connection));
    ASSERT_TRUE(waitFor([&] { return reloadCalls() > callsBefore; })) << "the monitor did not see the call";
    EXPECT_EQ(hostWindows().size(), 3) << describedHostWindows() << "; the host is " << host.process->processId();
    EXPECT_TRUE(waitFor([&] {
        const QStringList titles = shownTexts(QStringLiteral("RecentTaskRow.Title"));
        return titles.contains(laterTitle) && titles.contains(firstTitle);
    })) << shownTexts(QStringLiteral("RecentTaskRow.Title")).join(u", ").toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("desktop_widgets_after_kill")));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop-widgets-session"));
}
