#pragma once

// Compiler results and compiler scripts for the shader views' tests, made from the renderer
// tests' one-pass bundle.

#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/shader_views/velmora_shader_compiler.h"
#include "tests/velmora_shader_library/shader_bundle_fixture.h"

#include <boost/json.hpp>

#include <QFile>
#include <QString>

#include <future>

namespace shader_views_fixture {

inline const QString kRevision = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The fixture bundle's manifest with what the compiler's checks ask for: the engine version, every
// resource's digest and length, and the three lists.
inline boost::json::object manifest(const std::string& wgsl = shader_fixture::kUvPass)
{
    shader_fixture::Options options;
    options.wgsl = wgsl;
    auto m = boost::json::parse(shader_fixture::manifest(options)).as_object();
    const std::string uniforms = shader_fixture::uniform_bytes();
    m["engine"] = {{"version", "4.0.5"}};
    m["uniform"].as_object()["sha256"] = velmora::sha256Hex(QByteArray::fromStdString(uniforms)).toStdString();
    auto& pass = m["passes"].as_array()[0].as_object();
    pass["sha256"] = velmora::sha256Hex(QByteArray::fromStdString(wgsl)).toStdString();
    pass["byteLength"] = wgsl.size();
    m["computeKernels"] = boost::json::array();
    m["textures"] = boost::json::array();
    m["buffers"] = boost::json::array();
    return m;
}

// A compiler result: the WGSL as text, the uniform image as Base64.
inline boost::json::object result(const QString& revision = kRevision, const std::string& wgsl = shader_fixture::kUvPass)
{
    const QByteArray uniforms = QByteArray::fromStdString(shader_fixture::uniform_bytes());
    return {{"revision", revision.toStdString()},
            {"manifest", manifest(wgsl)},
            {"texts", {{"pass-0.wgsl", wgsl}}},
            {"files", {{"uniforms.bin", velmora::base64Encode(uniforms).toStdString()}}}};
}

inline QByteArray text(const boost::json::value& value) { return QByteArray::fromStdString(boost::json::serialize(value)); }

// A compiler script whose start function has the given body (arguments: effectID, overrides, id).
inline QString script(const QString& startBody, const QString& revision = kRevision)
{
    return QStringLiteral("var NativeShaderCompiler = { revision: \"%1\", start: function (effectID, overrides, id) {\n%2\n} };\n")
        .arg(revision, startBody);
}

// A script that answers every request with `resultText`.
inline QString answeringScript(const QByteArray& resultText)
{
    const QString literal = QString::fromStdString(boost::json::serialize(boost::json::value(resultText.toStdString())));
    return script(QStringLiteral("__shaderComplete(id, %1, \"\");").arg(literal));
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

// Compiles and waits for the answer, which arrives on the compiler's queue.
inline velmora::ShaderCompilerResult<QString>
compile(velmora::VelmoraShaderCompiler& compiler, const QString& effectID, const QString& overrides,
        std::shared_ptr<velmora::VelmoraShaderCompileCancellation> cancellation = {})
{
    std::promise<velmora::ShaderCompilerResult<QString>> promise;
    auto future = promise.get_future();
    compiler.compile(effectID, overrides, std::move(cancellation),
                     [&promise](velmora::ShaderCompilerResult<QString> r) { promise.set_value(std::move(r)); });
    return future.get();
}

} // namespace shader_views_fixture
