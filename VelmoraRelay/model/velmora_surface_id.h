#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// The identifiers of the surfaces the system can show. Declaration order is the order of all
// cases. `chatTimes` and `sevenDayAllowance` are legacy identifiers without a catalog entry of
// their own; they stand for `activeAgents` and `dailyBudget`.
enum class VelmoraSurfaceID {
    weeklyUsage,
    activeAgents,
    beacon,
    beaconTimes,
    chatTimes,
    paceCompare,
    runway,
    resetProjection,
    orbitBudget,
    rationGrid,
    dailyBudget,
    sevenDayAllowance,
    billingHeatmap,
    chatRecency,
    resetSignal,
    resetCredits,
    resetCreditExpiry,
    raceToReset,
    workValue,
    resetGuidance,
};

// The stored and transmitted form ("weekly-usage", "7-day-allowance", ...); also the identity of
// a surface in lists.
QString rawValue(VelmoraSurfaceID id);
// Exact, case-sensitive; case names ("weeklyUsage") and any other text give nothing.
std::optional<VelmoraSurfaceID> fromRawValue(std::type_identity<VelmoraSurfaceID>, QStringView text);
// Hash of the raw text.
size_t qHash(VelmoraSurfaceID id, size_t seed = 0) noexcept;

namespace velmora_surface_id {

const QList<VelmoraSurfaceID>& allCases();
std::optional<VelmoraSurfaceID> fromRawValue(QStringView text);

// The identifier of the catalog entry that shows the surface: `chatTimes` gives `activeAgents`,
// `sevenDayAllowance` gives `dailyBudget`, every other identifier itself.
VelmoraSurfaceID catalogIdentifier(VelmoraSurfaceID id);
// Whether the identifier has a catalog entry of its own (all but the two legacy identifiers).
bool hasCatalogEntry(VelmoraSurfaceID id);

// Whether the identifier's own catalog entry can be shown in the phone's Dynamic Island and in its
// Lock Screen Live Activity. Every activity and usage surface can; the reset surfaces and the work
// value cannot (their data is cached, not live), and the legacy identifiers have no entry. These
// are the members of the island's expanded and Live Activity surface lists.
bool supportsDynamicIsland(VelmoraSurfaceID id);
bool supportsLockScreenLiveActivity(VelmoraSurfaceID id);

} // namespace velmora_surface_id

} // namespace velmora
