#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QString>

namespace velmora {

// Why a customised effect could not be compiled. `unavailable`: the compiler script could not be
// loaded or run. `invalidArtifact`: the overrides, the script's own report or its output was
// refused. `cancelled`: the caller gave up (shown to nobody). `platform`: a file, folder or JSON
// error, with the platform's text.
struct VelmoraShaderCompilerError {
    enum class Kind { unavailable, invalidArtifact, cancelled, platform };
    Kind kind = Kind::platform;
    QString message;

    QString localizedDescription() const { return message; }
    bool operator==(const VelmoraShaderCompilerError&) const = default;
};

template <class T>
using ShaderCompilerResult = Expected<T, VelmoraShaderCompilerError>;

} // namespace velmora
