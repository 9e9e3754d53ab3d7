#include "VelmoraRelay/shader_views/velmora_shader_resources.h"

#include <QtGlobal>

// The generated controls descriptions live in a static library: registering them by name keeps
// the linker from dropping them.
static void registerShaderControls()
{
    Q_INIT_RESOURCE(velmora_shader_controls);
}

namespace velmora {

QString velmoraApplicationResourceFolder()
{
    static const bool registered = (registerShaderControls(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/velmora/shader_views");
}

QString shaderEffectResourceFolder(const QString& resourceFolder, const QString& effectID)
{
    return resourceFolder + QStringLiteral("/ShaderLibrary/") + effectID;
}

} // namespace velmora
