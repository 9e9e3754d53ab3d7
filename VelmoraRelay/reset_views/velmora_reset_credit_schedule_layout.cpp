/*
 * Fits the expiry schedule into a given space and words its rows, hero and status line. The layout
 * works from the outside in: header and status line are taken off the height, then the hero or
 * next-expiry line, and what remains decides how many rows are visible. It needs the number of
 * status lines as input, so those must be known before the layout is asked for.
 */
#include "VelmoraRelay/reset_views/velmora_reset_credit_schedule_layout.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QDateTime>

#include <cmath>

namespace velmora {

// Example for a small widget of 160 by 150 with 8 rows and no status line: it is compact, the body
// is 150 - 14 - 6 = 130, and the next-expiry line leaves 108 for the list. Five rows of 21 fit,
// one gives way to the "+n more" line, and 4 are visible.
ResetCreditScheduleLayout layoutResetCreditSchedule(double width, double height, qsizetype rowCount,
                                                    qsizetype statusLineCount, VelmoraHomeWidgetSize size)
{
    ResetCreditScheduleLayout l;
    l.isWide = width > 1.5 * height;
    l.isCompact = height < 200;
    l.spacing = l.isCompact ? 6 : 12;
    l.headerHeight = size == VelmoraHomeWidgetSize::small || size == VelmoraHomeWidgetSize::medium ? 14 : 16;
    double body = height - l.headerHeight - l.spacing;
    // A status area costs one spacing, 14 per line and 2 between lines; a single line in a compact
    // layout takes 6 + 14 = 20 from the body.
    if (statusLineCount > 0)
        body -= l.spacing + 14.0 * statusLineCount + 2.0 * (statusLineCount - 1);
    l.bodyHeight = std::max(body, 0.0);
    l.rowHeight = l.isCompact ? 21 : 44;
    // The next-expiry line appears only if two list rows, or the single one there is, still fit
    // beneath its 16 points and the spacing.
    l.showsNextExpiryLine = l.isCompact && !l.isWide && rowCount > 0
                            && l.rowHeight * std::min<qsizetype>(rowCount, 2) <= l.bodyHeight - 16 - l.spacing;
    const bool regular = !l.isWide && !l.isCompact;
    l.heroHeight = regular ? 100 : (l.showsNextExpiryLine ? 16 : 0);
    const bool compactList = l.isCompact && !l.isWide;
    // Outside the compact list one row is kept out of the list; the maximum holds an empty
    // schedule at 0 instead of -1.
    l.listRowCount = compactList ? rowCount : std::max<qsizetype>(rowCount - 1, 0);

    double listHeight = l.bodyHeight;
    if (compactList && l.showsNextExpiryLine)
        listHeight = l.bodyHeight - 16 - l.spacing;
    else if (regular)
        listHeight = l.bodyHeight - 100 - (l.listRowCount > 0 ? 12 : 0);
    listHeight = std::max(listHeight, 0.0);
    auto fitting = static_cast<qsizetype>(std::floor(listHeight / l.rowHeight));
    if (fitting < l.listRowCount)
        fitting -= 1; // room for the "+n more" line
    // The step above can turn 0 fitting rows into -1, and a tall body can fit more rows than
    // exist; the clamp handles both.
    l.visibleRowCount = std::clamp<qsizetype>(fitting, 0, l.listRowCount);
    return l;
}

QString relativeExpiryText(const std::optional<std::int64_t>& expiry, std::int64_t now, const QTimeZone& timeZone)
{
    if (!expiry)
        return localizedText(u"Unknown");
    // Calendar dates are compared, not spans of 24 hours: at 23:00 an expiry at 01:00 is
    // "Tomorrow", though two hours away. The zone therefore affects the result.
    const QDate today = QDateTime::fromSecsSinceEpoch(now, timeZone).date();
    const QDate day = QDateTime::fromSecsSinceEpoch(*expiry, timeZone).date();
    const qint64 days = today.daysTo(day);
    if (days == 0)
        return localizedText(u"Today");
    if (days == 1)
        return localizedText(u"Tomorrow");
    return localizedFormat(u"In %@ days", {QString::number(days)});
}

QStringList resetCreditScheduleStatusLines(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                           const CodexResetCreditExpirySummary& summary, AgentProvider provider,
                                           std::int64_t now, bool compact)
{
    // The summary's state is recognised by its localized text, so the keys compared here must stay
    // identical to the ones that text was made from, or the branch no longer matches.
    const QString& text = summary.text;
    if (text == localizedText(u"Earliest expiry first"))
        return {};
    if (!compact)
        return {text};
    if (provider != AgentProvider::codex)
        return {localizedFormat(u"%@ unavailable", {agent_provider::displayName(provider)})};
    if (text == localizedText(u"Out of date · last reported credits"))
        return {localizedText(u"Data out of date")};
    if (text == localizedText(u"Expiry schedule not supported"))
        return {localizedText(u"Not supported")};
    if (text == localizedText(u"Expiry schedule unavailable"))
        return {localizedText(u"Expiry unavailable")};
    if (snapshot && snapshot->availableCount && *snapshot->availableCount > 0 && snapshot->credits) {
        // An expiry equal to `now` already counts as expired. This line takes precedence over the
        // one about missing dates.
        qsizetype expired = 0;
        for (const auto& credit : *snapshot->credits)
            expired += credit.expiresAtEpochSeconds && *credit.expiresAtEpochSeconds <= now ? 1 : 0;
        if (expired > 0)
            return {localizedFormat(u"%@ expired · refresh", {QString::number(expired)})};
    }
    if (summary.undetailedCount == 0)
        return {text};
    return {localizedFormat(u"%@ missing dates", {QString::number(summary.undetailedCount)})};
}

ResetCreditRowTexts resetCreditRowTexts(const CodexResetCredit& credit, const QLocale& locale,
                                        const QTimeZone& timeZone)
{
    if (!credit.expiresAtEpochSeconds)
        return {localizedText(u"Unknown expiry"), {}};
    const auto at = *credit.expiresAtEpochSeconds;
    return {locale_format::dateText(at, u"MMMd", locale, timeZone), locale_format::dateText(at, u"jmm", locale, timeZone)};
}

ResetCreditHeroTexts resetCreditHeroTexts(const CodexResetCredit& credit, std::int64_t now, const QLocale& locale,
                                          const QTimeZone& timeZone)
{
    ResetCreditHeroTexts texts;
    // Set even without an expiry, where it reads "Unknown" while date and time stay empty.
    texts.relative = relativeExpiryText(credit.expiresAtEpochSeconds, now, timeZone);
    if (credit.expiresAtEpochSeconds) {
        const auto at = *credit.expiresAtEpochSeconds;
        texts.date = locale_format::dateText(at, u"yMMMd", locale, timeZone);
        texts.time = locale_format::dateText(at, u"jmm", locale, timeZone);
    }
    return texts;
}

} // namespace velmora
