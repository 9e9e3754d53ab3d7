#pragma once

// Which view draws a surface as a home widget: a table from surface identifier to the QML file of
// its view. This library's own views come first (the recent tasks surface for activeAgents and its
// chatTimes alias); the views of the libraries above it (usage, reset, ...), which this library
// does not link, come from the host's table of surface views. A view's root item takes `relayModel`,
// `surfaceID` (a VelmoraSurfaceID value) and `family` (a VelmoraHomeWidgetSize position), fills
// its parent and builds its own view model.

#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QUrl>

namespace velmora {

class VelmoraSurfaceViews;

namespace velmora_home_widget_views {

// The views this library draws (the canonical summary holding a table's view included); empty for
// any other surface.
QUrl ownViewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views);
// The same views in the form the overview shows them (the recent tasks surface with the
// overview's row limits); empty for any other surface.
QUrl overviewViewURL(VelmoraSurfaceID surface);

// This library's view, else the table's (none without a table); empty when no view draws the
// surface.
QUrl viewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views);

} // namespace velmora_home_widget_views

} // namespace velmora
