#pragma once

// Reads "manifest.json" into a Manifest. Every failure is one text: what went wrong, then
// " at line L column C" (C counts bytes from the start of line L up to the byte the reader stood
// on). The reader keeps no state between calls and may run on any thread.

#include "velmora_shader_library/library_renderer/manifest.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace library_renderer {

// A result or the failure text.
template <typename T>
class ReadResult {
public:
    ReadResult(T value) : state_(std::move(value)) {}
    static ReadResult failure(std::string text) { return ReadResult(Failure{std::move(text)}); }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).text; }

private:
    struct Failure {
        std::string text;
    };
    explicit ReadResult(Failure failure) : state_(std::move(failure)) {}
    std::variant<T, Failure> state_;
};

// Arrays, objects and records nest at most this deep, the top-level object included.
inline constexpr int kManifestNestingLimit = 127;

ReadResult<Manifest> parse_manifest(std::string_view text);

// One JSON value, surrounded by nothing but whitespace, read into a generic value.
ReadResult<JsonValue> parse_json_value(std::string_view text);

}  // namespace library_renderer
