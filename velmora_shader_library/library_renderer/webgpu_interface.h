/*
 * Declares the structs, numbers and function signatures that cross the boundary to the C library,
 * so field order, field widths and enum values are a binary contract and not a matter of style. A
 * caller gets the Functions table from library(), fills a descriptor whose defaults mostly mean
 * "unset" or "the whole resource", and passes its address to a create function. Slow requests
 * return a Future instead, and their result arrives through the callback given with the request.
 * Objects come back as opaque pointers, to be given up through the matching release function.
 */
#pragma once

// The part of the WebGPU C interface the renderer uses, declared from the interface's public
// definition (webgpu.h) in the form Dawn's libwebgpu_wrapper.so of bun-webgpu-linux-x64 0.1.7
// implements: string views for every text, chained structs, callback-info structs whose
// callbacks take two user pointers, futures. The library is opened at run time with dlopen; the
// layout tests compare these structs with what the library reads and writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace webgpu {

using Flags = std::uint64_t;
using Bool = std::uint32_t;

using Adapter = struct AdapterImpl*;
using BindGroup = struct BindGroupImpl*;
using BindGroupLayout = struct BindGroupLayoutImpl*;
using Buffer = struct BufferImpl*;
using CommandBuffer = struct CommandBufferImpl*;
using CommandEncoder = struct CommandEncoderImpl*;
using ComputePassEncoder = struct ComputePassEncoderImpl*;
using ComputePipeline = struct ComputePipelineImpl*;
using Device = struct DeviceImpl*;
using Instance = struct InstanceImpl*;
using PipelineLayout = struct PipelineLayoutImpl*;
using QuerySet = struct QuerySetImpl*;
using Queue = struct QueueImpl*;
using RenderPassEncoder = struct RenderPassEncoderImpl*;
using RenderPipeline = struct RenderPipelineImpl*;
using Sampler = struct SamplerImpl*;
using ShaderModule = struct ShaderModuleImpl*;
using Surface = struct SurfaceImpl*;
using Texture = struct TextureImpl*;
using TextureView = struct TextureViewImpl*;

// Enumerations: 32-bit values as the definition numbers them.
using Enum = std::uint32_t;

namespace sType {
// Goes into the sType of a chained struct and tells the library which struct it is looking at. The
// struct of the same name further down carries the code.
inline constexpr Enum ShaderSourceWGSL = 0x00000002;
}
namespace backendType {
// Used both to ask for a backend in RequestAdapterOptions and to report one in AdapterInfo.
inline constexpr Enum Undefined = 0, Null = 1, WebGPU = 2, D3D11 = 3, D3D12 = 4, Metal = 5, Vulkan = 6,
                      OpenGL = 7, OpenGLES = 8;
}
namespace callbackMode {
// WaitAnyOnly callbacks run only inside instanceWaitAny, on the waiting thread. AllowSpontaneous
// ones may run at any moment and on another thread, so their user data needs matching care.
inline constexpr Enum WaitAnyOnly = 1, AllowProcessEvents = 2, AllowSpontaneous = 3;
}
namespace requestStatus {
// Request adapter, request device, pop error scope and map share "success" as 1.
inline constexpr Enum Success = 1;
}
namespace errorFilter {
// Numbered apart from errorType: validation is 1 as a filter but 2 as a reported type, so the two
// must not be compared.
inline constexpr Enum Validation = 1;
}
namespace errorType {
// A scope that caught nothing reports NoError, which is 1 and not 0.
inline constexpr Enum NoError = 1, Validation = 2, OutOfMemory = 3, Internal = 4, Unknown = 5;
}
namespace waitStatus {
// Success says only that a future completed. Whether the request itself worked is in the status
// its callback receives.
inline constexpr Enum Success = 1, TimedOut = 2, Error = 3;
}
namespace featureName {
// The native extension that unlocks the adapter's own texture format capabilities, storage
// access included ("texture-formats-tier1").
inline constexpr Enum TextureFormatsTier1 = 0x00000013;
}
namespace textureFormat {
// One texel takes 4 bytes in R32Float and RGBA8Unorm, 8 in RGBA16Float and 16 in RGBA32Float,
// which row sizes in copies must follow.
inline constexpr Enum R32Float = 0x0C, RGBA8Unorm = 0x12, RGBA16Float = 0x22, RGBA32Float = 0x23;
}
namespace textureDimension {
inline constexpr Enum D2 = 2;
}
namespace textureViewDimension {
// Undefined lets the library derive the view's dimension from the texture.
inline constexpr Enum Undefined = 0, D2 = 2;
}
namespace textureAspect {
inline constexpr Enum Undefined = 0, All = 1;
}
namespace addressMode {
inline constexpr Enum ClampToEdge = 1, Repeat = 2, MirrorRepeat = 3;
}
namespace filterMode {
inline constexpr Enum Nearest = 1, Linear = 2;
}
namespace mipmapFilterMode {
inline constexpr Enum Nearest = 1;
}
namespace compareFunction {
// Undefined makes an ordinary sampler; any comparison function would make a comparison sampler,
// which shaders declare as a different type.
inline constexpr Enum Undefined = 0;
}
namespace primitiveTopology {
inline constexpr Enum TriangleList = 4;
}
namespace indexFormat {
// List topologies such as TriangleList have no strip index format, so it stays undefined.
inline constexpr Enum Undefined = 0;
}
namespace frontFace {
inline constexpr Enum CCW = 1;
}
namespace cullMode {
// None is 1 because 0 means "not set"; with it, triangles of either winding are drawn.
inline constexpr Enum None = 1;
}
namespace loadOp {
inline constexpr Enum Clear = 2;
}
namespace storeOp {
inline constexpr Enum Store = 1;
}
namespace featureLevel {
inline constexpr Enum Undefined = 0, Compatibility = 1, Core = 2;
}
namespace powerPreference {
inline constexpr Enum Undefined = 0;
}

namespace bufferUsage {
// Bits to be combined with |: Storage | CopyDst is 0x88. queueWriteBuffer needs CopyDst, and
// MapRead may be paired only with CopyDst, so results are read back through a separate buffer.
inline constexpr Flags MapRead = 0x1, CopySrc = 0x4, CopyDst = 0x8, Uniform = 0x40, Storage = 0x80;
}
namespace textureUsage {
// A texture must be created with each use it will see: StorageBinding for compute shader writes,
// CopySrc for copying to a buffer.
inline constexpr Flags CopySrc = 0x1, CopyDst = 0x2, TextureBinding = 0x4, StorageBinding = 0x8,
                       RenderAttachment = 0x10;
}
namespace mapMode {
inline constexpr Flags Read = 0x1;
}
namespace colorWriteMask {
// One bit for each of the four channels: 1 + 2 + 4 + 8 = 0xF.
inline constexpr Flags All = 0xF;
}

// A marker in StringView::length, not a size; code that reads a view has to test for it before
// using the length.
inline constexpr std::size_t kStrlen = SIZE_MAX;
// As a binding size it means everything from the offset to the end of the buffer.
inline constexpr std::uint64_t kWholeSize = UINT64_MAX;
// Separate from kWholeSize because the mapping functions take size_t, whose width depends on the
// platform.
inline constexpr std::size_t kWholeMapSize = SIZE_MAX;
// Marks an attachment that is not a slice of a 3D texture. Zero would not do, since it names the
// first slice.
inline constexpr std::uint32_t kDepthSliceUndefined = UINT32_MAX;
// Stands for all levels from the base level on.
inline constexpr std::uint32_t kMipLevelCountUndefined = UINT32_MAX;
inline constexpr std::uint32_t kArrayLayerCountUndefined = UINT32_MAX;

// Borrows its characters and frees nothing. Text passed to the library must stay valid for the
// call, and text received from it should be copied with text() while the library still keeps it.
struct StringView {
    const char* data = nullptr;
    std::size_t length = 0;

    // Takes the length along, so the characters need no closing NUL. The view dangles once the
    // source string is gone; a temporary lasts only to the end of the full expression.
    static StringView of(std::string_view text) { return {text.data(), text.size()}; }
    // The text of a view the library wrote: NULL with kStrlen is empty, kStrlen alone means
    // NUL-terminated.
    std::string text() const {
        // Null comes first because neither string constructor below may get a null pointer with a
        // nonzero length. The marker comes next, as it would otherwise be taken for a length of
        // SIZE_MAX.
        if (!data) return {};
        if (length == kStrlen) return std::string(data);
        return std::string(data, length);
    }
};

// The common head of extension structs. The library follows next, reads sType and then treats the
// address as the full struct, so this has to be the extension's first member.
struct ChainedStruct {
    ChainedStruct* next = nullptr;
    Enum sType = 0;
};

// Names one pending request; it holds no result and needs no release.
struct Future {
    std::uint64_t id = 0;
};

// instanceWaitAny takes an array of these and sets completed on those that are done.
struct FutureWaitInfo {
    Future future;
    Bool completed = 0;
};

struct InstanceCapabilities {
    ChainedStruct* nextInChain = nullptr;
    // Must be on for instanceWaitAny to accept a timeout above zero.
    Bool timedWaitAnyEnable = 0;
    std::size_t timedWaitAnyMaxCount = 0;
};

struct InstanceDescriptor {
    ChainedStruct* nextInChain = nullptr;
    InstanceCapabilities capabilities;
};

// With every field at its default the library chooses the adapter.
struct RequestAdapterOptions {
    ChainedStruct* nextInChain = nullptr;
    // The member shares its name with a namespace. The initialiser still compiles because a name
    // before :: is looked up only among namespaces, types and templates.
    Enum featureLevel = featureLevel::Undefined;
    Enum powerPreference = powerPreference::Undefined;
    Bool forceFallbackAdapter = 0;
    Enum backendType = backendType::Undefined;
    // Null asks for no ability to present to a window, which is enough for offscreen rendering.
    Surface compatibleSurface = nullptr;
};

using RequestAdapterCallback = void (*)(Enum status, Adapter adapter, StringView message, void* userdata1,
                                        void* userdata2);
using RequestDeviceCallback = void (*)(Enum status, Device device, StringView message, void* userdata1,
                                       void* userdata2);
using PopErrorScopeCallback = void (*)(Enum status, Enum type, StringView message, void* userdata1,
                                       void* userdata2);
using BufferMapCallback = void (*)(Enum status, StringView message, void* userdata1, void* userdata2);
using DeviceLostCallback = void (*)(const Device* device, Enum reason, StringView message, void* userdata1,
                                    void* userdata2);
using UncapturedErrorCallback = void (*)(const Device* device, Enum type, StringView message, void* userdata1,
                                         void* userdata2);

// One layout serves the five callback kinds aliased below, since only the pointer's type differs.
// The struct is passed by value, but what the userdata pointers refer to must live until the
// callback has run.
template <typename Callback>
struct CallbackInfo {
    ChainedStruct* nextInChain = nullptr;
    // Zero is none of the callbackMode values, so the caller has to choose one.
    Enum mode = 0;
    Callback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};
using RequestAdapterCallbackInfo = CallbackInfo<RequestAdapterCallback>;
using RequestDeviceCallbackInfo = CallbackInfo<RequestDeviceCallback>;
using PopErrorScopeCallbackInfo = CallbackInfo<PopErrorScopeCallback>;
using BufferMapCallbackInfo = CallbackInfo<BufferMapCallback>;
using DeviceLostCallbackInfo = CallbackInfo<DeviceLostCallback>;

// Not a CallbackInfo, because it has no mode: this callback may run many times and completes no
// future. An extra mode field would move callback from byte 8 to byte 16 on a 64-bit platform.
struct UncapturedErrorCallbackInfo {
    ChainedStruct* nextInChain = nullptr;
    UncapturedErrorCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

// adapterGetInfo fills the texts with memory the library owns. Copy them with text() first, then
// hand the struct to adapterInfoFreeMembers, after which the views dangle.
struct AdapterInfo {
    ChainedStruct* nextInChain = nullptr;
    StringView vendor;
    StringView architecture;
    StringView device;
    StringView description;
    Enum backendType = 0;
    Enum adapterType = 0;
    std::uint32_t vendorID = 0;
    std::uint32_t deviceID = 0;
    std::uint32_t subgroupMinSize = 0;
    std::uint32_t subgroupMaxSize = 0;
};

struct QueueDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
};

// Only ever pointed to here, so a declaration is enough; the same holds for the other structs
// declared without a body.
struct Limits;

struct DeviceDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    // Requesting a feature the adapter lacks makes the device request fail, so adapterHasFeature
    // should be asked first.
    std::size_t requiredFeatureCount = 0;
    const Enum* requiredFeatures = nullptr;
    // Null accepts the default limits.
    const Limits* requiredLimits = nullptr;
    QueueDescriptor defaultQueue;
    DeviceLostCallbackInfo deviceLostCallbackInfo;
    UncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

struct BufferDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    // Zero is no valid usage, so each caller has to fill it in.
    Flags usage = 0;
    std::uint64_t size = 0;
    Bool mappedAtCreation = 0;
};

// Width has no useful default, while height and layers default to 1, so a 2D size needs just width
// and height.
struct Extent3D {
    std::uint32_t width = 0;
    std::uint32_t height = 1;
    std::uint32_t depthOrArrayLayers = 1;
};

struct Origin3D {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
};

struct TextureDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    Flags usage = 0;
    Enum dimension = textureDimension::D2;
    Extent3D size;
    Enum format = 0;
    std::uint32_t mipLevelCount = 1;
    std::uint32_t sampleCount = 1;
    // Zero means views use the texture's own format, apart from variants that WebGPU allows
    // without listing.
    std::size_t viewFormatCount = 0;
    const Enum* viewFormats = nullptr;
};

// The defaults describe a view of the whole texture: its own format, all mip levels and all layers
// that the dimension takes in.
struct TextureViewDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    Enum format = 0;
    Enum dimension = textureViewDimension::Undefined;
    std::uint32_t baseMipLevel = 0;
    std::uint32_t mipLevelCount = kMipLevelCountUndefined;
    std::uint32_t baseArrayLayer = 0;
    std::uint32_t arrayLayerCount = kArrayLayerCountUndefined;
    Enum aspect = textureAspect::Undefined;
    Flags usage = 0;
};

struct SamplerDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    Enum addressModeU = 0;
    Enum addressModeV = 0;
    Enum addressModeW = 0;
    Enum magFilter = 0;
    Enum minFilter = 0;
    Enum mipmapFilter = 0;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 32.0f;
    Enum compare = compareFunction::Undefined;
    // 1 turns anisotropic filtering off; 0 is not valid. The field is 16 bits wide, unlike its
    // neighbours.
    std::uint16_t maxAnisotropy = 1;
};

// Put sType::ShaderSourceWGSL into chain.sType and the address of chain into
// ShaderModuleDescriptor::nextInChain. The descriptor has no field for code itself.
struct ShaderSourceWGSL {
    ChainedStruct chain;
    StringView code;
};

struct ShaderModuleDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
};

struct ConstantEntry;
struct VertexBufferLayout;

struct VertexState {
    ChainedStruct* nextInChain = nullptr;
    ShaderModule module = nullptr;
    StringView entryPoint;
    std::size_t constantCount = 0;
    const ConstantEntry* constants = nullptr;
    // With zero buffers the vertex shader has to make its positions itself, for example from the
    // vertex index.
    std::size_t bufferCount = 0;
    const VertexBufferLayout* buffers = nullptr;
};

struct PrimitiveState {
    ChainedStruct* nextInChain = nullptr;
    Enum topology = 0;
    Enum stripIndexFormat = 0;
    Enum frontFace = 0;
    Enum cullMode = 0;
    Bool unclippedDepth = 0;
};

struct MultisampleState {
    ChainedStruct* nextInChain = nullptr;
    std::uint32_t count = 1;
    // All bits set keeps every sample.
    std::uint32_t mask = 0xFFFFFFFF;
    Bool alphaToCoverageEnabled = 0;
};

struct BlendState;

struct ColorTargetState {
    ChainedStruct* nextInChain = nullptr;
    Enum format = 0;
    // Null means no blending: the shader's output replaces what the target held.
    const BlendState* blend = nullptr;
    Flags writeMask = colorWriteMask::All;
};

struct FragmentState {
    ChainedStruct* nextInChain = nullptr;
    ShaderModule module = nullptr;
    StringView entryPoint;
    std::size_t constantCount = 0;
    const ConstantEntry* constants = nullptr;
    std::size_t targetCount = 0;
    const ColorTargetState* targets = nullptr;
};

struct DepthStencilState;

struct RenderPipelineDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    // Null makes the library derive the layout from the shader; the bind group layout is then
    // fetched from the finished pipeline, as wave_group does for compute.
    PipelineLayout layout = nullptr;
    VertexState vertex;
    PrimitiveState primitive;
    const DepthStencilState* depthStencil = nullptr;
    MultisampleState multisample;
    // A pointer, unlike the vertex state, because a pipeline may have no fragment stage.
    const FragmentState* fragment = nullptr;
};

// Set just one of buffer, sampler and textureView; the others stay null. Offset and size matter
// for buffers only, and their defaults bind the whole buffer.
struct BindGroupEntry {
    ChainedStruct* nextInChain = nullptr;
    std::uint32_t binding = 0;
    Buffer buffer = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t size = kWholeSize;
    Sampler sampler = nullptr;
    TextureView textureView = nullptr;
};

struct BindGroupDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    BindGroupLayout layout = nullptr;
    std::size_t entryCount = 0;
    // Read during the create call only, so a local array will do.
    const BindGroupEntry* entries = nullptr;
};

struct ComputeState {
    ChainedStruct* nextInChain = nullptr;
    ShaderModule module = nullptr;
    StringView entryPoint;
    std::size_t constantCount = 0;
    const ConstantEntry* constants = nullptr;
};

struct ComputePipelineDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    PipelineLayout layout = nullptr;
    ComputeState compute;
};

struct PassTimestampWrites;

struct ComputePassDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    const PassTimestampWrites* timestampWrites = nullptr;
};

struct CommandEncoderDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
};

struct CommandBufferDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
};

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
};

struct RenderPassColorAttachment {
    ChainedStruct* nextInChain = nullptr;
    TextureView view = nullptr;
    // Must keep this default for 2D views.
    std::uint32_t depthSlice = kDepthSliceUndefined;
    TextureView resolveTarget = nullptr;
    // Zero is undefined for both loadOp and storeOp, and an attachment with a view needs real
    // values.
    Enum loadOp = 0;
    Enum storeOp = 0;
    // Used only with loadOp::Clear.
    Color clearValue;
};

struct RenderPassDepthStencilAttachment;
struct PassTimestampWrites;

struct RenderPassDescriptor {
    ChainedStruct* nextInChain = nullptr;
    StringView label;
    std::size_t colorAttachmentCount = 0;
    const RenderPassColorAttachment* colorAttachments = nullptr;
    const RenderPassDepthStencilAttachment* depthStencilAttachment = nullptr;
    QuerySet occlusionQuerySet = nullptr;
    const PassTimestampWrites* timestampWrites = nullptr;
};

struct TexelCopyBufferLayout {
    std::uint64_t offset = 0;
    // The maximum value means "not given", which is allowed only when a single row is copied.
    // Texture-to-buffer copies in an encoder need a multiple of 256: 100 RGBA8Unorm texels are 400
    // bytes, so a row takes 512. queueWriteTexture has no such rule.
    std::uint32_t bytesPerRow = UINT32_MAX;
    std::uint32_t rowsPerImage = UINT32_MAX;
};

struct TexelCopyBufferInfo {
    TexelCopyBufferLayout layout;
    Buffer buffer = nullptr;
};

struct TexelCopyTextureInfo {
    Texture texture = nullptr;
    std::uint32_t mipLevel = 0;
    Origin3D origin;
    Enum aspect = textureAspect::All;
};

// The library's entry points, looked up by name when the library is opened.
struct Functions {
    Instance (*createInstance)(const InstanceDescriptor*);
    void (*instanceRelease)(Instance);
    Future (*instanceRequestAdapter)(Instance, const RequestAdapterOptions*, RequestAdapterCallbackInfo);
    // The last argument is a timeout in nanoseconds; 0 just polls.
    Enum (*instanceWaitAny)(Instance, std::size_t, FutureWaitInfo*, std::uint64_t);
    void (*adapterRelease)(Adapter);
    Enum (*adapterGetInfo)(Adapter, AdapterInfo*);
    void (*adapterInfoFreeMembers)(AdapterInfo);
    Bool (*adapterHasFeature)(Adapter, Enum);
    Future (*adapterRequestDevice)(Adapter, const DeviceDescriptor*, RequestDeviceCallbackInfo);
    void (*deviceRelease)(Device);
    // Destroying ends the device's work and frees its resources at once, whereas deviceRelease
    // only drops one reference.
    void (*deviceDestroy)(Device);
    Queue (*deviceGetQueue)(Device);
    Bool (*deviceHasFeature)(Device, Enum);
    // Scopes form a stack on the device, so each push needs its own pop, which reports the first
    // error caught since that push.
    void (*devicePushErrorScope)(Device, Enum);
    Future (*devicePopErrorScope)(Device, PopErrorScopeCallbackInfo);
    Buffer (*deviceCreateBuffer)(Device, const BufferDescriptor*);
    Texture (*deviceCreateTexture)(Device, const TextureDescriptor*);
    Sampler (*deviceCreateSampler)(Device, const SamplerDescriptor*);
    ShaderModule (*deviceCreateShaderModule)(Device, const ShaderModuleDescriptor*);
    RenderPipeline (*deviceCreateRenderPipeline)(Device, const RenderPipelineDescriptor*);
    BindGroup (*deviceCreateBindGroup)(Device, const BindGroupDescriptor*);
    CommandEncoder (*deviceCreateCommandEncoder)(Device, const CommandEncoderDescriptor*);
    void (*queueRelease)(Queue);
    // Copies the data before returning, so the source may be a local array. Offset and size must
    // be multiples of 4.
    void (*queueWriteBuffer)(Queue, Buffer, std::uint64_t, const void*, std::size_t);
    void (*queueWriteTexture)(Queue, const TexelCopyTextureInfo*, const void*, std::size_t,
                              const TexelCopyBufferLayout*, const Extent3D*);
    // A command buffer can be submitted only once.
    void (*queueSubmit)(Queue, std::size_t, const CommandBuffer*);
    void (*bufferRelease)(Buffer);
    std::uint64_t (*bufferGetSize)(Buffer);
    Flags (*bufferGetUsage)(Buffer);
    Future (*bufferMapAsync)(Buffer, Flags, std::size_t, std::size_t, BufferMapCallbackInfo);
    // The pointer is valid only between a completed bufferMapAsync and bufferUnmap, and the buffer
    // must be unmapped before the queue uses it again.
    const void* (*bufferGetConstMappedRange)(Buffer, std::size_t, std::size_t);
    void (*bufferUnmap)(Buffer);
    void (*textureRelease)(Texture);
    TextureView (*textureCreateView)(Texture, const TextureViewDescriptor*);
    std::uint32_t (*textureGetWidth)(Texture);
    std::uint32_t (*textureGetHeight)(Texture);
    std::uint32_t (*textureGetDepthOrArrayLayers)(Texture);
    std::uint32_t (*textureGetMipLevelCount)(Texture);
    std::uint32_t (*textureGetSampleCount)(Texture);
    Enum (*textureGetFormat)(Texture);
    Enum (*textureGetDimension)(Texture);
    Flags (*textureGetUsage)(Texture);
    void (*textureViewRelease)(TextureView);
    void (*samplerRelease)(Sampler);
    void (*shaderModuleRelease)(ShaderModule);
    void (*renderPipelineRelease)(RenderPipeline);
    // Returns a reference the caller owns and has to release with bindGroupLayoutRelease.
    BindGroupLayout (*renderPipelineGetBindGroupLayout)(RenderPipeline, std::uint32_t);
    void (*bindGroupLayoutRelease)(BindGroupLayout);
    void (*bindGroupRelease)(BindGroup);
    void (*commandEncoderRelease)(CommandEncoder);
    // The command encoder is locked until the pass is ended; releasing the pass encoder does not
    // end it.
    RenderPassEncoder (*commandEncoderBeginRenderPass)(CommandEncoder, const RenderPassDescriptor*);
    void (*commandEncoderCopyTextureToBuffer)(CommandEncoder, const TexelCopyTextureInfo*,
                                              const TexelCopyBufferInfo*, const Extent3D*);
    // The encoder can record nothing more afterwards, though it must still be released.
    CommandBuffer (*commandEncoderFinish)(CommandEncoder, const CommandBufferDescriptor*);
    void (*commandBufferRelease)(CommandBuffer);
    void (*renderPassEncoderSetPipeline)(RenderPassEncoder, RenderPipeline);
    void (*renderPassEncoderSetBindGroup)(RenderPassEncoder, std::uint32_t, BindGroup, std::size_t,
                                          const std::uint32_t*);
    void (*renderPassEncoderDraw)(RenderPassEncoder, std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::uint32_t);
    void (*renderPassEncoderEnd)(RenderPassEncoder);
    void (*renderPassEncoderRelease)(RenderPassEncoder);
    ComputePipeline (*deviceCreateComputePipeline)(Device, const ComputePipelineDescriptor*);
    BindGroupLayout (*computePipelineGetBindGroupLayout)(ComputePipeline, std::uint32_t);
    void (*computePipelineRelease)(ComputePipeline);
    ComputePassEncoder (*commandEncoderBeginComputePass)(CommandEncoder, const ComputePassDescriptor*);
    void (*computePassEncoderSetPipeline)(ComputePassEncoder, ComputePipeline);
    // The last two arguments are the count and the array of dynamic offsets; 0 and null when the
    // layout has none.
    void (*computePassEncoderSetBindGroup)(ComputePassEncoder, std::uint32_t, BindGroup, std::size_t,
                                           const std::uint32_t*);
    // Counts workgroups, not shader invocations: 8, 8, 1 starts 64 groups, each of the size the
    // shader declares.
    void (*computePassEncoderDispatchWorkgroups)(ComputePassEncoder, std::uint32_t, std::uint32_t, std::uint32_t);
    void (*computePassEncoderEnd)(ComputePassEncoder);
    void (*computePassEncoderRelease)(ComputePassEncoder);
};

// The opened library, or the text saying why it could not be opened. The library is opened once
// per process and stays loaded. Without an X or Wayland display, EGL is pointed at Mesa's
// surfaceless platform (EGL_PLATFORM, unless already set) so that the GL backends find a display. Its path: $VELMORA_WEBGPU_LIBRARY when set, else the copy the
// build installed, else "libwebgpu_wrapper.so" on the loader's search path.
const Functions* library(std::string* error);

// The backend's name as the definition spells it ("Vulkan", "OpenGLES", ...).
std::string backend_name(Enum backend);

}  // namespace webgpu
