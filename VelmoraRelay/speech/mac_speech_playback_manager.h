#pragma once

// Speaks the final reply of one agent task aloud on this computer, one utterance per chunk of
// the prepared speech text, and publishes which task is loading, which is speaking, the title of
// the playback and the two values the playback panel computes its elapsed time from. Seeking and
// changing the speed restart a new utterance sequence from a position in the text.
//
// Everything runs on the main thread. Two tokens replace locking: the newest read request wins
// (an earlier read whose document arrives later drops it), and only the current utterance
// sequence changes the state (late reports about stopped utterances carry an old token).

#include "VelmoraRelay/speech/codex_speech_voice.h"
#include "VelmoraRelay/speech/velmora_speech_synthesizer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
struct CodexSpeechDocument;
struct CodexTaskSnapshot;

class MacSpeechPlaybackManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loadingTaskID READ loadingTaskIDText NOTIFY loadingTaskIDChanged)
    Q_PROPERTY(QString speakingTaskID READ speakingTaskIDText NOTIFY speakingTaskIDChanged)
    Q_PROPERTY(QString playbackTitle READ playbackTitleText NOTIFY playbackTitleChanged)
    Q_PROPERTY(bool hasPlayback READ hasPlayback NOTIFY playbackTitleChanged)
    Q_PROPERTY(bool isPlaybackPaused READ isPlaybackPaused NOTIFY isPlaybackPausedChanged)
    Q_PROPERTY(double playbackElapsedBeforeCurrentRun READ playbackElapsedBeforeCurrentRun NOTIFY
                   playbackElapsedBeforeCurrentRunChanged)
    Q_PROPERTY(QDateTime playbackResumedAt READ playbackResumedAtValue NOTIFY playbackResumedAtChanged)
    Q_PROPERTY(bool speechAvailable READ speechAvailable CONSTANT)

public:
    using VoiceResolver = std::function<std::optional<ResolvedSpeechVoice>(const QString& voiceIdentifier)>;
    using DocumentLoader = std::function<QCoro::Task<std::shared_ptr<const CodexSpeechDocument>>()>;

    static constexpr qsizetype kMaximumChunkLength = 700;
    static constexpr double kSentencePause = 0.08;
    static constexpr double kParagraphPause = 0.18;
    static constexpr double kWordsPerSecondAtBaseRate = 3;
    static constexpr double kBaseRate = 0.45;
    static constexpr double kSmallestRateRatio = 0.1;

    MacSpeechPlaybackManager(std::shared_ptr<VelmoraSpeechSynthesizer> synthesizer, VoiceResolver voiceResolver,
                             const Clock& clock, QObject* parent = nullptr);
    ~MacSpeechPlaybackManager() override;

    const std::optional<QString>& loadingTaskID() const { return m_loadingTaskID; }
    const std::optional<QString>& speakingTaskID() const { return m_speakingTaskID; }
    const std::optional<QString>& playbackTitle() const { return m_playbackTitle; }
    QString loadingTaskIDText() const { return m_loadingTaskID.value_or(QString()); }
    QString speakingTaskIDText() const { return m_speakingTaskID.value_or(QString()); }
    QString playbackTitleText() const { return m_playbackTitle.value_or(QString()); }
    bool hasPlayback() const { return m_playbackTitle.has_value(); }
    bool isPlaybackPaused() const { return m_isPlaybackPaused; }
    double playbackElapsedBeforeCurrentRun() const { return m_playbackElapsedBeforeCurrentRun; }
    const std::optional<QDateTime>& playbackResumedAt() const { return m_playbackResumedAt; }
    QDateTime playbackResumedAtValue() const { return m_playbackResumedAt.value_or(QDateTime()); }
    bool speechAvailable() const { return m_synthesizer->isAvailable(); }
    // The position in the full text, in UTF-16 code units.
    qsizetype currentCharacterOffset() const { return m_currentCharacterOffset; }
    // The rate of the active playback, unclamped; 0 without one.
    double playbackRate() const { return m_active ? m_active->rate : 0; }
    // The playing time at `at`: the accumulated time plus the current run.
    double playbackElapsed(const QDateTime& at) const;

    QCoro::Task<> readAloud(const CodexTaskSnapshot& task, QString voiceIdentifier, bool describeCodeBlocks,
                            DocumentLoader loadDocument, double rate);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void setRate(double rate);

    // Where each word of `text` starts, in UTF-16 code units.
    static QList<qsizetype> speechWordStartOffsets(const QString& text);
    // The offset a seek of `seconds` from `offset` lands on at `rate`.
    static qsizetype seekTarget(const QString& text, qsizetype offset, double seconds, double rate);

signals:
    void loadingTaskIDChanged();
    void speakingTaskIDChanged();
    void playbackTitleChanged();
    void isPlaybackPausedChanged();
    void playbackElapsedBeforeCurrentRunChanged();
    void playbackResumedAtChanged();

private:
    struct ActiveTaskPlayback {
        QString taskID;
        QString title;
        QString text;
        ResolvedSpeechVoice voice;
        double rate = kBaseRate;
    };

    void startPlayback(const ActiveTaskPlayback& playback, qsizetype offset, bool paused, double elapsedBeforeRun);
    void endPlayback();
    void clearPlaybackState();
    void finishLoading(const QUuid& readID);
    void finishSequence(const QUuid& token);
    void trackSpokenRange(quint64 utterance, qsizetype location, qsizetype length);
    void handleUtteranceEnd(quint64 utterance, bool cancelled);

    void setLoadingTaskID(std::optional<QString> id);
    void setSpeakingTaskID(std::optional<QString> id);
    void setPlaybackTitle(std::optional<QString> title);
    void setPaused(bool paused);
    void setElapsedBeforeCurrentRun(double seconds);
    void setResumedAt(std::optional<QDateTime> at);

    std::shared_ptr<VelmoraSpeechSynthesizer> m_synthesizer;
    VoiceResolver m_voiceResolver;
    const Clock& m_clock;

    std::optional<QString> m_loadingTaskID;
    std::optional<QString> m_speakingTaskID;
    std::optional<QString> m_playbackTitle;
    bool m_isPlaybackPaused = false;
    double m_playbackElapsedBeforeCurrentRun = 0;
    std::optional<QDateTime> m_playbackResumedAt;

    std::optional<QUuid> m_pendingReadID;
    std::optional<QUuid> m_activeSequenceID;
    QHash<quint64, QUuid> m_utteranceSequenceIDs;
    QHash<quint64, qsizetype> m_utteranceCharacterOffsets;
    QHash<QUuid, int> m_remainingUtterances;
    std::optional<ActiveTaskPlayback> m_active;
    qsizetype m_currentCharacterOffset = 0;
    quint64 m_nextUtteranceID = 1;
    // Cleared when the manager goes, so that a read resuming after that drops its document.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmora
