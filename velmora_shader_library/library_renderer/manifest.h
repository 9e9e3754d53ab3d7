#pragma once

// The records of a shader-effect bundle: its manifest, the resources it declares and the
// host-frame descriptors carried in its runtime section. Plain values, read once and then only
// read; nothing in them refers back to the bundle's files.

#include "velmora_shader_library/library_renderer/json_value.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace library_renderer {

// One node of a buffer layout tree. Offsets are absolute byte offsets in the buffer at every depth.
struct Layout {
    std::string type;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::map<std::string, Layout> members;
    std::uint64_t count = 0;
    std::uint64_t stride = 0;
    // Layout of element 0 of an array node; a single owned child that may be absent.
    std::unique_ptr<Layout> element;

    Layout() = default;
    Layout(const Layout& other)
        : type(other.type), offset(other.offset), size(other.size), members(other.members),
          count(other.count), stride(other.stride),
          element(other.element ? std::make_unique<Layout>(*other.element) : nullptr) {}
    Layout(Layout&&) noexcept = default;
    Layout& operator=(const Layout& other) {
        if (this != &other) *this = Layout(other);
        return *this;
    }
    Layout& operator=(Layout&&) noexcept = default;

    friend bool operator==(const Layout& a, const Layout& b) {
        if (a.type != b.type || a.offset != b.offset || a.size != b.size || a.members != b.members ||
            a.count != b.count || a.stride != b.stride || bool(a.element) != bool(b.element))
            return false;
        return !a.element || *a.element == *b.element;
    }
};

struct Uniform {
    std::string file;
    std::uint32_t group = 0;
    std::uint32_t binding = 0;
    std::uint64_t byteLength = 0;
    Layout layout;
    friend bool operator==(const Uniform&, const Uniform&) = default;
};

// A reference to an object of the bundle by kind and name within that kind.
struct Resource {
    std::string kind;
    std::string key;
    friend bool operator==(const Resource&, const Resource&) = default;
};

struct Binding {
    std::uint32_t group = 0;
    std::uint32_t binding = 0;
    std::string addressSpace;
    std::string name;
    std::string type;
    std::optional<Resource> resource;
    friend bool operator==(const Binding&, const Binding&) = default;
};

struct Pass {
    std::string file;
    std::string target;
    std::string format;
    std::string entry;
    std::vector<std::string> reads;
    std::vector<Binding> bindings;
    friend bool operator==(const Pass&, const Pass&) = default;
};

struct Clock {
    std::string nodeId;
    std::string field;
    std::optional<std::uint64_t> enabledOffset;
    std::uint64_t offset = 0;
    double speed = 0;
    std::optional<std::uint64_t> speedOffset;
    std::string type;
    friend bool operator==(const Clock&, const Clock&) = default;

    // The name the renderer keys the clock's state by.
    std::string name() const {
        return nodeId.empty() ? "offset:" + std::to_string(offset) : nodeId + "." + field;
    }
};

struct TextureSpec {
    std::string key;
    std::optional<std::string> file;
    std::optional<std::string> initialization;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string format;
    bool storage = false;
    friend bool operator==(const TextureSpec&, const TextureSpec&) = default;
};

struct SamplerSpec {
    std::string magFilter;
    std::string minFilter;
    std::string addressModeU;
    std::string addressModeV;
    friend bool operator==(const SamplerSpec&, const SamplerSpec&) = default;
};

struct BufferSpec {
    std::string key;
    std::string file;
    std::string kind;
    std::uint64_t byteLength = 0;
    friend bool operator==(const BufferSpec&, const BufferSpec&) = default;
};

struct ComputeSpec {
    std::string kind;
    std::string file;
    std::string entry;
    std::vector<Binding> bindings;
    std::array<std::uint32_t, 3> workgroups{};
    friend bool operator==(const ComputeSpec&, const ComputeSpec&) = default;
};

struct Manifest {
    std::uint32_t artifactVersion = 0;
    Uniform uniform;
    std::vector<Pass> passes;
    std::vector<Clock> clocks;
    std::vector<TextureSpec> textures;
    std::map<std::string, SamplerSpec> samplers;
    // Kept unparsed; the renderer interprets it.
    JsonValue runtime;
    std::map<std::string, Resource> bindingResources;
    bool flipY = false;
    std::string finalColorEncoding;
    std::vector<ComputeSpec> computeKernels;
    std::vector<BufferSpec> buffers;
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Host-computed frames described in the runtime section's "hostFrames".
struct Orbit {
    double radiusX = 0;
    double radiusY = 0;
    double freqX = 0;
    double freqY = 0;
    double phaseX = 0;
    double phaseY = 0;
    friend bool operator==(const Orbit&, const Orbit&) = default;
};

struct StudioOrbits {
    std::string nodeId;
    double speed = 0;
    std::uint64_t posA = 0;
    std::uint64_t posB = 0;
    std::vector<Orbit> orbits;
    friend bool operator==(const StudioOrbits&, const StudioOrbits&) = default;
};

// The two simulated kinds share their fields.
struct SimulatedHostFrame {
    std::string nodeId;
    JsonValue props;
    std::string bufferKey;
    Layout layout;
    std::vector<std::string> kernels;
    friend bool operator==(const SimulatedHostFrame&, const SimulatedHostFrame&) = default;
};

struct FloatingParticles : SimulatedHostFrame {};
struct SpringLattice : SimulatedHostFrame {};

using HostFrameDescriptor = std::variant<StudioOrbits, FloatingParticles, SpringLattice>;

}  // namespace library_renderer
