#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"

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

std::chrono::milliseconds atmosphereFrameInterval(double displayRefreshRate)
{
    const double rate = std::isfinite(displayRefreshRate) && displayRefreshRate > 1 ? displayRefreshRate : 60.0;
    const double seconds = std::max(1.0 / rate, 1.0 / kAtmosphereFramesPerSecond);
    return std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0)));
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
