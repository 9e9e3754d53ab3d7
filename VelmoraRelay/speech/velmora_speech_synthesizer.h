#pragma once

// What the playback manager needs of a speech engine: utterances queued in order, progress
// reports for the word about to be spoken, a report when an utterance ends (finished or
// cancelled), and pause, continue and stop. Reports arrive on the thread that owns the engine
// object (the main thread).

#include <QString>
#include <QVariant>

#include <functional>

namespace velmora {

struct VelmoraSpeechUtterance {
    // Given by the caller; reports name the utterance by it.
    quint64 id = 0;
    QString text;
    // The engine's own voice object (`ResolvedSpeechVoice::voice`).
    QVariant voice;
    // On the engine's scale, already within its bounds.
    float rate = 0.5f;
    // Silence after the utterance, in seconds.
    double postUtteranceDelay = 0;
};

class VelmoraSpeechSynthesizer {
public:
    enum class Boundary { immediate, word };

    struct Delegate {
        // The range (UTF-16 code units of the utterance's own text) about to be spoken.
        std::function<void(quint64 utterance, qsizetype location, qsizetype length)> willSpeakRange;
        std::function<void(quint64 utterance)> didFinish;
        std::function<void(quint64 utterance)> didCancel;
    };

    virtual ~VelmoraSpeechSynthesizer() = default;

    virtual void setDelegate(Delegate delegate) = 0;
    virtual void speak(VelmoraSpeechUtterance utterance) = 0;
    // False when the engine refuses (nothing speaking, or already paused).
    virtual bool pauseSpeaking(Boundary boundary) = 0;
    // False when nothing is paused.
    virtual bool continueSpeaking() = 0;
    // Drops every queued utterance; each gets a cancellation report.
    virtual void stopSpeaking() = 0;
    virtual bool isSpeaking() const = 0;
    virtual bool isPaused() const = 0;
    // The engine's range of rates (0.5 is its normal speed).
    virtual float minimumRate() const { return 0.0f; }
    virtual float maximumRate() const { return 1.0f; }
    // False when there is nothing to speak on (no sound output or no engine).
    virtual bool isAvailable() const { return true; }
};

} // namespace velmora
