/*
 * Posts work to the thread the application object lives in, and tests the calling thread against
 * that same object.
 */
#include "VelmoraRelay/platform/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velmora {

void runOnMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    // An empty function is dropped too, so none reaches the event loop.
    if (!app || !work)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace velmora
