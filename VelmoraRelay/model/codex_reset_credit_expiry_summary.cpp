/*
 * Chooses the credits and the one summary line that the expiry schedule shows for a snapshot. It
 * first settles the cases that have only a text, then filters and sorts the rows, and finally
 * picks the line by precedence: stale, nothing available, expired rows, rows missing, plain order.
 * The order of those checks decides which message wins when several conditions hold.
 */
#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/reset_time.h"

#include <algorithm>

namespace velmora {

namespace {

CodexResetCreditExpirySummary textOnly(QString text) { return {{}, std::move(text), 0}; }

QString countText(std::int64_t value) { return QString::number(value); }

} // namespace

CodexResetCreditExpirySummary expirySummary(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                            AgentProvider provider, double nowSeconds)
{
    if (provider != AgentProvider::codex)
        return textOnly(localizedFormat(u"Not available for %@", {agent_provider::displayName(provider)}));
    if (!snapshot)
        return textOnly(localizedText(u"Waiting for your Mac"));

    const std::int64_t now = reset_time::wholeSeconds(nowSeconds);
    const CodexResetCreditsAvailability effective = snapshot->effectiveAvailability(now);
    const bool readable = effective == CodexResetCreditsAvailability::current
        || effective == CodexResetCreditsAvailability::stale;
    if (!readable || !snapshot->availableCount) {
        return textOnly(effective == CodexResetCreditsAvailability::unsupported
                            ? localizedText(u"Expiry schedule not supported")
                            : localizedText(u"Expiry schedule unavailable"));
    }
    const std::int64_t available = *snapshot->availableCount;

    // Unset rows count as no rows, so the whole available count becomes undetailed.
    const QList<CodexResetCredit> rows = snapshot->credits.value_or(QList<CodexResetCredit>{});
    QList<CodexResetCredit> listed;
    for (const auto& credit : rows) {
        // Credits without an expiry stay listed. The comparison takes the moment with its
        // fraction, not the whole seconds used for the availability.
        if (!credit.expiresAtEpochSeconds || reset_time::isAfter(*credit.expiresAtEpochSeconds, nowSeconds))
            listed << credit;
    }
    // Stable, so rows equal in expiry and grant time keep their listed order.
    std::stable_sort(listed.begin(), listed.end(), [](const CodexResetCredit& a, const CodexResetCredit& b) {
        // A missing expiry compares as the largest 64-bit value, which puts those credits last.
        if (a.effectiveExpiryEpochSeconds() != b.effectiveExpiryEpochSeconds())
            return a.effectiveExpiryEpochSeconds() < b.effectiveExpiryEpochSeconds();
        return a.grantedAtEpochSeconds < b.grantedAtEpochSeconds;
    });
    const std::int64_t expired = rows.size() - listed.size();
    // Measured against all rows, expired ones included: 5 available with 3 rows leaves 2, and 2
    // available with 3 rows is held at 0.
    const std::int64_t undetailed = std::max<std::int64_t>(saturatingSub(available, rows.size()), 0);

    if (effective == CodexResetCreditsAvailability::stale) {
        return {available != 0 ? listed : QList<CodexResetCredit>{},
                localizedText(u"Out of date · last reported credits"), undetailed};
    }
    if (available == 0)
        return textOnly(localizedText(u"No available credits"));
    // Takes the line ahead of missing details, but the undetailed count is still returned.
    if (expired >= 1)
        return {listed, localizedFormat(u"%@ expired since update · refresh in app", {countText(expired)}), undetailed};
    if (undetailed == 1)
        return {listed, localizedFormat(u"%@ credit has no expiry details", {countText(undetailed)}), undetailed};
    if (undetailed >= 2)
        return {listed, localizedFormat(u"%@ credits have no expiry details", {countText(undetailed)}), undetailed};
    return {listed, localizedText(u"Earliest expiry first"), undetailed};
}

} // namespace velmora
