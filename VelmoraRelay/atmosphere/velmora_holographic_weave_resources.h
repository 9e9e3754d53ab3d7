#pragma once

// The holographic weave's page files, proven and held in memory. The page travels among the
// program's resources in the folder "HolographicWeave" with a manifest, "source-manifest.json",
// that names the page's revision and the SHA-256 digest of each of its sixteen files. The table is
// built only when the revision is the one this build accepts, the manifest lists exactly the
// sixteen names and every file matches its digest: all or nothing. The loopback server serves
// nothing but this table.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace velmora {

// Why the page could not be loaded. `fileNotFound`: the folder or its "index.html" is missing;
// `corrupt`: the revision, the file list or a digest does not match; `readFailed` and
// `decodeFailed`: a file could not be read or the manifest is not the expected JSON.
struct VelmoraHolographicWeaveResourceError {
    enum class Kind { fileNotFound, corrupt, readFailed, decodeFailed };
    Kind kind = Kind::corrupt;
    // The error's description in words, for the log.
    QString message;
};

class VelmoraHolographicWeaveResources {
public:
    struct Resource {
        QByteArray data;
        // The response's content type.
        QByteArray mimeType;
    };

    using Loaded = Expected<VelmoraHolographicWeaveResources, VelmoraHolographicWeaveResourceError>;

    // The revision of the page sources this build accepts; it changes whenever another revision of
    // the page is placed among the resources (tools/holographic_weave_manifest.py writes both).
    static const QString expectedSourceCommit;
    // The page's complete file list.
    static const QSet<QString>& expectedFileNames();
    // Where the program's own copy of the page lies (a folder among the Qt resources).
    static QString resourceFolder();

    // The page from the program's resources.
    static Loaded fromResources();
    // The page from `folder` (a file system path or a ":/" resource path): every check, in order;
    // the first failure ends the load.
    static Loaded fromFolder(const QString& folder);

    // The file an HTTP request target names ("/", "/main.js", "/?embed=1"), or none: the target
    // starts with one "/", the query is ignored, percent-encoded and backslash paths never
    // resolve, "/" is "index.html", and names match exactly (no folders, no other case).
    const Resource* resource(QByteArrayView requestTarget) const;

    const QHash<QString, Resource>& resources() const { return m_resources; }

private:
    QHash<QString, Resource> m_resources;
};

} // namespace velmora
