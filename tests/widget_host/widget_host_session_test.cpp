// The host program on a desktop of its own: an X server (Xvfb) with a window manager that honours
// the hints (openbox), a private session bus, and the desktop widget store written by the same
// writer the application publishes with. Runs as the ctest entry "widget_host_session"
// (VELMORA_WIDGET_HOST_SESSION set); elsewhere it is skipped. Screenshots of the screen go to the
// build's screenshots/widget_host folder.

#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widgets/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "published_task.h"
#include "support/item_probe_client.h"
#include "support/event_loop_wait.h"
#include "support/test_paths.h"
#include "support/xvfb_screen_image.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace velmora {
namespace {

using namespace std::chrono_literals;

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// A child that is ended when the test ends.
struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Child()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
    // The first line the child writes on its standard output.
    QByteArray firstLine()
    {
        QByteArray line;
        while (!line.contains('\n') && process->waitForReadyRead(30'000))
            line += process->readAllStandardOutput();
        return line.trimmed();
    }
};

class WidgetHostSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("VELMORA_WIDGET_HOST_SESSION"))
            GTEST_SKIP() << "runs as the ctest entry widget_host_session";
        for (const char* name : {"Xvfb", "openbox", "dbus-daemon", "xprop", "xdotool"}) {
            if (tool(name).isEmpty())
                GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)";
        }
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        const QString frames = root.filePath(QStringLiteral("frames"));
        for (const QString& folder : {home, runtime, frames})
            ASSERT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        screenFile = frames + QStringLiteral("/Xvfb_screen0");

        xvfb.process->start(tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-fbdir"), frames,
                                           QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QByteArray display = xvfb.firstLine();
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        bus.process->start(tool("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
        busAddress = QString::fromLatin1(bus.firstLine());
        ASSERT_FALSE(busAddress.isEmpty()) << "the session bus did not start";

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        windowManager.process->setProcessEnvironment(environment);
        windowManager.process->start(tool("openbox"), {});
        ASSERT_TRUE(windowManager.process->waitForStarted());
        ASSERT_TRUE(waitFor([&] { return !run(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                             .contains(QStringLiteral("not found")); }));
        store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
        ASSERT_TRUE(store.has_value());
    }

    QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(30'000);
        return QString::fromUtf8(process.readAll());
    }

    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 30s)
    {
        return testing::runEventLoopUntil(condition, deadline);
    }

    // Publishes a state of one task, as the application does for this computer's display.
    void publish(const QString& title) { testing::publishTask(*store, authorization, title); }

    // The texts of the host's items of an object name, through its item probe.
    QStringList probedTexts(const QString& objectName)
    {
        QStringList texts;
        for (const testing::ProbedItem& item : testing::probeItems(probePath, objectName)) {
            if (!item.text.isEmpty())
                texts.append(item.text);
        }
        return texts;
    }

    // The host's windows that are mapped, by X id.
    QStringList hostWindows() { return run(tool("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--classname"), QStringLiteral("velmora-widgets")})
                                    .split(u'\n', Qt::SkipEmptyParts); }

    QTemporaryDir root;
    QString home;
    QString screenFile;
    QString busAddress;
    QString probePath;
    QProcessEnvironment environment;
    Child xvfb;
    Child bus;
    Child windowManager;
    std::optional<VelmoraDesktopWidgetStorage> store;
    QUuid authorization = QUuid::createUuid();
};

TEST_F(WidgetHostSession, ThreePlacedWidgetsShowBelowTheOtherWindowsAndFollowTheReloadCall)
{
    const QList<VelmoraPlacedWidget> placed{
        {QStringLiteral("tasks"), QStringLiteral("VelmoraHomeDashboard"), QStringLiteral("medium"), QPoint(20, 20)},
        {QStringLiteral("beacon"), QStringLiteral("VelmoraHomeBeacon"), QStringLiteral("small"), QPoint(20, 220)},
        {QStringLiteral("pace"), QStringLiteral("VelmoraUsagePaceLanes"), QStringLiteral("small"), QPoint(220, 220)},
    };
    ASSERT_TRUE(VelmoraPlacedWidgets::save(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"), placed));
    publish(QStringLiteral("Fix the flaky login test"));

    // The click's program writes the URL it was given.
    const QString opened = root.filePath(QStringLiteral("opened.txt"));
    const QString opener = root.filePath(QStringLiteral("velmora-relay"));
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    probePath = root.filePath(QStringLiteral("runtime/probe"));
    Child host;
    QProcessEnvironment hostEnvironment = environment;
    hostEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);
    hostEnvironment.insert(QStringLiteral("VELMORA_RELAY_PROGRAM"), opener);
    host.process->setProcessEnvironment(hostEnvironment);
    host.process->setProcessChannelMode(QProcess::ForwardedChannels);
    host.process->start(QStringLiteral(VELMORA_WIDGETS_HOST), {});
    ASSERT_TRUE(host.process->waitForStarted());

    // Three windows, each frameless, below the others and off the task bar and the pager.
    ASSERT_TRUE(waitFor([&] { return hostWindows().size() == 3; })) << hostWindows().join(u' ').toStdString();
    for (const QString& window : hostWindows()) {
        SCOPED_TRACE(window.toStdString());
        QString states;
        ASSERT_TRUE(waitFor([&] {
            states = run(tool("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
            return states.contains(QStringLiteral("_NET_WM_STATE_BELOW"));
        })) << states.toStdString();
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << states.toStdString();
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << states.toStdString();
        const QString motif = run(tool("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_MOTIF_WM_HINTS")});
        EXPECT_FALSE(motif.contains(QStringLiteral("not found"))) << "no decoration hints: " << motif.toStdString();
    }

    // The published task shows in the recent tasks widget.
    ASSERT_TRUE(waitFor([&] { return probedTexts(QStringLiteral("RecentTaskRow.Title")).contains(QStringLiteral("Fix the flaky login test")); }))
        << probedTexts(QStringLiteral("RecentTaskRow.Title")).join(u", ").toStdString();
    const QString screenshots = test::binaryDirectory() + QStringLiteral("/screenshots/widget_host");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    EXPECT_TRUE(testing::xvfbScreenImage(screenFile).save(screenshots + QStringLiteral("/host_session_first.png")));

    // A task change: the application writes the store and calls the host on the session bus. The
    // widget shows it within two seconds of the call.
    publish(QStringLiteral("Ship the release notes"));
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, QStringLiteral("widget-host-session"));
    ASSERT_TRUE(connection.isConnected());
    QElapsedTimer sinceCall;
    ASSERT_TRUE(VelmoraWidgetCenter::sendReload(connection));
    sinceCall.start();
    ASSERT_TRUE(waitFor([&] { return probedTexts(QStringLiteral("RecentTaskRow.Title")).contains(QStringLiteral("Ship the release notes")); },
                        10s));
    EXPECT_LE(sinceCall.elapsed(), 2000);
    QThread::msleep(300);
    EXPECT_TRUE(testing::xvfbScreenImage(screenFile).save(screenshots + QStringLiteral("/host_session_changed.png")));

    // A click on the recent tasks widget opens the application at the widget's URL.
    const QString tasksWindow = run(tool("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--name"), QStringLiteral("^Recent Tasks$")})
                                    .split(u'\n', Qt::SkipEmptyParts).value(0);
    ASSERT_FALSE(tasksWindow.isEmpty());
    run(tool("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), tasksWindow, QStringLiteral("100"),
                          QStringLiteral("80"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "velmora://status";
    }, 10s));

    // A second start with --add hands the widget to the running host and exits.
    QProcess add;
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral(VELMORA_WIDGETS_HOST), {QStringLiteral("--add"), QStringLiteral("chat-recency"),
                                                     QStringLiteral("--size"), QStringLiteral("medium")});
    ASSERT_TRUE(add.waitForFinished(30'000));
    EXPECT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
    EXPECT_TRUE(waitFor([&] { return hostWindows().size() == 4; }));
    auto saved = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 4);
    EXPECT_EQ(saved->last().kind, QStringLiteral("VelmoraChatRecency"));
    EXPECT_EQ(saved->last().size, QStringLiteral("medium"));

    // The application's own call places one on the running host the same way.
    ASSERT_TRUE(VelmoraWidgetCenter::placeWidget(connection, QStringLiteral("runway"), QStringLiteral("small")));
    EXPECT_TRUE(waitFor([&] { return hostWindows().size() == 5; }));
    saved = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 5);
    EXPECT_EQ(saved->last().kind, QStringLiteral("VelmoraUsageRunwayCurve"));

    // The host ends on TERM like any desktop program and leaves its file as it was.
    host.process->terminate();
    EXPECT_TRUE(host.process->waitForFinished(10'000));
    auto after = VelmoraPlacedWidgets::load(home + QStringLiteral("/.config/velmora/widget-host/widgets.json"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), 5);
}

} // namespace
} // namespace velmora
