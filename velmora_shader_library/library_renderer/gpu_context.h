#pragma once

// Owned WebGPU handles, the device a renderer runs on, and the blocking waits on the GPU's
// futures. Every wait blocks the calling thread until the GPU has answered.

#include "velmora_shader_library/library_renderer/manifest_reader.h"
#include "velmora_shader_library/library_renderer/webgpu_interface.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

namespace library_renderer {

// One reference to a WebGPU object, released when the owner goes.
template <typename T>
class GpuHandle {
public:
    using Release = void (*)(T);
    GpuHandle() = default;
    GpuHandle(T handle, Release release) : handle_(handle), release_(release) {}
    GpuHandle(GpuHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), release_(other.release_) {}
    GpuHandle& operator=(GpuHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
            release_ = other.release_;
        }
        return *this;
    }
    GpuHandle(const GpuHandle&) = delete;
    GpuHandle& operator=(const GpuHandle&) = delete;
    ~GpuHandle() { reset(); }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ && release_) release_(handle_);
        handle_ = nullptr;
    }

private:
    T handle_ = nullptr;
    Release release_ = nullptr;
};

// What the adapter says of itself.
struct AdapterDetails {
    std::string name;
    std::string vendor;
    std::string architecture;
    std::string description;
    std::string backend;
    webgpu::Enum adapter_type = 0;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
};

// A device of its own with its queue. The instance that made it stays with it: the waits on the
// device's futures go through the instance.
struct GpuContext {
    const webgpu::Functions* api = nullptr;
    GpuHandle<webgpu::Instance> instance;
    GpuHandle<webgpu::Device> device;
    GpuHandle<webgpu::Queue> queue;
    AdapterDetails adapter;

    // Blocks until the future has completed; false when the wait failed.
    bool wait(webgpu::Future future) const;
};

// How much a bundle's compute kernels need the adapter's own storage texture formats and access.
// Write-only storage textures of the baseline formats and storage buffers are baseline WebGPU
// (GL ES on Mesa's llvmpipe has them); read-only and read-write storage textures are not.
enum class StorageAccess {
    None,      // no static kernel: no optional feature is requested, whatever the adapter offers
    Wanted,    // static kernels within baseline access: the feature is requested when offered
    Required,  // a static kernel reads a storage texture: the adapter must offer the feature
};

// A new instance, the first adapter that answers (default options first, then each Linux
// backend by name) and a device labelled "Shader library" on it, with the storage texture
// feature as `access` asks. Texts: "No GPU adapter", "GPU lacks required vendor storage texture
// access feature", or the device request's own text.
ReadResult<GpuContext> open_gpu(StorageAccess access);

// A validation error scope pushed on a device. Whatever way the owner leaves, the scope is popped
// exactly once: either by pop(), which waits for the answer, or when the guard goes, which drops
// the answer.
class ValidationScope {
public:
    explicit ValidationScope(const GpuContext& gpu);
    ValidationScope(const ValidationScope&) = delete;
    ValidationScope& operator=(const ValidationScope&) = delete;
    ~ValidationScope();

    // The first error the scope caught, or nothing.
    std::optional<std::string> pop();

private:
    const GpuContext& gpu_;
    bool open_ = true;
};

// A WGSL shader module labelled `label`.
GpuHandle<webgpu::ShaderModule> create_wgsl_module(const GpuContext& gpu, std::string_view label,
                                                   const std::string& source);

// A bind group on `layout` (released here) labelled `label`.
GpuHandle<webgpu::BindGroup> create_bind_group(const GpuContext& gpu, GpuHandle<webgpu::BindGroupLayout> layout,
                                               std::string_view label, const std::vector<webgpu::BindGroupEntry>& entries);

}  // namespace library_renderer
