#pragma once

// The narrow contract a bundle's manifest must meet before the renderer touches the GPU.

#include "velmora_shader_library/library_renderer/bundle_files.h"
#include "velmora_shader_library/library_renderer/uniform_layout.h"

#include <string>
#include <string_view>

namespace library_renderer {

inline constexpr std::string_view kFinalColorEncoding = "sRGB OETF already applied in WGSL";
inline constexpr std::uint64_t kUniformByteLimit = 65536;

// The decoded manifest and the initial uniform bytes of a bundle that meets the contract.
struct ContractedBundle {
    Manifest manifest;
    ByteImage uniform_bytes;
};

// The bytes stored under `key`, borrowed from the map; "missing bundle resource " + key.
ReadResult<const std::string*> bundle_resource(const BundleFiles& files, const std::string& key);

ReadResult<ContractedBundle> check_bundle_contract(const BundleFiles& files);

// The six members of the uniform system block, in the order frames write them.
inline constexpr std::string_view kSystemFields[] = {"time",    "viewportSize", "logicalViewportSize",
                                                     "aspect",  "pointer",      "pointerActive"};

}  // namespace library_renderer
