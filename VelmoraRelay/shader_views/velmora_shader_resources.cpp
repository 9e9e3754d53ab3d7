#include "VelmoraRelay/shader_views/velmora_shader_resources.h"

#include <QCoreApplication>

namespace velmora {

QString velmoraApplicationResourceFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/resources"); }

QString shaderEffectResourceFolder(const QString& resourceFolder, const QString& effectID)
{
    return resourceFolder + QStringLiteral("/ShaderLibrary/") + effectID;
}

} // namespace velmora
