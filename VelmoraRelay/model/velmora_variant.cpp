#include "VelmoraRelay/model/velmora_variant.h"

#include <iterator>

namespace velmora {

namespace {

struct VariantRow {
    VelmoraVariant variant;
    const char* text;
};

constexpr VariantRow kRows[] = {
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

static_assert(std::size(kRows) == 20);

} // namespace

QString rawValue(VelmoraVariant variant) { return QString::fromLatin1(kRows[static_cast<int>(variant)].text); }

std::optional<VelmoraVariant> fromRawValue(std::type_identity<VelmoraVariant>, QStringView text)
{
    for (const auto& r : kRows) {
        if (text == QLatin1String(r.text))
            return r.variant;
    }
    return std::nullopt;
}

size_t qHash(VelmoraVariant variant, size_t seed) noexcept { return ::qHash(rawValue(variant), seed); }

namespace velmora_variant {

const QList<VelmoraVariant>& allCases()
{
    static const QList<VelmoraVariant> cases = [] {
        QList<VelmoraVariant> out;
        for (const auto& r : kRows)
            out << r.variant;
        return out;
    }();
    return cases;
}

std::optional<VelmoraVariant> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraVariant>{}, text);
}

int index(VelmoraVariant variant) { return static_cast<int>(variant); }

} // namespace velmora_variant

} // namespace velmora
