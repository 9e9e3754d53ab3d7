// Qt WebEngine stays out of the process until the first web page is made: importing the modules
// whose views can show one loads nothing of it, nor does the theme picker's frozen weave (drawn by
// a helper process); the first live weave loads it, and its page view comes up with the weave's
// private profile. (That the pages then draw is shown by the on-screen tests.)
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_preview.h"
#include "VelmoraRelay/atmosphere/velmora_holographic_weave_surface.h"
#include "VelmoraRelay/web_engine/velmora_web_engine.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::QmlOffscreen;
using testing::runEventLoopUntil;

// The engine's libraries mapped into this process.
QStringList mappedWebEngineLibraries()
{
    QFile maps(u"/proc/self/maps"_qs);
    if (!maps.open(QIODevice::ReadOnly))
        return {u"(unreadable maps)"_qs};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        for (const char* name : {"libQt6WebEngineCore", "libQt6WebEngineQuick", "libqtwebenginequickplugin"}) {
            const QString library = QString::fromLatin1(name);
            if (line.contains(name) && !found.contains(library))
                found << library;
        }
    }
    found.sort();
    return found;
}

const QByteArray kNoPage = R"(
import QtQuick
import Velmora.Atmosphere
Rectangle {
    anchors.fill: parent
    color: "#000000"
}
)";

const QByteArray kWeave = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    anchors.fill: parent
    color: "#000000"
    property bool frozen: false
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraHolographicWeaveBackground {
        objectName: "weave"
        anchors.fill: parent
        frozen: parent.frozen
    }
}
)";

TEST(WebEngineOnDemand, TheFirstWebPageLoadsTheEngine)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    auto environment = display.openGlEnvironment();
    environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
    // A process of its own: no other test of this binary has loaded the engine yet.
    const auto run = testing::runSelf(u"WebEngineOnDemandChild.*"_qs, environment);
    testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(WebEngineOnDemandChild, DISABLED_LoadsTheEngineWithTheFirstWeave)
{
    ASSERT_FALSE(web_engine::isLoaded());
    ASSERT_EQ(mappedWebEngineLibraries(), QStringList());

    {
        QmlOffscreen view;
        ASSERT_TRUE(view.loadSource(kNoPage, {}, QSize(320, 200))) << view.errors().join(u'\n').toStdString();
        // What a late engine needs is there once a window shows, without the engine.
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        EXPECT_TRUE(QOpenGLContext::globalShareContext());
        EXPECT_FALSE(web_engine::isLoaded());
        EXPECT_EQ(mappedWebEngineLibraries(), QStringList());
    }
    {
        QmlOffscreen view;
        ASSERT_TRUE(view.loadSource(kWeave, {{u"frozen"_qs, true}}, QSize(320, 200)))
            << view.errors().join(u'\n').toStdString();
        auto* preview = qobject_cast<VelmoraHolographicWeavePreview*>(view.find(u"VelmoraHolographicWeavePreview"_qs));
        ASSERT_TRUE(preview);
        ASSERT_TRUE(runEventLoopUntil([&] { return preview->frameShown() || preview->failed(); }, std::chrono::seconds(90)));
        EXPECT_FALSE(web_engine::isLoaded());
        EXPECT_EQ(mappedWebEngineLibraries(), QStringList());
    }

    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kWeave, {}, QSize(320, 200))) << view.errors().join(u'\n').toStdString();
    EXPECT_TRUE(web_engine::isLoaded());
    EXPECT_EQ(mappedWebEngineLibraries(),
              (QStringList{u"libQt6WebEngineCore"_qs, u"libQt6WebEngineQuick"_qs, u"libqtwebenginequickplugin"_qs}));
    auto* surface = view.find(u"weave"_qs)->property("surface").value<VelmoraHolographicWeaveSurface*>();
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->profile());
    EXPECT_TRUE(surface->profile()->property("offTheRecord").toBool());
    QQuickItem* web = view.find(u"VelmoraHolographicWeaveView"_qs);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->property("profile").value<QObject*>(), surface->profile());
    // The view goes to the page once the weave's server is up.
    ASSERT_TRUE(runEventLoopUntil([&] { return web->property("url").toUrl() == surface->pageUrl() && !surface->pageUrl().isEmpty(); },
                                  std::chrono::seconds(30)));
}

} // namespace
} // namespace velmora
