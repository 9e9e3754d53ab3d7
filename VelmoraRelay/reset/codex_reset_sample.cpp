#include "VelmoraRelay/reset/codex_reset_sample.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/reset/codex_reset_signal_feed.h"

#include <QUrl>

namespace velmora {

namespace reset_catalog_preview {

const CodexResetSignalSnapshot& sampleSignal()
{
    static const CodexResetSignalSnapshot sample = [] {
        const auto source = CodexResetSignalFeed::Source::forBaseURL(QUrl(QStringLiteral("https://resets.example")));
        CodexResetSignalSnapshot s;
        CodexResetAnnouncement first;
        first.id = QStringLiteral("1953021467398240256");
        first.sourceURL = QStringLiteral("https://x.com/codex/status/1953021467398240256");
        first.text = QStringLiteral("Hi. It is done.");
        first.announcedAtEpochSeconds = 1786408064;
        CodexResetAnnouncement second;
        second.id = QStringLiteral("1952236715069415424");
        second.sourceURL = QStringLiteral("https://x.com/codex/status/1952236715069415424");
        second.text = QStringLiteral("Usage limits were reset for paid users of ChatGPT Work and Codex.");
        second.announcedAtEpochSeconds = 1786220962;
        s.announcements = {first, second};
        s.fetchedAtEpochSeconds = SystemClock::shared().nowEpochSeconds();
        s.availability = CodexResetSignalAvailability::fresh;
        s.sourceName = source.sourceName;
        s.sourceURL = source.feedURL.toString();
        s.message = localizedText(u"Unofficial announcement feed; account availability may differ.");
        return s;
    }();
    return sample;
}

const CodexResetCreditsSnapshot& sampleCredits()
{
    static const CodexResetCreditsSnapshot sample = [] {
        CodexResetCreditsSnapshot s;
        s.availableCount = 2;
        CodexResetCredit credit;
        credit.grantedAtEpochSeconds = 1786000000;
        credit.expiresAtEpochSeconds = 1788592000;
        credit.title = localizedText(u"Full reset");
        credit.description = localizedText(u"Replenishes weekly Codex usage.");
        s.credits = QList<CodexResetCredit>{credit};
        s.generatedAtEpochSeconds = SystemClock::shared().nowEpochSeconds();
        s.availability = CodexResetCreditsAvailability::current;
        s.source = QStringLiteral("Codex");
        s.message = localizedText(u"Personal availability from the signed-in Codex account on your Mac.");
        return s;
    }();
    return sample;
}

} // namespace reset_catalog_preview

} // namespace velmora
