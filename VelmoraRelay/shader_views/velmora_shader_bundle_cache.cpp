/*
 * Decides whether a compiled shader bundle on disk may be used and turns a compiler result into a
 * new one. Both ways go through validateManifest, which fetches each resource by name from a
 * reader: lookup reads from the folder, installBundle from the result it has decoded in memory. An
 * install checks the manifest and its digests before it touches the disk, fills a temporary folder
 * and renames it into place as its last step. The object's only state is the cache directory path,
 * so no call depends on an earlier one.
 */
#include "VelmoraRelay/shader_views/velmora_shader_bundle_cache.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <boost/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace velmora {
namespace {

using Kind = VelmoraShaderCompilerError::Kind;

const QString kInvalidBundle = QStringLiteral("The shader compiler returned an invalid bundle.");
const QString kInvalidBytes = QStringLiteral("The shader compiler returned invalid resource bytes.");
const QString kInvalidManifest = QStringLiteral("The compiled shader manifest is invalid.");
const QString kInvalidResource = QStringLiteral("The compiled shader resource failed validation.");
const QString kInvalidName = QStringLiteral("Invalid shader resource name.");

VelmoraShaderCompilerError invalid(const QString& message) { return {Kind::invalidArtifact, message}; }
VelmoraShaderCompilerError platformError(const PlatformError& error) { return {Kind::platform, error.message}; }

// The length is passed on, so a NUL inside the string survives and isValidResourceName can refuse
// it.
QString text(const boost::json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A JSON number without a fraction, as an integer.
std::optional<double> integral(const boost::json::value* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return double(v->get_int64());
    if (v->is_uint64())
        return double(v->get_uint64());
    // A whole double counts too: 1.0 gives 1, while 1.5 and infinity give nothing.
    if (v->is_double() && std::isfinite(v->get_double()) && std::floor(v->get_double()) == v->get_double())
        return v->get_double();
    return std::nullopt;
}

// A missing key arrives as null and fails. An empty array passes, so a caller that needs an entry
// must ask for one itself.
bool isArrayOfObjects(const boost::json::value* v)
{
    if (!v || !v->is_array())
        return false;
    for (const auto& e : v->get_array()) {
        if (!e.is_object())
            return false;
    }
    return true;
}

bool entryHolds(const boost::json::object& entry, const VelmoraShaderBundleCache::ResourceReader& resource)
{
    const auto* file = entry.if_contains("file");
    // An explicit null says the entry has no file, and nothing more is checked; an entry without
    // the key is refused below.
    if (file && file->is_null())
        return true;
    // The name is checked before the reader sees it, because lookup's reader joins it to the
    // folder path.
    if (!file || !file->is_string() || !VelmoraShaderBundleCache::isValidResourceName(text(file->get_string())))
        return false;
    const auto* digest = entry.if_contains("sha256");
    if (!digest || !digest->is_string())
        return false;
    const auto bytes = resource(text(file->get_string()));
    // The digests are compared as text, so the manifest must spell its own exactly as sha256Hex
    // does.
    if (!bytes || sha256Hex(*bytes) != text(digest->get_string()))
        return false;
    const auto length = integral(entry.if_contains("byteLength"));
    return !length || *length == double(bytes->size());
}

// Moves a finished folder into place; never over something that appeared there meanwhile.
Expected<void> moveFolder(const QString& from, const QString& to)
{
    // A plain rename would silently replace an empty folder at the destination; with
    // RENAME_NOREPLACE the call fails with EEXIST instead. A rename works only within one file
    // system, so both paths must lie on the same one.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) != 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int error = errno;
        return unexpected(PlatformError{QStringLiteral("The folder %1 could not be moved: %2")
                                            .arg(QFileInfo(from).fileName(), QString::fromLocal8Bit(std::strerror(error))),
                                        error});
    }
    return {};
}

} // namespace

VelmoraShaderBundleCache::VelmoraShaderBundleCache(QString cacheDirectory) : m_cacheDirectory(std::move(cacheDirectory)) {}

QString VelmoraShaderBundleCache::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velmora/ShaderLibrary");
}

QString VelmoraShaderBundleCache::cacheKey(const QString& scriptDigest, const QString& effectID,
                                           const QString& canonicalOverrides)
{
    // The line breaks keep the parts apart: without them "ab" and "c" would hash like "a" and
    // "bc". The script digest is part of the key, so a changed compiler script looks under new
    // keys and no longer finds the bundles of the old one.
    return sha256Hex((scriptDigest + QChar(u'\n') + effectID + QChar(u'\n') + canonicalOverrides).toUtf8());
}

QString VelmoraShaderBundleCache::keyFolder(const QString& key) const { return m_cacheDirectory + QChar(u'/') + key; }

bool VelmoraShaderBundleCache::isValidResourceName(const QString& name)
{
    // A name has to be one path component, since it is appended to a folder path. "noise.bin" and
    // "..noise" pass, "a/b" does not.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(u'\0'));
}

ShaderCompilerResult<void> VelmoraShaderBundleCache::validateManifest(const boost::json::object& manifest,
                                                                      const ResourceReader& resource)
{
    const auto version = integral(manifest.if_contains("artifactVersion"));
    const auto* engine = manifest.if_contains("engine");
    const auto* engineVersion = engine && engine->is_object() ? engine->get_object().if_contains("version") : nullptr;
    const auto* uniform = manifest.if_contains("uniform");
    const auto* passes = manifest.if_contains("passes");
    // The engine version must match this text exactly; a bundle with another one counts as
    // invalid, which makes lookup miss it. The four lists must all be present, but only passes may
    // not be empty.
    const bool structureHolds = version == 1.0 && engineVersion && engineVersion->is_string()
        && engineVersion->get_string() == "4.0.5" && uniform && uniform->is_object() && isArrayOfObjects(passes)
        && !passes->get_array().empty() && isArrayOfObjects(manifest.if_contains("computeKernels"))
        && isArrayOfObjects(manifest.if_contains("textures")) && isArrayOfObjects(manifest.if_contains("buffers"));
    if (!structureHolds)
        return unexpected(invalid(kInvalidManifest));

    if (!entryHolds(uniform->get_object(), resource))
        return unexpected(invalid(kInvalidResource));
    // at and get_array need the key and an array to be there, which the structure check has
    // established, so the two checks cannot change places.
    for (const char* list : {"passes", "computeKernels", "textures", "buffers"}) {
        for (const auto& entry : manifest.at(list).get_array()) {
            if (!entryHolds(entry.get_object(), resource))
                return unexpected(invalid(kInvalidResource));
        }
    }
    return {};
}

bool VelmoraShaderBundleCache::lookup(const QString& folder) const
{
    const auto bytes = readFile(folder + QStringLiteral("/manifest.json"), kMaxResultBytes);
    if (!bytes)
        return false;
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object())
        return false;
    // Holds the folder by reference, so the reader must not outlive this call. A successful lookup
    // has read and hashed every file the manifest names, not just the manifest.
    const auto reader = [&folder](const QString& name) -> std::optional<QByteArray> {
        auto file = readFile(folder + QChar(u'/') + name, kMaxResultBytes);
        return file ? std::optional<QByteArray>(std::move(*file)) : std::nullopt;
    };
    return validateManifest(parsed->get_object(), reader).has_value();
}

ShaderCompilerResult<QString> VelmoraShaderBundleCache::installBundle(const QByteArray& resultJSON, const QString& revision,
                                                                      const QByteArray& canonicalOverrides,
                                                                      const QString& keyFolder) const
{
    if (resultJSON.size() > kMaxResultBytes)
        return unexpected(invalid(kInvalidBundle));
    json::ParseOptions options;
    options.allowFragments = false;
    const auto parsed = json::parse(resultJSON, options);
    if (!parsed)
        return unexpected(VelmoraShaderCompilerError{Kind::platform, parsed.error().message});
    if (!parsed->is_object())
        return unexpected(invalid(kInvalidBundle));
    const auto& result = parsed->get_object();
    const auto* resultRevision = result.if_contains("revision");
    const auto* manifest = result.if_contains("manifest");
    const auto* texts = result.if_contains("texts");
    const auto* files = result.if_contains("files");
    // A missing object fails, an empty one passes: a bundle may have only texts or only files.
    const auto allTexts = [](const boost::json::value* v) {
        return v && v->is_object()
            && std::all_of(v->get_object().begin(), v->get_object().end(), [](const auto& m) { return m.value().is_string(); });
    };
    if (!resultRevision || !resultRevision->is_string() || text(resultRevision->get_string()) != revision || !manifest
        || !manifest->is_object() || !allTexts(texts) || !allTexts(files))
        return unexpected(invalid(kInvalidBundle));

    // Resource names in the order they came, with their bytes.
    QList<QString> names;
    QHash<QString, QByteArray> resources;
    for (const auto& member : texts->get_object()) {
        const QString name = QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        names.append(name);
        resources.insert(name, QByteArray(member.value().get_string().data(), qsizetype(member.value().get_string().size())));
    }
    for (const auto& member : files->get_object()) {
        const QString name = QString::fromUtf8(member.key().data(), qsizetype(member.key().size()));
        const auto bytes = base64DecodeStrict(
            QByteArrayView(member.value().get_string().data(), qsizetype(member.value().get_string().size())));
        // Texts and files share one folder, so a name found in both is refused; otherwise one
        // would overwrite the other.
        if (!bytes || resources.contains(name))
            return unexpected(invalid(kInvalidBytes));
        names.append(name);
        resources.insert(name, *bytes);
    }
    const auto reader = [&resources](const QString& name) -> std::optional<QByteArray> {
        const auto it = resources.constFind(name);
        return it == resources.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    };
    // Runs on the bytes in memory before any folder is made, so a bundle refused here leaves
    // nothing on disk.
    if (auto checked = validateManifest(manifest->get_object(), reader); !checked)
        return unexpected(checked.error());

    if (auto created = createDirectories(m_cacheDirectory); !created)
        return unexpected(platformError(created.error()));
    // exists follows symbolic links and gives false for a dangling one, hence the separate
    // isSymLink test. This is only an early choice: if something appears at the target later,
    // moveFolder fails rather than replacing it.
    const QString target = QFileInfo::exists(keyFolder) || QFileInfo(keyFolder).isSymLink()
        ? m_cacheDirectory + QChar(u'/') + randomUuidText()
        : keyFolder;
    // Lies in the cache directory itself, so that the final rename stays within one file system.
    const QString building = m_cacheDirectory + QStringLiteral("/building-") + randomUuidText();
    if (!QDir().mkdir(building))
        return unexpected(VelmoraShaderCompilerError{Kind::platform,
                                                     QStringLiteral("The folder %1 could not be created.").arg(building)});
    // The building folder goes at every exit; after the move there is nothing left of it.
    struct Cleanup {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{building};

    for (const QString& name : names) {
        // validateManifest has seen only the names the manifest refers to; a resource that no
        // entry mentions gets its name checked here, before it becomes part of a path.
        if (!isValidResourceName(name))
            return unexpected(invalid(kInvalidName));
        if (auto written = writeFileAtomically(building + QChar(u'/') + name, resources.value(name)); !written)
            return unexpected(platformError(written.error()));
    }
    // Sorted keys make the written manifest independent of the order in which the compiler listed
    // them.
    json::WriteOptions sorted;
    sorted.sortedKeys = true;
    const auto manifestBytes = json::write(*manifest, sorted);
    if (!manifestBytes)
        return unexpected(platformError(manifestBytes.error()));
    if (auto written = writeFileAtomically(building + QStringLiteral("/manifest.json"), *manifestBytes); !written)
        return unexpected(platformError(written.error()));
    if (auto written = writeFileAtomically(building + QStringLiteral("/snapshot.json"), canonicalOverrides); !written)
        return unexpected(platformError(written.error()));
    // Comes last: until this rename the folder is known only under its building name, so a failure
    // at any step above leaves no half-written bundle at the target.
    if (auto moved = moveFolder(building, target); !moved)
        return unexpected(platformError(moved.error()));
    // May differ from keyFolder, so callers must go on with the returned path.
    return target;
}

} // namespace velmora
