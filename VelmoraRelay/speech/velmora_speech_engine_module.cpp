// The entry points of the speech engine's module: the only code that links eSpeak NG and Qt
// Multimedia, opened by `speech_engine` the first time it is needed.

#include "VelmoraRelay/speech/espeak_speech_synthesizer.h"
#include "VelmoraRelay/speech/velmora_speech_engine.h"

extern "C" Q_DECL_EXPORT velmora::VelmoraSpeechSynthesizer* velmora_speech_engine_create()
{
    return new velmora::EspeakSpeechSynthesizer;
}

extern "C" Q_DECL_EXPORT void velmora_speech_engine_voices(QList<velmora::CodexSpeechSynthesiser::Voice>* voices)
{
    *voices = velmora::espeak_engine::voices();
}

// The exported names are the ones the loader looks up.
static_assert(sizeof(velmora::kVelmoraSpeechEngineCreate) == sizeof("velmora_speech_engine_create"));
static_assert(sizeof(velmora::kVelmoraSpeechEngineVoices) == sizeof("velmora_speech_engine_voices"));
