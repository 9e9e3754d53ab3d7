/*
 * Builds the ready-to-draw texts of the three reset widgets from stored snapshots, a moment and a
 * time zone. make turns away providers other than codex, then hands the matching half of the data
 * to signal, credits or expiry, each of which copes with a missing snapshot itself. signal tests
 * its cases in order and returns at the first that fits: no snapshot, no announcement, an
 * announcement without a time, and last a scheduled one. A compact text left unset means that the
 * small size uses the full one.
 */
#include "VelmoraRelay/widgets/velmora_reset_widget_presentation.h"

#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <QDateTime>
#include <QUrl>

#include <limits>

namespace velmora {

namespace velmora_reset_widget {

namespace {

// Signed overflow is undefined in C++, so a difference that does not fit is held at the nearest
// limit, its sign taken from which time is later.
std::int64_t secondsBetween(std::int64_t from, std::int64_t to)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(to, from, &difference))
        return to < from ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return difference;
}

QLocale languageLocale() { return velmora_language::locale(velmora_language::current()); }

} // namespace

QString ageText(std::int64_t from, std::int64_t to, bool compact)
{
    // Whole division drops the remainder: 3599 seconds read as 59m, 3600 as 1h and 172799 as 1d.
    // Negative differences land in the first case.
    const std::int64_t s = secondsBetween(from, to);
    const auto n = [](std::int64_t value) { return QString::number(value); };
    if (s <= 59)
        return compact ? localizedText(u"now") : localizedText(u"updated now");
    if (s < 3600)
        return compact ? localizedFormat(u"%@m", {n(s / 60)}) : localizedFormat(u"updated %@m ago", {n(s / 60)});
    if (s < 86400)
        return compact ? localizedFormat(u"%@h", {n(s / 3600)}) : localizedFormat(u"updated %@h ago", {n(s / 3600)});
    return compact ? localizedFormat(u"%@d", {n(s / 86400)}) : localizedFormat(u"updated %@d ago", {n(s / 86400)});
}

const QStringList& announcementHosts()
{
    // Entries must be lower case, because announcementHandle lowers the host before looking it up.
    // Whole names are compared, so a subdomain needs its own entry.
    static const QStringList hosts{QStringLiteral("x.com"), QStringLiteral("www.x.com"), QStringLiteral("twitter.com"),
                                   QStringLiteral("www.twitter.com")};
    return hosts;
}

std::optional<QString> announcementHandle(const QString& sourceURL)
{
    const QUrl url(sourceURL, QUrl::StrictMode);
    if (!url.isValid() || !announcementHosts().contains(url.host().toLower()))
        return std::nullopt;
    QString first;
    // The path starts with a slash, so the first part of "/name/status/1" is empty and has to be
    // skipped. Decoding comes first, so the check below sees the real characters and not percent
    // codes.
    for (const QString& component : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'))) {
        if (!component.isEmpty()) {
            first = component;
            break;
        }
    }
    if (first.isEmpty())
        return std::nullopt;
    qsizetype scalars = 0;
    // Counts code points, not UTF-16 units, so a letter stored as a surrogate pair counts once.
    // One bad character or a 41st one rejects the whole name; it is not shortened.
    for (const char32_t scalar : first.toUcs4()) {
        ++scalars;
        const bool allowed = scalar == U'_' || QChar::isLetterOrNumber(scalar);
        if (!allowed || scalars > 40)
            return std::nullopt;
    }
    return QStringLiteral("@") + first;
}

// Lets signal and credits treat a message of nothing but white space as no message.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace velmora_reset_widget

using namespace velmora_reset_widget;

VelmoraResetWidgetPresentation VelmoraResetWidgetPresentation::make(VelmoraSurfaceID surface,
                                                                     const std::optional<VelmoraResetWidgetData>& data,
                                                                     AgentProvider provider, std::int64_t now,
                                                                     const QTimeZone& timeZone)
{
    // Tested before the data, so stored codex data is not shown under another provider's name.
    if (provider != AgentProvider::codex)
        return unsupported(surface, provider);
    switch (surface) {
    case VelmoraSurfaceID::resetSignal:
        // Missing data and data without this half both arrive as none, and so give the same
        // waiting texts.
        return signal(data ? data->signal : std::nullopt, now, timeZone);
    case VelmoraSurfaceID::resetCredits:
        return credits(data ? data->credits : std::nullopt, now);
    default:
        return expiry(data ? data->credits : std::nullopt, now, timeZone);
    }
}

// The texts depend on the provider alone; the surface is accepted but not used.
VelmoraResetWidgetPresentation VelmoraResetWidgetPresentation::unsupported(VelmoraSurfaceID, AgentProvider provider)
{
    VelmoraResetWidgetPresentation p;
    p.headline = localizedFormat(u"Not available for %@", {agent_provider::displayName(provider)});
    p.compactHeadline = localizedText(u"Unavailable");
    p.compactDetail = agent_provider::displayName(provider);
    return p;
}

VelmoraResetWidgetPresentation VelmoraResetWidgetPresentation::signal(const std::optional<CodexResetSignalSnapshot>& snapshot,
                                                                       std::int64_t now, const QTimeZone& timeZone)
{
    VelmoraResetWidgetPresentation p;
    if (!snapshot) {
        p.headline = localizedText(u"Waiting for announcement");
        p.detail = localizedText(u"Reset information isn’t available yet.");
        p.compactHeadline = localizedText(u"Awaiting update");
        p.compactDetail = localizedText(u"No announcement");
        return p;
    }
    // Compared with the trimmed message before it is looked up for display, so the match does not
    // depend on the language. Rewording either string here would send that message down the path
    // for free text.
    static const QString feedText = QStringLiteral("Waiting for the reset announcement feed.");
    static const QString macText = QStringLiteral("Waiting for your Mac");
    const auto latest = snapshot->latestAnnouncement();
    if (!latest) {
        const auto m = trimmedNonEmpty(snapshot->message);
        if (!m)
            p.headline = localizedText(u"No reset announcement is available yet.");
        else if (*m == feedText)
            p.headline = localizedText(u"Awaiting reset update");
        else
            p.headline = localizedText(*m);
        // With no announcement to date, the age is that of the fetch.
        p.detail = ageText(snapshot->fetchedAtEpochSeconds, now, false);
        // Any other message leaves the compact headline unset, so the small size shows the message
        // itself.
        if (m && *m == macText)
            p.compactHeadline = localizedText(u"Waiting for Mac");
        else if (!m || *m == feedText)
            p.compactHeadline = localizedText(u"Awaiting update");
        // Only free text may be cut; the fixed texts shrink to fit instead.
        p.headlineAllowsTruncation = m && *m != feedText && *m != macText;
        return p;
    }
    if (!latest->scheduledForEpochSeconds) {
        const auto handle = announcementHandle(latest->sourceURL);
        const QString full = ageText(latest->announcedAtEpochSeconds, now, false);
        const QString compact = ageText(latest->announcedAtEpochSeconds, now, true);
        // The announcement is shown as written, without a lookup.
        p.headline = latest->text;
        p.headlineIsAnnouncement = true;
        p.headlineAllowsTruncation = true;
        p.detail = handle ? *handle + QStringLiteral(" · ") + full : full;
        // For an announcement 300 seconds old this gives "@name · 5m" with an author. Without one
        // it uses the full "updated 5m ago", so a bare "5m" does not stand alone.
        p.compactDetail = handle ? *handle + QStringLiteral(" · ") + compact : full;
        // The small size draws source and age side by side only when both are set, so a missing
        // author leads it to the compact detail.
        p.announcementSource = handle;
        p.announcementTimestamp = compact;
        p.detailAllowsTruncation = handle.has_value();
        return p;
    }
    const std::int64_t scheduled = *latest->scheduledForEpochSeconds;
    // A time equal to now already counts as passed.
    const bool future = scheduled > now;
    const std::int64_t sinceFetch = secondsBetween(snapshot->fetchedAtEpochSeconds, now);
    // Both tests are needed: a snapshot stored as fresh still ages while it lies unrefreshed. An
    // age of exactly the limit is still fresh.
    const bool fresh = snapshot->availability == CodexResetSignalAvailability::fresh
                       && sinceFetch <= CodexResetSignalSnapshot::kFreshnessSeconds;
    const QLocale locale = languageLocale();
    // Compares calendar days in the given zone, not a span of 24 hours: at 23:00, an event at
    // 01:00 falls on the next date and is written with month and day.
    const QDate today = QDateTime::fromSecsSinceEpoch(now, timeZone).date();
    const QDate day = QDateTime::fromSecsSinceEpoch(scheduled, timeZone).date();
    const QString when = day == today
                             ? localizedFormat(u"%@ today", {locale_format::dateText(scheduled, u"jmm", locale, timeZone)})
                             : locale_format::dateText(scheduled, u"MMMdjmm", locale, timeZone);
    // A missing type reads as unknown. The cases set a compact headline only for a future time,
    // because a passed one gets a shared text after the switch.
    switch (latest->resetType.value_or(CodexResetType::unknown)) {
    case CodexResetType::regular:
        p.headline = future ? localizedText(u"Usage reset scheduled") : localizedText(u"Awaiting usage reset confirmation");
        if (future)
            p.compactHeadline = localizedText(u"Usage reset");
        break;
    case CodexResetType::banked:
        p.headline = future ? localizedText(u"Banked reset scheduled") : localizedText(u"Awaiting banked reset confirmation");
        if (future)
            p.compactHeadline = localizedText(u"Banked reset");
        break;
    case CodexResetType::unknown:
        p.headline = future ? localizedText(u"Reset event scheduled") : localizedText(u"Awaiting announcement confirmation");
        if (future)
            p.compactHeadline = localizedText(u"Reset event");
        break;
    }
    if (!future)
        p.compactHeadline = localizedText(u"Awaiting confirmation");
    const QString by = localizedFormat(u"By %@", {when});
    p.detail = future ? by : localizedText(u"Scheduled time has passed");
    // Only the full detail carries the mark, as in "Scheduled time has passed · cached"; the
    // compact detail leaves it out.
    if (!fresh)
        p.detail += localizedText(u" · cached");
    p.compactDetail = future ? by : localizedText(u"Time has passed");
    return p;
}

VelmoraResetWidgetPresentation VelmoraResetWidgetPresentation::credits(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                                                        std::int64_t now)
{
    VelmoraResetWidgetPresentation p;
    if (!snapshot) {
        p.headline = localizedText(u"Waiting for your Mac");
        p.detail = localizedText(u"Reset credits aren’t available yet.");
        p.compactHeadline = localizedText(u"Waiting for Mac");
        p.compactDetail = localizedText(u"No credit data");
        return p;
    }
    static const QString macText = QStringLiteral("Waiting for your Mac");
    using Availability = CodexResetCreditsAvailability;
    const auto m = trimmedNonEmpty(snapshot->message);
    const Availability availability = snapshot->availability;
    // A value here makes VelmoraResetWidgetLines draw the large number; the headline is still
    // written in full for other readers of the presentation.
    p.availableCredits = snapshot->availableCount;
    if (const auto n = snapshot->availableCount) {
        p.headline = *n == 1 ? localizedFormat(u"%@ credit available", {QString::number(*n)})
                             : localizedFormat(u"%@ credits available", {QString::number(*n)});
    } else {
        // Reached only without a count, so even a current snapshot then reads as unavailable.
        switch (availability) {
        case Availability::stale:
            p.headline = localizedText(u"Credits need updating");
            break;
        case Availability::unsupported:
            p.headline = localizedText(u"Credits not supported");
            break;
        case Availability::error:
            p.headline = localizedText(u"Couldn’t load credits");
            break;
        case Availability::current:
        case Availability::unavailable:
            p.headline = localizedText(u"Credits unavailable");
            break;
        }
    }
    const QString age = ageText(snapshot->generatedAtEpochSeconds, now, false);
    // A message takes the place of the age, and only a message may be cut.
    p.detail = m ? localizedText(*m) : age;
    p.detailAllowsTruncation = m.has_value();
    std::optional<QString> compactHeadline;
    // The compact detail is set whether or not a count is known, while the compact headline is
    // held back until the end. A stale snapshot with 2 credits thus keeps its count and adds "Data
    // out of date".
    switch (availability) {
    case Availability::stale:
        compactHeadline = localizedText(u"Update needed");
        p.compactDetail = localizedText(u"Data out of date");
        break;
    case Availability::unsupported:
        compactHeadline = localizedText(u"Not supported");
        p.compactDetail = localizedText(u"Not supported");
        break;
    case Availability::error:
        compactHeadline = localizedText(u"Couldn’t load credits");
        p.compactDetail = localizedText(u"Load failed");
        break;
    case Availability::unavailable:
        compactHeadline = localizedText(u"No credit data");
        p.compactDetail = m && *m == macText ? localizedText(u"Waiting for Mac") : localizedText(u"No credit data");
        break;
    case Availability::current:
        compactHeadline = localizedText(u"No credit data");
        // Any other message leaves the compact detail unset, so the small size falls back to the
        // full detail, which is that message.
        if (!m)
            p.compactDetail = age;
        else if (*m == macText)
            p.compactDetail = localizedText(u"Waiting for Mac");
        break;
    }
    // With a known count, zero included, the state text is dropped so that it cannot replace the
    // number.
    if (!snapshot->availableCount)
        p.compactHeadline = compactHeadline;
    return p;
}

VelmoraResetWidgetPresentation VelmoraResetWidgetPresentation::expiry(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                                                       std::int64_t now, const QTimeZone& timeZone)
{
    VelmoraResetWidgetPresentation p;
    // The provider can be fixed because make has already turned the others away; a direct caller
    // gets the codex summary too.
    const CodexResetCreditExpirySummary summary = expirySummary(snapshot, AgentProvider::codex, double(now));
    p.headline = summary.text;
    const QLocale locale = languageLocale();
    QStringList times;
    // One entry for each credit in the summary's order, so two credits with the same expiry give
    // the same time twice. With no credits the detail is empty and its row is hidden.
    for (const CodexResetCredit& credit : summary.credits) {
        times.append(credit.expiresAtEpochSeconds
                         ? locale_format::dateText(*credit.expiresAtEpochSeconds, u"yMMMdjmm", locale, timeZone)
                         : localizedText(u"Unknown expiry"));
    }
    p.detail = times.join(QStringLiteral(", "));
    return p;
}

} // namespace velmora
