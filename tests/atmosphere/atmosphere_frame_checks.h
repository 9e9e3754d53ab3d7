#pragma once

// Checks of the backgrounds' frames drawn on the OpenGL scene graph: how lit a frame is, how far
// two frames differ, and running a test of this binary again under Xvfb with Mesa's software
// rasteriser, given the options the program gives it.

#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace velmora::testing {

struct FrameStats {
    // The share of pixels visibly lit above the black behind, and the mean brightness (0 to 255).
    double litShare = 0;
    double meanBrightness = 0;
};

inline FrameStats frameStatsOf(const QImage& image)
{
    FrameStats stats;
    qint64 lit = 0;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            lit += std::max({c.red(), c.green(), c.blue()}) > 24 ? 1 : 0;
            sum += (c.red() + c.green() + c.blue()) / 3.0;
        }
    }
    const double pixels = double(image.width()) * image.height();
    stats.litShare = lit / pixels;
    stats.meanBrightness = sum / pixels;
    return stats;
}

// The mean difference per channel of two frames of the same size (0 to 255).
inline double meanFrameDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Waits until no frame has been counted in `frames` for a second, 30 s at most; true when that came.
// A frame already on its way, or the still frame of a change, may come late on a loaded machine; an
// animation never stops coming.
inline bool waitForFramesToStop(const std::atomic<int>& frames)
{
    int seen = frames;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (quiet.elapsed() < 1000 && total.elapsed() < 30000) {
        QTest::qWait(50);
        if (frames != seen) {
            seen = frames;
            quiet.restart();
        }
    }
    return quiet.elapsed() >= 1000;
}

// Runs the test `filter` ("Suite.DISABLED_Name") of this binary under a virtual display on the
// OpenGL scene graph and expects it to pass and print `marker`. The rasteriser draws with the
// LP_PERF options the program sets for itself, so the frames are the ones its window shows.
inline void runOnOpenGl(const QString& filter, const char* marker)
{
    VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("LP_PERF"), QString::fromLatin1(kSoftwareRasteriserPerformanceOptions));
    const auto run = runSelf(filter, environment);
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromLatin1(marker))) << run.output.toStdString();
}

} // namespace velmora::testing
