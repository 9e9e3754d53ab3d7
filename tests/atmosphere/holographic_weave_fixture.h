#pragma once

// A holographic weave page folder of the expected sixteen files, each a few bytes, with a manifest
// that names this build's revision and every file's digest; tests change one thing and load it.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_resources.h"
#include "VelmoraRelay/platform/crypto.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velmora::testing {

struct HolographicWeaveFolder {
    QTemporaryDir dir;
    QJsonObject manifest;

    HolographicWeaveFolder()
    {
        QJsonObject files;
        for (const QString& name : VelmoraHolographicWeaveResources::expectedFileNames()) {
            const QByteArray bytes = "contents of " + name.toUtf8();
            write(name, bytes);
            files.insert(name, sha256Hex(bytes));
        }
        manifest.insert(u"sourceCommit"_qs, VelmoraHolographicWeaveResources::expectedSourceCommit);
        manifest.insert(u"files"_qs, files);
        writeManifest();
    }

    QString path() const { return dir.path(); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    void writeManifest() const { write(u"source-manifest.json"_qs, QJsonDocument(manifest).toJson()); }

    void setDigest(const QString& name, const QString& digest)
    {
        QJsonObject files = manifest.value(u"files"_qs).toObject();
        files.insert(name, digest);
        manifest.insert(u"files"_qs, files);
        writeManifest();
    }

    VelmoraHolographicWeaveResources load() const
    {
        auto loaded = VelmoraHolographicWeaveResources::fromFolder(path());
        return loaded ? *loaded : VelmoraHolographicWeaveResources{};
    }
};

} // namespace velmora::testing
