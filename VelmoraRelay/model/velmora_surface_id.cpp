/*
 * Holds one table that ties each surface identifier to its text and to its part in live
 * presentations, and answers nearly every question about a surface from it. Conversion to text and
 * the capability checks index the table by enumerator, while parsing searches it by text. Only the
 * mapping of legacy identifiers to their catalog entries is written as code of its own.
 */
#include "VelmoraRelay/model/velmora_surface_id.h"

#include <iterator>

namespace velmora {

namespace {

// How a catalog entry takes part in the phone's live presentations.
enum class LivePresentation { none, live, cached };

struct SurfaceRow {
    VelmoraSurfaceID id;
    const char* text;
    // `none` for the legacy identifiers, which have no entry.
    LivePresentation live;
};

// Row order must match the enum's declaration order, since `row` indexes by enumerator value; a
// swapped pair would give both surfaces the wrong text and capabilities. `allCases` takes its
// order from here too.
constexpr SurfaceRow kSurfaceRows[] = {
    {VelmoraSurfaceID::weeklyUsage, "weekly-usage", LivePresentation::live},
    {VelmoraSurfaceID::activeAgents, "active-agents", LivePresentation::live},
    {VelmoraSurfaceID::beacon, "beacon", LivePresentation::live},
    {VelmoraSurfaceID::beaconTimes, "beacon-times", LivePresentation::live},
    {VelmoraSurfaceID::chatTimes, "chat-times", LivePresentation::none},
    {VelmoraSurfaceID::paceCompare, "pace-compare", LivePresentation::live},
    {VelmoraSurfaceID::runway, "runway", LivePresentation::live},
    {VelmoraSurfaceID::resetProjection, "reset-projection", LivePresentation::live},
    {VelmoraSurfaceID::orbitBudget, "orbit-budget", LivePresentation::live},
    {VelmoraSurfaceID::rationGrid, "ration-grid", LivePresentation::live},
    {VelmoraSurfaceID::dailyBudget, "daily-budget", LivePresentation::live},
    {VelmoraSurfaceID::sevenDayAllowance, "7-day-allowance", LivePresentation::none},
    {VelmoraSurfaceID::billingHeatmap, "billing-heatmap", LivePresentation::live},
    {VelmoraSurfaceID::chatRecency, "chat-recency", LivePresentation::live},
    {VelmoraSurfaceID::resetSignal, "reset-signal", LivePresentation::cached},
    {VelmoraSurfaceID::resetCredits, "reset-credits", LivePresentation::cached},
    {VelmoraSurfaceID::resetCreditExpiry, "reset-credit-expiry", LivePresentation::cached},
    {VelmoraSurfaceID::raceToReset, "race-to-reset", LivePresentation::cached},
    {VelmoraSurfaceID::workValue, "work-value", LivePresentation::cached},
    {VelmoraSurfaceID::resetGuidance, "reset-guidance", LivePresentation::cached},
};

// Stops the build when a row is added or dropped without this count being updated. It compares the
// number of rows, not their order.
static_assert(std::size(kSurfaceRows) == 20);

const SurfaceRow& row(VelmoraSurfaceID id) { return kSurfaceRows[static_cast<int>(id)]; }

} // namespace

QString rawValue(VelmoraSurfaceID id) { return QString::fromLatin1(row(id).text); }

std::optional<VelmoraSurfaceID> fromRawValue(std::type_identity<VelmoraSurfaceID>, QStringView text)
{
    // Legacy texts are matched like the others: "chat-times" gives `chatTimes`, not
    // `activeAgents`. Callers wanting the entry that shows it go on to `catalogIdentifier`.
    for (const auto& r : kSurfaceRows) {
        if (text == QLatin1String(r.text))
            return r.id;
    }
    return std::nullopt;
}

size_t qHash(VelmoraSurfaceID id, size_t seed) noexcept { return ::qHash(rawValue(id), seed); }

namespace velmora_surface_id {

const QList<VelmoraSurfaceID>& allCases()
{
    // Built from the table on first use and then shared, so the returned reference stays valid and
    // a new row appears here without further edits.
    static const QList<VelmoraSurfaceID> cases = [] {
        QList<VelmoraSurfaceID> out;
        for (const auto& r : kSurfaceRows)
            out << r.id;
        return out;
    }();
    return cases;
}

std::optional<VelmoraSurfaceID> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraSurfaceID>{}, text);
}

// The result always has a catalog entry, so applying this twice changes nothing. A further legacy
// identifier needs a case here as well as a `none` row in the table.
VelmoraSurfaceID catalogIdentifier(VelmoraSurfaceID id)
{
    switch (id) {
    case VelmoraSurfaceID::chatTimes: return VelmoraSurfaceID::activeAgents;
    case VelmoraSurfaceID::sevenDayAllowance: return VelmoraSurfaceID::dailyBudget;
    default: return id;
    }
}

// Cached surfaces count as having an entry; only `none` rows do not.
bool hasCatalogEntry(VelmoraSurfaceID id) { return row(id).live != LivePresentation::none; }

// Looks at the identifier as given: `chatTimes` yields false although `activeAgents`, which stands
// in for it, yields true. Map through `catalogIdentifier` first when the displayed entry is meant.
bool supportsDynamicIsland(VelmoraSurfaceID id) { return row(id).live == LivePresentation::live; }

bool supportsLockScreenLiveActivity(VelmoraSurfaceID id) { return row(id).live == LivePresentation::live; }

} // namespace velmora_surface_id

} // namespace velmora
