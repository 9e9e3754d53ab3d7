/*
 * Runs the compiler with small scripts written to a temporary folder, then with the bundled
 * script, and checks the answers and what is left in the cache. A request passes from the
 * overrides' checks to the cache, then to the script, whose completion is installed as a bundle
 * folder. The fixture's compile() blocks until the answer comes, so a request that is never
 * answered hangs its test instead of failing it. The cancellation tests call the compiler
 * directly, because they must act while a request is still waiting.
 */
#include "VelmoraRelay/shader_views/velmora_shader_compiler.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/shader_views/velmora_shader_bundle_cache.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "tests/shader_views/shader_views_fixture.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

using namespace velmora;
using namespace shader_views_fixture;
using Kind = VelmoraShaderCompilerError::Kind;

namespace {

// An EXPECT, because GoogleTest's ASSERT macros need a function that returns void. A file that
// can't be opened is recorded as a failure, and the test goes on with empty bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// GoogleTest makes a new fixture object for each test, so scripts and cached bundles never pass
// from one test to another.
class ShaderCompilerTest : public ::testing::Test {
protected:
    QString scriptPath() const { return dir.path() + u"/compiler.js"_qs; }
    // Nothing makes these nested folders beforehand, so the first bundle to be installed needs
    // them created.
    QString cacheRoot() const { return dir.path() + u"/caches/Velmora/ShaderLibrary"_qs; }

    // Writes over the script of an earlier call but keeps the cache folder, so two compilers in
    // one test share their bundles.
    std::unique_ptr<VelmoraShaderCompiler> compilerWith(const QString& source)
    {
        writeFile(scriptPath(), source.toUtf8());
        return std::make_unique<VelmoraShaderCompiler>(scriptPath(), cacheRoot());
    }

    // Finished bundles and leftovers in the cache folder.
    QStringList cacheEntries() const
    {
        // Hidden names are included, so a leftover that starts with a dot is counted as well.
        return QDir(cacheRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(ShaderCompilerTest, IdenticalRequestsAreAnsweredFromTheCache)
{
    auto compiler = compilerWith(answeringScript(text(result())));
    EXPECT_EQ(compiler->queueLabel(), u"app.velmora.relay.shader-compiler");
    const auto first = compile(*compiler, u"lava-lamp-1"_qs, uR"({"nodes":{"b":{"url":"a/b"}},"root":{}})"_qs);
    ASSERT_TRUE(first) << first.error().message.toStdString();
    EXPECT_EQ(QFileInfo(*first).path(), cacheRoot());
    // The snapshot holds the overrides in one fixed form: members sorted, no spaces, and a slash
    // written as \/. Requests that differ only in spelling therefore end in the same text.
    EXPECT_EQ(readAll(*first + u"/snapshot.json"_qs), R"({"nodes":{"b":{"url":"a\/b"}},"root":{}})");
    EXPECT_EQ(readAll(*first + u"/pass-0.wgsl"_qs).toStdString(), shader_fixture::kUvPass);

    // The key is made from the script's digest, the effect and the overrides in their fixed form.
    // Passing the request's own text, with its plain slash, would give another key.
    const QByteArray digest = sha256Hex(readAll(scriptPath())).toUtf8();
    const QString key = VelmoraShaderBundleCache::cacheKey(QString::fromUtf8(digest), u"lava-lamp-1"_qs,
                                                           uR"({"nodes":{"b":{"url":"a\/b"}},"root":{}})"_qs);
    EXPECT_EQ(QFileInfo(*first).fileName(), key);

    // The same members in another order and spacing: the same key, and no second run of the script
    // (which would have written a UUID folder beside the key's).
    const auto second = compile(*compiler, u"lava-lamp-1"_qs, uR"( { "root" : {}, "nodes":{"b":{"url":"a/b"}} } )"_qs);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(cacheEntries(), QStringList{key});

    // Empty objects written with or without spaces share one key.
    const auto empty = compile(*compiler, u"lava-lamp-1"_qs, u"{}"_qs);
    ASSERT_TRUE(empty);
    EXPECT_EQ(compile(*compiler, u"lava-lamp-1"_qs, u" { } "_qs).value(), *empty);
    EXPECT_EQ(readAll(*empty + u"/snapshot.json"_qs), "{}");
    // One folder for the overrides with nodes and one for the empty object; the differently spaced
    // requests added none.
    EXPECT_EQ(cacheEntries().size(), 2);
}

TEST_F(ShaderCompilerTest, NewScriptBytesChangeEveryKey)
{
    // Both compilers use the same script path. The first is a temporary that is gone at the end of
    // this statement, before the second script is written.
    const auto first = compile(*compilerWith(answeringScript(text(result()))), u"toxic-bloom"_qs, u"{}"_qs);
    // The added comment leaves the script's answer unchanged, so the keys can differ only through
    // the digest of its bytes.
    const auto second = compile(*compilerWith(answeringScript(text(result())) + u"\n// edited\n"_qs), u"toxic-bloom"_qs, u"{}"_qs);
    ASSERT_TRUE(first && second);
    EXPECT_NE(QFileInfo(*first).fileName(), QFileInfo(*second).fileName());
}

TEST_F(ShaderCompilerTest, ACorruptCachedBundleIsNeverUsed)
{
    auto compiler = compilerWith(answeringScript(text(result())));
    const auto first = compile(*compiler, u"toxic-bloom"_qs, u"{}"_qs);
    ASSERT_TRUE(first);
    // The manifest stays as it was, so the pass no longer matches the digest recorded for it.
    writeFile(*first + u"/pass-0.wgsl"_qs, "// edited after it was cached\n");
    EXPECT_FALSE(VelmoraShaderBundleCache(cacheRoot()).lookup(*first));

    // Compiled again; the key's folder is taken, so the new bundle lies in a UUID folder.
    const auto second = compile(*compiler, u"toxic-bloom"_qs, u"{}"_qs);
    ASSERT_TRUE(second) << second.error().message.toStdString();
    EXPECT_NE(*second, *first);
    // A UUID without braces has 32 hex digits and 4 hyphens, 36 characters; this tells the folder
    // from one named by a key.
    EXPECT_EQ(QFileInfo(*second).fileName().size(), 36);
    EXPECT_TRUE(VelmoraShaderBundleCache(cacheRoot()).lookup(*second));
    for (const QString& entry : cacheEntries())
        EXPECT_FALSE(entry.startsWith(u"building-")) << entry.toStdString();
}

// The kind tells how far a request got. A script that can't be loaded or started is unavailable,
// one that reports an error or returns a bad bundle gives invalidArtifact, and an answer that
// can't be parsed gives platform.
TEST_F(ShaderCompilerTest, ScriptFailuresInWords)
{
    // Well formed at 64 characters, but not the revision the script itself declares, so the
    // comparison of the two is what fails.
    boost::json::object staleRevision = result(u"f"_qs.repeated(64));
    struct Case {
        const char* name;
        QByteArray source;
        Kind kind;
        // Left empty where the words come from the JSON parser; the test then asks just for some
        // text.
        QString message;
    } cases[] = {
        {"evaluation throws", "throw new Error('broken compiler');", Kind::unavailable, u"Error: broken compiler"_qs},
        {"no compiler object", "var x = 1;", Kind::unavailable, u"The bundled shader compiler is invalid."_qs},
        {"short revision", script(u"return;"_qs, u"abc"_qs).toUtf8(), Kind::unavailable,
         u"The bundled shader compiler is invalid."_qs},
        {"revision getter throws",
         "var NativeShaderCompiler = { get revision() { throw new Error('no revision'); }, start: function () {} };",
         Kind::unavailable, u"Error: no revision"_qs},
        {"start throws after queuing a turn",
         script(u"__shaderNextTurn(function () { __shaderComplete(id, '{}', ''); }); throw new TypeError('bad start');"_qs).toUtf8(),
         Kind::unavailable, u"TypeError: bad start"_qs},
        {"script reports an error", script(u"__shaderComplete(id, '', 'The layer value is out of range.');"_qs).toUtf8(),
         Kind::invalidArtifact, u"The layer value is out of range."_qs},
        {"stale revision in the result", answeringScript(text(staleRevision)).toUtf8(), Kind::invalidArtifact,
         u"The shader compiler returned an invalid bundle."_qs},
        {"result is not JSON", script(u"__shaderComplete(id, 'nope', '');"_qs).toUtf8(), Kind::platform, QString()},
        {"not UTF-8", QByteArray("var a = '\xff\xfe';"), Kind::unavailable, u"The bundled shader compiler is invalid."_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scriptPath(), c.source);
        VelmoraShaderCompiler compiler(scriptPath(), cacheRoot());
        // One script queues a completion and then throws. The throw has to be the single answer,
        // because the promise inside compile() takes one value and is gone once that call returns.
        const auto compiled = compile(compiler, u"toxic-bloom"_qs, u"{}"_qs);
        ASSERT_FALSE(compiled.has_value());
        EXPECT_EQ(compiled.error().kind, c.kind);
        if (!c.message.isEmpty())
            EXPECT_EQ(compiled.error().message, c.message);
        else
            EXPECT_FALSE(compiled.error().message.isEmpty());
        // A failed request leaves nothing in the cache, and the next one runs.
        EXPECT_TRUE(cacheEntries().isEmpty()) << cacheEntries().join(u' ').toStdString();
        // Uses the same compiler again: if the failure had left the queue blocked, this call would
        // never return.
        EXPECT_FALSE(compile(compiler, u"toxic-bloom"_qs, u"{}"_qs).has_value());
    }

    // The compiler can be made with a path that has no file, or with no path at all; the error
    // arrives as the answer to a request.
    VelmoraShaderCompiler missing(dir.path() + u"/none.js"_qs, cacheRoot());
    EXPECT_EQ(compile(missing, u"toxic-bloom"_qs, u"{}"_qs).error().message, u"The bundled shader compiler is missing.");
    VelmoraShaderCompiler none(std::nullopt, cacheRoot());
    EXPECT_EQ(compile(none, u"toxic-bloom"_qs, u"{}"_qs).error().kind, Kind::unavailable);
}

TEST_F(ShaderCompilerTest, OverridesAreCheckedBeforeTheScriptRuns)
{
    auto compiler = compilerWith(answeringScript(text(result())));
    // {"k":"aaa…"} of exactly 1 MiB is parsed; one byte more is refused unparsed.
    const QString exact = u"{\"k\":\""_qs + QString(1'048'576 - 8, u'a') + u"\"}"_qs;
    ASSERT_EQ(exact.toUtf8().size(), 1'048'576);
    EXPECT_TRUE(compile(*compiler, u"toxic-bloom"_qs, exact).has_value());
    // A trailing space keeps the JSON valid, so the length is the one reason left to refuse it.
    const QString over = exact + u" "_qs;
    EXPECT_EQ(compile(*compiler, u"toxic-bloom"_qs, over).error().message, u"The shader settings are invalid.");
    // Valid JSON, but the overrides have to be an object.
    EXPECT_EQ(compile(*compiler, u"toxic-bloom"_qs, u"[1,2]"_qs).error().message, u"The shader settings are invalid.");
    const auto notJSON = compile(*compiler, u"toxic-bloom"_qs, u"nodes"_qs);
    // Text that does not parse keeps the parser's own error, unlike a wrong type or size, which
    // gets the fixed message.
    EXPECT_EQ(notJSON.error().kind, Kind::platform);
    EXPECT_NE(notJSON.error().message, u"The shader settings are invalid.");
}

// With true the digest is taken of the text itself, with false of the bytes it holds as Base64, so
// 'abc' and 'YWJj' must agree. Queued turns run in the order they were added, which is why the
// third one finds 1,2 in the list.
TEST_F(ShaderCompilerTest, HostFunctionsAndRepeatedCompletions)
{
    // The script checks the digests itself, completes twice and with an unknown id; only the first
    // completion of the right id counts.
    const QString body = QStringLiteral(
        "var abc = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';\n"
        "var ok = __shaderSHA256('abc', true) === abc && __shaderSHA256('YWJj', false) === abc"
        " && __shaderSHA256('%%', false) === 'invalid-base64';\n"
        "var order = [];\n"
        "__shaderNextTurn(function () { order.push(1); });\n"
        "__shaderNextTurn(function () { order.push(2); });\n"
        "__shaderNextTurn(function () {\n"
        "  __shaderComplete('00000000-0000-0000-0000-000000000000', '', 'not this one');\n"
        "  if (!ok || order.join() !== '1,2') { __shaderComplete(id, '', 'host functions: ' + ok + ' ' + order.join()); return; }\n"
        "  __shaderComplete(id, %1, '');\n"
        "  __shaderComplete(id, '', 'a second completion');\n"
        "});\n")
                             .arg(QString::fromStdString(boost::json::serialize(boost::json::value(text(result()).toStdString()))));
    // When a check inside the script fails, the script completes with an error that lists what it
    // saw, and the ASSERT below prints it.
    auto compiler = compilerWith(script(body));
    const auto compiled = compile(*compiler, u"toxic-bloom"_qs, u"{}"_qs);
    ASSERT_TRUE(compiled) << compiled.error().message.toStdString();
    // The later completion carried an error; the bundle from the first one must still be there and
    // whole.
    EXPECT_TRUE(VelmoraShaderBundleCache(cacheRoot()).lookup(*compiled));
}

TEST_F(ShaderCompilerTest, CancelledRequestsWriteNothingAndLetTheNextOneRun)
{
    // This script never completes on its own.
    auto compiler = compilerWith(script(u"var pending = id;"_qs));
    auto waiting = std::make_shared<VelmoraShaderCompileCancellation>();
    // The handler holds a reference to this promise, so the promise has to live until the answer
    // has come.
    std::promise<ShaderCompilerResult<QString>> first;
    compiler->compile(u"toxic-bloom"_qs, u"{}"_qs, waiting, [&first](auto r) { first.set_value(std::move(r)); });
    // This request is cancelled before it is handed over, while the one ahead of it is still
    // unanswered.
    auto before = std::make_shared<VelmoraShaderCompileCancellation>();
    before->cancel();
    std::promise<ShaderCompilerResult<QString>> second;
    compiler->compile(u"toxic-bloom"_qs, u"{}"_qs, before, [&second](auto r) { second.set_value(std::move(r)); });
    auto firstFuture = first.get_future();
    // Still waiting after 200 ms: the request is truly pending, so the answer below comes from the
    // cancellation.
    EXPECT_EQ(firstFuture.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    waiting->cancel();
    EXPECT_EQ(firstFuture.get().error().kind, Kind::cancelled);
    // Would block for good if the first request still held up the queue after its cancellation.
    EXPECT_EQ(second.get_future().get().error().kind, Kind::cancelled);
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(ShaderCompilerTest, RequestsStillWaitingEndWhenTheCompilerGoes)
{
    auto compiler = compilerWith(script(u"var pending = id;"_qs));
    auto waiting = std::make_shared<VelmoraShaderCompileCancellation>();
    std::promise<ShaderCompilerResult<QString>> first, second;
    compiler->compile(u"toxic-bloom"_qs, u"{}"_qs, waiting, [&first](auto r) { first.set_value(std::move(r)); });
    // No cancellation is passed here, so only the end of the compiler can answer this request.
    compiler->compile(u"lava-lamp-1"_qs, u"{}"_qs, {}, [&second](auto r) { second.set_value(std::move(r)); });
    auto firstFuture = first.get_future();
    EXPECT_EQ(firstFuture.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Destroying the compiler must answer both requests. A handler dropped without a call would
    // leave the two get() calls below waiting.
    compiler.reset();
    EXPECT_EQ(firstFuture.get().error().kind, Kind::cancelled);
    EXPECT_EQ(second.get_future().get().error().kind, Kind::cancelled);
    // The cancellation outlives the compiler, so a late cancel must not call into the object that
    // is gone.
    waiting->cancel(); // reaches nothing
}

// The bundled compiler turns a layer value into a bundle that passes every check.
TEST(BundledShaderCompiler, CompilesEveryFamilyIntoAValidBundle)
{
    // Declared before the compiler, so the folder is removed after the compiler has ended.
    QTemporaryDir dir;
    VelmoraShaderCompiler compiler(QString::fromUtf16(kShaderCompilerScriptPath), dir.path());
    // A separate cache object on the same folder: it knows a bundle just by what is on disk.
    VelmoraShaderBundleCache cache(dir.path());
    QSet<QString> folders;
    for (const char* id : {"toxic-bloom", "lava-lamp-3", "gradient-grid-9", "watercolor-on-paper-2", "dark-and-stormy-1"}) {
        const auto compiled = compile(compiler, QString::fromLatin1(id), uR"({"nodes":{"blob":{"color":"#ff0000","scale":2}}})"_qs);
        ASSERT_TRUE(compiled) << id << ": " << compiled.error().message.toStdString();
        EXPECT_TRUE(cache.lookup(*compiled)) << id;
        folders.insert(*compiled);
    }
    // The overrides are the same for all five, so the folders differ because the effect's name is
    // part of the key.
    EXPECT_EQ(folders.size(), 5);
    const auto unknown = compile(compiler, u"aurora"_qs, u"{}"_qs);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, u"Unknown shader effect aurora.");
}

// A customised built-in effect is that effect's own bundle with the user's values written into its
// uniform image: every other file stays byte for byte, fields the renderer drives and values of
// the wrong shape change nothing, and the manifest's initial values follow the image.
TEST(BundledShaderCompiler, WritesLayerValuesIntoTheBuiltInEffectsUniforms)
{
    QTemporaryDir dir;
    VelmoraShaderCompiler compiler(QString::fromUtf16(kShaderCompilerScriptPath), dir.path());
    const auto builtIn = library_catalog::catalog_bundle("lava-lamp-1");
    ASSERT_TRUE(builtIn.ok());
    // The built-in uniform image is the base that each customised image is compared with, byte for
    // byte.
    const std::string initial = builtIn.value().at("uniforms.bin");
    const auto fields = library_catalog::catalog_uniform_fields("lava-lamp-1");
    ASSERT_TRUE(fields.ok());
    // Finds a field's byte offset by its full path. An unknown path is recorded as a failure, and
    // offset 0 is returned so that the lambda still has a value.
    const auto offsetOf = [&](const std::string& path) {
        for (const auto& f : fields.value())
            if (f.path == path)
                return qsizetype(f.offset);
        ADD_FAILURE() << path;
        return qsizetype(0);
    };
    const auto floatAt = [](const QByteArray& bytes, qsizetype offset) {
        float v = 0;
        // Copied instead of read through a cast pointer, which would break the aliasing rules and
        // could be misaligned.
        std::memcpy(&v, bytes.constData() + offset, 4);
        return v;
    };
    struct Case {
        const char* overrides;
        // With nullptr the overrides must have no effect, and the whole image has to equal the
        // built-in one.
        const char* path;           // the field that changes, or none
        std::vector<float> expected; // its components after the change
    };
    // Hex channels are divided by 255 with no change of colour space: in #ff8000 the 80 is 128,
    // which gives about 0.502. An array is taken as the components themselves.
    const Case cases[] = {
        {R"({"nodes":{"node_Blob_1":{"size":0.3}}})", "node_Blob_1.size", {0.3f}},
        {R"({"nodes":{"node_Background_0":{"top":"#ff8000"}}})", "node_Background_0.top", {1.f, 128 / 255.f, 0.f}},
        {R"({"nodes":{"node_Background_0":{"bottom":[0,0.5,1]}}})", "node_Background_0.bottom", {0.f, 0.5f, 1.f}},
        // Driven by the renderer's clock: not the user's to set.
        {R"({"nodes":{"node_Blob_1":{"_animTime":7}}})", nullptr, {}},
        // Values of the wrong shape, and fields the effect does not have.
        {R"({"nodes":{"node_Blob_1":{"size":"big","colorA":[1,0]},"node_Nothing":{"size":1}},"root":{"size":2}})", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overrides);
        const auto compiled = compile(compiler, u"lava-lamp-1"_qs, QString::fromLatin1(c.overrides));
        ASSERT_TRUE(compiled) << compiled.error().message.toStdString();
        const QByteArray uniforms = readAll(*compiled + u"/uniforms.bin"_qs);
        ASSERT_EQ(uniforms.size(), qsizetype(initial.size()));
        // Starts as the built-in image and receives just the components the case names, so the
        // comparison at the end catches a change in any other byte.
        QByteArray expected = QByteArray::fromStdString(initial);
        if (c.path) {
            const qsizetype offset = offsetOf(c.path);
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                // Components are 4-byte floats in a row: a colour at offset o fills o to o + 11.
                EXPECT_FLOAT_EQ(floatAt(uniforms, offset + 4 * qsizetype(i)), c.expected[i]) << i;
                // Takes over the bytes from the output, because the check above allows a tiny
                // rounding difference and the final comparison allows none.
                std::memcpy(expected.data() + offset + 4 * qsizetype(i), uniforms.constData() + offset + 4 * qsizetype(i), 4);
            }
            // Needed because the expected image borrows bytes from the output: a field that
            // already held the wanted value would otherwise pass without a write.
            EXPECT_NE(uniforms, QByteArray::fromStdString(initial));
        }
        EXPECT_EQ(uniforms, expected);
        for (const auto& [name, bytes] : builtIn.value()) {
            // These two files carry the user's values, so they are the ones allowed to differ from
            // the built-in bundle.
            if (name != "manifest.json" && name != "uniforms.bin")
                EXPECT_EQ(readAll(*compiled + u"/"_qs + QString::fromStdString(name)).toStdString(), bytes) << name;
        }
        const auto manifest = json::parse(readAll(*compiled + u"/manifest.json"_qs));
        ASSERT_TRUE(manifest && manifest->is_object());
        // The members are named by the full dotted path, so "node_Blob_1.size" is a single key and
        // not two levels.
        const auto& initialValues = manifest->at_pointer("/uniform/initialValues").as_object();
        if (c.path) {
            const auto& written = initialValues.at(c.path);
            // A single float is written as a number and a colour as an array. to_number also takes
            // a whole value that was parsed as an integer, such as 1.
            const double first = written.is_array() ? written.as_array()[0].to_number<double>() : written.to_number<double>();
            // Narrowed to float first, since 0.3 as a double is not the same number as 0.3f. For a
            // colour, just the first component is compared.
            EXPECT_FLOAT_EQ(float(first), c.expected[0]);
        }
    }
}

} // namespace
