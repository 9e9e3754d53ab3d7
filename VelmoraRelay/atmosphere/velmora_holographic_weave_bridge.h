#pragma once

// The script the weave's web view injects into its page: the bridge between the page and the
// program. It writes the fixed headline into the page's text field ("source-text"), sets the page's
// content switch ("show-content") to the user's choice, watches the page until its renderer has
// drawn a new frame that way (`weaveLab.snapshot()`) or has fallen back (the body's
// data-renderer "fallback"), and then reports once through the web channel object
// "holographicStatus" with {ready, status, content, headline, frames}. It also defines the
// read-only window property `velmoraHolographicHost` whose `setContent(bool)` changes the choice.

#include <QString>

namespace velmora {

namespace holographic_weave {

// The headline the page must show, and that its report must echo.
inline constexpr char16_t kHeadline[] = u"Made for the work ahead";
// The name the page's reports arrive under.
inline constexpr char kStatusHandler[] = "holographicStatus";

} // namespace holographic_weave

// The bridge for the given initial content choice: one function expression that calls itself,
// declaring the headline (as a JSON string) and the choice first.
QString holographicWeaveBridgeScript(bool showsContent);

} // namespace velmora
