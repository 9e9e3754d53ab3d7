/*
 * Feeds serialized compiler results to installBundle and checks either the folder it returns or
 * the exact error. The results start as the valid one from result(), so a refusal comes from the
 * edit a case makes to it. Each test works in a temporary folder, because what an earlier install
 * left on disk decides whether a later one gets the key's folder. Lookup then serves as the judge
 * of whether a folder counts as a finished bundle.
 */
#include "VelmoraRelay/shader_views/velmora_shader_bundle_cache.h"

#include "tests/shader_views/shader_views_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace shader_views_fixture;

namespace {

// The refusals tested here share one error kind, so the message text is what tells which check
// failed.
const QString kManifestInvalid = u"The compiled shader manifest is invalid."_qs;
const QString kResourceInvalid = u"The compiled shader resource failed validation."_qs;
const QString kBundleInvalid = u"The shader compiler returned an invalid bundle."_qs;
const QString kBytesInvalid = u"The shader compiler returned invalid resource bytes."_qs;
const QString kNameInvalid = u"Invalid shader resource name."_qs;

TEST(VelmoraShaderBundleCache, ResourceNames)
{
    // Three dots form an ordinary file name; just one or two dots have a meaning as path parts.
    for (const char* name : {"pass-0.wgsl", "...", ".hidden", "a b"})
        EXPECT_TRUE(VelmoraShaderBundleCache::isValidResourceName(QString::fromLatin1(name))) << name;
    // The last name holds a NUL in its middle, where a C string would end and turn the name into
    // "a".
    for (const QString& name : {u""_qs, u"."_qs, u".."_qs, u"a/b"_qs, u"a\\b"_qs, u"a"_qs + QChar(u'\0') + u"b"_qs})
        EXPECT_FALSE(VelmoraShaderBundleCache::isValidResourceName(name)) << name.toStdString();
}

// Numbers are judged by value: artifactVersion 1.0 passes for 1, a byteLength of 3 fails against
// the real size, and 1.5 is not compared at all.
TEST(VelmoraShaderBundleCache, InstallChecksTheResultStrictly)
{
    using Edit = std::function<void(boost::json::object&)>;
    // The written-out return type matters: a lambda without it would return a copy of the pass,
    // and the edits would never reach the result.
    const auto pass = [](boost::json::object& r) -> boost::json::object& {
        return r["manifest"].as_object()["passes"].as_array()[0].as_object();
    };
    struct Case {
        const char* name;
        // Changes the result in place, before it is turned into text.
        Edit edit;
        QString message; // empty: installed
    } cases[] = {
        {"as made", [](auto&) {}, {}},
        {"revision of another script", [](auto& r) { r["revision"] = std::string(64, 'e'); }, kBundleInvalid},
        {"manifest not an object", [](auto& r) { r["manifest"] = boost::json::array(); }, kBundleInvalid},
        {"a text that is not text", [](auto& r) { r["texts"].as_object()["x"] = 1; }, kBundleInvalid},
        {"files missing", [](auto& r) { r.erase("files"); }, kBundleInvalid},
        {"bad Base64", [](auto& r) { r["files"].as_object()["uniforms.bin"] = "%%"; }, kBytesInvalid},
        {"a name in texts and files", [](auto& r) { r["files"].as_object()["pass-0.wgsl"] = "AA=="; }, kBytesInvalid},
        {"artifact version 2", [](auto& r) { r["manifest"].as_object()["artifactVersion"] = 2; }, kManifestInvalid},
        {"artifact version 1.0", [](auto& r) { r["manifest"].as_object()["artifactVersion"] = 1.0; }, {}},
        {"engine 4.0.6", [](auto& r) { r["manifest"].as_object()["engine"] = {{"version", "4.0.6"}}; }, kManifestInvalid},
        {"no passes", [](auto& r) { r["manifest"].as_object()["passes"] = boost::json::array(); }, kManifestInvalid},
        {"textures missing", [](auto& r) { r["manifest"].as_object().erase("textures"); }, kManifestInvalid},
        {"a buffer that is not an object", [](auto& r) { r["manifest"].as_object()["buffers"] = {1}; }, kManifestInvalid},
        {"upper-case digest",
         [&](auto& r) {
             // The digest keeps its value and changes just its letters, so this case holds the
             // comparison to exact, lower-case text.
             auto& p = pass(r);
             p["sha256"] = QString::fromStdString(std::string(p["sha256"].as_string())).toUpper().toStdString();
         },
         kResourceInvalid},
        {"edited pass", [](auto& r) { r["texts"].as_object()["pass-0.wgsl"] = "// other"; }, kResourceInvalid},
        {"wrong byte length", [&](auto& r) { pass(r)["byteLength"] = 3; }, kResourceInvalid},
        {"fractional byte length is not checked", [&](auto& r) { pass(r)["byteLength"] = 1.5; }, {}},
        {"an entry without a file", [](auto& r) {
             // A null file marks an entry without a resource, so its digest "x" is not compared
             // with anything. The number 3 in the next case is refused instead.
             r["manifest"].as_object()["textures"] = {{{"file", nullptr}, {"sha256", "x"}}};
         }, {}},
        {"an entry with a file of another type", [](auto& r) {
             r["manifest"].as_object()["textures"] = {{{"file", 3}, {"sha256", "x"}}};
         }, kResourceInvalid},
        {"a named resource outside the folder", [&](auto& r) {
             // The text moves along with the name, so the digest and length still match and the
             // name alone can cause the refusal. A resource the manifest names fails as a
             // resource; the unnamed ones below fail with the message about names.
             pass(r)["file"] = "../pass-0.wgsl";
             r["texts"].as_object()["../pass-0.wgsl"] = r["texts"].as_object()["pass-0.wgsl"];
         }, kResourceInvalid},
        {"an unnamed resource with a slash", [](auto& r) { r["texts"].as_object()["a/b"] = "x"; }, kNameInvalid},
        {"an unnamed resource with a backslash", [](auto& r) { r["files"].as_object()["a\\b"] = "AA=="; }, kNameInvalid},
        {"an unnamed resource named ..", [](auto& r) { r["texts"].as_object()[".."] = "x"; }, kNameInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // This folder does not exist yet, so a successful install has to make it, and a refused
        // one may leave it missing or empty.
        const QString root = dir.path() + u"/cache"_qs;
        VelmoraShaderBundleCache cache(root);
        // Made anew for each case, because the edit before it changed its own copy.
        auto r = result();
        c.edit(r);
        const auto installed = cache.installBundle(text(r), kRevision, "{}", root + u"/key"_qs);
        if (c.message.isEmpty()) {
            // An ASSERT, because the lines below dereference the result, which is allowed only
            // when it holds a value.
            ASSERT_TRUE(installed) << installed.error().message.toStdString();
            EXPECT_EQ(*installed, root + u"/key"_qs);
            EXPECT_TRUE(cache.lookup(*installed));
        } else {
            ASSERT_FALSE(installed);
            EXPECT_EQ(installed.error().message.toStdString(), c.message.toStdString());
            EXPECT_EQ(installed.error().kind, VelmoraShaderCompilerError::Kind::invalidArtifact);
            // Nothing half-written is left behind.
            EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        }
    }
}

TEST(VelmoraShaderBundleCache, TheManifestIsWrittenAfterTheResourcesAndAFolderIsNeverReplaced)
{
    QTemporaryDir dir;
    VelmoraShaderBundleCache cache(dir.path());
    auto r = result();
    // This text has the name of the file the cache writes itself. If the manifest were written
    // first, this text would replace it.
    r["texts"].as_object()["manifest.json"] = "not the manifest";
    r["texts"].as_object()["notes.txt"] = "kept";
    const QString key = dir.path() + u"/key"_qs;
    const auto first = cache.installBundle(text(r), kRevision, R"({"nodes":{}})", key);
    ASSERT_TRUE(first);
    QFile manifest(*first + u"/manifest.json"_qs);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QByteArray written = manifest.readAll();
    // The fixture adds buffers as its last member, yet it comes second here: the manifest is
    // written with sorted members and no spaces.
    EXPECT_TRUE(written.startsWith("{\"artifactVersion\":1,\"buffers\":[]")) << written.left(60).toStdString();
    QFile snapshot(*first + u"/snapshot.json"_qs);
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    EXPECT_EQ(snapshot.readAll(), R"({"nodes":{}})");
    EXPECT_TRUE(QFile::exists(*first + u"/notes.txt"_qs));

    // The key's folder exists: the next bundle goes beside it.
    const auto second = cache.installBundle(text(result()), kRevision, "{}", key);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, key);
    // The second bundle has no notes.txt, so finding the file here shows that the first folder was
    // neither replaced nor emptied.
    EXPECT_TRUE(QFile::exists(key + u"/notes.txt"_qs));
    // A lookup never passes a folder without a manifest.
    QDir().mkpath(dir.path() + u"/empty"_qs);
    EXPECT_FALSE(cache.lookup(dir.path() + u"/empty"_qs));
    EXPECT_FALSE(cache.lookup(dir.path() + u"/missing"_qs));
}

} // namespace
