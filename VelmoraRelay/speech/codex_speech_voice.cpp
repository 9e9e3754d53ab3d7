/*
 * Turns the engine's voice list into the one voice to speak with. `resolve` takes a single
 * snapshot from `systemVoices`, copies out the descriptors and lets `selectableVoices` filter and
 * sort them. It then matches the remembered identifier against that result and goes back to the
 * snapshot for the engine's handle. Language tags are compared in normalised form throughout.
 * Nothing is cached here, so a later call sees the voices listed at that time.
 */
#include "VelmoraRelay/speech/codex_speech_voice.h"

#include <QCollator>
#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <algorithm>

namespace velmora {

QString CodexSpeechVoiceDescriptor::normalizedLanguage(const QString& language)
{
    QString text = language;
    text.replace(u'_', u'-');
    qsizetype start = 0;
    // "@@en_US@x" becomes "@@en-US@x"; start stops at 2, the next "@" is at 7, and the five
    // characters between give "en-us". Without a later "@", the length -1 takes the rest of the
    // string.
    while (start < text.size() && text[start] == u'@')
        ++start;
    const qsizetype at = text.indexOf(u'@', start);
    return text.mid(start, at < 0 ? -1 : at - start).toLower();
}

bool CodexSpeechVoiceDescriptor::isEnglish(const QString& normalized)
{
    // Expects a normalised tag: "en_US" would fail. Requiring the hyphen keeps out other codes
    // that merely begin with "en".
    return normalized == QLatin1String("en") || normalized.startsWith(QLatin1String("en-"));
}

QStringList CodexSpeechVoiceDescriptor::preferredEnglishLanguages(const QStringList& preferredLanguages,
                                                                  const QString& localeIdentifier)
{
    QStringList out;
    for (const QString& language : preferredLanguages + QStringList{localeIdentifier}) {
        const QString normalized = normalizedLanguage(language);
        // The first occurrence fixes the rank. "de-DE", "en_GB", "en-US" with locale "en_US" give
        // "en-gb", "en-us".
        if (isEnglish(normalized) && !out.contains(normalized))
            out.append(normalized);
    }
    return out;
}

qsizetype CodexSpeechVoiceDescriptor::languageRank(const CodexSpeechVoiceDescriptor& voice,
                                                   const QStringList& preferredEnglish)
{
    const qsizetype index = preferredEnglish.indexOf(normalizedLanguage(voice.language));
    // Matching is exact, so a preferred "en" does not cover an "en-us" voice. With two preferred
    // languages the ranks are 0 and 1, and any other voice gets 2, behind both.
    return index < 0 ? preferredEnglish.size() : index;
}

bool CodexSpeechVoiceDescriptor::sortsBefore(const CodexSpeechVoiceDescriptor& a, const CodexSpeechVoiceDescriptor& b,
                                             const QStringList& preferredEnglish)
{
    const qsizetype rankA = languageRank(a, preferredEnglish);
    const qsizetype rankB = languageRank(b, preferredEnglish);
    if (rankA != rankB)
        return rankA < rankB;
    if (a.quality != b.quality)
        return int(a.quality) > int(b.quality);
    const QString languageA = normalizedLanguage(a.language);
    const QString languageB = normalizedLanguage(b.language);
    // Equal ranks below the list's size already mean the same language, so this only separates
    // voices whose language is not preferred.
    if (languageA != languageB)
        return languageA < languageB;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (const int names = collator.compare(a.name, b.name); names != 0)
        return names < 0;
    // Separates names the collator treats as equal, such as those differing only in case, so the
    // order does not depend on the engine's listing.
    return a.identifier < b.identifier;
}

QList<CodexSpeechVoiceDescriptor> CodexSpeechVoiceDescriptor::selectableVoices(
    const QList<CodexSpeechVoiceDescriptor>& voices, const QStringList& preferredLanguages,
    const QString& localeIdentifier)
{
    const QStringList preferred = preferredEnglishLanguages(preferredLanguages, localeIdentifier);
    QList<CodexSpeechVoiceDescriptor> out;
    for (const CodexSpeechVoiceDescriptor& voice : voices) {
        if (isEnglish(normalizedLanguage(voice.language)) && !voice.isNovelty
            && voice.quality == CodexSpeechVoiceQuality::premium)
            out.append(voice);
    }
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return sortsBefore(a, b, preferred); });
    return out;
}

QStringList CodexSpeechSynthesiser::preferredLanguages() const { return QLocale::system().uiLanguages(); }

QString CodexSpeechSynthesiser::localeIdentifier() const { return QLocale::system().name(); }

std::shared_ptr<CodexSpeechSynthesiser> CodexSpeechSynthesiser::system()
{
    if (QTextToSpeech::availableEngines().isEmpty())
        return std::make_shared<SilentSpeechSynthesiser>();
    return std::make_shared<QtSpeechSynthesiser>();
}

QtSpeechSynthesiser::QtSpeechSynthesiser(QString engine) : m_engine(std::move(engine)) { }

QList<CodexSpeechSynthesiser::Voice> QtSpeechSynthesiser::systemVoices() const
{
    // A local instance, so the locale changes below do not touch speech in progress elsewhere.
    QTextToSpeech speech(m_engine);
    if (speech.state() == QTextToSpeech::Error)
        return {};
    const QString engine = m_engine.isEmpty() ? QTextToSpeech::availableEngines().value(0) : m_engine;
    QList<Voice> out;
    // The engine lists the voices of its current locale only.
    for (const QLocale& locale : speech.availableLocales()) {
        speech.setLocale(locale);
        for (const QVoice& voice : speech.availableVoices()) {
            const QString language = voice.locale().name().replace(u'_', u'-');
            CodexSpeechVoiceDescriptor descriptor;
            // Keeps the underscore form, as in "engine:en_US:Name", while the descriptor's
            // language uses the hyphen. Changing this format would stop remembered identifiers
            // from matching.
            descriptor.identifier = engine + u':' + voice.locale().name() + u':' + voice.name();
            descriptor.name = voice.name();
            descriptor.language = language;
            descriptor.quality = CodexSpeechVoiceQuality::premium;
            // A voice can turn up under more than one locale; the first entry is kept, so
            // identifiers stay unique in the result.
            const bool listed = std::any_of(out.cbegin(), out.cend(),
                                            [&](const Voice& v) { return v.descriptor.identifier == descriptor.identifier; });
            if (!listed)
                out.append({descriptor, QVariant::fromValue(voice)});
        }
    }
    return out;
}

std::optional<ResolvedSpeechVoice> ResolvedSpeechVoice::resolve(const QString& selectedIdentifier,
                                                                const CodexSpeechSynthesiser& synthesiser)
{
    const QList<CodexSpeechSynthesiser::Voice> system = synthesiser.systemVoices();
    QList<CodexSpeechVoiceDescriptor> descriptors;
    for (const auto& voice : system)
        descriptors.append(voice.descriptor);
    const QList<CodexSpeechVoiceDescriptor> offered = CodexSpeechVoiceDescriptor::selectableVoices(
        descriptors, synthesiser.preferredLanguages(), synthesiser.localeIdentifier());
    if (offered.isEmpty())
        return std::nullopt;
    // Covers the case of no remembered choice; `first()` is valid because the empty list has
    // already returned.
    CodexSpeechVoiceResolution resolution{offered.first(), CodexSpeechVoiceResolution::Reason::bestAvailable};
    if (!selectedIdentifier.isEmpty()) {
        // Searches the offered voices, not the installed ones: a remembered voice that is
        // installed but not English counts as unavailable, and the first offered voice replaces
        // it.
        const auto match = std::find_if(offered.cbegin(), offered.cend(),
                                        [&](const auto& v) { return v.identifier == selectedIdentifier; });
        resolution = match != offered.cend()
            ? CodexSpeechVoiceResolution{*match, CodexSpeechVoiceResolution::Reason::selected}
            : CodexSpeechVoiceResolution{offered.first(), CodexSpeechVoiceResolution::Reason::selectedUnavailable};
    }
    // Descriptors carry no handle, so it is looked up by identifier in the same snapshot. Reading
    // the voices again here could miss the chosen one.
    for (const auto& voice : system) {
        if (voice.descriptor.identifier == resolution.voice.identifier)
            return ResolvedSpeechVoice{resolution, voice.handle};
    }
    return std::nullopt;
}

} // namespace velmora
