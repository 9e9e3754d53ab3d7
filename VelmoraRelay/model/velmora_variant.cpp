/*
 * Gives each variant its raw text, parses that text back, and supplies a hash, the case list and a
 * numeric index. Text, parsing and case list come from one row table, while the index comes from
 * the enum itself, so rows and enum have to be kept in step by hand.
 */
#include "VelmoraRelay/model/velmora_variant.h"

#include "VelmoraRelay/platform/raw_value_table.h"

#include <iterator>

namespace velmora {

namespace {

constexpr RawValueRow<VelmoraVariant> kVariantRows[] = {
    {VelmoraVariant::dashboard, "dashboard"},
    {VelmoraVariant::beacon, "beacon"},
    {VelmoraVariant::beaconTimes, "beaconTimes"},
    {VelmoraVariant::chatTimes, "chatTimes"},
    {VelmoraVariant::paceLanes, "paceLanes"},
    {VelmoraVariant::runwayCurve, "runwayCurve"},
    {VelmoraVariant::resetProjection, "resetProjection"},
    {VelmoraVariant::orbitBudget, "orbitBudget"},
    {VelmoraVariant::rationGrid, "rationGrid"},
    {VelmoraVariant::dailyBudget, "dailyBudget"},
    {VelmoraVariant::dailyBudgetV2, "dailyBudgetV2"},
    {VelmoraVariant::billingHeatmap, "billingHeatmap"},
    {VelmoraVariant::weeklyUsageWidget, "weeklyUsageWidget"},
    {VelmoraVariant::chatRecencyWidget, "chatRecencyWidget"},
    {VelmoraVariant::resetSignalWidget, "resetSignalWidget"},
    {VelmoraVariant::resetCreditExpiryWidget, "resetCreditExpiryWidget"},
    {VelmoraVariant::resetCreditsWidget, "resetCreditsWidget"},
    {VelmoraVariant::raceToResetWidget, "raceToResetWidget"},
    {VelmoraVariant::workValueWidget, "workValueWidget"},
    {VelmoraVariant::resetGuidanceWidget, "resetGuidanceWidget"},
};

// Raise this number with each row added. It catches a dropped or extra row, not a wrong order.
static_assert(std::size(kVariantRows) == 20);

} // namespace

QString rawValue(VelmoraVariant variant) { return rawValueIn(kVariantRows, variant); }

std::optional<VelmoraVariant> fromRawValue(std::type_identity<VelmoraVariant>, QStringView text)
{
    return valueForRawIn(kVariantRows, text);
}

size_t qHash(VelmoraVariant variant, size_t seed) noexcept { return ::qHash(rawValue(variant), seed); }

namespace velmora_variant {

const QList<VelmoraVariant>& allCases()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QList<VelmoraVariant> cases = allCasesIn(kVariantRows);
    return cases;
}

std::optional<VelmoraVariant> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraVariant>{}, text);
}

// Relies on the enumerators having no explicit values. It equals a row's place only while table
// and enum share one order: dailyBudget is 9 in both.
int index(VelmoraVariant variant) { return static_cast<int>(variant); }

} // namespace velmora_variant

} // namespace velmora
