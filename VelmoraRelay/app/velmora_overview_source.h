#pragma once

namespace velmora {

// Lets the overview page read the coordinator it is given: the content state the provider pages
// display for this computer (velmora_provider_pages::displayedState), and draw the surfaces whose
// views the application links. Installed once; later calls change nothing.
void installOverviewSource();

} // namespace velmora
