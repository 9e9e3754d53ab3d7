// The weave background in a real window on an X server of its own, drawn by the web engine with
// OpenGL: the page loads from the surface's loopback server with the bridge injected, reports its
// first frame and the cover lifts; switching the content on is reported again and shows the
// headline. The page cannot replace the bridge's host object, cannot navigate away, and asks for
// nothing outside its origin. Screenshots of both states are saved.
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_request_guard.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"

#include "holographic_weave_fixture.h"
#include "support/event_loop_wait.h"
#include "support/log_capture.h"
#include "support/qml_offscreen.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>

namespace velmora {
namespace {

using testing::LogCapture;
using testing::QmlOffscreen;
using testing::runEventLoopUntil;

const QByteArray kWindow = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    id: root
    anchors.fill: parent
    color: "#000000"
    property bool showsContent: false
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraHolographicWeaveBackground {
        objectName: "weave"
        anchors.fill: parent
        showsContent: root.showsContent
    }
}
)";

// Runs `script` in the page and reads back what it leaves in the document's title.
QString evaluate(QObject* view, const QString& script)
{
    const QString marker = u"pending-"_qs + QString::number(qint64(QDateTime::currentMSecsSinceEpoch()));
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, u"document.title = '%1'"_qs.arg(marker)));
    runEventLoopUntil([&] { return view->property("title").toString() == marker; });
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, u"document.title = String((() => { "_qs + script + u" })())"_qs));
    runEventLoopUntil([&] { return view->property("title").toString() != marker; });
    return view->property("title").toString();
}

// Pixels of `image` inside `area` (every third one) for which `test` holds.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    int count = 0;
    for (int y = area.top(); y < area.bottom(); y += 3)
        for (int x = area.left(); x < area.right(); x += 3)
            count += test(image.pixel(x, y));
    return count;
}

// The window's part of the screen once `drawn` holds for it (the web engine's frames reach the
// window on their own schedule, after the page has drawn them); saved as NAME.png.
QImage saveScreen(QQuickWindow* window, const QString& name, const std::function<bool(const QImage&)>& drawn)
{
    const QString dir = velmora::test::binaryDirectory() + u"/screenshots"_qs;
    QDir().mkpath(dir);
    QImage image;
    const bool held = runEventLoopUntil(
        [&] {
            window->requestUpdate();
            image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)
                        .copy(window->geometry());
            return drawn(image);
        },
        std::chrono::seconds(60));
    image.save(dir + u'/' + name + u".png"_qs, "PNG");
    EXPECT_TRUE(held) << name.toStdString();
    return image;
}

bool foilShows(const QImage& image)
{
    return countPixels(image, image.rect(), [](QRgb p) { return qGray(p) > 40; }) > 2000;
}

// The headline: near-white text in the lower left, where the page lays out its content.
bool headlineShows(const QImage& image)
{
    const QRect lowerLeft(0, image.height() / 2, image.width() / 2, image.height() / 2);
    return countPixels(image, lowerLeft, [](QRgb p) { return qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225; }) > 40;
}

TEST(HolographicWeaveOnScreen, ThePageReportsItsFrameAndTheCoverLifts)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    auto environment = display.openGlEnvironment();
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
    // Mesa's software OpenGL is on Chromium's GPU blocklist, which would leave the page without WebGL.
    environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs, u"--ignore-gpu-blocklist"_qs);
    const auto run = testing::runSelf(u"HolographicWeaveOnScreenChild.*"_qs, environment);
    testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(HolographicWeaveOnScreenChild, DISABLED_Draws)
{
    LogCapture logs;
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kWindow, {}, QSize(960, 540))) << view.errors().join(u'\n').toStdString();
    QQuickItem* weave = view.find(u"weave"_qs);
    ASSERT_TRUE(weave);
    auto* surface = weave->property("surface").value<VelmoraHolographicWeaveSurface*>();
    ASSERT_TRUE(surface);
    QObject* web = view.find(u"VelmoraHolographicWeaveView"_qs);
    ASSERT_TRUE(web);

    // A page that fell back reports that at once; the cover then stays for good.
    ASSERT_TRUE(runEventLoopUntil([&] { return !surface->coverShown() || logs.contains(u"Holographic Weave failed"_qs); },
                                  std::chrono::seconds(120)));
    ASSERT_FALSE(surface->coverShown()) << "the cover never lifted:\n" << logs.text().toStdString();
    EXPECT_TRUE(logs.contains(u"Holographic Weave frame ready (content: off; headline: Made for the work ahead;"_qs))
        << logs.text().toStdString();
    EXPECT_FALSE(view.find(u"VelmoraHolographicWeaveCover"_qs)->isVisible());
    const QImage weaveOnly = saveScreen(view.window(), u"holographic_weave_on_screen"_qs, foilShows);
    EXPECT_FALSE(headlineShows(weaveOnly));

    // The content switched on is pushed to the page and reported once more.
    view.root()->setProperty("showsContent", true);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return logs.contains(u"Holographic Weave frame ready (content: on; headline: Made for the work ahead;"_qs); },
        std::chrono::seconds(60)))
        << logs.text().toStdString();
    EXPECT_EQ(evaluate(web, u"return document.getElementById('headline').textContent + '|' + document.body.classList.contains('shows-content')"_qs),
              u"Made for the work ahead|true"_qs);
    saveScreen(view.window(), u"holographic_weave_on_screen_content"_qs, headlineShows);

    // The page's own scripts can neither replace nor change the host object.
    EXPECT_EQ(evaluate(web, uR"(
        try { window.velmoraHolographicHost = null; } catch (e) {}
        try { delete window.velmoraHolographicHost; } catch (e) {}
        try { window.velmoraHolographicHost.setContent = null; } catch (e) {}
        return typeof window.velmoraHolographicHost.setContent + '|' + Object.isFrozen(window.velmoraHolographicHost)
            + '|' + Object.keys(window).includes('velmoraHolographicHost');)"_qs),
              u"function|true|false"_qs);
    // A call with a non-boolean or with the value already shown sends nothing.
    const qsizetype reports = logs.lines().filter(u"Holographic Weave frame ready"_qs).size();
    evaluate(web, u"window.velmoraHolographicHost.setContent('off'); window.velmoraHolographicHost.setContent(true); return 'ok'"_qs);
    testing::runEventLoopFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(logs.lines().filter(u"Holographic Weave frame ready"_qs).size(), reports);

    // A link elsewhere goes nowhere.
    const QUrl page = web->property("url").toUrl();
    evaluate(web, u"window.location.href = 'http://127.0.0.2:9/elsewhere'; return 'ok'"_qs);
    testing::runEventLoopFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(web->property("url").toUrl(), page);

    // Everything the page asked for came from its own origin.
    const auto requests = surface->requestGuard()->requests();
    EXPECT_GE(requests.size(), 15);
    for (const auto& request : requests) {
        EXPECT_FALSE(request.blocked) << request.url.toString().toStdString();
        EXPECT_TRUE(VelmoraHolographicWeaveRequestGuard::sameOrigin(request.url, surface->origin()))
            << request.url.toString().toStdString();
    }
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// A stand-in page in place of the weave: the elements the bridge needs, and a snapshot whose frame
// count the test moves itself.
const QByteArray kStandInIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>stand-in</title><script src="main.js" defer></script></head>
<body><input id="source-text" type="text"><input id="show-content" type="checkbox">
<p id="renderer-status">stand-in renderer</p></body></html>
)";
const QByteArray kStandInScript = R"(window.standInFrames = 0;
window.weaveLab = { snapshot: () => ({ frames: window.standInFrames, content: document.getElementById("show-content").checked }) };
)";

const QByteArray kStandInWindow = R"(
import QtQuick
import QtWebEngine
import Velmora.Atmosphere
Item {
    anchors.fill: parent
    property alias surface: surface
    property alias web: web
    VelmoraHolographicWeaveSurface {
        id: surface
        resourceFolder: standInFolder
        activityOverride: true
        view: web
    }
    WebEngineView {
        id: web
        anchors.fill: parent
        profile: surface.profile
        webChannel: surface.channel
        url: surface.pageUrl
        onLoadingChanged: (loading) => surface.handleLoading(loading.status)
    }
}
)";

TEST(HolographicWeaveOnScreenChild, DISABLED_TheBridgeReportsOnlyANewFrameOrAFallback)
{
    testing::HolographicWeaveFolder folder;
    folder.write(u"index.html"_qs, kStandInIndex);
    folder.write(u"main.js"_qs, kStandInScript);
    folder.setDigest(u"index.html"_qs, sha256Hex(kStandInIndex));
    folder.setDigest(u"main.js"_qs, sha256Hex(kStandInScript));
    LogCapture logs;
    QmlOffscreen view;
    view.engine().rootContext()->setContextProperty(u"standInFolder"_qs, folder.path());
    ASSERT_TRUE(view.loadSource(kStandInWindow, {}, QSize(480, 320))) << view.errors().join(u'\n').toStdString();
    auto* surface = view.root()->property("surface").value<VelmoraHolographicWeaveSurface*>();
    QObject* web = view.root()->property("web").value<QObject*>();
    ASSERT_TRUE(surface && web);
    // The bridge has configured the page: the headline is in, the switch follows the choice (off).
    ASSERT_TRUE(runEventLoopUntil([&] {
        return web->property("loadProgress").toInt() == 100
            && evaluate(web, u"return document.getElementById('source-text').value"_qs) == u"Made for the work ahead"_qs;
    }, std::chrono::seconds(60)));
    // Document changes without a new frame report nothing.
    evaluate(web, u"document.body.dataset.touched = '1'; return 'ok'"_qs);
    testing::runEventLoopFor(std::chrono::milliseconds(1000));
    EXPECT_TRUE(surface->coverShown());
    EXPECT_FALSE(logs.contains(u"Holographic Weave"_qs)) << logs.text().toStdString();

    // A new frame with the next document change: one report, and the cover lifts.
    evaluate(web, u"window.standInFrames = 3; document.body.dataset.touched = '2'; return 'ok'"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return !surface->coverShown(); }, std::chrono::seconds(30))) << logs.text().toStdString();
    EXPECT_TRUE(logs.contains(u"Holographic Weave frame ready (content: off; headline: Made for the work ahead; frame: 3): stand-in renderer"_qs))
        << logs.text().toStdString();
    // After the report, further changes send nothing.
    evaluate(web, u"window.standInFrames = 5; document.body.dataset.touched = '3'; return 'ok'"_qs);
    testing::runEventLoopFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(logs.lines().filter(u"Holographic Weave"_qs).size(), 1);

    // A new choice is configured afresh; a page that then falls back reports that, without a frame.
    surface->setShowsContent(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return evaluate(web, u"return String(document.getElementById('show-content').checked)"_qs) == u"true"_qs; }));
    evaluate(web, u"document.body.dataset.renderer = 'fallback'; return 'ok'"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return logs.contains(u"Holographic Weave failed"_qs); }, std::chrono::seconds(30)));
    EXPECT_TRUE(logs.contains(u"Holographic Weave failed (content: on; headline: Made for the work ahead; frame: 5): stand-in renderer"_qs))
        << logs.text().toStdString();
}

} // namespace
} // namespace velmora
