#pragma once

// The thirty built-in shader effects, each a complete bundle compiled into the program, and
// the uniform layout of each effect for the application's controls.

#include "velmora_shader_library/library_renderer/bundle_files.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace library_catalog {

using library_renderer::BundleFiles;
using library_renderer::ReadResult;

// The effect's files, fresh copies that belong to the caller; "unknown shader library effect ID "
// followed by the identifier as given for anything but one of the thirty identifiers (exact,
// case-sensitive, whole-text match).
ReadResult<BundleFiles> catalog_bundle(std::string_view effect_id);

// The thirty identifiers in catalog order: gradient grids, watercolours, lava lamps, then the
// single effects.
std::vector<std::string> catalog_effect_ids();

// One leaf of an effect's uniform layout.
struct UniformField {
    std::string path;  // the dotted path set_parameters takes, e.g. "node_Blob_1.colorA"
    std::string type;  // "f32", "i32", "u32", "vec2f", "vec3f" or "vec4f"
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // Written by the renderer every frame (the system block, a clock's value, a pointer
    // driver's position, a host frame's output): not the user's to change.
    bool runtime_managed = false;
    friend bool operator==(const UniformField&, const UniformField&) = default;
};

// The leaves of the effect's uniform layout in offset order, the system block included; the
// unknown-identifier text for an unknown effect.
ReadResult<std::vector<UniformField>> catalog_uniform_fields(std::string_view effect_id);

}  // namespace library_catalog
