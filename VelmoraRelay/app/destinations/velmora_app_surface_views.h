#pragma once

#include "VelmoraRelay/widgets/velmora_surface_views.h"

namespace velmora::velmora_app_surface_views {

// The application's one table of the views that draw each surface in each place, each view from
// the library that draws it. The main window hands it down its item tree.
VelmoraSurfaceViews::Tables tables();

// A surface's widget view from the libraries above the widgets: the reset widgets, the usage
// surfaces and the work value.
QUrl aboveWidgetsView(VelmoraSurfaceID surface);

} // namespace velmora::velmora_app_surface_views
