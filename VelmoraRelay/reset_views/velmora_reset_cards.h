#pragma once

// The two cards of the reset utility, the reset signal card (the latest public reset
// announcement, with the page of the latest announcements) and the reset credits card, and the
// sample data that the reset catalog preview draws: pure functions from a snapshot and the drawing
// time to every text and colour the cards show.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/reset/codex_reset_sample.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace velmora {

// Year, abbreviated month, day, two-digit hour (with the locale's AM/PM where it uses one),
// minute, second and the short zone name.
QString resetTimestampText(std::int64_t epochSeconds, const QLocale& locale, const QTimeZone& timeZone);
// "Global reset announced " followed by the relative time of `at` against `reference` with full
// unit names ("2 hours ago", "in 3 days").
QString resetAnnouncedText(std::int64_t at, std::int64_t reference, const QLocale& locale);

struct ResetCardBadge {
    QString label;
    QColor color;
    // The capsule behind the label: the colour at 12 %.
    QColor fill;

    bool operator==(const ResetCardBadge&) const = default;
};

// FRESH while a fresh snapshot is at most 600 s old (a negative age included), STALE after that or
// when stored stale, UNAVAILABLE when the feed could not be read.
ResetCardBadge resetSignalBadge(const CodexResetSignalSnapshot& snapshot, std::int64_t now);
// The effective availability of the credits at `now` as a badge.
ResetCardBadge resetCreditsBadge(const CodexResetCreditsSnapshot& snapshot, std::int64_t now);

// A link text that parses as a URL with a scheme; none otherwise.
std::optional<QUrl> parsedResetLink(const QString& text);
// "Source · host" of a link, the source name again for a link without host.
QString resetLinkLabel(const QString& sourceName, const QUrl& url);

// A link the card may open in the browser: https, and either a post on one of the hosts the feed
// accepts or the feed's own page.
bool isOpenableResetLink(const QUrl& url, const CodexResetSignalSnapshot& snapshot);

struct ResetSignalCardContent {
    ResetCardBadge badge;
    QString cardTitle;
    bool hasAnnouncement = false;
    // Without an announcement: the headline and the message.
    // With one: the title, the cyan subtitle, the announced time, the text and the banked note.
    QString title;
    QString subtitle;
    QString announcedAt;
    QString text;
    QString bankedNote; // empty unless the reset is banked
    QString message;
    // The post link ("Source · host") when the announcement's link parses; empty otherwise.
    QString postLinkLabel;
    QUrl postLink;
    QString historyLinkLabel;
    // The footer link to the feed when the snapshot's source URL parses; empty otherwise.
    QString footerLabel;
    QUrl footerLink;
};

ResetSignalCardContent resetSignalCardContent(const CodexResetSignalSnapshot& snapshot, std::int64_t now,
                                              const QLocale& locale, const QTimeZone& timeZone);

// The history page: the five newest announcements, equal times in list order.
QList<CodexResetAnnouncement> resetAnnouncementHistory(const CodexResetSignalSnapshot& snapshot);

struct ResetCreditsCardContent {
    ResetCardBadge badge;
    QString cardTitle;
    bool hasCount = false;
    QString count;
    QString countCaption;
    // Empty when no listed credit has an expiry.
    QString earliestExpiryCaption;
    QString earliestExpiry;
    // Without a count.
    QString unavailableTitle;
    QString message;
    QString sourceLine;
};

ResetCreditsCardContent resetCreditsCardContent(const CodexResetCreditsSnapshot& snapshot, std::int64_t now,
                                                const QLocale& locale, const QTimeZone& timeZone);

// Ten credits granted a day before `now`: nine expiring 1 to 9 days after it, the tenth without
// expiry.
CodexResetCreditsSnapshot expiryPreviewCredits(std::int64_t now);

} // namespace velmora
