#pragma once

// When a widget view model recomputes: once on the next turn of the event loop for all the changes
// that arrive together (its inputs, the published state's changes, a change of the widget
// colours), and once a minute while its timeline runs. The owner recomputes in `refresh`, which
// calls served() first.

#include "VelmoraRelay/platform/minute_timeline.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace velmora {

class VelmoraPublishedState;

class VelmoraWidgetRedraw : public QObject {
    Q_OBJECT
public:
    VelmoraWidgetRedraw(std::function<void()> refresh, QObject* parent);

    // The pending request, if any, is being served.
    void served() { m_queued = false; }
    // Starts or stops the minute timeline.
    void setTimelineRunning(bool run);
    bool timelineRunning() const { return m_timeline.isRunning(); }
    // Redraws when the published state's displayed state changes (replacing the one followed
    // before).
    void follow(VelmoraPublishedState* state);

public slots:
    // Asks for one refresh on the next turn of the event loop.
    void schedule();

private:
    std::function<void()> m_refresh;
    MinuteTimeline m_timeline;
    QMetaObject::Connection m_relayConnection;
    bool m_queued = false;
};

} // namespace velmora
