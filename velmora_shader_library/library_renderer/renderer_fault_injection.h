#pragma once

// A failure the tests can plant inside the next frame of any renderer, to see what the C
// interface does with a failure raised while a handle is locked. Nothing else arms it.

namespace library_renderer::testing {

// The next frame raises memory exhaustion (std::bad_alloc) once.
void inject_render_fault();

// Raises the planted failure, if any; called at the start of every frame.
void raise_injected_render_fault();

}  // namespace library_renderer::testing
