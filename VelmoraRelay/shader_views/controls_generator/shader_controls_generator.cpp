// Writes the controls description ("controls.json") of every built-in shader effect from the
// effect catalog, and the Qt resource list that embeds them:
//
//   velmora_shader_controls_generator <output folder>
//
// gives <output folder>/ShaderLibrary/<effect id>/controls.json and
// <output folder>/shader_controls.qrc. Each uniform node of an effect is one layer (in the order
// of its first field in the uniform block); each of its fields the user may set is one control
// whose default is the field's initial value. Fields the renderer writes every frame (the system
// block, clocks, pointer drivers, host frames) get no control.

#include "velmora_shader_library/library_catalog/effect_catalog.h"
#include "velmora_shader_library/library_renderer/json_text.h"
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using library_renderer::JsonArray;
using library_renderer::JsonObject;
using library_renderer::JsonValue;

// "colorA" gives "Color A", "waveSpeed" gives "Wave Speed".
std::string control_label(const std::string& key) {
    std::string label;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '_') {
            if (!label.empty() && label.back() != ' ') label += ' ';
            continue;
        }
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) && !label.empty() && label.back() != ' ')
            label += ' ';
        label += label.empty() || label.back() == ' ' ? char(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    return label;
}

// Every component within 0 to 1: a three- or four-component field read as a colour.
bool holds_unit_components(const JsonValue& initial) {
    const JsonArray* values = initial.array();
    if (!values || values->empty()) return false;
    for (const JsonValue& v : *values) {
        const double* d = std::get_if<double>(&v.data);
        const std::uint64_t* u = std::get_if<std::uint64_t>(&v.data);
        const double x = d ? *d : u ? double(*u) : -1;
        if (x < 0 || x > 1) return false;
    }
    return true;
}

// The editor that sets a field of this type: a colour for three or four components within 0
// to 1, a position for a pair, an object of numbers for other vectors, else a number (whole
// numbers step by one).
std::string control_kind(const library_catalog::UniformField& field, const JsonValue& initial) {
    if ((field.type == "vec3f" || field.type == "vec4f") && holds_unit_components(initial)) return "color";
    if (field.type == "vec2f") return "position";
    if (field.type == "vec3f" || field.type == "vec4f") return "object";
    return "number";
}

JsonValue number(double value) { return JsonValue(JsonValue::Storage(value)); }
JsonValue text(std::string value) { return JsonValue(JsonValue::Storage(std::move(value))); }

// The children of a vector that is no colour: one number per component, keyed x, y, z, w.
JsonArray component_controls(const library_catalog::UniformField& field) {
    const int count = field.type == "vec4f" ? 4 : 3;
    JsonArray children;
    for (int i = 0; i < count; ++i) {
        const std::string key(1, "xyzw"[i]);
        children.push_back(JsonValue(JsonValue::Storage(JsonObject{
            {"key", text(key)}, {"label", text(control_label(key))}, {"kind", text("number")}})));
    }
    return children;
}

// An object default for a vector that is no colour: {"x": .., "y": .., ...}.
JsonValue component_default(const JsonValue& initial) {
    JsonObject object;
    if (const JsonArray* values = initial.array())
        for (std::size_t i = 0; i < values->size() && i < 4; ++i) object[std::string(1, "xyzw"[i])] = (*values)[i];
    return JsonValue(JsonValue::Storage(std::move(object)));
}

// A colour's default as the colour editor stores colours, "#rrggbb" (an alpha component is
// dropped: the editor neither shows nor stores one).
JsonValue colour_default(const JsonValue& initial) {
    std::string hex = "#";
    const JsonArray& values = *initial.array();
    for (std::size_t i = 0; i < 3 && i < values.size(); ++i) {
        const double* d = std::get_if<double>(&values[i].data);
        const std::uint64_t* u = std::get_if<std::uint64_t>(&values[i].data);
        const double x = d ? *d : u ? double(*u) : 0;
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", int(std::lround(x * 255)));
        hex += byte;
    }
    return text(hex);
}

// "node_FilmGrain_2" gives "Film Grain 2".
std::string layer_title(const std::string& node) {
    return control_label(node.rfind("node_", 0) == 0 ? node.substr(5) : node);
}

bool fail(const std::string& message) {
    std::fprintf(stderr, "velmora_shader_controls_generator: %s\n", message.c_str());
    return false;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out) || fail("cannot write " + path.string());
}

bool write_description(const std::filesystem::path& root, const std::string& id) {
    const auto fields = library_catalog::catalog_uniform_fields(id);
    const auto bundle = library_catalog::catalog_bundle(id);
    if (!fields || !bundle) return fail("no catalog entry for " + id);
    const auto manifest = library_renderer::parse_json_value(bundle.value().at("manifest.json"));
    if (!manifest || !manifest.value().object()) return fail("unreadable manifest of " + id);
    const JsonObject& top = *manifest.value().object();
    const JsonValue* initial_values = nullptr;
    if (auto uniform = top.find("uniform"); uniform != top.end() && uniform->second.object())
        if (auto found = uniform->second.object()->find("initialValues"); found != uniform->second.object()->end())
            initial_values = &found->second;
    if (!initial_values || !initial_values->object()) return fail("no initial uniform values for " + id);

    JsonArray layers;
    std::vector<std::string> layer_ids;
    for (const auto& field : fields.value()) {
        if (field.runtime_managed) continue;
        const auto dot = field.path.rfind('.');
        const std::string node = dot == std::string::npos ? "$root" : field.path.substr(0, dot);
        const std::string key = dot == std::string::npos ? field.path : field.path.substr(dot + 1);
        const auto initial = initial_values->object()->find(field.path);
        if (initial == initial_values->object()->end()) return fail("no initial value for " + id + " " + field.path);

        JsonObject control{{"key", text(key)}, {"label", text(control_label(key))}};
        const std::string kind = control_kind(field, initial->second);
        control["kind"] = text(kind);
        if (kind == "object") {
            control["default"] = component_default(initial->second);
            control["children"] = JsonValue(JsonValue::Storage(component_controls(field)));
        } else if (kind == "color") {
            control["default"] = colour_default(initial->second);
        } else {
            control["default"] = initial->second;
        }
        if (field.type == "i32" || field.type == "u32") control["step"] = number(1);
        if (field.type == "u32") control["min"] = number(0);

        std::size_t index = 0;
        while (index < layer_ids.size() && layer_ids[index] != node) ++index;
        if (index == layer_ids.size()) {
            layer_ids.push_back(node);
            layers.push_back(JsonValue(JsonValue::Storage(JsonObject{
                {"id", text(node)},
                {"title", text(node == "$root" ? "Effect" : layer_title(node))},
                {"controls", JsonValue(JsonValue::Storage(JsonArray{}))}})));
        }
        auto& layer = std::get<JsonObject>(layers[index].data);
        std::get<JsonArray>(layer["controls"].data).push_back(JsonValue(JsonValue::Storage(std::move(control))));
    }

    const JsonValue description(JsonValue::Storage(JsonObject{
        {"schemaVersion", JsonValue(JsonValue::Storage(std::uint64_t(1)))}, {"effectId", text(id)}, {"layers", JsonValue(JsonValue::Storage(std::move(layers)))}}));
    std::string out;
    library_renderer::append_json(out, description);
    out += '\n';
    return write_file(root / "ShaderLibrary" / id / "controls.json", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_shader_controls_generator <output folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::string qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/velmora/shader_views\">\n";
    for (const std::string& id : library_catalog::catalog_effect_ids()) {
        if (!write_description(root, id)) return 1;
        qrc += "  <file>ShaderLibrary/" + id + "/controls.json</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    return write_file(root / "shader_controls.qrc", qrc) ? 0 : 1;
}
