// Where Mesa's llvmpipe draws the window, the program turns its "linear" path off through LP_PERF
// (leaveOutSoftwareRasteriserLinearPath), unless the user set LP_PERF. The tiled rasteriser that
// then draws every frame must keep the look: the page over a still payday aurora, a still custom
// aurora and a lava lamp frame, drawn as the program's window draws on llvmpipe (no depth buffer
// for 2D) by one process with the program's options and one with Mesa's defaults, differs by under
// a level on average and by more than six levels only at the edges of the sharpest rays and of the
// glyphs, on under 4 % of the pixels: the limits the backgrounds' reduced effect keeps to at the
// main window's size where the processor rasterises it.
#include "page_over_atmosphere.h"

#include "VelmoraRelay/platform/software_rasteriser_threads.h"

#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace velmora {
namespace {

// Restores LP_PERF as it was when the test began.
class SavedLpPerf
{
public:
    SavedLpPerf()
        : m_set(qEnvironmentVariableIsSet("LP_PERF"))
        , m_value(qgetenv("LP_PERF"))
    {
    }
    ~SavedLpPerf()
    {
        if (m_set)
            qputenv("LP_PERF", m_value);
        else
            qunsetenv("LP_PERF");
    }

private:
    bool m_set;
    QByteArray m_value;
};

// The program sets its options first thing in main(), before the application object exists; a test
// body runs too late for that (the test's application made the display already).
const bool kSetAtStart = [] {
    if (!qEnvironmentVariableIsSet("VELMORA_LINEAR_PATH_LEFT_OUT"))
        return false;
    qunsetenv("LP_PERF");
    return leaveOutSoftwareRasteriserLinearPath();
}();

QString framePath(const QString& folder, const char* name) { return folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"); }

struct Backdrop {
    const char* name;
    QString style;
    bool lavaLamp;
};

const Backdrop kBackdrops[] = {
    {"payday_aurora", QStringLiteral("auroraPayday"), false},
    {"custom_aurora", QStringLiteral("customAurora"), false},
    {"lava_lamp", {}, true},
};

} // namespace

TEST(SoftwareRasteriserLinearPath, AnyLpPerfTheUserSetIsKept)
{
    SavedLpPerf saved;
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        QByteArray after;
        bool set;
    } cases[] = {
        {"unset", std::nullopt, QByteArray(kSoftwareRasteriserPerformanceOptions), true},
        {"set empty (Mesa's defaults)", QByteArray(), QByteArray(), false},
        {"another option", QByteArrayLiteral("no_mipmap"), QByteArrayLiteral("no_mipmap"), false},
        {"options with the program's among them", QByteArrayLiteral("no_linear,no_mipmap"), QByteArrayLiteral("no_linear,no_mipmap"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            qputenv("LP_PERF", *c.before);
        else
            qunsetenv("LP_PERF");
        EXPECT_EQ(leaveOutSoftwareRasteriserLinearPath(), c.set);
        EXPECT_TRUE(qEnvironmentVariableIsSet("LP_PERF"));
        EXPECT_EQ(qgetenv("LP_PERF"), c.after);
    }
}

// Started twice by the next test. With VELMORA_LINEAR_PATH_LEFT_OUT set, LP_PERF is what the program
// chooses for itself; otherwise what the parent set.
TEST(SoftwareRasteriserLinearPathFrames, DISABLED_DrawThePageOverEachBackdrop)
{
    if (qEnvironmentVariableIsSet("VELMORA_LINEAR_PATH_LEFT_OUT"))
        ASSERT_TRUE(kSetAtStart);
    const QString folder = qEnvironmentVariable("VELMORA_LINEAR_PATH_FRAMES");
    ASSERT_FALSE(folder.isEmpty());
    for (const Backdrop& backdrop : kBackdrops) {
        SCOPED_TRACE(backdrop.name);
        QUrl picture;
        if (backdrop.lavaLamp) {
            picture = testing::lavaLampPicture(framePath(folder, "lava_lamp_picture"));
            ASSERT_FALSE(picture.isEmpty());
        }
        const QImage frame = testing::drawPage(false, backdrop.style, picture);
        ASSERT_EQ(frame.size(), QSize(960, 640));
        ASSERT_TRUE(frame.save(framePath(folder, backdrop.name)));
    }
    std::printf("velmora-linear-path LP_PERF=[%s]\n", qgetenv("LP_PERF").constData());
    std::fflush(stdout);
}

// Started by the next test with the program's options: a picture of two texels, black and white,
// stretched smoothly over 200 pixels, runs from black to white through the greys between, as the
// texture's linear filtering draws it; nearest filtering would draw two flat halves.
TEST(SoftwareRasteriserLinearPathFrames, DISABLED_DrawASmoothlyStretchedPicture)
{
    ASSERT_TRUE(kSetAtStart);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage texels(2, 1, QImage::Format_RGB32);
    texels.setPixel(0, 0, qRgb(0, 0, 0));
    texels.setPixel(1, 0, qRgb(255, 255, 255));
    const QString path = folder.filePath(QStringLiteral("texels.png"));
    ASSERT_TRUE(texels.save(path));
    testing::QmlOffscreen view;
    QQuickWindow window;
    window.resize(200, 20);
    QQmlComponent component(&view.engine());
    component.setData("import QtQuick\nImage { width: 200; height: 20; smooth: true }\n", QUrl(QStringLiteral("file:///offscreen.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("source"), QUrl::fromLocalFile(path)}}));
    auto* image = qobject_cast<QQuickItem*>(made.get());
    ASSERT_TRUE(image) << component.errorString().toStdString();
    image->setParentItem(window.contentItem());
    ASSERT_TRUE(view.showWindow(&window)) << view.errors().join(u'\n').toStdString();
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    const QImage frame = view.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), QSize(200, 20));
    QSet<int> greys;
    int previous = -1;
    for (int x = 0; x < frame.width(); ++x) {
        const int level = qRed(frame.pixel(x, 10));
        EXPECT_GE(level, previous) << "at " << x;
        previous = level;
        if (level > 8 && level < 247)
            greys.insert(level);
    }
    EXPECT_GE(greys.size(), 50);
    std::printf("velmora-linear-path smooth: %d greys with LP_PERF=[%s]\n", int(greys.size()), qgetenv("LP_PERF").constData());
    std::fflush(stdout);
}

TEST(SoftwareRasteriserLinearPathOnOpenGl, TheProgramsOptionsKeepTheTexturesFiltering)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("VELMORA_LINEAR_PATH_LEFT_OUT"), QStringLiteral("1"));
    const auto child = testing::runSelf(QStringLiteral("SoftwareRasteriserLinearPathFrames.DISABLED_DrawASmoothlyStretchedPicture"), environment);
    testing::printChildVerdicts(child);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral(" greys with LP_PERF=[%1]\n").arg(QString::fromLatin1(kSoftwareRasteriserPerformanceOptions))))
        << child.output.toStdString();
}

TEST(SoftwareRasteriserLinearPathOnOpenGl, TheTiledRasteriserKeepsTheLookOfThePage)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    struct Run {
        const char* name;
        bool programOptions;
        QString lpPerf;
    };
    // An empty LP_PERF is Mesa's defaults, the linear path among them.
    const Run runs[] = {{"program", true, QString::fromLatin1(kSoftwareRasteriserPerformanceOptions)}, {"mesa", false, QString()}};
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const QString folder = root.filePath(QString::fromLatin1(run.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        QMap<QString, QString> environment = display.openGlEnvironment();
        environment.insert(QStringLiteral("VELMORA_LINEAR_PATH_FRAMES"), folder);
        if (run.programOptions)
            environment.insert(QStringLiteral("VELMORA_LINEAR_PATH_LEFT_OUT"), QStringLiteral("1"));
        else
            environment.insert(QStringLiteral("LP_PERF"), run.lpPerf);
        const auto child = testing::runSelf(QStringLiteral("SoftwareRasteriserLinearPathFrames.DISABLED_DrawThePageOverEachBackdrop"), environment);
        testing::printChildVerdicts(child);
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QStringLiteral("velmora-linear-path LP_PERF=[%1]\n").arg(run.lpPerf)))
            << child.output.toStdString();
    }
    for (const Backdrop& backdrop : kBackdrops) {
        SCOPED_TRACE(backdrop.name);
        const QImage tiled(framePath(root.filePath(QStringLiteral("program")), backdrop.name));
        const QImage linear(framePath(root.filePath(QStringLiteral("mesa")), backdrop.name));
        ASSERT_FALSE(tiled.isNull());
        ASSERT_EQ(tiled.size(), linear.size());
        // A picture with a background in it, not a flat or empty one.
        EXPECT_GT(testing::colours(tiled), 500);
        double sum = 0;
        qint64 above = 0;
        int largest = 0;
        QImage difference(tiled.size(), QImage::Format_RGB32);
        for (int y = 0; y < tiled.height(); ++y) {
            for (int x = 0; x < tiled.width(); ++x) {
                const QColor p = tiled.pixelColor(x, y), q = linear.pixelColor(x, y);
                const int dr = std::abs(p.red() - q.red()), dg = std::abs(p.green() - q.green()), db = std::abs(p.blue() - q.blue());
                sum += dr + dg + db;
                const int most = std::max({dr, dg, db, std::abs(p.alpha() - q.alpha())});
                largest = std::max(largest, most);
                above += most > 6 ? 1 : 0;
                difference.setPixel(x, y, most > 6 ? qRgb(255, 255, 255) : qRgb(most * 30, 0, 0));
            }
        }
        const double pixels = double(tiled.width()) * tiled.height();
        const double mean = sum / (3 * pixels);
        const double shareAbove = above / pixels;
        std::printf("velmora-linear-path %s: mean %.3f, largest %d, %.4f above 6\n", backdrop.name, mean, largest, shareAbove);
        EXPECT_LT(mean, 1.0);
        EXPECT_LT(shareAbove, 0.04);
        if (mean >= 1.0 || shareAbove >= 0.04) {
            tiled.save(QDir::temp().filePath(QStringLiteral("linear-path-off-%1.png").arg(QString::fromLatin1(backdrop.name))));
            difference.save(QDir::temp().filePath(QStringLiteral("linear-path-difference-%1.png").arg(QString::fromLatin1(backdrop.name))));
            linear.save(QDir::temp().filePath(QStringLiteral("linear-path-on-%1.png").arg(QString::fromLatin1(backdrop.name))));
        }
    }
}

} // namespace velmora
