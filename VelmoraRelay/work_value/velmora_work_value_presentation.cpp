/*
 * Works out one provider's weekly estimate and words it. The constructor settles everything in a
 * fixed order: first the plan, then the unused share of the week, then their product, then the two
 * fallback texts, each step using what the earlier ones left in the fields. The functions after it
 * only format those fields, so they give the same answer however often a view asks. Missing or
 * unusable input leaves a field empty instead of failing.
 */
#include "VelmoraRelay/work_value/velmora_work_value_presentation.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

std::int64_t wholeSeconds(const QDateTime& date)
{
    // Rounds toward zero, so 1999 ms becomes 1 and -1500 ms becomes -1; the result is compared
    // with reset times kept in whole seconds.
    return std::int64_t(std::trunc(double(date.toMSecsSinceEpoch()) / 1000.0));
}

} // namespace

VelmoraWorkValuePresentation::VelmoraWorkValuePresentation(const std::optional<CodexUsageSnapshot>& usage,
                                                           AgentProvider provider,
                                                           std::optional<VelmoraWorkValuePlan> storedPlan,
                                                           const QDateTime& date)
{
    isSample = usage && usage->isSample;
    // A stored plan of another provider is passed over, and sample usage then falls back to the
    // sample plan. With real usage the plan stays empty and the user is asked to choose.
    if (storedPlan && velmora_work_value_plan::provider(*storedPlan) == provider)
        plan = storedPlan;
    else if (isSample)
        plan = velmora_work_value_plan::samplePlan(provider);

    const std::int64_t now = wholeSeconds(date);
    if (usage) {
        const auto allowance = codex_usage_snapshot::allowanceWindow(*usage, CodexUsageHorizon::week);
        const auto window = codex_usage_snapshot::window(*usage, CodexUsageHorizon::week);
        if (window)
            resetAt = window->resetAtEpochSeconds;
        // The allowance window wins over the plain weekly window for the used share, while the
        // reset time comes from the plain window alone.
        std::optional<double> used;
        if (allowance)
            used = allowance->usedFraction;
        else if (window)
            used = window->usedFraction;
        // Both ends count: 0 used leaves 1 and 1 used leaves 0. NaN and values outside the range
        // give no share, and so does a reset time equal to now or earlier, because the fraction
        // then belongs to a week that is over. Without a reset time that last test is skipped.
        const bool valid = used && codex_usage_availability::hasUsage(usage->availability) && std::isfinite(*used)
                           && *used >= 0 && *used <= 1 && (!resetAt || now < *resetAt);
        if (valid)
            remainingFraction = 1 - *used;
        isStale = usage->effectiveAvailability(now) == CodexUsageAvailability::stale;
        observedAt = usage->generatedAtEpochSeconds;
    }
    // With a weekly value of 480 and 0.75 used, the share is 0.25 and the estimate 120.
    if (plan && remainingFraction)
        estimate = velmora_work_value_plan::weeklyValueUSD(*plan, date) * *remainingFraction;

    // These texts are filled in even when there is an estimate, so readers must test `estimate`
    // before showing them.
    if (!plan) {
        headline = localizedText(u"Choose a plan");
        detail = localizedText(u"Tap Work Value in Overview to choose your plan.");
    } else {
        headline = localizedText(u"Waiting for usage");
        // Codex that answers but wants a sign-in is connected already: it says what it needs.
        if (provider == AgentProvider::codex && usage && codex_usage_snapshot::needsSignIn(*usage))
            detail = codex_usage_snapshot::signInRequiredText();
        else
            detail = localizedFormat(u"Connect %@ on your Mac to see its weekly allowance.",
                                     {agent_provider::displayName(provider)});
    }
}

QString VelmoraWorkValuePresentation::allowancePercentText() const
{
    const double percent = remainingFraction ? std::round(*remainingFraction * 100) : 0;
    return QString::number(std::int64_t(percent));
}

QString VelmoraWorkValuePresentation::usdText(double amount, bool showsCents)
{
    static const QLocale usLocale(QLocale::English, QLocale::UnitedStates);
    const int digits = showsCents ? 2 : 0;
    // The sign is dropped here and put back below; -0.4 without cents reads "0", matches the text
    // of zero and becomes "$0", while with cents it becomes "-$0.40".
    const QString number = locale_format::decimalText(std::fabs(amount), usLocale, digits, digits);
    // A negative amount that rounds to zero is written without a sign.
    const bool negative = amount < 0 && number != locale_format::decimalText(0, usLocale, digits, digits);
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + number;
}

namespace velmora_work_value_view {

QString accessibilityLabel(const VelmoraWorkValuePresentation& p)
{
    if (!p.estimate || !p.plan)
        return localizedFormat(u"Work Value, %@. %@", {p.headline, p.detail});
    // Each piece ends in a space, so the optional sentences can be left out without upsetting the
    // joins.
    QString label = localizedFormat(u"Work Value, approximately %@ USD API equivalent remaining, ",
                                    {VelmoraWorkValuePresentation::usdText(*p.estimate, false)});
    label += localizedFormat(u"%@ percent of %@ weekly allowance. ",
                             {p.allowancePercentText(), velmora_work_value_plan::title(*p.plan)});
    if (p.isStale)
        label += localizedText(u"Last known usage. ");
    if (p.isSample)
        label += localizedText(u"Example. ");
    label += localizedText(u"Fixed benchmark estimate; actual API value varies by workload.");
    return label;
}

QString rateText(VelmoraWorkValuePlan plan, const QDateTime& date)
{
    return QStringLiteral("1% ≈ ") + VelmoraWorkValuePresentation::usdText(
                                          velmora_work_value_plan::weeklyValueUSD(plan, date) / 100, true)
           + QStringLiteral(" USD");
}

} // namespace velmora_work_value_view

} // namespace velmora
