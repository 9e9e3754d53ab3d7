#pragma once

// A generic JSON value: what the manifest's runtime section is kept as until the renderer takes
// its parts apart. Numbers keep the kind they were written in (non-negative integer, negative
// integer or double); an object holds one entry per key, in ascending byte order of the keys.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace library_renderer {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue>;

struct JsonValue {
    using Storage = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string,
                                 JsonArray, JsonObject>;
    Storage data;

    JsonValue() = default;
    JsonValue(Storage value) : data(std::move(value)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(data); }
    bool is_object() const { return std::holds_alternative<JsonObject>(data); }
    bool is_array() const { return std::holds_alternative<JsonArray>(data); }
    const JsonObject* object() const { return std::get_if<JsonObject>(&data); }
    const JsonArray* array() const { return std::get_if<JsonArray>(&data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }

    friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

}  // namespace library_renderer
