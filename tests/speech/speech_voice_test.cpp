// Offering and resolving voices, on a synthesiser with a fixed voice list and on the real Qt
// TextToSpeech engine (Speech Dispatcher with eSpeak NG) where it is installed.
#include "VelmoraRelay/speech/codex_speech_voice.h"

#include <QTextToSpeech>
#include <QVoice>

#include <gtest/gtest.h>

using namespace velmora;
using Quality = CodexSpeechVoiceQuality;
using Reason = CodexSpeechVoiceResolution::Reason;

namespace {

// Unstated arguments make a premium, non-novelty voice whose name is its identifier, so a test
// spells out only the property it is about; a test of ordering by name has to pass one.
CodexSpeechVoiceDescriptor voice(const char* id, const char* language, Quality quality = Quality::premium,
                                 bool novelty = false, const char* name = nullptr)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name ? name : id), QString::fromLatin1(language), quality, novelty};
}

// The fields are public so that a test can swap the voices between two resolutions on the same
// object. Each handle holds the voice's own identifier, which lets a test check that the handle
// returned belongs to the chosen voice.
class FixedSynthesiser final : public CodexSpeechSynthesiser {
public:
    QList<CodexSpeechVoiceDescriptor> voices;
    QStringList preferred{QStringLiteral("en-GB"), QStringLiteral("en-US")};
    QString locale = QStringLiteral("en_US");
    QList<Voice> systemVoices() const override
    {
        QList<Voice> out;
        for (const auto& v : voices)
            out.append({v, QVariant(v.identifier)});
        return out;
    }
    QStringList preferredLanguages() const override { return preferred; }
    QString localeIdentifier() const override { return locale; }
};

QStringList ids(const QList<CodexSpeechVoiceDescriptor>& voices)
{
    QStringList out;
    for (const auto& v : voices)
        out.append(v.identifier);
    return out;
}

} // namespace

TEST(SpeechVoices, LanguagesNormalize)
{
    EXPECT_EQ(CodexSpeechVoiceDescriptor::normalizedLanguage(QStringLiteral("en_US@calendar=gregorian")), QStringLiteral("en-us"));
    // Empty pieces before the language are skipped, so cutting at the first @ would not be enough:
    // that would give an empty string here.
    EXPECT_EQ(CodexSpeechVoiceDescriptor::normalizedLanguage(QStringLiteral("@@en_GB@x")), QStringLiteral("en-gb"));
    EXPECT_EQ(CodexSpeechVoiceDescriptor::normalizedLanguage(QStringLiteral("@")), QString());
    EXPECT_TRUE(CodexSpeechVoiceDescriptor::isEnglish(QStringLiteral("en")));
    // Three letters that merely begin with "en" must not count, which rules out a plain prefix
    // test.
    EXPECT_FALSE(CodexSpeechVoiceDescriptor::isEnglish(QStringLiteral("eng")));
    // en-GB and en_GB normalize to the same language and are kept once, at the first position; fr
    // is dropped, and the locale's en-us follows the listed languages.
    EXPECT_EQ(CodexSpeechVoiceDescriptor::preferredEnglishLanguages({QStringLiteral("en-GB"), QStringLiteral("fr"), QStringLiteral("en_GB")},
                                                                    QStringLiteral("en_US")),
              (QStringList{QStringLiteral("en-gb"), QStringLiteral("en-us")}));
    // With no English in the list or the locale the result stays empty; no default English is put
    // in.
    EXPECT_TRUE(CodexSpeechVoiceDescriptor::preferredEnglishLanguages({QStringLiteral("fr-FR")}, QStringLiteral("fr_FR")).isEmpty());
}

TEST(SpeechVoices, OnlyPremiumEnglishNonNoveltyVoicesAreOfferedInPreferenceOrder)
{
    // The order here differs from both expected orders, so passing the list through unsorted
    // fails. The names Bob and alice show that case is ignored: by character code B sorts before
    // a, which would put us-b first.
    const QList<CodexSpeechVoiceDescriptor> installed = {
        voice("us-b", "en-US", Quality::premium, false, "Bob"), voice("us-a", "en-US", Quality::premium, false, "alice"),
        voice("gb", "en_GB"),          voice("au", "en-AU"),
        voice("enh", "en-US", Quality::enhanced), voice("novel", "en-US", Quality::premium, true),
        voice("fr", "fr-FR"),          voice("eng", "eng"),
    };
    const auto offered = CodexSpeechVoiceDescriptor::selectableVoices(installed, {QStringLiteral("en-GB"), QStringLiteral("en-US")},
                                                                      QStringLiteral("en_US"));
    // en-gb is the first preference and en-us the second, so gb leads the two US voices; au
    // matches neither and comes last, though it is still offered.
    EXPECT_EQ(ids(offered), (QStringList{QStringLiteral("gb"), QStringLiteral("us-a"), QStringLiteral("us-b"), QStringLiteral("au")}));
    // Without English preferences the order falls to language, name and identifier.
    const auto french = CodexSpeechVoiceDescriptor::selectableVoices(installed, {QStringLiteral("fr")}, QStringLiteral("fr_FR"));
    EXPECT_EQ(ids(french), (QStringList{QStringLiteral("au"), QStringLiteral("gb"), QStringLiteral("us-a"), QStringLiteral("us-b")}));
}

TEST(SpeechVoices, ResolutionSaysWhyItChoseTheVoice)
{
    FixedSynthesiser synthesiser;
    synthesiser.voices = {voice("compact", "en-US", Quality::compact), voice("us", "en-US"), voice("gb", "en-GB")};
    // An empty identifier means that nothing was selected. The gb voice wins although us stands
    // before it in the list, because en-GB comes first in the preferred languages.
    const auto best = ResolvedSpeechVoice::resolve(QString(), synthesiser);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->resolution, (CodexSpeechVoiceResolution{voice("gb", "en-GB"), Reason::bestAvailable}));
    EXPECT_EQ(best->voice, QVariant(QStringLiteral("gb")));
    const auto chosen = ResolvedSpeechVoice::resolve(QStringLiteral("us"), synthesiser);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->resolution, (CodexSpeechVoiceResolution{voice("us", "en-US"), Reason::selected}));
    // The compact voice is installed but not offered, so selecting it gives the best available
    // voice, and the reason records that the selection was not met.
    const auto unavailable = ResolvedSpeechVoice::resolve(QStringLiteral("compact"), synthesiser);
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->resolution.reason, Reason::selectedUnavailable);
    EXPECT_EQ(unavailable->resolution.voice.identifier, QStringLiteral("gb"));

    synthesiser.voices = {voice("compact", "en-US", Quality::compact)};
    // With only a voice that is not offered, the result is empty, even though that very voice was
    // selected.
    EXPECT_FALSE(ResolvedSpeechVoice::resolve(QStringLiteral("compact"), synthesiser));
    EXPECT_FALSE(ResolvedSpeechVoice::resolve(QString(), SilentSpeechSynthesiser()));
}

TEST(SpeechVoices, TheRealEngineVoicesResolve)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
        GTEST_SKIP() << "Qt TextToSpeech has no Speech Dispatcher engine here";
    QtSpeechSynthesiser synthesiser(QStringLiteral("speechd"));
    const auto voices = synthesiser.systemVoices();
    // The engine can be available and still list no voices, so this is a second, separate
    // condition for skipping.
    if (voices.isEmpty())
        GTEST_SKIP() << "Speech Dispatcher lists no voices here";
    for (const auto& v : voices) {
        EXPECT_TRUE(v.descriptor.identifier.startsWith(QStringLiteral("speechd:")));
        EXPECT_TRUE(v.handle.canConvert<QVoice>());
    }
    // The language is normalized first, as the engine may spell it with capitals or an underscore.
    const auto english = std::find_if(voices.cbegin(), voices.cend(), [](const auto& v) {
        return CodexSpeechVoiceDescriptor::isEnglish(CodexSpeechVoiceDescriptor::normalizedLanguage(v.descriptor.language));
    });
    if (english == voices.cend())
        GTEST_SKIP() << "no English voice is installed";
    const auto resolved = ResolvedSpeechVoice::resolve(english->descriptor.identifier, synthesiser);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->resolution.reason, Reason::selected);
    // The name is read back out of the handle, which shows that handle and descriptor describe the
    // same voice.
    EXPECT_EQ(resolved->voice.value<QVoice>().name(), english->descriptor.name);
}
