#pragma once

// Which usage allowance the overview's hero band shows, and which of them a provider can show.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

enum class VelmoraOverviewHeroAllowance { weekly, fiveHour, both };

QString rawValue(VelmoraOverviewHeroAllowance allowance);
// Exactly "weekly", "fiveHour" or "both".
std::optional<VelmoraOverviewHeroAllowance> fromRawValue(std::type_identity<VelmoraOverviewHeroAllowance>,
                                                         QStringView text);
size_t qHash(VelmoraOverviewHeroAllowance allowance, size_t seed = 0) noexcept;

namespace velmora_overview_hero_allowance {
const QList<VelmoraOverviewHeroAllowance>& allCases();
// "Weekly", "5 hour", "All available", in the chosen language.
QString title(VelmoraOverviewHeroAllowance allowance);
} // namespace velmora_overview_hero_allowance

// The week and five-hour horizons of the usage records.
enum class VelmoraOverviewHeroAllowanceMetric { weekly, fiveHour };

size_t qHash(VelmoraOverviewHeroAllowanceMetric metric, size_t seed = 0) noexcept;

struct VelmoraOverviewHeroAllowanceResolution {
    // What the band shows, in display order; empty when it has nothing to show.
    QList<VelmoraOverviewHeroAllowanceMetric> displayedMetrics;
    // What exists for this provider and usage.
    QSet<VelmoraOverviewHeroAllowanceMetric> offeredMetrics;

    // A current or stale snapshot offers the horizons its windows hold; otherwise the provider
    // decides. A single choice falls back to the other metric, weekly first; `both` shows five-hour
    // then weekly, each when offered.
    static VelmoraOverviewHeroAllowanceResolution resolve(VelmoraOverviewHeroAllowance selection, AgentProvider provider,
                                                          const std::optional<CodexUsageSnapshot>& usage,
                                                          std::optional<CodexUsageAvailability> availability);

    bool operator==(const VelmoraOverviewHeroAllowanceResolution&) const = default;
};

} // namespace velmora
