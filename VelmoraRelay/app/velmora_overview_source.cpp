#include "VelmoraRelay/app/velmora_overview_source.h"

#include "VelmoraRelay/app/velmora_mac_window_display_source.h"
#include "VelmoraRelay/app/velmora_provider_pages.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/platform/clock.h"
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
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"
#include "VelmoraRelay/work_value/velmora_work_value_view_model.h"

namespace velmora {

void installOverviewSource()
{
    static const bool installed = [] {
        VelmoraOverviewPage::setSourceReader(
            [](QObject* relayModel, const QString& selectedProviderRawValue,
               std::int64_t nowEpochSeconds) -> std::optional<VelmoraContentState> {
                // Another computer, as the window shows it (with its own provider choice).
                if (auto* shown = qobject_cast<VelmoraMacWindowDisplaySource*>(relayModel))
                    return shown->state();
                auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
                if (!coordinator)
                    return std::nullopt;
                VelmoraProviderPageInputs inputs;
                inputs.local = VelmoraLocalProviders::of(*coordinator);
                inputs.selectedProviderRawValue = selectedProviderRawValue;
                inputs.nowEpochSeconds = nowEpochSeconds;
                return velmora_provider_pages::displayedState(inputs);
            });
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
        // The widget surfaces read the coordinator's displayed state through this reader and draw
        // the surfaces of the libraries above them through this table.
        velmora_widget_content_source::install([](QObject* relayModel) -> std::optional<VelmoraContentState> {
            if (auto* shown = qobject_cast<VelmoraMacWindowDisplaySource*>(relayModel))
                return shown->state();
            if (auto* coordinator = qobject_cast<RelayViewModel*>(relayModel)) {
                // With no provider switched on the pages preview the built-in sample, and so do
                // their surfaces, instead of cards that wait for data that cannot come.
                VelmoraProviderPageInputs inputs;
                inputs.local = VelmoraLocalProviders::of(*coordinator);
                inputs.nowEpochSeconds = SystemClock::shared().nowEpochMilliseconds() / 1000;
                if (velmora_provider_pages::showsSampleData(inputs))
                    return velmora_provider_pages::displayedState(inputs);
                return coordinator->displayedState();
            }
            return std::nullopt;
        });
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
        // The reset widgets read the reset data the coordinator keeps for its relay scope.
        velmora_glance_widgets::installResetDataReader([](QObject* relayModel) -> std::optional<VelmoraResetWidgetData> {
            auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
            if (!coordinator)
                return std::nullopt;
            // With no provider switched on the reset widgets show the sample the pages preview.
            VelmoraProviderPageInputs inputs;
            inputs.local = VelmoraLocalProviders::of(*coordinator);
            inputs.nowEpochSeconds = SystemClock::shared().nowEpochMilliseconds() / 1000;
            if (velmora_provider_pages::showsSampleData(inputs))
                return VelmoraResetWidgetData{reset_catalog_preview::sampleSignal(), reset_catalog_preview::sampleCredits()};
            if (!coordinator->resetSnapshot())
                return std::nullopt;
            return VelmoraResetWidgetData{coordinator->resetSnapshot()->signal, coordinator->resetSnapshot()->credits};
        });
        return true;
    }();
    (void)installed;
}

} // namespace velmora
