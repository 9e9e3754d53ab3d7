// The program draws with one software rasteriser thread where Mesa's llvmpipe draws its window
// (limitSoftwareRasteriserThreads). One thread must draw the very frames a thread per core drew:
// the page's backdrop with a still aurora and a translucent card over it, drawn by two processes on
// the OpenGL scene graph, one with the program's thread count and one with a thread per core, is
// the same picture pixel for pixel. (Text is left out: the edges of its glyphs differ by a level
// or two between any two processes, whatever their thread counts.)
#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace velmora {
namespace {

constexpr char kPageScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Overview
Item {
    width: 960; height: 640
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraOverviewBackground {
        objectName: "backdrop"
        anchors.fill: parent
        atmosphereEnabled: true
        atmosphereStyle: "auroraPayday"
    }
    Rectangle {
        x: 40; y: 120; width: 420; height: 220; radius: 18
        color: "#66202838"
        border.color: "#80ffffff"
        Rectangle { x: 24; y: 24; width: 180; height: 12; radius: 6; rotation: 7; antialiasing: true; color: "#e0e6f0" }
    }
}
)";

// The styles drawn, each at a still time.
constexpr const char* kStyles[] = {"auroraPayday", "customAurora"};

// The threads of this process that Mesa's software rasteriser runs ("llvmpipe-0", "llvmpipe-1"...).
int rasteriserThreads()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("llvmpipe-"))
            ++count;
    }
    return count;
}

QString framePath(const QString& folder, const char* style) { return folder + u'/' + QString::fromLatin1(style) + QStringLiteral(".png"); }

// The program limits its threads first thing in main(), before the application object exists; a
// test body runs too late for that (the test's application made the display already).
const bool kLimitedAtStart = [] {
    if (!qEnvironmentVariableIsSet("VELMORA_RASTERISER_LIMITED"))
        return false;
    qunsetenv("LP_NUM_THREADS");
    return limitSoftwareRasteriserThreads();
}();

} // namespace

// Started twice by the next test. With VELMORA_RASTERISER_LIMITED set, the thread count is the one
// the program chooses for itself; otherwise the one LP_NUM_THREADS names.
TEST(SoftwareRasteriserFrames, DISABLED_DrawsStillFramesOfThePage)
{
    if (qEnvironmentVariableIsSet("VELMORA_RASTERISER_LIMITED"))
        ASSERT_TRUE(kLimitedAtStart);
    const QString folder = qEnvironmentVariable("VELMORA_RASTERISER_FRAMES");
    ASSERT_FALSE(folder.isEmpty());
    testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kPageScene, {}, QSize(960, 640))) << view.errors().join('\n').toStdString();
    ASSERT_EQ(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QQuickItem* backdrop = view.find(QStringLiteral("backdrop"));
    QQuickItem* aurora = view.find(QStringLiteral("AuroraPaydayBackground"));
    ASSERT_TRUE(backdrop && aurora);
    aurora->setProperty("referenceTime", 4.0);
    for (const char* style : kStyles) {
        backdrop->setProperty("atmosphereStyle", QString::fromLatin1(style));
        const QImage frame = view.grab();
        ASSERT_EQ(frame.size(), QSize(960, 640)) << style;
        ASSERT_TRUE(frame.save(framePath(folder, style))) << style;
    }
    std::printf("velmora-rasteriser-threads %d\n", rasteriserThreads());
    std::fflush(stdout);
}

TEST(SoftwareRasteriserOnOpenGl, OneThreadDrawsTheFramesAThreadPerCoreDrew)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // Mesa's default: one thread per core (at least two here, so that the two runs differ).
    const int perCore = std::max(2, QThread::idealThreadCount());
    struct Run {
        const char* name;
        bool limited;
        int threads;
    };
    const Run runs[] = {{"limited", true, kSoftwareRasteriserThreads}, {"per_core", false, perCore}};
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const QString folder = root.filePath(QString::fromLatin1(run.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        QMap<QString, QString> environment = display.openGlEnvironment();
        environment.insert(QStringLiteral("VELMORA_RASTERISER_FRAMES"), folder);
        if (run.limited)
            environment.insert(QStringLiteral("VELMORA_RASTERISER_LIMITED"), QStringLiteral("1"));
        else
            environment.insert(QStringLiteral("LP_NUM_THREADS"), QString::number(run.threads));
        const auto child = testing::runSelf(QStringLiteral("SoftwareRasteriserFrames.DISABLED_DrawsStillFramesOfThePage"), environment);
        testing::printChildVerdicts(child);
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QStringLiteral("velmora-rasteriser-threads %1\n").arg(run.threads)))
            << child.output.toStdString();
    }
    for (const char* style : kStyles) {
        SCOPED_TRACE(style);
        const QImage limited(framePath(root.filePath(QStringLiteral("limited")), style));
        const QImage perCoreFrame(framePath(root.filePath(QStringLiteral("per_core")), style));
        ASSERT_FALSE(limited.isNull());
        ASSERT_EQ(limited.size(), perCoreFrame.size());
        // A picture with an aurora in it, not a flat or empty one.
        QSet<QRgb> colours;
        for (int y = 0; y < limited.height(); y += 4)
            for (int x = 0; x < limited.width(); x += 4)
                colours.insert(limited.pixel(x, y));
        EXPECT_GT(colours.size(), 500);
        qint64 differing = 0;
        for (int y = 0; y < limited.height(); ++y)
            for (int x = 0; x < limited.width(); ++x)
                differing += limited.pixel(x, y) != perCoreFrame.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

} // namespace velmora
