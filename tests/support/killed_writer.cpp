/*
 * Runs a writer process over and over and kills it in the middle of its work, counting how often a
 * temporary copy was on disk. Parent and child are timed by one line on standard output:
 * sayWriting() sends it, and killWriterRepeatedly() starts its random delay once it has read it.
 */
#include "support/killed_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <signal.h>
#include <unistd.h>

namespace velmora::testing {

QStringList temporaryCopiesOf(const QString& path)
{
    const QFileInfo file(path);
    const QString prefix = QLatin1Char('.') + file.fileName() + QStringLiteral(".tmp-");
    QStringList copies;
    // The copies' names begin with a dot, so without QDir::Hidden they would not be listed. For
    // "/t/a.json" the prefix is ".a.json.tmp-"; the result holds bare names.
    const QStringList names = QDir(file.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.startsWith(prefix))
            copies.append(name);
    }
    return copies;
}

KilledWriterRun killWriterRepeatedly(const QString& childTest, const QProcessEnvironment& environment, int kills,
                                     const QString& watchedPath)
{
    KilledWriterRun run;
    QProcessEnvironment full = QProcessEnvironment::systemEnvironment();
    // Variables given by the caller replace inherited ones of the same name.
    full.insert(environment);
    QRandomGenerator random(QRandomGenerator::system()->generate());
    for (int round = 0; round < kills; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(full);
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.setStandardErrorFile(QProcess::nullDevice());
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + childTest});
        if (!writer.waitForStarted(60'000)) {
            run.failure = QStringLiteral("the writer did not start: ") + writer.errorString();
            return run;
        }
        QByteArray said;
        // The output is collected because the line can arrive split, or after the test framework's
        // own text. The loop also ends when the writer exits.
        while (!said.contains("writing\n") && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(1'000);
            said += writer.readAllStandardOutput();
        }
        if (!said.contains("writing\n")) {
            run.failure = QStringLiteral("the writer ended before it wrote: ") + QString::fromUtf8(said);
            return run;
        }
        // 0 to 299 looks. `copyOut` keeps the last look only, the one nearest to the kill; with no
        // looks it stays false.
        const int looks = int(random.bounded(300));
        bool copyOut = false;
        for (int look = 0; look < looks; ++look)
            copyOut = !temporaryCopiesOf(watchedPath).isEmpty();
        const bool stillRunning = writer.state() == QProcess::Running;
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(60'000);
        // SIGKILL is reported as CrashExit, a normal end is not, so a writer that finished by
        // itself is not counted as a kill.
        if (!stillRunning || writer.exitStatus() != QProcess::CrashExit) {
            run.failure = QStringLiteral("the writer ended before it was killed: ") + QString::fromUtf8(said + writer.readAll());
            return run;
        }
        ++run.kills;
        if (copyOut)
            ++run.killsWithACopyOut;
    }
    return run;
}

void sayWriting()
{
    // Flushes what stdio still holds, then writes past its buffer, so the parent sees the line at
    // once. The size less one leaves out the closing zero: 8 bytes.
    std::fflush(stdout);
    static const char line[] = "writing\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, sizeof line - 1);
}

} // namespace velmora::testing
