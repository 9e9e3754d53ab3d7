#pragma once

// Which view draws a surface as a home widget: a table from surface identifier to the QML file of
// its view. This library's own views come first (the recent tasks surface for activeAgents and its
// chatTimes alias); the views of the libraries above it (usage, reset, ...), which this library
// does not link, are installed by the application. A view's root item takes `relayModel`,
// `surfaceID` (a VelmoraSurfaceID value) and `family` (a VelmoraHomeWidgetSize position), fills
// its parent and builds its own view model.

#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QUrl>

#include <functional>

namespace velmora {

using VelmoraHomeWidgetViewTable = std::function<QUrl(VelmoraSurfaceID)>;

namespace velmora_home_widget_views {

// The views this library draws; empty for any other surface.
QUrl ownViewURL(VelmoraSurfaceID surface);
// The same views in the form the overview shows them (the recent tasks surface with the
// overview's row limits); empty for any other surface.
QUrl overviewViewURL(VelmoraSurfaceID surface);

// The views of the libraries above; replaces what was installed before.
void installViews(VelmoraHomeWidgetViewTable views);
// The installed view of a surface; empty when none is installed.
QUrl installedViewURL(VelmoraSurfaceID surface);
// This library's view, else the installed one; empty when no view draws the surface.
QUrl viewURL(VelmoraSurfaceID surface);

} // namespace velmora_home_widget_views

} // namespace velmora
