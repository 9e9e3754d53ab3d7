#pragma once

namespace velmora {

// Hands the theme picker of the atmosphere library the built-in effect table, the shader library
// profile's remembered variants and still pictures drawn by the renderer. Called once at start-up;
// again replaces the same table.
void installShaderThemeLibrary();

} // namespace velmora
