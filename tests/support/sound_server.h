#pragma once

// A sound server of a test's own (PulseAudio with one null sink, in a folder of the test's own),
// a recorder on the sink's monitor, and sox's measure of what was recorded. Processes that are to
// play into it get `address()` as PULSE_SERVER.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <utility>

namespace velmora::testing {

class SoundServer {
public:
    QTemporaryDir dir;
    QProcess server;
    QProcess recorder;

    // Starts the server and waits for its socket; false when it did not come up.
    bool start()
    {
        m_socket = dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        // A server of the test's own talks to no bus: on the test run's session bus it would meet
        // the servers of the tests that run beside it (the bus name of a running sound server),
        // and it has no use for the system bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=velmora_null"),
                      QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        if (!server.waitForStarted(10'000))
            return false;
        QDeadlineTimer deadline(60'000);
        while (!QFile::exists(m_socket)) {
            if (deadline.hasExpired() || server.state() != QProcess::Running) {
                // What the server said, so that a server that did not come up says why.
                server.waitForReadyRead(100);
                qWarning("the test's sound server did not come up: %s", server.readAll().constData());
                return false;
            }
            QThread::msleep(20);
        }
        return true;
    }
    // The value of PULSE_SERVER that reaches this server.
    QString address() const { return QStringLiteral("unix:") + m_socket; }

    // Records the null sink's monitor (mono, 22050 Hz) into a WAV file.
    bool startRecording(const QString& path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        recorder.setProcessEnvironment(env);
        recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=velmora_null.monitor"), QStringLiteral("--file-format=wav"),
                                                 QStringLiteral("--channels=1"), QStringLiteral("--rate=22050"), path});
        return recorder.waitForStarted(10'000);
    }
    void stopRecording()
    {
        recorder.terminate();
        recorder.waitForFinished(10'000);
    }

    ~SoundServer()
    {
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished(5000);
        }
        server.kill();
        server.waitForFinished(5000);
    }

private:
    QString m_socket;
};

// sox's statistics of a recording: its length in seconds and its RMS amplitude (-1 each when sox
// could not read it).
inline std::pair<double, double> recordingStatistics(const QString& path)
{
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
    sox.waitForFinished(30'000);
    const QString out = QString::fromUtf8(sox.readAll());
    const auto value = [&](const QString& label) {
        const QRegularExpression re(label + QStringLiteral(":\\s*([0-9.eE+-]+)"));
        const auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    return {value(QStringLiteral("Length \\(seconds\\)")), value(QStringLiteral("RMS\\s+amplitude"))};
}

} // namespace velmora::testing
