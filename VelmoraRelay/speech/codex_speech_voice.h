#pragma once

// The voices replies are spoken with: descriptors of the installed voices, the narrow set that is
// offered and its order, and resolving the remembered voice identifier against what is installed
// now. The installed voices come from a synthesiser behind our own interface: Qt TextToSpeech
// where an engine is present, a stand-in without voices otherwise.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace velmora {

enum class CodexSpeechVoiceQuality { compact = 1, enhanced = 2, premium = 3 };

struct CodexSpeechVoiceDescriptor {
    QString identifier;
    QString name;
    QString language;
    CodexSpeechVoiceQuality quality = CodexSpeechVoiceQuality::compact;
    bool isNovelty = false;
    bool operator==(const CodexSpeechVoiceDescriptor&) const = default;

    // "_" to "-", the part before an "@" (leading "@" dropped), lower case.
    static QString normalizedLanguage(const QString& language);
    static bool isEnglish(const QString& normalizedLanguage);
    // The distinct English languages among the preferred ones and the locale, in that order.
    static QStringList preferredEnglishLanguages(const QStringList& preferredLanguages, const QString& localeIdentifier);
    // Position of the voice's language among the preferred English languages (their count when absent).
    static qsizetype languageRank(const CodexSpeechVoiceDescriptor& voice, const QStringList& preferredEnglish);
    static bool sortsBefore(const CodexSpeechVoiceDescriptor& a, const CodexSpeechVoiceDescriptor& b,
                            const QStringList& preferredEnglish);
    // English, not novelty, premium; in offer order.
    static QList<CodexSpeechVoiceDescriptor> selectableVoices(const QList<CodexSpeechVoiceDescriptor>& voices,
                                                              const QStringList& preferredLanguages,
                                                              const QString& localeIdentifier);
};

struct CodexSpeechVoiceResolution {
    enum class Reason { selected, bestAvailable, selectedUnavailable };
    CodexSpeechVoiceDescriptor voice;
    Reason reason = Reason::bestAvailable;
    bool operator==(const CodexSpeechVoiceResolution&) const = default;
};

// The synthesiser's view of the installed voices.
class CodexSpeechSynthesiser {
public:
    // One installed voice: its descriptor and the engine's own voice object.
    struct Voice {
        CodexSpeechVoiceDescriptor descriptor;
        QVariant handle;
    };

    virtual ~CodexSpeechSynthesiser() = default;
    // Every voice the engine lists, in its order; read afresh on every call.
    virtual QList<Voice> systemVoices() const = 0;
    // The user's preferred languages, most preferred first.
    virtual QStringList preferredLanguages() const;
    // The current locale's identifier, such as "en_US".
    virtual QString localeIdentifier() const;

    // Qt TextToSpeech on its default engine when one is installed, else the stand-in.
    static std::shared_ptr<CodexSpeechSynthesiser> system();
};

// Qt TextToSpeech. The engine gives no quality or novelty marks: every voice it lists counts as an
// installed premium voice that is not a novelty. Identifiers are "<engine>:<locale>:<name>".
class QtSpeechSynthesiser final : public CodexSpeechSynthesiser {
public:
    // An empty engine name is Qt's default engine.
    explicit QtSpeechSynthesiser(QString engine = {});
    QList<Voice> systemVoices() const override;

private:
    QString m_engine;
};

// Where no speech engine is installed: no voices, so nothing is ever spoken.
class SilentSpeechSynthesiser final : public CodexSpeechSynthesiser {
public:
    QList<Voice> systemVoices() const override { return {}; }
};

struct ResolvedSpeechVoice {
    CodexSpeechVoiceResolution resolution;
    QVariant voice;

    // The voice to speak with for the remembered identifier (empty: none chosen), or none when no
    // voice is offered.
    static std::optional<ResolvedSpeechVoice> resolve(const QString& selectedIdentifier,
                                                      const CodexSpeechSynthesiser& synthesiser);
};

} // namespace velmora
