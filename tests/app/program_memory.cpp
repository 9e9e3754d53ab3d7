/*
 * Reads memory figures from the text files under /proc and turns them into kilobyte counts for the
 * measurements. The single-process reading is the base: the sum over descendants adds it up
 * process by process, and the settling loop samples it until it holds still. The tray measurement
 * starts a second program on the session's desktop, waits for its window, takes the settled figure
 * and ends the program again. A process that cannot be read counts as 0 rather than as an error.
 */
#include "program_memory.h"

#include "program_session.h"

#include "support/test_paths.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace velmora::testing {

qint64 residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmRSS:   123456 kB": past the six characters of the label, the trimmed
    // rest splits into "123456" and "kB".
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    // Reached when the status has no VmRSS line, as for a process that has ended but is not yet
    // reaped.
    return 0;
}

QString residentParts(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    qint64 anon = 0;
    qint64 file = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                anon = line.mid(8).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("RssFile:"))
                file = line.mid(8).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return QStringLiteral("%1 %2").arg(anon).arg(file);
}

qint64 descendantsKilobytes(qint64 pid)
{
    QHash<qint64, qint64> parents;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        bool number = false;
        const qint64 id = processes.next().section(u'/', -1).toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so the fields are
        // read after its last closing bracket.
        const QByteArray text = stat.readAll();
        // For "42 (a b) S 7 ..." the text two characters past the last bracket starts at "S", so
        // field 1 is the parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        parents.insert(id, fields.value(1).toLongLong());
    }
    qint64 total = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        // Walks from the parent upwards, so `pid` itself is not counted. With 120 below 110 below
        // 100, asking for 100 adds both 110 and 120. An unlisted parent yields 0 and ends the
        // walk; the step limit ends it should entries read at different moments form a loop.
        for (qint64 up = it.value(), steps = 0; up > 1 && steps < 64; up = parents.value(up), ++steps) {
            if (up == pid) {
                total += residentKilobytes(it.key());
                break;
            }
        }
    }
    return total;
}

qint64 settledKilobytes(qint64 pid)
{
    QList<qint64> readings;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readings.append(residentKilobytes(pid));
        if (readings.size() >= 6) {
            const auto last = readings.mid(readings.size() - 6);
            const auto [low, high] = std::minmax_element(last.cbegin(), last.cend());
            // A process that has gone reads 0 six times over and so settles at 0.
            if (*high - *low < 1024 || timer.elapsed() > 60000)
                return readings.last();
        }
        QThread::msleep(500);
    }
}

QList<std::pair<QString, QString>> sceneGraphBackendEnvironment()
{
    QList<std::pair<QString, QString>> backend;
    for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"})
        if (qEnvironmentVariableIsSet(name))
            backend.append({QString::fromLatin1(name), qEnvironmentVariable(name)});
    return backend;
}

qint64 minimalTrayProgramKilobytes(ProgramSession& session, const QList<std::pair<QString, QString>>& environment)
{
    const QString tray = test::binaryDirectory() + QStringLiteral("/bench/minimal_tray_program");
    // -1 sets a missing program apart from the 0 of one that did not start or showed no window.
    if (!QFileInfo(tray).isExecutable())
        return -1;
    QProcessEnvironment desktop = session.desktopEnvironment();
    for (const auto& [name, value] : environment)
        desktop.insert(name, value);
    QProcess anchor;
    anchor.setProcessEnvironment(desktop);
    // Nothing here reads the program's output, and an undrained pipe could fill and block it.
    anchor.setStandardOutputFile(QProcess::nullDevice());
    anchor.setStandardErrorFile(QProcess::nullDevice());
    anchor.start(tray, {});
    if (!anchor.waitForStarted())
        return 0;
    const bool visible = waitForCondition([&] {
        // xdotool prints the ids of matching windows, so empty output means none shows yet.
        return !session.runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--pid"), QString::number(anchor.processId())})
                    .output.trimmed()
                    .isEmpty();
    }, 120);
    const qint64 kilobytes = visible ? settledKilobytes(anchor.processId()) : 0;
    anchor.terminate();
    if (!anchor.waitForFinished(30000)) {
        anchor.kill();
        anchor.waitForFinished();
    }
    return kilobytes;
}

} // namespace velmora::testing
