// Where the processor rasterises the window, it draws without a depth buffer for its 2D content
// (leaveOutDepthBufferWhereSoftwareRasterises). The scene graph then draws its opaque batches back
// to front with the rest instead of front to back against the depth buffer, and not a pixel may
// change: the page over a still payday aurora, a still custom aurora and a lava lamp frame, with
// opaque and translucent cards overlapping and text over both, drawn by llvmpipe with and without
// the depth buffer, is the same picture.
#include "page_over_atmosphere.h"

#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace velmora {

// Started by the next test on the OpenGL scene graph.
TEST(DepthBufferFrames, DISABLED_DrawTheSamePageWithAndWithoutTheDepthBuffer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QString style;
        bool lavaLamp;
    } cases[] = {
        {"payday aurora", QStringLiteral("auroraPayday"), false},
        {"custom aurora", QStringLiteral("customAurora"), false},
        {"lava lamp", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QUrl picture;
        if (c.lavaLamp) {
            picture = testing::lavaLampPicture(dir.filePath(QStringLiteral("lava.png")));
            ASSERT_FALSE(picture.isEmpty());
        }
        const QImage with = testing::drawPage(true, c.style, picture);
        const QImage without = testing::drawPage(false, c.style, picture);
        ASSERT_EQ(with.size(), QSize(960, 640));
        ASSERT_EQ(without.size(), with.size());
        // A moving picture behind the page, not a flat or empty one.
        EXPECT_GT(testing::colours(with), 500);
        qint64 differing = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                differing += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        if (differing) {
            with.save(QDir::temp().filePath(QStringLiteral("depth-with-%1.png").arg(QString::fromLatin1(c.name))));
            without.save(QDir::temp().filePath(QStringLiteral("depth-without-%1.png").arg(QString::fromLatin1(c.name))));
        }
    }
    std::printf("velmora-depth-frames: ok\n");
    std::fflush(stdout);
}

TEST(DepthBufferFramesOnOpenGl, TheSoftwareRasteriserDrawsThePageTheSameWithoutTheDepthBuffer)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto child = testing::runSelf(QStringLiteral("DepthBufferFrames.DISABLED_DrawTheSamePageWithAndWithoutTheDepthBuffer"),
                                        display.openGlEnvironment());
    testing::printChildVerdicts(child);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("velmora-depth-frames: ok"))) << child.output.toStdString();
}

} // namespace velmora
