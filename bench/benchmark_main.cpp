// Benchmark entry: a QGuiApplication for the serial queues, the timers and the views, then Google
// Benchmark. On the offscreen platform it has two screens, at device pixel ratios 1 and 2, so that
// one run measures both, and Qt Quick draws with the software scene graph unless QT_QUICK_BACKEND
// says otherwise. Mesa's software rasteriser draws with the threads the program gives it (one,
// unless LP_NUM_THREADS names a number), so the frames on OpenGL cost what the program's do.
#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include <QGuiApplication>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QTemporaryFile screens;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") == 0) {
        if (!screens.open())
            return 1;
        screens.write(R"({"screens": [
  {"name": "1x", "x": 0, "y": 0, "width": 2000, "height": 1400, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "2x", "x": 2000, "y": 0, "width": 2000, "height": 1400, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
]})");
        screens.flush();
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toLocal8Bit().constData(), 1);
    }
    // The scene graph the tests draw with, unless the caller picks another.
    setenv("QT_QUICK_BACKEND", "software", 0);
    // Before the application object, which may open the display connection Mesa reads it for.
    velmora::limitSoftwareRasteriserThreads();
    velmora::leaveOutSoftwareRasteriserLinearPath();
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
