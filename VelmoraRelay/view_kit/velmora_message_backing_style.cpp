/*
 * Takes the plate's fill from the container chrome's background laid over the palette's canvas
 * colour, worked out at each call.
 */
#include "VelmoraRelay/view_kit/velmora_message_backing_style.h"

#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

namespace velmora {

QColor VelmoraMessageBackingStyle::fill() { return velmora_container_chrome::backgroundOver(VelmoraPalette::canvas()); }

} // namespace velmora

#include "moc_velmora_message_backing_style.cpp"
