#pragma once

class QApplication;

namespace velmora {

// velmora-widgets [--add SURFACE [--size small|medium|large|extraLarge]]
// Shows the placed desktop widgets. With --add, places a widget of the surface first; when a host
// already runs, hands it the new widget over the session bus and exits.
int runWidgetHost(QApplication& application);

} // namespace velmora
