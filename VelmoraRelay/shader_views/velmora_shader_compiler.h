#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_bundle_cache.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler_error.h"

#include <QHash>
#include <QJSValue>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QJSEngine;

namespace velmora {

class SerialQueue;
class ShaderCompilerBridge;

// A caller's wish to give up one compile request; noticed at the request's check points and, while
// the request waits for the script, at once.
class VelmoraShaderCompileCancellation {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class VelmoraShaderCompiler;
    mutable std::mutex m_lock;
    bool m_canceled = false;
    std::function<void()> m_onCancel; // set while the request waits for the script
};

// Hosts the compiler script "ShaderLibraryCompiler/compiler.js" in QJSEngine on a private serial
// queue and turns a customised effect into a validated bundle folder in the caches folder. One
// request runs at a time, in call order; identical requests (same script bytes, effect id and
// canonical overrides) are answered from the cache without starting the engine.
//
// What the script must do: define the global object NativeShaderCompiler with a 64-character
// `revision` and a function `start(effectID, canonicalOverridesJSON, requestID)`, and eventually call
// `__shaderComplete(requestID, resultJSON, errorMessage)` once per request (an empty message is
// success). It may use `__shaderSHA256(text, isText)` (isText false: the text is Base64) and
// `__shaderNextTurn(callback)`.
class VelmoraShaderCompiler {
public:
    using Completion = std::function<void(ShaderCompilerResult<QString>)>;

    // The script at `compilerPath` (none: the compiler is unavailable); bundles in `cacheRoot`, else
    // in the default caches folder.
    VelmoraShaderCompiler(std::optional<QString> compilerPath, std::optional<QString> cacheRoot);
    ~VelmoraShaderCompiler();
    VelmoraShaderCompiler(const VelmoraShaderCompiler&) = delete;
    VelmoraShaderCompiler& operator=(const VelmoraShaderCompiler&) = delete;

    // The process-wide compiler with the bundled script.
    static VelmoraShaderCompiler& shared();

    // Queues a request; `done` runs on the compiler's queue with the bundle folder or the error.
    void compile(const QString& effectID, const QString& overridesJSON,
                 std::shared_ptr<VelmoraShaderCompileCancellation> cancellation, Completion done);

    const QString& cacheDirectory() const { return m_cache.cacheDirectory(); }
    QString queueLabel() const;

    static constexpr qsizetype kMaxOverridesBytes = 1'048'576;

private:
    struct Request;
    friend class ShaderCompilerBridge;

    void runNextJobIfIdle();
    void finishJob();
    void runCompileJob(const std::shared_ptr<Request>& request);
    ShaderCompilerResult<QString> loadScript();
    ShaderCompilerResult<void> prepareContext();
    void complete(const QString& requestID, const QString& resultJSON, const QString& errorMessage);
    void finishRequest(const std::shared_ptr<Request>& request, ShaderCompilerResult<QString> result);
    // Ends the request with the cancellation error when it was cancelled.
    bool endIfCancelled(const std::shared_ptr<Request>& request);
    void endRequest(const std::shared_ptr<Request>& request, ShaderCompilerResult<QString> result);
    void dropContext();

    std::unique_ptr<SerialQueue> m_queue;
    std::optional<QString> m_compilerPath;
    VelmoraShaderBundleCache m_cache;
    // Everything below lives on the queue.
    QJSEngine* m_context = nullptr;
    ShaderCompilerBridge* m_bridge = nullptr;
    quint64 m_contextGeneration = 0;
    std::optional<QString> m_revision;
    std::optional<QString> m_exception;
    QHash<QString, std::shared_ptr<Request>> m_completions;
    std::deque<std::shared_ptr<Request>> m_jobs;
    bool m_isWorking = false;
    std::optional<QString> m_bundledScript;
    std::optional<QString> m_bundledScriptDigest;
    // Callbacks the script queued for later turns, run first in first out; dropped with the context.
    std::deque<std::function<void()>> m_turns;
};

} // namespace velmora
