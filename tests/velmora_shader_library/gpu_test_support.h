#pragma once

// Whether this machine offers a GPU adapter to the renderer. Tests that render skip themselves,
// with the reason, only when there is none.

#include "velmora_shader_library/library_renderer/gpu_context.h"

#include <gtest/gtest.h>

namespace shader_fixture {

inline const std::string& gpu_unavailable_reason() {
    static const std::string reason = [] {
        std::string load_error;
        if (!webgpu::library(&load_error)) return load_error;
        auto gpu = library_renderer::open_gpu(library_renderer::StorageAccess::None);
        return gpu.ok() ? std::string() : gpu.error();
    }();
    return reason;
}

}  // namespace shader_fixture

#define REQUIRE_GPU()                                                                                   \
    do {                                                                                                \
        if (!shader_fixture::gpu_unavailable_reason().empty())                                          \
            GTEST_SKIP() << "no GPU adapter for the renderer: " << shader_fixture::gpu_unavailable_reason(); \
    } while (0)
