/*
 * Hands the shader views' tests the child program's path, fixed at build time by a macro, and a
 * screenshot folder under the binary directory.
 */
#include "shader_views_test_paths.h"

#include "tests/support/test_paths.h"

#include <QDir>

namespace velmora::testing {

QString shaderPresentationExitChildProgram()
{
    return QStringLiteral(VELMORA_SHADER_PRESENTATION_EXIT_CHILD);
}

QString shaderViewsScreenshotFolder()
{
    const QString out = velmora::test::binaryDirectory() + QStringLiteral("/test_output/shader_views");
    QDir().mkpath(out);
    return out;
}

} // namespace velmora::testing
