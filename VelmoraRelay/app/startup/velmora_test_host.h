#pragma once

// Two small questions the start-up and other parts of the application ask.

#include <QUrl>

namespace velmora {

// True when the environment holds "XCTestConfigurationFilePath" (any value): the process runs as
// a test host, and start-up then leaves out the desktop widget storage, onboarding seeding, the
// start-up tasks and the window at launch. Asked afresh at every call.
bool isRunningUnderTests();

// The user's real home folder (from the password database, else $HOME) with ".codex" appended.
QUrl codexHomeDirectoryURL();

} // namespace velmora
