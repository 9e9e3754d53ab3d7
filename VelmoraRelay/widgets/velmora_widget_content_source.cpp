/*
 * Gives a widget surface the displayed content of its published state, and nothing for a null
 * pointer.
 */
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

namespace velmora::velmora_widget_content_source {

std::optional<VelmoraContentState> read(const VelmoraPublishedState* state)
{
    if (!state)
        return std::nullopt;
    return state->displayedState();
}

} // namespace velmora::velmora_widget_content_source
