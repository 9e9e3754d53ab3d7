/*
 * Rebuilds the built-in effects from static tables and works out which of their uniforms an
 * application may change. A bundle request finds the entry and expands each of its files into an
 * owned string. The uniform query builds on that: it parses the bundle's manifest, flattens the
 * layout into leaves, marks those that the renderer writes, and sorts by offset. Nothing is
 * cached, so each query expands the whole bundle again.
 */
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include "velmora_shader_library/library_catalog/catalog_data.h"
#include "velmora_shader_library/library_renderer/manifest_reader.h"

#include <algorithm>
#include <cstring>

namespace library_catalog {
namespace {

// Scans the table in order and compares whole texts, so a prefix or a different case does not
// match. The result points into the static table, or is null when no entry matches.
const CatalogEntry* find_entry(std::string_view effect_id) {
    for (std::size_t i = 0; i < kCatalogEntryCount; ++i)
        if (effect_id == kCatalogEntries[i].id) return &kCatalogEntries[i];
    return nullptr;
}

std::string unknown(std::string_view effect_id) {
    return "unknown shader library effect ID " + std::string(effect_id);
}

std::string file_bytes(const StoredFile& file) {
    switch (file.kind) {
    case FileKind::Zero: return std::string(file.length, '\0');
    case FileKind::Words: {
        std::string bytes(file.length, '\0');
        // Stops at the last whole word that fits. With length 10 and three words, words 0 and 1
        // fill bytes 0 to 7, word 2 would end at 12 and is skipped, and bytes 8 and 9 stay zero.
        for (std::uint32_t w = 0; w < file.word_count && 4 * (w + 1) <= file.length; ++w) {
            std::uint32_t word = kStoredWords[file.first_word + w];
            // Writes the low byte first whatever the host's byte order: 0x3F800000 becomes 00 00
            // 80 3F.
            for (int b = 0; b < 4; ++b) bytes[4 * w + b] = char((word >> (8 * b)) & 0xFF);
        }
        return bytes;
    }
    case FileKind::Stored: break;
    }
    // The explicit length keeps zero bytes inside the content, which a C-string copy would cut
    // off.
    return std::string(reinterpret_cast<const char*>(stored_contents()) + file.offset, file.length);
}

// Walks the layout depth first and joins names with dots; the empty root path adds no leading dot.
// Arrays yield no field. Offsets are copied as they stand, not added to the parent's, so the
// layout must hold them relative to the whole uniform block.
void collect_leaves(const library_renderer::Layout& node, const std::string& path, std::vector<UniformField>& out) {
    if (node.type == "struct" || node.type == "decorated") {
        for (const auto& [name, member] : node.members)
            collect_leaves(member, path.empty() ? name : path + "." + name, out);
        return;
    }
    if (node.type == "array") return;
    out.push_back({path, node.type, node.offset, node.size, false});
}

// Treats both ranges as half-open, so neighbours do not meet: 0 to 8 and 8 to 16 gives false,
// while 0 to 12 and 8 to 16 gives true.
bool ranges_meet(std::uint64_t a, std::uint64_t a_size, std::uint64_t b, std::uint64_t b_size) {
    return a < b + b_size && b < a + a_size;
}

// The uniform offsets the runtime section has the renderer write: pointer drivers and the
// studio orbits' positions.
std::vector<std::pair<std::uint64_t, std::uint64_t>> runtime_written(const library_renderer::JsonValue& runtime) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const library_renderer::JsonObject* object = runtime.object();
    if (!object) return ranges;
    auto offsets_of = [&](const char* list, std::initializer_list<std::pair<const char*, std::uint64_t>> keys) {
        auto found = object->find(list);
        // A missing or malformed list adds no ranges and is not an error; the same goes for single
        // entries below.
        if (found == object->end() || !found->second.array()) return;
        for (const library_renderer::JsonValue& item : *found->second.array()) {
            const library_renderer::JsonObject* entry = item.object();
            if (!entry) continue;
            for (const auto& [key, size] : keys) {
                auto value = entry->find(key);
                if (value == entry->end()) continue;
                // Only an offset held as an unsigned integer counts; a value of another type is
                // skipped.
                if (const std::uint64_t* offset = std::get_if<std::uint64_t>(&value->second.data))
                    ranges.emplace_back(*offset, size);
            }
        }
    };
    // A driver covers one pair of 4-byte floats, and each host frame position covers two such
    // pairs.
    offsets_of("drivers", {{"offset", 8}});
    offsets_of("hostFrames", {{"posA", 16}, {"posB", 16}});
    return ranges;
}

}  // namespace

ReadResult<BundleFiles> catalog_bundle(std::string_view effect_id) {
    const CatalogEntry* entry = find_entry(effect_id);
    if (!entry) return ReadResult<BundleFiles>::failure(unknown(effect_id));
    BundleFiles files;
    for (std::uint32_t i = 0; i < entry->file_count; ++i) {
        const StoredFile& file = kStoredFiles[entry->first_file + i];
        files.emplace(file.name, file_bytes(file));
    }
    return files;
}

std::vector<std::string> catalog_effect_ids() {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < kCatalogEntryCount; ++i) ids.emplace_back(kCatalogEntries[i].id);
    return ids;
}

ReadResult<std::vector<UniformField>> catalog_uniform_fields(std::string_view effect_id) {
    using Fields = ReadResult<std::vector<UniformField>>;
    ReadResult<BundleFiles> files = catalog_bundle(effect_id);
    if (!files) return Fields::failure(files.error());
    ReadResult<library_renderer::Manifest> manifest = library_renderer::parse_manifest(files.value().at("manifest.json"));
    if (!manifest) return Fields::failure(manifest.error());
    const library_renderer::Manifest& m = manifest.value();
    std::vector<UniformField> fields;
    collect_leaves(m.uniform.layout, "", fields);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> written = runtime_written(m.runtime);
    for (const library_renderer::Clock& clock : m.clocks) written.emplace_back(clock.offset, 4);
    for (UniformField& field : fields) {
        // rfind with start 0 is a prefix test, so only paths that begin with "_sys." match. This
        // assignment must come before the loop, which can only turn the flag on.
        field.runtime_managed = field.path.rfind("_sys.", 0) == 0;
        for (const auto& [offset, size] : written)
            field.runtime_managed = field.runtime_managed || ranges_meet(field.offset, field.size, offset, size);
    }
    // collect_leaves delivers tree order; the stable sort keeps that order for fields with equal
    // offsets.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const UniformField& a, const UniformField& b) { return a.offset < b.offset; });
    return fields;
}

}  // namespace library_catalog
