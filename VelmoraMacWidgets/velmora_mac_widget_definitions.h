#pragma once

// The thirteen desktop widgets of the widget extension. Each widget is one catalog surface: from
// its surface id come the kind (the identifier under which the host keeps placed widgets), the
// gallery's name and description, the families it offers and the variant the entry view draws.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_variant.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// The families a desktop widget can be placed in, in the order the widgets offer them.
enum class VelmoraMacWidgetFamily { systemSmall, systemMedium, systemLarge, systemExtraLarge };

// The case name ("systemSmall", ...).
QString rawValue(VelmoraMacWidgetFamily family);
std::optional<VelmoraMacWidgetFamily> fromRawValue(std::type_identity<VelmoraMacWidgetFamily>, QStringView text);

// What a widget definition carries: the catalog surface the widget shows.
struct VelmoraMacWidgetDefinition {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    // The definition's name ("WeeklyUsageDefinition", ...), for diagnostics.
    const char* name = "";
};

// The kind under which placed widgets of a surface are kept: "VelmoraHomeChatTimes" for chatTimes,
// "VelmoraUsageDailyBudgetV2" for sevenDayAllowance, otherwise the catalog's widget kind of the
// surface (empty when the catalog has none).
QString macWidgetKind(VelmoraSurfaceID surface);
// The variant the entry view draws: chatTimes and dailyBudgetV2 for those two surfaces, otherwise
// the catalog's legacy variant (none when the catalog has none).
std::optional<VelmoraVariant> macWidgetVariant(VelmoraSurfaceID surface);

// One registered widget, resolved against the catalog in the language in effect.
struct VelmoraMacHomeWidget {
    VelmoraMacWidgetDefinition definition;
    QString kind;
    QString displayName;
    QString description;
    VelmoraVariant variant = VelmoraVariant::dashboard;
    QList<VelmoraMacWidgetFamily> supportedFamilies;

    // The widget of a definition.
    static VelmoraMacHomeWidget make(const VelmoraMacWidgetDefinition& definition);
};

namespace velmora_mac_widget_bundle {

// The thirteen definitions in bundle order.
const QList<VelmoraMacWidgetDefinition>& definitions();
// The thirteen widgets in bundle order, their texts in the language in effect now.
QList<VelmoraMacHomeWidget> widgets();
// The widget of a kind; none for a kind the bundle does not register.
std::optional<VelmoraMacHomeWidget> widget(QStringView kind);

} // namespace velmora_mac_widget_bundle

} // namespace velmora
