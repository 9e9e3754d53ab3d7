#pragma once

// What a host that reads replies aloud offers the task rows below it (through
// VelmoraWidgetEnvironment.speechReader): which task is loading and which is being read, whether
// reading is offered at all, and the read and stop actions.

#include <QObject>
#include <QString>

namespace velmora {

class VelmoraTaskReader : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString loadingTaskID() const = 0;
    virtual QString speakingTaskID() const = 0;
    virtual bool readAloudAvailable() const = 0;
    // Reads the task's final reply aloud; the task being read stops instead.
    virtual void readTaskAloud(const QString& taskID) = 0;
    virtual void stopReading() = 0;

signals:
    void readerStateChanged();
};

} // namespace velmora
