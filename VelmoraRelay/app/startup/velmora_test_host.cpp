/*
 * Answers both questions without state of its own, from the environment and from the Codex home
 * resolver.
 */
#include "VelmoraRelay/app/startup/velmora_test_host.h"

#include "VelmoraRelay/codex/codex_home_access.h"

#include <QtGlobal>

namespace velmora {

bool isRunningUnderTests() { return qEnvironmentVariableIsSet("XCTestConfigurationFilePath"); }

QUrl codexHomeDirectoryURL() { return CodexHomeResolverDependencies::standardCodexHomeURL(); }

} // namespace velmora
