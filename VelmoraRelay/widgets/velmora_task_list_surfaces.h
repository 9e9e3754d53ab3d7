#pragma once

// The two widget forms of the recent tasks surface: the recent (or pinned) task list, a header and
// as many task rows as fit, the tasks an agent is working on first; and the power queue, the
// presented tasks sorted into lanes by what each needs from the user. The rules are plain
// functions; VelmoraTaskListWidgetModel is the view model of TaskListWidgetSurface.qml.

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_power_queue_lane.h"
#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;
class DefaultsStore;

// ---- the recent tasks surface ----

struct VelmoraRecentTasksMetrics {
    QString headerTitle;
    double headerTextSize = 11;
    double headerHeight = 14;
    double headerTracking = 0;
    // K, the title and time size of a row, and the row's other sizes derived from it.
    double taskFont = 11;
    double replyFont = 11;
    double titleLine = 13;
    double replyLine = 13;
    double rowHeight = 26;
    double rowSpacing = 4;

    friend bool operator==(const VelmoraRecentTasksMetrics&, const VelmoraRecentTasksMetrics&) = default;
};

// The sizes of the surface in a space of width × height (a side that is not positive is taken as
// the size's default for large and extra large).
VelmoraRecentTasksMetrics recentTasksMetrics(VelmoraHomeWidgetSize size, double width, double height);

// How many rows a size shows at most; none for no limit.
std::optional<int> recentTasksRowLimit(VelmoraHomeWidgetSize size, VelmoraRecentTasksPresentation presentation);

struct VelmoraRecentTasksRowPlan {
    // The height below the header.
    double contentHeight = 0;
    int shownCount = 0;
    // The even gap between rows; half of it above the first and below the last.
    double gap = 0;

    friend bool operator==(const VelmoraRecentTasksRowPlan&, const VelmoraRecentTasksRowPlan&) = default;
};

VelmoraRecentTasksRowPlan recentTasksRowPlan(const VelmoraRecentTasksMetrics& metrics, std::optional<int> rowLimit,
                                             double height, const EdgeInsets& margins, qsizetype candidateCount);

// The presented roster at the drawing moment, working tasks first.
QList<CodexTaskSnapshot> recentTasksCandidates(const VelmoraContentState& state, std::int64_t nowEpochSeconds);

// ---- the power queue surface ----

// The presented tasks of the state sorted into lanes at its presentation clock, one section per
// lane that has a task, in lane order, tasks in roster order.
QList<VelmoraPowerQueueSection> powerQueueLanes(const VelmoraContentState& state, std::int64_t nowEpochSeconds);

// The header colour: the stored usage colour under a named or custom palette, else the palette's
// accent.
QColor powerQueueAccentColor(const DefaultsStore& suite);

// ---- which form ----

// The mode of a recent tasks surface: the host's choice, then the environment's override, then
// the island preferences of the state, then the stored overview mode.
VelmoraTrackedChatsTab taskListMode(std::optional<VelmoraTrackedChatsTab> hostChoice,
                                    std::optional<VelmoraTrackedChatsTab> environmentOverride,
                                    const VelmoraContentState& state, const DefaultsStore& suite);
// The stored overview mode: "pinned" and "powerQueue" name theirs, anything else is recent.
VelmoraTrackedChatsTab loadTrackedChatsTab(const DefaultsStore& suite);

// "Velmora, Recent Tasks, <size>, <activity summary>".
QString taskListAccessibilitySummary(const VelmoraContentState& state, VelmoraHomeWidgetSize size,
                                     std::int64_t nowEpochSeconds);

// ---- the view model ----

class VelmoraTaskListWidgetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    // The coordinator whose displayed content state is drawn (read through the installed widget
    // content source); any other object, or none, leaves the state set from C++.
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputChanged)
    // The widget margins in effect (VelmoraEnvironment.widgetMargins).
    Q_PROPERTY(velmora::EdgeInsets margins READ margins WRITE setMargins NOTIFY inputChanged)
    // "widget" or "overview" (VelmoraWidgetEnvironment.recentTasksPresentation).
    Q_PROPERTY(QString presentation READ presentation WRITE setPresentation NOTIFY inputChanged)
    // The mode the host chose ("recent", "pinned", "powerQueue"), empty for none.
    Q_PROPERTY(QString trackedChatsTab READ trackedChatsTab WRITE setTrackedChatsTab NOTIFY inputChanged)
    // VelmoraWidgetEnvironment.taskListModeOverride: a mode's raw value, or undefined.
    Q_PROPERTY(QVariant modeOverride READ modeOverride WRITE setModeOverride NOTIFY inputChanged)
    // VelmoraWidgetEnvironment.taskTimerReference: a date, or undefined.
    Q_PROPERTY(QVariant timerReference READ timerReference WRITE setTimerReference NOTIFY inputChanged)
    // The speech state and whether the host gives a read-aloud action (only then rows of the large
    // sizes show the control).
    Q_PROPERTY(QString speechLoadingTaskID READ speechLoadingTaskID WRITE setSpeechLoadingTaskID NOTIFY inputChanged)
    Q_PROPERTY(QString speechSpeakingTaskID READ speechSpeakingTaskID WRITE setSpeechSpeakingTaskID NOTIFY inputChanged)
    Q_PROPERTY(bool readAloudAvailable READ readAloudAvailable WRITE setReadAloudAvailable NOTIFY inputChanged)
    // While false (hidden window) neither the minute nor the timer tick runs.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)

    // ---- outputs ----
    // "recent" (recent or pinned) or "powerQueue".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool showsPowerQueue READ showsPowerQueue NOTIFY changed)
    Q_PROPERTY(QString accessibilitySummary READ accessibilitySummary NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor speakingColor READ speakingColor CONSTANT)
    Q_PROPERTY(QColor ringTrackColor READ ringTrackColor CONSTANT)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
    Q_PROPERTY(QColor clearColor READ clearColor CONSTANT)
    // The caption and caption-2 text sizes.
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double caption2Size READ caption2Size CONSTANT)
    // The header size of every widget header inside: 11 for small and medium, 13 for the others.
    Q_PROPERTY(double headerPointSize READ headerPointSize NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool showsRecent READ showsRecent NOTIFY changed)
    Q_PROPERTY(bool showsCompactLanes READ showsCompactLanes NOTIFY changed)
    Q_PROPERTY(bool showsLaneSections READ showsLaneSections NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(int laneCount READ laneCount NOTIFY changed)
    // Recent tasks: header, empty text, rows and their spacing. Each row map: objectName, taskID,
    // title, isWorking, showsWorkingRing, glyphSource, glyphAccessibleName, showsTime, timeText,
    // timeColor, replyPreview, showsReply, providerName, providerMonogram, showsReadAloud,
    // readAloudLoading, readAloudSymbolSource, readAloudAccessibleName, readAloudEnabled,
    // readAloudColor, accessibleName, and the gap before it (gapBefore).
    Q_PROPERTY(QVariantMap recent READ recent NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The power queue: header (title, symbol, size, color, countText), spacings, empty text, the
    // compact lines (objectName, title, countText, dotColor) or the lane sections (objectName,
    // title, countText, tasks: objectName, title, dotColor, providerMonogram, providerColor,
    // replyPreview, showsReply, ageText).
    Q_PROPERTY(QVariantMap powerQueue READ powerQueue NOTIFY changed)
    Q_PROPERTY(QVariantList lanes READ lanes NOTIFY changed)

public:
    explicit VelmoraTaskListWidgetModel(QObject* parent = nullptr);
    ~VelmoraTaskListWidgetModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int family() const { return int(m_size); }
    void setFamily(int family);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    EdgeInsets margins() const { return m_margins; }
    void setMargins(const EdgeInsets& margins);
    QString presentation() const;
    void setPresentation(const QString& presentation);
    QString trackedChatsTab() const;
    void setTrackedChatsTab(const QString& tab);
    QVariant modeOverride() const;
    void setModeOverride(const QVariant& mode);
    QVariant timerReference() const;
    void setTimerReference(const QVariant& reference);
    QString speechLoadingTaskID() const { return m_speechLoadingTaskID.value_or(QString()); }
    void setSpeechLoadingTaskID(const QString& id);
    QString speechSpeakingTaskID() const { return m_speechSpeakingTaskID.value_or(QString()); }
    void setSpeechSpeakingTaskID(const QString& id);
    bool readAloudAvailable() const { return m_readAloudAvailable; }
    void setReadAloudAvailable(bool available);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);

    QString mode() const;
    bool showsPowerQueue() const { return m_mode == VelmoraTrackedChatsTab::powerQueue; }
    QString accessibilitySummary() const { return m_accessibilitySummary; }
    QString fontFamily() const;
    QColor textColor() const;
    QColor secondaryColor() const;
    QColor speakingColor() const;
    QColor ringTrackColor() const;
    QColor badgeFill() const;
    QColor clearColor() const;
    double captionSize() const { return 12; }
    double caption2Size() const { return 11; }
    double headerPointSize() const;
    bool isEmpty() const { return m_isEmpty; }
    bool showsRecent() const { return !showsPowerQueue(); }
    bool showsCompactLanes() const;
    bool showsLaneSections() const;
    int rowCount() const { return int(m_rows.size()); }
    int laneCount() const { return int(m_lanes.size()); }
    QVariantMap recent() const { return m_recent; }
    QVariantList rows() const { return m_rows; }
    QVariantMap powerQueue() const { return m_powerQueue; }
    QVariantList lanes() const { return m_lanes; }

    // Pressing a row's read-aloud control: asks the host to read the task or to stop reading.
    Q_INVOKABLE void pressReadAloud(const QString& taskID);

    // ---- C++ inputs (tests, benchmarks, the widget gallery) ----
    void setContentState(const std::optional<VelmoraContentState>& state);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    // The defaults suite the stored mode and colours come from (the shared suite by default).
    void setSuite(std::shared_ptr<DefaultsStore> suite);
    Q_INVOKABLE void refresh();
    bool tickRunning() const { return m_tick.isActive() || m_minute.isRunning(); }
    int tickInterval() const { return m_minute.isRunning() ? kMinuteTickMilliseconds : m_tick.interval(); }

signals:
    void inputChanged();
    void changed();
    void readTaskAloudRequested(const QString& taskID);
    void stopReadingRequested();

private slots:
    void readRelayModel();

private:
    std::optional<VelmoraContentState> currentState() const;
    void recompute();
    void computeRecent(const VelmoraContentState& state, std::int64_t now);
    void computePowerQueue(const VelmoraContentState& state, std::int64_t now);
    void updateTick();

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    std::optional<VelmoraContentState> m_state;
    std::optional<VelmoraContentState> m_relayState;
    VelmoraHomeWidgetSize m_size = VelmoraHomeWidgetSize::small;
    double m_width = 0;
    double m_height = 0;
    EdgeInsets m_margins = EdgeInsets::uniform(16);
    VelmoraRecentTasksPresentation m_presentation = VelmoraRecentTasksPresentation::widget;
    std::optional<VelmoraTrackedChatsTab> m_hostTab;
    std::optional<VelmoraTrackedChatsTab> m_modeOverride;
    std::optional<std::int64_t> m_timerReference;
    std::optional<QString> m_speechLoadingTaskID;
    std::optional<QString> m_speechSpeakingTaskID;
    bool m_readAloudAvailable = false;
    bool m_timelineActive = false;
    VelmoraDrawingClock* m_clock;
    std::shared_ptr<DefaultsStore> m_suite;
    static constexpr int kMinuteTickMilliseconds = 60'000;
    // Every second while a running timer shows; otherwise the minute timeline.
    QTimer m_tick;
    MinuteTimeline m_minute;
    bool m_hasLiveTimer = false;
    std::int64_t m_drawnAt = 0;

    VelmoraTrackedChatsTab m_mode = VelmoraTrackedChatsTab::recent;
    QString m_accessibilitySummary;
    bool m_isEmpty = true;
    QVariantMap m_recent;
    QVariantList m_rows;
    QVariantMap m_powerQueue;
    QVariantList m_lanes;
    QList<CodexTaskSnapshot> m_shownTasks;
};

} // namespace velmora
