/*
 * Turns a reset signal or credits snapshot, together with a passed-in time, locale and zone, into
 * the finished texts, colours and links of the two cards. Both content builders choose their badge
 * first and then branch on whether the snapshot holds an announcement or a count; fields that a
 * branch does not reach stay empty. Links found in a snapshot go through parsedResetLink before
 * they are shown, while isOpenableResetLink is the stricter test for opening one. Ages and
 * scheduled times are judged against the `now` argument, so equal inputs give equal cards.
 */
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/reset/codex_reset_signal_feed.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>

namespace velmora {

namespace {

// The colour is taken by value, so the shared palette colour that the caller passes keeps its own
// alpha.
QColor cardOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The capsule is derived from the label's colour, so the two cannot drift apart. Labels are plain
// Latin-1 literals and are not looked up as localized texts.
ResetCardBadge badge(const char* label, const QColor& color)
{
    return {QString::fromLatin1(label), color, cardOpacity(color, 0.12)};
}

const QColor& grey() { return VelmoraPalette::muted(); }

} // namespace

QString resetLinkLabel(const QString& sourceName, const QUrl& url)
{
    return sourceName + QStringLiteral(" · ") + (url.host().isEmpty() ? sourceName : url.host());
}

std::optional<QUrl> parsedResetLink(const QString& text)
{
    // Strict mode makes malformed text invalid, where the tolerant default would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    // Relative text such as "news/today" is a valid URL without a scheme, hence the separate
    // scheme test. Any scheme passes here; the limit to https belongs to isOpenableResetLink.
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QString resetTimestampText(std::int64_t epochSeconds, const QLocale& locale, const QTimeZone& timeZone)
{
    return locale_format::dateText(epochSeconds, u"yMMMdjjmmssz", locale, timeZone);
}

QString resetAnnouncedText(std::int64_t at, std::int64_t reference, const QLocale& locale)
{
    // The largest unit that the difference fills at least once, counted toward zero.
    const std::int64_t delta = at - reference;
    // The size alone picks the unit; the sign stays in `delta` and later picks past or future.
    const std::int64_t magnitude = std::llabs(delta);
    struct Unit {
        std::int64_t seconds;
        UDateRelativeUnit unit;
    };
    // The order from largest to smallest matters, because the search stops at the first unit that
    // fits. A month counts as 30 days and a year as 365, so a difference of 364 days reads as 12
    // months.
    static constexpr Unit units[] = {
        {31'536'000, UDAT_RELATIVE_YEARS}, {2'592'000, UDAT_RELATIVE_MONTHS}, {604'800, UDAT_RELATIVE_WEEKS},
        {86'400, UDAT_RELATIVE_DAYS},      {3'600, UDAT_RELATIVE_HOURS},      {60, UDAT_RELATIVE_MINUTES},
        {1, UDAT_RELATIVE_SECONDS},
    };
    // A difference of 0 fills no unit, not even the second, so the seconds entry is the preset and
    // the text is made from a count of 0.
    Unit chosen = units[6];
    for (const auto& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    // The division is done on integers before the conversion, which drops the remainder: 7,199
    // seconds give 1 hour, not 2.
    const double count = static_cast<double>(magnitude / chosen.seconds);
    // ICU reports failure through this status. If creating the formatter or formatting fails,
    // `relative` stays empty and the prefix is returned alone.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.bcp47Name().toUtf8().constData());
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        formatter.format(count, delta < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, chosen.unit, text, status);
    QString relative;
    if (U_SUCCESS(status))
        relative = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    return QStringLiteral("Global reset announced ") + relative;
}

ResetCardBadge resetSignalBadge(const CodexResetSignalSnapshot& snapshot, std::int64_t now)
{
    // Unavailability is decided before any age is looked at, so a recent fetch time cannot turn it
    // into FRESH or STALE.
    if (snapshot.availability == CodexResetSignalAvailability::unavailable)
        return badge("UNAVAILABLE", grey());
    const std::int64_t age = now - snapshot.fetchedAtEpochSeconds;
    if (snapshot.availability == CodexResetSignalAvailability::fresh && age <= CodexResetSignalSnapshot::kFreshnessSeconds)
        return badge("FRESH", VelmoraSystemColor::green());
    return badge("STALE", VelmoraSystemColor::orange());
}

ResetCardBadge resetCreditsBadge(const CodexResetCreditsSnapshot& snapshot, std::int64_t now)
{
    switch (snapshot.effectiveAvailability(now)) {
    case CodexResetCreditsAvailability::current:
        return badge("CURRENT", VelmoraSystemColor::green());
    case CodexResetCreditsAvailability::stale:
        return badge("STALE", VelmoraSystemColor::orange());
    case CodexResetCreditsAvailability::unavailable:
        return badge("UNAVAILABLE", grey());
    case CodexResetCreditsAvailability::unsupported:
        return badge("UNSUPPORTED", grey());
    case CodexResetCreditsAvailability::error:
        return badge("ERROR", VelmoraSystemColor::red());
    }
    // Reached only by a value that matches none of the cases; it then reads as unavailable.
    return badge("UNAVAILABLE", grey());
}

bool isOpenableResetLink(const QUrl& url, const CodexResetSignalSnapshot& snapshot)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    // A listed host is accepted whatever the path, since the card links to single posts there.
    if (CodexResetSignalFeed::Source::standardLinkHosts().contains(url.host()))
        return true;
    // The feed's own page must match as a whole URL; another page on the same host does not pass
    // through this comparison.
    return url == QUrl(snapshot.sourceURL, QUrl::StrictMode);
}

ResetSignalCardContent resetSignalCardContent(const CodexResetSignalSnapshot& snapshot, std::int64_t now,
                                              const QLocale& locale, const QTimeZone& timeZone)
{
    static const QString cardTitle = localizedText(u"Reset Signal");
    ResetSignalCardContent c;
    c.badge = resetSignalBadge(snapshot, now);
    c.cardTitle = cardTitle;
    // The footer is filled before the early return below, so the link to the feed is there even
    // when no announcement is.
    if (const auto footer = parsedResetLink(snapshot.sourceURL)) {
        c.footerLabel = QStringLiteral("Unofficial feed · account availability may differ");
        c.footerLink = *footer;
    }
    const auto latest = snapshot.latestAnnouncement();
    if (!latest) {
        c.title = localizedText(u"No reset announcement is available");
        // A stored message is the key of its text (the coordinator's waiting signal says
        // "Awaiting reset update"); one that no table holds shows as it stands.
        c.message = snapshot.message ? localizedText(*snapshot.message)
                                     : localizedText(u"The unofficial announcement feed could not be read.");
        return c;
    }
    const auto& a = *latest;
    c.hasAnnouncement = true;
    // A missing type is treated as unknown, which selects the neutral "Reset event" and
    // "announcement" wordings below.
    const auto type = a.resetType.value_or(CodexResetType::unknown);
    // Three cases follow: no scheduled time, a time still ahead, and a time reached. A time equal
    // to `now` counts as reached, so with both at 1000 the card awaits confirmation.
    if (!a.scheduledForEpochSeconds) {
        c.title = QStringLiteral("Latest reset announcement");
        c.subtitle = resetAnnouncedText(a.announcedAtEpochSeconds, now, locale);
    } else if (*a.scheduledForEpochSeconds > now) {
        c.title = localizedText(type == CodexResetType::regular  ? u"Usage reset scheduled"
                                : type == CodexResetType::banked ? u"Banked reset scheduled"
                                                                 : u"Reset event scheduled");
        c.subtitle =
            localizedFormat(u"Expected by %@", {resetTimestampText(*a.scheduledForEpochSeconds, locale, timeZone)});
    } else {
        c.title = localizedText(type == CodexResetType::regular  ? u"Awaiting usage reset confirmation"
                                : type == CodexResetType::banked ? u"Awaiting banked reset confirmation"
                                                                 : u"Awaiting announcement confirmation");
        c.subtitle = localizedText(u"Scheduled time has passed · awaiting confirmation");
    }
    c.announcedAt = resetTimestampText(a.announcedAtEpochSeconds, locale, timeZone);
    c.text = a.text;
    if (type == CodexResetType::banked && a.resetType)
        c.bankedNote = localizedText(u"Adds a banked reset credit; usage changes only when redeemed.");
    // A post link that does not parse leaves label and URL empty together, and the rest of the
    // announcement still shows.
    if (const auto post = parsedResetLink(a.sourceURL)) {
        c.postLinkLabel = resetLinkLabel(snapshot.sourceName, *post);
        c.postLink = *post;
    }
    c.historyLinkLabel = localizedText(u"Latest announcements");
    return c;
}

QList<CodexResetAnnouncement> resetAnnouncementHistory(const CodexResetSignalSnapshot& snapshot)
{
    // Sorting works on a copy, so the snapshot's own order is untouched.
    auto sorted = snapshot.announcements;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.announcedAtEpochSeconds > b.announcedAtEpochSeconds;
    });
    // With fewer than five announcements, mid returns those there are.
    return sorted.mid(0, 5);
}

ResetCreditsCardContent resetCreditsCardContent(const CodexResetCreditsSnapshot& snapshot, std::int64_t now,
                                                const QLocale& locale, const QTimeZone& timeZone)
{
    static const QString cardTitle = localizedText(u"Reset Credits");
    ResetCreditsCardContent c;
    c.badge = resetCreditsBadge(snapshot, now);
    c.cardTitle = cardTitle;
    // A count of 0 is still a count and shows as a number; the title for unavailable credits is
    // for a snapshot that carries no count.
    if (snapshot.availableCount) {
        const auto count = *snapshot.availableCount;
        c.hasCount = true;
        c.count = localizedFormat(u"%lld", {count});
        // Only exactly 1 takes the singular, so 0 reads "personal reset credits available".
        c.countCaption = localizedText(count == 1 ? u"personal reset credit available" : u"personal reset credits available");
        // One pass keeps the smallest expiry. Credits without an expiry are skipped, and a missing
        // credit list is handled like an empty one, so both expiry fields may stay empty.
        std::optional<std::int64_t> earliest;
        for (const auto& credit : snapshot.credits.value_or(QList<CodexResetCredit>{}))
            if (credit.expiresAtEpochSeconds && (!earliest || *credit.expiresAtEpochSeconds < *earliest))
                earliest = credit.expiresAtEpochSeconds;
        if (earliest) {
            c.earliestExpiryCaption = localizedText(u"Earliest expiry");
            c.earliestExpiry = resetTimestampText(*earliest, locale, timeZone);
        }
    } else {
        // Current, stale and unavailable share the last wording; only unsupported and error have
        // their own.
        const auto state = snapshot.effectiveAvailability(now);
        c.unavailableTitle = localizedText(state == CodexResetCreditsAvailability::unsupported ? u"Reset credits are unsupported"
                                           : state == CodexResetCreditsAvailability::error
                                               ? u"Reset credits could not be read"
                                               : u"Reset credits are unavailable");
    }
    c.message = snapshot.message ? localizedText(*snapshot.message)
                                 : localizedText(u"Personal availability from the signed-in Codex account on your Mac.");
    c.sourceLine = localizedFormat(u"%@ · read only", {snapshot.source});
    return c;
}

CodexResetCreditsSnapshot expiryPreviewCredits(std::int64_t now)
{
    CodexResetCreditsSnapshot s;
    // The count equals the number of credits built below, so the sample lists details for all that
    // it reports.
    s.availableCount = 10;
    QList<CodexResetCredit> credits;
    for (int k = 1; k <= 10; ++k) {
        CodexResetCredit credit;
        credit.grantedAtEpochSeconds = now - 86400;
        if (k <= 9)
            credit.expiresAtEpochSeconds = now + 86400 * k;
        credits.append(credit);
    }
    s.credits = credits;
    s.generatedAtEpochSeconds = now;
    s.availability = CodexResetCreditsAvailability::current;
    s.source = QStringLiteral("Preview");
    return s;
}

} // namespace velmora
