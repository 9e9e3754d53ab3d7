// The real program on a desktop of its own: an X server (Xvfb), a private session bus, a
// StatusNotifierItem watcher and a tray host. Runs as the ctest entry "app_desktop_session"
// (VELMORA_DESKTOP_SESSION set); elsewhere these tests are skipped.

#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"
#include "VelmoraRelay/app/tray/velmora_menu_panel.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "VelmoraRelay/overview/velmora_overview_edit_state.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "support/bus_monitor.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/item_probe_client.h"
#include "support/process_state.h"
#include "support/sound_server.h"
#include "worktrees/git_test_repository.h"
#include "x_display_client.h"
#include "support/test_paths.h"
#include "support/tool_result.h"
#include "support/unused_loopback_port.h"
#include "support/x_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QPixmap>
#include <QRectF>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

using SteadyClock = std::chrono::steady_clock;

bool waitFor(velmora::testing::FunctionRef<bool()> condition, std::chrono::milliseconds deadline = 30s)
{
    const auto end = SteadyClock::now() + deadline;
    while (!condition()) {
        if (SteadyClock::now() >= end)
            return false;
        QThread::msleep(100);
    }
    return true;
}

using velmora::testing::BusMessage;
using velmora::testing::BusMonitor;
using velmora::testing::ProbedItem;
using velmora::testing::readOutputUntil;
using velmora::testing::runTool;
using velmora::testing::ToolResult;
using velmora::testing::probeItems;

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// The absolute geometry of an X window as xwininfo reads it back; empty when it cannot.
QRect xwininfoGeometry(const QString& window, const QStringList& environment)
{
    const ToolResult info = runTool(tool("xwininfo"), {QStringLiteral("-id"), window}, environment);
    const QString text = QString::fromUtf8(info.output);
    const auto field = [&text](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name))).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    if (info.status != 0)
        return {};
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// A Secret Service that takes every call and answers none until it is released, as a keychain
// waiting for a prompt nobody answers does. Once released it answers what it held and what comes
// later: no matching item for a search, "not supported" for anything else.
class HeldSecretService final : public QDBusVirtualObject {
public:
    static constexpr const char* kConnection = "held-secret-service";

    ~HeldSecretService() override
    {
        if (m_registered) {
            QDBusConnection connection(QString::fromLatin1(kConnection));
            connection.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
            connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        }
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
    }

    // Takes the Secret Service's name on the bus at `address`; false when it cannot.
    bool serveOn(const QString& address)
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QString::fromLatin1(kConnection));
        if (!connection.isConnected())
            return false;
        m_registered = connection.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this,
                                                        QDBusConnection::SubPath)
                       && connection.registerService(QStringLiteral("org.freedesktop.secrets"));
        return m_registered;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::lock_guard lock(m_mutex);
        m_received.append(message.member());
        if (m_released)
            answer(message, connection);
        else
            m_held.append(message);
        return true;
    }

    // The members of the calls received so far, in order.
    QStringList received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    qsizetype unanswered() const
    {
        std::lock_guard lock(m_mutex);
        return m_held.size();
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        QDBusConnection connection(QString::fromLatin1(kConnection));
        for (const QDBusMessage& message : std::as_const(m_held))
            answer(message, connection);
        m_held.clear();
    }

private:
    static void answer(const QDBusMessage& message, const QDBusConnection& connection)
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return;
        if (message.member() == u"SearchItems")
            connection.send(message.createReply(
                QVariantList{QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QList<QDBusObjectPath>())}));
        else
            connection.send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("not offered here")));
    }

    mutable std::mutex m_mutex;
    QList<QDBusMessage> m_held;
    QStringList m_received;
    bool m_released = false;
    bool m_registered = false;
};

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("VELMORA_DESKTOP_SESSION"))
            GTEST_SKIP() << "runs as the ctest entry app_desktop_session";
        for (const char* name : {"Xvfb", "dbus-daemon", "status-notifier-watcher", "gtk-sni-tray-standalone", "gdbus"}) {
            if (tool(name).isEmpty())
                GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)";
        }
        ASSERT_TRUE(root.isValid());
        program = test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay");
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

        // The X server tells its display number on standard output, the bus its address. It must not
        // reset when its last client leaves (the tests' own X connections come and go).
        // The overview's screenshots need a screen that holds a full-HD window.
        const QString testName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const bool largeScreen = testName.contains(u"Overview") || testName.contains(u"Kanban");
        xvfb = startAnnouncing(tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), largeScreen ? QStringLiteral("1920x1080x24") : QStringLiteral("1280x800x24"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb);
        const QByteArray display = announcement;
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        displayName = QStringLiteral(":") + QString::fromLatin1(display);
        // The server takes connections before anything is started on it.
        ASSERT_TRUE(waitFor([&] { return velmora::testing::XDisplayClient(displayName).isConnected(); }))
            << "no connection to " << displayName.toStdString();
        sessionBus = startAnnouncing(tool("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                           QStringLiteral("--print-address=1")});
        ASSERT_TRUE(sessionBus);
        const QByteArray address = announcement;
        ASSERT_FALSE(address.isEmpty()) << "the session bus did not start";

        const QString home = root.filePath(QStringLiteral("home"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QStringList{
            QStringLiteral("DISPLAY=:") + QString::fromLatin1(display),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + QString::fromLatin1(address),
            QStringLiteral("HOME=") + home,
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
            QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
            QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache"),
            QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/.local/state"),
            QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
            QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
            QStringLiteral("LANG=C.UTF-8"),
            QStringLiteral("QT_QPA_PLATFORM=xcb"),
            QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1"),
            QStringLiteral("NO_AT_BRIDGE=1"),
            // The web engine's sandbox refuses to run as root (the theme picker of Settings ›
            // Appearance shows a web view).
            QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1"),
        };
        // What the bus starts on demand (the Secret Service, its password prompt) runs in the
        // run's home and on its display, never in the machine user's keyrings.
        {
            QStringList pairs;
            for (const QString& variable : environment) {
                const qsizetype equals = variable.indexOf(u'=');
                if (!variable.startsWith(u"DBUS_SESSION_BUS_ADDRESS="))
                    pairs << QStringLiteral("'%1': '%2'").arg(variable.left(equals), variable.mid(equals + 1));
            }
            const ToolResult updated = gdbus({QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.UpdateActivationEnvironment"),
                                              QStringLiteral("{%1}").arg(pairs.join(QStringLiteral(", ")))});
            ASSERT_EQ(updated.status, 0) << updated.output.toStdString();
        }
        // Settings of the run: English texts, and a fake Codex (it only sleeps) on a free port, so
        // that the program has a child process of its own.
        fakeCodex = root.filePath(QStringLiteral("codex"));
        codexPidFile = root.filePath(QStringLiteral("codex.pid"));
        QFile script(fakeCodex);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(codexPidFile).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The Codex folder the user granted: one of the run's own.
        const QString codexHome = root.filePath(QStringLiteral("codex-home"));
        ASSERT_TRUE(QDir().mkpath(codexHome));
        const Expected<QByteArray> bookmark = createBookmark(codexHome);
        ASSERT_TRUE(bookmark);
        {
            DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
            ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
            ASSERT_TRUE(defaults.set(QStringLiteral("appServerPort"), velmora::testing::unusedLoopbackPort()));
            ASSERT_TRUE(defaults.set(QStringLiteral("codexExecutablePath"), fakeCodex));
            ASSERT_TRUE(defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark));
            // No relay answers there; the Codex connection does not need one.
            ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
            ASSERT_TRUE(defaults.flush());
        }

        // The test named so runs on a desktop without a tray.
        if (QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).contains(u"WithoutATray"))
            return;
        watcher = start(tool("status-notifier-watcher"), {});
        ASSERT_TRUE(watcher);
        ASSERT_TRUE(waitFor([&] { return !watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).isEmpty(); }))
            << "the StatusNotifierItem watcher did not start";
        trayHost = start(tool("gtk-sni-tray-standalone"), {QStringLiteral("--top"), QStringLiteral("--size"), QStringLiteral("40")});
        ASSERT_TRUE(trayHost);
        ASSERT_TRUE(waitFor([&] { return watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")) == u"true"; }))
            << "the tray host did not register";
    }

    void TearDown() override
    {
        for (auto* child : {&second, &app, &windowManager, &trayHost, &watcher, &sessionBus, &xvfb}) {
            if (*child)
                (*child)->stop();
        }
        if (HasFailure()) {
            QFile log(root.filePath(QStringLiteral("velmora-relay.log")));
            if (log.open(QIODevice::ReadOnly))
                std::cerr << "velmora-relay said:\n" << log.readAll().toStdString() << std::endl;
        }
    }

    // Starts a server that writes one line when it is ready; the line goes into `announcement`.
    std::unique_ptr<ChildProcess> startAnnouncing(const QString& executable, const QStringList& arguments)
    {
        ChildProcess::Options options;
        options.executable = executable;
        options.arguments = arguments;
        options.errorOutput = ChildProcess::ErrorOutput::discarded;
        options.nullInput = true;
        auto child = ChildProcess::spawn(options);
        if (!child)
            return nullptr;
        announcement = readOutputUntil(**child, [](const QByteArray& o) { return o.contains('\n'); }).trimmed();
        return std::move(*child);
    }

    std::unique_ptr<ChildProcess> start(const QString& executable, const QStringList& arguments, int output = -1)
    {
        ChildProcess::Options options;
        options.executable = executable;
        options.arguments = arguments;
        options.environment = environment;
        options.nullInput = true;
        if (output >= 0) {
            options.outputDescriptor = output;
            options.errorOutput = ChildProcess::ErrorOutput::merged;
        } else {
            options.errorOutput = ChildProcess::ErrorOutput::discarded;
        }
        auto child = ChildProcess::spawn(options);
        if (!child)
            return nullptr;
        if (output < 0)
            (*child)->closeOutput();
        return std::move(*child);
    }

    // The program, its output going into the run's log.
    std::unique_ptr<ChildProcess> startProgram(const QStringList& arguments = {})
    {
        QFile log(root.filePath(QStringLiteral("velmora-relay.log")));
        if (!log.open(QIODevice::Append))
            return nullptr;
        return start(program, arguments, log.handle());
    }

    // The program with its item probe answering at `probe`, its window at the top left of the
    // screen at `size`.
    void startProgramWithProbe(const QString& probe, QSize size)
    {
        environment << QStringLiteral("VELMORA_ITEM_PROBE=") + probe;
        app = startProgram();
        environment.removeLast();
        ASSERT_TRUE(app);
        QString window;
        ASSERT_TRUE(waitFor([&] {
            const QList<velmora::testing::XTopLevelWindow> shown = programWindows();
            window = shown.size() == 1 ? QString::number(shown.first().id) : QString();
            return !window.isEmpty();
        })) << "no main window";
        ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")},
                          environment).status, 0);
        ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowsize"), window, QString::number(size.width()),
                                            QString::number(size.height())}, environment).status, 0);
        ASSERT_TRUE(waitFor([&] { return xwininfoGeometry(window, environment) == QRect(QPoint(0, 0), size); }, 10s))
            << "the window did not take " << size.width() << "x" << size.height();
    }

    // The program with a tray item, its window then closed as a window manager closes it.
    void startProgramAndCloseItsWindow()
    {
        app = startProgram();
        ASSERT_TRUE(app);
        ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty() && !programWindows().isEmpty(); }));
        const std::uint32_t window = programWindows().first().id;
        velmora::testing::XDisplayClient client(displayName);
        ASSERT_TRUE(client.requestClose(window));
        ASSERT_TRUE(waitFor([&] { return programWindows().isEmpty(); })) << "the window did not close";
    }

    ToolResult gdbus(const QStringList& arguments)
    {
        // Everything after the method is an argument of the call, negative numbers too.
        QStringList call{QStringLiteral("call"), QStringLiteral("--session")};
        const qsizetype method = arguments.indexOf(QStringLiteral("--method"));
        call << arguments.mid(0, method + 2) << QStringLiteral("--") << arguments.mid(method + 2);
        return runTool(tool("gdbus"), call, environment);
    }

    // A property of the watcher as gdbus prints it (without the variant's brackets); empty when the
    // watcher does not answer.
    QString watcherProperty(const QString& name)
    {
        const ToolResult result = gdbus({QStringLiteral("--dest"), QStringLiteral("org.kde.StatusNotifierWatcher"),
                                         QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                         QStringLiteral("org.kde.StatusNotifierWatcher"), name});
        if (result.status != 0)
            return {};
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\(<(.*)>,\\)$")).match(QString::fromUtf8(result.output).trimmed());
        return match.hasMatch() ? match.captured(1) : QString();
    }

    struct TrayMenu {
        QString service;
        QString path;
        // Item identifiers by label.
        QHash<QString, QString> ids;
    };

    // The tray item's exported menu (com.canonical.dbusmenu), as the tray host reads it.
    TrayMenu trayMenu()
    {
        TrayMenu menu;
        const QStringList items = registeredItems();
        if (items.isEmpty())
            return menu;
        const QString item = items.first();
        const qsizetype slash = item.indexOf(u'/');
        menu.service = slash < 0 ? item : item.left(slash);
        const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
        const ToolResult menuPath = gdbus({QStringLiteral("--dest"), menu.service, QStringLiteral("--object-path"), itemPath,
                                           QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const QRegularExpressionMatch path =
            QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(QString::fromUtf8(menuPath.output));
        if (!path.hasMatch())
            return menu;
        menu.path = path.captured(1);
        const ToolResult layout = gdbus({QStringLiteral("--dest"), menu.service, QStringLiteral("--object-path"), menu.path,
                                         QStringLiteral("--method"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                         QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
        auto entries = QRegularExpression(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"))
                           .globalMatch(QString::fromUtf8(layout.output));
        while (entries.hasNext()) {
            const QRegularExpressionMatch entry = entries.next();
            menu.ids.insert(entry.captured(2), entry.captured(1));
        }
        return menu;
    }

    bool clickMenuItem(const TrayMenu& menu, const QString& label)
    {
        if (!menu.ids.contains(label))
            return false;
        const ToolResult clicked = gdbus({QStringLiteral("--dest"), menu.service, QStringLiteral("--object-path"), menu.path,
                                          QStringLiteral("--method"), QStringLiteral("com.canonical.dbusmenu.Event"),
                                          menu.ids.value(label), QStringLiteral("clicked"), QStringLiteral("<0>"),
                                          QStringLiteral("0")});
        return clicked.status == 0;
    }

    // The program's defaults file as it is on disk now.
    QByteArray programDefaults()
    {
        QFile file(root.filePath(QStringLiteral("home/.config/velmora/defaults.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList registeredItems()
    {
        QStringList items;
        auto matches = QRegularExpression(QStringLiteral("'([^']+)'")).globalMatch(watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")));
        while (matches.hasNext())
            items << matches.next().captured(1);
        return items;
    }

    // The program's top-level X windows that are shown.
    QList<velmora::testing::XTopLevelWindow> programWindows()
    {
        velmora::testing::XDisplayClient client(displayName);
        QList<velmora::testing::XTopLevelWindow> shown;
        for (const auto& window : client.topLevelWindows()) {
            if (window.viewable && window.instance == u"velmora-relay")
                shown.append(window);
        }
        return shown;
    }

    // Saves a picture of the whole X screen (taken by this test binary on the xcb platform).
    bool screenshot(const QString& path)
    {
        QStringList grabEnvironment = environment;
        grabEnvironment << QStringLiteral("VELMORA_GRAB_SCREEN_TO=") + path;
        const ToolResult result = runTool(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--gtest_filter=DesktopGrab.Screen")}, grabEnvironment);
        return result.status == 0 && QFileInfo::exists(path);
    }

    // A real turn of the Codex CLI in the run's home, and Codex switched on for the program as the
    // Agents settings store it (the switch and the folder grant; nothing else is set).
    void runOfflineCodexTurn(velmora::testing::FakeResponsesServer& model, const QString& prompt)
    {
        // A real turn of the Codex CLI, offline against a loopback model provider, in the user's
        // standard Codex home ("~/.codex": no CODEX_HOME). It runs in an app-server of its own, as the
        // editor extensions run theirs.
        const QString home = root.filePath(QStringLiteral("home"));
        const QString codexHome = home + QStringLiteral("/.codex");
        ASSERT_TRUE(velmora::testing::writeFakeModelHome(codexHome, model.port()));
        const QString failure = velmora::testing::runOfflineCodexTurn(model, root.filePath(QStringLiteral("project")), prompt,
                                                                      environment, root.filePath(QStringLiteral("codex-app-server.log")));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        switchCodexOn();
    }

    // A `codex exec` run of the Codex CLI to its end, offline, in the user's standard Codex home.
    void runOfflineCodexExec(velmora::testing::FakeResponsesServer& model, const QString& prompt)
    {
        const QString codexHome = root.filePath(QStringLiteral("home")) + QStringLiteral("/.codex");
        ASSERT_TRUE(velmora::testing::writeFakeModelHome(codexHome, model.port()));
        const QString failure = velmora::testing::runOfflineCodexExec(model, root.filePath(QStringLiteral("project")), prompt,
                                                                      environment, root.filePath(QStringLiteral("codex-exec.log")));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    void switchCodexOn()
    {
        const QString home = root.filePath(QStringLiteral("home"));
        const QString codexHome = home + QStringLiteral("/.codex");
        // Switched on in the Agents settings: the switch and the folder grant; nothing else is set.
        {
            const Expected<QByteArray> bookmark = createBookmark(codexHome);
            ASSERT_TRUE(bookmark);
            DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
            ASSERT_TRUE(defaults.remove(QStringLiteral("bridgeURL")));
            ASSERT_TRUE(defaults.set(QStringLiteral("codexExecutablePath"), velmora::testing::codexPeerBinary()));
            ASSERT_TRUE(defaults.set(QStringLiteral("codexProviderEnabled"), true));
            ASSERT_TRUE(defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark));
            ASSERT_TRUE(defaults.flush());
        }
    }

    // Openbox on the display, once the tray's panel shows, with the panel's strip of the screen
    // taken out of its work area.
    void startWindowManager()
    {
        // Openbox writes its messages (a missing menu file, ...) to standard output: into a file here,
        // since writing to a closed output would end it with SIGPIPE in the middle of its start.
        QFile windowManagerLog(root.filePath(QStringLiteral("openbox.log")));
        ASSERT_TRUE(windowManagerLog.open(QIODevice::WriteOnly));
        // Openbox's own configuration binds a press in a window to focusing and raising it, which it
        // does by grabbing the pointer for a moment at every press. The test tells the window manager's
        // move from other grabs by nothing else, so here the window manager binds no button.
        const QString windowManagerConfig = root.filePath(QStringLiteral("openbox-rc.xml"));
        {
            QFile config(windowManagerConfig);
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write("<?xml version=\"1.0\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                         "  <focus><focusNew>yes</focusNew></focus>\n"
                         "  <mouse></mouse>\n"
                         "</openbox_config>\n");
        }
        // The tray's panel shows before the window manager starts: a panel mapped while openbox takes
        // the display can be left out of its windows, and its strip of the screen with it.
        ASSERT_TRUE(waitFor([&] {
            const ToolResult tree = runTool(tool("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, environment);
            const QRegularExpression panel(QStringLiteral("(0x[0-9a-f]+) \"gtk-sni-tray-standalone\":.* \\d+x40\\+"));
            const QRegularExpressionMatch m = panel.match(QString::fromUtf8(tree.output));
            return m.hasMatch()
                   && runTool(tool("xwininfo"), {QStringLiteral("-id"), m.captured(1)}, environment).output.contains("IsViewable");
        })) << "the tray's panel did not show";
        windowManager = start(tool("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), windowManagerConfig},
                              windowManagerLog.handle());
        ASSERT_TRUE(windowManager);
        windowManagerLog.close();
        // The program learns what the window manager supports once, as it starts (the root window's
        // _NET_SUPPORTED), and moves and resizes through it only when that lists _NET_WM_MOVERESIZE.
        // Openbox names itself (_NET_SUPPORTING_WM_CHECK) a moment before it writes that list; a
        // program started in between never sees the window manager's moves.
        ASSERT_TRUE(waitFor([&] {
            const ToolResult supported = runTool(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")}, environment);
            return supported.output.contains("_NET_WM_MOVERESIZE");
        })) << "openbox did not take the display; running: " << windowManager->isRunning();
        // The tray's panel at the top keeps its strip of the screen (its strut) once openbox has seen
        // its window; a window placed before that is moved down under the test's hands.
        ASSERT_TRUE(waitFor([&] { return windowManagerWorkArea().top() > 0; }))
            << "the tray's panel took no part of the screen; work area "
            << runTool(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, environment).output.toStdString()
            << ", tray host running: " << trayHost->isRunning() << ", windows:\n"
            << runTool(tool("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, environment).output.toStdString();
    }

    // The screen less the tray's panel, where a maximized window goes (_NET_WORKAREA).
    QRect windowManagerWorkArea()
    {
        const ToolResult area = runTool(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, environment);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(QString::fromUtf8(area.output));
        return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                            : QRect();
    }

    // Every process below `pid`.
    static QList<pid_t> descendants(pid_t pid)
    {
        QList<pid_t> found;
        QList<pid_t> parents{pid};
        while (!parents.isEmpty()) {
            const pid_t parent = parents.takeFirst();
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                bool number = false;
                const pid_t candidate = entry.toInt(&number);
                if (!number)
                    continue;
                QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = stat.readAll();
                const qsizetype close = text.lastIndexOf(')');
                const QList<QByteArray> fields = text.mid(close + 2).split(' ');
                if (fields.size() > 1 && fields[1].toInt() == parent) {
                    found << candidate;
                    parents << candidate;
                }
            }
        }
        return found;
    }

    QTemporaryDir root;
    QString program;
    QStringList environment;
    QString fakeCodex;
    QString codexPidFile;
    QByteArray announcement;
    QString displayName;
    std::unique_ptr<ChildProcess> xvfb, sessionBus, watcher, trayHost, app, second, windowManager;
};

} // namespace

namespace {

// The speech engine's and the sound output's libraries (eSpeak NG, Qt Multimedia, the sound
// server's client) that a process has mapped.
QStringList speechLibrariesMapped(pid_t pid)
{
    return velmora::testing::mappedFiles(pid, [](const QString& path) {
        const QString name = path.section(u'/', -1);
        return name.startsWith(QStringLiteral("libespeak-ng")) || name.startsWith(QStringLiteral("libQt6Multimedia"))
               || name.startsWith(QStringLiteral("libpulse"));
    });
}

} // namespace

TEST_F(DesktopSession, TrayItemRegistersAndTheMainWindowOpensAtLaunch)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); })) << "no tray item registered";
    // The window comes first: the tray item registers once the window has drawn.
    EXPECT_FALSE(programWindows().isEmpty()) << "the tray item registered before the main window showed";
    EXPECT_EQ(registeredItems().size(), 1);
    ASSERT_TRUE(app->isRunning());
    // The main window (960 by 640) is shown at launch.
    QList<velmora::testing::XTopLevelWindow> windows;
    ASSERT_TRUE(waitFor([&] {
        windows = programWindows();
        return !windows.isEmpty();
    })) << "no main window";
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].geometry.size(), QSize(960, 640));
    // Nothing at start reads aloud: the speech engine and the sound output stay unloaded.
    EXPECT_TRUE(speechLibrariesMapped(app->pid()).isEmpty()) << speechLibrariesMapped(app->pid()).join(u", ").toStdString();

    // The tray host draws the item a moment after it registered: pictures are taken until the
    // beacon's light dots show in the host's bar along the top.
    const QString shot = test::binaryDirectory() + QStringLiteral("/tests/app/desktop_session.png");
    const auto showsBeacon = [&] {
        QFile::remove(shot);
        if (!screenshot(shot))
            return false;
        const QImage image(shot);
        int light = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < 40 && y < image.height(); ++y)
                light += qGray(image.pixel(x, y)) > 200;
        return light >= 6;
    };
    EXPECT_TRUE(waitFor(showsBeacon)) << "no beacon in the tray host's bar";
    EXPECT_TRUE(QFileInfo::exists(shot));
}

TEST_F(DesktopSession, ALaterStartForwardsItsURLAndExits)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); }));
    const QString socket = environment.filter(QRegularExpression(QStringLiteral("^XDG_RUNTIME_DIR="))).first().mid(16)
        + QStringLiteral("/app.velmora.relay.instance");
    ASSERT_TRUE(QFileInfo::exists(socket)) << "the running instance listens in the runtime folder";

    for (const QStringList& arguments :
         {QStringList{QStringLiteral("velmora://status")},
          QStringList{QStringLiteral("app.velmora.relay.apple-signin:/complete?state=x&error=cancelled")}, QStringList{}}) {
        second = startProgram(arguments);
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->waitForExit(30s)) << "the later start did not end";
        EXPECT_EQ(second->exitStatus(), 0);
        EXPECT_TRUE(app->isRunning()) << "the first instance keeps running";
    }
    EXPECT_EQ(registeredItems().size(), 1) << "still one tray item";
}

TEST_F(DesktopSession, TrayMenuOpensTheSettingsAndQuits)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); }));
    // The menu is filled in after the item registers: read it once it holds its last entry.
    TrayMenu menu;
    EXPECT_TRUE(waitFor([&] {
        menu = trayMenu();
        return menu.ids.contains(QStringLiteral("Quit Velmora"));
    })) << "tray menu: " << QStringList(menu.ids.keys()).join(u", ").toStdString();
    ASSERT_FALSE(menu.path.isEmpty());
    for (const char* label : {"Open Velmora", "Settings…", "Quit Velmora"})
        EXPECT_TRUE(menu.ids.contains(QString::fromUtf8(label))) << label;
    // Without a cloud configuration nobody can sign in: the status follows the agents instead.
    EXPECT_FALSE(menu.ids.contains(QStringLiteral("Sign in required")));

    // "Settings…" opens the main window's settings where the status line points: the account page
    // while the agents connect or are ready, the devices page once something needs attention. The
    // fake Codex never answers, so the status turns from the one to the other as its connection
    // attempts fail, at a pace the machine's load sets. The status is read before and after the
    // click; a click while it changed is made again.
    // One text stands for two statuses ("Needs attention" is both a missing agent grant and a relay
    // that needs attention), so a shown text allows the sections of every status that shows it.
    const auto shownSections = [&](const TrayMenu& shown) {
        using Status = VelmoraMenuPanel::Status;
        QSet<QString> sections;
        for (const Status status : {Status::ready, Status::connecting, Status::signedOut, Status::needsAgentAccess,
                                    Status::needsAttention}) {
            if (shown.ids.contains(VelmoraMenuPanel::statusText(status)))
                sections.insert(rawValue(settingsSection(status)));
        }
        return sections;
    };
    QSet<QString> clickedDuring;
    for (int attempt = 0; attempt < 5 && clickedDuring.isEmpty(); ++attempt) {
        const QSet<QString> before = shownSections(trayMenu());
        ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Settings…")));
        if (before == shownSections(trayMenu()))
            clickedDuring = before;
    }
    ASSERT_FALSE(clickedDuring.isEmpty()) << "the status line kept changing";
    QStringList allowed(clickedDuring.cbegin(), clickedDuring.cend());
    allowed.sort();
    EXPECT_TRUE(waitFor([&] {
        const QByteArray stored = programDefaults();
        if (!stored.contains("\"macWindowTab\": \"settings\""))
            return false;
        return std::any_of(allowed.cbegin(), allowed.cend(), [&](const QString& section) {
            return stored.contains("\"macSettingsSection\": \"" + section.toUtf8() + "\"");
        });
    })) << "expected the section " << allowed.join(u" or ").toStdString() << ": " << programDefaults().toStdString();

    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(app->waitForExit(30s)) << "Quit Velmora did not end the program";
    EXPECT_EQ(app->exitStatus(), 0);
}

TEST_F(DesktopSession, ClosingTheWindowKeepsTheProgramAndAReopenBringsTheWindowBack)
{
    ASSERT_NO_FATAL_FAILURE(startProgramAndCloseItsWindow());
    EXPECT_TRUE(app->isRunning()) << "with a tray item, closing the window leaves the program running";

    // A later start without arguments is a reopen request.
    second = startProgram();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForExit(30s));
    EXPECT_EQ(second->exitStatus(), 0);
    ASSERT_TRUE(waitFor([&] { return !programWindows().isEmpty(); })) << "the reopen request showed no window";
    EXPECT_EQ(programWindows().size(), 1) << "one main window";
}

TEST_F(DesktopSession, AStartToAClosedWindowLeavesTheLibrariesOpenedOnFirstUseUnmapped)
{
    // Nothing from the start to a closed window hashes, signs or encrypts, reads an agent's
    // database or a reply's Markdown: OpenSSL's libcrypto (over a megabyte resident once mapped),
    // SQLite and cmark-gfm are opened by the first thing that does.
    ASSERT_NO_FATAL_FAILURE(startProgramAndCloseItsWindow());
    ASSERT_TRUE(app->isRunning());
    const QStringList mapped = velmora::testing::mappedFiles(pid_t(app->pid()), [](const QString& path) {
        const QString name = path.section(u'/', -1);
        return name.startsWith(QStringLiteral("libcrypto")) || name.startsWith(QStringLiteral("libsqlite3"))
               || name.startsWith(QStringLiteral("libcmark-gfm"));
    });
    EXPECT_EQ(mapped.join(u' ').toStdString(), "");
}

// The names of a process's threads that run now.
QStringList threadNames(pid_t pid)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// Closing the window leaves nothing of it drawing: its render thread ends, with the scene graph
// and the graphics context it held. The tray's "Open Velmora" brings the same window back on the
// page and the half of the page the user left, and the page works.
TEST_F(DesktopSession, AClosedWindowDrawsNothingAndTheTrayBringsItBackWhereItWasLeft)
{
    if (tool("xdotool").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "xdotool or xwininfo is not installed (tools/setup.sh installs them)";
    const QString home = root.filePath(QStringLiteral("home"));
    const QString probe = root.filePath(QStringLiteral("runtime/item-probe-reopen"));
    ASSERT_NO_FATAL_FAILURE(startProgramWithProbe(probe, QSize(1100, 740)));
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); })) << "no tray item";
    QString window = QString::number(programWindows().first().id);
    ASSERT_TRUE(waitFor([&] { return !probeItems(probe, QStringLiteral("usageSurface")).isEmpty(); }, 60s));
    const auto clickOn = [&](const ProbedItem& item) {
        const QPoint centre = item.rect.center().toPoint();
        return runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                         QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")},
                       environment).status == 0;
    };
    // Settings › Appearance, on its Widgets half (view state the window does not store).
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowfocus"), window}, environment).status, 0);
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")}, environment).status, 0);
    QRect windowRect = xwininfoGeometry(window, environment);
    const std::optional<ProbedItem> row =
        velmora::testing::probeSettledItem(probe, QStringLiteral("VelmoraSettingsSection.appearance"), 30s, windowRect);
    ASSERT_TRUE(row) << "the settings list has no Appearance row";
    ASSERT_TRUE(clickOn(*row));
    const std::optional<ProbedItem> widgetsTab =
        velmora::testing::probeSettledItem(probe, QStringLiteral("VelmoraAppearanceTab.Widgets"), 30s, windowRect);
    ASSERT_TRUE(widgetsTab) << "the Appearance page has no Widgets tab";
    ASSERT_TRUE(clickOn(*widgetsTab));
    ASSERT_TRUE(velmora::testing::probeSettledItem(probe, QStringLiteral("WidgetColors.Preset.ocean"), 60s, windowRect))
        << "the Widgets half shows no palettes";
    EXPECT_TRUE(threadNames(app->pid()).contains(QStringLiteral("QSGRenderThread")))
        << "the shown window draws on a render thread of its own: " << threadNames(app->pid()).join(u", ").toStdString();

    velmora::testing::XDisplayClient client(displayName);
    ASSERT_TRUE(client.requestClose(window.toUInt()));
    ASSERT_TRUE(waitFor([&] { return programWindows().isEmpty(); })) << "the window did not close";
    EXPECT_TRUE(waitFor([&] { return !threadNames(app->pid()).contains(QStringLiteral("QSGRenderThread")); }))
        << "the closed window's render thread still runs";
    ASSERT_TRUE(app->isRunning());

    TrayMenu menu;
    ASSERT_TRUE(waitFor([&] {
        menu = trayMenu();
        return menu.ids.contains(QStringLiteral("Open Velmora"));
    })) << "tray menu: " << QStringList(menu.ids.keys()).join(u", ").toStdString();
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Open Velmora")));
    ASSERT_TRUE(waitFor([&] { return programWindows().size() == 1; })) << "Open Velmora showed no window";
    window = QString::number(programWindows().first().id);
    windowRect = xwininfoGeometry(window, environment);
    const std::optional<ProbedItem> ocean =
        velmora::testing::probeSettledItem(probe, QStringLiteral("WidgetColors.Preset.ocean"), 60s, windowRect);
    ASSERT_TRUE(ocean) << "the window came back elsewhere than the Widgets half of Appearance";
    EXPECT_TRUE(threadNames(app->pid()).contains(QStringLiteral("QSGRenderThread")));
    ASSERT_TRUE(clickOn(*ocean));
    const QString suiteFile = home + QStringLiteral("/.local/share/velmora/group/group-defaults.json");
    EXPECT_TRUE(waitFor([&] {
        DefaultsStore reader(suiteFile);
        return VelmoraWidgetColorPreferences::load(reader)
               == VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
    }, 30s)) << "the palette chosen in the window opened again never reached " << suiteFile.toStdString();
    EXPECT_TRUE(screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/desktop_session_reopened_appearance.png")));
}

TEST_F(DesktopSession, WithoutATrayTheWindowIsTheWayInAndClosingItQuits)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !programWindows().isEmpty(); })) << "no main window";
    EXPECT_TRUE(registeredItems().isEmpty());
    velmora::testing::XDisplayClient client(displayName);
    ASSERT_TRUE(client.requestClose(programWindows().first().id));
    ASSERT_TRUE(app->waitForExit(30s)) << "closing the only way in did not quit";
    EXPECT_EQ(app->exitStatus(), 0);
}

TEST_F(DesktopSession, TermEndsTheProgramWithNoChildLeft)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); }));
    // The coordinator starts the (fake) Codex app-server.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(codexPidFile) && QFileInfo(codexPidFile).size() > 0; }))
        << "the program started no Codex app-server";
    QList<pid_t> children;
    ASSERT_TRUE(waitFor([&] {
        children = descendants(app->pid());
        return !children.isEmpty();
    }));

    ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
    ASSERT_TRUE(app->waitForExit(30s)) << "SIGTERM did not end the program";
    EXPECT_EQ(app->exitStatus(), 0) << "the program quit through its own termination path";
    for (const pid_t child : children)
        EXPECT_TRUE(waitFor([&] { return velmora::testing::hasEnded(child); }, 10s)) << "process " << child << " was left";
}

TEST_F(DesktopSession, AKilledProgramTakesItsAppServerWithIt)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(codexPidFile) && QFileInfo(codexPidFile).size() > 0; }))
        << "the program started no Codex app-server";
    QFile file(codexPidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t server = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(server, 1);

    // No termination path runs: the kernel ends the child.
    ASSERT_EQ(::kill(app->pid(), SIGKILL), 0);
    ASSERT_TRUE(app->waitForExit(10s));
    const bool ended = waitFor([&] { return velmora::testing::hasEnded(server); }, 1s);
    if (!ended)
        ::kill(server, SIGKILL);
    EXPECT_TRUE(ended) << "the app-server outlived the killed program";
}


// A desktop where nobody has made a keyring yet: the Secret Service is started by the bus on
// demand and would ask for a password for a new keyring the moment anything creates one.
TEST_F(DesktopSession, AStartWithoutAKeyringAsksNothing)
{
    if (tool("gnome-keyring-daemon").isEmpty() || tool("xwininfo").isEmpty() || tool("dbus-monitor").isEmpty())
        GTEST_SKIP() << "gnome-keyring, x11-utils and dbus-monitor are not installed (tools/setup.sh installs them)";
    const QString busVariable = QStringLiteral("DBUS_SESSION_BUS_ADDRESS=");
    const auto bus = std::find_if(environment.cbegin(), environment.cend(),
                                  [&](const QString& variable) { return variable.startsWith(busVariable); });
    ASSERT_NE(bus, environment.cend());
    // Everything on the bus from before the program starts.
    BusMonitor monitor;
    ASSERT_TRUE(monitor.start(bus->mid(busVariable.size()), environment)) << monitor.output().toStdString();

    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !programWindows().isEmpty(); })) << "no main window";

    // The start-up reads are done when the worktree key is on disk; the tray item comes after.
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] {
        return QFileInfo::exists(root.filePath(QStringLiteral("home/.config/velmora/tidewarden-worktree-identifier-key")));
    })) << "the worktree key lives in its owner-only file";
    // What the bus passed on until now: the program's start-up, its keychain reads answered.
    const qsizetype startedUp = monitor.mark(QStringLiteral("started-up"));
    ASSERT_GE(startedUp, 0) << "the monitor did not show the test's own signal";
    const QList<BusMessage> seen = monitor.messages().mid(0, startedUp);
    // Answered by the keychain the bus started, not by the bus for want of one.
    const auto answered = [&](const BusMessage& call) {
        return std::any_of(seen.cbegin(), seen.cend(), [&](const BusMessage& m) {
            return (m.type == u"method return" || m.type == u"error") && m.destination == call.sender
                   && m.replySerial == call.serial && m.sender != u"org.freedesktop.DBus";
        });
    };
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [&](const BusMessage& m) {
        return m.type == u"method call" && m.interface == u"org.freedesktop.Secret.Service" && m.member == u"SearchItems"
               && answered(m);
    })) << "the program's start-up read of the keychain was not answered on the bus\n"
        << monitor.output().toStdString();
    // Making a keyring or unlocking one is what brings up the password prompt; nobody asked for
    // either, nor for a prompt, nor talked to the keyring's prompter.
    for (const BusMessage& m : seen) {
        const bool makesOrUnlocks = m.interface == u"org.freedesktop.Secret.Service"
                                    && (m.member == u"CreateCollection" || m.member == u"Unlock");
        const bool prompts = m.interface == u"org.freedesktop.Secret.Prompt" || m.interface.startsWith(u"org.gnome.keyring.")
                             || m.destination.startsWith(u"org.gnome.keyring.");
        EXPECT_FALSE(makesOrUnlocks || prompts) << m.line.toStdString();
    }
    const ToolResult tree = runTool(tool("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, environment);
    ASSERT_EQ(tree.status, 0);
    EXPECT_FALSE(tree.output.contains("gcr-prompter")) << tree.output.toStdString();
    EXPECT_FALSE(QString::fromUtf8(tree.output).contains(u"keyring", Qt::CaseInsensitive)) << tree.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("home/.local/share/keyrings/login.keyring"))))
        << "no keyring was made";
    EXPECT_TRUE(app->isRunning());
}

// A keychain that waits for its user (a locked keyring whose prompt nobody answers): the window
// comes while the keychain still holds the program's request, and the program carries on when the
// keychain answers at last.
TEST_F(DesktopSession, TheWindowDoesNotWaitForTheKeychain)
{
    const QString busVariable = QStringLiteral("DBUS_SESSION_BUS_ADDRESS=");
    const auto bus = std::find_if(environment.cbegin(), environment.cend(),
                                  [&](const QString& variable) { return variable.startsWith(busVariable); });
    ASSERT_NE(bus, environment.cend());
    HeldSecretService keychain;
    ASSERT_TRUE(keychain.serveOn(bus->mid(busVariable.size()))) << "the test cannot take the Secret Service's name";

    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !programWindows().isEmpty(); }, 60s))
        << "no main window while the keychain had not answered";
    // The program asks the keychain at start-up; with the window up, nothing it asked has been
    // answered.
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return keychain.received().contains(QStringLiteral("SearchItems")); }, 30s))
        << keychain.received().join(u", ").toStdString();
    EXPECT_EQ(keychain.unanswered(), keychain.received().size());

    // The keychain answers: the reads queued behind the first one reach it, and the program goes on.
    keychain.release();
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return keychain.received().size() >= 2; }, 30s))
        << "the program stopped asking the keychain once it answered";
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return !registeredItems().isEmpty(); }, 30s));
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("home/.config/velmora/tidewarden-worktree-identifier-key"))))
        << "the worktree key lives in its owner-only file";
    EXPECT_TRUE(app->isRunning());
}

// The window's own title band and edges under a real window manager: what the desktop reads back
// with xwininfo changes as the user drags, resizes, double-clicks and clicks the window buttons.
TEST_F(DesktopSession, TheWindowMovesResizesAndMaximizesUnderAWindowManager)
{
    for (const char* name : {"openbox", "xdotool", "xwininfo"}) {
        if (tool(name).isEmpty())
            GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)";
    }
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    const auto workArea = [&] { return windowManagerWorkArea(); };
    app = startProgram();
    ASSERT_TRUE(app);
    QString window;
    ASSERT_TRUE(waitFor([&] {
        const ToolResult found = runTool(tool("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--classname"), QStringLiteral("velmora-relay")},
                                         environment);
        const QList<QByteArray> ids = found.output.trimmed().split('\n');
        window = ids.size() == 1 ? QString::fromLatin1(ids[0]) : QString();
        return !window.isEmpty() && xwininfoGeometry(window, environment).width() == 960;
    })) << "no main window";
    const auto geometry = [&] { return xwininfoGeometry(window, environment); };
    // The window manager moves and resizes with the pointer grabbed, and follows only the motion
    // it sees after its grab: a press here asks it to take over (_NET_WM_MOVERESIZE), and it does
    // so a moment later. A resize goes at the pace of the program's redraws, each step waiting for
    // the program to have drawn the last one (_NET_WM_SYNC_REQUEST). A hand holds the button until
    // the window follows and watches it follow; synthetic input that does not wait is over before
    // the grab or the redraw (the window stays put or stops short, and a grab that comes after the
    // release then swallows the next click). So each press waits for the grab, each step for the
    // window to follow, and each release for the pointer to come back.
    // The pointer's moves, presses and releases are sent from here (XTEST) as each awaited change
    // comes, with no tool started between them: on a loaded machine starting a tool can take longer
    // than a hand's pause.
    velmora::testing::XDisplayClient pointer(displayName);
    ASSERT_TRUE(pointer.watchPointerGrabs(window.toUInt()));
    using Grab = velmora::testing::XDisplayClient::PointerGrab;
    const auto moveTo = [&](const QRect& g, QPoint point) { return pointer.sendMotion(g.x() + point.x(), g.y() + point.y()); };
    const auto press = [&](const QRect& g, QPoint point) {
        if (!moveTo(g, point) || !pointer.sendButton(1, true))
            return false;
        if (pointer.waitForPointerGrab(Grab::taken, 10s))
            return true;
        // Nobody took the pointer: let go, so that the next press is one.
        pointer.sendButton(1, false);
        return false;
    };
    const auto release = [&] { return pointer.sendButton(1, false) && pointer.waitForPointerGrab(Grab::released, 10s); };
    // A drag in five steps; `follows(offset)` tells whether the window has followed the pointer
    // that far.
    const auto drag = [&](const QRect& g, QPoint from, QPoint by, const std::function<bool(QPoint)>& follows) {
        if (!press(g, from))
            return false;
        for (int step = 1; step <= 5; ++step) {
            const QPoint offset(by.x() * step / 5, by.y() * step / 5);
            if (!moveTo(g, from + offset) || !waitFor([&] { return follows(offset); }, 10s)) {
                release();
                return false;
            }
        }
        return release();
    };

    // The window manager places the window after it maps; the test starts from where it stays.
    QRect before;
    int sameReads = 0;
    ASSERT_TRUE(waitFor([&] {
        const QRect now = geometry();
        sameReads = now == before ? sameReads + 1 : 0;
        before = now;
        return sameReads >= 3;
    })) << "the window did not settle";
    ASSERT_EQ(before.size(), QSize(960, 640));
    const QString shots = test::binaryDirectory() + QStringLiteral("/tests/app/");
    screenshot(shots + QStringLiteral("desktop_window.png"));

    // Dragging the title band where no control is moves the window: above the sidebar, and over
    // the detail column, whose page reaches to the top edge and takes presses there. The window
    // stays clear of the screen's edges, where the window manager holds it back a little.
    const struct {
        const char* where;
        QPoint from;
        QPoint by;
    } bandDrags[] = {
        {"the sidebar's band", QPoint(130, 12), QPoint(120, 40)},
        {"the detail column's band", QPoint(before.width() - 200, 12), QPoint(-100, -30)},
    };
    for (const auto& d : bandDrags) {
        SCOPED_TRACE(d.where);
        const QRect start = geometry();
        EXPECT_TRUE(drag(start, d.from, d.by,
                         [&](QPoint offset) { return geometry().topLeft() == start.topLeft() + offset; }))
            << "moved to " << geometry().x() << "," << geometry().y();
        EXPECT_EQ(geometry(), QRect(start.topLeft() + d.by, start.size()));
    }

    // Dragging the bottom-right corner resizes it (smaller, away from the screen's edges).
    const QRect moved = geometry();
    EXPECT_TRUE(drag(moved, QPoint(moved.width() - 2, moved.height() - 2), QPoint(-100, -60),
                     [&](QPoint offset) { return geometry().size() == moved.size() + QSize(offset.x(), offset.y()); }))
        << "resized to " << geometry().width() << "x" << geometry().height();
    EXPECT_EQ(geometry(), QRect(moved.topLeft(), QSize(860, 580)));

    // A window button in the band is a control: a click on the maximize button maximizes the
    // window to the screen less the tray's panel, a second one puts it back where it was.
    const QRect resized = geometry();
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_TRUE(moveTo(resized, QPoint(resized.width() - 48, 14)) && pointer.sendButton(1, true)
                && pointer.sendButton(1, false));
    EXPECT_TRUE(waitFor([&] { return geometry() == area; }, 10s))
        << "after the maximize button: " << geometry().x() << "," << geometry().y() << " " << geometry().width() << "x"
        << geometry().height();
    const QRect maximized = geometry();
    ASSERT_TRUE(moveTo(maximized, QPoint(maximized.width() - 48, 14)) && pointer.sendButton(1, true)
                && pointer.sendButton(1, false));
    EXPECT_TRUE(waitFor([&] { return geometry() == resized; }, 10s))
        << "after the restore button: " << geometry().x() << "," << geometry().y() << " " << geometry().width() << "x"
        << geometry().height();

    // A double-click in the title band maximizes it too. The first press of the double-click asks
    // for a move, as any press there does; the second, once the pointer is back, is the
    // double-click; both fall within the double-click interval.
    ASSERT_TRUE(press(geometry(), QPoint(130, 12)) && release());
    ASSERT_TRUE(pointer.sendButton(1, true) && pointer.sendButton(1, false));
    EXPECT_TRUE(waitFor([&] { return geometry() == area; }, 10s))
        << "after a double-click: " << geometry().x() << "," << geometry().y() << " " << geometry().width() << "x"
        << geometry().height();
    screenshot(shots + QStringLiteral("desktop_window_maximized.png"));

    // The buttons sit at the right of the band: minimize, maximize (restore now), close. The
    // maximize button puts the window back.
    const QRect full = geometry();
    ASSERT_TRUE(moveTo(full, QPoint(full.width() - 48, 14)) && pointer.sendButton(1, true) && pointer.sendButton(1, false));
    EXPECT_TRUE(waitFor([&] { return geometry().size() == resized.size(); }, 10s))
        << "after restore: " << geometry().width() << "x" << geometry().height();

    // Minimize unmaps it; close (with a tray) hides the window and the program stays.
    const QRect restored = geometry();
    ASSERT_TRUE(moveTo(restored, QPoint(restored.width() - 78, 14)) && pointer.sendButton(1, true)
                && pointer.sendButton(1, false));
    EXPECT_TRUE(waitFor([&] {
        return !runTool(tool("xwininfo"), {QStringLiteral("-id"), window}, environment).output.contains("IsViewable");
    }, 10s)) << "minimize left the window shown";
    EXPECT_TRUE(app->isRunning());
}

// A window the user maximized through the window manager stays maximized whatever brings it
// forward: Ctrl+, in the window, the tray's "Settings…", the tray's "Open Velmora" after the
// window was closed or minimized, and a later start (a reopen request) after it was minimized.
// Ctrl+Q in the window quits as the tray's "Quit Velmora" does.
TEST_F(DesktopSession, AMaximizedWindowStaysMaximizedWhateverBringsItForwardAndCtrlQQuits)
{
    for (const char* name : {"openbox", "xdotool", "xwininfo", "xprop"}) {
        if (tool(name).isEmpty())
            GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)";
    }
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    const QRect area = windowManagerWorkArea();
    velmora::testing::XDisplayClient client(displayName);
    std::uint32_t window = 0;
    // Under the window manager the program's windows are inside its frames: found by their class.
    const auto shownWindows = [&] {
        QList<std::uint32_t> ids;
        QProcessEnvironment display;
        for (const QString& variable : std::as_const(environment))
            display.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        for (const QString& id : velmora::testing::searchWindows(display, {QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                                                           QStringLiteral("velmora-relay")}))
            ids << id.toUInt();
        return ids;
    };
    const auto maximized = [&] {
        const QStringList states = client.windowStates(window);
        return states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
               && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"))
               && !states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"))
               && xwininfoGeometry(QString::number(window), environment) == area;
    };
    const auto describe = [&] {
        const QRect g = xwininfoGeometry(QString::number(window), environment);
        return QStringLiteral("[%1] at %2,%3 %4x%5 (work area %6x%7)").arg(client.windowStates(window).join(u' ')).arg(g.x())
            .arg(g.y()).arg(g.width()).arg(g.height()).arg(area.width()).arg(area.height()).toStdString();
    };
    // The window manager handles requests in the order they reach it: once a request of the
    // test's own (keeping the window above, then not) has been handled, so has everything the
    // program asked before it.
    const auto windowManagerCaughtUp = [&] {
        return client.requestState(window, true, "_NET_WM_STATE_ABOVE")
               && waitFor([&] { return client.windowStates(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }, 10s)
               && client.requestState(window, false, "_NET_WM_STATE_ABOVE")
               && waitFor([&] { return !client.windowStates(window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")); }, 10s);
    };
    const auto storedTab = [&] {
        return QRegularExpression(QStringLiteral("\"macWindowTab\": \"([^\"]*)\"")).match(QString::fromUtf8(programDefaults())).captured(1);
    };
    // The program on the overview, its window maximized by the window manager.
    const auto startMaximized = [&] {
        {
            DefaultsStore defaults(root.filePath(QStringLiteral("home/.config/velmora/defaults.json")));
            ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("overview")));
            ASSERT_TRUE(defaults.flush());
        }
        app = startProgram();
        ASSERT_TRUE(app);
        ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty() && shownWindows().size() == 1; }))
            << "no window or no tray item";
        window = shownWindows().first();
        ASSERT_TRUE(client.requestMaximized(window, true));
        ASSERT_TRUE(waitFor(maximized, 10s)) << "openbox did not maximize the window: " << describe();
    };
    const auto minimize = [&] {
        ASSERT_TRUE(client.requestMinimized(window));
        ASSERT_TRUE(waitFor([&] { return client.windowStates(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")); }, 10s))
            << "openbox did not minimize the window: " << describe();
    };
    const auto pressKeys = [&](const char* keys) {
        ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)}, environment).status, 0);
        ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}, environment).status, 0);
    };

    // Ctrl+, opens the settings in the maximized window.
    ASSERT_NO_FATAL_FAILURE(startMaximized());
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+comma"));
    ASSERT_TRUE(waitFor([&] { return storedTab() == u"settings"; })) << "Ctrl+, did not open the settings";
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(maximized()) << "after Ctrl+,: " << describe();
    // Ctrl+Q quits.
    ASSERT_NO_FATAL_FAILURE(pressKeys("ctrl+q"));
    ASSERT_TRUE(app->waitForExit(30s)) << "Ctrl+Q did not end the program";
    EXPECT_EQ(app->exitStatus(), 0);

    // The tray's "Settings…" the same way.
    ASSERT_NO_FATAL_FAILURE(startMaximized());
    TrayMenu menu;
    ASSERT_TRUE(waitFor([&] {
        menu = trayMenu();
        return menu.ids.contains(QStringLiteral("Quit Velmora"));
    }));
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Settings…")));
    ASSERT_TRUE(waitFor([&] { return storedTab() == u"settings"; })) << "Settings… did not open the settings";
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(maximized()) << "after the tray's Settings…: " << describe();

    // Closed, then brought back by the tray's "Open Velmora": maximized as it was left.
    ASSERT_TRUE(client.requestClose(window));
    ASSERT_TRUE(waitFor([&] { return shownWindows().isEmpty(); })) << "the window did not close";
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Open Velmora")));
    ASSERT_TRUE(waitFor([&] { return shownWindows().size() == 1; })) << "Open Velmora showed no window";
    window = shownWindows().first();
    EXPECT_TRUE(waitFor(maximized, 10s)) << "after a close and Open Velmora: " << describe();
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(maximized()) << "after a close and Open Velmora: " << describe();

    // Minimized, then brought back by "Open Velmora" and by a later start: restored to maximized.
    ASSERT_TRUE(waitFor(maximized, 10s)) << describe();
    ASSERT_NO_FATAL_FAILURE(minimize());
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Open Velmora")));
    EXPECT_TRUE(waitFor([&] { return !client.windowStates(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")); }, 10s))
        << "Open Velmora left the window minimized: " << describe();
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(maximized()) << "after a minimize and Open Velmora: " << describe();

    ASSERT_TRUE(waitFor(maximized, 10s)) << describe();
    ASSERT_NO_FATAL_FAILURE(minimize());
    second = startProgram();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForExit(30s));
    EXPECT_TRUE(waitFor([&] { return !client.windowStates(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")); }, 10s))
        << "the reopen request left the window minimized: " << describe();
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(maximized()) << "after a minimize and a reopen: " << describe();

    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(app->waitForExit(30s)) << "Quit Velmora did not end the program";
    EXPECT_EQ(app->exitStatus(), 0);
}

// A new user's first run: no account, no bridge, no settings file, on a computer whose network
// has only loopback (the ctest entry "app_local_first_session" runs this test in a network
// namespace of its own). Codex is switched on as the Agents settings store it; a real offline
// Codex turn is shown in the desktop widget store (read here, in another process than the
// program's) and the tray says "Connected".
TEST_F(DesktopSession, LocalFirstAgentsShowWithNoAccountAndNoBridge)
{
    if (!qEnvironmentVariableIsSet("VELMORA_LOCAL_FIRST_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_local_first_session";
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        ASSERT_TRUE(interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            << "only loopback may be reachable, found " << interface.name().toStdString();
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";

    velmora::testing::FakeResponsesServer model;
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexTurn(model, QStringLiteral("Fix the flaky login test")));
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/velmora/cloud.json")));

    app = startProgram();
    ASSERT_TRUE(app);

    // The widget store: the turn's task, under this computer's own display scope.
    const auto store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
    ASSERT_TRUE(store.has_value());
    QStringList titles;
    // Read twice a second: every read holds the store's lock, which the program's writes only try.
    QElapsedTimer sinceRead;
    const bool shown = velmora::testing::runEventLoopUntil(
        [&] {
            if (sinceRead.isValid() && sinceRead.elapsed() < 500)
                return false;
            sinceRead.start();
            titles.clear();
            const auto read = store->readDisplaySnapshot();
            if (read && *read)
                for (const CodexTaskSnapshot& task : (*read)->state.rosterTasks)
                    titles << task.title;
            return titles.contains(QStringLiteral("Fix the flaky login test"));
        },
        120s);
    EXPECT_TRUE(shown) << "the widget store shows " << titles.join(u", ").toStdString() << "; its folder holds "
                       << QDir(VelmoraDesktopWidgetStorage::storeFolder(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt))
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                              .join(u", ")
                              .toStdString();

    // The tray follows the agents: connected, and no sign-in asked for.
    TrayMenu menu;
    EXPECT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            menu = trayMenu();
            return menu.ids.contains(QStringLiteral("Connected"));
        },
        60s))
        << "tray menu: " << QStringList(menu.ids.keys()).join(u", ").toStdString();
    EXPECT_FALSE(menu.ids.contains(QStringLiteral("Sign in required")));

    // "Settings…" opens a section that has a page.
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Settings…")));
    EXPECT_TRUE(waitFor([&] { return programDefaults().contains("\"macWindowTab\": \"settings\""); }));
    EXPECT_TRUE(waitFor([&] { return programDefaults().contains("\"macSettingsSection\": \"account\""); }))
        << programDefaults().toStdString();
}

// The same first run, seen in the overview: the turn of a real offline Codex app-server shows as
// a task row of the recent tasks card, in English and in Japanese, in windows of 1280 × 800 and
// 1920 × 1080 (screenshots in the build's tests/app folder).
TEST_F(DesktopSession, LocalFirstOverviewShowsTheCodexTurnInTheRecentTasksCard)
{
    if (!qEnvironmentVariableIsSet("VELMORA_LOCAL_FIRST_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_local_first_session";
    if (tool("xdotool").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "xdotool or xwininfo is not installed (tools/setup.sh installs them)";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::FakeResponsesServer model;
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexTurn(model, QStringLiteral("Fix the flaky login test")));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString shots = test::binaryDirectory() + QStringLiteral("/tests/app/");
    const auto store = VelmoraDesktopWidgetStorage::inContainer(home + QStringLiteral("/.local/share/velmora/group"), std::nullopt);
    ASSERT_TRUE(store.has_value());

    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        {
            DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
            ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QString::fromLatin1(language)));
            ASSERT_TRUE(defaults.flush());
        }
        const QString probe = root.filePath(QStringLiteral("runtime/item-probe-%1").arg(QString::fromLatin1(language)));
        environment << QStringLiteral("VELMORA_ITEM_PROBE=") + probe;
        app = startProgram();
        environment.removeLast();
        ASSERT_TRUE(app);
        // The program has the turn's task once it writes it for the widgets.
        QElapsedTimer sinceRead;
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] {
                if (sinceRead.isValid() && sinceRead.elapsed() < 500)
                    return false;
                sinceRead.start();
                const auto read = store->readDisplaySnapshot();
                if (!read || !*read)
                    return false;
                for (const CodexTaskSnapshot& task : (*read)->state.rosterTasks) {
                    if (task.title == u"Fix the flaky login test")
                        return true;
                }
                return false;
            },
            120s))
            << "the program never showed the turn";
        QString window;
        ASSERT_TRUE(waitFor([&] {
            const QList<velmora::testing::XTopLevelWindow> shown = programWindows();
            window = shown.size() == 1 ? QString::number(shown.first().id) : QString();
            return !window.isEmpty();
        })) << "no main window";
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")},
                              environment).status, 0);
            ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowsize"), window, QString::number(size.width()),
                                                QString::number(size.height())}, environment).status, 0);
            EXPECT_TRUE(waitFor([&] { return xwininfoGeometry(window, environment).size() == size; }, 10s))
                << "the window did not take " << size.width() << "x" << size.height();
            // Inside the running program, found by object name: the recent tasks card with the
            // turn's row, and the usage surface, each showing and inside the window.
            const QRectF inWindow(0, 0, size.width(), size.height());
            const auto showsInside = [&](const ProbedItem& item) {
                return item.shows && inWindow.contains(item.rect);
            };
            EXPECT_TRUE(waitFor([&] {
                for (const ProbedItem& title : probeItems(probe, QStringLiteral("RecentTaskRow.Title"))) {
                    if (title.text == u"Fix the flaky login test" && showsInside(title))
                        return true;
                }
                return false;
            })) << "the recent tasks card does not show the turn's row";
            EXPECT_TRUE(waitFor([&] {
                const QList<ProbedItem> cards = probeItems(probe, QStringLiteral("overview-card-active-agents"));
                return cards.size() == 1 && showsInside(cards.first());
            })) << "no recent tasks card on the overview";
            EXPECT_TRUE(waitFor([&] {
                const QList<ProbedItem> surfaces = probeItems(probe, QStringLiteral("usageSurface"));
                return std::any_of(surfaces.begin(), surfaces.end(), showsInside);
            })) << "no usage surface shows on the overview";
            EXPECT_TRUE(screenshot(shots + QStringLiteral("overview_recent_tasks_%1_%2x%3.png")
                                               .arg(QString::fromLatin1(language))
                                               .arg(size.width())
                                               .arg(size.height())));
        }
        app->stop();
        app.reset();
    }
}

// A reply read aloud from its task row: a real offline Codex turn with a reply of several
// sentences shows in the recent tasks card, offering to read it with the speech engine not yet
// loaded; a click on the row's speaker control plays the reply
// into a sound server of the run's own (its null sink recorded, the recording measured above
// silence) and shows the playback panel, whose elapsed time moves; the card's settings overlay
// stays closed.
TEST_F(DesktopSession, LocalFirstOverviewReadsTheCodexReplyAloudFromItsRow)
{
    if (!qEnvironmentVariableIsSet("VELMORA_LOCAL_FIRST_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_local_first_session";
    if (tool("xdotool").isEmpty() || tool("pulseaudio").isEmpty() || tool("parec").isEmpty() || tool("sox").isEmpty())
        GTEST_SKIP() << "xdotool, pulseaudio, parec or sox is not installed (tools/setup.sh installs them)";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::SoundServer sound;
    ASSERT_TRUE(sound.start()) << sound.server.readAll().toStdString();
    velmora::testing::FakeResponsesServer model;
    model.reply = "I found the cause of the flaky login test. The session cookie expired before the refresh ran. "
                  "I moved the expiry check after the refresh and added a test for the late refresh. "
                  "All forty tests pass now, and the flaky one passed ten times in a row.";
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexTurn(model, QStringLiteral("Fix the flaky login test")));
    // The recent tasks card first on the overview, at the large size, whose rows offer reading.
    {
        VelmoraOverviewSurfaceLayout layout = VelmoraOverviewSurfaceLayout::defaultLayout();
        layout.setVisible(true, VelmoraSurfaceID::activeAgents);
        layout.moveSurface(VelmoraSurfaceID::activeAgents, layout.visibleEntries().front().surfaceID);
        layout.setSpan(VelmoraOverviewSpan::large, VelmoraSurfaceID::activeAgents);
        DefaultsStore defaults(root.filePath(QStringLiteral("home/.config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("overviewSurfaceLayout"), layout.normalized().encodedString()));
        ASSERT_TRUE(defaults.flush());
    }

    const QString probe = root.filePath(QStringLiteral("runtime/item-probe-speech"));
    environment << QStringLiteral("PULSE_SERVER=") + sound.address();
    ASSERT_NO_FATAL_FAILURE(startProgramWithProbe(probe, QSize(1280, 800)));
    environment.removeLast();
    const QRectF window(0, 0, 1280, 800);

    // The turn's row, with its speaker control, in the recent tasks card.
    ASSERT_TRUE(waitFor([&] {
        for (const ProbedItem& title : probeItems(probe, QStringLiteral("RecentTaskRow.Title"))) {
            if (title.text == u"Fix the flaky login test" && title.shows)
                return true;
        }
        return false;
    }, 120s)) << "the recent tasks card never showed the turn";
    const std::optional<ProbedItem> control =
        velmora::testing::probeSettledItem(probe, QStringLiteral("RecentTaskRow.ReadAloud"), 60s, window);
    if (!control) {
        QString items;
        for (const QString& name : {QStringLiteral("RecentTaskRow.ReadAloud"), QStringLiteral("overview-card-active-agents")}) {
            for (const ProbedItem& item : probeItems(probe, name))
                items += QStringLiteral("%1 (%2,%3 %4x%5 shows %6) ").arg(name).arg(item.rect.x()).arg(item.rect.y())
                             .arg(item.rect.width()).arg(item.rect.height()).arg(item.shows);
        }
        FAIL() << "the turn's row shows no speaker control: " << items.toStdString();
    }
    EXPECT_EQ(control->accessibleName, QStringLiteral("Read Fix the flaky login test aloud"));
    // Offering to read is answered without the speech engine, which is loaded by the click.
    EXPECT_TRUE(speechLibrariesMapped(app->pid()).isEmpty()) << speechLibrariesMapped(app->pid()).join(u", ").toStdString();

    const QString recording = sound.dir.filePath(QStringLiteral("read-aloud.wav"));
    ASSERT_TRUE(sound.startRecording(recording));
    const QPoint centre = control->rect.center().toPoint();
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                        QStringLiteral("click"), QStringLiteral("1")}, environment).status, 0);

    // The panel comes, its elapsed time moves on twice; the card's settings never open.
    const auto overlayShows = [&] {
        const QList<ProbedItem> overlays = probeItems(probe, QStringLiteral("VelmoraOverviewWidgetSettingsOverlay"));
        return std::any_of(overlays.begin(), overlays.end(), [](const ProbedItem& item) { return item.shows; });
    };
    const auto elapsed = [&]() -> QString {
        const QList<ProbedItem> texts = probeItems(probe, QStringLiteral("speechPanelElapsed"));
        return texts.size() == 1 && texts.first().shows ? texts.first().text : QString();
    };
    QString first;
    ASSERT_TRUE(waitFor([&] {
        first = elapsed();
        return !first.isEmpty() || overlayShows();
    }, 60s)) << "no playback panel came";
    ASSERT_FALSE(overlayShows()) << "the click opened the card's settings";
    EXPECT_FALSE(speechLibrariesMapped(app->pid()).isEmpty()) << "the reply is read without the speech engine's libraries";
    QStringList seen{first};
    EXPECT_TRUE(waitFor([&] {
        const QString now = elapsed();
        if (!now.isEmpty() && now != seen.last())
            seen << now;
        return seen.size() >= 3;
    }, 60s)) << "the elapsed time stood at " << seen.join(u", ").toStdString();
    EXPECT_FALSE(overlayShows());
    const std::optional<ProbedItem> speaking = velmora::testing::probeSettledItem(probe, QStringLiteral("RecentTaskRow.ReadAloud"), 30s, window);
    ASSERT_TRUE(speaking);
    EXPECT_EQ(speaking->accessibleName, QStringLiteral("Stop reading Fix the flaky login test"));
    sound.stopRecording();

    const auto [length, rms] = velmora::testing::recordingStatistics(recording);
    EXPECT_GT(rms, 0.01) << "the recording is silent (" << length << " s recorded)";

    // The rest of the card is still the card's: a click on the row's title opens its settings.
    const std::optional<ProbedItem> title = velmora::testing::probeSettledItem(probe, QStringLiteral("RecentTaskRow.Title"), 30s, window);
    ASSERT_TRUE(title);
    const QPoint onTitle = title->rect.center().toPoint();
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(onTitle.x()), QString::number(onTitle.y()),
                                        QStringLiteral("click"), QStringLiteral("1")}, environment).status, 0);
    EXPECT_TRUE(waitFor(overlayShows, 30s)) << "a click on the card opened no settings";
}

// Finished `codex exec` runs in the overview of the real program: one run before the program
// starts and one while it runs each show as a row of the recent tasks card, complete and with
// their age, as a turn an editor ran does.
TEST_F(DesktopSession, LocalFirstOverviewShowsCodexExecRunsAsFinished)
{
    if (!qEnvironmentVariableIsSet("VELMORA_LOCAL_FIRST_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_local_first_session";
    if (tool("xdotool").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "xdotool or xwininfo is not installed (tools/setup.sh installs them)";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::FakeResponsesServer model;
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexExec(model, QStringLiteral("Run the nightly script")));
    switchCodexOn();
    const QString probe = root.filePath(QStringLiteral("runtime/item-probe"));
    ASSERT_NO_FATAL_FAILURE(startProgramWithProbe(probe, QSize(1920, 1080)));

    // The row a user sees: shown in the window, its name telling the provider, the title, the
    // status and the age.
    QStringList rows;
    const auto showsFinished = [&](const QString& title) {
        return waitFor(
            [&] {
                rows.clear();
                for (const ProbedItem& row : probeItems(probe, QStringLiteral("RecentTaskRow.*"))) {
                    if (!row.accessibleName.startsWith(u"Codex, "))
                        continue;
                    rows << row.accessibleName;
                    // Provider, title (and the answer's preview), status, phase and age: a status
                    // that is not known would read "Activity unknown".
                    if (row.shows && row.accessibleName.startsWith(QStringLiteral("Codex, ") + title + QStringLiteral(", "))
                        && row.accessibleName.contains(u", Complete, last observed Complete, updated "))
                        return true;
                }
                return false;
            },
            120s);
    };
    EXPECT_TRUE(showsFinished(QStringLiteral("Run the nightly script"))) << "rows: " << rows.join(u" | ").toStdString();

    // A second run while the program runs (and its own app-server is attached to the same home).
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexExec(model, QStringLiteral("Run the weekly report")));
    EXPECT_TRUE(showsFinished(QStringLiteral("Run the weekly report"))) << "rows: " << rows.join(u" | ").toStdString();
    EXPECT_TRUE(showsFinished(QStringLiteral("Run the nightly script"))) << "rows: " << rows.join(u" | ").toStdString();
}

// The Appearance section of the running program: a palette clicked on the screen is stored in the
// application-group suite's file, where the widget host reads it.
TEST_F(DesktopSession, AppearanceSectionStoresAPaletteClickedInTheRunningProgram)
{
    if (tool("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed (tools/setup.sh installs it)";
    const QString home = root.filePath(QStringLiteral("home"));
    const QString probe = root.filePath(QStringLiteral("runtime/item-probe-appearance"));
    environment << QStringLiteral("VELMORA_ITEM_PROBE=") + probe;
    app = startProgram();
    environment.removeLast();
    ASSERT_TRUE(app);
    // The window opens on the overview; Ctrl+, opens the settings.
    QList<velmora::testing::XTopLevelWindow> windows;
    ASSERT_TRUE(waitFor([&] {
        windows = programWindows();
        return windows.size() == 1;
    })) << "no main window";
    const QString window = QString::number(windows.first().id);
    ASSERT_TRUE(waitFor([&] { return !probeItems(probe, QStringLiteral("usageSurface")).isEmpty(); }, 60s));
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowfocus"), window}, environment).status, 0);
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")}, environment).status, 0);
    // Then the Appearance row of the settings list.
    const auto clickOn = [&](const ProbedItem& item) {
        const QPoint centre = item.rect.center().toPoint();
        return runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                         QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")},
                       environment).status == 0;
    };
    // Each item is clicked where it has settled inside the window: a half just shown is laid out a
    // frame later, and a click at the place read before that lands beside the item.
    const QRect windowRect = xwininfoGeometry(window, environment);
    const std::optional<ProbedItem> row =
        velmora::testing::probeSettledItem(probe, QStringLiteral("VelmoraSettingsSection.appearance"), 30s, windowRect);
    ASSERT_TRUE(row) << "the settings list has no Appearance row";
    ASSERT_TRUE(clickOn(*row));
    // The page opens on its Background half; the palettes are on the Widgets half.
    const std::optional<ProbedItem> widgetsTab =
        velmora::testing::probeSettledItem(probe, QStringLiteral("VelmoraAppearanceTab.Widgets"), 30s, windowRect);
    ASSERT_TRUE(widgetsTab) << "the Appearance page has no Widgets tab";
    ASSERT_TRUE(clickOn(*widgetsTab));
    const std::optional<ProbedItem> ocean =
        velmora::testing::probeSettledItem(probe, QStringLiteral("WidgetColors.Preset.ocean"), 60s, windowRect);
    if (!ocean) {
        const QList<ProbedItem> headers = probeItems(probe, QStringLiteral("VelmoraSettingsPageHeader"));
        QString presets;
        for (const ProbedItem& item : probeItems(probe, QStringLiteral("WidgetColors.Preset.ocean")))
            presets += QStringLiteral("(%1,%2 %3x%4 shows %5) ").arg(item.rect.x()).arg(item.rect.y())
                           .arg(item.rect.width()).arg(item.rect.height()).arg(item.shows);
        ADD_FAILURE() << "page headers: " << headers.size() << " " << (headers.isEmpty() ? std::string() : headers.first().text.toStdString())
                      << "; window " << windowRect.x() << "," << windowRect.y() << " " << windowRect.width() << "x"
                      << windowRect.height() << "; Ocean presets: " << presets.toStdString();
        screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/appearance_widget_colors_missing.png"));
    }
    ASSERT_TRUE(ocean) << "the Appearance section shows no Ocean palette inside the window";
    ASSERT_TRUE(clickOn(*ocean));
    const QString suiteFile = home + QStringLiteral("/.local/share/velmora/group/group-defaults.json");
    EXPECT_TRUE(waitFor([&] {
        DefaultsStore reader(suiteFile);
        return VelmoraWidgetColorPreferences::load(reader)
               == VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
    }, 30s)) << "the chosen palette never reached " << suiteFile.toStdString();
    EXPECT_TRUE(waitFor([&] {
        const QList<ProbedItem> marks = probeItems(probe, QStringLiteral("WidgetColors.Preset.ocean"));
        return marks.size() == 1 && marks.first().shows;
    }));
    EXPECT_TRUE(screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/appearance_widget_colors_ocean.png")));
    app->stop();
    app.reset();
}

// The overview customised with a real pointer: in edit mode one card is dragged two places on
// and another is resized with its corner grip; after Done, a quit and a new start the layout is
// as it was left, both in the defaults file ("overviewSurfaceLayout") and on the screen
// (screenshots of edit mode, of the drag under way and after the restart in the build's
// tests/app folder).
TEST_F(DesktopSession, OverviewLayoutKeepsADragAndAResizeAcrossARestart)
{
    if (tool("xdotool").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "xdotool or xwininfo is not installed (tools/setup.sh installs them)";
    const QString shots = test::binaryDirectory() + QStringLiteral("/tests/app/");
    const QSize size(1920, 1080);
    const QRectF screen(0, 0, size.width(), size.height());
    const auto xdotool = [&](const QStringList& arguments) {
        return runTool(tool("xdotool"), arguments, environment).status == 0;
    };
    const auto pointAt = [&](QPointF point) {
        return xdotool({QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y()))});
    };
    const auto storedLayout = [&]() -> std::optional<VelmoraOverviewSurfaceLayout> {
        const auto parsed = json::parse(programDefaults());
        if (!parsed || !parsed->is_object())
            return std::nullopt;
        const boost::json::value* stored = parsed->as_object().if_contains("overviewSurfaceLayout");
        if (!stored || !stored->is_string())
            return std::nullopt;
        return VelmoraOverviewSurfaceLayout::fromEncodedString(QString::fromStdString(std::string(stored->as_string())));
    };

    // One start of the program with its probe, its window at the top left of the screen at full-HD.
    QString probe;
    const auto startWithProbe = [&](const QString& name) {
        probe = root.filePath(QStringLiteral("runtime/") + name);
        ASSERT_NO_FATAL_FAILURE(startProgramWithProbe(probe, size));
        ASSERT_TRUE(waitFor([&] { return !probeItems(probe, QStringLiteral("VelmoraOverviewCustomize")).isEmpty(); }))
            << "no overview page";
    };
    // The one showing item of a name; empty when none or several show.
    const auto shown = [&](const QString& name) -> std::optional<QRectF> {
        std::optional<QRectF> found;
        for (const ProbedItem& item : probeItems(probe, name)) {
            if (!item.shows)
                continue;
            if (found)
                return std::nullopt;
            found = item.rect;
        }
        return found;
    };
    // The rectangles of the items once three looks a moment apart agree (the cards glide, and the
    // page glides on after a wheel click; on a loaded machine two looks may fall between the same
    // two frames of a glide, and a press on a page still gliding only stops it).
    const auto settled = [&](const QStringList& names) {
        QList<std::optional<QRectF>> last;
        QList<std::optional<QRectF>> now;
        int agreeing = 0;
        waitFor([&] {
            now.clear();
            for (const QString& name : names)
                now << shown(name);
            agreeing = now == last ? agreeing + 1 : 0;
            last = now;
            QThread::msleep(250);
            return agreeing >= 2;
        }, 20s);
        return now;
    };
    // Scrolls the page with the wheel until every named item lies in the window, clear of the
    // edit-mode bar along its bottom, or, at an end of the page, inside the window at least.
    const auto bringIntoView = [&](const QStringList& names) {
        const QRectF room = screen.adjusted(0, 40, 0, -160);
        QList<std::optional<QRectF>> last;
        for (int attempt = 0; attempt < 60; ++attempt) {
            const QList<std::optional<QRectF>> rects = settled(names);
            bool above = false;
            bool below = false;
            bool inside = true;
            for (const auto& rect : rects) {
                if (!rect)
                    return false;
                above = above || rect->top() < room.top();
                below = below || rect->bottom() > room.bottom();
                inside = inside && screen.contains(*rect);
            }
            if (above == below)
                return !above;
            if (rects == last)
                return inside;
            last = rects;
            if (!pointAt(screen.center())
                || !xdotool({QStringLiteral("click"), above ? QStringLiteral("4") : QStringLiteral("5")}))
                return false;
        }
        return false;
    };
    const auto click = [&](const QString& name) {
        if (!bringIntoView({name}))
            return false;
        const std::optional<QRectF> rect = shown(name);
        return rect && pointAt(rect->center()) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    // A press, a move in small steps and, once `whileHeld` is done, the release. The move starts
    // the way a hand does, a few pixels at a time, and goes on only once the pointer handler named
    // `handler` has taken the drag: the card's drag starts at 8 pixels and the page's scroll at 10,
    // and a loaded program that reads several steps at once (its window system folds queued moves
    // into one) would hand a longer move to the page. `tookOver` tells whether the handler did.
    bool tookOver = false;
    const auto drag = [&](QPointF from, QPointF to, const QString& handler, const std::function<void()>& whileHeld) {
        tookOver = false;
        if (!pointAt(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        // Both thresholds count along one axis: the small steps end 9 pixels along the longer one,
        // past the card's and short of the page's even when read as one move.
        const QPointF way = to - from;
        const QPointF towards = way / std::max({1.0, std::abs(way.x()), std::abs(way.y())});
        bool moved = true;
        for (const double pixels : {3.0, 6.0, 9.0})
            moved = moved && pointAt(from + towards * pixels);
        tookOver = moved && waitFor([&] {
            const QList<ProbedItem> handlers = probeItems(probe, handler);
            return std::any_of(handlers.begin(), handlers.end(), [](const ProbedItem& h) { return h.active; });
        }, 15s);
        for (int step = 1; step <= 12 && moved; ++step)
            moved = pointAt(from + (to - from) * (step / 12.0));
        whileHeld();
        return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && moved;
    };
    const auto cardName = [](VelmoraSurfaceID id) { return QStringLiteral("overview-card-") + rawValue(id); };

    ASSERT_NO_FATAL_FAILURE(startWithProbe(QStringLiteral("overview-probe-first")));
    ASSERT_TRUE(click(QStringLiteral("VelmoraOverviewCustomize"))) << "no Customize on the page";
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("VelmoraOverviewEditModeBar")).has_value(); }))
        << "edit mode did not start";

    // The default layout's cards in their order: the first is dragged onto the third, which puts
    // it after the third; the grip of the fourth (or the fifth, if the fourth has one size only)
    // makes it one size larger, or smaller when it is at its largest.
    const VelmoraOverviewSurfaceLayout start = VelmoraOverviewSurfaceLayout::defaultLayout().normalized();
    QList<VelmoraSurfaceID> order;
    for (const auto& entry : start.visibleEntries())
        order << entry.surfaceID;
    ASSERT_GE(order.size(), 5);
    const VelmoraSurfaceID dragged = order[0];
    QStringList cards;
    for (VelmoraSurfaceID id : order)
        cards << cardName(id);
    ASSERT_TRUE(bringIntoView({cards[0], cards[2]})) << "the first and third cards do not fit in the window";
    EXPECT_TRUE(screenshot(shots + QStringLiteral("overview_customize_edit_mode.png")));
    const QList<std::optional<QRectF>> before = settled(cards);
    const QList<ProbedItem> drags = probeItems(probe, QStringLiteral("VelmoraOverviewCardDrag"));
    EXPECT_TRUE(std::any_of(drags.begin(), drags.end(), [](const ProbedItem& d) { return d.shows; }))
        << "no card can be dragged in edit mode";
    bool draggedUnderWay = false;
    ASSERT_TRUE(drag(before[0]->center(), before[2]->center(), QStringLiteral("VelmoraOverviewCardDrag"), [&] {
        // The preview moves the second card into the first one's place while the button is held.
        draggedUnderWay = waitFor([&] {
            const std::optional<QRectF> second = shown(cards[1]);
            return second && second->topLeft() == before[0]->topLeft();
        }, 10s);
        screenshot(shots + QStringLiteral("overview_customize_dragging.png"));
    }));
    const auto describe = [](const QList<std::optional<QRectF>>& rects) {
        std::string text;
        for (const auto& rect : rects)
            text += rect ? QStringLiteral(" (%1,%2 %3x%4)").arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height()).toStdString()
                         : std::string(" none");
        return text;
    };
    EXPECT_TRUE(tookOver) << "the card's drag did not start";
    EXPECT_TRUE(draggedUnderWay) << "the drag showed no preview; the cards before:" << describe(before)
                                 << "\nand after:" << describe(settled(cards));
    VelmoraOverviewSurfaceLayout expected = start;
    expected.moveSurface(dragged, order[3]);
    ASSERT_TRUE(waitFor([&] {
        const auto stored = storedLayout();
        return stored && stored->visibleEntries().first().surfaceID == order[1];
    })) << "the drag was not stored: " << programDefaults().toStdString();

    const auto grows = [&](VelmoraSurfaceID id) {
        return VelmoraOverviewSurfaceLayout::resizeOrderedSpans(VelmoraOverviewEditState::offeredResizeSpans(id));
    };
    const VelmoraSurfaceID resized = grows(order[3]).size() > 1 ? order[3] : order[4];
    const QList<VelmoraOverviewSpan> spans = grows(resized);
    ASSERT_GT(spans.size(), 1) << "neither the fourth nor the fifth card has two sizes";
    VelmoraOverviewSpan current = start.entries.first().span;
    for (const auto& entry : start.entries) {
        if (entry.surfaceID == resized)
            current = entry.span;
    }
    const qsizetype from = spans.indexOf(current);
    ASSERT_GE(from, 0);
    const bool larger = from + 1 < spans.size();
    const VelmoraOverviewSpan next = spans[larger ? from + 1 : from - 1];
    const QString grip = QStringLiteral("VelmoraOverviewResizeHandle-") + rawValue(resized);
    ASSERT_TRUE(bringIntoView({grip, cardName(resized)}));
    const std::optional<QRectF> handle = shown(grip);
    const std::optional<QRectF> cardBefore = shown(cardName(resized));
    ASSERT_TRUE(handle && cardBefore);
    // One size on: the grip moves diagonally by about one cell (a small card is one cell wide).
    double cell = 0;
    for (int i = 0; i < order.size(); ++i) {
        if (start.visibleEntries()[i].span == VelmoraOverviewSpan::small && before[i])
            cell = before[i]->width();
    }
    if (cell == 0)
        cell = std::min(cardBefore->width(), cardBefore->height());
    const double along = 0.85 * cell / 2 * (larger ? 1 : -1);
    ASSERT_TRUE(drag(handle->center(), handle->center() + QPointF(along, along), QStringLiteral("VelmoraOverviewResizeDrag"), [] {}));
    EXPECT_TRUE(tookOver) << "the grip's drag did not start";
    expected.setSpan(next, resized);
    ASSERT_TRUE(waitFor([&] { return storedLayout() == expected.normalized(); }))
        << "stored: " << (storedLayout() ? storedLayout()->encodedString().toStdString() : "nothing")
        << "\nexpected: " << expected.normalized().encodedString().toStdString();
    const std::optional<QRectF> cardAfter = settled({cardName(resized)}).first();
    ASSERT_TRUE(cardAfter);
    EXPECT_EQ(cardAfter->width() * cardAfter->height() > cardBefore->width() * cardBefore->height(), larger);

    // What the first run shows of the customised page, scrolled to its cards.
    ASSERT_TRUE(bringIntoView({cardName(order[1])}));
    // Measured from the card that now comes first, wherever the page is scrolled.
    const auto fromFirst = [&](const QList<std::optional<QRectF>>& rects) {
        QList<QRectF> relative;
        for (const auto& rect : rects)
            relative << (rect && rects[1] ? rect->translated(-rects[1]->topLeft()) : QRectF());
        return relative;
    };
    const QList<QRectF> customised = fromFirst(settled(cards));
    ASSERT_TRUE(click(QStringLiteral("VelmoraOverviewEditModeDone")));
    ASSERT_TRUE(waitFor([&] { return !shown(QStringLiteral("VelmoraOverviewEditModeBar")).has_value(); }))
        << "Done did not end edit mode";

    TrayMenu menu;
    ASSERT_TRUE(waitFor([&] {
        menu = trayMenu();
        return menu.ids.contains(QStringLiteral("Quit Velmora"));
    }));
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(app->waitForExit(30s)) << "Quit Velmora did not end the program";
    EXPECT_EQ(storedLayout(), expected.normalized()) << "the file after the quit";

    // A new start draws the stored layout: in edit mode its cards stand where the first run left
    // them.
    ASSERT_NO_FATAL_FAILURE(startWithProbe(QStringLiteral("overview-probe-second")));
    ASSERT_TRUE(click(QStringLiteral("VelmoraOverviewCustomize")));
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("VelmoraOverviewEditModeBar")).has_value(); }));
    ASSERT_TRUE(bringIntoView({cardName(order[1])}));
    const QList<QRectF> restarted = fromFirst(settled(cards));
    for (int i = 0; i < cards.size(); ++i)
        EXPECT_EQ(restarted[i], customised[i]) << cards[i].toStdString();
    EXPECT_GT(restarted[0].top() * size.width() + restarted[0].left(), restarted[2].top() * size.width() + restarted[2].left())
        << "the dragged card comes after the third";
    // The pointer out of the way: no grip's tool tip in the picture.
    pointAt(QPointF(4, size.height() - 4));
    EXPECT_TRUE(screenshot(shots + QStringLiteral("overview_customize_after_restart.png")));
    EXPECT_EQ(storedLayout(), expected.normalized()) << "nothing rewrote the stored layout";
}

// The Kanban tab of the real program over two real git repositories in the user's scan folder:
// the tab opened with the pointer, "Scan" pressed after a second repository got a linked
// worktree, and the worktree cards of both found through the program's item probe (screenshot
// in the build's tests/app folder).
TEST_F(DesktopSession, KanbanTabScanShowsTheWorktreeCardsOfTwoRepositories)
{
    for (const char* name : {"git", "xdotool", "xwininfo"}) {
        if (tool(name).isEmpty())
            GTEST_SKIP() << name << " is not installed (tools/setup.sh installs it)";
    }
    // The program finds the scanner beside itself, as in its installed folder.
    ASSERT_TRUE(QFileInfo(QFileInfo(program).path() + QStringLiteral("/git-tidewarden")).isExecutable());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString folder = QDir(home).canonicalPath() + QStringLiteral("/code");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto addWorktree = [&](const QString& name, const QString& branch) {
        velmora::testing::addLinkedWorktree(folder + u'/' + name, branch, folder + u'/' + name + u'-' + branch);
    };
    velmora::testing::makeRepository(folder + QStringLiteral("/relay"));
    addWorktree(QStringLiteral("relay"), QStringLiteral("feature"));
    velmora::testing::makeRepository(folder + QStringLiteral("/widgets"));
    // The scan folder the user granted, as the folder chooser stores it.
    {
        const Expected<QByteArray> bookmark = createBookmark(folder);
        ASSERT_TRUE(bookmark);
        const QList<TidewardenWorkspaceAccess::Entry> entries{
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), folder, *bookmark}};
        const Expected<QByteArray> encoded = json::encodeJson(entries);
        ASSERT_TRUE(encoded);
        DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
        ASSERT_TRUE(defaults.set(QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey), *encoded));
        ASSERT_TRUE(defaults.flush());
    }

    const QString probe = root.filePath(QStringLiteral("runtime/kanban-probe"));
    const QSize size(1920, 1080);
    ASSERT_NO_FATAL_FAILURE(startProgramWithProbe(probe, size));
    const auto xdotool = [&](const QStringList& arguments) {
        return runTool(tool("xdotool"), arguments, environment).status == 0;
    };
    const QRectF screen(0, 0, size.width(), size.height());
    // The one item of a name that shows in the window.
    const auto shown = [&](const QString& name) -> std::optional<ProbedItem> {
        for (const ProbedItem& item : probeItems(probe, name)) {
            if (item.shows && screen.contains(item.rect.center()))
                return item;
        }
        return std::nullopt;
    };
    const auto click = [&](const QString& name) {
        const std::optional<ProbedItem> item = shown(name);
        return item
            && xdotool({QStringLiteral("mousemove"), QString::number(qRound(item->rect.center().x())),
                        QString::number(qRound(item->rect.center().y()))})
            && xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    // The worktree names of the cards in sight.
    const auto cardNames = [&] {
        QStringList names;
        for (const ProbedItem& card : probeItems(probe, QStringLiteral("VelmoraBoardWorktreeCard-*"))) {
            if (card.shows && screen.contains(card.rect.center()) && !names.contains(card.accessibleName))
                names << card.accessibleName;
        }
        names.sort();
        return names;
    };

    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("VelmoraPageToggle.board")).has_value(); })) << "no Kanban toggle";
    ASSERT_TRUE(click(QStringLiteral("VelmoraPageToggle.board")));
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("VelmoraBoardPage")).has_value(); })) << "the Kanban page did not open";
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("VelmoraBoardWorktreeFolders")).has_value(); }))
        << "no folders section in the options sidebar";
    ASSERT_TRUE(click(QStringLiteral("VelmoraBoardWorktreeFolders")));
    std::optional<ProbedItem> scan;
    ASSERT_TRUE(waitFor([&] {
        scan = shown(QStringLiteral("VelmoraBoardScanWorktrees"));
        return scan && scan->enabled;
    }, 120s)) << "no enabled Scan button";
    // The page's own folder card is made but hidden while the sidebar holds the folders.
    const QList<ProbedItem> directories = probeItems(probe, QStringLiteral("VelmoraBoardWorktreeDirectory-*"));
    EXPECT_EQ(std::count_if(directories.begin(), directories.end(), [](const ProbedItem& item) { return item.shows; }), 1)
        << "the sidebar lists the folder";

    // The window switched the scanner on as it opened: the first scan found the first repository's
    // worktree.
    QStringList cards;
    ASSERT_TRUE(waitFor([&] {
        cards = cardNames();
        return cards == QStringList{QStringLiteral("relay-feature")};
    }, 60s)) << "cards: " << cards.join(u", ").toStdString();
    // A worktree added since shows after "Scan", which the button refuses while a scan runs.
    ASSERT_TRUE(waitFor([&] {
        scan = shown(QStringLiteral("VelmoraBoardScanWorktrees"));
        return scan && scan->enabled;
    }, 60s));
    addWorktree(QStringLiteral("widgets"), QStringLiteral("fix"));
    ASSERT_TRUE(click(QStringLiteral("VelmoraBoardScanWorktrees")));
    EXPECT_TRUE(waitFor([&] {
        cards = cardNames();
        return cards == QStringList{QStringLiteral("relay-feature"), QStringLiteral("widgets-fix")};
    }, 60s)) << "cards: " << cards.join(u", ").toStdString();
    EXPECT_TRUE(waitFor([&] {
        const std::optional<ProbedItem> title = shown(QStringLiteral("VelmoraBoardInventoryTitle"));
        return title && title->text == u"Worktree inventory ready";
    }));
    EXPECT_TRUE(screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/kanban_desktop_session_scanned.png")));
}

TEST_F(DesktopSession, LocalFirstSurfacesTabShowsTheTurnInItsPanelAndOpensTheGallery)
{
    if (!qEnvironmentVariableIsSet("VELMORA_LOCAL_FIRST_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_local_first_session";
    if (tool("xdotool").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "xdotool or xwininfo is not installed (tools/setup.sh installs them)";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::FakeResponsesServer model;
    ASSERT_NO_FATAL_FAILURE(runOfflineCodexTurn(model, QStringLiteral("Tidy the release notes")));
    const QString home = root.filePath(QStringLiteral("home"));
    {
        // The window opens on its Surfaces tab.
        DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
        ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("surfaces")));
        ASSERT_TRUE(defaults.flush());
    }
    const QString probe = root.filePath(QStringLiteral("runtime/item-probe-surfaces"));
    environment << QStringLiteral("VELMORA_ITEM_PROBE=") + probe;
    app = startProgram();
    environment.removeLast();
    ASSERT_TRUE(app);
    QString window;
    ASSERT_TRUE(waitFor([&] {
        const QList<velmora::testing::XTopLevelWindow> shown = programWindows();
        window = shown.size() == 1 ? QString::number(shown.first().id) : QString();
        return !window.isEmpty();
    })) << "no main window";
    const QSize size(1280, 900);
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")},
                      environment).status, 0);
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("windowsize"), window, QString::number(size.width()),
                                        QString::number(size.height())}, environment).status, 0);
    EXPECT_TRUE(waitFor([&] { return xwininfoGeometry(window, environment).size() == size; }, 10s));
    const QRectF inWindow(0, 0, size.width(), size.height());
    const auto showsInside = [&](const QString& name) {
        const QList<ProbedItem> items = probeItems(probe, name);
        return items.size() == 1 && items.first().shows && inWindow.contains(items.first().rect);
    };
    // The page, its header and the chip of the window's selected surface (the dashboard's Recent
    // Tasks), whose panel draws the turn in its widget previews.
    EXPECT_TRUE(waitFor([&] { return showsInside(QStringLiteral("VelmoraSurfacesPageHeader")); }))
        << "the Surfaces tab does not show its header";
    EXPECT_TRUE(waitFor([&] { return showsInside(QStringLiteral("surfaces-filter-active-agents")); }));
    EXPECT_TRUE(waitFor([&] {
        for (const ProbedItem& title : probeItems(probe, QStringLiteral("RecentTaskRow.Title"))) {
            if (title.text == u"Tidy the release notes" && title.shows)
                return true;
        }
        return false;
    }, 120s)) << "the detail panel's previews do not show the turn";
    EXPECT_TRUE(screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/surfaces_tab_recent_tasks.png")));

    // "All Widgets", clicked where the program shows it, opens the gallery.
    const QList<ProbedItem> allWidgets = probeItems(probe, QStringLiteral("VelmoraAllWidgets"));
    ASSERT_EQ(allWidgets.size(), 1);
    const QPointF centre = allWidgets.first().rect.center();
    ASSERT_EQ(runTool(tool("xdotool"), {QStringLiteral("mousemove"), QString::number(int(centre.x())),
                                        QString::number(int(centre.y())), QStringLiteral("click"), QStringLiteral("1")},
                      environment).status, 0);
    EXPECT_TRUE(waitFor([&] { return !probeItems(probe, QStringLiteral("VelmoraHomeWidgetCatalog")).isEmpty(); }))
        << "All Widgets did not open the gallery";
    EXPECT_TRUE(waitFor([&] { return !probeItems(probe, QStringLiteral("HomeWidgetCatalog.weekly-usage")).isEmpty(); }));
    EXPECT_TRUE(probeItems(probe, QStringLiteral("surfaces-detail-panel")).isEmpty());
    EXPECT_TRUE(screenshot(test::binaryDirectory() + QStringLiteral("/tests/app/surfaces_tab_gallery.png")));
    app->stop();
    app.reset();
}

// Run as a child of the tests above, on the xcb platform of their X server.
TEST(DesktopGrab, Screen)
{
    const QString path = qEnvironmentVariable("VELMORA_GRAB_SCREEN_TO");
    if (path.isEmpty())
        GTEST_SKIP() << "started by the desktop session tests";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->grabWindow(0).save(path, "PNG"));
}
