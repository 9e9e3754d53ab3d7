#pragma once

#include <QString>

namespace velmora::testing {

// Where the Codex tests find their scripted peer. Only codex_test_paths.cpp knows this absolute
// path, so every other test object is the same in any clone and comes from the compiler cache.
QString fakeCodexAppServerProgram();

} // namespace velmora::testing
