#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"

#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace velmora {

bool atmosphereSceneIsSoftware(const QQuickWindow* window)
{
    return !window || !window->rendererInterface()
           || window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

bool atmosphereWindowShown(const QQuickWindow* window)
{
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized;
}

std::chrono::milliseconds atmosphereFrameInterval(double displayRefreshRate, bool softwareRasterised)
{
    const double rate = std::isfinite(displayRefreshRate) && displayRefreshRate > 1 ? displayRefreshRate : 60.0;
    const double cap = softwareRasterised ? kAtmosphereSoftwareFramesPerSecond : kAtmosphereFramesPerSecond;
    const double seconds = std::max(1.0 / rate, 1.0 / cap);
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0)));
}

double atmosphereShadingScale(double requested, bool softwareRasterised, QSizeF devicePixels)
{
    const double pixels = devicePixels.width() * devicePixels.height();
    if (!softwareRasterised || !(pixels > 0))
        return requested;
    const double budget = std::sqrt(kAtmosphereSoftwareShadingTexels / pixels);
    return std::min(requested, std::max(budget, kAtmosphereSoftwareShadingScale));
}

bool openGlRendererIsSoftware(QByteArrayView rendererName)
{
    const QByteArray name = rendererName.toByteArray().toLower();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

bool openGlDrawsInSoftware()
{
    static const bool software = [] {
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        const bool result = name && openGlRendererIsSoftware(QByteArrayView(name));
        context.doneCurrent();
        // The next start builds its windows for this answer before any context exists.
        if (name)
            OpenGlRendererMemo::standard().remember(OpenGlRendererMemo::currentKey(), result);
        return result;
    }();
    return software;
}

bool atmosphereSceneRasterisesInSoftware(const QQuickWindow* window)
{
    return window && window->rendererInterface()
           && window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL && openGlDrawsInSoftware();
}

QList<QMetaObject::Connection> watchAtmosphereWindow(QQuickWindow* window, QObject* receiver,
                                                     std::function<void()> changed)
{
    if (!window)
        return {};
    return {QObject::connect(window, &QWindow::visibleChanged, receiver, changed),
            QObject::connect(window, &QWindow::visibilityChanged, receiver, changed),
            QObject::connect(window, &QWindow::activeChanged, receiver, changed)};
}

} // namespace velmora
