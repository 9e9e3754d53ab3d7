#pragma once

// What the renderer does with a buffer layout tree and the little-endian byte image it
// describes: the schema check, dotted uniform paths, writing JSON values into the bytes, single
// floats, clock speeds, and the layout's JSON form.

#include "velmora_shader_library/library_renderer/manifest.h"
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace library_renderer {

using ByteImage = std::vector<std::uint8_t>;

// Success, or the failure text.
using Outcome = ReadResult<std::monostate>;
inline Outcome succeeded() { return std::monostate{}; }
inline Outcome failed(std::string text) { return Outcome::failure(std::move(text)); }

// Layout nodes nest at most this deep below the root.
inline constexpr std::uint64_t kLayoutNestingLimit = 16;
inline constexpr std::uint64_t kArrayCountLimit = 4096;

Outcome validate_schema(const Layout& node, std::uint64_t buffer_length, std::uint64_t depth);
Outcome shift_layout(Layout& node, std::uint64_t displacement);
ReadResult<Layout> resolve_uniform_path(const Layout& root, std::string_view path);
Outcome write_uniform_value(ByteImage& image, const Layout& node, const JsonValue& value);
ReadResult<float> read_finite_f32(const ByteImage& image, std::uint64_t offset);
Outcome write_finite_f32(ByteImage& image, std::uint64_t offset, float value);
ReadResult<double> clock_speed(const Clock& clock, const ByteImage& image);

// {"count","element","members","offset","size","stride","type"}.
JsonValue serialize_layout(const Layout& node);

// Whether the runtime object has a key outside the features the renderer knows.
bool runtime_has_unlisted_feature(const JsonObject& runtime);

// A number of a JSON value converted to double, or nothing for other values.
std::optional<double> json_number(const JsonValue& value);

}  // namespace library_renderer
