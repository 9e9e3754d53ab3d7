/*
 * Drives the playback manager against a fake speech engine, a clock moved by hand and a voice
 * resolver that can be switched off, so that outcomes follow from the test's own calls. A read
 * goes through the manager to the document loader and then into the fake engine's queue; the test
 * plays the engine's part by sending reports through the delegate with the ids of queued
 * utterances. Loaders answer at once or wait for a Gate, whose open() runs the event loop. A held
 * read must start before its gate opens, or the signal it waits for has passed.
 */
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/codex_speech_models.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

using namespace velmora;

namespace {

// Records what the manager asks of the engine; reports are sent by the test.
struct FakeSynthesizer final : VelmoraSpeechSynthesizer {
    Delegate delegate;
    std::vector<VelmoraSpeechUtterance> spoken;
    // Ids of everything queued before a stop. The spoken list is not trimmed, so a second stop
    // adds the same ids again, which current() tolerates because it only looks them up.
    std::vector<quint64> cancelledByStop;
    // Pauses, continues and stops in call order. speak() isn't logged here, so an empty list means
    // that playback was not steered, not that nothing was queued.
    QStringList calls;
    bool speaking = false;
    bool paused = false;
    bool refusesPause = false;
    bool refusesContinue = false;

    void setDelegate(Delegate d) override { delegate = std::move(d); }
    void speak(VelmoraSpeechUtterance u) override
    {
        speaking = true;
        spoken.push_back(std::move(u));
    }
    bool pauseSpeaking(Boundary b) override
    {
        calls << (b == Boundary::word ? u"pause word"_qs : u"pause immediate"_qs);
        // The request is logged before it is refused, so a test can tell a refused pause from one
        // that was not asked for.
        if (refusesPause)
            return false;
        paused = true;
        return true;
    }
    bool continueSpeaking() override
    {
        calls << u"continue"_qs;
        if (refusesContinue)
            return false;
        paused = false;
        return true;
    }
    // Sends no didCancel of its own; a test that wants a cancellation reported calls the delegate
    // itself, with current or old ids.
    void stopSpeaking() override
    {
        calls << u"stop"_qs;
        for (const auto& u : spoken)
            cancelledByStop.push_back(u.id);
        speaking = false;
        paused = false;
    }
    bool isSpeaking() const override { return speaking; }
    bool isPaused() const override { return paused; }
    // The lower limit lies above the 0.05 that one test asks for, so the clamping shows.
    float minimumRate() const override { return 0.1f; }
    float maximumRate() const override { return 0.9f; }

    // The utterances queued since the last stop.
    std::vector<VelmoraSpeechUtterance> current() const
    {
        std::vector<VelmoraSpeechUtterance> out;
        // Filtering by id works only if the manager gives each new sequence ids that were not used
        // before; a reused id would count as cancelled.
        for (const auto& u : spoken) {
            if (std::find(cancelledByStop.begin(), cancelledByStop.end(), u.id) == cancelledByStop.end())
                out.push_back(u);
        }
        return out;
    }
};

// A document loader that waits for the test to release it.
struct Gate {
    QTimer timer;
    Gate() { timer.setSingleShot(true); }
    void open()
    {
        bool fired = false;
        QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
        // With an interval of 0 the timer fires as soon as the event loop runs, so the waiting
        // loader resumes inside this function.
        timer.start(0);
        while (!fired)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
};

CodexTaskSnapshot task(const char* id, const char* title)
{
    CodexTaskSnapshot t;
    t.id = QString::fromLatin1(id);
    t.title = QString::fromLatin1(title);
    return t;
}

std::shared_ptr<const CodexSpeechDocument> document(const QString& text, const QString& withoutCode = {})
{
    auto d = std::make_shared<CodexSpeechDocument>();
    d->speechText = text;
    d->speechTextWithoutCodeDescriptions = withoutCode.isEmpty() ? text : withoutCode;
    return d;
}

MacSpeechPlaybackManager::DocumentLoader ready(std::shared_ptr<const CodexSpeechDocument> d)
{
    // The coroutine finishes without suspending, so a read with this loader is complete when
    // readAloud returns and needs no event loop. The captured document belongs to the function
    // object, not to the coroutine frame, so that object has to live until the coroutine is done.
    return [d]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> { co_return d; };
}

MacSpeechPlaybackManager::DocumentLoader held(Gate& gate, std::shared_ptr<const CodexSpeechDocument> d)
{
    return [&gate, d]() -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
        co_await qCoro(&gate.timer, &QTimer::timeout);
        co_return d;
    };
}

struct Harness {
    // Members are built in the order written. The manager takes the synthesizer, the clock and a
    // resolver that reads the switch below, so all three must stand before it. The resolver holds
    // this, so a harness must not be copied or moved.
    ManualClock clock;
    std::shared_ptr<FakeSynthesizer> synth = std::make_shared<FakeSynthesizer>();
    bool resolves = true;
    MacSpeechPlaybackManager manager{synth,
                                     [this](const QString&) -> std::optional<ResolvedSpeechVoice> {
                                         if (!resolves)
                                             return std::nullopt;
                                         return ResolvedSpeechVoice{{}, QVariant(u"voice"_qs)};
                                     },
                                     clock};
    std::vector<QCoro::Task<>> reads;

    void read(const char* id, MacSpeechPlaybackManager::DocumentLoader loader, bool describe = true, double rate = 0.45)
    {
        reads.push_back(manager.readAloud(task(id, id), QString(), describe, std::move(loader), rate));
    }
    // Finishes every utterance of the current sequence in order.
    void finishAll()
    {
        for (const auto& u : synth->current())
            synth->delegate.didFinish(u.id);
    }
};

const QString kTwoSentences = u"First sentence here. Second one follows."_qs;

} // namespace

TEST(SpeechPlaybackManager, ReadingStartsAPlaybackOfOneUtterancePerChunkWithTheirPauses)
{
    Harness h;
    const QString text = u"One two three.\n\nFour five six. Seven."_qs;
    h.read("a", ready(document(text)), true, 0.05);
    EXPECT_EQ(h.manager.speakingTaskID(), u"a"_qs);
    EXPECT_EQ(h.manager.playbackTitle(), u"a"_qs);
    EXPECT_FALSE(h.manager.loadingTaskID());
    ASSERT_TRUE(h.manager.playbackResumedAt());
    EXPECT_EQ(*h.manager.playbackResumedAt(), h.clock.now());
    const auto spoken = h.synth->current();
    // The manager decides where to cut the chunks; the checks below need at least two, so that
    // front and back differ and a second one exists.
    ASSERT_GE(spoken.size(), 2u);
    // The last chunk ends the text with no pause; the first ends a paragraph.
    EXPECT_DOUBLE_EQ(spoken.back().postUtteranceDelay, 0);
    EXPECT_DOUBLE_EQ(spoken.front().postUtteranceDelay, MacSpeechPlaybackManager::kParagraphPause);
    // A rate below the engine's minimum is spoken at it; the playback keeps the unclamped one.
    EXPECT_FLOAT_EQ(spoken.front().rate, 0.1f);
    EXPECT_DOUBLE_EQ(h.manager.playbackRate(), 0.05);
    EXPECT_EQ(spoken.front().voice.toString(), u"voice"_qs);

    // A progress report moves the position to the end of the word, in the full text.
    const auto& second = spoken[1];
    // A chunk is a verbatim piece of the text, so its start can be searched for. The report covers
    // 4 characters from 5, and 5 + 4 = 9 puts the position just behind them: with a chunk starting
    // at "Four", index 16, the word is "five" and the offset becomes 25.
    const qsizetype secondStart = text.indexOf(second.text);
    h.synth->delegate.willSpeakRange(second.id, 5, 4);
    EXPECT_EQ(h.manager.currentCharacterOffset(), secondStart + 9);

    // The last finish ends the playback without touching the engine.
    h.synth->calls.clear();
    h.finishAll();
    EXPECT_FALSE(h.manager.speakingTaskID());
    EXPECT_FALSE(h.manager.hasPlayback());
    EXPECT_TRUE(h.synth->calls.isEmpty());
}

TEST(SpeechPlaybackManager, ReadsAndStopsFollowTheNewestRequest)
{
    struct Case {
        const char* name;
        std::function<void(Harness&, Gate&, Gate&)> run;
        std::optional<QString> speaking;
        std::optional<QString> loading;
    };
    const QList<Case> cases{
        {"reading the task being spoken stops it",
         [](Harness& h, Gate&, Gate&) {
             h.read("a", ready(document(kTwoSentences)));
             h.read("a", ready(document(kTwoSentences)));
         },
         std::nullopt, std::nullopt},
        {"while b loads a keeps speaking, then b takes over",
         [](Harness& h, Gate& g, Gate&) {
             h.read("a", ready(document(kTwoSentences)));
             h.read("b", held(g, document(u"Bee text."_qs)));
             // The old playback goes on until the new document has arrived, so both ids are set at
             // once.
             EXPECT_EQ(h.manager.speakingTaskID(), u"a"_qs);
             EXPECT_EQ(h.manager.loadingTaskID(), u"b"_qs);
             g.open();
         },
         u"b"_qs, std::nullopt},
        {"b's document never comes: a plays on and b's loading clears",
         [](Harness& h, Gate& g, Gate&) {
             h.read("a", ready(document(kTwoSentences)));
             // A null document stands for a load that gave nothing, and that leaves the current
             // playback alone.
             h.read("b", held(g, nullptr));
             g.open();
         },
         u"a"_qs, std::nullopt},
        {"two quick reads: only the second is spoken, and only it clears the loading",
         [](Harness& h, Gate& first, Gate& second) {
             h.read("a", held(first, document(u"Ay."_qs)));
             h.read("b", held(second, document(u"Bee."_qs)));
             first.open();
             // The document of a arrives after b was asked for, so it is dropped and must not
             // clear the loading state that now belongs to b.
             EXPECT_EQ(h.manager.loadingTaskID(), u"b"_qs);
             EXPECT_FALSE(h.manager.speakingTaskID());
             second.open();
         },
         u"b"_qs, std::nullopt},
        {"a stop during a load drops the document",
         [](Harness& h, Gate& g, Gate&) {
             h.read("a", held(g, document(u"Ay."_qs)));
             h.manager.stop();
             g.open();
         },
         std::nullopt, std::nullopt},
        {"no voice: nothing is spoken and the loading clears",
         [](Harness& h, Gate&, Gate&) {
             h.resolves = false;
             h.read("a", ready(document(u"Ay."_qs)));
         },
         std::nullopt, std::nullopt},
        {"a text that prepares to nothing ends the playback",
         [](Harness& h, Gate&, Gate&) {
             h.read("a", ready(document(kTwoSentences)));
             // Blank text gives no utterance, yet it still replaces a: unlike a missing document,
             // it leaves nothing speaking.
             h.read("b", ready(document(u"   \n  "_qs)));
         },
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Gate first, second;
        c.run(h, first, second);
        EXPECT_EQ(h.manager.speakingTaskID(), c.speaking);
        EXPECT_EQ(h.manager.loadingTaskID(), c.loading);
        EXPECT_EQ(h.manager.hasPlayback(), c.speaking.has_value());
    }
}

TEST(SpeechPlaybackManager, TheDescribeCodeSwitchChoosesTheText)
{
    Harness h;
    h.read("a", ready(document(u"Code block: a shell command."_qs, u"Without the code."_qs)), false);
    ASSERT_EQ(h.synth->current().size(), 1u);
    EXPECT_EQ(h.synth->current().front().text, u"Without the code."_qs);
}

TEST(SpeechPlaybackManager, LateReportsOfAnEndedSequenceChangeNothing)
{
    Harness h;
    h.read("a", ready(document(kTwoSentences)));
    // Taken before the seek, since current() leaves these utterances out once the engine has been
    // stopped.
    const auto old = h.synth->current();
    h.manager.seek(0); // a new sequence from the same place
    ASSERT_TRUE(h.manager.hasPlayback());
    const qsizetype offset = h.manager.currentCharacterOffset();
    // An engine can still report on utterances that were already dropped. Each kind of report is
    // sent with an old id; if the manager didn't match ids, the range could move the offset and
    // the cancellation could end the new playback.
    for (const auto& u : old) {
        h.synth->delegate.willSpeakRange(u.id, 10, 3);
        h.synth->delegate.didCancel(u.id);
        h.synth->delegate.didFinish(u.id);
    }
    EXPECT_TRUE(h.manager.hasPlayback());
    EXPECT_EQ(h.manager.currentCharacterOffset(), offset);

    // A cancellation of an utterance of the active sequence ends the playback.
    h.synth->delegate.didCancel(h.synth->current().front().id);
    EXPECT_FALSE(h.manager.hasPlayback());
    EXPECT_FALSE(h.manager.speakingTaskID());
}

TEST(SpeechPlaybackManager, PauseAndResumeKeepTheElapsedTime)
{
    Harness h;
    h.read("a", ready(document(kTwoSentences)));
    h.clock.advance(std::chrono::milliseconds(12'400));
    h.manager.togglePause();
    EXPECT_TRUE(h.manager.isPlaybackPaused());
    // Pausing folds the finished run of 12.4 s into the elapsed time and clears the run's start.
    // Resuming sets a new start and leaves the sum alone, so the 30 s spent paused below aren't
    // counted.
    EXPECT_DOUBLE_EQ(h.manager.playbackElapsedBeforeCurrentRun(), 12.4);
    EXPECT_FALSE(h.manager.playbackResumedAt());
    EXPECT_TRUE(h.synth->calls.contains(u"pause word"_qs));

    h.clock.advance(std::chrono::seconds(30));
    h.manager.togglePause();
    EXPECT_FALSE(h.manager.isPlaybackPaused());
    EXPECT_EQ(h.manager.playbackResumedAt(), h.clock.now());
    EXPECT_DOUBLE_EQ(h.manager.playbackElapsedBeforeCurrentRun(), 12.4);

    // Refusals leave everything as it was.
    h.synth->refusesPause = true;
    h.manager.togglePause();
    EXPECT_FALSE(h.manager.isPlaybackPaused());
    h.synth->refusesPause = false;
    h.manager.togglePause();
    h.synth->refusesContinue = true;
    h.manager.togglePause();
    EXPECT_TRUE(h.manager.isPlaybackPaused());
}

TEST(SpeechPlaybackManager, SeekTargetsFollowTheWordsAndTheRate)
{
    // 100 words "w0 w1 ... w99", each "wN " with N of one or two digits.
    QString text;
    QList<qsizetype> starts;
    for (int i = 0; i < 100; ++i) {
        starts.append(text.size());
        text += u"w%1 "_qs.arg(i);
    }
    ASSERT_EQ(MacSpeechPlaybackManager::speechWordStartOffsets(text), starts);
    struct Case {
        const char* name;
        qsizetype offset;
        double seconds;
        double rate;
        qsizetype word;
    };
    // The expected words follow from 3 words per second at rate 0.45, scaled with the rate: 0.36
    // gives 2.4, and 15 * 2.4 = 36; 0.63 gives 4.2, and 15 * 4.2 = 63. The tiny rate comes to less
    // than one word and is raised to one, from 3 to 4. Results are held to words 0 to 99, so 5 -
    // 45 gives 0 and 90 + 45 gives 99.
    const QList<Case> cases{
        {"15 s forward at the base rate is 45 words", starts[10], 15, 0.45, 55},
        {"15 s back at the base rate is 45 words", starts[60], -15, 0.45, 15},
        {"back near the beginning lands on the first word", starts[5], -15, 0.45, 0},
        {"forward past the end lands on the last word", starts[90], 15, 0.45, 99},
        {"at 0.36 it is 36 words", starts[0], 15, 0.36, 36},
        {"at 0.63 it is 63 words", starts[0], 15, 0.63, 63},
        {"a tiny rate still moves one word", starts[3], 0.1, 0.001, 4},
        {"inside a word counts from that word's start", starts[20] + 1, 1, 0.45, 23},
        {"an offset past the end counts from the last word", text.size() + 50, -1, 0.45, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacSpeechPlaybackManager::seekTarget(text, c.offset, c.seconds, c.rate), starts[c.word]);
    }
    EXPECT_EQ(MacSpeechPlaybackManager::seekTarget(u" ... !!"_qs, 4, -15, 0.45), 0);
    // Words in other scripts and after surrogate pairs start where the UTF-16 text says.
    EXPECT_EQ(MacSpeechPlaybackManager::speechWordStartOffsets(u"\U0001F600 hello wörld"_qs), (QList<qsizetype>{3, 9}));
}

TEST(SpeechPlaybackManager, SeekingAndChangingTheRateRestartFromTheNewPlace)
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += u"w%1 "_qs.arg(i);
    Harness h;
    h.read("a", ready(document(text)));
    h.clock.advance(std::chrono::seconds(10));
    // 10 s have passed, so 15 s back would be -5; the elapsed time stops at 0. No word has been
    // reported as spoken, so the offset was 0 already.
    h.manager.seek(-15);
    EXPECT_DOUBLE_EQ(h.manager.playbackElapsedBeforeCurrentRun(), 0);
    EXPECT_EQ(h.manager.currentCharacterOffset(), 0);
    EXPECT_TRUE(h.manager.hasPlayback());

    h.manager.seek(15);
    EXPECT_DOUBLE_EQ(h.manager.playbackElapsedBeforeCurrentRun(), 15);
    EXPECT_EQ(h.manager.currentCharacterOffset(), text.indexOf(u"w45 "_qs));
    ASSERT_FALSE(h.synth->current().empty());
    EXPECT_TRUE(h.synth->current().front().text.startsWith(u"w45"_qs));

    // While paused, both keep the playback paused with no run start.
    h.manager.togglePause();
    h.manager.seek(15);
    EXPECT_TRUE(h.manager.isPlaybackPaused());
    EXPECT_FALSE(h.manager.playbackResumedAt());
    // The restarted sequence has to be held before it is heard, so this pause is immediate and
    // doesn't wait for the end of a word.
    EXPECT_EQ(h.synth->calls.last(), u"pause immediate"_qs);
    h.manager.setRate(0.63);
    EXPECT_TRUE(h.manager.isPlaybackPaused());
    EXPECT_FALSE(h.manager.playbackResumedAt());
    EXPECT_DOUBLE_EQ(h.manager.playbackRate(), 0.63);
    // The seek while paused added 15 to 15; changing the rate leaves the elapsed time as it is.
    EXPECT_DOUBLE_EQ(h.manager.playbackElapsedBeforeCurrentRun(), 30);

    // Without a playback they do nothing.
    h.manager.stop();
    h.synth->calls.clear();
    h.manager.seek(15);
    h.manager.setRate(0.45);
    h.manager.togglePause();
    EXPECT_TRUE(h.synth->calls.isEmpty());
    EXPECT_FALSE(h.manager.hasPlayback());
}
