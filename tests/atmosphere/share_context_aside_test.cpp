// The global share context on the OpenGL scene graph is made on a thread of its own while the
// program starts (the test binary prepares its application as the program does): the application
// object makes none, and it is handed over before anything shares it, the first window's scene
// graph or the web engine, which then share the same one.
#include "VelmoraRelay/web_engine/velmora_web_engine.h"
#include "support/event_loop_wait.h"
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace velmora {
namespace {

using testing::runEventLoopUntil;

// A window on the OpenGL scene graph that has drawn a frame; null when it did not.
std::unique_ptr<QQuickWindow> windowThatDrew()
{
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::darkCyan);
    window->resize(64, 48);
    auto swapped = std::make_shared<std::atomic_bool>(false);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [swapped] { *swapped = true; },
                     Qt::DirectConnection);
    window->show();
    if (!runEventLoopUntil([&] { return swapped->load(); }, std::chrono::seconds(60)))
        return nullptr;
    return window;
}

QOpenGLContext* windowContext(QQuickWindow& window)
{
    return static_cast<QOpenGLContext*>(
        window.rendererInterface()->getResource(&window, QSGRendererInterface::OpenGLContextResource));
}

void runChild(const char* filter, bool withEngine)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    auto environment = display.openGlEnvironment();
    if (withEngine)
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_qs, u"1"_qs);
    // A process of its own: its application object is made as this run asks.
    const auto run = testing::runSelf(QString::fromLatin1(filter), environment);
    testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(ShareContextAside, TheFirstWindowSharesTheContextMadeAside)
{
    runChild("ShareContextAsideChild.DISABLED_TheFirstWindowSharesTheContextMadeAside", false);
}

TEST(ShareContextAside, TheEngineLoadedBeforeAnyWindowGetsTheContextTheWindowsShare)
{
    runChild("ShareContextAsideChild.DISABLED_TheEngineLoadedBeforeAnyWindowGetsTheContextTheWindowsShare", true);
}

TEST(ShareContextAsideChild, DISABLED_TheFirstWindowSharesTheContextMadeAside)
{
    ASSERT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    // The application object made none, and nothing has asked for it yet.
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    const auto window = windowThatDrew();
    ASSERT_TRUE(window) << "the window drew no frame";
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->isValid());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    // Made on the thread, it belongs to the main thread with its share group.
    EXPECT_EQ(shared->thread(), QCoreApplication::instance()->thread());
    ASSERT_TRUE(shared->shareGroup());
    EXPECT_EQ(shared->shareGroup()->thread(), QCoreApplication::instance()->thread());
    QOpenGLContext* drawing = windowContext(*window);
    ASSERT_TRUE(drawing);
    EXPECT_TRUE(QOpenGLContext::areSharing(drawing, shared));

    // A later window shares the same one.
    const auto second = windowThatDrew();
    ASSERT_TRUE(second) << "the second window drew no frame";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), shared);
    ASSERT_TRUE(windowContext(*second));
    EXPECT_TRUE(QOpenGLContext::areSharing(windowContext(*second), shared));
}

TEST(ShareContextAsideChild, DISABLED_TheEngineLoadedBeforeAnyWindowGetsTheContextTheWindowsShare)
{
    ASSERT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    ASSERT_TRUE(web_engine::webEngine());
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->isValid());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    // The window that shows the engine's pages shares the context the engine started with.
    const auto window = windowThatDrew();
    ASSERT_TRUE(window) << "the window drew no frame";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), shared);
    ASSERT_TRUE(windowContext(*window));
    EXPECT_TRUE(QOpenGLContext::areSharing(windowContext(*window), shared));
}

} // namespace
} // namespace velmora
