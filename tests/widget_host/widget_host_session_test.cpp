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
#include "support/x_desktop.h"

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

using testing::OwnedChild;

QString tool(const char* name) { return testing::toolPath(name); }

class WidgetHostSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("VELMORA_WIDGET_HOST_SESSION"))
            GTEST_SKIP() << "runs as the ctest entry widget_host_session";
        desktop.emplace(QSize(1024, 768));
        if (!desktop->problem.isEmpty())
            GTEST_SKIP() << desktop->problem.toStdString();
        home = desktop->home;
        environment = desktop->environment;
        // The host draws with Qt Quick's software renderer here.
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
        ASSERT_TRUE(store.has_value());
    }

    QString run(const QString& program, const QStringList& arguments) { return desktop->run(program, arguments); }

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
    QStringList hostWindows() { return desktop->visibleWindows(QStringLiteral("velmora-widgets")); }

    std::optional<testing::XDesktop> desktop;
    QString home;
    QString probePath;
    QProcessEnvironment environment;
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
    const QString opened = desktop->path(QStringLiteral("opened.txt"));
    const QString opener = desktop->path(QStringLiteral("velmora-relay"));
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'\n");
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    probePath = desktop->path(QStringLiteral("runtime/probe"));
    OwnedChild host;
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
    EXPECT_TRUE(desktop->screen().save(screenshots + QStringLiteral("/host_session_first.png")));

    // A task change: the application writes the store and calls the host on the session bus. The
    // widget shows it within two seconds of the call.
    publish(QStringLiteral("Ship the release notes"));
    QDBusConnection connection = QDBusConnection::connectToBus(desktop->busAddress, QStringLiteral("widget-host-session"));
    ASSERT_TRUE(connection.isConnected());
    QElapsedTimer sinceCall;
    ASSERT_TRUE(VelmoraWidgetCenter::sendReload(connection));
    sinceCall.start();
    ASSERT_TRUE(waitFor([&] { return probedTexts(QStringLiteral("RecentTaskRow.Title")).contains(QStringLiteral("Ship the release notes")); },
                        10s));
    EXPECT_LE(sinceCall.elapsed(), 2000);
    QThread::msleep(300);
    EXPECT_TRUE(desktop->screen().save(screenshots + QStringLiteral("/host_session_changed.png")));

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
