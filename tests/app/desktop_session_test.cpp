// The real program on a desktop of its own: an X server (Xvfb), a private session bus, a
// StatusNotifierItem watcher and a tray host. Runs as the ctest entry "app_desktop_session"
// (VELMORA_DESKTOP_SESSION set); elsewhere these tests are skipped.

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widgets/velmora_desktop_widget_storage.h"

#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/process_state.h"
#include "x_display_client.h"
#include "support/test_paths.h"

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
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 30s)
{
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// An item the running program's probe reports: its rectangle on the screen, whether it shows, and
// its text when it has one.
struct ProbedItem {
    QRectF rect;
    bool shows = false;
    QString text;
};

// Asks the program's item probe at `path` for the items of an object name; none when it does not
// answer.
QList<ProbedItem> probeItems(const QString& path, const QString& objectName)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(objectName.toUtf8() + '\n');
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (!socket.waitForReadyRead(5000))
            return {};
        line += socket.readAll();
    }
    const auto parsed = velmora::json::parse(line);
    if (!parsed || !parsed->is_object())
        return {};
    QList<ProbedItem> items;
    const boost::json::value* list = parsed->as_object().if_contains("items");
    if (!list || !list->is_array())
        return {};
    for (const boost::json::value& entry : list->as_array()) {
        const boost::json::object& item = entry.as_object();
        ProbedItem probed;
        probed.rect = QRectF(item.at("x").to_number<double>(), item.at("y").to_number<double>(),
                             item.at("width").to_number<double>(), item.at("height").to_number<double>());
        probed.shows = item.at("shows").as_bool();
        if (const boost::json::value* text = item.if_contains("text"))
            probed.text = QString::fromStdString(std::string(text->as_string()));
        items.append(probed);
    }
    return items;
}

// Reads the child's output until `done` says enough or the output ends.
QByteArray readOutputUntil(ChildProcess& child, const std::function<bool(const QByteArray&)>& done,
                           std::chrono::milliseconds deadline = 30s)
{
    QByteArray output;
    const auto end = Clock::now() + deadline;
    while (!done(output) && Clock::now() < end) {
        pollfd fd{child.outputFd(), POLLIN, 0};
        if (fd.fd < 0 || ::poll(&fd, 1, 100) < 0)
            break;
        if (child.readOutput(output, 1 << 20) == ChildProcess::OutputRead::ended)
            break;
    }
    return output;
}

struct ToolResult {
    int status = -1;
    QByteArray output;
};

ToolResult runTool(const QString& executable, const QStringList& arguments, const QStringList& environment,
                   std::chrono::milliseconds deadline = 30s)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.nullInput = true;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return {};
    ToolResult result;
    result.output = readOutputUntil(**child, [](const QByteArray&) { return false; }, deadline);
    if ((*child)->waitForExit(deadline))
        result.status = (*child)->exitStatus().value_or(-1);
    return result;
}

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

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
        const bool largeScreen =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).contains(u"Overview");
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
            ASSERT_TRUE(defaults.set(QStringLiteral("appServerPort"), freePort()));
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
        // editor extensions run theirs; a `codex exec` run would be a script's, which the task list
        // leaves out.
        const QString home = root.filePath(QStringLiteral("home"));
        const QString codexHome = home + QStringLiteral("/.codex");
        ASSERT_TRUE(velmora::testing::writeFakeModelHome(codexHome, model.port()));
        const QString project = root.filePath(QStringLiteral("project"));
        ASSERT_TRUE(QDir().mkpath(project));
        {
            const int port = velmora::testing::unusedLoopbackPort();
            QFile log(root.filePath(QStringLiteral("codex-app-server.log")));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            auto server = start(velmora::testing::codexPeerBinary(),
                                {QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("ws://127.0.0.1:%1").arg(port)},
                                log.handle());
            ASSERT_TRUE(server) << "the Codex app-server did not start";
            ASSERT_TRUE(waitFor(
                [&] {
                    QTcpSocket probe;
                    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                    return probe.waitForConnected(200);
                },
                60s))
                << "the Codex app-server does not listen";
            velmora::testing::AppServerTestConnection user(port, std::nullopt);
            ASSERT_TRUE(user.request("initialize", {{"clientInfo", {{"name", "editor"}, {"title", "Editor"}, {"version", "1"}}}}));
            user.notify("initialized");
            const auto started = user.request("thread/start", {{"cwd", project.toStdString()}});
            ASSERT_TRUE(started && started->contains("result")) << (started ? boost::json::serialize(*started) : "no answer");
            const std::string threadID(started->at("result").at("thread").at("id").as_string());
            const auto turn = user.request(
                "turn/start", {{"threadId", threadID}, {"input", boost::json::array{{{"type", "text"}, {"text", prompt.toStdString()}}}}});
            ASSERT_TRUE(turn && turn->contains("result")) << (turn ? boost::json::serialize(*turn) : "no answer");
            ASSERT_TRUE(user.waitForNotification("turn/completed", 120s)) << "the Codex turn did not end";
            ASSERT_GE(model.responses, 1) << "the turn never reached the model provider";
            server->stop();
        }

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

TEST_F(DesktopSession, TrayItemRegistersAndTheMainWindowOpensAtLaunch)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); })) << "no tray item registered";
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
    const TrayMenu menu = trayMenu();
    ASSERT_FALSE(menu.path.isEmpty());
    for (const char* label : {"Open Velmora", "Settings…", "Quit Velmora"})
        EXPECT_TRUE(menu.ids.contains(QString::fromUtf8(label))) << label;
    // Without a cloud configuration nobody can sign in: the status follows the agents instead.
    EXPECT_FALSE(menu.ids.contains(QStringLiteral("Sign in required")));

    // "Settings…" opens a section of the main window that has a page (no account page is built).
    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Settings…")));
    EXPECT_TRUE(waitFor([&] {
        const QByteArray stored = programDefaults();
        return stored.contains("\"macSettingsSection\": \"general\"") && stored.contains("\"macWindowTab\": \"settings\"");
    })) << programDefaults().toStdString();

    ASSERT_TRUE(clickMenuItem(menu, QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(app->waitForExit(30s)) << "Quit Velmora did not end the program";
    EXPECT_EQ(app->exitStatus(), 0);
}

TEST_F(DesktopSession, ClosingTheWindowKeepsTheProgramAndAReopenBringsTheWindowBack)
{
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty() && !programWindows().isEmpty(); }));
    const std::uint32_t window = programWindows().first().id;
    velmora::testing::XDisplayClient client(displayName);
    ASSERT_TRUE(client.requestClose(window));
    ASSERT_TRUE(waitFor([&] { return programWindows().isEmpty(); })) << "the window did not close";
    EXPECT_TRUE(app->isRunning()) << "with a tray item, closing the window leaves the program running";

    // A later start without arguments is a reopen request.
    second = startProgram();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForExit(30s));
    EXPECT_EQ(second->exitStatus(), 0);
    ASSERT_TRUE(waitFor([&] { return !programWindows().isEmpty(); })) << "the reopen request showed no window";
    EXPECT_EQ(programWindows().size(), 1) << "one main window";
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

namespace {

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

} // namespace

// A desktop where nobody has made a keyring yet: the Secret Service is started by the bus on
// demand and would ask for a password for a new keyring the moment anything creates one.
TEST_F(DesktopSession, AStartWithoutAKeyringAsksNothingAndTheWindowDoesNotWaitForTheKeychain)
{
    if (tool("gnome-keyring-daemon").isEmpty() || tool("xwininfo").isEmpty())
        GTEST_SKIP() << "gnome-keyring and x11-utils are not installed (tools/setup.sh installs them)";
    const auto started = std::chrono::steady_clock::now();
    app = startProgram();
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitFor([&] { return !programWindows().isEmpty(); })) << "no main window";
    const auto mapped = std::chrono::steady_clock::now() - started;
    // Waiting for the keychain (a prompt nobody answers) took its full time-out of seconds; the
    // program itself maps its window well within this on a loaded machine.
    EXPECT_LT(mapped, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(mapped).count() << " ms";

    // The start-up reads are done when the worktree key is on disk; the tray item comes after.
    ASSERT_TRUE(waitFor([&] { return !registeredItems().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] {
        return QFileInfo::exists(root.filePath(QStringLiteral("home/.config/velmora/tidewarden-worktree-identifier-key")));
    })) << "the worktree key lives in its owner-only file";
    // A prompt would be up within a moment of the request; give it that moment.
    QThread::msleep(1500);
    const ToolResult tree = runTool(tool("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, environment);
    ASSERT_EQ(tree.status, 0);
    EXPECT_FALSE(tree.output.contains("gcr-prompter")) << tree.output.toStdString();
    EXPECT_FALSE(QString::fromUtf8(tree.output).contains(u"keyring", Qt::CaseInsensitive)) << tree.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("home/.local/share/keyrings/login.keyring"))))
        << "no keyring was made";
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
    // Openbox writes its messages (a missing menu file, ...) to standard output: into a file here,
    // since writing to a closed output would end it with SIGPIPE in the middle of its start.
    QFile windowManagerLog(root.filePath(QStringLiteral("openbox.log")));
    ASSERT_TRUE(windowManagerLog.open(QIODevice::WriteOnly));
    windowManager = start(tool("openbox"), {QStringLiteral("--sm-disable")}, windowManagerLog.handle());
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
    const auto xdotool = [&](const QStringList& arguments) {
        return runTool(tool("xdotool"), arguments, environment).status == 0;
    };
    const auto at = [](const QRect& g, int x, int y) {
        return QStringList{QStringLiteral("mousemove"), QString::number(g.x() + x), QString::number(g.y() + y)};
    };
    // The window manager moves and resizes with the pointer grabbed, and follows only the motion
    // it sees after its grab: a press here asks it to take over (_NET_WM_MOVERESIZE), and it does
    // so a moment later. A resize goes at the pace of the program's redraws, each step waiting for
    // the program to have drawn the last one (_NET_WM_SYNC_REQUEST). A hand holds the button until
    // the window follows and watches it follow; synthetic input that does not wait is over before
    // the grab or the redraw (the window stays put or stops short, and a grab that comes after the
    // release then swallows the next click). So each press waits for the grab, each step for the
    // window to follow, and each release for the pointer to come back.
    velmora::testing::XDisplayClient pointer(displayName);
    ASSERT_TRUE(pointer.watchPointerGrabs(window.toUInt()));
    using Grab = velmora::testing::XDisplayClient::PointerGrab;
    const auto press = [&](const QRect& g, QPoint point) {
        if (!xdotool(at(g, point.x(), point.y())) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        if (pointer.waitForPointerGrab(Grab::taken, 10s))
            return true;
        // Nobody took the pointer: let go, so that the next press is one.
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        return false;
    };
    const auto release = [&] {
        return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && pointer.waitForPointerGrab(Grab::released, 10s);
    };
    // A drag in five steps; `follows(offset)` tells whether the window has followed the pointer
    // that far.
    const auto drag = [&](const QRect& g, QPoint from, QPoint by, const std::function<bool(QPoint)>& follows) {
        if (!press(g, from))
            return false;
        for (int step = 1; step <= 5; ++step) {
            const QPoint offset(by.x() * step / 5, by.y() * step / 5);
            if (!xdotool(at(g, from.x() + offset.x(), from.y() + offset.y())) || !waitFor([&] { return follows(offset); }, 10s)) {
                release();
                return false;
            }
        }
        return release();
    };
    // The screen less the tray's panel, where a maximized window goes.
    const auto workArea = [&] {
        const ToolResult area = runTool(tool("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, environment);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(QString::fromUtf8(area.output));
        return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                            : QRect();
    };

    const QRect before = geometry();
    ASSERT_EQ(before.size(), QSize(960, 640));
    const QString shots = test::binaryDirectory() + QStringLiteral("/tests/app/");
    screenshot(shots + QStringLiteral("desktop_window.png"));

    // Dragging the title band (above the sidebar, where no control is) moves the window. The
    // window stays clear of the screen's edges, where the window manager holds it back a little.
    EXPECT_TRUE(drag(before, QPoint(130, 12), QPoint(120, 40),
                     [&](QPoint offset) { return geometry().topLeft() == before.topLeft() + offset; }))
        << "moved to " << geometry().x() << "," << geometry().y();
    EXPECT_EQ(geometry(), QRect(before.topLeft() + QPoint(120, 40), before.size()));

    // Dragging the bottom-right corner resizes it (smaller, away from the screen's edges).
    const QRect moved = geometry();
    EXPECT_TRUE(drag(moved, QPoint(moved.width() - 2, moved.height() - 2), QPoint(-100, -60),
                     [&](QPoint offset) { return geometry().size() == moved.size() + QSize(offset.x(), offset.y()); }))
        << "resized to " << geometry().width() << "x" << geometry().height();
    EXPECT_EQ(geometry(), QRect(moved.topLeft(), QSize(860, 580)));

    // A double-click in the title band maximizes it to the screen less the tray's panel. The first
    // press of the double-click asks for a move, as any press there does; the second, once the
    // pointer is back, is the double-click.
    const QRect resized = geometry();
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_TRUE(press(resized, QPoint(130, 12)) && release());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return geometry() == area; }, 10s))
        << "after a double-click: " << geometry().x() << "," << geometry().y() << " " << geometry().width() << "x"
        << geometry().height();
    screenshot(shots + QStringLiteral("desktop_window_maximized.png"));

    // The buttons sit at the right of the band: minimize, maximize (restore now), close. The
    // maximize button puts the window back.
    const QRect full = geometry();
    ASSERT_TRUE(xdotool(at(full, full.width() - 48, 14)) && xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return geometry().size() == resized.size(); }, 10s))
        << "after restore: " << geometry().width() << "x" << geometry().height();

    // Minimize unmaps it; close (with a tray) hides the window and the program stays.
    const QRect restored = geometry();
    ASSERT_TRUE(xdotool(at(restored, restored.width() - 78, 14)) && xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] {
        return !runTool(tool("xwininfo"), {QStringLiteral("-id"), window}, environment).output.contains("IsViewable");
    }, 10s)) << "minimize left the window shown";
    EXPECT_TRUE(app->isRunning());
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
    EXPECT_FALSE(programDefaults().contains("\"macSettingsSection\": \"account\"")) << "no account page is built";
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
