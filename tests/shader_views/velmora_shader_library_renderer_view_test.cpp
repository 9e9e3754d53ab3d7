/*
 * Tests the view that draws a shader effect behind a page, first its plain decision functions and
 * then the live item in offscreen QML pages. A page passes style, profile text and activity to the
 * background, whose renderer gets images from a presentation that works asynchronously. The tests
 * therefore wait on the event loop for an image or a failure, and stop the timeline and let the
 * frame in flight land before they count or compare frames. OpenGL cases run in a child process on
 * a virtual display and report back through a printed marker and the exit code.
 */
#include "VelmoraRelay/shader_views/velmora_shader_library_renderer_view.h"

#include "VelmoraRelay/atmosphere/velmora_veil_preferences.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_profile.h"
#include "tests/shader_views/shader_views_test_paths.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/qml_offscreen.h"
#include "tests/support/virtual_display.h"
#include "tests/velmora_shader_library/gpu_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::testing::runEventLoopFor;
using velmora::testing::runEventLoopUntil;

namespace {

// The first text belongs to a failure with an earlier image still on view, the second to a failure
// with nothing drawn yet.
const QString kApplyNotice = QStringLiteral("Couldn’t apply these settings. Your previous background is still shown.");
const QString kLoadNotice = QStringLiteral("This background couldn’t be loaded.");

TEST(ShaderLibraryRendererActivity, TheHostsOverrideElseTheWindowDecides)
{
    // The window state lists visible, exposed and minimized in that order. With no override, a
    // window must be visible, exposed and not minimised to be active; an override decides alone,
    // whatever the window says.
    struct Case {
        std::optional<bool> override;
        VelmoraShaderWindowState window;
        bool active;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {true, true, false}, true},
        {std::nullopt, {false, false, false}, false}, // hidden
        {std::nullopt, {true, false, false}, false},  // shown but not exposed
        {std::nullopt, {true, true, true}, false},    // minimised
        {true, {false, false, false}, true},          // the host says active over a hidden window
        {false, {true, true, false}, false},          // the host says inactive over a shown one
    };
    for (const auto& c : cases) {
        // A missing override prints as -1, which tells it apart from false, printed as 0.
        EXPECT_EQ(velmoraShaderRendererActive(c.override, c.window), c.active)
            << (c.override ? int(*c.override) : -1) << c.window.visible << c.window.exposed << c.window.minimized;
    }
}

TEST(ShaderLibraryRendererActivity, TheTimelineMovesOnlyWhileActiveAnimatedAndNotReduced)
{
    // The second to fourth rows each turn one condition against the timeline. The last row changes
    // the two remaining members and still runs, so those have no say here.
    struct Case {
        VelmoraShaderLibraryPolicy policy;
        bool runs;
    };
    const std::vector<Case> cases = {
        {{true, false, true, 1.0, true}, true},
        {{false, false, true, 1.0, true}, false},
        {{true, true, true, 1.0, true}, false},
        {{true, false, false, 1.0, true}, false},
        {{true, false, true, 0.25, false}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velmoraShaderTimelineRuns(c.policy), c.runs)
            << c.policy.active << c.policy.reduceMotion << c.policy.animationEnabled;
}

TEST(ShaderLibraryRendererActivity, TheTimelineIsNoFasterThanTheDisplayNorThirtyFramesASecond)
{
    // A window rasterised on the processor gets 15 frames a second at most.
    struct Case {
        double rate;
        int interval;
        int softwareInterval;
    };
    // Intervals are whole milliseconds rounded up: 1000/30 gives 34, 1000/15 gives 67 and 1000/24
    // gives 42. A display slower than both limits sets the pace itself, so 10 Hz gives 100 twice.
    // Zero, negative and infinite rates fall back to the limit.
    const std::vector<Case> cases = {{60, 34, 67}, {120, 34, 67}, {24, 42, 67}, {10, 100, 100},
                                     {0, 34, 67},  {-5, 34, 67},  {1.0 / 0.0, 34, 67}};
    for (const auto& c : cases) {
        EXPECT_EQ(velmoraShaderTimelineInterval(c.rate, false), c.interval) << c.rate;
        EXPECT_EQ(velmoraShaderTimelineInterval(c.rate, true), c.softwareInterval) << c.rate;
    }
}

TEST(ShaderLibraryRendererActivity, NoticeTexts)
{
    // Without a failure, the first argument, there is no text whether or not an image exists. With
    // one, the second argument picks between the two notices.
    EXPECT_EQ(velmoraShaderNoticeText(false, false), std::nullopt);
    EXPECT_EQ(velmoraShaderNoticeText(false, true), std::nullopt);
    EXPECT_EQ(velmoraShaderNoticeText(true, true), kApplyNotice);
    EXPECT_EQ(velmoraShaderNoticeText(true, false), kLoadNotice);
}

// A page with the atmosphere background of a shader style behind its content, the host's
// activity driving it. Its presentation draws the renderer's built-in effects, except that
// rolling-shadows stands for a background whose bundle cannot be found.
constexpr char kPage[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    id: page
    width: 480; height: 300
    color: "black"
    property var active: true
    property string style: "toxic-bloom"
    property string profile: "{}"
    VelmoraEnvironment.atmosphereActivityOverride: page.active
    VelmoraAtmosphereBackground {
        objectName: "background"
        anchors.fill: parent
        style: page.style
        shaderProfileText: page.profile
    }
    Rectangle {
        objectName: "content"
        x: 40; y: 40; width: 200; height: 60
        color: "white"
    }
}
)";

// Owns the offscreen view and a presentation factory for as long as a test runs. The constructor
// sets the factory before load() creates the QML items, so that the renderer's presentation comes
// from it.
struct ShaderPage {
    velmora::testing::QmlOffscreen view;
    VelmoraShaderLibraryRenderer* renderer = nullptr;

    ShaderPage()
    {
        VelmoraShaderLibraryRenderer::setPresentationFactoryForTesting([] {
            // The resolver has to call back into a presentation that does not exist yet when its
            // dependencies are built. It captures this shared slot, which is null until the
            // presentation has been constructed, so it must not run before then.
            auto made = std::make_shared<VelmoraShaderLibraryPresentation*>(nullptr);
            VelmoraShaderLibraryPresentation::Dependencies d;
            // For rolling-shadows the error goes to done at once, within the call. Other effects
            // are passed on with their overrides, cancellation and callback to the presentation's
            // own lookup.
            d.resolveDirectory = [made](const QString& effectID, const QString& overrides, auto cancellation, auto done) {
                if (effectID == u"rolling-shadows")
                    return done(unexpected(VelmoraShaderCompilerError{VelmoraShaderCompilerError::Kind::invalidArtifact,
                                                                      u"The bundled background could not be found."_qs}));
                (*made)->defaultDirectory(effectID, overrides, std::move(cancellation), std::move(done));
            };
            // The dependencies are moved in first and the slot is filled afterwards. The slot
            // holds a plain pointer, while ownership goes to the caller with the returned
            // unique_ptr.
            auto presentation = std::make_unique<VelmoraShaderLibraryPresentation>(std::move(d));
            *made = presentation.get();
            return presentation;
        });
    }
    // An empty factory takes this one out of use, so that it does not carry over into later tests
    // in the same process.
    ~ShaderPage() { VelmoraShaderLibraryRenderer::setPresentationFactoryForTesting({}); }

    // Returns false both when the QML does not load and when it holds no renderer, so a test that
    // asserts on it stops before using a null renderer.
    bool load()
    {
        if (!view.loadSource(kPage, {}, QSize(480, 300))) {
            ADD_FAILURE() << view.errors().join('\n').toStdString();
            return false;
        }
        // The renderer is created inside the background item, so it is looked up by object name.
        // The pointer is borrowed and ends with the view.
        renderer = qobject_cast<VelmoraShaderLibraryRenderer*>(view.find(QStringLiteral("shaderLibraryRenderer")));
        EXPECT_TRUE(renderer) << "the shader style routes to no shader view";
        return renderer;
    }
};

// An empty colour leaves the nodes untouched, so two profiles can differ in speed alone. A colour
// adds one node value, which changes the overrides as well.
QString profileWith(double speed, const QString& color)
{
    VelmoraShaderLibraryProfile profile;
    auto settings = VelmoraShaderEffectSettings::defaultSettings();
    settings.speed = speed;
    if (!color.isEmpty())
        settings.setValue(VelmoraShaderJSONValue::string(color), QStringLiteral("bloom"), QStringLiteral("color"));
    profile.setSettings(settings, QStringLiteral("toxic-bloom"));
    return profile.storageText();
}

// Distinct colours in a coarse grid over a region, for "not blank".
int coloursIn(const QImage& image, const QRect& region)
{
    QSet<QRgb> colours;
    for (int y = region.top(); y <= region.bottom(); y += 8)
        for (int x = region.left(); x <= region.right(); x += 8)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Samples below the page's content where the grabbed view and the presentation's image, stretched
// over the whole view, differ by more than the filtering can explain.
int samplesUnlikeTheImage(const QImage& frame, const QImage& image)
{
    // The aspect ratio is ignored because the view stretches its image in the same way. Both sides
    // are scaled to the frame's size, so one pair of coordinates serves for both.
    const QImage stretched = image.convertToFormat(QImage::Format_RGB32)
                                 .scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int unlike = 0;
    // The white content ends at y 100, so sampling from 120 keeps clear of it. A 480 by 300 frame
    // gives 18 rows of 48 samples, 864 in total.
    for (int y = 120; y < frame.height(); y += 10) {
        for (int x = 5; x < frame.width(); x += 10) {
            const QRgb a = frame.pixel(x, y), b = stretched.pixel(x, y);
            // The largest difference in one colour channel counts, not the sum, so a shift in a
            // single channel is enough to mark a sample.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            unlike += d > 40;
        }
    }
    return unlike;
}

// Holds the background still (its host says inactive) and waits for the frame in flight to land,
// so that what the view shows is the presentation's last image.
bool holdStill(VelmoraShaderLibraryRenderer& renderer, QQuickItem& page)
{
    // Activity has to go first: while the timeline still ran, a new frame could start after the
    // wait had ended. The result is false if the frame does not land within 30 seconds.
    page.setProperty("active", false);
    return runEventLoopUntil([&] { return !renderer.presentation()->rendering(); }, std::chrono::seconds(30));
}

TEST(ShaderLibraryRendererView, AShaderStyleDrawsTheEffectBehindThePage)
{
    REQUIRE_GPU();
    ShaderPage page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->hasImage(); }, std::chrono::seconds(30)))
        << page.renderer->presentation()->errorMessage().toStdString();
    EXPECT_TRUE(page.renderer->animating());
    EXPECT_FALSE(page.renderer->showsNotice());
    ASSERT_TRUE(holdStill(*page.renderer, *page.view.root()));
    const QImage frame = page.view.grab();
    // Saved for looking at; the checks use the grabbed image in memory.
    frame.save(velmora::testing::shaderViewsScreenshotFolder() + QStringLiteral("/renderer_view_toxic_bloom.png"));
    // The effect's frame fills the view, stretched, beside the page's content.
    EXPECT_GT(coloursIn(frame, QRect(0, 120, 480, 180)), 20);
    // Up to 10 of the 864 samples, a little over one percent, may differ, which leaves room for
    // sharp edges that two scalers treat differently.
    EXPECT_LE(samplesUnlikeTheImage(frame, page.renderer->presentation()->image()), 10);
    // The point lies inside the content, which spans x 40 to 240 and y 40 to 100 and is opaque.
    EXPECT_EQ(frame.pixel(100, 60), qRgb(255, 255, 255)); // the content stays on top
    const QImage shown = page.renderer->presentation()->image();
    // The image may be smaller than its view, but its longer side stays within 720 pixels.
    EXPECT_LE(std::max(shown.width(), shown.height()), 720);
}

TEST(ShaderLibraryRendererView, SpeedAloneKeepsTheBundleAndOverridesReload)
{
    REQUIRE_GPU();
    ShaderPage page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->hasImage(); }, std::chrono::seconds(30)));
    auto* presentation = page.renderer->presentation();
    // The generation rises when a load starts, so this value is the baseline for telling a reload
    // from a change applied in place.
    const quint64 loaded = presentation->generation();

    // No event loop runs between the change and the checks, so the binding must have delivered the
    // new speed already. The bundle stays loaded and ready.
    page.view.root()->setProperty("profile", profileWith(1.75, {}));
    EXPECT_EQ(presentation->generation(), loaded);
    EXPECT_DOUBLE_EQ(presentation->speed(), 1.75);
    EXPECT_TRUE(presentation->ready());

    // The speed is the same as before, so the added colour alone causes the reload.
    page.view.root()->setProperty("profile", profileWith(1.75, QStringLiteral("#ff2020")));
    EXPECT_GT(presentation->generation(), loaded);
    // The speed of 1.75 does not appear in the overrides, which is why changing it needs no new
    // bundle.
    EXPECT_EQ(page.renderer->overridesJSON(), QStringLiteral(R"({"nodes":{"bloom":{"color":"#ff2020"}}})"));
}

// Inactive, the view draws nothing and its window swaps no frames; active again it animates.
TEST(ShaderLibraryRendererView, NothingIsDrawnWhileInactive)
{
    REQUIRE_GPU();
    ShaderPage page;
    ASSERT_TRUE(page.load());
    // Three frames show that the timeline is running; a single one could be just the first
    // picture.
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->framesShown() >= 3; }, std::chrono::seconds(30)));

    page.view.root()->setProperty("active", false);
    EXPECT_FALSE(page.renderer->active());
    EXPECT_FALSE(page.renderer->animating());
    // A frame already in flight lands.
    ASSERT_TRUE(runEventLoopUntil([&] { return !page.renderer->presentation()->rendering(); }, std::chrono::seconds(30)));
    // Counted after the frame in flight has landed, as that frame would otherwise raise the number
    // during the pause. At 34 ms a frame, 800 ms would have room for about 23 frames, so a
    // timeline still running would show.
    const int shown = page.renderer->framesShown();
    runEventLoopFor(std::chrono::milliseconds(800));
    EXPECT_EQ(page.renderer->framesShown(), shown);
    EXPECT_TRUE(page.renderer->hasImage()); // the last image stays

    page.view.root()->setProperty("active", true);
    EXPECT_TRUE(page.renderer->animating());
    // More than shown + 2 means at least three new frames, so one redraw on waking is not enough
    // to pass.
    EXPECT_TRUE(runEventLoopUntil([&] { return page.renderer->framesShown() > shown + 2; }, std::chrono::seconds(30)));

    // Reduced motion freezes the timeline but keeps the view drawn.
    page.renderer->setReduceMotion(true);
    // Animating and active are separate states: reduced motion ends the first and leaves the
    // second.
    EXPECT_FALSE(page.renderer->animating());
    EXPECT_TRUE(page.renderer->active());
}

TEST(ShaderLibraryRendererView, FailuresShowTheirNotice)
{
    REQUIRE_GPU();
    ShaderPage page;
    ASSERT_TRUE(page.load());
    auto* notice = page.view.find(QStringLiteral("shader-library-error"));
    // The notice item exists from the start and is hidden while nothing has failed, so it can be
    // looked up before the failure.
    ASSERT_TRUE(notice);
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->hasImage(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(notice->isVisible());

    // Another effect that fails while this one's frame is shown: the earlier image stays.
    page.view.root()->setProperty("style", QStringLiteral("rolling-shadows"));
    // The resolver rejects this style, but the change still passes through the event loop before
    // the notice is awaited. The toxic-bloom image is kept, and so the text is the one about
    // settings that could not be applied.
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->showsNotice(); }, std::chrono::seconds(30)));
    EXPECT_EQ(page.renderer->noticeText(), kApplyNotice);
    EXPECT_TRUE(page.renderer->hasImage());
    EXPECT_TRUE(notice->isVisible());
    // Bottom left, inset by 8, inside the view, at most three caption lines.
    const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    EXPECT_EQ(box.left(), 8);
    EXPECT_EQ(box.bottom(), 292);
    EXPECT_LE(box.right(), 472);
    EXPECT_GT(box.width(), 100);
    EXPECT_GT(box.height(), 16);
    EXPECT_LT(box.height(), 3 * 20 + 16);
    page.view.saveScreenshot(QStringLiteral("renderer_view_apply_notice"));

    // Back to an effect that loads: the notice goes as the next load starts.
    page.view.root()->setProperty("style", QStringLiteral("toxic-bloom"));
    // Checked straight after the property change, with no wait, so the old notice must not linger
    // until the new effect has loaded.
    EXPECT_FALSE(page.renderer->showsNotice());
    EXPECT_FALSE(notice->isVisible());
}

TEST(ShaderLibraryRendererView, ANoticeWithoutAnEarlierImage)
{
    REQUIRE_GPU();
    // Used here for its factory and view. Its load() is not called, since that would load the
    // unchanged page, so page.renderer stays null and the test finds the renderer itself.
    ShaderPage page;
    // Started inactive on a missing effect: nothing is drawn, so no image precedes the failure.
    velmora::testing::QmlOffscreen& view = page.view;
    // The page text is edited before loading. Changing the properties afterwards would be too
    // late, as toxic-bloom could have started and left an image behind.
    ASSERT_TRUE(view.loadSource(QByteArray(kPage).replace("property var active: true", "property var active: false")
                                    .replace("\"toxic-bloom\"", "\"rolling-shadows\""),
                                {}, QSize(480, 300)))
        << view.errors().join('\n').toStdString();
    auto* renderer = qobject_cast<VelmoraShaderLibraryRenderer*>(view.find(QStringLiteral("shaderLibraryRenderer")));
    ASSERT_TRUE(renderer);
    // The load runs although the page is inactive: inactivity stops drawing, not the lookup that
    // fails here.
    ASSERT_TRUE(runEventLoopUntil([&] { return renderer->showsNotice(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(renderer->hasImage());
    EXPECT_EQ(renderer->noticeText(), kLoadNotice);
    EXPECT_EQ(renderer->framesShown(), 0);
    view.saveScreenshot(QStringLiteral("renderer_view_load_notice"));
}

// Run by the next test under an X server on the OpenGL scene graph: the shader style's frame is
// drawn behind a page, and a hidden window swaps and draws no frame at all.
TEST(ShaderLibraryRendererOpenGlFrames, DISABLED_DrawsBehindThePageAndNothingWhileHidden)
{
    {
    // The inner block destroys the page before the marker is printed, so the teardown is part of
    // what the marker confirms.
    ShaderPage page;
    ASSERT_TRUE(page.load());
    // On the software scene graph the checks below would say nothing about OpenGL, so the test
    // stops here.
    ASSERT_NE(page.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    ASSERT_TRUE(runEventLoopUntil([&] { return page.renderer->framesShown() >= 2; }, std::chrono::seconds(60)))
        << page.renderer->presentation()->errorMessage().toStdString();
    ASSERT_TRUE(holdStill(*page.renderer, *page.view.root()));
    const QImage frame = page.view.grab();
    frame.save(velmora::testing::shaderViewsScreenshotFolder() + QStringLiteral("/renderer_view_opengl.png"));
    EXPECT_GT(coloursIn(frame, QRect(0, 120, 480, 180)), 20);
    EXPECT_LE(samplesUnlikeTheImage(frame, page.renderer->presentation()->image()), 10);
    EXPECT_EQ(frame.pixel(100, 60), qRgb(255, 255, 255));

    // Without a host the window decides: hidden, it draws nothing.
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    // The signal can come from the render thread and the lambda runs on the emitting thread, hence
    // the atomic. The shared pointer keeps the counter alive for as long as the connection holds
    // it.
    QObject::connect(page.view.window(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });
    // An invalid variant clears the host's override, which holdStill had set to false. Without
    // this step the renderer would be inactive because of the host, and hiding the window would
    // prove nothing.
    page.view.root()->setProperty("active", QVariant());
    page.view.window()->hide();
    ASSERT_TRUE(runEventLoopUntil([&] { return !page.renderer->active(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(page.renderer->animating());
    ASSERT_TRUE(runEventLoopUntil([&] { return !page.renderer->presentation()->rendering(); }, std::chrono::seconds(30)));
    // Both counts start once the last frame has landed. The swap counter is set back to zero here,
    // so swaps from before or during hiding are left out.
    const int shown = page.renderer->framesShown();
    *swapped = 0;
    runEventLoopFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(swapped->load(), 0);
    EXPECT_EQ(page.renderer->framesShown(), shown);
    }
    // The page and its renderer's client are gone with no event loop run since: the process still
    // ends, which the test that runs this one checks.
    std::printf("velmora-shader-view-opengl: ok\n");
    // Flushed at once, so the marker reaches the parent even if the process should end badly
    // afterwards.
    std::fflush(stdout);
}

// Runs the disabled test in a process of its own, with the environment of the virtual display. The
// DISABLED_ prefix keeps that test out of ordinary runs, where this display is not set up.
TEST(ShaderLibraryRendererOpenGl, DrawsBehindThePageAndNothingWhileHidden)
{
    REQUIRE_GPU();
    velmora::testing::VirtualDisplay display;
    // Without a virtual display the test counts as skipped, not failed.
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto run = velmora::testing::runSelf(
        QStringLiteral("ShaderLibraryRendererOpenGlFrames.DISABLED_DrawsBehindThePageAndNothingWhileHidden"),
        display.openGlEnvironment());
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    // Both checks are needed. A failed expectation in the child still lets it print the marker,
    // and a run whose filter matches no test can end with code 0 without printing it.
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-shader-view-opengl: ok"))) << run.output.toStdString();
}

// The page's canvas and veil around a shader style, as the overview lays them out: its own
// canvas and veil stand aside when the background draws them with its picture.
constexpr char kBackdropPage[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    id: page
    width: 480; height: 300
    property var active: true
    property bool offered: false
    property color canvas: "#0b0f1a"
    property var stops: [{ position: 0, color: "transparent" }, { position: 0.25, color: "transparent" },
        { position: 0.5, color: "transparent" }, { position: 0.75, color: "transparent" },
        { position: 1, color: "transparent" }]
    VelmoraEnvironment.atmosphereActivityOverride: page.active
    Rectangle {
        anchors.fill: parent
        visible: !background.drawsBackdrop
        color: page.canvas
    }
    VelmoraAtmosphereBackground {
        id: background
        objectName: "background"
        anchors.fill: parent
        style: "lava-lamp-1"
        backdropOffered: page.offered
        backdropColor: page.canvas
        veilStops: page.stops
    }
    Rectangle {
        anchors.fill: parent
        visible: !background.drawsBackdrop
        gradient: Gradient {
            GradientStop { position: page.stops[0].position; color: page.stops[0].color }
            GradientStop { position: page.stops[1].position; color: page.stops[1].color }
            GradientStop { position: page.stops[2].position; color: page.stops[2].color }
            GradientStop { position: page.stops[3].position; color: page.stops[3].color }
            GradientStop { position: page.stops[4].position; color: page.stops[4].color }
        }
    }
    Rectangle {
        x: 40; y: 40; width: 200; height: 60; radius: 8
        color: "#80ffffff"
    }
}
)";

// Builds the list of position and color maps that the page's QML reads. The page's own gradient
// indexes stops 0 to 4, so a veil passed here needs five entries.
QVariantList veilOf(const std::vector<std::pair<double, QColor>>& stops)
{
    QVariantList list;
    for (const auto& [position, color] : stops)
        list.append(QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("color"), color}});
    return list;
}

// Works on its own copy of the colour, so the caller's canvas keeps its alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Run by the next test under an X server on the OpenGL scene graph: a lava lamp frame drawn with
// the page's canvas and veil in one pass looks as the page's own three layers draw it.
TEST(ShaderLibraryRendererOpenGlFrames, DISABLED_TheBackdropDrawnWithThePictureLooksAsThePageDrawsIt)
{
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kBackdropPage, {}, QSize(480, 300))) << view.errors().join('\n').toStdString();
    ASSERT_NE(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickItem& page = *view.root();
    QObject* background = view.find(QStringLiteral("background"));
    auto* renderer = qobject_cast<VelmoraShaderLibraryRenderer*>(view.find(QStringLiteral("shaderLibraryRenderer")));
    ASSERT_TRUE(background && renderer);
    // The second frame means the effect is really being drawn before it is frozen. This page sets
    // up no factory of its own, so the renderer uses its regular presentation.
    ASSERT_TRUE(runEventLoopUntil([&] { return renderer->framesShown() >= 2; }, std::chrono::seconds(60)))
        << renderer->presentation()->errorMessage().toStdString();
    // The comparison needs the same picture in both grabs; a moving effect would differ between
    // them for reasons unrelated to the veil.
    ASSERT_TRUE(holdStill(*renderer, page));

    const QColor canvas = VelmoraPalette::canvas();
    std::vector<std::pair<double, QColor>> overview;
    // A stop takes either the canvas colour or black, and its opacity becomes the alpha.
    for (const VelmoraVeilPreferences::Stop& stop : VelmoraVeilPreferences::stops(false, false, 1.0))
        overview.push_back({stop.location, withAlpha(stop.usesCanvas ? canvas : QColor(Qt::black), stop.opacity)});
    // The second veil has two stops at 0.5, so its colour jumps there instead of blending. The
    // third starts at 0.2 and ends at 0.8, which tests that the end colours carry on to the edges.
    const struct {
        const char* name;
        QColor canvas;
        std::vector<std::pair<double, QColor>> stops;
    } cases[] = {
        {"the overview's veil", canvas, overview},
        {"a veil that steps halfway", QColor("#203040"),
         {{0, withAlpha(Qt::black, 0.1)}, {0.3, withAlpha(Qt::black, 0.5)}, {0.5, withAlpha(canvas, 0.2)},
          {0.5, withAlpha(Qt::white, 0.6)}, {1, withAlpha(Qt::black, 0.8)}}},
        {"stops short of both edges", QColor("#0b0f1a"),
         {{0.2, withAlpha(Qt::white, 0.3)}, {0.35, withAlpha(Qt::black, 0.7)}, {0.5, withAlpha(QColor("#ff8040"), 0.4)},
          {0.65, withAlpha(Qt::black, 0.0)}, {0.8, withAlpha(Qt::black, 0.9)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.setProperty("canvas", c.canvas);
        page.setProperty("stops", veilOf(c.stops));
        // Withdrawing the offer brings back the page's own canvas and veil. The assertion makes
        // sure of it, since otherwise the grab would compare the single pass with itself.
        page.setProperty("offered", false);
        ASSERT_FALSE(background->property("drawsBackdrop").toBool());
        const QImage layered = view.grab().convertToFormat(QImage::Format_RGB32);
        page.setProperty("offered", true);
        // With the offer accepted the page hides its two rectangles, so a missing canvas or veil
        // in this grab would be the renderer's.
        ASSERT_TRUE(background->property("drawsBackdrop").toBool());
        const QImage drawn = view.grab().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), layered.size());
        // Two blank images would match perfectly, so the effect has to be visible through the veil
        // as well.
        EXPECT_GT(coloursIn(drawn, QRect(0, 120, 480, 180)), 20);
        int largest = 0;
        // Compares each pixel, not a grid, so that an error confined to one row, such as at the
        // jump halfway, is not missed.
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = layered.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The layers round to 8 bits after each blend, the one pass once.
        EXPECT_LE(largest, 2);
        // A case beyond the tolerance leaves both images in the temporary folder, so they can be
        // compared by eye.
        if (largest > 2) {
            layered.save(QDir::temp().filePath(QStringLiteral("backdrop-layered-%1.png").arg(QString::fromLatin1(c.name))));
            drawn.save(QDir::temp().filePath(QStringLiteral("backdrop-drawn-%1.png").arg(QString::fromLatin1(c.name))));
        }
        // Printed for passing cases too, so the parent's log shows how close to the limit of 2
        // they come.
        std::printf("%s: largest difference %d\n", c.name, largest);
    }
    std::printf("velmora-shader-backdrop-opengl: ok\n");
    std::fflush(stdout);
}

TEST(ShaderLibraryRendererOpenGl, TheBackdropDrawnWithThePictureLooksAsThePageDrawsIt)
{
    REQUIRE_GPU();
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // The child needs its own environment from the start, because the scene graph's backend is
    // chosen once for the process.
    const auto run = velmora::testing::runSelf(
        QStringLiteral("ShaderLibraryRendererOpenGlFrames.DISABLED_TheBackdropDrawnWithThePictureLooksAsThePageDrawsIt"),
        display.openGlEnvironment());
    // The child's output is passed on even on success, which brings the measured differences into
    // this test's log.
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-shader-backdrop-opengl: ok"))) << run.output.toStdString();
}

// The software scene graph draws no shader of the view's: the page keeps its own canvas and veil.
TEST(ShaderLibraryRendererView, TheSoftwareSceneGraphLeavesTheBackdropToThePage)
{
    REQUIRE_GPU();
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kBackdropPage, {}, QSize(480, 300))) << view.errors().join('\n').toStdString();
    // The check applies to one backend, so a window drawn by another one is skipped here.
    if (view.window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        GTEST_SKIP() << "this window does not draw with the software scene graph";
    // Opaque black at the five stops replaces the page's transparent default, so there is a real
    // veil to offer.
    view.root()->setProperty("stops", veilOf({{0, Qt::black}, {0.25, Qt::black}, {0.5, Qt::black}, {0.75, Qt::black},
                                              {1, Qt::black}}));
    // The offer is made in full, yet the background must decline it. As the page's canvas and veil
    // are visible while drawsBackdrop is false, a wrong true here would leave the page without
    // either.
    view.root()->setProperty("offered", true);
    QObject* background = view.find(QStringLiteral("background"));
    ASSERT_TRUE(background);
    EXPECT_FALSE(background->property("drawsBackdrop").toBool());
}

} // namespace
