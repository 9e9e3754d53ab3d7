/*
 * Opens the GPU and turns WebGPU's callback-style requests into blocking calls. Adapters, devices
 * and error scopes follow one pattern: an answer struct on the caller's stack goes in as userdata,
 * the request returns a future, wait_on blocks on it, and the callback fills the struct during
 * that wait. open_gpu tries backends until an adapter answers, then gets a device from it and
 * fills the GpuContext that later calls work with. ValidationScope brackets such calls so their
 * errors come back as text. The waits depend on the context's instance staying alive with timed
 * waits enabled.
 */
#include "velmora_shader_library/library_renderer/gpu_context.h"

#include <array>
#include <cstdint>

namespace library_renderer {
namespace {

// Filled by adapter_answered. `called` separates a callback that ran from a wait that ended
// without one, which the zero status could not show by itself.
struct AdapterAnswer {
    bool called = false;
    webgpu::Enum status = 0;
    webgpu::Adapter adapter = nullptr;
};

// Holds its own copy of the message, because the library's string is valid only while the callback
// runs.
struct DeviceAnswer {
    bool called = false;
    webgpu::Enum status = 0;
    webgpu::Device device = nullptr;
    std::string message;
};

// Carries two verdicts: `status` says whether popping the scope worked, `type` says whether the
// scope had caught an error.
struct ScopeAnswer {
    bool called = false;
    webgpu::Enum status = 0;
    webgpu::Enum type = 0;
    std::string message;
};

void adapter_answered(webgpu::Enum status, webgpu::Adapter adapter, webgpu::StringView, void* out, void*) {
    auto* answer = static_cast<AdapterAnswer*>(out);
    answer->called = true;
    answer->status = status;
    answer->adapter = adapter;
}

void device_answered(webgpu::Enum status, webgpu::Device device, webgpu::StringView message, void* out,
                     void*) {
    auto* answer = static_cast<DeviceAnswer*>(out);
    answer->called = true;
    answer->status = status;
    answer->device = device;
    // The callback is called from a C interface, so an exception from copying the text must not
    // leave it. An empty message makes open_gpu use its own wording.
    try {
        answer->message = message.text();
    } catch (...) {
        answer->message.clear();
    }
}

void scope_answered(webgpu::Enum status, webgpu::Enum type, webgpu::StringView message, void* out, void*) {
    auto* answer = static_cast<ScopeAnswer*>(out);
    answer->called = true;
    answer->status = status;
    answer->type = type;
    try {
        answer->message = message.text();
    } catch (...) {
        // A stand-by text keeps the error from looking empty when copying the real one throws.
        answer->message = "GPU error";
    }
}

// Callbacks in WaitAnyOnly mode run inside instanceWaitAny, on the waiting thread. That is why the
// callers can hand out pointers to locals and read them straight after this returns.
bool wait_on(const webgpu::Functions* api, webgpu::Instance instance, webgpu::Future future) {
    webgpu::FutureWaitInfo info{future, 0};
    // The timeout is the largest value there is, so the call blocks until the future is done or
    // the wait itself fails. The status speaks for the call, `completed` for this future; both
    // must hold.
    return api->instanceWaitAny(instance, 1, &info, UINT64_MAX) == webgpu::waitStatus::Success &&
           info.completed;
}

// The first adapter of the instance that answers a request with these options.
webgpu::Adapter request_adapter(const webgpu::Functions* api, webgpu::Instance instance,
                                webgpu::Enum backend, webgpu::Enum level) {
    webgpu::RequestAdapterOptions options;
    options.backendType = backend;
    options.featureLevel = level;
    AdapterAnswer answer;
    webgpu::RequestAdapterCallbackInfo callback;
    callback.mode = webgpu::callbackMode::WaitAnyOnly;
    callback.callback = adapter_answered;
    callback.userdata1 = &answer;
    webgpu::Future future = api->instanceRequestAdapter(instance, &options, callback);
    if (!wait_on(api, instance, future) || !answer.called) return nullptr;
    // A failed status is handled even if an adapter came along with it: the reference is released
    // so that null means nothing is left to own.
    if (answer.status != webgpu::requestStatus::Success || !answer.adapter) {
        if (answer.adapter) api->adapterRelease(answer.adapter);
        return nullptr;
    }
    // The null backend draws nothing: it is no adapter to render with.
    webgpu::AdapterInfo info;
    bool null_backend = api->adapterGetInfo(answer.adapter, &info) == webgpu::requestStatus::Success &&
                        info.backendType == webgpu::backendType::Null;
    if (null_backend) api->adapterInfoFreeMembers(info);
    if (null_backend) {
        api->adapterRelease(answer.adapter);
        return nullptr;
    }
    // The reference passes to the caller, who has to release it.
    return answer.adapter;
}

}  // namespace

bool GpuContext::wait(webgpu::Future future) const { return wait_on(api, instance.get(), future); }

// Builds the context from the instance up and returns early on failure; the handles filled so far
// then release what they own. The adapter is needed only to make the device, so its reference ends
// with this function while its details stay in the context.
ReadResult<GpuContext> open_gpu(StorageAccess access) {
    std::string load_error;
    const webgpu::Functions* api = webgpu::library(&load_error);
    if (!api) return ReadResult<GpuContext>::failure("No GPU adapter");

    GpuContext gpu;
    gpu.api = api;
    webgpu::InstanceDescriptor instance_descriptor;
    // wait_on passes a non-zero timeout, which WebGPU accepts only from an instance created with
    // timed waits enabled. One future per wait is enough, as wait_on passes one.
    instance_descriptor.capabilities.timedWaitAnyEnable = 1;
    instance_descriptor.capabilities.timedWaitAnyMaxCount = 1;

    // Default options first; then the backends a Linux machine without a GPU may still have:
    // Vulkan (lavapipe), then OpenGL ES and OpenGL (Mesa's llvmpipe through EGL), which Dawn offers
    // at the compatibility feature level only. Each attempt asks an instance of its own: an
    // instance keeps every backend it looked at for as long as it lives (a Vulkan loader with all
    // of its installed drivers, say), so the one that found nothing goes with what it loaded.
    struct Attempt {
        webgpu::Enum backend;
        webgpu::Enum level;
    };
    static constexpr Attempt kAttempts[] = {
        {webgpu::backendType::Undefined, webgpu::featureLevel::Undefined},
        {webgpu::backendType::Vulkan, webgpu::featureLevel::Undefined},
        {webgpu::backendType::OpenGLES, webgpu::featureLevel::Compatibility},
        {webgpu::backendType::OpenGL, webgpu::featureLevel::Compatibility},
    };
    webgpu::Adapter found = nullptr;
    for (const Attempt& attempt : kAttempts) {
        // Assigning the new handle releases the instance of the attempt before, which by then has
        // no adapter in use.
        gpu.instance = GpuHandle<webgpu::Instance>(api->createInstance(&instance_descriptor), api->instanceRelease);
        if (!gpu.instance) return ReadResult<GpuContext>::failure("No GPU adapter");
        found = request_adapter(api, gpu.instance.get(), attempt.backend, attempt.level);
        // Stopping here leaves gpu.instance holding the very instance that produced the adapter;
        // later waits on the device's futures need that one.
        if (found) break;
    }
    if (!found) return ReadResult<GpuContext>::failure("No GPU adapter");
    // From here on the early returns release the adapter without further code.
    GpuHandle<webgpu::Adapter> adapter(found, api->adapterRelease);

    webgpu::AdapterInfo info;
    // A failed query is no error: the details keep their empty strings and zeros. The texts are
    // copied before adapterInfoFreeMembers frees the library's strings.
    if (api->adapterGetInfo(adapter.get(), &info) == webgpu::requestStatus::Success) {
        gpu.adapter.name = info.device.text();
        gpu.adapter.vendor = info.vendor.text();
        gpu.adapter.architecture = info.architecture.text();
        gpu.adapter.description = info.description.text();
        gpu.adapter.backend = webgpu::backend_name(info.backendType);
        gpu.adapter.adapter_type = info.adapterType;
        gpu.adapter.vendor_id = info.vendorID;
        gpu.adapter.device_id = info.deviceID;
        api->adapterInfoFreeMembers(info);
    }

    // The descriptor will point into this array, so it has to live until the device request has
    // been made.
    std::array<webgpu::Enum, 1> features{webgpu::featureName::TextureFormatsTier1};
    webgpu::DeviceDescriptor descriptor;
    descriptor.label = webgpu::StringView::of("Shader library");
    // None short-circuits the query, so the feature stays unrequested even on an adapter that has
    // it. Wanted without an offer goes on without the feature; Required without one fails just
    // below.
    bool offered = access != StorageAccess::None &&
                   api->adapterHasFeature(adapter.get(), webgpu::featureName::TextureFormatsTier1);
    if (access == StorageAccess::Required && !offered)
        return ReadResult<GpuContext>::failure("GPU lacks required vendor storage texture access feature");
    if (offered) {
        descriptor.requiredFeatureCount = features.size();
        descriptor.requiredFeatures = features.data();
    }
    // No required limits: the device gets the WebGPU default limits.
    DeviceAnswer answer;
    webgpu::RequestDeviceCallbackInfo callback;
    callback.mode = webgpu::callbackMode::WaitAnyOnly;
    callback.callback = device_answered;
    callback.userdata1 = &answer;
    webgpu::Future future = api->adapterRequestDevice(adapter.get(), &descriptor, callback);
    // The wait goes through gpu.instance, so the instance must already be in the context at this
    // point.
    if (!gpu.wait(future) || !answer.called)
        return ReadResult<GpuContext>::failure("GPU device request did not complete");
    if (answer.status != webgpu::requestStatus::Success || !answer.device) {
        if (answer.device) api->deviceRelease(answer.device);
        return ReadResult<GpuContext>::failure(answer.message.empty() ? "GPU device request failed"
                                                                      : answer.message);
    }
    // The context takes over the reference from the request. The queue is fetched once and kept as
    // a reference of its own.
    gpu.device = GpuHandle<webgpu::Device>(answer.device, api->deviceRelease);
    gpu.queue = GpuHandle<webgpu::Queue>(api->deviceGetQueue(gpu.device.get()), api->queueRelease);
    return gpu;
}

// The reference to the context is kept for the pop, so the GpuContext must stay at its address and
// outlive the scope.
ValidationScope::ValidationScope(const GpuContext& gpu) : gpu_(gpu) {
    gpu_.api->devicePushErrorScope(gpu_.device.get(), webgpu::errorFilter::Validation);
}

ValidationScope::~ValidationScope() {
    if (open_) {
        // A destructor must not throw, and pop() builds strings that can. Any error text is
        // dropped here, as the owner is already leaving for another reason.
        try {
            pop();
        } catch (...) {
        }
    }
}

std::optional<std::string> ValidationScope::pop() {
    // Cleared before the request, so a pop that fails or throws is not repeated by the destructor,
    // which would take an outer scope off the device's stack.
    open_ = false;
    ScopeAnswer answer;
    webgpu::PopErrorScopeCallbackInfo callback;
    callback.mode = webgpu::callbackMode::WaitAnyOnly;
    callback.callback = scope_answered;
    callback.userdata1 = &answer;
    webgpu::Future future = gpu_.api->devicePopErrorScope(gpu_.device.get(), callback);
    // A scope that gives no proper answer is reported as an error, not as a clean result; nothing
    // is returned only for an explicit NoError.
    if (!gpu_.wait(future) || !answer.called) return std::string("GPU error scope did not answer");
    if (answer.status != webgpu::requestStatus::Success)
        return answer.message.empty() ? std::string("GPU error scope failed") : answer.message;
    if (answer.type == webgpu::errorType::NoError) return std::nullopt;
    return answer.message;
}

GpuHandle<webgpu::ShaderModule> create_wgsl_module(const GpuContext& gpu, std::string_view label,
                                                   const std::string& source) {
    webgpu::ShaderSourceWGSL wgsl;
    // The WGSL text travels in a chained struct, and sType tells the library which struct it finds
    // there. Bad WGSL is reported as a validation error on the device, so callers need an open
    // ValidationScope to see it.
    wgsl.chain.sType = webgpu::sType::ShaderSourceWGSL;
    wgsl.code = webgpu::StringView::of(source);
    webgpu::ShaderModuleDescriptor descriptor;
    descriptor.nextInChain = &wgsl.chain;
    descriptor.label = webgpu::StringView::of(label);
    return GpuHandle<webgpu::ShaderModule>(gpu.api->deviceCreateShaderModule(gpu.device.get(), &descriptor),
                                           gpu.api->shaderModuleRelease);
}

// Taking the layout by value ends the caller's reference when this returns. The entries are read
// during the call; an empty vector gives a group without bindings.
GpuHandle<webgpu::BindGroup> create_bind_group(const GpuContext& gpu, GpuHandle<webgpu::BindGroupLayout> layout,
                                               std::string_view label, const std::vector<webgpu::BindGroupEntry>& entries) {
    webgpu::BindGroupDescriptor descriptor;
    descriptor.label = webgpu::StringView::of(label);
    descriptor.layout = layout.get();
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return GpuHandle<webgpu::BindGroup>(gpu.api->deviceCreateBindGroup(gpu.device.get(), &descriptor),
                                        gpu.api->bindGroupRelease);
}

}  // namespace library_renderer
