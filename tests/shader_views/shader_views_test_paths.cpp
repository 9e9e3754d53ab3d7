#include "shader_views_test_paths.h"

namespace velmora::testing {

QString shaderPresentationExitChildProgram()
{
    return QStringLiteral(VELMORA_SHADER_PRESENTATION_EXIT_CHILD);
}

} // namespace velmora::testing
