#pragma once

// The speech engine (eSpeak NG played through Qt Multimedia) lives in a module of its own, opened
// the first time a reply is read aloud or its voices are listed, so that a start, and a program
// that never reads aloud, maps none of the sound libraries. Before that, whether replies can be
// read is answered from the engine's data folder and the desktop's sound server, without the
// module. A module that is missing or does not open leaves reading aloud unavailable.

#include "VelmoraRelay/speech/codex_speech_voice.h"
#include "VelmoraRelay/speech/velmora_speech_synthesizer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace velmora {

// The entry points the module exports (C names, looked up by name).
using VelmoraSpeechEngineCreate = VelmoraSpeechSynthesizer* (*)();
using VelmoraSpeechEngineVoices = void (*)(QList<CodexSpeechSynthesiser::Voice>* voices);
inline constexpr char kVelmoraSpeechEngineCreate[] = "velmora_speech_engine_create";
inline constexpr char kVelmoraSpeechEngineVoices[] = "velmora_speech_engine_voices";

namespace speech_engine {
// Whether the engine's data is installed where the engine will look for it, found without the
// engine: its environment variable, the home folder's copy, or the installed default.
bool dataInstalled();
// Whether the desktop has a sound server to play on, found without connecting to it.
bool soundServerFound();
} // namespace speech_engine

// The module, looked for at its candidate paths in order and opened once, on the first `entry()`;
// it stays for as long as the process runs (its objects and threads may outlive any one caller).
class VelmoraSpeechEngineModule {
public:
    struct Entry {
        VelmoraSpeechEngineCreate create = nullptr;
        VelmoraSpeechEngineVoices voices = nullptr;
    };

    explicit VelmoraSpeechEngineModule(QStringList candidates);
    ~VelmoraSpeechEngineModule();
    // The program's: installed beside the program's library folder, then where the build put it.
    static VelmoraSpeechEngineModule& installed();

    const QStringList& candidates() const { return m_candidates; }
    // Whether a module file is there (not opened).
    bool found() const;
    // Whether opening has been tried (successfully or not).
    bool isLoaded() const;
    // Whether opening has been tried and the module did not open.
    bool failed() const;
    // Opens the module on the first call; null when it is missing or is no engine module.
    const Entry* entry();
    // The installed voices of the application languages; empty when the module does not open.
    QList<CodexSpeechSynthesiser::Voice> voices();

private:
    struct State;
    QStringList m_candidates;
    std::unique_ptr<State> m_state;
};

// The voice list for voice resolution, from the module (opened on the first call).
class LoadedSpeechVoices final : public CodexSpeechSynthesiser {
public:
    explicit LoadedSpeechVoices(VelmoraSpeechEngineModule& module = VelmoraSpeechEngineModule::installed())
        : m_module(&module)
    {
    }
    QList<Voice> systemVoices() const override { return m_module->voices(); }

private:
    VelmoraSpeechEngineModule* m_module;
};

// The engine of the module, opened with the first utterance. Until then it only answers whether
// it is available, from what `speech_engine` finds without the module; once open, the engine
// answers. Utterances given to an engine that cannot be opened end as cancelled.
class LoadedSpeechSynthesizer final : public VelmoraSpeechSynthesizer {
public:
    explicit LoadedSpeechSynthesizer(VelmoraSpeechEngineModule& module = VelmoraSpeechEngineModule::installed());
    ~LoadedSpeechSynthesizer() override;

    void setDelegate(Delegate delegate) override;
    void speak(VelmoraSpeechUtterance utterance) override;
    bool pauseSpeaking(Boundary boundary) override;
    bool continueSpeaking() override;
    void stopSpeaking() override;
    bool isSpeaking() const override;
    bool isPaused() const override;
    float minimumRate() const override;
    float maximumRate() const override;
    bool isAvailable() const override;

private:
    VelmoraSpeechSynthesizer* engine();

    VelmoraSpeechEngineModule* m_module;
    Delegate m_delegate;
    std::unique_ptr<VelmoraSpeechSynthesizer> m_engine;
    bool m_tried = false;
    // Cancellation reports of an engine that could not be opened are given from the event loop.
    std::unique_ptr<QObject> m_context;
};

} // namespace velmora
