#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

namespace velmora {

class VelmoraShaderCompiler;

// The compiler script's host functions (hashing, the built-in effects, later turns, completion),
// called on the compiler's queue while a context exists.
class ShaderCompilerBridge : public QObject {
    Q_OBJECT
public:
    explicit ShaderCompilerBridge(VelmoraShaderCompiler* compiler) : m_compiler(compiler) {}

    // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes, or (isText false) of the bytes its
    // standard Base64 decodes to; "invalid-base64" when it does not decode.
    Q_INVOKABLE QString sha256(const QString& text, bool isText) const;
    // Calls `callback` on a later turn of the queue, in the order queued, while the context lives.
    // The built-in effect's bundle as JSON text: "files" maps each resource name to its standard
    // Base64 bytes, "fields" lists the uniform fields the user may set ({path, type, offset,
    // size}, in offset order). An empty text for an id the catalog does not hold.
    Q_INVOKABLE QString builtInEffect(const QString& effectID) const;
    Q_INVOKABLE void nextTurn(const QJSValue& callback);
    Q_INVOKABLE void complete(const QString& requestID, const QString& resultJSON, const QString& errorMessage);

private:
    VelmoraShaderCompiler* m_compiler;
};

} // namespace velmora
