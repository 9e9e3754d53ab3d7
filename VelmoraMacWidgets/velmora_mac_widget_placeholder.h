#pragma once

// The sample content state the widgets draw while they load and in the widget gallery: six tasks
// and the built-in sample usage around the current time, so that every widget has something to
// show before the application has published anything. Made anew on every call.

#include "VelmoraRelay/model/velmora_content_state.h"

#include <cstdint>

namespace velmora::velmora_mac_widget_placeholder {

// The sample at `nowEpochSeconds`: the tasks "atlas", "exports", "monitoring", "micro",
// "approval" and "idle" (Codex, unread, no observation) updated 90 s to a day before, their titles
// in the application language; the sample usage at that time; generated then.
VelmoraContentState widgetPlaceholder(std::int64_t nowEpochSeconds);

} // namespace velmora::velmora_mac_widget_placeholder
