#pragma once

// Which catalog surfaces the overview can draw: the QML view of each surface whose view is built.
// A surface without a view here is left out of the overview's visible set (never drawn as a
// placeholder). A surface view's root item takes `relayModel` (the coordinator), `surfaceID` (the
// VelmoraSurfaceID value) and `family` (the VelmoraHomeWidgetSize value it is drawn at), fills its
// parent, and builds its own view model from those inputs.

#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QUrl>

#include <functional>

namespace velmora {

// The view of a surface; empty when the surface has none yet.
QUrl velmoraOverviewSurfaceViewUrl(VelmoraSurfaceID surface);

// The table the page reads (tests and benchmarks hand in their own).
using VelmoraOverviewSurfaceViewTable = std::function<QUrl(VelmoraSurfaceID)>;

} // namespace velmora
