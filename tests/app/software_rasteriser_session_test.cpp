// The real program drawing its window with Mesa's software OpenGL on an X server of its own, with
// a private session bus: its rasteriser runs the threads the program chose for itself, or the
// number the user named in LP_NUM_THREADS. Runs as the ctest entry
// "app_software_rasteriser_session" (VELMORA_SOFTWARE_RASTERISER_SESSION set); elsewhere it is
// skipped.
#include "program_session.h"

#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <optional>
#include <string>

using velmora::testing::ProgramSession;
using velmora::testing::probeItems;
using velmora::testing::waitForCondition;

namespace {

// The threads of the process that Mesa's software rasteriser runs ("llvmpipe-0", "llvmpipe-1"...).
int rasteriserThreads(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    int count = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe-"))
            ++count;
    }
    return count;
}

} // namespace

TEST(SoftwareRasteriserSession, TheWindowIsRasterisedByTheThreadsTheProgramOrTheUserChose)
{
    if (!qEnvironmentVariableIsSet("VELMORA_SOFTWARE_RASTERISER_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_software_rasteriser_session";
    struct Case {
        const char* name;
        std::optional<int> userThreads;
        // The display's X screens; the program chooses for the largest.
        QStringList screens;
        // None: Mesa's default, a thread per core.
        std::optional<int> expectedThreads;
    };
    const Case cases[] = {
        {"chosen by the program", std::nullopt, {QStringLiteral("1280x1024")}, velmora::kSoftwareRasteriserThreads},
        {"chosen by the program for a 2560x1440 screen beside a small one", std::nullopt,
         {QStringLiteral("1280x1024"), QStringLiteral("2560x1440")}, 2},
        {"left to Mesa on a 4K screen", std::nullopt, {QStringLiteral("3840x2160")}, std::nullopt},
        {"named by the user", 3, {QStringLiteral("2560x1440")}, 3},
    };
    // Mesa's default: a thread per core, at most 32.
    const int perCore = std::min(QThread::idealThreadCount(), 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSession::Options options;
        options.tab = QStringLiteral("overview");
        options.screens = c.screens;
        options.environment = {{QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi")},
                               {QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl")}};
        if (c.userThreads)
            options.environment.append({QStringLiteral("LP_NUM_THREADS"), QString::number(*c.userThreads)});
        // The default background, which moves.
        options.prepare = [](const QString&, velmora::DefaultsStore& defaults) {
            return bool(defaults.set(QStringLiteral("atmosphereStyle"), QStringLiteral("customAurora")));
        };
        ProgramSession session(options);
        if (!session.problem.isEmpty())
            GTEST_SKIP() << session.problem.toStdString();
        ASSERT_TRUE(session.placeWindow(960, 640)) << "no main window: " << session.programLog().toStdString();
        ASSERT_TRUE(waitForCondition([&] { return !probeItems(session.probePath, QStringLiteral("usageSurface")).isEmpty(); }))
            << "the overview does not show: " << session.programLog().toStdString();
        ASSERT_TRUE(waitForCondition([&] { return !session.screenshot(QStringLiteral("software_rasteriser_session")).isNull(); }))
            << "the screen cannot be read";
        // The window has drawn, so the rasteriser runs; all its threads start together.
        ASSERT_TRUE(waitForCondition([&] { return rasteriserThreads(session.programID()) > 0; }))
            << "no rasteriser thread: " << session.programLog().toStdString();
        EXPECT_EQ(rasteriserThreads(session.programID()), c.expectedThreads.value_or(perCore)) << session.programLog().toStdString();
    }
}
