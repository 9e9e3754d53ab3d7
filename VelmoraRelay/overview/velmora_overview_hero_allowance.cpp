/*
 * Decides which usage metrics the hero band displays for a stored selection. resolve first
 * collects what is on offer, from the snapshot's windows if they can be read and from the provider
 * otherwise, and then narrows that set by the selection. The conversions between selection and
 * text share one table, and the hash functions let both enums serve as keys in Qt's hashed
 * containers, as the offered set needs.
 */
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"

#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

namespace velmora {

namespace {

// rawValue, fromRawValue, allCases and the hash of the selection all draw on this table, so a new
// selection needs a row here as well as a case in title and in resolve.
constexpr RawValueRow<VelmoraOverviewHeroAllowance> kRows[] = {
    {VelmoraOverviewHeroAllowance::weekly, "weekly"},
    {VelmoraOverviewHeroAllowance::fiveHour, "fiveHour"},
    {VelmoraOverviewHeroAllowance::both, "both"},
};

using Metric = VelmoraOverviewHeroAllowanceMetric;

// What a provider can show when its usage tells nothing.
QSet<Metric> providerMetrics(AgentProvider provider)
{
    // A provider that is not listed offers nothing, which leaves the displayed list empty for any
    // selection.
    switch (provider) {
    case AgentProvider::codex:
    case AgentProvider::claude:
    case AgentProvider::glm:
    case AgentProvider::opencode:
        return {Metric::weekly, Metric::fiveHour};
    case AgentProvider::grok:
        return {Metric::weekly};
    default:
        return {};
    }
}

} // namespace

QString rawValue(VelmoraOverviewHeroAllowance allowance) { return rawValueIn(kRows, allowance); }

std::optional<VelmoraOverviewHeroAllowance> fromRawValue(std::type_identity<VelmoraOverviewHeroAllowance>,
                                                         QStringView text)
{
    return valueForRawIn(kRows, text);
}

size_t qHash(VelmoraOverviewHeroAllowance allowance, size_t seed) noexcept { return ::qHash(rawValue(allowance), seed); }

size_t qHash(VelmoraOverviewHeroAllowanceMetric metric, size_t seed) noexcept
{
    // The :: is needed: the overloads in this namespace hide Qt's global ones, and a plain int
    // brings in no other namespace to search.
    return ::qHash(static_cast<int>(metric), seed);
}

namespace velmora_overview_hero_allowance {

const QList<VelmoraOverviewHeroAllowance>& allCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<VelmoraOverviewHeroAllowance> cases = allCasesIn(kRows);
    return cases;
}

QString title(VelmoraOverviewHeroAllowance allowance)
{
    switch (allowance) {
    case VelmoraOverviewHeroAllowance::weekly:
        return localizedText(u"Weekly");
    case VelmoraOverviewHeroAllowance::fiveHour:
        return localizedText(u"5 hour");
    case VelmoraOverviewHeroAllowance::both:
        return localizedText(u"All available");
    }
    return {};
}

} // namespace velmora_overview_hero_allowance

VelmoraOverviewHeroAllowanceResolution
VelmoraOverviewHeroAllowanceResolution::resolve(VelmoraOverviewHeroAllowance selection, AgentProvider provider,
                                                const std::optional<CodexUsageSnapshot>& usage,
                                                std::optional<CodexUsageAvailability> availability)
{
    VelmoraOverviewHeroAllowanceResolution resolution;
    // Both the snapshot and its availability must be present. A snapshot marked as anything but
    // current or stale is ignored here, even if it holds windows.
    const bool readable = usage && availability
                          && (*availability == CodexUsageAvailability::current
                              || *availability == CodexUsageAvailability::stale);
    if (readable) {
        // Windows with another horizon are skipped. Both window lists feed the same set, so a
        // horizon found in each counts once.
        const auto offer = [&](CodexUsageHorizon horizon) {
            if (horizon == CodexUsageHorizon::week)
                resolution.offeredMetrics.insert(Metric::weekly);
            else if (horizon == CodexUsageHorizon::fiveHour)
                resolution.offeredMetrics.insert(Metric::fiveHour);
        };
        // A readable snapshot without a weekly or five-hour window leaves the set empty; the
        // provider's defaults are not consulted then.
        for (const auto& window : usage->windows)
            offer(window.horizon);
        for (const auto& window : usage->allowanceWindows)
            offer(window.horizon);
    } else {
        resolution.offeredMetrics = providerMetrics(provider);
    }
    const auto& offered = resolution.offeredMetrics;
    // Gives one metric at most. For the fiveHour selection with only weekly on offer the result is
    // weekly; with nothing on offer it is empty.
    const auto first = [&](Metric a, Metric b) -> QList<Metric> {
        if (offered.contains(a))
            return {a};
        if (offered.contains(b))
            return {b};
        return {};
    };
    switch (selection) {
    case VelmoraOverviewHeroAllowance::weekly:
        resolution.displayedMetrics = first(Metric::weekly, Metric::fiveHour);
        break;
    case VelmoraOverviewHeroAllowance::fiveHour:
        resolution.displayedMetrics = first(Metric::fiveHour, Metric::weekly);
        break;
    case VelmoraOverviewHeroAllowance::both:
        // The set has no order of its own, so this list fixes the display order.
        for (Metric m : {Metric::fiveHour, Metric::weekly}) {
            if (offered.contains(m))
                resolution.displayedMetrics.push_back(m);
        }
        break;
    }
    return resolution;
}

} // namespace velmora
