// The weave's page table: built only from a folder whose manifest names this build's revision and
// exactly the sixteen files with their digests, and resolving request targets to those files only.
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_resources.h"

#include "holographic_weave_fixture.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using WeaveKind = VelmoraHolographicWeaveResourceError::Kind;
using testing::HolographicWeaveFolder;

TEST(HolographicWeaveResources, AFolderThatMatchesItsManifestLoadsEveryFileWithItsType)
{
    // The folder starts out complete and matching its manifest. Each page file holds "contents of
    // " and its own name, which the checks of the data rely on.
    HolographicWeaveFolder folder;
    // Files beside the page that the manifest does not name are neither read nor served, and the
    // manifest may carry members of its own.
    folder.write(u"notes.txt"_qs, "not part of the page");
    // This changes the manifest in memory; writeManifest has to follow before the loader can see
    // it.
    folder.manifest.insert(u"generatedBy"_qs, u"a tool"_qs);
    folder.writeManifest();
    const auto loaded = VelmoraHolographicWeaveResources::fromFolder(folder.path());
    // The value is used from here on, so a failure ends the test and prints the loader's message.
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(loaded->resources().size(), 16);
    EXPECT_FALSE(loaded->resources().contains(u"notes.txt"_qs));
    const struct {
        const char* name;
        const char* type;
    } types[] = {
        {"index.html", "text/html; charset=utf-8"},   {"main.js", "text/javascript; charset=utf-8"},
        {"style.css", "text/css; charset=utf-8"},     {"foil-reference.png", "image/png"},
        {"field.glsl", "text/plain; charset=utf-8"},  {"shred.frag", "text/plain; charset=utf-8"},
        {"composite.vert", "text/plain; charset=utf-8"},
    };
    for (const auto& t : types) {
        // A name that is missing gives an empty resource, so it fails the two comparisons below
        // and does not crash the test.
        const auto& resource = loaded->resources().value(QString::fromLatin1(t.name));
        // The type follows from the file's ending. The shader sources, whether .glsl, .frag or
        // .vert, are served as plain text.
        EXPECT_EQ(resource.mimeType, QByteArray(t.type)) << t.name;
        EXPECT_EQ(resource.data, "contents of " + QByteArray(t.name));
    }
}

TEST(HolographicWeaveResources, AnyMismatchRefusesTheWholeTable)
{
    // The same digest with its letters raised. It stands for the same bytes, so a refusal shows
    // that digests are compared as text, in lower case.
    const QString upperDigest = sha256Hex("contents of main.js").toUpper();
    const struct {
        const char* name;
        std::function<void(HolographicWeaveFolder&)> damage;
        WeaveKind kind;
    } cases[] = {
        {"revision differs in one character",
         [](HolographicWeaveFolder& f) {
             QString commit = VelmoraHolographicWeaveResources::expectedSourceCommit;
             // Index 39 is the last of the forty characters. A 0 becomes 1 and anything else
             // becomes 0, so the result differs from the expected revision whatever that ends in.
             commit[39] = commit[39] == u'0' ? u'1' : u'0';
             f.manifest.insert(u"sourceCommit"_qs, commit);
             f.writeManifest();
         },
         WeaveKind::corrupt},
        {"a seventeenth name",
         [](HolographicWeaveFolder& f) { f.setDigest(u"extra.js"_qs, sha256Hex("x")); }, WeaveKind::corrupt},
        {"a name missing",
         [](HolographicWeaveFolder& f) {
             // toObject gives a copy, so the shortened list has to be put back into the manifest
             // before it is written.
             QJsonObject files = f.manifest.value(u"files"_qs).toObject();
             files.remove(u"logo.js"_qs);
             f.manifest.insert(u"files"_qs, files);
             f.writeManifest();
         },
         WeaveKind::corrupt},
        {"a file changed after its digest was taken",
         [](HolographicWeaveFolder& f) { f.write(u"renderer.js"_qs, "something else"); }, WeaveKind::corrupt},
        {"a digest in upper case", [&](HolographicWeaveFolder& f) { f.setDigest(u"main.js"_qs, upperDigest); },
         WeaveKind::corrupt},
        {"a page file missing", [](HolographicWeaveFolder& f) { QFile::remove(f.dir.filePath(u"shred.vert"_qs)); },
         WeaveKind::fileNotFound},
        {"no manifest", [](HolographicWeaveFolder& f) { QFile::remove(f.dir.filePath(u"source-manifest.json"_qs)); },
         WeaveKind::fileNotFound},
        {"a manifest that is not JSON", [](HolographicWeaveFolder& f) { f.write(u"source-manifest.json"_qs, "{\"files\":"); },
         WeaveKind::decodeFailed},
        {"a revision that is not text",
         [](HolographicWeaveFolder& f) {
             // The manifest is still valid JSON here, but a value of the wrong type counts as
             // unreadable and not as a mismatch: decodeFailed, where a wrong text gives corrupt.
             f.manifest.insert(u"sourceCommit"_qs, 7);
             f.writeManifest();
         },
         WeaveKind::decodeFailed},
        {"a digest that is not text",
         [](HolographicWeaveFolder& f) {
             QJsonObject files = f.manifest.value(u"files"_qs).toObject();
             // The file list keeps its sixteen names, so it is the type of this one digest that
             // fails.
             files.insert(u"main.js"_qs, QJsonArray{1});
             f.manifest.insert(u"files"_qs, files);
             f.writeManifest();
         },
         WeaveKind::decodeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that one kind of damage can't hide behind that of the
        // case before.
        HolographicWeaveFolder folder;
        c.damage(folder);
        const auto loaded = VelmoraHolographicWeaveResources::fromFolder(folder.path());
        // The error is read next, and it exists just when loading failed.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, c.kind) << loaded.error().message.toStdString();
        EXPECT_FALSE(loaded.error().message.isEmpty());
    }
}

TEST(HolographicWeaveResources, TheFileListIsCheckedBeforeAnyPageFileIsRead)
{
    // Every page file is gone, yet the wrong list is what is reported.
    HolographicWeaveFolder folder;
    for (const QString& name : VelmoraHolographicWeaveResources::expectedFileNames())
        QFile::remove(folder.dir.filePath(name));
    // Both faults are now present. A loader that read the files first would report fileNotFound;
    // corrupt shows that the names were compared before.
    folder.setDigest(u"extra.js"_qs, sha256Hex("x"));
    const auto loaded = VelmoraHolographicWeaveResources::fromFolder(folder.path());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, WeaveKind::corrupt);
}

TEST(HolographicWeaveResources, RequestTargetsResolveToPageFilesOnly)
{
    HolographicWeaveFolder folder;
    const auto table = folder.load();
    ASSERT_EQ(table.resources().size(), 16);
    const struct {
        QByteArray target;
        // A null file marks a target that must resolve to nothing.
        const char* file; // nullptr: nothing
    } cases[] = {
        {"/", "index.html"},
        {"/?embed=1&still=1", "index.html"},
        {"/main.js?x=1", "main.js"},
        {"/style.css", "style.css"},
        {"/foil-reference.png", "foil-reference.png"},
        {"//main.js", nullptr},
        {"main.js", nullptr},
        {"", nullptr},
        {"/sub/main.js", nullptr},
        {"/../main.js", nullptr},
        {"/./main.js", nullptr},
        {"/main%2Ejs", nullptr},
        {"/%2e%2e/main.js", nullptr},
        {"/..%2fmain.js", nullptr},
        {"/\\main.js", nullptr},
        {"/MAIN.JS", nullptr},
        {"/source-manifest.json", nullptr},
        {"/index.html/", nullptr},
        {QByteArray("/main.js\0.png", 13), nullptr},
        {"http://127.0.0.1/main.js", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const auto& c : cases) {
        // A target must be one slash and an exact file name, with anything from the question mark
        // on ignored; a bare slash means index.html. Percent codes are not decoded, so
        // "/main%2Ejs" is an unknown name and not main.js. The target with a zero byte is built
        // with its length of 13, since a plain literal would end at that byte and ask for main.js.
        const auto* resource = table.resource(c.target);
        if (!c.file) {
            EXPECT_EQ(resource, nullptr) << c.target.toStdString();
            continue;
        }
        // Ends the test before the pointer is used. It points into the table, which outlives this
        // loop.
        ASSERT_NE(resource, nullptr) << c.target.toStdString();
        EXPECT_EQ(resource->data, "contents of " + QByteArray(c.file)) << c.target.toStdString();
    }
}

TEST(HolographicWeaveResources, TheProgramsOwnPageMatchesItsManifest)
{
    // Uses the page built into the program and not the test folder, so changing a page file
    // without its digest in the manifest fails here.
    const auto loaded = VelmoraHolographicWeaveResources::fromResources();
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(loaded->resources().size(), 16);
    const auto* index = loaded->resource("/?embed=1");
    ASSERT_NE(index, nullptr);
    // Looks for two element ids in the real page, so renaming or dropping either one fails this
    // test.
    EXPECT_TRUE(index->data.contains("id=\"show-content\""));
    EXPECT_TRUE(index->data.contains("id=\"source-text\""));
}

} // namespace
} // namespace velmora
