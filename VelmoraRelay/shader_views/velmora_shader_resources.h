#pragma once

#include <QString>

namespace velmora {

// The built-in effects' resource folder among the Qt resources of this library:
// "ShaderLibrary/<effect id>/controls.json" is each built-in effect's controls description,
// generated from the effect catalog at build time.
QString velmoraApplicationResourceFolder();

// <resource folder>/ShaderLibrary/<effect id>.
QString shaderEffectResourceFolder(const QString& resourceFolder, const QString& effectID);

// The compiler script among the Qt resources of this library.
inline constexpr char16_t kShaderCompilerScriptPath[] = u":/velmora/shader_views/ShaderLibraryCompiler/compiler.js";

} // namespace velmora
