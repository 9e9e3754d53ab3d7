#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// The presentation variants that surface views and surface descriptors select. Declaration order
// is the order of all cases; a variant's index is its place in that order.
enum class VelmoraVariant {
    dashboard,
    beacon,
    beaconTimes,
    chatTimes,
    paceLanes,
    runwayCurve,
    resetProjection,
    orbitBudget,
    rationGrid,
    dailyBudget,
    dailyBudgetV2,
    billingHeatmap,
    weeklyUsageWidget,
    chatRecencyWidget,
    resetSignalWidget,
    resetCreditExpiryWidget,
    resetCreditsWidget,
    raceToResetWidget,
    workValueWidget,
    resetGuidanceWidget,
};

// The case name ("dailyBudgetV2", ...); it is the JSON form.
QString rawValue(VelmoraVariant variant);
// Exact, case-sensitive; any other text gives nothing.
std::optional<VelmoraVariant> fromRawValue(std::type_identity<VelmoraVariant>, QStringView text);
// Hash of the raw value text.
size_t qHash(VelmoraVariant variant, size_t seed = 0) noexcept;

namespace velmora_variant {

const QList<VelmoraVariant>& allCases();
std::optional<VelmoraVariant> fromRawValue(QStringView text);
// The place in the order of all cases (0 for dashboard, 19 for resetGuidanceWidget).
int index(VelmoraVariant variant);

} // namespace velmora_variant

} // namespace velmora
