#include "VelmoraRelay/speech/espeak_speech_synthesizer.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace velmora {

namespace espeak_engine {

namespace {

std::mutex& engineMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The library keeps one state per process: it is opened once and used under the mutex.
struct Engine {
    int sampleRate = 0;
    QList<CodexSpeechSynthesiser::Voice> voices;
    EspeakSynthesis* current = nullptr;
};

bool isApplicationLanguage(const QString& language)
{
    static const QStringList prefixes{u"en"_qs, u"cmn"_qs, u"ja"_qs, u"ko"_qs, u"th"_qs, u"vi"_qs};
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& prefix) {
        return language == prefix || language.startsWith(prefix + u'-');
    });
}

int collect(short* samples, int count, espeak_EVENT* events);

bool opened = false;

Engine& engineLocked()
{
    static Engine engine = [] {
        opened = true;
        Engine e;
        e.sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (e.sampleRate <= 0) {
            e.sampleRate = 0;
            return e;
        }
        espeak_SetSynthCallback(collect);
        const espeak_VOICE** list = espeak_ListVoices(nullptr);
        for (int i = 0; list && list[i]; ++i) {
            const espeak_VOICE* v = list[i];
            // The first language entry: a priority byte, then the name.
            const QString language = v->languages ? QString::fromUtf8(v->languages + 1) : QString();
            if (!isApplicationLanguage(language))
                continue;
            CodexSpeechSynthesiser::Voice voice;
            const QString identifier = QString::fromUtf8(v->identifier ? v->identifier : v->name);
            voice.descriptor.identifier = u"espeak-ng:"_qs + identifier;
            voice.descriptor.name = QString::fromUtf8(v->name);
            voice.descriptor.language = language;
            // The engine marks no quality: every installed voice is offered as a full one.
            voice.descriptor.quality = CodexSpeechVoiceQuality::premium;
            voice.handle = identifier;
            e.voices.append(std::move(voice));
        }
        return e;
    }();
    return engine;
}

int collect(short* samples, int count, espeak_EVENT* events)
{
    Engine& engine = engineLocked();
    EspeakSynthesis* out = engine.current;
    if (!out)
        return 0;
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            out->words.append({e->sample, e->text_position, e->length});
    }
    if (samples && count > 0)
        out->samples.append(reinterpret_cast<const char*>(samples), qsizetype(count) * qsizetype(sizeof(short)));
    return 0;
}

} // namespace

bool available()
{
    std::lock_guard lock(engineMutex());
    return engineLocked().sampleRate > 0;
}

bool dataInstalled()
{
    std::lock_guard lock(engineMutex());
    if (opened)
        return engineLocked().sampleRate > 0;
    // The folder the library would open, as it finds it (its environment variable or the
    // installed default), and the tables it cannot open without. An emptied one is refused too:
    // the library crashes on it.
    espeak_ng_InitializePath(nullptr);
    const char* path = nullptr;
    espeak_Info(&path);
    if (!path || !*path)
        return false;
    const QString folder = QString::fromLocal8Bit(path);
    for (const char* name : {"phontab", "phonindex", "phondata", "intonations"}) {
        const QFileInfo file(folder + u'/' + QLatin1StringView(name));
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            return false;
    }
    return true;
}

bool isOpen()
{
    std::lock_guard lock(engineMutex());
    return opened;
}

int sampleRate()
{
    std::lock_guard lock(engineMutex());
    return engineLocked().sampleRate;
}

QList<CodexSpeechSynthesiser::Voice> voices()
{
    std::lock_guard lock(engineMutex());
    return engineLocked().voices;
}

int wordsPerMinute(float rate)
{
    const double r = std::clamp(double(rate), 0.0, 1.0);
    constexpr double slowest = 80, normal = 175, fastest = 450;
    const double wpm = r <= 0.5 ? slowest + (r / 0.5) * (normal - slowest) : normal + ((r - 0.5) / 0.5) * (fastest - normal);
    return int(std::lround(wpm));
}

EspeakSynthesis synthesize(const QString& text, const QString& voice, int wpm)
{
    EspeakSynthesis out;
    std::lock_guard lock(engineMutex());
    Engine& engine = engineLocked();
    if (engine.sampleRate <= 0)
        return out;
    // Only a voice of the list: the engine itself falls back to a near name.
    const bool known = std::any_of(engine.voices.cbegin(), engine.voices.cend(),
                                   [&](const CodexSpeechSynthesiser::Voice& v) { return v.handle.toString() == voice; });
    if (!known || espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK)
        return out;
    out.sampleRate = engine.sampleRate;
    espeak_SetParameter(espeakRATE, wpm, 0);
    const QByteArray utf8 = text.toUtf8();
    engine.current = &out;
    espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    engine.current = nullptr;

    // Word positions count characters (code points) from 1; the callers count UTF-16 units.
    QList<qsizetype> utf16AtCharacter;
    utf16AtCharacter.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        utf16AtCharacter.append(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    utf16AtCharacter.append(text.size());
    const qsizetype characters = utf16AtCharacter.size() - 1;
    QList<EspeakSynthesis::Word> words;
    for (const auto& w : out.words) {
        const qsizetype first = std::clamp<qsizetype>(w.location - 1, 0, characters);
        const qsizetype last = std::clamp<qsizetype>(first + w.length, first, characters);
        const EspeakSynthesis::Word word{w.sample, utf16AtCharacter[first], utf16AtCharacter[last] - utf16AtCharacter[first]};
        // A word the engine speaks in two parts is reported once.
        if (words.isEmpty() || words.last().location != word.location)
            words.append(word);
    }
    out.words = words;
    return out;
}

} // namespace espeak_engine

namespace {

constexpr int kBytesPerSample = 2;
// How often the position of the sound output is read while it plays.
constexpr int kPollMilliseconds = 20;
// The silence handed to the output while the next utterance is still being synthesised.
constexpr int kFillerMilliseconds = 20;

} // namespace

// The samples waiting for the sound output, read in pull mode. While more is expected it hands
// out silence rather than run dry, so the output keeps its place in the stream.
class EspeakSpeechSynthesizer::Stream final : public QIODevice {
public:
    explicit Stream(int sampleRate) : m_sampleRate(sampleRate) { open(QIODevice::ReadOnly); }

    void append(const QByteArray& bytes)
    {
        m_buffer.append(bytes);
        m_end += bytes.size();
    }
    // The stream position after everything appended so far.
    qint64 end() const { return m_end; }
    qint64 readPosition() const { return m_read; }
    void setExpectingMore(bool expecting) { m_expectingMore = expecting; }
    bool drained() const { return m_buffer.isEmpty(); }
    const QByteArray& pending() const { return m_buffer; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_buffer.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maximum) override
    {
        if (maximum <= 0)
            return 0;
        if (m_buffer.isEmpty()) {
            if (!m_expectingMore)
                return 0;
            const qint64 filler
                = std::min<qint64>(maximum, qint64(m_sampleRate) * kBytesPerSample * kFillerMilliseconds / 1000) & ~1;
            std::memset(data, 0, size_t(filler));
            m_end += filler;
            m_read += filler;
            return filler;
        }
        const qint64 n = std::min<qint64>(maximum, m_buffer.size());
        std::memcpy(data, m_buffer.constData(), size_t(n));
        m_buffer.remove(0, n);
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_sampleRate;
    QByteArray m_buffer;
    qint64 m_end = 0;
    qint64 m_read = 0;
    bool m_expectingMore = false;
};

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(QObject* parent) : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMilliseconds);
    connect(m_poll, &QTimer::timeout, this, &EspeakSpeechSynthesizer::poll);
}

namespace {

// The desktop's sound outputs, watched for changes; made with the first synthesiser that asks.
QMediaDevices& mediaDevices()
{
    static QMediaDevices* devices = new QMediaDevices(QCoreApplication::instance());
    return *devices;
}

} // namespace

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer()
{
    ++m_generation;
    if (m_sink)
        m_sink->stop();
}

bool EspeakSpeechSynthesizer::isAvailable() const
{
    if (!m_hasOutput) {
        if (!m_watchesOutputs) {
            // A unique connection would need a member function; the flag keeps it to one.
            auto* self = const_cast<EspeakSpeechSynthesizer*>(this);
            connect(&mediaDevices(), &QMediaDevices::audioOutputsChanged, self, [self] { self->m_hasOutput.reset(); });
            m_watchesOutputs = true;
        }
        // The engine itself opens with the first reply read.
        m_hasOutput = espeak_engine::dataInstalled() && !QMediaDevices::defaultAudioOutput().isNull();
    }
    return *m_hasOutput;
}

QByteArray EspeakSpeechSynthesizer::pendingSamples() const { return m_stream ? m_stream->pending() : QByteArray(); }

void EspeakSpeechSynthesizer::speak(VelmoraSpeechUtterance utterance)
{
    m_utterances.push_back({std::move(utterance), false});
    if (m_stream)
        m_stream->setExpectingMore(true);
    synthesizeNext();
}

void EspeakSpeechSynthesizer::synthesizeNext()
{
    if (m_synthesising)
        return;
    const auto next = std::find_if(m_utterances.begin(), m_utterances.end(), [](const Queued& q) { return !q.synthesised; });
    if (next == m_utterances.end())
        return;
    m_synthesising = true;
    const quint64 generation = m_generation;
    const VelmoraSpeechUtterance u = next->utterance;
    QPointer<EspeakSpeechSynthesizer> self(this);
    QThreadPool::globalInstance()->start([self, generation, u] {
        const EspeakSynthesis synthesis
            = espeak_engine::synthesize(u.text, u.voice.toString(), espeak_engine::wordsPerMinute(u.rate));
        // Back on the main thread, where the synthesiser lives and `self` can be checked.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, id = u.id, synthesis] {
            if (self)
                self->synthesised(generation, id, synthesis);
        }, Qt::QueuedConnection);
    });
}

void EspeakSpeechSynthesizer::synthesised(quint64 generation, quint64 utterance, const EspeakSynthesis& synthesis)
{
    if (generation != m_generation)
        return;
    m_synthesising = false;
    const auto queued = std::find_if(m_utterances.begin(), m_utterances.end(),
                                     [&](const Queued& q) { return q.utterance.id == utterance; });
    if (queued == m_utterances.end())
        return;
    if (synthesis.sampleRate <= 0) {
        // The engine could not speak it: the whole queue ends as cancelled rather than hang.
        stopSpeaking();
        return;
    }
    queued->synthesised = true;
    if (!m_stream)
        m_stream = std::make_unique<Stream>(synthesis.sampleRate);
    const qint64 start = m_stream->end();
    for (const auto& word : synthesis.words)
        m_marks.push_back({start + word.sample * kBytesPerSample, utterance, false, word.location, word.length});
    m_stream->append(synthesis.samples);
    m_marks.push_back({m_stream->end(), utterance, true, 0, 0});
    const qint64 delayBytes
        = qint64(queued->utterance.postUtteranceDelay * synthesis.sampleRate) * kBytesPerSample;
    if (delayBytes > 0)
        m_stream->append(QByteArray(delayBytes, '\0'));
    const bool more = std::any_of(m_utterances.begin(), m_utterances.end(), [](const Queued& q) { return !q.synthesised; });
    m_stream->setExpectingMore(more);
    startOutputIfNeeded();
    synthesizeNext();
}

void EspeakSpeechSynthesizer::startOutputIfNeeded()
{
    if (m_sink || m_paused || !m_stream)
        return;
    QAudioFormat format;
    format.setSampleRate(espeak_engine::sampleRate());
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        stopSpeaking();
        return;
    }
    m_sink = std::make_unique<QAudioSink>(device, format);
    // A short buffer, so that a pause or a stop is heard at once.
    m_sink->setBufferSize(format.bytesForDuration(100'000));
    m_sink->start(m_stream.get());
    if (m_sink->error() != QAudio::NoError) {
        stopSpeaking();
        return;
    }
    m_poll->start();
}

void EspeakSpeechSynthesizer::poll()
{
    if (!m_sink || !m_stream)
        return;
    if (m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError) {
        stopSpeaking();
        return;
    }
    // The output counts whole microseconds, a sample or so short of the bytes it took; once it has
    // played everything it was given, all of it counts.
    const bool drained = m_sink->state() == QAudio::IdleState && m_stream->drained();
    const qint64 played = drained ? m_stream->readPosition()
                                  : std::min(m_stream->readPosition(),
                                             qint64(m_sink->format().bytesForDuration(m_sink->processedUSecs())));
    while (!m_marks.empty() && m_marks.front().byte <= played) {
        const Mark mark = m_marks.front();
        m_marks.pop_front();
        if (mark.end) {
            const auto it = std::find_if(m_utterances.begin(), m_utterances.end(),
                                         [&](const Queued& q) { return q.utterance.id == mark.utterance; });
            if (it != m_utterances.end())
                m_utterances.erase(it);
            if (m_delegate.didFinish)
                m_delegate.didFinish(mark.utterance);
        } else {
            if (m_delegate.willSpeakRange)
                m_delegate.willSpeakRange(mark.utterance, mark.location, mark.length);
            if (m_pauseAtNextWord) {
                m_pauseAtNextWord = false;
                pauseSpeaking(Boundary::immediate);
                return;
            }
        }
        // A report may have stopped everything.
        if (!m_sink)
            return;
    }
    if (m_utterances.empty() && m_marks.empty() && m_stream->drained())
        stopOutput();
}

bool EspeakSpeechSynthesizer::pauseSpeaking(Boundary boundary)
{
    if (m_paused || m_utterances.empty())
        return false;
    const bool wordAhead = std::any_of(m_marks.begin(), m_marks.end(), [](const Mark& m) { return !m.end; });
    if (boundary == Boundary::word && m_sink && wordAhead) {
        m_pauseAtNextWord = true;
        return true;
    }
    m_pauseAtNextWord = false;
    m_paused = true;
    if (m_sink) {
        m_sink->suspend();
        m_poll->stop();
    }
    return true;
}

bool EspeakSpeechSynthesizer::continueSpeaking()
{
    if (m_pauseAtNextWord) {
        m_pauseAtNextWord = false;
        return true;
    }
    if (!m_paused)
        return false;
    m_paused = false;
    if (m_sink) {
        m_sink->resume();
        m_poll->start();
    } else {
        startOutputIfNeeded();
    }
    return true;
}

void EspeakSpeechSynthesizer::stopOutput()
{
    m_poll->stop();
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_stream.reset();
    m_marks.clear();
}

void EspeakSpeechSynthesizer::stopSpeaking()
{
    ++m_generation;
    m_synthesising = false;
    m_paused = false;
    m_pauseAtNextWord = false;
    stopOutput();
    QList<quint64> cancelled;
    for (const Queued& q : m_utterances)
        cancelled.append(q.utterance.id);
    m_utterances.clear();
    // Reported later, as an engine does: the caller has already let go of these utterances.
    QPointer<EspeakSpeechSynthesizer> self(this);
    QTimer::singleShot(0, this, [self, cancelled] {
        for (const quint64 id : cancelled) {
            if (!self || !self->m_delegate.didCancel)
                return;
            self->m_delegate.didCancel(id);
        }
    });
}

} // namespace velmora

#include "moc_espeak_speech_synthesizer.cpp"
