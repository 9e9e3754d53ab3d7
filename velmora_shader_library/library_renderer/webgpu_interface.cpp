/*
 * Loads the WebGPU shared library at run time and fills a table of function pointers from it by
 * symbol name. The first call of library() runs open_library, which picks a path, opens it and
 * binds the entry points one by one; the result, good or bad, is kept in a static that later calls
 * share. Callers get either the complete table or null with an error text, not a partly filled
 * table.
 */
#include "velmora_shader_library/library_renderer/webgpu_interface.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace webgpu {
namespace {

// The functions may be used only when ok is true. Otherwise error holds the reason, and the table
// may be filled just up to the first missing symbol.
struct Loaded {
    // The braces set every pointer to null, so slots that were not reached hold no garbage.
    Functions functions{};
    std::string error;
    bool ok = false;
};

// F is deduced from the slot, and the cast takes the symbol to have that signature. Nothing checks
// this at compile or load time, so a slot declared with wrong parameters in Functions would show
// up only when called.
template <typename F>
bool bind(void* handle, F& slot, const char* name, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string("GPU library lacks ") + name;
        return false;
    }
    slot = reinterpret_cast<F>(symbol);
    return true;
}

Loaded open_library() {
    Loaded loaded;
    // getenv tests presence, not content: a DISPLAY set to an empty text still counts and leaves
    // EGL_PLATFORM alone. This comes before dlopen so that the variable is in place whenever the
    // library or a driver reads it.
    if (!std::getenv("EGL_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("EGL_PLATFORM", "surfaceless", 0);
    std::string path;
    // An empty variable is treated like an unset one and falls through to the built-in choice.
    if (const char* chosen = std::getenv("VELMORA_WEBGPU_LIBRARY"); chosen && *chosen) {
        path = chosen;
    } else {
#ifdef VELMORA_WEBGPU_LIBRARY_PATH
        // The macro has to expand to a string, set by the build; without it the bare file name
        // below leaves the search to the loader.
        path = VELMORA_WEBGPU_LIBRARY_PATH;
#else
        path = "libwebgpu_wrapper.so";
#endif
    }
    // RTLD_NOW resolves the library's own undefined functions here, so a missing dependency fails
    // this call instead of a later GPU call. RTLD_LOCAL keeps its symbols out of lookups by other
    // libraries; they are reached through this handle.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and kept. The path stands in
        // for a null result, from which a std::string must not be built.
        const char* why = dlerror();
        loaded.error = "GPU library could not be loaded: " + std::string(why ? why : path);
        return loaded;
    }
    Functions& f = loaded.functions;
    std::string& e = loaded.error;
    // The chain stops at the first missing symbol, so the error names that one and the later slots
    // stay null. A new entry point needs both a field in Functions and a line here; without the
    // line its slot would be null even though ok is true.
    bool ok = bind(handle, f.createInstance, "wgpuCreateInstance", e) &&
              bind(handle, f.instanceRelease, "wgpuInstanceRelease", e) &&
              bind(handle, f.instanceRequestAdapter, "wgpuInstanceRequestAdapter", e) &&
              bind(handle, f.instanceWaitAny, "wgpuInstanceWaitAny", e) &&
              bind(handle, f.adapterRelease, "wgpuAdapterRelease", e) &&
              bind(handle, f.adapterGetInfo, "wgpuAdapterGetInfo", e) &&
              bind(handle, f.adapterInfoFreeMembers, "wgpuAdapterInfoFreeMembers", e) &&
              bind(handle, f.adapterHasFeature, "wgpuAdapterHasFeature", e) &&
              bind(handle, f.adapterRequestDevice, "wgpuAdapterRequestDevice", e) &&
              bind(handle, f.deviceRelease, "wgpuDeviceRelease", e) &&
              bind(handle, f.deviceDestroy, "wgpuDeviceDestroy", e) &&
              bind(handle, f.deviceGetQueue, "wgpuDeviceGetQueue", e) &&
              bind(handle, f.deviceHasFeature, "wgpuDeviceHasFeature", e) &&
              bind(handle, f.devicePushErrorScope, "wgpuDevicePushErrorScope", e) &&
              bind(handle, f.devicePopErrorScope, "wgpuDevicePopErrorScope", e) &&
              bind(handle, f.deviceCreateBuffer, "wgpuDeviceCreateBuffer", e) &&
              bind(handle, f.deviceCreateTexture, "wgpuDeviceCreateTexture", e) &&
              bind(handle, f.deviceCreateSampler, "wgpuDeviceCreateSampler", e) &&
              bind(handle, f.deviceCreateShaderModule, "wgpuDeviceCreateShaderModule", e) &&
              bind(handle, f.deviceCreateRenderPipeline, "wgpuDeviceCreateRenderPipeline", e) &&
              bind(handle, f.deviceCreateBindGroup, "wgpuDeviceCreateBindGroup", e) &&
              bind(handle, f.deviceCreateCommandEncoder, "wgpuDeviceCreateCommandEncoder", e) &&
              bind(handle, f.queueRelease, "wgpuQueueRelease", e) &&
              bind(handle, f.queueWriteBuffer, "wgpuQueueWriteBuffer", e) &&
              bind(handle, f.queueWriteTexture, "wgpuQueueWriteTexture", e) &&
              bind(handle, f.queueSubmit, "wgpuQueueSubmit", e) &&
              bind(handle, f.bufferRelease, "wgpuBufferRelease", e) &&
              bind(handle, f.bufferGetSize, "wgpuBufferGetSize", e) &&
              bind(handle, f.bufferGetUsage, "wgpuBufferGetUsage", e) &&
              bind(handle, f.bufferMapAsync, "wgpuBufferMapAsync", e) &&
              bind(handle, f.bufferGetConstMappedRange, "wgpuBufferGetConstMappedRange", e) &&
              bind(handle, f.bufferUnmap, "wgpuBufferUnmap", e) &&
              bind(handle, f.textureRelease, "wgpuTextureRelease", e) &&
              bind(handle, f.textureCreateView, "wgpuTextureCreateView", e) &&
              bind(handle, f.textureGetWidth, "wgpuTextureGetWidth", e) &&
              bind(handle, f.textureGetHeight, "wgpuTextureGetHeight", e) &&
              bind(handle, f.textureGetDepthOrArrayLayers, "wgpuTextureGetDepthOrArrayLayers", e) &&
              bind(handle, f.textureGetMipLevelCount, "wgpuTextureGetMipLevelCount", e) &&
              bind(handle, f.textureGetSampleCount, "wgpuTextureGetSampleCount", e) &&
              bind(handle, f.textureGetFormat, "wgpuTextureGetFormat", e) &&
              bind(handle, f.textureGetDimension, "wgpuTextureGetDimension", e) &&
              bind(handle, f.textureGetUsage, "wgpuTextureGetUsage", e) &&
              bind(handle, f.textureViewRelease, "wgpuTextureViewRelease", e) &&
              bind(handle, f.samplerRelease, "wgpuSamplerRelease", e) &&
              bind(handle, f.shaderModuleRelease, "wgpuShaderModuleRelease", e) &&
              bind(handle, f.renderPipelineRelease, "wgpuRenderPipelineRelease", e) &&
              bind(handle, f.renderPipelineGetBindGroupLayout, "wgpuRenderPipelineGetBindGroupLayout", e) &&
              bind(handle, f.bindGroupLayoutRelease, "wgpuBindGroupLayoutRelease", e) &&
              bind(handle, f.bindGroupRelease, "wgpuBindGroupRelease", e) &&
              bind(handle, f.commandEncoderRelease, "wgpuCommandEncoderRelease", e) &&
              bind(handle, f.commandEncoderBeginRenderPass, "wgpuCommandEncoderBeginRenderPass", e) &&
              bind(handle, f.commandEncoderCopyTextureToBuffer, "wgpuCommandEncoderCopyTextureToBuffer", e) &&
              bind(handle, f.commandEncoderFinish, "wgpuCommandEncoderFinish", e) &&
              bind(handle, f.commandBufferRelease, "wgpuCommandBufferRelease", e) &&
              bind(handle, f.renderPassEncoderSetPipeline, "wgpuRenderPassEncoderSetPipeline", e) &&
              bind(handle, f.renderPassEncoderSetBindGroup, "wgpuRenderPassEncoderSetBindGroup", e) &&
              bind(handle, f.renderPassEncoderDraw, "wgpuRenderPassEncoderDraw", e) &&
              bind(handle, f.renderPassEncoderEnd, "wgpuRenderPassEncoderEnd", e) &&
              bind(handle, f.renderPassEncoderRelease, "wgpuRenderPassEncoderRelease", e) &&
              bind(handle, f.deviceCreateComputePipeline, "wgpuDeviceCreateComputePipeline", e) &&
              bind(handle, f.computePipelineGetBindGroupLayout, "wgpuComputePipelineGetBindGroupLayout", e) &&
              bind(handle, f.computePipelineRelease, "wgpuComputePipelineRelease", e) &&
              bind(handle, f.commandEncoderBeginComputePass, "wgpuCommandEncoderBeginComputePass", e) &&
              bind(handle, f.computePassEncoderSetPipeline, "wgpuComputePassEncoderSetPipeline", e) &&
              bind(handle, f.computePassEncoderSetBindGroup, "wgpuComputePassEncoderSetBindGroup", e) &&
              bind(handle, f.computePassEncoderDispatchWorkgroups, "wgpuComputePassEncoderDispatchWorkgroups", e) &&
              bind(handle, f.computePassEncoderEnd, "wgpuComputePassEncoderEnd", e) &&
              bind(handle, f.computePassEncoderRelease, "wgpuComputePassEncoderRelease", e);
    // The library stays loaded for the life of the process: its objects may outlive any caller.
    loaded.ok = ok;
    // A failed lookup returns this way too, with ok false and the symbol's name already in error.
    return loaded;
}

}  // namespace

// A null error pointer is allowed and just drops the text. On success *error is left untouched, so
// callers should test the returned pointer, not the text.
const Functions* library(std::string* error) {
    // C++ runs this initialiser once even when several threads arrive together; the others wait
    // for it. A failure is kept as well: changing VELMORA_WEBGPU_LIBRARY after the first call has
    // no effect in this process.
    static const Loaded loaded = open_library();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    // Points into the static, so callers may keep the pointer and must not free it.
    return &loaded.functions;
}

std::string backend_name(Enum backend) {
    switch (backend) {
    case backendType::Null: return "Null";
    case backendType::WebGPU: return "WebGPU";
    case backendType::D3D11: return "D3D11";
    case backendType::D3D12: return "D3D12";
    case backendType::Metal: return "Metal";
    case backendType::Vulkan: return "Vulkan";
    case backendType::OpenGL: return "OpenGL";
    case backendType::OpenGLES: return "OpenGLES";
    // Covers backendType::Undefined and any number outside the list, such as 9, so a newer backend
    // still gets a printable name.
    default: return "Undefined";
    }
}

}  // namespace webgpu
