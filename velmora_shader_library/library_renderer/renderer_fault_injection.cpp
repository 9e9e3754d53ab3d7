/*
 * An atomic flag carries one planted failure: exchange clears it while testing, so a single call
 * throws per planting.
 */
#include "velmora_shader_library/library_renderer/renderer_fault_injection.h"

#include <atomic>
#include <new>

namespace library_renderer::testing {
namespace {
std::atomic<bool> planted{false};
}

void inject_render_fault() { planted.store(true); }

void raise_injected_render_fault() {
    if (planted.exchange(false)) throw std::bad_alloc();
}

}  // namespace library_renderer::testing
