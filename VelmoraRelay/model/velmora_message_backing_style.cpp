/*
 * Computes the fill on each call by laying the container chrome's background over the palette's
 * canvas.
 */
#include "VelmoraRelay/model/velmora_message_backing_style.h"

#include "VelmoraRelay/model/velmora_container_chrome.h"
#include "VelmoraRelay/model/velmora_palette.h"

namespace velmora {

QColor VelmoraMessageBackingStyle::fill() { return velmora_container_chrome::backgroundOver(VelmoraPalette::canvas()); }

} // namespace velmora
