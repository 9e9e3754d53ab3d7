/*
 * Turns a map of bundle files into a decoded manifest plus its starting uniform bytes, or into the
 * message of the first rule that is broken. The manifest is looked up and decoded, then its
 * uniform block, runtime features, passes, clocks and system fields are checked in turn, and the
 * uniform file is fetched last. Order matters: clock offsets are measured against a byte length
 * that has already been bounded.
 */
#include "velmora_shader_library/library_renderer/bundle_contract.h"

#include <cmath>
#include <set>

namespace library_renderer {
namespace {

using Checked = ReadResult<ContractedBundle>;

// With a length of 16, offset 12 ends at 16 and fits, while 13 ends at 17 and does not. The
// addition is checked because an offset near the 64-bit maximum would otherwise wrap to a small
// end and pass.
bool offset_fits(std::uint64_t offset, std::uint64_t length) {
    std::uint64_t end = 0;
    return !__builtin_add_overflow(offset, 4, &end) && end <= length;
}

}  // namespace

ReadResult<const std::string*> bundle_resource(const BundleFiles& files, const std::string& key) {
    auto found = files.find(key);
    if (found == files.end()) return ReadResult<const std::string*>::failure("missing bundle resource " + key);
    return &found->second;
}

ReadResult<ContractedBundle> check_bundle_contract(const BundleFiles& files) {
    auto manifest_bytes = bundle_resource(files, "manifest.json");
    if (!manifest_bytes) return Checked::failure(manifest_bytes.error());
    ReadResult<Manifest> decoded = parse_manifest(*manifest_bytes.value());
    if (!decoded) return Checked::failure(decoded.error());
    ContractedBundle bundle{std::move(decoded).value(), {}};
    // Both references point into the local bundle, so it must not be moved from before the last
    // check has used them.
    const Manifest& m = bundle.manifest;
    const Uniform& uniform = m.uniform;

    if (Outcome schema = validate_schema(uniform.layout, uniform.byteLength, 0); !schema)
        return Checked::failure(schema.error());
    if (m.artifactVersion != 1 || m.flipY || m.finalColorEncoding != kFinalColorEncoding)
        return Checked::failure("unsupported artifact version, orientation, or final color encoding");
    if (uniform.group != 0 || uniform.binding != 0 || uniform.byteLength < 1 || uniform.byteLength > kUniformByteLimit ||
        uniform.byteLength % 16 != 0 || uniform.byteLength != uniform.layout.size)
        return Checked::failure("unsupported uniform buffer contract");

    const JsonObject* runtime = m.runtime.object();
    // A null runtime passes; any other value that is not an object is refused along with unlisted
    // features, so below this point a null pointer means there is no runtime.
    if (!m.runtime.is_null() && (!runtime || runtime_has_unlisted_feature(*runtime)))
        return Checked::failure("unknown bundle runtime feature");
    if (runtime) {
        auto policy = runtime->find("inactivePointerPolicy");
        if (policy != runtime->end()) {
            const std::string* text = policy->second.string();
            if (!text || *text != "exported-origins") return Checked::failure("unsupported inactive pointer policy");
        }
    }

    if (m.passes.empty() || m.passes.size() > 32 || m.passes.back().target != "final")
        return Checked::failure("bundle needs 1..32 passes ending in final");
    // Holds what a pass may read: the textures, then the target of each pass already checked. A
    // pass's own target is added after its reads are tested, so it cannot read itself or a later
    // pass. As targets may not repeat and the last must be "final", no earlier pass can draw to
    // "final".
    std::set<std::string> readable;
    for (const TextureSpec& texture : m.textures) readable.insert(texture.key);
    for (const Pass& pass : m.passes) {
        bool format_ok = pass.target == "final" ? pass.format == "rgba8unorm" : pass.format == "rgba16float";
        if (readable.count(pass.target) || !format_ok)
            return Checked::failure("duplicate target or unsupported render target format");
        for (const std::string& read : pass.reads)
            if (!readable.count(read)) return Checked::failure("pass reads unavailable texture " + read);
        readable.insert(pass.target);
        for (const Binding& binding : pass.bindings)
            if (binding.group > 3 || binding.binding > 31)
                return Checked::failure("binding index exceeds supported limits");
    }

    for (const Clock& clock : m.clocks) {
        bool ok = clock.type == "f32" && offset_fits(clock.offset, uniform.byteLength) &&
                  (!clock.speedOffset || offset_fits(*clock.speedOffset, uniform.byteLength)) &&
                  (!clock.enabledOffset || offset_fits(*clock.enabledOffset, uniform.byteLength)) &&
                  std::isfinite(clock.speed);
        if (!ok) return Checked::failure("unsupported clock contract");
    }

    for (std::string_view field : kSystemFields) {
        ReadResult<Layout> resolved = resolve_uniform_path(uniform.layout, "_sys." + std::string(field));
        if (!resolved) return Checked::failure(resolved.error());
    }

    auto uniform_file = bundle_resource(files, uniform.file);
    if (!uniform_file) return Checked::failure(uniform_file.error());
    const std::string& bytes = *uniform_file.value();
    // The bytes are copied because the looked-up pointer borrows from the caller's map, which the
    // result may outlive.
    bundle.uniform_bytes.assign(bytes.begin(), bytes.end());
    if (bundle.uniform_bytes.size() != uniform.byteLength)
        return Checked::failure("uniform byte length differs from manifest");
    return bundle;
}

}  // namespace library_renderer
