/*
 * Returns a program path that the build supplies as a string-literal macro.
 */
#include "codex_test_paths.h"

namespace velmora::testing {

QString fakeCodexAppServerProgram()
{
    return QStringLiteral(VELMORA_FAKE_CODEX_APP_SERVER);
}

} // namespace velmora::testing
