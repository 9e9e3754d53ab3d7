/*
 * Chooses the localized wording for usage windows, horizons, quota windows and the age of a
 * snapshot, and tests text for control characters. A window's duration decides its label, with the
 * horizon's label as the fallback. For quotas, the check behind the remaining amount also decides
 * whether credits or a percentage are shown. The functions keep no state and read only their
 * arguments, apart from the locale and translation lookups.
 */
#include "VelmoraRelay/model/codex_usage_labels.h"

#include "VelmoraRelay/model/agent_usage_quota_window.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace codex_usage_window {

QString durationLabel(const CodexUsageWindow& window)
{
    // Tests presence, not value: a stored duration of 0 still goes through the arithmetic below
    // and does not fall back to the horizon.
    if (!window.durationMinutes)
        return codex_usage_horizon::label(window.horizon);
    const std::int64_t minutes = *window.durationMinutes;
    // These exact lengths must be caught before the general rules, which would turn 60 into "1
    // hours" and 1440 into "1 days".
    switch (minutes) {
    case 60: return localizedText(u"1 hour");
    case 300: return localizedText(u"5 hour");
    case 1440: return localizedText(u"Today");
    case 10080: return localizedText(u"7 days");
    default: break;
    }
    // Remainders of truncating division: 0 minutes reads as "0 days", negative lengths keep their sign.
    if (minutes % 1440 == 0)
        return localizedFormat(u"%@ days", {QString::number(minutes / 1440)});
    // Whole days are already handled, so the order picks the largest unit that divides evenly:
    // 2880 gives "2 days", 120 gives "2 hours" and 90 stays "90 min". Testing hours before days
    // would show 2880 as "48 hours".
    if (minutes % 60 != 0)
        return localizedFormat(u"%@ min", {QString::number(minutes)});
    return localizedFormat(u"%@ hours", {QString::number(minutes / 60)});
}

} // namespace codex_usage_window

namespace codex_usage_horizon {

QString label(CodexUsageHorizon horizon)
{
    switch (horizon) {
    case CodexUsageHorizon::focus: return localizedText(u"Current pace");
    case CodexUsageHorizon::fiveHour: return localizedText(u"5 hour");
    case CodexUsageHorizon::today: return localizedText(u"Today");
    case CodexUsageHorizon::week: return localizedText(u"Week");
    case CodexUsageHorizon::month: return localizedText(u"Billing month");
    }
    // Reached only by a value outside the listed horizons; the result is then a null string. With
    // no default label in the switch, compilers that warn about unhandled enumerators can point
    // out a new horizon that lacks a text.
    return {};
}

QString shortLabel(CodexUsageHorizon horizon)
{
    switch (horizon) {
    case CodexUsageHorizon::focus: return localizedText(u"NOW");
    case CodexUsageHorizon::fiveHour: return localizedText(u"5H");
    case CodexUsageHorizon::today: return localizedText(u"DAY");
    case CodexUsageHorizon::week: return localizedText(u"WK");
    case CodexUsageHorizon::month: return localizedText(u"MO");
    }
    // As in label, a value outside the enum yields a null string.
    return {};
}

} // namespace codex_usage_horizon

namespace agent_usage_quota_window {

namespace {

// Each name is looked up through its own literal so that the table tools find every key.
QString knownQuotaName(const QString& label)
{
    // The comparison is exact and case-sensitive, so "weekly limit" would not match "Weekly limit"
    // and would fall through to the end.
    if (label == u"Provider allowance")
        return localizedText(u"Provider allowance");
    if (label == u"Five-hour limit")
        return localizedText(u"Five-hour limit");
    if (label == u"Weekly limit")
        return localizedText(u"Weekly limit");
    if (label == u"Included usage")
        return localizedText(u"Included usage");
    if (label == u"API usage")
        return localizedText(u"API usage");
    if (label == u"On demand spending limit")
        return localizedText(u"On demand spending limit");
    if (label == u"Rolling limit")
        return localizedText(u"Rolling limit");
    if (label == u"Monthly limit")
        return localizedText(u"Monthly limit");
    if (label == u"MCP monthly limit")
        return localizedText(u"MCP monthly limit");
    if (label == u"Free Plan Subscription")
        return localizedText(u"Free Plan Subscription");
    if (label == u"Bonus Pack")
        return localizedText(u"Bonus Pack");
    if (label == u"Top-Up Pack")
        return localizedText(u"Top-Up Pack");
    if (label == u"Pro Plan Monthly Subscription")
        return localizedText(u"Pro Plan Monthly Subscription");
    if (label == u"Pro Plan Annual Subscription")
        return localizedText(u"Pro Plan Annual Subscription");
    if (label == u"Pro Plan Trial Subscription")
        return localizedText(u"Pro Plan Trial Subscription");
    if (label == u"Bonus Quota")
        return localizedText(u"Bonus Quota");
    // An unknown name is shown as it came, untranslated, rather than hidden.
    return label;
}

} // namespace

QString displayLabel(const AgentUsageQuotaWindow& window) { return knownQuotaName(window.label); }

std::optional<double> remainingAmount(const AgentUsageQuotaWindow& window)
{
    // The unit is only required to be present; its content plays no part in the result.
    if (!window.unit || !window.usedAmount || !window.totalAmount)
        return std::nullopt;
    const double used = *window.usedAmount;
    const double total = *window.totalAmount;
    // A total of 0 is refused along with negative and non-finite ones, so a result always belongs
    // to a real allowance.
    if (!std::isfinite(total) || !(total > 0))
        return std::nullopt;
    // Both ends are allowed: with a total of 100, a used amount of 100 gives 0 and a used amount
    // of 0 gives 100. A used amount of 101 gives none rather than a negative remainder.
    if (!std::isfinite(used) || !(used >= 0) || !(used <= total))
        return std::nullopt;
    return total - used;
}

QString usageText(const AgentUsageQuotaWindow& window, const QLocale& numberLocale)
{
    // Tests whether there is a remaining amount, not whether it is above 0, so a used-up quota
    // still shows its credits. Passing this check also guarantees that both amounts dereferenced
    // below are present. Otherwise the stored share is used, so 0.42 reads as "42% used".
    if (!remainingAmount(window))
        return localizedFormat(u"%.0f%% used", {window.usedFraction * 100});
    return localizedFormat(u"%@ / %@ credits used",
                           {locale_format::decimalText(*window.usedAmount, numberLocale, 0, 2),
                            locale_format::decimalText(*window.totalAmount, numberLocale, 0, 2)});
}

QString usageText(const AgentUsageQuotaWindow& window) { return usageText(window, QLocale::system()); }

} // namespace agent_usage_quota_window

namespace codex_usage_snapshot {

QString lastKnownText(const CodexUsageSnapshot& snapshot, std::int64_t now)
{
    return localizedFormat(u"Last known · %@", {relativeAgoText(snapshot.generatedAtEpochSeconds, now)});
}

} // namespace codex_usage_snapshot

bool containsControlCharacters(QStringView text)
{
    // Surrogates are never below U+0020, so code units give the same answer as scalars.
    for (const QChar c : text) {
        // Tab, line feed and carriage return count as control characters here; the space, U+0020,
        // is the first code that does not. Empty text never enters the loop and gives false.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace velmora
