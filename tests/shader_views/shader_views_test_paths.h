#pragma once

#include <QString>

namespace velmora::testing {

// Where the shader views' tests find the program they start. Only shader_views_test_paths.cpp
// knows this absolute path, so every other test object is the same in any clone and comes from
// the compiler cache.
QString shaderPresentationExitChildProgram();

// The folder the shader views' tests write their screenshots to, made when missing.
QString shaderViewsScreenshotFolder();

} // namespace velmora::testing
