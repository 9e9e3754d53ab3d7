/*
 * Loads a fixed set of page files into memory, refuses the whole set unless each file matches its
 * digest in the manifest, and then answers request targets from that table. fromResources() checks
 * that the page is there and hands over to fromFolder(), which compares the manifest's revision
 * and file list with the built-in ones before it reads and hashes the files. resource() looks
 * names up in the loaded table and opens no file, so a target cannot reach anything outside it.
 */
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_resources.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"

#include <QFile>
#include <QFileInfo>

#include <boost/json.hpp>

namespace velmora {

namespace {

using Error = VelmoraHolographicWeaveResourceError;

constexpr char kManifestName[] = "source-manifest.json";

Error failure(Error::Kind kind, QString message)
{
    return Error{kind, std::move(message)};
}

Error corrupt(const QString& what)
{
    return failure(Error::Kind::corrupt, QStringLiteral("The holographic weave page is damaged: %1.").arg(what));
}

Expected<QByteArray, Error> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // open() fails for both reasons, so whether the file exists tells a missing one from an
        // unreadable one.
        const auto kind = file.exists() ? Error::Kind::readFailed : Error::Kind::fileNotFound;
        return unexpected(failure(kind, QStringLiteral("Could not read %1: %2").arg(path, file.errorString())));
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off; only error() tells that the bytes
    // are incomplete.
    if (file.error() != QFileDevice::NoError)
        return unexpected(failure(Error::Kind::readFailed, QStringLiteral("Could not read %1: %2").arg(path, file.errorString())));
    return bytes;
}

struct Manifest {
    QString sourceCommit;
    // File name to digest, both as the manifest spells them.
    QHash<QString, QString> files;
};

// The manifest's two members; any other member is ignored.
Expected<Manifest, Error> decodeManifest(const QByteArray& text)
{
    auto parsed = json::parse(text, json::ParseOptions{.allowFragments = false});
    if (!parsed)
        return unexpected(failure(Error::Kind::decodeFailed, QStringLiteral("The page manifest is not JSON: %1").arg(parsed.error().message)));
    const auto* root = parsed->if_object();
    if (!root)
        return unexpected(failure(Error::Kind::decodeFailed, QStringLiteral("The page manifest is not an object.")));
    Manifest manifest;
    const auto* commit = root->if_contains("sourceCommit");
    if (!commit || !commit->is_string())
        return unexpected(failure(Error::Kind::decodeFailed, QStringLiteral("The page manifest has no text \"sourceCommit\".")));
    manifest.sourceCommit = QString::fromUtf8(commit->get_string().data(), qsizetype(commit->get_string().size()));
    const auto* files = root->if_contains("files");
    if (!files || !files->is_object())
        return unexpected(failure(Error::Kind::decodeFailed, QStringLiteral("The page manifest has no object \"files\".")));
    for (const auto& member : files->get_object()) {
        if (!member.value().is_string())
            return unexpected(failure(Error::Kind::decodeFailed, QStringLiteral("A digest in the page manifest is not text.")));
        const auto& digest = member.value().get_string();
        manifest.files.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())),
                              QString::fromUtf8(digest.data(), qsizetype(digest.size())));
    }
    return manifest;
}

QByteArray contentType(const QString& name)
{
    // The text after the last dot, compared with case. The shader sources (.glsl, .vert, .frag)
    // match no case and go out as plain text.
    const QString extension = QFileInfo(name).suffix();
    if (extension == u"html")
        return "text/html; charset=utf-8";
    if (extension == u"js")
        return "text/javascript; charset=utf-8";
    if (extension == u"css")
        return "text/css; charset=utf-8";
    if (extension == u"png")
        return "image/png";
    return "text/plain; charset=utf-8";
}

} // namespace

// Must equal the manifest's sourceCommit exactly, so a page taken from another revision needs this
// constant changed with it.
const QString VelmoraHolographicWeaveResources::expectedSourceCommit = QStringLiteral("e252bad819b0f34e53b11ed6c247a6e5fa3aba2b");

const QSet<QString>& VelmoraHolographicWeaveResources::expectedFileNames()
{
    // Has to change together with the manifest: a file added to only one of them makes
    // fromFolder() refuse the page.
    static const QSet<QString> names{
        u"index.html"_qs,     u"main.js"_qs,          u"renderer.js"_qs,     u"content.js"_qs,
        u"logo.js"_qs,        u"linked-layout.js"_qs, u"debug-window.js"_qs, u"presets.js"_qs,
        u"text-presets.js"_qs, u"style.css"_qs,       u"field.glsl"_qs,      u"composite.vert"_qs,
        u"composite.frag"_qs, u"shred.vert"_qs,       u"shred.frag"_qs,      u"foil-reference.png"_qs,
    };
    return names;
}

QString VelmoraHolographicWeaveResources::resourceFolder()
{
    return QStringLiteral(":/velmora/atmosphere/HolographicWeave");
}

VelmoraHolographicWeaveResources::Loaded VelmoraHolographicWeaveResources::fromResources()
{
    const QString folder = resourceFolder();
    // Checked first so that an absent page is reported as such and not as an unreadable manifest.
    if (!QFileInfo(folder + u"/index.html"_qs).isFile())
        return unexpected(failure(Error::Kind::fileNotFound, QStringLiteral("The holographic weave page is missing.")));
    return fromFolder(folder);
}

VelmoraHolographicWeaveResources::Loaded VelmoraHolographicWeaveResources::fromFolder(const QString& folder)
{
    auto manifestText = readWhole(folder + u'/' + QLatin1String(kManifestName));
    if (!manifestText)
        return unexpected(manifestText.error());
    auto manifest = decodeManifest(*manifestText);
    if (!manifest)
        return unexpected(manifest.error());
    if (manifest->sourceCommit != expectedSourceCommit)
        return unexpected(corrupt(QStringLiteral("its revision is not the one this build accepts")));
    const QSet<QString> listed(manifest->files.keyBegin(), manifest->files.keyEnd());
    // Equality refuses an extra name as well as a missing one, and it ensures that the lookup of
    // each digest below finds an entry.
    if (listed != expectedFileNames())
        return unexpected(corrupt(QStringLiteral("its manifest does not list the page's files")));
    VelmoraHolographicWeaveResources table;
    for (const QString& name : expectedFileNames()) {
        auto bytes = readWhole(folder + u'/' + name);
        if (!bytes)
            return unexpected(bytes.error());
        // Exact text: a digest written in upper case does not match.
        if (manifest->files.value(name) != sha256Hex(*bytes))
            return unexpected(corrupt(QStringLiteral("%1 does not match its digest").arg(name)));
        // The bytes stored are the very ones that were hashed, so a later change to the file does
        // not reach what is served.
        table.m_resources.insert(name, Resource{std::move(*bytes), contentType(name)});
    }
    // Reached only when all files matched; an earlier return hands back an error and no partial
    // table.
    return table;
}

const VelmoraHolographicWeaveResources::Resource* VelmoraHolographicWeaveResources::resource(QByteArrayView target) const
{
    // Exactly one leading slash: "main.js" and "//host/main.js" both find nothing.
    if (!target.startsWith('/') || target.startsWith("//"))
        return nullptr;
    // The query plays no part in the lookup: "/main.js?v=2" is looked up as "/main.js".
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target = target.first(query);
    // Nothing is percent-decoded here, so an escaped name is refused instead of being read in two
    // ways.
    if (target.contains('%') || target.contains('\\'))
        return nullptr;
    // Names are ASCII; any other byte (a NUL among them) finds nothing.
    for (const char byte : target) {
        // Space (0x20) and DEL (0x7f) fall just outside the range. The cast matters where char is
        // signed, as bytes from 0x80 up would be negative.
        if (static_cast<unsigned char>(byte) < 0x21 || static_cast<unsigned char>(byte) > 0x7e)
            return nullptr;
    }
    // "/" gives index.html and "/style.css" gives style.css. A path with a further slash finds
    // nothing, since no name in the table has one.
    const QString name = target == "/" ? u"index.html"_qs : QString::fromLatin1(target.sliced(1));
    const auto it = m_resources.constFind(name);
    // Points into this table, so it must not be used after the table is gone.
    return it == m_resources.cend() ? nullptr : &*it;
}

} // namespace velmora
