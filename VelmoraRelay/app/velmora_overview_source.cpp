#include "VelmoraRelay/app/velmora_overview_source.h"

#include "VelmoraRelay/app/velmora_provider_pages.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/overview/velmora_overview_surface_views.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_widget_state_source.h"

namespace velmora {

void installOverviewSource()
{
    static const bool installed = [] {
        VelmoraOverviewPage::setSourceReader(
            [](QObject* relayModel, const QString& selectedProviderRawValue,
               std::int64_t nowEpochSeconds) -> std::optional<VelmoraContentState> {
                auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
                if (!coordinator)
                    return std::nullopt;
                VelmoraProviderPageInputs inputs;
                inputs.local = VelmoraLocalProviders::of(*coordinator);
                inputs.selectedProviderRawValue = selectedProviderRawValue;
                inputs.nowEpochSeconds = nowEpochSeconds;
                return velmora_provider_pages::displayedState(inputs);
            });
        // The surfaces whose views are built, each from the library that draws it.
        VelmoraOverviewPage::setDefaultSurfaceViews([](VelmoraSurfaceID surface) {
            if (QUrl url = resetWidgetViewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = codex_usage_surface::viewURL(surface); !url.isEmpty())
                return url;
            if (QUrl url = velmora_glance_widgets::viewURL(surface); !url.isEmpty())
                return url;
            return velmoraOverviewSurfaceViewUrl(surface);
        });
        // The widget views read the coordinator's displayed state and its stored reset data.
        VelmoraWidgetStateSource widgetSource;
        widgetSource.state = [](QObject* relayModel) -> std::optional<VelmoraContentState> {
            auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
            return coordinator ? coordinator->displayedState() : std::nullopt;
        };
        widgetSource.resetData = [](QObject* relayModel) -> std::optional<VelmoraResetWidgetData> {
            auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
            if (!coordinator || !coordinator->resetSnapshot())
                return std::nullopt;
            return VelmoraResetWidgetData{coordinator->resetSnapshot()->signal, coordinator->resetSnapshot()->credits};
        };
        widgetSource.subscribe = [](QObject* relayModel, QObject* context,
                                    std::function<void()> notify) -> QList<QMetaObject::Connection> {
            auto* coordinator = qobject_cast<RelayViewModel*>(relayModel);
            if (!coordinator)
                return {};
            // The reset data changes with the coordinator's state, the content with its displayed state.
            return {QObject::connect(coordinator, &RelayViewModel::stateChanged, context, notify),
                    QObject::connect(coordinator, &RelayViewModel::displayedStateChanged, context, notify)};
        };
        velmora_widget_state_source::install(std::move(widgetSource));
        return true;
    }();
    (void)installed;
}

} // namespace velmora
