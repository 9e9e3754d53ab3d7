#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_compiler_error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace boost::json {
class object;
}

namespace velmora {

// The compiled bundles in the caches folder. A finished bundle is a folder named by its cache key
// (or by a UUID when the key's folder was taken) holding its resource files, "manifest.json" and
// "snapshot.json" (the canonical overrides it was built from); "building-<UUID>" folders exist only
// while one is written. Readers only ever see complete folders, and no bundle is used, written or
// found again unless its manifest and every digest check out. Used from the compiler's queue alone.
class VelmoraShaderBundleCache {
public:
    using ResourceReader = std::function<std::optional<QByteArray>(const QString& name)>;

    explicit VelmoraShaderBundleCache(QString cacheDirectory);

    // "<caches folder>/Velmora/ShaderLibrary".
    static QString defaultCacheDirectory();

    const QString& cacheDirectory() const { return m_cacheDirectory; }

    // SHA-256 (lower-case hexadecimal) of "<script digest>\n<effect id>\n<canonical overrides>".
    static QString cacheKey(const QString& scriptDigest, const QString& effectID, const QString& canonicalOverrides);
    QString keyFolder(const QString& key) const;

    // Whether the folder holds a bundle that passes validation. Never reports why not.
    bool lookup(const QString& folder) const;

    // Checks the compiler's result strictly and writes it as a complete folder: the key folder, or
    // a UUID folder beside it when something already lies at the key folder's path. Returns the
    // written folder.
    ShaderCompilerResult<QString> installBundle(const QByteArray& resultJSON, const QString& revision,
                                                const QByteArray& canonicalOverrides, const QString& keyFolder) const;

    static ShaderCompilerResult<void> validateManifest(const boost::json::object& manifest, const ResourceReader& resource);
    // Not empty, ".", ".." or holding "/", "\" or NUL.
    static bool isValidResourceName(const QString& name);

    static constexpr qsizetype kMaxResultBytes = 134'217'728;

private:
    QString m_cacheDirectory;
};

} // namespace velmora
