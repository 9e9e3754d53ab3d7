/*
 * Keeps an Xvfb server running for as long as a VirtualDisplay lives, and runs the test binary
 * again as a child process. The constructor blocks until the server has told its display number,
 * and fills in either `display` or `problem`. openGlEnvironment() returns variables in the form
 * runSelf takes, and printChildVerdicts picks the verdict lines out of the output runSelf
 * gathered.
 */
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>

namespace velmora::testing {

VirtualDisplay::VirtualDisplay(const QStringList& screens)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        problem = QStringLiteral("Xvfb is not installed");
        return;
    }
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects while it resets is refused ("could not connect to display"). The tests' clients come
    // and go (a child per rendering check, xdotool, a program started again), so it never resets.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")};
    // Two sizes "1280x1024" and "800x600" become "-screen 0 1280x1024x24 -screen 1 800x600x24",
    // the last number being the colour depth.
    for (qsizetype screen = 0; screen < screens.size(); ++screen)
        arguments << QStringLiteral("-screen") << QString::number(screen) << screens[screen] + QStringLiteral("x24");
    m_server.start(xvfb, arguments);
    QByteArray number;
    // The number may arrive in pieces, and only the newline shows that it is whole: "9" could be
    // the start of "99". The loop also ends when the server exits or says nothing for 60 s.
    while (!number.contains('\n') && m_server.waitForReadyRead(60000))
        number += m_server.readAllStandardOutput();
    if (!number.contains('\n')) {
        problem = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    // "99" and its newline become ":99".
    display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

VirtualDisplay::~VirtualDisplay()
{
    // Asked to terminate, the server can remove its socket and lock file; it is killed only when
    // it has not ended after 30 s.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

QString VirtualDisplay::describe() const
{
    // The name without its colon: ":99" has the socket X99.
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    const QString server = m_server.state() == QProcess::NotRunning
                               ? QStringLiteral("has ended (exit code %1)").arg(m_server.exitCode())
                               : QStringLiteral("runs as process %1").arg(m_server.processId());
    return QStringLiteral("the X server of %1 %2; its socket %3 %4").arg(display, server, socket,
                                                                   QFileInfo::exists(socket) ? QStringLiteral("is there")
                                                                                             : QStringLiteral("is missing"));
}

QMap<QString, QString> VirtualDisplay::openGlEnvironment() const
{
    return {
        {QStringLiteral("DISPLAY"), display},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
        {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi")},
        {QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl")},
        {QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1")},
    };
}

ChildRun runSelf(const QString& filter, const QMap<QString, QString>& environment)
{
    QProcess process;
    // The child inherits this process's environment, and the given entries replace those of the
    // same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    ChildRun run;
    // A child that does not start, or still runs after ten minutes, keeps the exit code -1 and
    // returns what it printed until then.
    if (!process.waitForStarted() || !process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        run.output = QString::fromLocal8Bit(process.readAll());
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    // After a crash the exit code means nothing, so -1 stands for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

void printChildVerdicts(const ChildRun& run)
{
    for (const QString& line : run.output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("[       OK ]")) || line.startsWith(QStringLiteral("[  FAILED  ]")))
            std::printf("child %s\n", qPrintable(line));
    }
}

} // namespace velmora::testing
