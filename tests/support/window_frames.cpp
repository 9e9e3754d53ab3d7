/*
 * Listens for each window's frameSwapped before it makes the change, then runs the event loop
 * until every window's flag is set or the time is up.
 */
#include "support/window_frames.h"

#include "support/event_loop_wait.h"

#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace velmora::testing {

bool drawnAfter(const std::function<void()>& change, std::initializer_list<QQuickWindow*> windows)
{
    auto swapped = std::make_shared<std::vector<bool>>(windows.size(), false);
    std::vector<QMetaObject::Connection> connections;
    std::size_t index = 0;
    for (QQuickWindow* window : windows) {
        // With the window as context, a signal emitted by a render thread is queued to the
        // window's own thread, and the flag is set there.
        connections.push_back(QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                               [swapped, index] { (*swapped)[index] = true; }));
        ++index;
    }
    change();
    const bool drawn = runEventLoopUntil(
        [&] { return std::find(swapped->begin(), swapped->end(), false) == swapped->end(); }, std::chrono::seconds(30));
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    return drawn;
}

} // namespace velmora::testing
