#include "support/x_desktop.h"

#include "support/event_loop_wait.h"
#include "support/xvfb_screen_image.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>

namespace velmora::testing {

using namespace std::chrono_literals;

QString toolPath(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

QStringList searchWindows(const QProcessEnvironment& environment, const QStringList& arguments)
{
    const QString xdotool = toolPath("xdotool");
    // Each search cut short saw a window go; on a display whose windows never stop going the
    // searching ends after these many.
    for (int search = 0; search < 1000; ++search) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(xdotool, QStringList{QStringLiteral("search")} + arguments);
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart)
            return {};
        // No window found is exit status 1 without an error.
        if (!process.readAllStandardError().contains("X Error"))
            return QString::fromLatin1(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    return {};
}

OwnedChild::~OwnedChild()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(10'000)) {
        process->kill();
        process->waitForFinished();
    }
}

QByteArray OwnedChild::firstLine()
{
    QByteArray line;
    while (!line.contains('\n') && process->waitForReadyRead(30'000))
        line += process->readAllStandardOutput();
    return line.trimmed();
}

XDesktop::XDesktop(QSize screenSize)
{
    for (const char* name : {"Xvfb", "openbox", "dbus-daemon", "xprop", "xdotool"}) {
        if (toolPath(name).isEmpty()) {
            problem = QString::fromLatin1(name) + QStringLiteral(" is not installed (tools/setup.sh installs it)");
            return;
        }
    }
    if (!m_root.isValid()) {
        problem = QStringLiteral("no scratch folder");
        return;
    }
    home = path(QStringLiteral("home"));
    const QString runtime = path(QStringLiteral("runtime"));
    const QString frames = path(QStringLiteral("frames"));
    for (const QString& folder : {home, runtime, frames}) {
        if (!QDir().mkpath(folder)) {
            problem = folder + QStringLiteral(" could not be made");
            return;
        }
    }
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_screenFile = frames + QStringLiteral("/Xvfb_screen0");

    m_xvfb.process->start(toolPath("Xvfb"),
                          {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()), QStringLiteral("-fbdir"),
                           frames, QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QByteArray display = m_xvfb.firstLine();
    if (display.isEmpty()) {
        problem = QStringLiteral("Xvfb did not start");
        return;
    }
    m_bus.process->start(toolPath("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    busAddress = QString::fromLatin1(m_bus.firstLine());
    if (busAddress.isEmpty()) {
        problem = QStringLiteral("the session bus did not start");
        return;
    }

    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));

    m_windowManager.process->setProcessEnvironment(environment);
    m_windowManager.process->start(toolPath("openbox"), {});
    if (!m_windowManager.process->waitForStarted()) {
        problem = QStringLiteral("openbox did not start");
        return;
    }
    // The window manager is up once it has said so on the root window.
    const bool managed = runEventLoopUntil(
        [&] {
            return !run(toolPath("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QStringLiteral("not found"));
        },
        30s);
    if (!managed)
        problem = QStringLiteral("openbox did not take the display");
}

QString XDesktop::run(const QString& program, const QStringList& arguments, int* status) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(30'000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

QStringList XDesktop::visibleWindows(const QString& instance) const
{
    return searchWindows(environment, {QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), instance});
}

QImage XDesktop::screen() const { return xvfbScreenImage(m_screenFile); }

} // namespace velmora::testing
