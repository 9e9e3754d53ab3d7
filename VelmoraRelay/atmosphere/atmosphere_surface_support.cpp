#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"

#include <QSGRendererInterface>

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
