// eSpeak NG synthesis with word positions, and a reply read aloud through a private sound server
// whose null sink is recorded and measured. Runs in a process of its own (the sound server is
// chosen before the sound output is first used).

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/codex_speech_chunk.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "VelmoraRelay/speech/espeak_speech_synthesizer.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"
#include "VelmoraRelay/speech/velmora_speech_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "support/function_ref.h"
#include "support/sound_server.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::recordingStatistics;
using velmora::testing::SoundServer;

namespace {

bool runEventsUntil(velmora::testing::FunctionRef<bool()> done, int milliseconds)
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
    // The sound output is chosen when it is first used, after this.
    qputenv("PULSE_SERVER", sound.address().toUtf8());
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

// A reply longer than one chunk is played as one utterance per chunk, each followed by its pause:
// 0.08 s of silence after a chunk that ends a sentence, 0.18 s after one that ends a paragraph,
// none after the last. Checked in the samples the sound output is handed (the playback is paused
// before the output starts, so everything queues), against each chunk synthesised on its own.
TEST(EspeakPlayback, ChunksOfALongReplyArePlayedWithTheirPausesBetweenThem)
{
    ASSERT_TRUE(espeak_engine::available());
    QString first;
    for (int i = 1; first.size() < 1500; ++i)
        first += QStringLiteral("Step %1 of the migration moved another table to the new schema and checked its rows. ").arg(i);
    const QString text = first.trimmed() + QStringLiteral("\n\nEvery test passes now.");
    const QList<CodexSpeechChunk> chunks = CodexSpeechChunk::chunks(text, 700);
    ASSERT_EQ(chunks.size(), 4) << "three chunks of the long paragraph and one of the short";
    ASSERT_EQ(chunks[0].boundary, CodexSpeechChunk::Boundary::sentence);
    ASSERT_EQ(chunks[1].boundary, CodexSpeechChunk::Boundary::sentence);
    ASSERT_EQ(chunks[2].boundary, CodexSpeechChunk::Boundary::paragraph);
    ASSERT_EQ(chunks[3].boundary, CodexSpeechChunk::Boundary::end);

    auto synth = std::make_shared<EspeakSpeechSynthesizer>();
    MacSpeechPlaybackManager manager(
        synth, [](const QString& id) { return ResolvedSpeechVoice::resolve(id, EspeakSpeechVoices()); },
        SystemClock::shared());
    auto document = std::make_shared<CodexSpeechDocument>();
    document->speechText = text;
    document->speechTextWithoutCodeDescriptions = text;
    CodexTaskSnapshot task;
    task.id = u"long"_qs;
    task.title = u"Migrate the schema"_qs;
    auto read = manager.readAloud(task, QString(), true,
                                  [document]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
                                      co_return document;
                                  },
                                  0.45);
    ASSERT_TRUE(manager.hasPlayback());
    manager.togglePause();
    ASSERT_TRUE(manager.isPlaybackPaused());

    // The engine's samples of a text vary a little in length from one synthesis to the next, but
    // each begins and ends with a fixed run of silence. Each chunk synthesised on its own gives its
    // length and those runs; in what the output is handed, the silence where one chunk meets the
    // next is the first's end, the pause, and the next one's beginning, to the sample.
    const auto voice = ResolvedSpeechVoice::resolve(QString(), EspeakSpeechVoices());
    ASSERT_TRUE(voice);
    const int rate = espeak_engine::sampleRate();
    struct Alone {
        qsizetype length = 0, lead = 0, tail = 0;
    };
    const auto silentRun = [](const qint16* d, qsizetype n, qsizetype from, int step) {
        qsizetype run = 0;
        for (qsizetype k = from; k >= 0 && k < n && d[k] == 0; k += step)
            ++run;
        return run;
    };
    QList<Alone> alone;
    for (const CodexSpeechChunk& chunk : chunks) {
        const EspeakSynthesis s = espeak_engine::synthesize(chunk.text, voice->voice.toString(), espeak_engine::wordsPerMinute(0.45f));
        const auto* d = reinterpret_cast<const qint16*>(s.samples.constData());
        const qsizetype n = s.samples.size() / 2;
        ASSERT_GT(n, rate);
        alone.append({n, silentRun(d, n, 0, 1), silentRun(d, n, n - 1, -1)});
    }
    ASSERT_TRUE(runEventsUntil([&] { return !synth->isSynthesising() && !synth->pendingSamples().isEmpty(); }, 120'000));
    const QByteArray queued = synth->pendingSamples();
    const auto* d = reinterpret_cast<const qint16*>(queued.constData());
    const qsizetype n = queued.size() / 2;
    const double pauses[] = {0.08, 0.08, 0.18};
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < chunks.size(); ++i) {
        // The silence that ends this chunk: the first long silent run near its expected end (the
        // engine's silences between sentences lie seconds before it).
        const qsizetype expectedEnd = start + alone[i].length - alone[i].tail;
        qsizetype runStart = -1;
        for (qsizetype k = std::max<qsizetype>(expectedEnd - 2000, start); k < std::min(expectedEnd + 2000, n); ++k) {
            if (d[k] == 0 && (k == 0 || d[k - 1] != 0) && silentRun(d, n, k, 1) >= 100) {
                runStart = k;
                break;
            }
        }
        ASSERT_GE(runStart, 0) << "no silence where chunk " << i << " ends";
        const qsizetype run = silentRun(d, n, runStart, 1);
        const qsizetype pause = qsizetype(std::lround(pauses[i] * rate));
        EXPECT_EQ(run - alone[i].tail - alone[i + 1].lead, pause)
            << "samples of silence between chunk " << i << " and " << i + 1 << " (" << pauses[i] << " s expected)";
        start = runStart + run - alone[i + 1].lead;
    }
    // Nothing follows the last chunk's own end.
    EXPECT_EQ(silentRun(d, n, n - 1, -1), alone.last().tail);
    manager.stop();
}

// Run by the next test in a process of its own, where nothing has opened the engine yet: asking
// whether replies can be read leaves the engine's module unopened, and the first reply read opens
// it, as the program does, and is spoken to its end.
TEST(EspeakPlaybackChild, DISABLED_TheEngineOpensWithTheFirstReplyRead)
{
    VelmoraSpeechEngineModule& module = VelmoraSpeechEngineModule::installed();
    auto synth = std::make_shared<LoadedSpeechSynthesizer>(module);
    ASSERT_TRUE(synth->isAvailable());
    ASSERT_FALSE(module.isLoaded()) << "asking for the availability opened the engine's module";
    MacSpeechPlaybackManager manager(
        synth, [&](const QString& id) { return ResolvedSpeechVoice::resolve(id, LoadedSpeechVoices(module)); },
        SystemClock::shared());
    ASSERT_FALSE(module.isLoaded());
    auto document = std::make_shared<CodexSpeechDocument>();
    document->speechText = u"The build is green again and the release notes are written."_qs;
    document->speechTextWithoutCodeDescriptions = document->speechText;
    CodexTaskSnapshot task;
    task.id = u"t1"_qs;
    task.title = u"Ship the release"_qs;
    qsizetype furthest = 0;
    auto read = manager.readAloud(task, QString(), true,
                                  [document]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
                                      co_return document;
                                  },
                                  0.5);
    ASSERT_TRUE(manager.hasPlayback());
    ASSERT_TRUE(runEventsUntil([&] {
        furthest = std::max(furthest, manager.currentCharacterOffset());
        return !manager.hasPlayback();
    }, 120'000));
    EXPECT_TRUE(module.isLoaded());
    EXPECT_TRUE(synth->isAvailable());
    // The last word was reached: the reply was spoken, not cancelled.
    EXPECT_GE(furthest, document->speechText.size() - 1);
    std::printf("velmora-espeak-first-read: ok\n");
}

TEST(EspeakPlayback, TheEngineOpensWithTheFirstReplyReadNotWithTheAvailability)
{
    SoundServer sound;
    ASSERT_TRUE(sound.start()) << sound.server.readAll().toStdString();
    const QString recording = sound.dir.filePath(u"first.wav"_qs);
    ASSERT_TRUE(sound.startRecording(recording));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PULSE_SERVER"_qs, sound.address());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_also_run_disabled_tests"_qs,
                 u"--gtest_filter=EspeakPlaybackChild.DISABLED_TheEngineOpensWithTheFirstReplyRead"_qs});
    ASSERT_TRUE(child.waitForFinished(300'000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(u"velmora-espeak-first-read: ok"_qs)) << output.toStdString();
    // Let the last samples reach the recorder.
    runEventsUntil([] { return false; }, 500);
    sound.stopRecording();
    const auto [length, rms] = recordingStatistics(recording);
    EXPECT_GT(length, 1.0);
    EXPECT_GT(rms, 0.01) << "the recording is silent";
}

// Run by the next test in a process of its own: whether the engine's data is found without
// opening the engine, then whether the engine opens.
TEST(EspeakPlaybackChild, DISABLED_TellsWhetherTheEngineOpens)
{
    const bool installed = espeak_engine::dataInstalled();
    ASSERT_FALSE(espeak_engine::isOpen());
    std::printf("velmora-espeak-data: installed=%d\n", int(installed));
    // The program's own look, made without the engine's library.
    std::printf("velmora-espeak-data-found: %d\n", int(speech_engine::dataInstalled()));
    std::fflush(stdout);
    // The library itself crashes on some broken data: opened only where the test asks.
    if (qEnvironmentVariable("VELMORA_TEST_OPEN_ENGINE") == u"1")
        std::printf("velmora-espeak-open: %d\n", int(espeak_engine::available()));
}

// Readers are offered only where the engine will open: the cheap looks at its data (the library's
// own and the program's, made without the library) answer as opening it does, with the installed
// data, with a data folder short of a file it needs, wherever that folder is found (named by the
// variable, the variable's folder itself, the home folder's copy); and they refuse an emptied
// table, on which the library crashes as it opens.
TEST(EspeakPlayback, TheDataFoundAnswersAsOpeningTheEngineDoes)
{
    // The installed data, where the library finds it (nothing opened).
    espeak_ng_InitializePath(nullptr);
    const char* installedPath = nullptr;
    espeak_Info(&installedPath);
    ASSERT_TRUE(installedPath && *installedPath);
    const QString installed = QString::fromLocal8Bit(installedPath);
    enum class Place { variable, variableItself, home };
    struct Case {
        const char* name;
        QStringList files; // copied from the installed data; empty: the installed data itself
        const char* emptied = nullptr;
        bool opens;
        Place place = Place::variable;
    };
    const QStringList needed{u"phontab"_qs, u"phonindex"_qs, u"phondata"_qs, u"intonations"_qs};
    const auto without = [&](const QString& name) {
        QStringList files = needed;
        files.removeAll(name);
        return files;
    };
    const std::vector<Case> cases{
        {"the installed data", {}, nullptr, true},
        {"an empty folder", {u"-"_qs}, nullptr, false},
        {"no phoneme data", without(u"phondata"_qs), nullptr, false},
        {"no phoneme index", without(u"phonindex"_qs), nullptr, false},
        {"no intonations", without(u"intonations"_qs), nullptr, false},
        {"the phoneme tables alone", needed, nullptr, true},
        {"an empty phoneme table", needed, "phontab", false},
        {"the variable naming the data folder itself, short of its phoneme data", without(u"phondata"_qs), nullptr, false,
         Place::variableItself},
        {"the variable naming the data folder itself", needed, nullptr, true, Place::variableItself},
        {"the home folder's copy, short of its intonations", without(u"intonations"_qs), nullptr, false, Place::home},
        {"the home folder's copy", needed, nullptr, true, Place::home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!c.files.isEmpty()) {
            ASSERT_TRUE(QDir(dir.path()).mkpath(u"espeak-ng-data"_qs));
            const QString data = dir.filePath(u"espeak-ng-data"_qs);
            for (const QString& file : c.files) {
                if (file != u"-"_qs)
                    ASSERT_TRUE(QFile::copy(installed + u'/' + file, data + u'/' + file)) << file.toStdString();
            }
            if (c.emptied) {
                QFile emptied(data + u'/' + QString::fromLatin1(c.emptied));
                ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
            }
            if (c.place == Place::home) {
                env.remove(u"ESPEAK_DATA_PATH"_qs);
                env.insert(u"HOME"_qs, dir.path());
            } else {
                env.insert(u"ESPEAK_DATA_PATH"_qs, c.place == Place::variable ? dir.path() : data);
            }
        } else {
            env.remove(u"ESPEAK_DATA_PATH"_qs);
        }
        env.insert(u"VELMORA_TEST_OPEN_ENGINE"_qs, c.emptied ? u"0"_qs : u"1"_qs);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_also_run_disabled_tests"_qs,
                     u"--gtest_filter=EspeakPlaybackChild.DISABLED_TellsWhetherTheEngineOpens"_qs});
        ASSERT_TRUE(child.waitForFinished(120'000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("velmora-espeak-data: installed=%1\n").arg(int(c.opens))))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("velmora-espeak-data-found: %1\n").arg(int(c.opens))))
            << output.toStdString();
        if (!c.emptied)
            EXPECT_TRUE(output.contains(QStringLiteral("velmora-espeak-open: %1\n").arg(int(c.opens)))) << output.toStdString();
    }
}
