#pragma once

// Typed records decoded out of the manifest's runtime section, an already-read generic value.
// Failure texts carry no position: the value no longer knows where it stood in the text.

#include "velmora_shader_library/library_renderer/manifest.h"
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace library_renderer {

// The configuration of a pointer driver.
struct MouseConfig {
    std::string type;
    std::optional<JsonValue> x;
    std::optional<JsonValue> y;
    double originX = 0.5;
    double originY = 0.5;
    double reach = 1.0;
    bool invertX = false;
    bool invertY = false;
    double smoothing = 0;
    double momentum = 0;
    friend bool operator==(const MouseConfig&, const MouseConfig&) = default;

    static ReadResult<MouseConfig> deserialize(JsonValue value);
};

// A wave simulation.
struct WaveSpec {
    std::string kind;
    std::string textureKey;
    std::uint32_t resolution = 0;
    float damping = 0;
    float radius = 0;
    float radiusScale = 0;
    float speedMax = 0;
    float teleportGuard = 0;
    std::uint64_t stateBufferByteLength = 0;
    friend bool operator==(const WaveSpec&, const WaveSpec&) = default;

    static ReadResult<WaveSpec> deserialize(JsonValue value);
};

ReadResult<Layout> deserialize_layout(JsonValue value);

enum class HostFrameKind { StudioOrbits, FloatingParticles, SpringLattice };

// The variant named by the "kind" value of a host-frame entry.
ReadResult<HostFrameKind> deserialize_host_frame_kind(const JsonValue& value);

// One element of the runtime section's "hostFrames".
ReadResult<HostFrameDescriptor> deserialize_host_frame(JsonValue value);

}  // namespace library_renderer

namespace library_shapes {

struct Domain {
    double originX = 0;
    double originY = 0;
    double spanX = 0;
    double spanY = 0;
    double rBound = 0;
    friend bool operator==(const Domain&, const Domain&) = default;

    static library_renderer::ReadResult<Domain> deserialize(library_renderer::JsonValue value);
};

// A volumetric shape.
struct Descriptor {
    std::string nodeId;
    std::string shapeType;
    std::map<std::string, library_renderer::JsonValue> config;
    std::map<std::string, double> defaults;
    std::string marchBufferKey;
    library_renderer::Layout marchLayout;
    std::string kernelFile;
    std::uint32_t maxRes = 0;
    std::array<std::uint32_t, 3> workgroupSize{};
    std::uint64_t scaleOffset = 0;
    std::optional<double> scale;
    Domain domain;
    std::map<std::string, std::uint64_t> extraFields;
    double footprintScale = 1.0;
    friend bool operator==(const Descriptor&, const Descriptor&) = default;

    static library_renderer::ReadResult<Descriptor> deserialize(library_renderer::JsonValue value);
};

}  // namespace library_shapes
