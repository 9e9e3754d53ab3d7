/*
 * Reads a task's speech document aloud: the text is cut into chunks, all of them are queued on the
 * synthesiser at once, and its reports are mapped back to a position in the whole text. Each
 * queued run has its own token, and a report whose utterance does not belong to the active token
 * is ignored. A seek or a change of rate cancels the run and queues the rest of the text again
 * under a new token. Loading and playing are tracked separately, so one task can load while
 * another is still being read. State goes through setters that signal only real changes.
 */
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/speech/codex_speech_chunk.h"
#include "VelmoraRelay/speech/codex_speech_models.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velmora {

MacSpeechPlaybackManager::MacSpeechPlaybackManager(std::shared_ptr<VelmoraSpeechSynthesizer> synthesizer,
                                                   VoiceResolver voiceResolver, const Clock& clock, QObject* parent)
    : QObject(parent), m_synthesizer(std::move(synthesizer)), m_voiceResolver(std::move(voiceResolver)), m_clock(clock)
{
    // The callbacks hold a bare `this`, so the destructor has to take them back before the object
    // goes.
    m_synthesizer->setDelegate({
        [this](quint64 u, qsizetype location, qsizetype length) { trackSpokenRange(u, location, length); },
        [this](quint64 u) { handleUtteranceEnd(u, false); },
        [this](quint64 u) { handleUtteranceEnd(u, true); },
    });
}

// The flag is shared with suspended reads, which test it on waking before they touch a member. The
// delegate is emptied before the stop, so cancellations reported by the stop do not reach an
// object being destroyed.
MacSpeechPlaybackManager::~MacSpeechPlaybackManager()
{
    *m_alive = false;
    m_synthesizer->setDelegate({});
    m_synthesizer->stopSpeaking();
}

// Adds the current run to the time banked at the last pause: 12 s banked and resumed 3.5 s ago
// gives 15.5. While paused there is no resume time, so the result stands still. A clock set back
// counts as zero, not as negative time.
double MacSpeechPlaybackManager::playbackElapsed(const QDateTime& at) const
{
    double run = 0;
    if (m_playbackResumedAt)
        run = std::max(0.0, m_playbackResumedAt->msecsTo(at) / 1000.0);
    return m_playbackElapsedBeforeCurrentRun + run;
}

QCoro::Task<> MacSpeechPlaybackManager::readAloud(const CodexTaskSnapshot& task, QString voiceIdentifier,
                                                  bool describeCodeBlocks, DocumentLoader loadDocument, double rate)
{
    // Asking again for the task being read works as a stop button.
    if (m_speakingTaskID && *m_speakingTaskID == task.id) {
        stop();
        co_return;
    }
    // Copied before the wait: `task` is a reference and may be gone when the coroutine resumes.
    const QString taskID = task.id;
    const QString title = task.title;
    const QUuid readID = QUuid::createUuid();
    // The latest request owns this ID. A newer read or a stop changes it, and an older read then
    // finds on waking that it may not start.
    m_pendingReadID = readID;
    setLoadingTaskID(taskID);

    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<const CodexSpeechDocument> document;
    if (loadDocument)
        document = co_await loadDocument();
    if (!*alive)
        co_return;

    // Earlier playback is replaced only here, so it goes on while the document loads, and also
    // when there is no document or no voice.
    if (document && m_pendingReadID == readID) {
        if (auto voice = m_voiceResolver ? m_voiceResolver(voiceIdentifier) : std::nullopt) {
            ActiveTaskPlayback playback{taskID, title,
                                        describeCodeBlocks ? document->speechText
                                                           : document->speechTextWithoutCodeDescriptions,
                                        std::move(*voice), rate};
            startPlayback(playback, 0, false, 0);
        }
    }
    finishLoading(readID);
}

// A read that has been superseded leaves the loading state to the newer one.
void MacSpeechPlaybackManager::finishLoading(const QUuid& readID)
{
    if (m_pendingReadID != readID)
        return;
    m_pendingReadID.reset();
    setLoadingTaskID(std::nullopt);
}

void MacSpeechPlaybackManager::startPlayback(const ActiveTaskPlayback& playback, qsizetype offset, bool paused,
                                             double elapsedBeforeRun)
{
    const qsizetype start = std::clamp<qsizetype>(offset, 0, playback.text.size());
    const QString remainder = playback.text.mid(start);
    const QList<CodexSpeechChunk> chunks = CodexSpeechChunk::chunks(remainder, kMaximumChunkLength);
    if (chunks.isEmpty()) {
        m_pendingReadID.reset();
        setLoadingTaskID(std::nullopt);
        endPlayback();
        return;
    }
    // Must come before the new token and entries are set, because it clears the token, the maps
    // and the active playback. Listeners therefore see the speaking task go empty and come back on
    // a restart.
    endPlayback();
    const QUuid token = QUuid::createUuid();
    m_activeSequenceID = token;
    m_remainingUtterances.insert(token, int(chunks.size()));
    m_active = playback;
    m_currentCharacterOffset = start;
    setSpeakingTaskID(playback.taskID);
    setPlaybackTitle(playback.title);
    setElapsedBeforeCurrentRun(elapsedBeforeRun);
    setResumedAt(paused ? std::nullopt : std::optional<QDateTime>(m_clock.now()));
    setPaused(paused);

    // Only the utterances get the clamped rate; the active playback keeps the requested one, which
    // a later seek uses.
    const float speakingRate
        = std::clamp(float(playback.rate), m_synthesizer->minimumRate(), m_synthesizer->maximumRate());
    qsizetype cursor = 0;
    for (const CodexSpeechChunk& chunk : chunks) {
        VelmoraSpeechUtterance utterance;
        utterance.id = m_nextUtteranceID++;
        utterance.text = chunk.text;
        utterance.voice = playback.voice.voice;
        utterance.rate = speakingRate;
        switch (chunk.boundary) {
        case CodexSpeechChunk::Boundary::sentence: utterance.postUtteranceDelay = kSentencePause; break;
        case CodexSpeechChunk::Boundary::paragraph: utterance.postUtteranceDelay = kParagraphPause; break;
        case CodexSpeechChunk::Boundary::end: utterance.postUtteranceDelay = 0; break;
        }
        m_utteranceSequenceIDs.insert(utterance.id, token);
        // Searching from the cursor gives repeated sentences their own places: in "Yes. Yes. No."
        // the chunks "Yes." are found at 0 and, from cursor 4, at 5. With `start` 100 they are
        // stored as 100 and 105. A chunk not found verbatim takes the cursor's place and leaves
        // the cursor there.
        const qsizetype found = remainder.indexOf(chunk.text, cursor);
        const qsizetype location = found >= 0 ? found : cursor;
        m_utteranceCharacterOffsets.insert(utterance.id, location + start);
        cursor = std::min(location + (found >= 0 ? chunk.text.size() : 0), remainder.size());
        // Queued only after both maps hold the utterance, since its reports are looked up in them.
        m_synthesizer->speak(std::move(utterance));
    }
    if (paused)
        m_synthesizer->pauseSpeaking(VelmoraSpeechSynthesizer::Boundary::immediate);
}

// Leaves a pending load alone, so a seek in one task does not by itself cancel the loading of
// another; `stop` clears that separately.
void MacSpeechPlaybackManager::endPlayback()
{
    // The token goes before the engine reports the cancelled utterances, so those reports are
    // ignored.
    m_activeSequenceID.reset();
    if (m_synthesizer->isSpeaking() || m_synthesizer->isPaused())
        m_synthesizer->stopSpeaking();
    m_utteranceSequenceIDs.clear();
    m_utteranceCharacterOffsets.clear();
    m_remainingUtterances.clear();
    setSpeakingTaskID(std::nullopt);
    clearPlaybackState();
}

void MacSpeechPlaybackManager::clearPlaybackState()
{
    m_active.reset();
    m_currentCharacterOffset = 0;
    setPlaybackTitle(std::nullopt);
    setPaused(false);
    setElapsedBeforeCurrentRun(0);
    setResumedAt(std::nullopt);
}

void MacSpeechPlaybackManager::stop()
{
    // Without this, a document arriving after the stop would still start to play.
    m_pendingReadID.reset();
    setLoadingTaskID(std::nullopt);
    endPlayback();
}

void MacSpeechPlaybackManager::togglePause()
{
    if (!m_active)
        return;
    if (m_isPlaybackPaused) {
        // The published state changes only once the engine has accepted the resume or the pause.
        if (!m_synthesizer->continueSpeaking())
            return;
        setResumedAt(m_clock.now());
        setPaused(false);
        return;
    }
    if (!m_synthesizer->pauseSpeaking(VelmoraSpeechSynthesizer::Boundary::word))
        return;
    // Banked before the resume time is cleared, because the sum still needs it.
    setElapsedBeforeCurrentRun(playbackElapsed(m_clock.now()));
    setResumedAt(std::nullopt);
    setPaused(true);
}

// Offsets count UTF-16 code units: "Hi, all" gives 0 and 4.
QList<qsizetype> MacSpeechPlaybackManager::speechWordStartOffsets(const QString& text)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // Only the starts of words count, not those of spaces or punctuation.
    for (qsizetype at = finder.position(); at >= 0 && at < text.size(); at = finder.toNextBoundary()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            starts.append(at);
    }
    return starts;
}

// Turns seconds into a number of words at the given rate and steps that far from the word at or
// before `offset`, stopping at the first or last word. With starts 0, 4, 10, 15 and offset 12, two
// words back lands on 0 and two forward on 15.
qsizetype MacSpeechPlaybackManager::seekTarget(const QString& text, qsizetype offset, double seconds, double rate)
{
    const QList<qsizetype> starts = speechWordStartOffsets(text);
    if (starts.isEmpty())
        return 0;
    const qsizetype p = std::min<qsizetype>(text.size(), std::max<qsizetype>(offset, 0));
    qsizetype i = 0;
    for (qsizetype k = starts.size() - 1; k >= 0; --k) {
        if (starts[k] <= p) {
            i = k;
            break;
        }
    }
    const double words = std::abs(seconds) * kWordsPerSecondAtBaseRate * std::max(rate / kBaseRate, kSmallestRateRatio);
    // At least one word, so that a very short seek still moves.
    const qsizetype n = std::max<qsizetype>(qsizetype(std::round(words)), 1);
    const qsizetype target = seconds < 0 ? std::max<qsizetype>(i - n, 0) : std::min<qsizetype>(i + n, starts.size() - 1);
    return starts[target];
}

void MacSpeechPlaybackManager::seek(double seconds)
{
    if (!m_active)
        return;
    // A copy, because `startPlayback` resets `m_active` before it stores the playback it was
    // given.
    const ActiveTaskPlayback playback = *m_active;
    const qsizetype target = seekTarget(playback.text, m_currentCharacterOffset, seconds, playback.rate);
    // Elapsed time moves by the seconds asked for, not by the words actually skipped, and stops at
    // zero: 15 s back from 10 s gives 0.
    const double elapsed = std::max(seconds + playbackElapsed(m_clock.now()), 0.0);
    startPlayback(playback, target, m_isPlaybackPaused, elapsed);
}

// An utterance carries its rate from when it was queued, so a new rate needs a restart. It begins
// after the last word reported and keeps the elapsed time and the paused state.
void MacSpeechPlaybackManager::setRate(double rate)
{
    if (!m_active)
        return;
    const double elapsed = playbackElapsed(m_clock.now());
    ActiveTaskPlayback playback = *m_active;
    playback.rate = rate;
    startPlayback(playback, m_currentCharacterOffset, m_isPlaybackPaused, elapsed);
}

void MacSpeechPlaybackManager::trackSpokenRange(quint64 utterance, qsizetype location, qsizetype length)
{
    const auto sequence = m_utteranceSequenceIDs.constFind(utterance);
    if (sequence == m_utteranceSequenceIDs.cend() || *sequence != m_activeSequenceID)
        return;
    const auto start = m_utteranceCharacterOffsets.constFind(utterance);
    if (start == m_utteranceCharacterOffsets.cend())
        return;
    // The end of the word within the whole text: an utterance stored at 100 with a word at 6 of
    // length 5 gives 111.
    m_currentCharacterOffset = *start + location + length;
}

// Taking the token out of the map makes a second report for the same utterance harmless. Three
// chunks count down 3, 2, 1, 0, and the sequence finishes at 0.
void MacSpeechPlaybackManager::handleUtteranceEnd(quint64 utterance, bool cancelled)
{
    m_utteranceCharacterOffsets.remove(utterance);
    const std::optional<QUuid> token
        = m_utteranceSequenceIDs.contains(utterance) ? std::optional<QUuid>(m_utteranceSequenceIDs.take(utterance))
                                                     : std::nullopt;
    if (!token || token != m_activeSequenceID)
        return;
    // One cancelled utterance ends the whole sequence; the others lose their entries, so their own
    // reports are ignored.
    if (cancelled) {
        for (auto it = m_utteranceSequenceIDs.begin(); it != m_utteranceSequenceIDs.end();) {
            if (it.value() == *token)
                it = m_utteranceSequenceIDs.erase(it);
            else
                ++it;
        }
        m_remainingUtterances.remove(*token);
        finishSequence(*token);
        return;
    }
    const int n = m_remainingUtterances.value(*token, 1) - 1;
    m_remainingUtterances.insert(*token, std::max(n, 0));
    if (n <= 0) {
        m_remainingUtterances.remove(*token);
        finishSequence(*token);
    }
}

// Natural or cancelled end of a run: resets the published state without calling the synthesiser.
void MacSpeechPlaybackManager::finishSequence(const QUuid& token)
{
    if (m_activeSequenceID != token)
        return;
    m_activeSequenceID.reset();
    setSpeakingTaskID(std::nullopt);
    clearPlaybackState();
}

// The `return` leaves the calling setter, so nothing placed after the macro runs when the value is
// unchanged. The member is assigned before the signal, so slots read the new value. `value` is
// expanded twice and moved from, so pass a plain variable.
#define VELMORA_PUBLISH(member, value, signal)                                                                         \
    do {                                                                                                               \
        if ((member) == (value))                                                                                       \
            return;                                                                                                    \
        (member) = std::move(value);                                                                                   \
        emit signal();                                                                                                 \
    } while (false)

void MacSpeechPlaybackManager::setLoadingTaskID(std::optional<QString> id)
{
    VELMORA_PUBLISH(m_loadingTaskID, id, loadingTaskIDChanged);
}
void MacSpeechPlaybackManager::setSpeakingTaskID(std::optional<QString> id)
{
    VELMORA_PUBLISH(m_speakingTaskID, id, speakingTaskIDChanged);
}
void MacSpeechPlaybackManager::setPlaybackTitle(std::optional<QString> title)
{
    VELMORA_PUBLISH(m_playbackTitle, title, playbackTitleChanged);
}
void MacSpeechPlaybackManager::setPaused(bool paused) { VELMORA_PUBLISH(m_isPlaybackPaused, paused, isPlaybackPausedChanged); }
void MacSpeechPlaybackManager::setElapsedBeforeCurrentRun(double seconds)
{
    VELMORA_PUBLISH(m_playbackElapsedBeforeCurrentRun, seconds, playbackElapsedBeforeCurrentRunChanged);
}
void MacSpeechPlaybackManager::setResumedAt(std::optional<QDateTime> at)
{
    VELMORA_PUBLISH(m_playbackResumedAt, at, playbackResumedAtChanged);
}

#undef VELMORA_PUBLISH

} // namespace velmora

#include "moc_mac_speech_playback_manager.cpp"
