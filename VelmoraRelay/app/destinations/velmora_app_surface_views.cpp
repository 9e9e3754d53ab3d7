#include "VelmoraRelay/app/destinations/velmora_app_surface_views.h"

#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/overview/velmora_overview_surface_views.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"

namespace velmora::velmora_app_surface_views {

QUrl aboveWidgetsView(VelmoraSurfaceID surface)
{
    if (QUrl url = resetWidgetViewURL(surface); !url.isEmpty())
        return url;
    if (QUrl url = codex_usage_surface::viewURL(surface); !url.isEmpty())
        return url;
    return velmora_work_value_views::viewURL(surface);
}

namespace {

// A surface's in-app card: as the widget of the size that fits the card. The reset signal and the
// reset credits draw as their widgets (a headline that wraps and shrinks on the small size), not
// as the reset utilities' full cards, whose frames need twice a small card's width.
QUrl inAppView(VelmoraSurfaceID surface)
{
    if (surface == VelmoraSurfaceID::resetSignal || surface == VelmoraSurfaceID::resetCredits)
        return velmora_glance_widgets::widgetViewURL(surface);
    if (QUrl url = aboveWidgetsView(surface); !url.isEmpty())
        return url;
    if (QUrl url = velmora_home_widget_views::overviewViewURL(surface); !url.isEmpty())
        return url;
    if (QUrl url = velmora_glance_widgets::viewURL(surface); !url.isEmpty())
        return url;
    return velmoraOverviewSurfaceViewUrl(surface);
}

} // namespace

VelmoraSurfaceViews::Tables tables()
{
    VelmoraSurfaceViews::Tables tables;
    tables.inApp = inAppView;
    tables.widget = aboveWidgetsView;
    // The Surfaces page previews the reset surfaces as the reset views' catalog sample.
    tables.resetSample = [](VelmoraSurfaceID surface) {
        return resetSurfaceViewURL(surface).isEmpty()
                   ? QUrl()
                   : QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/ResetCatalogPreview.qml"));
    };
    tables.creditSchedule = QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/ResetCreditScheduleSurface.qml"));
    tables.island = velmora_island::viewURL;
    // The lock-screen summary draws the catalog surface that replaced its variant.
    tables.variantSurface = [](VelmoraVariant variant) -> std::optional<VelmoraSurfaceID> {
        const std::optional<VelmoraSurfaceDescriptor> d = velmora_surface_catalog::descriptor(variant);
        if (!d || d->declaration(VelmoraSurfaceDestination::homeScreenWidget).state != VelmoraSurfaceDestinationState::supported)
            return std::nullopt;
        return d->id;
    };
    return tables;
}

} // namespace velmora::velmora_app_surface_views
