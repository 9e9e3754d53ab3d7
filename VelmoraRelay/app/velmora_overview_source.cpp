#include "VelmoraRelay/app/velmora_overview_source.h"

#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/overview/velmora_overview_surface_views.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/reset_views/velmora_reset_cards.h"
#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_summary_lock_screen_surface.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"

namespace velmora {

void installOverviewSource()
{
    static const bool installed = [] {
        // The surfaces whose views are built, each from the library that draws it. A card draws
        // its surface as the widget of the size that fits it: the reset signal and the reset
        // credits as their widgets (a headline that wraps and shrinks on the small size), not as
        // the reset utilities' full cards, whose frames need twice a small card's width.
        const auto overviewViews = [](VelmoraSurfaceID surface) {
            if (surface == VelmoraSurfaceID::resetSignal || surface == VelmoraSurfaceID::resetCredits)
                return velmora_glance_widgets::widgetViewURL(surface);
            if (QUrl url = resetWidgetViewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = codex_usage_surface::viewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = velmora_home_widget_views::overviewViewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = velmora_glance_widgets::viewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = velmora_work_value_views::viewURL(surface); !url.isEmpty())
                return url;
            return velmoraOverviewSurfaceViewUrl(surface);
        };
        VelmoraOverviewPage::setDefaultSurfaceViews(overviewViews);
        // The Surfaces page shows the same in-app cards, and the reset samples of the reset views.
        velmora_surfaces_page::installPreviewViews({overviewViews, [](VelmoraSurfaceID surface) {
            return resetSurfaceViewURL(surface).isEmpty()
                       ? QUrl()
                       : QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/ResetCatalogPreview.qml"));
        }, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ResetViews/ResetCreditScheduleSurface.qml")), velmora_island::viewURL});
        // The widget surfaces draw the surfaces of the libraries above them through this table.
        velmora_home_widget_views::installViews([](VelmoraSurfaceID surface) {
            if (QUrl url = resetWidgetViewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = velmora_work_value_views::viewURL(surface); !url.isEmpty())
                return url;
            return codex_usage_surface::viewURL(surface);
        });
        // The lock-screen summary draws the catalog surface that replaced its variant.
        velmora_summary_lock_screen::installSurfaceLookup([](VelmoraVariant variant) -> std::optional<VelmoraSurfaceID> {
            const std::optional<VelmoraSurfaceDescriptor> d = velmora_surface_catalog::descriptor(variant);
            if (!d || d->declaration(VelmoraSurfaceDestination::homeScreenWidget).state != VelmoraSurfaceDestinationState::supported)
                return std::nullopt;
            return d->id;
        });
        return true;
    }();
    (void)installed;
}

} // namespace velmora
