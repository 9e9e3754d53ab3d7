/*
 * Compiles shader effects by running a bundled JavaScript compiler in a QJSEngine, one request at
 * a time on a serial queue. compile queues a request; runCompileJob answers it from the cache or
 * starts the script, which reports back through ShaderCompilerBridge, and finishRequest installs
 * the result. Outside the destructor a request ends in endRequest, which calls done and then has
 * finishJob drop the engine and start the next request. Job state is touched on the queue alone
 * and has no lock; the cancellation object, which callers share, has one.
 */
#include "VelmoraRelay/shader_views/velmora_shader_compiler.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler_bridge.h"

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/shader_views/velmora_shader_resources.h"
#include "velmora_shader_library/library_catalog/effect_catalog.h"

#include <QFile>
#include <QJSEngine>
#include <QObject>
#include <QStringDecoder>

#include <boost/json.hpp>

namespace velmora {
namespace {

using Kind = VelmoraShaderCompilerError::Kind;

const QString kMissing = QStringLiteral("The bundled shader compiler is missing.");
const QString kInvalidScript = QStringLiteral("The bundled shader compiler is invalid.");
const QString kNoEngine = QStringLiteral("JavaScriptCore is unavailable.");
const QString kCouldNotStart = QStringLiteral("The shader compiler could not start.");
const QString kInvalidSettings = QStringLiteral("The shader settings are invalid.");

VelmoraShaderCompilerError unavailable(const QString& message) { return {Kind::unavailable, message}; }
VelmoraShaderCompilerError cancelled() { return {Kind::cancelled, QString()}; }

// The host functions, installed in the script's global object by a closure so that the bridge
// itself stays out of the script's reach.
constexpr char kHostPrelude[] = R"((function (host) {
    return [
        function (text, isText) { return host.sha256(String(text), Boolean(isText)); },
        function (callback) { host.nextTurn(callback); },
        function (id, result, error) { host.complete(String(id), String(result), String(error)); },
        function (id) { return host.builtInEffect(String(id)); }
    ];
}))";

} // namespace

// One compile call, shared by the job list, the completion table and closures on the queue.
// canonicalOverrides and keyFolder are filled in by runCompileJob; ended makes sure that done is
// called at most once.
struct VelmoraShaderCompiler::Request {
    QString effectID;
    QString overrides;
    std::shared_ptr<VelmoraShaderCompileCancellation> cancellation;
    Completion done;
    QByteArray canonicalOverrides;
    QString keyFolder;
    bool ended = false;
};

// With isText the UTF-8 bytes of the text are hashed; otherwise the text is base64 and its decoded
// bytes are hashed. Broken base64 gives a word that cannot be mistaken for a hexadecimal digest.
QString ShaderCompilerBridge::sha256(const QString& text, bool isText) const
{
    if (isText)
        return sha256Hex(text.toUtf8());
    const auto bytes = base64DecodeStrict(QStringView(text));
    return bytes ? sha256Hex(*bytes) : QStringLiteral("invalid-base64");
}

QString ShaderCompilerBridge::builtInEffect(const QString& effectID) const
{
    const std::string id = effectID.toStdString();
    const auto bundle = library_catalog::catalog_bundle(id);
    const auto fields = library_catalog::catalog_uniform_fields(id);
    if (!bundle || !fields)
        return QString();
    boost::json::object files;
    // fromRawData copies nothing, which works because the base64 text is made while bytes is still
    // alive. JSON cannot hold raw bytes, hence the encoding.
    for (const auto& [name, bytes] : bundle.value())
        files[name] = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
    boost::json::array settable;
    for (const auto& field : fields.value()) {
        if (!field.runtime_managed)
            settable.push_back({{"path", field.path}, {"type", field.type}, {"offset", field.offset}, {"size", field.size}});
    }
    return QString::fromStdString(boost::json::serialize(boost::json::object{{"files", std::move(files)},
                                                                              {"fields", std::move(settable)}}));
}

void ShaderCompilerBridge::nextTurn(const QJSValue& callback)
{
    // The queued closure captures the compiler and not the bridge, because dropContext may delete
    // the bridge before the closure runs.
    VelmoraShaderCompiler* compiler = m_compiler;
    const quint64 generation = compiler->m_contextGeneration;
    compiler->m_turns.push_back([compiler, callback]() mutable {
        const QJSValue result = callback.call();
        if (result.isError())
            compiler->m_exception = result.toString();
    });
    compiler->m_queue->async([compiler, generation] {
        // A closure on the queue may outlive the engine it was made for. One from generation 4
        // that runs under generation 5 must leave the newer engine's first turn alone; after a
        // drop with no new engine it does nothing.
        if (compiler->m_context && compiler->m_contextGeneration == generation && !compiler->m_turns.empty()) {
            // Taken off the list before it runs, since the callback may call nextTurn and add to
            // the list.
            auto turn = std::move(compiler->m_turns.front());
            compiler->m_turns.pop_front();
            turn();
        }
    });
}

void ShaderCompilerBridge::complete(const QString& requestID, const QString& resultJSON, const QString& errorMessage)
{
    m_compiler->complete(requestID, resultJSON, errorMessage);
}

void VelmoraShaderCompileCancellation::cancel()
{
    std::function<void()> onCancel;
    {
        std::lock_guard lock(m_lock);
        m_canceled = true;
        // Moved out under the lock but called after its release, so the callback never runs with
        // the lock held, and a second cancel finds nothing to call.
        onCancel = std::move(m_onCancel);
        m_onCancel = {};
    }
    if (onCancel)
        onCancel();
}

bool VelmoraShaderCompileCancellation::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_canceled;
}

VelmoraShaderCompiler::VelmoraShaderCompiler(std::optional<QString> compilerPath, std::optional<QString> cacheRoot)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".shader-compiler"))),
      m_compilerPath(std::move(compilerPath)),
      m_cache(cacheRoot ? *cacheRoot : VelmoraShaderBundleCache::defaultCacheDirectory())
{
}

VelmoraShaderCompiler::~VelmoraShaderCompiler()
{
    // Runs on the queue, where the jobs and completions are used, and waits for it, so no other
    // work touches them meanwhile.
    m_queue->sync([this] {
        // Every caller still waiting hears that its request ended; a caller that cancels later must
        // not reach the compiler that is going away.
        auto pending = QList<std::shared_ptr<Request>>(m_completions.cbegin(), m_completions.cend());
        for (auto& job : m_jobs)
            pending.append(job);
        m_jobs.clear();
        m_completions.clear();
        for (const auto& request : std::as_const(pending)) {
            {
                std::lock_guard lock(request->cancellation->m_lock);
                request->cancellation->m_onCancel = {};
            }
            if (!request->ended && request->done) {
                request->ended = true;
                request->done(unexpected(cancelled()));
            }
        }
        dropContext();
    });
    m_queue.reset();
}

VelmoraShaderCompiler& VelmoraShaderCompiler::shared()
{
    // Never deleted, so the destructor and its wait on the queue do not run during program exit.
    static VelmoraShaderCompiler* compiler =
        new VelmoraShaderCompiler(QString::fromUtf16(kShaderCompilerScriptPath), std::nullopt);
    return *compiler;
}

QString VelmoraShaderCompiler::queueLabel() const { return m_queue->label(); }

void VelmoraShaderCompiler::compile(const QString& effectID, const QString& overridesJSON,
                                    std::shared_ptr<VelmoraShaderCompileCancellation> cancellation, Completion done)
{
    auto request = std::make_shared<Request>();
    request->effectID = effectID;
    request->overrides = overridesJSON;
    request->cancellation = cancellation ? std::move(cancellation) : std::make_shared<VelmoraShaderCompileCancellation>();
    request->done = std::move(done);
    m_queue->async([this, request] {
        m_jobs.push_back(request);
        runNextJobIfIdle();
    });
}

void VelmoraShaderCompiler::runNextJobIfIdle()
{
    // m_isWorking stays set until the closure queued by finishJob has run, so a compiler never has
    // more than one script at work.
    if (m_isWorking || m_jobs.empty())
        return;
    m_isWorking = true;
    auto request = std::move(m_jobs.front());
    m_jobs.pop_front();
    runCompileJob(request);
}

void VelmoraShaderCompiler::dropContext()
{
    // The turns hold QJSValues of the engine, so they go first; the bridge goes after the engine
    // because the script's functions refer to it while the engine lives.
    m_turns.clear();
    delete m_context;
    m_context = nullptr;
    delete m_bridge;
    m_bridge = nullptr;
    m_revision.reset();
}

void VelmoraShaderCompiler::finishJob()
{
    // Queued and not done here, because endRequest may be running inside a call from the script,
    // by way of complete; deleting the engine then would destroy it under its own running code.
    m_queue->async([this] {
        dropContext();
        m_isWorking = false;
        runNextJobIfIdle();
    });
}

void VelmoraShaderCompiler::endRequest(const std::shared_ptr<Request>& request, ShaderCompilerResult<QString> result)
{
    if (request->ended)
        return;
    request->ended = true;
    {
        // Once this is cleared, a later cancel no longer reaches the compiler. The lock is
        // released before done runs, so done may use the cancellation itself.
        std::lock_guard lock(request->cancellation->m_lock);
        request->cancellation->m_onCancel = {};
    }
    if (request->done)
        request->done(std::move(result));
    finishJob();
}

bool VelmoraShaderCompiler::endIfCancelled(const std::shared_ptr<Request>& request)
{
    if (!request->cancellation->isCancelled())
        return false;
    endRequest(request, unexpected(cancelled()));
    return true;
}

ShaderCompilerResult<QString> VelmoraShaderCompiler::loadScript()
{
    // The script is read once per compiler; a failed read is not remembered, so the next request
    // tries again.
    if (m_bundledScriptDigest)
        return *m_bundledScriptDigest;
    if (!m_compilerPath)
        return unexpected(unavailable(kMissing));
    QFile file(*m_compilerPath);
    if (!file.exists())
        return unexpected(unavailable(kMissing));
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(VelmoraShaderCompilerError{Kind::platform, file.errorString()});
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return unexpected(unavailable(kInvalidScript));
    m_bundledScript = std::move(text);
    m_bundledScriptDigest = sha256Hex(bytes);
    return *m_bundledScriptDigest;
}

ShaderCompilerResult<void> VelmoraShaderCompiler::prepareContext()
{
    if (m_context)
        return {};
    if (!m_compilerPath || !m_bundledScript)
        return unexpected(unavailable(kMissing));
    auto engine = std::make_unique<QJSEngine>();
    auto bridge = std::make_unique<ShaderCompilerBridge>(this);
    // Without this the engine's garbage collector could delete the bridge, which is owned here and
    // later deleted by dropContext.
    QJSEngine::setObjectOwnership(bridge.get(), QJSEngine::CppOwnership);
    const QJSValue install = engine->evaluate(QString::fromLatin1(kHostPrelude));
    if (!install.isCallable())
        return unexpected(unavailable(kNoEngine));
    const QJSValue functions = install.call({engine->newQObject(bridge.get())});
    // The order must match that of the functions in kHostPrelude, since the two are paired by
    // index.
    const char* names[] = {"__shaderSHA256", "__shaderNextTurn", "__shaderComplete", "__shaderBuiltInEffect"};
    for (quint32 i = 0; i < 4; ++i)
        engine->globalObject().setProperty(QString::fromLatin1(names[i]), functions.property(i));

    // Raised before the script is evaluated, so a turn it asks for while loading carries the
    // number of the new context and still counts when the queue reaches it.
    ++m_contextGeneration;
    m_exception.reset();
    // Names the script in error information: ":/a.js" becomes "qrc:/a.js", a plain file path stays
    // as it is.
    const QString sourceURL = m_compilerPath->startsWith(u':') ? u"qrc"_qs + *m_compilerPath : *m_compilerPath;
    const QJSValue evaluated = engine->evaluate(*m_bundledScript, sourceURL);
    if (evaluated.isError())
        m_exception = evaluated.toString();
    if (m_exception)
        return unexpected(unavailable(*m_exception));
    const QJSValue compiler = engine->globalObject().property(QStringLiteral("NativeShaderCompiler"));
    const QJSValue revision = compiler.isObject() ? compiler.property(QStringLiteral("revision")) : QJSValue();
    if (revision.isError())
        m_exception = revision.toString();
    const QString revisionText = revision.isUndefined() ? QString() : revision.toString();
    // Just the length is checked here; installBundle later compares the text with the revision
    // inside the result.
    if (revisionText.size() != 64)
        return unexpected(unavailable(m_exception ? *m_exception : kInvalidScript));
    m_revision = revisionText;
    m_context = engine.release();
    m_bridge = bridge.release();
    return {};
}

void VelmoraShaderCompiler::runCompileJob(const std::shared_ptr<Request>& request)
{
    if (endIfCancelled(request))
        return;
    const auto digest = loadScript();
    if (!digest)
        return endRequest(request, unexpected(digest.error()));

    const QByteArray overrides = request->overrides.toUtf8();
    if (overrides.size() > kMaxOverridesBytes)
        return endRequest(request, unexpected(VelmoraShaderCompilerError{Kind::invalidArtifact, kInvalidSettings}));
    json::ParseOptions strict;
    strict.allowFragments = false;
    const auto parsed = json::parse(overrides, strict);
    if (!parsed)
        return endRequest(request, unexpected(VelmoraShaderCompilerError{Kind::platform, parsed.error().message}));
    if (!parsed->is_object())
        return endRequest(request, unexpected(VelmoraShaderCompilerError{Kind::invalidArtifact, kInvalidSettings}));
    // Equal settings must give equal bytes, because these are hashed into the cache key:
    // {"b":1,"a":2} and {"a":2,"b":1} both come out with "a" first. Other options here could
    // change the keys, and stored bundles would no longer be found.
    json::WriteOptions canonical;
    canonical.sortedKeys = true;
    canonical.escapeSlash = true;
    const auto canonicalBytes = json::write(*parsed, canonical);
    if (!canonicalBytes)
        return endRequest(request, unexpected(VelmoraShaderCompilerError{Kind::platform, canonicalBytes.error().message}));
    request->canonicalOverrides = *canonicalBytes;
    const QString canonicalText = QString::fromUtf8(*canonicalBytes);
    request->keyFolder = m_cache.keyFolder(VelmoraShaderBundleCache::cacheKey(*digest, request->effectID, canonicalText));

    // Asked before the engine is made, so a hit starts no script.
    if (m_cache.lookup(request->keyFolder)) {
        if (endIfCancelled(request))
            return;
        return endRequest(request, request->keyFolder);
    }
    if (endIfCancelled(request))
        return;
    if (auto prepared = prepareContext(); !prepared)
        return endRequest(request, unexpected(prepared.error()));
    if (!m_revision || !m_context)
        return endRequest(request, unexpected(unavailable(kCouldNotStart)));
    if (endIfCancelled(request))
        return;

    const QString requestID = randomUuidText();
    // Entered before start is called, since the script may call complete before start returns.
    m_completions.insert(requestID, request);
    {
        // A cancellation while the script works ends the request at once: a script that never
        // completes must not keep the queue from every later request.
        std::lock_guard lock(request->cancellation->m_lock);
        request->cancellation->m_onCancel = [this, requestID] {
            m_queue->async([this, requestID] {
                // take removes the entry, so whichever of completion, cancellation and failed
                // start comes first ends the request, and the others find null.
                if (auto waiting = m_completions.take(requestID))
                    finishRequest(waiting, unexpected(cancelled()));
            });
        };
    }
    m_exception.reset();
    const QJSValue start =
        m_context->globalObject().property(QStringLiteral("NativeShaderCompiler")).property(QStringLiteral("start"));
    // Calling a value that is not callable returns undefined and no error, so a missing start
    // function needs its own test below.
    const QJSValue started = start.call({request->effectID, canonicalText, requestID});
    if (started.isError())
        m_exception = started.toString();
    else if (!start.isCallable())
        m_exception = started.isUndefined() ? u"TypeError: NativeShaderCompiler.start is not a function"_qs : started.toString();
    if (m_exception) {
        // The entry is already gone if the script called complete before it threw.
        if (auto waiting = m_completions.take(requestID))
            finishRequest(waiting, unexpected(unavailable(*m_exception)));
    }
}

void VelmoraShaderCompiler::complete(const QString& requestID, const QString& resultJSON, const QString& errorMessage)
{
    auto request = m_completions.take(requestID);
    // An unknown id is ignored, as when the request was cancelled or the script completes it
    // twice.
    if (!request)
        return;
    if (!errorMessage.isEmpty())
        return finishRequest(request, unexpected(VelmoraShaderCompilerError{Kind::invalidArtifact, errorMessage}));
    finishRequest(request, resultJSON);
}

void VelmoraShaderCompiler::finishRequest(const std::shared_ptr<Request>& request, ShaderCompilerResult<QString> result)
{
    // A cancellation wins even over a finished result, so nothing is installed for it.
    if (request->cancellation->isCancelled())
        return endRequest(request, unexpected(cancelled()));
    if (!result)
        return endRequest(request, std::move(result));
    // m_revision is still set here, because finishJob drops the context only later, from the
    // queue.
    endRequest(request, m_cache.installBundle(result->toUtf8(), m_revision.value_or(QString()),
                                              request->canonicalOverrides, request->keyFolder));
}

} // namespace velmora
