/*
 * Turns catalog surfaces into the widget records that the bundle registers. A definition supplies
 * only a surface id; make() derives kind, texts, variant and families from it, with chatTimes and
 * sevenDayAllowance overriding the catalog's kind and variant. The bundle functions work from one
 * fixed list of definitions and resolve the records again on each call, so only ids and names are
 * kept between calls.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_definitions.h"

#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <iterator>

namespace velmora {

namespace {

// Indexed by the enum's integer value, so the order must match VelmoraMacWidgetFamily: systemLarge
// has the value 2 and picks the third name. A family added to the enum needs its name here at the
// same position, otherwise rawValue() reads past the end.
constexpr const char* kFamilyNames[] = {"systemSmall", "systemMedium", "systemLarge", "systemExtraLarge"};

} // namespace

QString rawValue(VelmoraMacWidgetFamily family) { return QString::fromLatin1(kFamilyNames[int(family)]); }

// The unnamed first parameter carries only a type: it selects this overload, since C++ cannot
// overload on the return type. The match is exact and case-sensitive, so "systemsmall" and an
// empty text give no family.
std::optional<VelmoraMacWidgetFamily> fromRawValue(std::type_identity<VelmoraMacWidgetFamily>, QStringView text)
{
    for (int i = 0; i < int(std::size(kFamilyNames)); ++i) {
        if (text == QLatin1String(kFamilyNames[i]))
            return VelmoraMacWidgetFamily(i);
    }
    return std::nullopt;
}

QString macWidgetKind(VelmoraSurfaceID surface)
{
    // These two cases must be settled before the catalog is asked, because their fixed kinds take
    // precedence over whatever kind the catalog holds for the surface.
    switch (surface) {
    case VelmoraSurfaceID::chatTimes:
        return QStringLiteral("VelmoraHomeChatTimes");
    case VelmoraSurfaceID::sevenDayAllowance:
        return QStringLiteral("VelmoraUsageDailyBudgetV2");
    default:
        break;
    }
    const std::optional<VelmoraSurfaceDescriptor> descriptor = velmora_surface_catalog::descriptor(surface);
    return descriptor ? descriptor->widgetKind : QString();
}

std::optional<VelmoraVariant> macWidgetVariant(VelmoraSurfaceID surface)
{
    switch (surface) {
    case VelmoraSurfaceID::chatTimes:
        return VelmoraVariant::chatTimes;
    case VelmoraSurfaceID::sevenDayAllowance:
        return VelmoraVariant::dailyBudgetV2;
    default:
        break;
    }
    // The result is empty when the catalog does not know the surface; make() then falls back to
    // dashboard.
    if (const std::optional<VelmoraSurfaceDescriptor> descriptor = velmora_surface_catalog::descriptor(surface))
        return descriptor->legacyVariant;
    return std::nullopt;
}

VelmoraMacHomeWidget VelmoraMacHomeWidget::make(const VelmoraMacWidgetDefinition& definition)
{
    VelmoraMacHomeWidget widget;
    widget.definition = definition;
    widget.kind = macWidgetKind(definition.surfaceID);
    // The legacy chat times widget keeps its own gallery texts, as they stand.
    if (definition.surfaceID == VelmoraSurfaceID::chatTimes) {
        widget.displayName = QStringLiteral("Agent Chat Times");
        widget.description = QStringLiteral("Legacy Chat Times configuration, now rendered by Recent Tasks.");
    } else if (const auto descriptor = velmora_surface_catalog::descriptor(definition.surfaceID)) {
        // A surface without a descriptor leaves both texts empty; the widget is still returned.
        widget.displayName = descriptor->widgetTitle;
        widget.description = descriptor->widgetDescription;
    }
    // Every surface of the bundle has a legacy variant in the catalog; the bundle's own test holds
    // the catalog to that.
    widget.variant = macWidgetVariant(definition.surfaceID).value_or(VelmoraVariant::dashboard);
    // The order matters beyond this record: the extension object lists the host's sizes in the
    // same sequence.
    widget.supportedFamilies = {VelmoraMacWidgetFamily::systemSmall, VelmoraMacWidgetFamily::systemMedium,
                                VelmoraMacWidgetFamily::systemLarge, VelmoraMacWidgetFamily::systemExtraLarge};
    return widget;
}

namespace velmora_mac_widget_bundle {

const QList<VelmoraMacWidgetDefinition>& definitions()
{
    // Built once, on the first call, so returning a reference is fine for the life of the program.
    // It can outlast a change of language because it holds no display texts; those are resolved in
    // make().
    static const QList<VelmoraMacWidgetDefinition> list{
        {VelmoraSurfaceID::weeklyUsage, "WeeklyUsageDefinition"},
        {VelmoraSurfaceID::activeAgents, "DashboardDefinition"},
        {VelmoraSurfaceID::beacon, "BeaconDefinition"},
        {VelmoraSurfaceID::beaconTimes, "BeaconTimesDefinition"},
        {VelmoraSurfaceID::chatTimes, "ChatTimesDefinition"},
        {VelmoraSurfaceID::paceCompare, "PaceLanesDefinition"},
        {VelmoraSurfaceID::runway, "RunwayCurveDefinition"},
        {VelmoraSurfaceID::resetProjection, "ResetProjectionDefinition"},
        {VelmoraSurfaceID::orbitBudget, "OrbitBudgetDefinition"},
        {VelmoraSurfaceID::rationGrid, "RationGridDefinition"},
        {VelmoraSurfaceID::dailyBudget, "DailyBudgetDefinition"},
        {VelmoraSurfaceID::billingHeatmap, "BillingHeatmapDefinition"},
        {VelmoraSurfaceID::chatRecency, "ChatRecencyDefinition"},
    };
    return list;
}

QList<VelmoraMacHomeWidget> widgets()
{
    QList<VelmoraMacHomeWidget> list;
    for (const VelmoraMacWidgetDefinition& definition : definitions())
        list.append(VelmoraMacHomeWidget::make(definition));
    return list;
}

std::optional<VelmoraMacHomeWidget> widget(QStringView kind)
{
    for (const VelmoraMacWidgetDefinition& definition : definitions()) {
        // The kind is computed the same way as in make(), so a kind reported by widgets() leads
        // back to its definition. The first match in bundle order wins.
        if (macWidgetKind(definition.surfaceID) == kind)
            return VelmoraMacHomeWidget::make(definition);
    }
    return std::nullopt;
}

} // namespace velmora_mac_widget_bundle

} // namespace velmora
