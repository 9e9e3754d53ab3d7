/*
 * Opens the speech engine's library on first use and stands in for its synthesizer until then.
 * Before that, availability is judged from files, environment variables and a socket alone. The
 * module resolves two entry points once and keeps the outcome, good or bad, under a mutex. The
 * synthesizer creates its engine through them at the first utterance or rate query, hands over the
 * stored delegate, and from then on forwards its calls. The synthesizer's own fields have no lock,
 * so its calls must not overlap.
 */
#include "VelmoraRelay/speech/velmora_speech_engine.h"

#include "VelmoraRelay/platform/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace velmora {

namespace speech_engine {

namespace {

bool isDirectory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The folder the engine opens, found as the engine finds it: "espeak-ng-data" in the folder its
// variable names (or that folder itself), then the home folder's "espeak-ng-data", then the
// folder it was installed with.
QString dataFolder()
{
    const QString variable = qEnvironmentVariable("ESPEAK_DATA_PATH");
    if (!variable.isEmpty()) {
        if (isDirectory(variable + QStringLiteral("/espeak-ng-data")))
            return variable + QStringLiteral("/espeak-ng-data");
        // With the variable set to /opt/x, /opt/x/espeak-ng-data is tried first, then /opt/x
        // itself. If neither is a folder, the search goes on to the home folder.
        if (isDirectory(variable))
            return variable;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && isDirectory(home + QStringLiteral("/espeak-ng-data")))
        return home + QStringLiteral("/espeak-ng-data");
    // Returned without a check: if this folder is missing, the file tests in dataInstalled() fail
    // and give the answer.
    return QStringLiteral(VELMORA_ESPEAK_DATA_FOLDER);
}

bool isSocket(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a socket counts, while a plain file left at that
    // path does not.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

bool dataInstalled()
{
    // The tables the engine cannot open without. An emptied one is refused too: the engine
    // crashes on it.
    const QString folder = dataFolder();
    for (const char* name : {"phontab", "phonindex", "phondata", "intonations"}) {
        const QFileInfo file(folder + u'/' + QLatin1StringView(name));
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            return false;
    }
    return true;
}

bool soundServerFound()
{
    // A server named in the environment is taken at its word; otherwise the session's own socket.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && isSocket(runtime + QStringLiteral("/pulse/native"));
}

} // namespace speech_engine

// What the single attempt at opening left behind: `tried` with an empty entry means that it
// failed.
struct VelmoraSpeechEngineModule::State {
    // entry() holds this for the whole attempt, so a second thread waits for the result instead of
    // seeing `tried` set beside a still empty entry.
    mutable std::mutex mutex;
    bool tried = false;
    Entry entry;
};

VelmoraSpeechEngineModule::VelmoraSpeechEngineModule(QStringList candidates)
    : m_candidates(std::move(candidates)), m_state(std::make_unique<State>())
{
}

// Defaulted here because destroying the unique_ptr needs the complete State, which the header only
// declares.
VelmoraSpeechEngineModule::~VelmoraSpeechEngineModule() = default;

VelmoraSpeechEngineModule& VelmoraSpeechEngineModule::installed()
{
    // The candidate list is built once, on the first call. That call must come after the
    // application object exists, or the installed path stays out of the list for the whole run.
    static VelmoraSpeechEngineModule* module = [] {
        QStringList paths;
        // For a program in /usr/bin this gives /usr/lib/velmora/libvelmora_speech_engine.so.
        if (QCoreApplication::instance())
            paths << QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QStringLiteral("../lib/velmora/libvelmora_speech_engine.so")));
#ifdef VELMORA_SPEECH_ENGINE_BUILD_PATH
        paths << QStringLiteral(VELMORA_SPEECH_ENGINE_BUILD_PATH);
#endif
        // Never deleted, as the module is never closed.
        return new VelmoraSpeechEngineModule(paths);
    }();
    return *module;
}

bool VelmoraSpeechEngineModule::found() const
{
    return std::any_of(m_candidates.cbegin(), m_candidates.cend(), [](const QString& path) { return QFileInfo(path).isFile(); });
}

bool VelmoraSpeechEngineModule::isLoaded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tried;
}

bool VelmoraSpeechEngineModule::failed() const
{
    std::lock_guard lock(m_state->mutex);
    // Testing `create` is enough, since entry() fills in both pointers or neither.
    return m_state->tried && !m_state->entry.create;
}

const VelmoraSpeechEngineModule::Entry* VelmoraSpeechEngineModule::entry()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    if (!s.tried) {
        // Set before the attempt, so a failure is final too: a library installed later is not
        // picked up by this object.
        s.tried = true;
        QStringList failures;
        for (const QString& path : m_candidates) {
            if (!QFileInfo(path).isFile())
                continue;
            // resolve() loads the library on demand. Destroying a QLibrary does not unload it, so
            // the pointers stay valid after this local is gone.
            QLibrary library(path);
            const auto create = reinterpret_cast<VelmoraSpeechEngineCreate>(library.resolve(kVelmoraSpeechEngineCreate));
            const auto voices = reinterpret_cast<VelmoraSpeechEngineVoices>(library.resolve(kVelmoraSpeechEngineVoices));
            // A library that lacks either name is passed over and the next candidate gets its
            // turn.
            if (create && voices) {
                s.entry = {create, voices};
                log(logCategory("velmora.speech"), {{"event", "speech_engine.loaded"}, {"library", path}});
                break;
            }
            // Tells a library that opened without the names from one that did not open. Absent
            // files add nothing here, so an empty list means that none was found.
            failures << (library.isLoaded() ? path + QStringLiteral(": no speech engine in it") : library.errorString());
        }
        if (!s.entry.create)
            qCWarning(logCategory("velmora.speech")).noquote()
                << "The speech engine could not be loaded:"
                << (failures.isEmpty() ? QStringLiteral("its library was not found") : failures.join(QStringLiteral("; ")));
    }
    // The pointer may be used after the lock is released, because the entry no longer changes once
    // `tried` is set.
    return s.entry.create ? &s.entry : nullptr;
}

QList<CodexSpeechSynthesiser::Voice> VelmoraSpeechEngineModule::voices()
{
    QList<CodexSpeechSynthesiser::Voice> list;
    // The lock is already released when the module's function runs, so a slow voice listing does
    // not block failed() or isLoaded().
    if (const Entry* e = entry())
        e->voices(&list);
    return list;
}

LoadedSpeechSynthesizer::LoadedSpeechSynthesizer(VelmoraSpeechEngineModule& module)
    : m_module(&module), m_context(std::make_unique<QObject>())
{
}

// Members are destroyed in reverse order, so the context goes first and takes any queued
// cancellation report with it before the delegate and engine disappear.
LoadedSpeechSynthesizer::~LoadedSpeechSynthesizer() = default;

VelmoraSpeechSynthesizer* LoadedSpeechSynthesizer::engine()
{
    // One attempt per synthesizer; after a failure each later call gets null at once.
    if (!m_tried) {
        m_tried = true;
        if (const auto* entry = m_module->entry()) {
            m_engine.reset(entry->create());
            // The delegate was normally set before the engine existed, so it is passed on here,
            // ahead of the first utterance.
            if (m_engine)
                m_engine->setDelegate(m_delegate);
        }
    }
    return m_engine.get();
}

void LoadedSpeechSynthesizer::setDelegate(Delegate delegate)
{
    m_delegate = std::move(delegate);
    if (m_engine)
        m_engine->setDelegate(m_delegate);
}

void LoadedSpeechSynthesizer::speak(VelmoraSpeechUtterance utterance)
{
    if (VelmoraSpeechSynthesizer* e = engine()) {
        e->speak(std::move(utterance));
        return;
    }
    // Nothing can speak it: it ends as cancelled, reported later as an engine does.
    QTimer::singleShot(0, m_context.get(), [this, id = utterance.id] {
        if (m_delegate.didCancel)
            m_delegate.didCancel(id);
    });
}

// Pausing, continuing and stopping do not open the engine: without one there is no speech to act
// on, and the answer is false.
bool LoadedSpeechSynthesizer::pauseSpeaking(Boundary boundary) { return m_engine && m_engine->pauseSpeaking(boundary); }
bool LoadedSpeechSynthesizer::continueSpeaking() { return m_engine && m_engine->continueSpeaking(); }

void LoadedSpeechSynthesizer::stopSpeaking()
{
    if (m_engine)
        m_engine->stopSpeaking();
}

bool LoadedSpeechSynthesizer::isSpeaking() const { return m_engine && m_engine->isSpeaking(); }
bool LoadedSpeechSynthesizer::isPaused() const { return m_engine && m_engine->isPaused(); }

// Asked as an utterance is prepared: the engine opens then.
float LoadedSpeechSynthesizer::minimumRate() const
{
    // The cast is needed because opening fills in members from a const query. Without an engine
    // the base class's limits apply.
    auto* e = const_cast<LoadedSpeechSynthesizer*>(this)->engine();
    return e ? e->minimumRate() : VelmoraSpeechSynthesizer::minimumRate();
}

float LoadedSpeechSynthesizer::maximumRate() const
{
    auto* e = const_cast<LoadedSpeechSynthesizer*>(this)->engine();
    return e ? e->maximumRate() : VelmoraSpeechSynthesizer::maximumRate();
}

bool LoadedSpeechSynthesizer::isAvailable() const
{
    // Once an engine exists its own answer replaces the estimate below.
    if (m_engine)
        return m_engine->isAvailable();
    // Tried by this engine or by the voice list: either way nothing can speak.
    if (m_tried || m_module->failed())
        return false;
    // Looked up afresh on each call, so data or a sound server that appears before the first
    // opening is noticed.
    return m_module->found() && speech_engine::dataInstalled() && speech_engine::soundServerFound();
}

} // namespace velmora
