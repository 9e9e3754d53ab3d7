// The WebGPU structs as this library declares them, checked two ways: their sizes and field
// offsets against the numbers the public definition gives on x86-64, and against Dawn itself,
// which must read every field where it is declared (objects come back with the sizes, formats
// and labels they were given) and write its answers where they are declared.

#include "velmora_shader_library/library_renderer/webgpu_interface.h"

#include "tests/velmora_shader_library/gpu_test_support.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace webgpu;
using library_renderer::GpuContext;
using library_renderer::ValidationScope;

// Both macros check at compile time, so a struct that drifts stops the build before any device is
// needed; the message names the type, or the type and field.
#define LAYOUT(type, size) static_assert(sizeof(type) == (size), #type " size")
#define FIELD(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

LAYOUT(StringView, 16);
LAYOUT(ChainedStruct, 16);
LAYOUT(Future, 8);
// The Future takes 8 bytes and completed 4 more; the rest is padding, so that the structs in an
// array stay aligned to 8.
LAYOUT(FutureWaitInfo, 16);
FIELD(FutureWaitInfo, completed, 8);
// timedWaitAnyEnable is 4 bytes wide and timedWaitAnyMaxCount is 8, hence the gap between 12 and
// 16.
LAYOUT(InstanceCapabilities, 24);
FIELD(InstanceCapabilities, timedWaitAnyEnable, 8);
FIELD(InstanceCapabilities, timedWaitAnyMaxCount, 16);
LAYOUT(InstanceDescriptor, 32);
FIELD(InstanceDescriptor, capabilities, 8);
LAYOUT(RequestAdapterOptions, 32);
FIELD(RequestAdapterOptions, featureLevel, 8);
FIELD(RequestAdapterOptions, powerPreference, 12);
FIELD(RequestAdapterOptions, forceFallbackAdapter, 16);
FIELD(RequestAdapterOptions, backendType, 20);
FIELD(RequestAdapterOptions, compatibleSurface, 24);
LAYOUT(RequestAdapterCallbackInfo, 40);
FIELD(RequestAdapterCallbackInfo, mode, 8);
FIELD(RequestAdapterCallbackInfo, callback, 16);
FIELD(RequestAdapterCallbackInfo, userdata1, 24);
FIELD(RequestAdapterCallbackInfo, userdata2, 32);
// There is no mode field here, unlike in the adapter callback, so callback follows the chain
// pointer directly at 8.
LAYOUT(UncapturedErrorCallbackInfo, 32);
FIELD(UncapturedErrorCallbackInfo, callback, 8);
// Four string views of 16 bytes run from 8 to 72, then six 32-bit numbers fill the rest up to 96
// with no padding.
LAYOUT(AdapterInfo, 96);
FIELD(AdapterInfo, vendor, 8);
FIELD(AdapterInfo, architecture, 24);
FIELD(AdapterInfo, device, 40);
FIELD(AdapterInfo, description, 56);
FIELD(AdapterInfo, backendType, 72);
FIELD(AdapterInfo, adapterType, 76);
FIELD(AdapterInfo, vendorID, 80);
FIELD(AdapterInfo, deviceID, 84);
FIELD(AdapterInfo, subgroupMinSize, 88);
FIELD(AdapterInfo, subgroupMaxSize, 92);
LAYOUT(QueueDescriptor, 24);
LAYOUT(DeviceDescriptor, 144);
FIELD(DeviceDescriptor, label, 8);
FIELD(DeviceDescriptor, requiredFeatureCount, 24);
FIELD(DeviceDescriptor, requiredFeatures, 32);
FIELD(DeviceDescriptor, requiredLimits, 40);
LAYOUT(ComputeState, 48);
FIELD(ComputeState, module, 8);
FIELD(ComputeState, entryPoint, 16);
FIELD(ComputeState, constantCount, 32);
FIELD(ComputeState, constants, 40);
LAYOUT(ComputePipelineDescriptor, 80);
FIELD(ComputePipelineDescriptor, label, 8);
FIELD(ComputePipelineDescriptor, layout, 24);
FIELD(ComputePipelineDescriptor, compute, 32);
LAYOUT(ComputePassDescriptor, 32);
FIELD(ComputePassDescriptor, label, 8);
FIELD(ComputePassDescriptor, timestampWrites, 24);
// The nested structs are held by value, so their sizes fix what follows: 48 + 24 for the queue
// gives 72, + 40 gives 112, + 32 gives the full 144. A change in one of them moves the rest.
FIELD(DeviceDescriptor, defaultQueue, 48);
FIELD(DeviceDescriptor, deviceLostCallbackInfo, 72);
FIELD(DeviceDescriptor, uncapturedErrorCallbackInfo, 112);
LAYOUT(BufferDescriptor, 48);
FIELD(BufferDescriptor, usage, 24);
FIELD(BufferDescriptor, size, 32);
FIELD(BufferDescriptor, mappedAtCreation, 40);
LAYOUT(Extent3D, 12);
LAYOUT(Origin3D, 12);
// size is three 32-bit numbers at 36, so format comes at 48; sampleCount ends at 60, and
// viewFormatCount waits for the next multiple of 8, which is 64.
LAYOUT(TextureDescriptor, 80);
FIELD(TextureDescriptor, usage, 24);
FIELD(TextureDescriptor, dimension, 32);
FIELD(TextureDescriptor, size, 36);
FIELD(TextureDescriptor, format, 48);
FIELD(TextureDescriptor, mipLevelCount, 52);
FIELD(TextureDescriptor, sampleCount, 56);
FIELD(TextureDescriptor, viewFormatCount, 64);
FIELD(TextureDescriptor, viewFormats, 72);
LAYOUT(TextureViewDescriptor, 64);
FIELD(TextureViewDescriptor, format, 24);
FIELD(TextureViewDescriptor, dimension, 28);
FIELD(TextureViewDescriptor, baseMipLevel, 32);
FIELD(TextureViewDescriptor, mipLevelCount, 36);
FIELD(TextureViewDescriptor, baseArrayLayer, 40);
FIELD(TextureViewDescriptor, arrayLayerCount, 44);
FIELD(TextureViewDescriptor, aspect, 48);
// aspect ends at 52, but usage is 64 bits wide and has to start at 56.
FIELD(TextureViewDescriptor, usage, 56);
LAYOUT(SamplerDescriptor, 64);
FIELD(SamplerDescriptor, addressModeU, 24);
FIELD(SamplerDescriptor, addressModeV, 28);
FIELD(SamplerDescriptor, addressModeW, 32);
FIELD(SamplerDescriptor, magFilter, 36);
FIELD(SamplerDescriptor, minFilter, 40);
FIELD(SamplerDescriptor, mipmapFilter, 44);
FIELD(SamplerDescriptor, lodMinClamp, 48);
FIELD(SamplerDescriptor, lodMaxClamp, 52);
FIELD(SamplerDescriptor, compare, 56);
FIELD(SamplerDescriptor, maxAnisotropy, 60);
// Begins with a ChainedStruct by value, not with a pointer to one, which puts code at 16: this
// struct is itself a link in a descriptor's chain.
LAYOUT(ShaderSourceWGSL, 32);
FIELD(ShaderSourceWGSL, code, 16);
LAYOUT(ShaderModuleDescriptor, 24);
LAYOUT(VertexState, 64);
FIELD(VertexState, module, 8);
FIELD(VertexState, entryPoint, 16);
FIELD(VertexState, constantCount, 32);
FIELD(VertexState, bufferCount, 48);
FIELD(VertexState, buffers, 56);
LAYOUT(PrimitiveState, 32);
FIELD(PrimitiveState, topology, 8);
FIELD(PrimitiveState, cullMode, 20);
FIELD(PrimitiveState, unclippedDepth, 24);
LAYOUT(MultisampleState, 24);
FIELD(MultisampleState, count, 8);
FIELD(MultisampleState, mask, 12);
FIELD(MultisampleState, alphaToCoverageEnabled, 16);
LAYOUT(ColorTargetState, 32);
FIELD(ColorTargetState, format, 8);
FIELD(ColorTargetState, blend, 16);
FIELD(ColorTargetState, writeMask, 24);
LAYOUT(FragmentState, 64);
FIELD(FragmentState, targetCount, 48);
FIELD(FragmentState, targets, 56);
// Nested by value again: vertex at 32 + 64 gives 96, primitive + 32 gives 128, and multisample at
// 136 + 24 gives 160. depthStencil and fragment are pointers and take only 8 bytes each.
LAYOUT(RenderPipelineDescriptor, 168);
FIELD(RenderPipelineDescriptor, layout, 24);
FIELD(RenderPipelineDescriptor, vertex, 32);
FIELD(RenderPipelineDescriptor, primitive, 96);
FIELD(RenderPipelineDescriptor, depthStencil, 128);
FIELD(RenderPipelineDescriptor, multisample, 136);
FIELD(RenderPipelineDescriptor, fragment, 160);
LAYOUT(BindGroupEntry, 56);
FIELD(BindGroupEntry, binding, 8);
FIELD(BindGroupEntry, buffer, 16);
FIELD(BindGroupEntry, offset, 24);
FIELD(BindGroupEntry, size, 32);
FIELD(BindGroupEntry, sampler, 40);
FIELD(BindGroupEntry, textureView, 48);
LAYOUT(BindGroupDescriptor, 48);
FIELD(BindGroupDescriptor, layout, 24);
FIELD(BindGroupDescriptor, entryCount, 32);
FIELD(BindGroupDescriptor, entries, 40);
LAYOUT(CommandEncoderDescriptor, 24);
LAYOUT(CommandBufferDescriptor, 24);
LAYOUT(Color, 32);
// depthSlice takes 4 bytes at 16, and the handle after it needs 24; clearValue is four doubles, so
// 40 + 32 = 72.
LAYOUT(RenderPassColorAttachment, 72);
FIELD(RenderPassColorAttachment, view, 8);
FIELD(RenderPassColorAttachment, depthSlice, 16);
FIELD(RenderPassColorAttachment, resolveTarget, 24);
FIELD(RenderPassColorAttachment, loadOp, 32);
FIELD(RenderPassColorAttachment, storeOp, 36);
FIELD(RenderPassColorAttachment, clearValue, 40);
LAYOUT(RenderPassDescriptor, 64);
FIELD(RenderPassDescriptor, colorAttachmentCount, 24);
FIELD(RenderPassDescriptor, colorAttachments, 32);
FIELD(RenderPassDescriptor, depthStencilAttachment, 40);
FIELD(RenderPassDescriptor, occlusionQuerySet, 48);
FIELD(RenderPassDescriptor, timestampWrites, 56);
// The copy structs have no chain pointer: bytesPerRow follows a 64-bit offset, and
// TexelCopyBufferInfo holds this layout by value, so its buffer comes at 16.
LAYOUT(TexelCopyBufferLayout, 16);
FIELD(TexelCopyBufferLayout, bytesPerRow, 8);
FIELD(TexelCopyBufferLayout, rowsPerImage, 12);
LAYOUT(TexelCopyBufferInfo, 24);
FIELD(TexelCopyBufferInfo, buffer, 16);
LAYOUT(TexelCopyTextureInfo, 32);
FIELD(TexelCopyTextureInfo, mipLevel, 8);
FIELD(TexelCopyTextureInfo, origin, 12);
FIELD(TexelCopyTextureInfo, aspect, 24);

namespace {

// Hands the caller the context itself. EXPECT is used because ASSERT cannot stand in a function
// that returns a value; the error text is asked for only when the check fails.
GpuContext open() {
    auto gpu = library_renderer::open_gpu(library_renderer::StorageAccess::None);
    EXPECT_TRUE(gpu.ok()) << gpu.error();
    return std::move(gpu).value();
}

}  // namespace

TEST(WebGpuLayoutTest, TheLibraryReadsDescriptorsWhereTheyAreDeclared) {
    REQUIRE_GPU();
    GpuContext gpu = open();
    const Functions* api = gpu.api;

    // Opened before the first descriptor is used and popped after the last, so one check covers
    // the buffer, texture, view and sampler. The view and sampler are not read back, so for them
    // it is the whole check.
    ValidationScope scope(gpu);
    BufferDescriptor buffer_descriptor;
    buffer_descriptor.label = StringView::of("layout probe");
    buffer_descriptor.usage = bufferUsage::Uniform | bufferUsage::CopyDst;
    buffer_descriptor.size = 272;
    Buffer buffer = api->deviceCreateBuffer(gpu.device.get(), &buffer_descriptor);
    EXPECT_EQ(api->bufferGetSize(buffer), 272u);
    EXPECT_EQ(api->bufferGetUsage(buffer), bufferUsage::Uniform | bufferUsage::CopyDst);
    api->bufferRelease(buffer);

    TextureDescriptor texture_descriptor;
    texture_descriptor.label = StringView::of("layout texture");
    texture_descriptor.usage = textureUsage::CopySrc | textureUsage::TextureBinding | textureUsage::RenderAttachment;
    // Width, height and layer count all differ, so two swapped fields cannot pass.
    texture_descriptor.size = {65, 7, 1};
    texture_descriptor.format = textureFormat::RGBA16Float;
    Texture texture = api->deviceCreateTexture(gpu.device.get(), &texture_descriptor);
    EXPECT_EQ(api->textureGetWidth(texture), 65u);
    EXPECT_EQ(api->textureGetHeight(texture), 7u);
    EXPECT_EQ(api->textureGetDepthOrArrayLayers(texture), 1u);
    EXPECT_EQ(api->textureGetFormat(texture), textureFormat::RGBA16Float);
    // Dimension, mip count and sample count were not set above, so these answers show what the
    // declared defaults lead to.
    EXPECT_EQ(api->textureGetDimension(texture), textureDimension::D2);
    EXPECT_EQ(api->textureGetMipLevelCount(texture), 1u);
    EXPECT_EQ(api->textureGetSampleCount(texture), 1u);
    EXPECT_EQ(api->textureGetUsage(texture), texture_descriptor.usage);
    TextureViewDescriptor view_descriptor;
    view_descriptor.format = textureFormat::RGBA16Float;
    view_descriptor.dimension = textureViewDimension::D2;
    view_descriptor.mipLevelCount = 1;
    view_descriptor.arrayLayerCount = 1;
    view_descriptor.aspect = textureAspect::All;
    // Handles from the function table are plain ones, released by hand; the view can go at once,
    // since creating it is all that is tested.
    api->textureViewRelease(api->textureCreateView(texture, &view_descriptor));

    SamplerDescriptor sampler_descriptor;
    sampler_descriptor.addressModeU = addressMode::Repeat;
    sampler_descriptor.addressModeV = addressMode::MirrorRepeat;
    sampler_descriptor.addressModeW = addressMode::ClampToEdge;
    sampler_descriptor.magFilter = filterMode::Linear;
    sampler_descriptor.minFilter = filterMode::Nearest;
    sampler_descriptor.mipmapFilter = mipmapFilterMode::Nearest;
    api->samplerRelease(api->deviceCreateSampler(gpu.device.get(), &sampler_descriptor));
    EXPECT_EQ(scope.pop(), std::nullopt);
    api->textureRelease(texture);
}

TEST(WebGpuLayoutTest, TheLibraryWritesAnswersWhereTheyAreDeclared) {
    REQUIRE_GPU();
    GpuContext gpu = open();
    // Adapter information: texts that read as text, a backend the definition knows.
    EXPECT_FALSE(gpu.adapter.name.empty());
    EXPECT_NE(webgpu::backend_name(gpu.adapter.adapter_type), "");
    EXPECT_TRUE(gpu.adapter.backend == "Vulkan" || gpu.adapter.backend == "OpenGLES" ||
                gpu.adapter.backend == "OpenGL")
        << gpu.adapter.backend;
    EXPECT_GE(gpu.adapter.adapter_type, 1u);
    EXPECT_LE(gpu.adapter.adapter_type, 4u);

    // An error scope's answer: the type and the message, with the label read from the string view.
    ValidationScope outer(gpu);
    // Declared outside the block so that the message outlives the inner scope. Scopes form a
    // stack: an error goes to the innermost one, and the inner must be popped before the outer.
    std::optional<std::string> caught;
    {
        ValidationScope scope(gpu);
        BufferDescriptor bad;
        bad.label = StringView::of("labelled-probe-buffer");
        // A buffer with no usage is invalid, while a size of 4 is fine, so the usage is what gets
        // reported.
        bad.usage = 0;
        bad.size = 4;
        // Creation that fails validation still returns a handle, to an invalid buffer, which has
        // to be released like any other.
        gpu.api->bufferRelease(gpu.api->deviceCreateBuffer(gpu.device.get(), &bad));
        caught = scope.pop();
    }
    // ASSERT and not EXPECT, because the lines below read the optional, which must hold a message
    // by then.
    ASSERT_TRUE(caught);
    EXPECT_NE(caught->find("labelled-probe-buffer"), std::string::npos) << *caught;
    // The device's label, read from its descriptor.
    EXPECT_NE(caught->find("\"Shader library\""), std::string::npos) << *caught;
    // Nothing is left for the outer scope: the inner one caught the error and did not pass it on.
    EXPECT_EQ(outer.pop(), std::nullopt);
}
