#pragma once

// How values are told in the readers' failure texts, and JSON written compactly.

#include "velmora_shader_library/library_renderer/json_value.h"

#include <charconv>
#include <string>
#include <string_view>

namespace library_renderer {

// Shortest text that reads back as the same double, always with a fraction or an exponent.
inline std::string double_text(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// A string as JSON writes it: quotation mark, reverse solidus and control characters escaped
// (backspace, tab, line feed, form feed and carriage return by their letters, the others as
// \u00 and two lower-case hex digits); every other byte as it is.
inline void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// A text as the readers' failure texts show it: in quotation marks, escaped as JSON escapes it.
inline std::string quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Compact JSON with no whitespace; object keys in ascending byte order (the order the value
// keeps them in); integers in decimal, doubles in their shortest round-trip form.
inline void append_json(std::string& out, const JsonValue& value) {
    struct Writer {
        std::string& out;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(std::uint64_t u) const { out += std::to_string(u); }
        void operator()(std::int64_t i) const { out += std::to_string(i); }
        void operator()(double d) const { out += double_text(d); }
        void operator()(const std::string& s) const { append_json_string(out, s); }
        void operator()(const JsonArray& items) const {
            out += '[';
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                append_json(out, items[i]);
            }
            out += ']';
        }
        void operator()(const JsonObject& fields) const {
            out += '{';
            bool first = true;
            for (const auto& [key, field] : fields) {
                if (!first) out += ',';
                first = false;
                append_json_string(out, key);
                out += ':';
                append_json(out, field);
            }
            out += '}';
        }
    };
    std::visit(Writer{out}, value.data);
}

}  // namespace library_renderer
