#pragma once

#include <QString>

namespace velmora {

// The application's resource folder on disk: "resources" beside the executable. It holds
// "ShaderLibrary/<effect id>/" with each built-in effect's prebuilt bundle ("manifest.json" and the
// files it names) and its controls description ("controls.json").
QString velmoraApplicationResourceFolder();

// <resource folder>/ShaderLibrary/<effect id>.
QString shaderEffectResourceFolder(const QString& resourceFolder, const QString& effectID);

// The compiler script among the Qt resources of this library.
inline constexpr char16_t kShaderCompilerScriptPath[] = u":/velmora/shader_views/ShaderLibraryCompiler/compiler.js";

} // namespace velmora
