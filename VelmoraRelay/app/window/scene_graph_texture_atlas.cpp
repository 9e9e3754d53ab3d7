/*
 * Writes the atlas width and height into the process environment, or neither when a variable is
 * already set; true means that both writes succeeded.
 */
#include "VelmoraRelay/app/window/scene_graph_texture_atlas.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmora {

bool keepTextureAtlasSmall()
{
    for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT", "QSG_ATLAS_SIZE_LIMIT"}) {
        if (qEnvironmentVariableIsSet(name))
            return false;
    }
    const QByteArray side = QByteArray::number(kTextureAtlasSide);
    return qputenv("QSG_ATLAS_WIDTH", side) && qputenv("QSG_ATLAS_HEIGHT", side);
}

} // namespace velmora
