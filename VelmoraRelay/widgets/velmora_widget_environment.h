#pragma once

// The values a widget host passes down to the widget surfaces inside it, beside the margins and
// the header size of the model's environment (VelmoraEnvironment.widgetMargins,
// VelmoraEnvironment.widgetHeaderPointSize). Set and read with the attached property
// (`VelmoraWidgetEnvironment.taskListModeOverride: "pinned"`); they share the model environment's
// inheritance: the nearest item at or above that set a value gives it, else the key's default.

#include "VelmoraRelay/view_kit/velmora_environment.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// Forces the mode of a recent tasks surface whose own surface names none.
struct VelmoraTaskListModeOverrideKey {
    using Value = std::optional<VelmoraTrackedChatsTab>;
    static constexpr const char* name = "taskListModeOverride";
    static Value defaultValue() { return std::nullopt; }
};

// Whether the recent tasks surface below is drawn as a widget (the default) or in the overview.
struct VelmoraRecentTasksPresentationKey {
    using Value = VelmoraRecentTasksPresentation;
    static constexpr const char* name = "recentTasksPresentation";
    static Value defaultValue() { return VelmoraRecentTasksPresentation::widget; }
};

// When present, task rows draw a working task's timer as fixed text up to this moment instead of
// a running timer.
struct VelmoraTaskTimerReferenceKey {
    using Value = std::optional<QDateTime>;
    static constexpr const char* name = "taskTimerReference";
    static Value defaultValue() { return std::nullopt; }
};

// The host's reader of replies (a VelmoraTaskReader), or none.
struct VelmoraSpeechReaderKey {
    using Value = QObject*;
    static constexpr const char* name = "speechReader";
    static Value defaultValue() { return nullptr; }
};

// The table of the views that draw each surface in each place (the application's), or none: a
// place then shows only the views of the library that places the surface.
struct VelmoraSurfaceViewsKey {
    using Value = VelmoraSurfaceViews*;
    static constexpr const char* name = "surfaceViews";
    static Value defaultValue() { return nullptr; }
};

class VelmoraTaskReader;

class VelmoraWidgetEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("VelmoraWidgetEnvironment is an attached property, as in VelmoraWidgetEnvironment.taskTimerReference.")
    QML_ATTACHED(VelmoraWidgetEnvironment)
    // A raw value of VelmoraTrackedChatsTab ("recent", "pinned", "powerQueue"), or undefined for
    // none. Assigning null sets none for the subtree; undefined goes back to the inherited value; a
    // text that names no mode is ignored.
    Q_PROPERTY(QVariant taskListModeOverride READ taskListModeOverride WRITE setTaskListModeOverride RESET
                   resetTaskListModeOverride NOTIFY taskListModeOverrideChanged)
    // "widget" or "overview"; another text is ignored.
    Q_PROPERTY(QString recentTasksPresentation READ recentTasksPresentation WRITE setRecentTasksPresentation RESET
                   resetRecentTasksPresentation NOTIFY recentTasksPresentationChanged)
    // A date, or undefined for none; null sets none for the subtree.
    Q_PROPERTY(QVariant taskTimerReference READ taskTimerReference WRITE setTaskTimerReference RESET
                   resetTaskTimerReference NOTIFY taskTimerReferenceChanged)

    // The host's reader of replies (a VelmoraTaskReader); what the task rows read of it follows.
    Q_PROPERTY(QObject* speechReader READ speechReader WRITE setSpeechReader RESET resetSpeechReader NOTIFY
                   speechReaderChanged)
    Q_PROPERTY(QString speechLoadingTaskID READ speechLoadingTaskID NOTIFY speechStateChanged)
    Q_PROPERTY(QString speechSpeakingTaskID READ speechSpeakingTaskID NOTIFY speechStateChanged)
    Q_PROPERTY(bool readAloudAvailable READ readAloudAvailable NOTIFY speechStateChanged)
    // The host's table of surface views; the views inside pick theirs from it.
    Q_PROPERTY(velmora::VelmoraSurfaceViews* surfaceViews READ surfaceViews WRITE setSurfaceViews RESET
                   resetSurfaceViews NOTIFY surfaceViewsChanged)

public:
    explicit VelmoraWidgetEnvironment(QObject* owner);

    static VelmoraWidgetEnvironment* qmlAttachedProperties(QObject* object);

    QVariant taskListModeOverride() const;
    void setTaskListModeOverride(const QVariant& mode);
    void resetTaskListModeOverride();

    QString recentTasksPresentation() const;
    void setRecentTasksPresentation(const QString& presentation);
    void resetRecentTasksPresentation();

    QVariant taskTimerReference() const;
    void setTaskTimerReference(const QVariant& reference);
    void resetTaskTimerReference();

    QObject* speechReader() const;
    void setSpeechReader(QObject* reader);
    void resetSpeechReader();
    QString speechLoadingTaskID() const;
    QString speechSpeakingTaskID() const;
    bool readAloudAvailable() const;
    VelmoraSurfaceViews* surfaceViews() const;
    void setSurfaceViews(VelmoraSurfaceViews* views);
    void resetSurfaceViews();
    // The reader's actions; nothing without a reader.
    Q_INVOKABLE void readTaskAloud(const QString& taskID);
    Q_INVOKABLE void stopReading();

signals:
    void speechReaderChanged();
    void speechStateChanged();
    void taskListModeOverrideChanged();
    void recentTasksPresentationChanged();
    void taskTimerReferenceChanged();
    void surfaceViewsChanged();

private:
    void onValueChanged(const QByteArray& key);
    VelmoraTaskReader* reader() const;
    void followReader();

    QPointer<VelmoraEnvironment> m_environment;
    QMetaObject::Connection m_readerConnection;
};

} // namespace velmora
