/*
 * Holds one process-wide reload callback behind a mutex and lets callers run it, swap it or wrap
 * it so that a burst of requests collapses into a single run. It also locates the widget host's
 * program on disk. Until a callback is installed, a reload request does nothing.
 */
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <atomic>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

struct ReloadSlot {
    std::mutex mutex;
    std::function<void()> reload;
};

ReloadSlot& reloadSlot()
{
    static ReloadSlot instance;
    return instance;
}

} // namespace

void VelmoraWidgetCenter::reloadAllTimelines()
{
    // The callback is copied under the lock and run after its release: the mutex is not recursive,
    // so a callback that installs another one would otherwise deadlock.
    std::function<void()> reload;
    {
        std::lock_guard lock(reloadSlot().mutex);
        reload = reloadSlot().reload;
    }
    if (reload)
        reload();
}

std::function<void()> VelmoraWidgetCenter::setReloadAllTimelines(std::function<void()> reload)
{
    std::lock_guard lock(reloadSlot().mutex);
    std::function<void()> before = std::move(reloadSlot().reload);
    reloadSlot().reload = std::move(reload);
    return before;
}

QString VelmoraWidgetCenter::findHostProgram(const QString& programDirectory, const QStringList& searchPaths)
{
    const QString name = QString::fromLatin1(kHostProgram);
    // An empty directory is skipped because QDir would take it for the working directory.
    if (!programDirectory.isEmpty()) {
        const QFileInfo beside(QDir(programDirectory).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name, searchPaths);
}

QString VelmoraWidgetCenter::hostProgram()
{
    return findHostProgram(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

std::function<void()> VelmoraWidgetCenter::coalescedReload(QObject* context)
{
    auto pending = std::make_shared<std::atomic<bool>>(false);
    return [pending, target = QPointer<QObject>(context)] {
        // exchange returns the earlier value: of three calls in a burst the first sees false and
        // queues the reload, the next two see true and return.
        if (!target || pending->exchange(true))
            return;
        // Cleared before the reload runs: a write during the reload asks for the next one.
        QMetaObject::invokeMethod(target.data(), [pending] {
            pending->store(false);
            reloadAllTimelines();
        }, Qt::QueuedConnection);
    };
}

} // namespace velmora
