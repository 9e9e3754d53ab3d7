#pragma once

// A view's minute timeline for QML: `VelmoraMinuteTimer { running: shown; onTriggered: vm.tick() }`
// triggers every 60 s after it starts running, on the process's minute timelines (MinuteTimeline),
// so the views a show starts together tick in one turn.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class MinuteTimeline;
class MinuteTimelines;

class VelmoraMinuteTimer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)

public:
    explicit VelmoraMinuteTimer(QObject* parent = nullptr);
    ~VelmoraMinuteTimer() override;

    bool isRunning() const;
    void setRunning(bool running);
    // The timelines followed (null: the shared ones).
    void setTimelines(MinuteTimelines* timelines);
    const MinuteTimeline& timeline() const { return *m_timeline; }

signals:
    void runningChanged();
    void triggered();

private:
    MinuteTimeline* m_timeline;
};

} // namespace velmora
