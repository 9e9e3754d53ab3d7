#pragma once

// The real program (the built velmora-relay) on an X server of its own (Xvfb) with a private
// session bus and a fresh home, answering its item probe: the pieces a real-program test needs to
// start it, find its shown items, click them with xdotool, scroll and take screenshots of the screen.

#include "VelmoraRelay/platform/defaults_store.h"

#include "support/function_ref.h"
#include "support/item_probe_client.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"
#include "support/x_desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::testing {

inline bool waitForCondition(FunctionRef<bool()> condition, int seconds = 60)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

class ProgramSession {
public:
    // Why the session cannot run here (a missing tool or display); empty when it can.
    QString problem;
    QString probePath;

    struct Options {
        QString tab;
        // Runs before the program starts, with the fresh home folder and its defaults (which already
        // hold English texts, no relay and the tab); false stops the session with `problem` set.
        std::function<bool(const QString& home, DefaultsStore& defaults)> prepare;
        // Starts openbox on the display first, so that the program's windows are focused, stacked
        // and listed as under a desktop's window manager.
        bool windowManager = false;
        // A new installation: the program finds no settings of its own at all (no texts' language,
        // no relay, no tab; `tab` is not used).
        bool freshInstall = false;
        // Variables the program gets besides those of its home and display (an emulator's host).
        QList<std::pair<QString, QString>> environment;
        // An unlocked keyring of its own in the fresh home, serving the Secret Service on the
        // session's bus before the program starts (the program stores its account there).
        bool keyring = false;
        // The X screens of the session's display (VirtualDisplay's sizes).
        QStringList screens{QStringLiteral("1280x1024")};
    };

    // Starts the program with English texts, no relay, and the window on `tab`.
    explicit ProgramSession(const QString& tab) : ProgramSession(Options{tab, {}, false, false, {}, false}) { }

    explicit ProgramSession(const Options& options)
    {
        const QString& tab = options.tab;
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (xdotool.isEmpty() || bus.isEmpty()) {
            problem = QStringLiteral("xdotool or dbus-daemon is not installed (tools/setup.sh installs them)");
            return;
        }
        const QString program = test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay");
        if (!QFileInfo(program).isExecutable()) {
            problem = program + QStringLiteral(" is not built");
            return;
        }
        display = std::make_unique<VirtualDisplay>(options.screens);
        if (!display->problem.isEmpty()) {
            problem = display->problem;
            return;
        }
        sessionBus.start(bus, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray address;
        while (!address.contains('\n') && sessionBus.waitForReadyRead(30000))
            address += sessionBus.readAllStandardOutput();
        if (!address.contains('\n') || !root.isValid()) {
            problem = QStringLiteral("the session bus did not start");
            return;
        }
        const QString home = root.filePath(QStringLiteral("home"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QDir().mkpath(home + QStringLiteral("/.config/velmora"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            DefaultsStore defaults(home + QStringLiteral("/.config/velmora/defaults.json"));
            if (!options.freshInstall) {
                (void)defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en"));
                (void)defaults.set(QStringLiteral("macWindowTab"), tab);
                (void)defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid"));
            }
            if (options.prepare && !options.prepare(home, defaults)) {
                problem = QStringLiteral("the home folder could not be prepared");
                return;
            }
            if (!defaults.keys().isEmpty())
                (void)defaults.flush();
        }
        probePath = runtime + QStringLiteral("/item-probe");
        const QList<std::pair<QString, QString>> variables{
            {QStringLiteral("DISPLAY"), display->display},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address.trimmed())},
            {QStringLiteral("HOME"), home},
            {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
            {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
            {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
            {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
            {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
            {QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")},
            {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
            {QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1")},
            {QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")},
            // The web engine's sandbox refuses to run as root.
            {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")},
            // Mesa's software OpenGL is on Chromium's GPU blocklist, which would leave web pages
            // without WebGL (the holographic weave's page needs it).
            {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--ignore-gpu-blocklist")},
        };
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        if (options.windowManager && !startWindowManager())
            return;
        if (options.keyring && !startKeyring())
            return;
        QProcessEnvironment programEnvironment = environment;
        for (const auto& [name, value] : options.environment)
            programEnvironment.insert(name, value);
        programEnvironment.insert(QStringLiteral("VELMORA_ITEM_PROBE"), probePath);
        app.setProcessEnvironment(programEnvironment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.setStandardOutputFile(root.filePath(QStringLiteral("velmora-relay.log")));
        programPath = program;
        app.start(program, {});
        if (!app.waitForStarted())
            problem = QStringLiteral("the program did not start");
    }

    // Quits the program as the desktop does (SIGTERM) and starts it again on the same home, display
    // and bus; its output is added to the same log.
    bool restart()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(30000))
                return false;
        }
        app.setStandardOutputFile(root.filePath(QStringLiteral("velmora-relay.log")), QIODevice::Append);
        app.start(programPath, {});
        return app.waitForStarted();
    }
    ~ProgramSession()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(30000)) {
                app.kill();
                app.waitForFinished();
            }
        }
        if (keyringProcess.state() != QProcess::NotRunning) {
            keyringProcess.terminate();
            if (!keyringProcess.waitForFinished(10000)) {
                keyringProcess.kill();
                keyringProcess.waitForFinished();
            }
        }
        if (windowManagerProcess.state() != QProcess::NotRunning) {
            windowManagerProcess.terminate();
            if (!windowManagerProcess.waitForFinished(10000)) {
                windowManagerProcess.kill();
                windowManagerProcess.waitForFinished();
            }
        }
        if (sessionBus.state() != QProcess::NotRunning) {
            sessionBus.terminate();
            sessionBus.waitForFinished();
        }
    }
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // Waits for the main window, then moves it to the top left of the screen at the given size.
    bool placeWindow(int width, int height)
    {
        QString window;
        const bool found = waitForCondition([&] { return !(window = mainWindowID()).isEmpty(); }, 120);
        return found && run({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")}) == 0
               && run({QStringLiteral("windowsize"), window, QString::number(width), QString::number(height)}) == 0;
    }

    // The one shown item of a name; none when none or several show.
    std::optional<QRectF> shown(const QString& objectName) const
    {
        std::optional<QRectF> found;
        for (const ProbedItem& item : probeItems(probePath, objectName)) {
            if (!item.shows)
                continue;
            if (found)
                return std::nullopt;
            found = item.rect;
        }
        return found;
    }

    bool click(QPointF point)
    {
        return run({QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y())),
                    QStringLiteral("click"), QStringLiteral("1")}) == 0;
    }
    // Focuses the main window and types a key combination into it ("ctrl+comma").
    bool key(const QString& keys)
    {
        const QString window = mainWindowID();
        return !window.isEmpty() && run({QStringLiteral("windowfocus"), window}) == 0
               && run({QStringLiteral("key"), keys}) == 0;
    }
    // Turns the mouse wheel down (`clicks` > 0) or up over a point.
    bool scroll(QPointF point, int clicks)
    {
        return run({QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y())),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(clicks)),
                    clicks > 0 ? QStringLiteral("5") : QStringLiteral("4")}) == 0;
    }

    // The screen, saved under the test binaries' tests/app folder as NAME.png.
    QImage screenshot(const QString& name) const
    {
        const QString path = test::binaryDirectory() + QStringLiteral("/tests/app/") + name + QStringLiteral(".png");
        // Grabbed under a name of this session's own, so that two runs of one test side by side
        // never read each other's picture, then put in place.
        const QString grabbed = path + QStringLiteral(".%1.png").arg(QCoreApplication::applicationPid());
        QFile::remove(grabbed);
        runSelf(QStringLiteral("DesktopGrab.Screen"),
                {{QStringLiteral("DISPLAY"), display->display}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                 {QStringLiteral("VELMORA_GRAB_SCREEN_TO"), grabbed}});
        const QImage image(grabbed);
        std::rename(QFile::encodeName(grabbed).constData(), QFile::encodeName(path).constData());
        return image;
    }

    // The program's stored defaults as text (empty before it writes them).
    QString storedDefaults() const
    {
        QFile file(root.filePath(QStringLiteral("home/.config/velmora/defaults.json")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Every item of a name the probe reports, for failure messages.
    QString describe(const QString& objectName) const
    {
        QString items;
        for (const ProbedItem& item : probeItems(probePath, objectName))
            items += QStringLiteral("(%1,%2 %3x%4 %5) ").arg(item.rect.x()).arg(item.rect.y()).arg(item.rect.width())
                         .arg(item.rect.height()).arg(item.shows);
        return items.isEmpty() ? QStringLiteral("none") : items;
    }

    // The X display the program runs on (":93").
    QString displayName() const { return display ? display->display : QString(); }
    QString homePath() const { return root.filePath(QStringLiteral("home")); }
    // What the program printed so far, for failure messages.
    QString programLog() const
    {
        QFile log(root.filePath(QStringLiteral("velmora-relay.log")));
        QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        // The display the program was given, as it stands now.
        if (display)
            text += QStringLiteral("\n[") + display->describe() + u']';
        return text;
    }
    qint64 programID() const { return app.processId(); }
    // The variables the program was started with (its home, display and bus, without the probe),
    // for another program that should run on the same desktop.
    QProcessEnvironment desktopEnvironment() const { return environment; }
    // The program's windows that show on the display (its main window, a file chooser it opened).
    QSet<QString> visibleWindows() const
    {
        const QStringList ids = searchWindows(environment, {QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(programID())});
        return QSet<QString>(ids.begin(), ids.end());
    }

    // The program's shown windows that the window manager manages: its main window and the dialogs
    // it opened (a file chooser). A popup, a tooltip or a completion list is a window no window
    // manager manages, and a window that is mapped but not managed yet cannot be activated, so
    // neither is among them.
    QSet<QString> managedWindows() const
    {
        const QStringList managed = rootWindowList(QStringLiteral("_NET_CLIENT_LIST"));
        QSet<QString> windows;
        for (const QString& id : visibleWindows())
            if (managed.contains(id))
                windows.insert(id);
        return windows;
    }
    // The dialogs the program opened since `before` (managedWindows() then): a file chooser, a
    // folder panel. Only a dialog counts: the shelf is a dock the program shows and hides as its
    // connections come and go, and a main window missed by an earlier look is not new either.
    QSet<QString> newDialogWindows(const QSet<QString>& before) const
    {
        QSet<QString> added;
        for (const QString& id : managedWindows() - before)
            if (windowType(id).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
                added.insert(id);
        return added;
    }
    // The window the window manager has given the input focus (empty when none).
    QString activeWindow() const { return rootWindowList(QStringLiteral("_NET_ACTIVE_WINDOW")).value(0); }
    // Waits for the one dialog the program opened since `before` (managedWindows() then) and gives
    // it the keyboard: its id once the window manager reports it active, so that keys typed next go
    // to it; empty when no single new dialog came or it never took the keyboard. The request is
    // repeated while the dialog is not active yet, since one sent while the window manager was still
    // taking the window in is dropped; a window manager that still has not activated it after a
    // while has the input focus set on it directly instead, which is as good for typed keys.
    QString activateNewWindow(const QSet<QString>& before, int seconds = 60) const
    {
        QString window;
        QElapsedTimer asking;
        asking.start();
        const bool active = waitForCondition([&] {
            const QSet<QString> added = newDialogWindows(before);
            window = added.size() == 1 ? *added.begin() : QString();
            for (const QString& id : added)
                if (!dialogsSeen_.contains(id))
                    dialogsSeen_.append(id);
            if (window.isEmpty())
                return false;
            if (activeWindow() == window)
                return true;
            if (asking.elapsed() > seconds * 1000 / 3) {
                if (runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}).status == 0
                    && runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).output.trimmed() == window)
                    return true;
            }
            // A window gone meanwhile fails the request; the next look finds what replaced it.
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
            return false;
        }, seconds);
        return active ? window : QString();
    }
    // The program's managed windows since `before`, each with its type and title, and the active
    // window, for failure messages.
    QString describeNewWindows(const QSet<QString>& before) const
    {
        QString text = QStringLiteral("active %1, desktop %2; new:").arg(activeWindow(), runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")}).output.trimmed());
        const QSet<QString> added = managedWindows() - before;
        for (const QString& id : added) {
            const QString type = windowType(id).trimmed();
            const QString name = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).output.trimmed();
            text += QStringLiteral(" [%1 %2 \"%3\"]").arg(id, type, name);
        }
        // A dialog seen while waiting and no longer among them: how it stands on the display.
        for (const QString& id : std::as_const(dialogsSeen_)) {
            if (added.contains(id))
                continue;
            const ToolRun info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            const QRegularExpressionMatch state = QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(info.output);
            const QString desktop = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_DESKTOP")}).output.trimmed();
            text += QStringLiteral("; dialog %1 seen before, now %2 (%3)").arg(id, state.hasMatch() ? state.captured(1) : QStringLiteral("gone"), desktop);
        }
        text += app.state() == QProcess::Running
                    ? QStringLiteral("; the program runs")
                    : QStringLiteral("; the program has ended (exit %1)").arg(app.exitCode());
        return text + QStringLiteral("; its log ends: ") + programLog().right(3000);
    }

    struct ToolRun {
        // -1 when the tool did not finish normally.
        int status = -1;
        QString output;
    };
    // Runs a tool (xprop, xwininfo, xdotool, ...) on the session's display, its standard output
    // read back.
    ToolRun runTool(const QString& name, const QStringList& arguments) const
    {
        ToolRun result;
        const QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            return result;
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(path, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    // Focuses the main window and types text into its item that has the keyboard focus.
    bool type(const QString& text)
    {
        const QString window = mainWindowID();
        return !window.isEmpty() && run({QStringLiteral("windowfocus"), window}) == 0
               && run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}) == 0;
    }

private:
    // The program's main window: its first shown window that is not a dock it shows beside it (the
    // notch shelf, which never takes the keyboard); none when it shows none.
    QString mainWindowID() const
    {
        for (const QString& id : searchWindows(environment, {QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(app.processId())}))
            if (takesKeyboard(id))
                return id;
        return {};
    }
    // Whether a window of the program is there and is not a dock (the shelf); a window gone since
    // it was listed takes nothing.
    bool takesKeyboard(const QString& id) const
    {
        const QString type = windowType(id);
        return !type.isEmpty() && !type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
    }
    // A window's _NET_WM_WINDOW_TYPE as xprop writes it; empty for a window that has gone.
    QString windowType(const QString& id) const
    {
        const ToolRun type = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
        return type.status == 0 ? type.output : QString();
    }

    // The decimal ids of the windows a property of the root window lists (_NET_CLIENT_LIST,
    // _NET_ACTIVE_WINDOW), as xprop writes them in hexadecimal.
    QStringList rootWindowList(const QString& property) const
    {
        QStringList ids;
        const QString text = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), property}).output;
        static const QRegularExpression hexadecimal(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto match = hexadecimal.globalMatch(text); match.hasNext();) {
            bool ok = false;
            const qulonglong id = match.next().captured().toULongLong(&ok, 16);
            if (ok && id != 0)
                ids << QString::number(id);
        }
        return ids;
    }

    bool startKeyring()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        const QString send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
        if (daemon.isEmpty() || send.isEmpty()) {
            problem = QStringLiteral("gnome-keyring or dbus-send is not installed (tools/setup.sh installs them)");
            return false;
        }
        // The daemon reads the new keyring's password up to the end of its input, then unlocks it
        // and takes the Secret Service's name on the bus.
        QDir().mkpath(environment.value(QStringLiteral("XDG_DATA_HOME")));
        keyringProcess.setProcessEnvironment(environment);
        keyringProcess.setStandardOutputFile(root.filePath(QStringLiteral("keyring.log")));
        keyringProcess.setStandardErrorFile(root.filePath(QStringLiteral("keyring.log")), QIODevice::Append);
        keyringProcess.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!keyringProcess.waitForStarted()) {
            problem = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        // Without an event loop the password is written only while the test waits for it.
        keyringProcess.write("velmora-test");
        keyringProcess.waitForBytesWritten(10000);
        keyringProcess.closeWriteChannel();
        // A program asking before the name is taken would have the bus start a daemon of its own,
        // which would ask for a new keyring's password on the screen.
        if (!waitForCondition([&] {
                return keyringProcess.state() == QProcess::NotRunning
                       || runTool(QStringLiteral("dbus-send"),
                                  {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                   QStringLiteral("string:org.freedesktop.secrets")})
                              .output.contains(QStringLiteral("boolean true"));
            })
            || keyringProcess.state() == QProcess::NotRunning) {
            problem = QStringLiteral("the keyring did not take the Secret Service's name: ") + keyringLog();
            return false;
        }
        return true;
    }

    QString keyringLog() const
    {
        QFile log(root.filePath(QStringLiteral("keyring.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    bool startWindowManager()
    {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
            problem = QStringLiteral("openbox or xprop is not installed (tools/setup.sh installs them)");
            return false;
        }
        windowManagerProcess.setProcessEnvironment(environment);
        // Openbox writes its messages to standard output: into a file, since a closed output
        // would end it with SIGPIPE in the middle of its start.
        windowManagerProcess.setStandardOutputFile(root.filePath(QStringLiteral("openbox.log")));
        windowManagerProcess.setStandardErrorFile(root.filePath(QStringLiteral("openbox.log")), QIODevice::Append);
        windowManagerProcess.start(openbox, {QStringLiteral("--sm-disable")});
        if (!windowManagerProcess.waitForStarted()) {
            problem = QStringLiteral("openbox did not start");
            return false;
        }
        // Openbox names itself and lists what it supports early in its start, but drops the map
        // requests that come before its event loop runs: the program starts once it takes
        // windows in.
        const QString managing = waitForWindowManager(environment.value(QStringLiteral("DISPLAY")), std::chrono::seconds(60));
        if (!managing.isEmpty()) {
            problem = QStringLiteral("openbox did not take the display: ") + managing;
            return false;
        }
        return true;
    }

    int run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(xdotool, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString xdotool;
    QString programPath;
    std::unique_ptr<VirtualDisplay> display;
    QProcess sessionBus;
    QProcess windowManagerProcess;
    QProcess keyringProcess;
    QTemporaryDir root;
    QProcessEnvironment environment;
    QProcess app;
    // The dialogs activateNewWindow() saw, for failure messages.
    mutable QStringList dialogsSeen_;
};

} // namespace velmora::testing
