#pragma once

// Speech on this computer with eSpeak NG: its library synthesises each utterance on a thread of
// its own (the library is process-wide and not reentrant), with the position of every word in
// the text, and the samples play through the desktop's default sound output. Word reports are
// given when the sound output reaches the word's first sample.

#include "VelmoraRelay/speech/codex_speech_voice.h"
#include "VelmoraRelay/speech/velmora_speech_synthesizer.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <deque>
#include <memory>
#include <optional>

class QAudioSink;
class QTimer;

namespace velmora {

// One synthesised utterance: 16-bit mono samples at the engine's rate, and where each word
// starts (sample index) with its range in the utterance's text (UTF-16 code units).
struct EspeakSynthesis {
    struct Word {
        qint64 sample = 0;
        qsizetype location = 0;
        qsizetype length = 0;
    };
    QByteArray samples;
    QList<Word> words;
    int sampleRate = 0;
};

namespace espeak_engine {
// Whether the library opened (its voice data found). Opens it on the first call.
bool available();
// Whether the data the library opens with is installed, found without opening it: opening loads
// the phoneme tables and the default voice, close to a megabyte kept for as long as the process
// runs, which a program that never reads a reply aloud need not hold.
bool dataInstalled();
// Whether the library has been opened in this process.
bool isOpen();
int sampleRate();
// The installed voices of the six application languages (English, Mandarin, Japanese, Korean,
// Thai, Vietnamese). Identifiers are "espeak-ng:<voice identifier>"; the handle is the voice
// identifier the engine selects by.
QList<CodexSpeechSynthesiser::Voice> voices();
// Synthesises on the engine's thread; blocks the caller (tests and the synthesis worker).
EspeakSynthesis synthesize(const QString& text, const QString& voice, int wordsPerMinute);
// The engine's words per minute for a rate of the 0...1 scale (0.5 is the normal 175).
int wordsPerMinute(float rate);
} // namespace espeak_engine

// The voice list for voice resolution.
class EspeakSpeechVoices final : public CodexSpeechSynthesiser {
public:
    QList<Voice> systemVoices() const override { return espeak_engine::voices(); }
};

class EspeakSpeechSynthesizer final : public QObject, public VelmoraSpeechSynthesizer {
    Q_OBJECT

public:
    explicit EspeakSpeechSynthesizer(QObject* parent = nullptr);
    ~EspeakSpeechSynthesizer() override;

    void setDelegate(Delegate delegate) override { m_delegate = std::move(delegate); }
    void speak(VelmoraSpeechUtterance utterance) override;
    bool pauseSpeaking(Boundary boundary) override;
    bool continueSpeaking() override;
    void stopSpeaking() override;
    bool isSpeaking() const override { return !m_utterances.empty(); }
    bool isPaused() const override { return m_paused; }
    bool isAvailable() const override;
    // What the sound output has still to play, as it will play it: the samples of the utterances
    // synthesised so far with the silence after each, from the output's place on (16-bit mono at
    // the engine's rate; empty while nothing is queued).
    QByteArray pendingSamples() const;
    // An utterance is being synthesised (the queue holds one not yet in the samples).
    bool isSynthesising() const { return m_synthesising; }

private:
    struct Queued {
        VelmoraSpeechUtterance utterance;
        bool synthesised = false;
    };
    // A report due when the output reaches `byte` of the stream.
    struct Mark {
        qint64 byte = 0;
        quint64 utterance = 0;
        bool end = false;
        qsizetype location = 0;
        qsizetype length = 0;
    };
    class Stream;

    void synthesizeNext();
    void synthesised(quint64 generation, quint64 utterance, const EspeakSynthesis& synthesis);
    void startOutputIfNeeded();
    void poll();
    void stopOutput();

    Delegate m_delegate;
    std::deque<Queued> m_utterances;
    std::deque<Mark> m_marks;
    std::unique_ptr<Stream> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer* m_poll = nullptr;
    bool m_paused = false;
    bool m_pauseAtNextWord = false;
    bool m_synthesising = false;
    // Whether there is a sound output, read when the desktop's outputs change rather than at
    // every question.
    mutable std::optional<bool> m_hasOutput;
    mutable bool m_watchesOutputs = false;
    // Stops and new streams replace it; a synthesis that comes back with an older one is dropped.
    quint64 m_generation = 0;
};

} // namespace velmora
