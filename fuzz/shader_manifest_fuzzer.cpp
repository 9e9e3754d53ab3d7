// Feeds arbitrary bytes to the shader manifest reader and checks: no crash or undefined behaviour;
// every failure text ends with a line and column that lie within the input; a manifest that reads
// is also one well-formed JSON value and reads the same with trailing whitespace; and the runtime
// decoders take whatever the runtime section holds without crashing.

#include "velmora_shader_library/library_renderer/manifest_reader.h"
#include "velmora_shader_library/library_renderer/runtime_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace library_renderer;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

void check_position(const std::string& error, std::string_view text)
{
    std::size_t at = error.rfind(" at line ");
    if (at == std::string::npos) fail("failure text without a position");
    unsigned long line = 0, column = 0;
    if (std::sscanf(error.c_str() + at, " at line %lu column %lu", &line, &column) != 2) fail("malformed position");
    std::size_t lines = 1, last_line_start = 0, line_start = 0, current = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
            last_line_start = i + 1;
        }
        if (current < line && text[i] == '\n') {
            ++current;
            line_start = i + 1;
        }
    }
    (void)last_line_start;
    if (line < 1 || line > lines) fail("line outside the input");
    if (line_start + column > text.size()) fail("column outside the input");
}

void decode_runtime(const JsonValue& runtime)
{
    const JsonObject* object = runtime.object();
    if (!object) return;
    for (const auto& [key, value] : *object) {
        (void)MouseConfig::deserialize(value);
        (void)WaveSpec::deserialize(value);
        (void)library_shapes::Descriptor::deserialize(value);
        (void)deserialize_layout(value);
        (void)deserialize_host_frame(value);
        if (const JsonArray* items = value.array()) {
            for (const JsonValue& item : *items) {
                (void)deserialize_host_frame(item);
                (void)library_shapes::Descriptor::deserialize(item);
                (void)WaveSpec::deserialize(item);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = parse_manifest(text);
    if (!manifest.ok()) {
        check_position(manifest.error(), text);
        return 0;
    }
    if (!parse_json_value(text).ok()) fail("a manifest that reads is no JSON value");
    auto again = parse_manifest(std::string(text) + " \n");
    if (!again.ok() || !(again.value() == manifest.value())) fail("trailing whitespace changed the reading");
    decode_runtime(manifest.value().runtime);
    return 0;
}
