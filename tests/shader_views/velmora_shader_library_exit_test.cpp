// A program that shows a shader background ends on its own, whatever goes first: its event loop,
// the presentation, its renderer's client or the application object, with a frame in flight and
// work still queued behind it.

#include "tests/shader_views/shader_views_test_paths.h"
#include "tests/velmora_shader_library/gpu_test_support.h"

#include <QProcess>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

struct ExitCase {
    const char* order;
    const char* backend;
};

class ShaderLibraryProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ShaderLibraryProgramExit, EndsWithinItsBound)
{
    const ExitCase c = GetParam();
    if (std::strcmp(c.backend, "real") == 0)
        REQUIRE_GPU();
    // An ending that depends on a race shows up in some runs only.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(::testing::Message() << c.order << " " << c.backend << " run " << run);
        QProcess child;
        child.setProgram(velmora::testing::shaderPresentationExitChildProgram());
        child.setArguments({QString::fromLatin1(c.order), QString::fromLatin1(c.backend)});
        child.start();
        ASSERT_TRUE(child.waitForStarted(10'000));
        const bool ended = child.waitForFinished(60'000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5'000);
        }
        const QByteArray output = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        ASSERT_TRUE(ended) << "still running a minute after it was asked to end\n" << errors.constData();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.constData();
        EXPECT_EQ(child.exitCode(), 0) << errors.constData();
        // The renderer was closed, once, before everything was gone.
        EXPECT_TRUE(output.endsWith("renderer closed\nexited\n")) << output.constData() << errors.constData();
        EXPECT_EQ(output.count("renderer closed"), 1) << output.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ShaderLibraryProgramExit,
                         ::testing::Values(ExitCase{"stop-after-loop", "slow"}, ExitCase{"stop-in-flight", "slow"},
                                           ExitCase{"stop-then-release", "slow"}, ExitCase{"no-stop", "slow"},
                                           ExitCase{"stop-after-loop", "real"}, ExitCase{"stop-in-flight", "real"},
                                           ExitCase{"stop-then-release", "real"}, ExitCase{"no-stop", "real"}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                             std::string name = std::string(info.param.order) + "_" + info.param.backend;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
