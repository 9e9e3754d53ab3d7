#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <string>

namespace velmora {
namespace {

constexpr char kBackdropScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Overview
Item {
    id: scene
    width: 480; height: 300
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraOverviewBackground {
        objectName: "backdrop"
        anchors.fill: parent
        atmosphereEnabled: true
        atmosphereStyle: "auroraPayday"
    }
}
)";

QString profileText(VelmoraCustomAuroraStartingPoint point, double intensity)
{
    auto profile = VelmoraCustomAuroraProfile::fromStartingPoint(point);
    profile.intensity = intensity;
    return profile.storageText();
}

struct Deviation {
    double mean = 0;
    int largest = 0;
    double shareAbove = 0;
};

// The mean and the largest difference of any colour channel, and the share of pixels where one is
// more than `above` levels off.
Deviation deviationOf(const QImage& a, const QImage& b, int above)
{
    Deviation d;
    double sum = 0;
    qint64 over = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            const int most = std::max({dr, dg, db});
            d.largest = std::max(d.largest, most);
            over += most > above ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.mean = sum / (3 * pixels);
    d.shareAbove = double(over) / pixels;
    return d;
}

// Started by the next test on the OpenGL scene graph: where the aurora is the whole backdrop and
// shaded at a share of the pixels, it draws the canvas colour and the veil in its own pass and the
// page's canvas and veil stand aside. The picture is the one the three layers blended over each
// other give, at the same share of the pixels (within the rounding of a level or two, and of the
// veil stretched with the aurora) and at every pixel (within what shading at a share costs), for
// several palettes, veils and window sizes. Over a wallpaper and with every pixel shaded, the
// page's own layers draw.
TEST(OverviewBackgroundFrames, DISABLED_AuroraDrawingTheWholeBackdropKeepsTheLookOnTheOpenGlSceneGraph)
{
    testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kBackdropScene, {}, QSize(480, 300))) << view.errors().join('\n').toStdString();
    ASSERT_EQ(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QQuickItem* backdrop = view.find(QStringLiteral("backdrop"));
    QQuickItem* canvas = view.find(QStringLiteral("VelmoraOverviewBackground.Canvas"));
    QQuickItem* veil = view.find(QStringLiteral("VelmoraOverviewBackground.Veil"));
    QQuickItem* aurora = view.find(QStringLiteral("AuroraPaydayBackground"));
    ASSERT_TRUE(backdrop && canvas && veil && aurora);
    QQuickItem* reduced = aurora->findChild<QQuickItem*>(QStringLiteral("auroraReducedEffect"));
    ASSERT_TRUE(reduced);
    aurora->setProperty("referenceTime", 4.0);
    QObject* model = backdrop->property("model").value<QObject*>();
    ASSERT_TRUE(model);

    EXPECT_TRUE(aurora->property("drawsBackdrop").toBool());
    EXPECT_FALSE(canvas->isVisible());
    EXPECT_FALSE(veil->isVisible());
    // Over a wallpaper the atmosphere is translucent and the page draws its layers.
    backdrop->setProperty("wallpaperSource", QUrl(QStringLiteral("file:///nonexistent/wallpaper.png")));
    EXPECT_TRUE(model->property("showsOverlay").toBool());
    EXPECT_FALSE(aurora->property("drawsBackdrop").toBool());
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_TRUE(veil->isVisible());
    backdrop->setProperty("wallpaperSource", QUrl());
    EXPECT_TRUE(aurora->property("drawsBackdrop").toBool());

    struct Case {
        const char* name;
        const char* style;
        QString profile;
        double veilIntensity;
        bool reduceTransparency;
    };
    const Case cases[] = {
        {"aurora_payday", "auroraPayday", {}, 1.0, false},
        {"aurora_ember_light_veil", "auroraEmber", {}, 0.35, false},
        {"aurora_tide_no_veil", "auroraTide", {}, 0.0, false},
        {"custom_aurora_payday", "customAurora", {}, 1.0, false},
        {"custom_aurora_metallic_reduced_transparency", "customAurora",
         profileText(VelmoraCustomAuroraStartingPoint::metallic, 120), 0.8, true},
    };
    const QSize sizes[] = {{480, 300}, {330, 520}};
    QQuickItem* layers = backdrop;
    for (const QSize size : sizes) {
        view.window()->resize(size);
        view.root()->setSize(size);
        // The display server resizes the window in its own time: the pictures are taken once it has.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.grab().size() == size; }, 30000));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            layers->setProperty("atmosphereStyle", QString::fromLatin1(c.style));
            layers->setProperty("veilIntensity", c.veilIntensity);
            model->setProperty("reduceTransparency", c.reduceTransparency);
            backdrop->setProperty("customProfileText", c.profile);

            // Every pixel shaded: the three layers, as a scene graph without the reduced effect draws.
            aurora->setProperty("effectResolutionScale", 1.0);
            EXPECT_FALSE(aurora->property("drawsBackdrop").toBool());
            EXPECT_TRUE(canvas->isVisible());
            EXPECT_TRUE(veil->isVisible());
            const QImage full = view.grab();

            // A half of the pixels, the three layers blended over each other.
            aurora->setProperty("effectResolutionScale", 0.5);
            aurora->setProperty("backdropOffered", false);
            EXPECT_FALSE(aurora->property("drawsBackdrop").toBool());
            EXPECT_TRUE(canvas->isVisible());
            const QImage layered = view.grab();

            // The same, drawn in one pass.
            aurora->setProperty("backdropOffered", true);
            EXPECT_TRUE(aurora->property("drawsBackdrop").toBool());
            EXPECT_TRUE(reduced->isVisible());
            EXPECT_FALSE(canvas->isVisible());
            EXPECT_FALSE(veil->isVisible());
            const QImage together = view.grab();
            ASSERT_EQ(together.size(), size);

            const Deviation same = deviationOf(layered, together, 2);
            const Deviation look = deviationOf(full, together, 6);
            const Deviation before = deviationOf(full, layered, 6);

            std::printf("velmora-backdrop-together %s %dx%d: against the layers at a half mean %.3f, largest %d, "
                        "%.4f above 2; against every pixel mean %.3f, %.4f above 6; the layers at a half against "
                        "every pixel mean %.3f, %.4f above 6\n",
                        c.name, size.width(), size.height(), same.mean, same.largest, same.shareAbove, look.mean,
                        look.shareAbove, before.mean, before.shareAbove);
            EXPECT_LT(same.mean, 0.5);
            EXPECT_LT(same.shareAbove, 0.002);
            EXPECT_LE(same.largest, 4);
            EXPECT_LT(look.mean, 1.0);
            EXPECT_LT(look.shareAbove, 0.02);
            // The aurora alone at a half blends over the canvas as it does at every pixel.
            EXPECT_LT(before.mean, 1.0);
            EXPECT_LT(before.shareAbove, 0.02);
        }
    }

    std::printf("velmora-backdrop-together: ok\n");
    std::fflush(stdout);
}

TEST(OverviewBackgroundOnOpenGl, AuroraDrawingTheWholeBackdropKeepsTheLook)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto run = testing::runSelf(
        QStringLiteral("OverviewBackgroundFrames.DISABLED_AuroraDrawingTheWholeBackdropKeepsTheLookOnTheOpenGlSceneGraph"),
        display.openGlEnvironment());
    for (const QString& line : run.output.split(u'\n')) {
        if (line.startsWith(u"velmora-backdrop-together"))
            std::printf("OpenGL: %s\n", qPrintable(line));
    }
    testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-backdrop-together: ok"))) << run.output.toStdString();
}

} // namespace
} // namespace velmora
