// eSpeak NG synthesis with word positions, and a reply read aloud through a private sound server
// whose null sink is recorded and measured. Runs in a process of its own (the sound server is
// chosen before the sound output is first used).

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "VelmoraRelay/speech/espeak_speech_synthesizer.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

bool runEventsUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A sound server of the test's own with one null sink, and a recorder on its monitor.
struct SoundServer {
    QTemporaryDir dir;
    QProcess server;
    QProcess recorder;
    QString socket;

    bool start()
    {
        socket = dir.filePath(u"native"_qs);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_qs, dir.path());
        env.insert(u"XDG_RUNTIME_DIR"_qs, dir.path());
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(u"pulseaudio"_qs, {u"-n"_qs, u"--daemonize=no"_qs, u"--exit-idle-time=-1"_qs,
                                        u"--use-pid-file=no"_qs, u"-L"_qs, u"module-null-sink sink_name=velmora_null"_qs,
                                        u"-L"_qs, u"module-native-protocol-unix auth-anonymous=1 socket="_qs + socket});
        if (!server.waitForStarted(10'000))
            return false;
        QDeadlineTimer deadline(30'000);
        while (!QFile::exists(socket)) {
            if (deadline.hasExpired() || server.state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        return true;
    }
    bool startRecording(const QString& path)
    {
        recorder.start(u"parec"_qs, {u"--device=velmora_null.monitor"_qs, u"--file-format=wav"_qs, u"--channels=1"_qs,
                                     u"--rate=22050"_qs, path});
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
};

// sox's statistics of a recording: its length in seconds and its RMS amplitude.
std::pair<double, double> recordingStatistics(const QString& path)
{
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(u"sox"_qs, {path, u"-n"_qs, u"stat"_qs});
    sox.waitForFinished(30'000);
    const QString out = QString::fromUtf8(sox.readAll());
    const auto value = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + u":\\s*([0-9.eE+-]+)"_qs);
        const auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    return {value("Length \\(seconds\\)"), value("RMS\\s+amplitude")};
}

} // namespace

TEST(EspeakPlayback, WordPositionsAreUtf16RangesOfTheText)
{
    ASSERT_TRUE(espeak_engine::available());
    const QString text = u"Héllo \U0001F600 wörld, 日本 test."_qs;
    const EspeakSynthesis s = espeak_engine::synthesize(text, u"gmw/en-US"_qs, 175);
    ASSERT_GT(s.sampleRate, 0);
    EXPECT_GT(s.samples.size(), s.sampleRate); // more than half a second of speech
    QStringList words;
    qint64 lastSample = -1;
    for (const auto& w : s.words) {
        words << text.mid(w.location, w.length);
        EXPECT_GT(w.sample, lastSample);
        lastSample = w.sample;
    }
    EXPECT_EQ(words.first(), u"Héllo"_qs);
    EXPECT_TRUE(words.contains(u"wörld"_qs)) << words.join(u'|').toStdString();
    EXPECT_EQ(words.last(), u"test"_qs);
    // Faster speech is shorter.
    const EspeakSynthesis fast = espeak_engine::synthesize(text, u"gmw/en-US"_qs, espeak_engine::wordsPerMinute(0.9f));
    EXPECT_LT(fast.samples.size(), s.samples.size());
    EXPECT_EQ(espeak_engine::wordsPerMinute(0.5f), 175);
    // An unknown voice speaks nothing.
    EXPECT_EQ(espeak_engine::synthesize(text, u"xyzzy-voice"_qs, 175).sampleRate, 0);

    // The voices of the six languages, English among them for the voice rule.
    const auto voices = EspeakSpeechVoices().systemVoices();
    const auto resolved = ResolvedSpeechVoice::resolve(QString(), EspeakSpeechVoices());
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->resolution.voice.language.startsWith(u"en"_qs));
    for (const char* language : {"cmn", "ja", "ko", "th", "vi"}) {
        EXPECT_TRUE(std::any_of(voices.cbegin(), voices.cend(), [&](const auto& v) {
            return v.descriptor.language.startsWith(QLatin1String(language));
        })) << language;
    }
}

TEST(EspeakPlayback, AReplyIsSpokenIntoTheSoundServerAndPausesAtAWord)
{
    SoundServer sound;
    ASSERT_TRUE(sound.start()) << sound.server.readAll().toStdString();
    const QString recording = sound.dir.filePath(u"spoken.wav"_qs);
    ASSERT_TRUE(sound.startRecording(recording));

    auto synth = std::make_shared<EspeakSpeechSynthesizer>();
    ASSERT_TRUE(synth->isAvailable());
    QList<qsizetype> offsets;
    MacSpeechPlaybackManager manager(
        synth, [](const QString& id) { return ResolvedSpeechVoice::resolve(id, EspeakSpeechVoices()); },
        SystemClock::shared());

    auto document = std::make_shared<CodexSpeechDocument>();
    document->speechText = u"The login test failed because the session cookie expired too early. "
                           "I moved the expiry check after the refresh.\n\n"
                           "All forty tests pass now, and the flaky one passed ten times in a row."_qs;
    document->speechTextWithoutCodeDescriptions = document->speechText;
    CodexTaskSnapshot task;
    task.id = u"t1"_qs;
    task.title = u"Fix the flaky login test"_qs;
    auto read = manager.readAloud(task, QString(), true,
                                  [document]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
                                      co_return document;
                                  },
                                  0.45);
    ASSERT_TRUE(manager.hasPlayback());

    // Follow the position until a few words have been spoken, then pause.
    ASSERT_TRUE(runEventsUntil([&] {
        if (offsets.isEmpty() || offsets.last() != manager.currentCharacterOffset())
            offsets.append(manager.currentCharacterOffset());
        return manager.currentCharacterOffset() > 20;
    }, 60'000));
    manager.togglePause();
    ASSERT_TRUE(manager.isPlaybackPaused());
    // The pause lands at the next word: at most one more word is reported, then nothing moves.
    runEventsUntil([] { return false; }, 600);
    const qsizetype pausedAt = manager.currentCharacterOffset();
    runEventsUntil([] { return false; }, 800);
    EXPECT_EQ(manager.currentCharacterOffset(), pausedAt);
    // Every reported position is the end of a word of the text.
    const QString& text = document->speechText;
    for (const qsizetype offset : offsets) {
        if (offset == 0)
            continue;
        ASSERT_LE(offset, text.size());
        EXPECT_TRUE(text.at(offset - 1).isLetterOrNumber()) << offset;
        EXPECT_TRUE(offset == text.size() || !text.at(offset).isLetterOrNumber()) << offset;
    }

    manager.togglePause();
    ASSERT_FALSE(manager.isPlaybackPaused());
    ASSERT_TRUE(runEventsUntil([&] { return !manager.hasPlayback(); }, 120'000));
    EXPECT_GT(manager.currentCharacterOffset(), -1);
    // Let the last samples reach the recorder.
    runEventsUntil([] { return false; }, 500);
    sound.stopRecording();

    const auto [length, rms] = recordingStatistics(recording);
    // About 35 words at 175 a minute: roughly 12 s; the pause adds its own time.
    EXPECT_GT(length, 6.0);
    EXPECT_LT(length, 60.0);
    EXPECT_GT(rms, 0.01) << "the recording is silent";
}
