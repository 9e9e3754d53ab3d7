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
#include <QVariantList>
#include <QVariantMap>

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

// An aurora over a canvas and under a veil of five stops, as the overview's backdrop layers it;
// `veil` gives the stops, maps {position, color}.
constexpr char kVeilScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    id: scene
    width: 192; height: 128
    VelmoraEnvironment.atmosphereActivityOverride: true
    property var veil: [{position: 0, color: "transparent"}, {position: 0.25, color: "transparent"},
                        {position: 0.5, color: "transparent"}, {position: 0.75, color: "transparent"},
                        {position: 1, color: "transparent"}]
    Rectangle {
        objectName: "canvas"
        anchors.fill: parent
        visible: !aurora.drawsBackdrop
        color: "#101826"
    }
    AuroraPaydayBackground {
        id: aurora
        objectName: "AuroraPaydayBackground"
        anchors.fill: parent
        style: "customAurora"
        referenceTime: 4
        backdropColor: "#101826"
        veilStops: scene.veil
    }
    Rectangle {
        anchors.fill: parent
        visible: !aurora.drawsBackdrop
        gradient: Gradient {
            GradientStop { position: scene.veil[0].position; color: scene.veil[0].color }
            GradientStop { position: scene.veil[1].position; color: scene.veil[1].color }
            GradientStop { position: scene.veil[2].position; color: scene.veil[2].color }
            GradientStop { position: scene.veil[3].position; color: scene.veil[3].color }
            GradientStop { position: scene.veil[4].position; color: scene.veil[4].color }
        }
    }
}
)";

// Started by the next test on the OpenGL scene graph: the aurora drawing the canvas and the veil in
// its own pass, shaded at every pixel, gives the picture of the veil's gradient blended over it,
// for veils with a hard edge (two stops at one place), stops beyond the edges, every stop at one
// place, and translucent and opaque stops.
TEST(OverviewBackgroundFrames, DISABLED_AuroraDrawingTheVeilGivesTheGradientsColoursOnTheOpenGlSceneGraph)
{
    testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kVeilScene, {}, QSize(192, 128))) << view.errors().join('\n').toStdString();
    ASSERT_EQ(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QQuickItem* aurora = view.find(QStringLiteral("AuroraPaydayBackground"));
    QQuickItem* canvas = view.find(QStringLiteral("canvas"));
    ASSERT_TRUE(aurora && canvas);
    QQuickItem* reduced = aurora->findChild<QQuickItem*>(QStringLiteral("auroraReducedEffect"));
    ASSERT_TRUE(reduced);
    // Just under every pixel: the aurora is shaded into a texture of the window's size, so the
    // veil is not stretched and a hard edge stays one.
    aurora->setProperty("effectResolutionScale", 0.999);
    const QSize size(192, 128);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.grab().size() == size; }, 30000));

    struct Stop {
        double position;
        const char* color;
    };
    struct Case {
        const char* name;
        Stop stops[5];
    };
    const Case cases[] = {
        {"smooth", {{0, "#cc000000"}, {0.2, "#66000000"}, {0.5, "#00000000"}, {0.8, "#80203040"}, {1, "#e0000000"}}},
        {"hard_edge", {{0, "#00000000"}, {0.45, "#40ffffff"}, {0.45, "#d0000000"}, {0.7, "#60102040"}, {1, "#ff000000"}}},
        {"beyond_the_edges", {{-0.3, "#ff000000"}, {0.1, "#80000000"}, {0.5, "#20ffffff"}, {0.9, "#a0000010"}, {1.4, "#00000000"}}},
        {"all_at_one_place", {{0.6, "#ff000000"}, {0.6, "#80ff0000"}, {0.6, "#00000000"}, {0.6, "#8000ff00"}, {0.6, "#c0000000"}}},
        {"opaque_ends", {{0, "#ff000000"}, {0.3, "#ff000000"}, {0.3, "#00000000"}, {0.9, "#00000000"}, {0.9, "#ffffffff"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantList veil;
        for (const Stop& stop : c.stops)
            veil.append(QVariantMap{{QStringLiteral("position"), stop.position}, {QStringLiteral("color"), QColor(QString::fromLatin1(stop.color))}});
        view.root()->setProperty("veil", veil);

        aurora->setProperty("backdropOffered", false);
        ASSERT_FALSE(aurora->property("drawsBackdrop").toBool());
        ASSERT_TRUE(canvas->isVisible());
        const QImage layered = view.grab();
        aurora->setProperty("backdropOffered", true);
        ASSERT_TRUE(aurora->property("drawsBackdrop").toBool());
        ASSERT_TRUE(reduced->isVisible());
        ASSERT_FALSE(canvas->isVisible());
        const QImage together = view.grab();
        ASSERT_EQ(layered.size(), size);
        ASSERT_EQ(together.size(), size);

        const Deviation d = deviationOf(layered, together, 2);
        std::printf("velmora-veil-together %s: mean %.3f, largest %d, %.4f above 2\n", c.name, d.mean, d.largest,
                    d.shareAbove);
        EXPECT_LT(d.mean, 0.5);
        EXPECT_LE(d.largest, 3);
        EXPECT_LT(d.shareAbove, 0.01);
    }
    std::printf("velmora-veil-together: ok\n");
    std::fflush(stdout);
}

TEST(OverviewBackgroundOnOpenGl, AuroraDrawingTheVeilGivesTheGradientsColours)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto run = testing::runSelf(
        QStringLiteral("OverviewBackgroundFrames.DISABLED_AuroraDrawingTheVeilGivesTheGradientsColoursOnTheOpenGlSceneGraph"),
        display.openGlEnvironment());
    for (const QString& line : run.output.split(u'\n')) {
        if (line.startsWith(u"velmora-veil-together"))
            std::printf("OpenGL: %s\n", qPrintable(line));
    }
    testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-veil-together: ok"))) << run.output.toStdString();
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
