#pragma once

// The views that draw each surface in each place, from the libraries that draw them. The libraries
// that place surfaces (the widgets, the Surfaces page, the overview) do not link the libraries above
// them whose views they show; the application, which links them all, makes one table and hands it
// down its item tree (VelmoraWidgetEnvironment.surfaceViews), and each view model that picks a view
// takes it as a property. A place the table leaves empty shows no view there.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_variant.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

using VelmoraSurfaceViewTable = std::function<QUrl(VelmoraSurfaceID)>;
// The catalog surface that replaced a variant, when that surface is a home widget.
using VelmoraVariantSurfaceLookup = std::function<std::optional<VelmoraSurfaceID>(VelmoraVariant)>;

class VelmoraSurfaceViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the table of surface views.")

public:
    struct Tables {
        // A surface's in-app card, as the overview draws it (and the Surfaces page's in-app tiles).
        VelmoraSurfaceViewTable inApp;
        // A surface's widget view from the libraries above the widgets (usage, reset, work value).
        VelmoraSurfaceViewTable widget;
        // The reset catalog preview of a reset surface on the Surfaces page.
        VelmoraSurfaceViewTable resetSample;
        // The reset credit schedule drawn as its full list (it takes `relayModel`, `surfaceID`,
        // `family`, `showsAll` and `isPreview`).
        QUrl creditSchedule;
        // The island previews of a surface (they take `relayModel`, `surfaceID`, `family` and
        // `placement`: "dynamicIsland" or "lockScreen").
        VelmoraSurfaceViewTable island;
        VelmoraVariantSurfaceLookup variantSurface;
    };

    explicit VelmoraSurfaceViews(Tables tables, QObject* parent = nullptr);

    const Tables& tables() const { return m_tables; }
    QUrl inAppView(VelmoraSurfaceID surface) const;
    QUrl widgetView(VelmoraSurfaceID surface) const;
    QUrl resetSampleView(VelmoraSurfaceID surface) const;
    QUrl creditScheduleView() const { return m_tables.creditSchedule; }
    QUrl islandView(VelmoraSurfaceID surface) const;
    bool hasIslandViews() const { return bool(m_tables.island); }
    std::optional<VelmoraSurfaceID> variantSurface(VelmoraVariant variant) const;

private:
    Tables m_tables;
};

} // namespace velmora
