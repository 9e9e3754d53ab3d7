#pragma once

// The view model of VelmoraHomeTaskRows.qml, the task list beside the beacon ring of the larger
// beacon times widgets: from the relay model's displayed state (or a state set from C++) at the
// drawn moment it lays out the list's rules (velmora_home_task_rows.h) as the values the view
// binds: every size, the rows, the waiting line and the line counting the tasks left out. Pressing
// a row's read-aloud control asks the host to read the task or to stop reading, by the rule the
// recent tasks widget follows.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_home_task_rows.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;
class VelmoraWidgetRedraw;

// The style of a view's `rowStyle` map (fontSize, rowSpacing, dotDiameter, horizontalSpacing,
// speechControlDiameter); an empty map, or one missing a length, gives none.
std::optional<VelmoraHomeTaskRowsStyle> homeTaskRowsStyle(const QVariantMap& map);

class VelmoraHomeTaskRowsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    Q_PROPERTY(int maximumCount READ maximumCount WRITE setMaximumCount NOTIFY inputChanged)
    // The five lengths of the style; empty for the caption text styles.
    Q_PROPERTY(QVariantMap rowStyle READ rowStyle WRITE setRowStyle NOTIFY inputChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY inputChanged)
    Q_PROPERTY(bool showsRemainder READ showsRemainder WRITE setShowsRemainder NOTIFY inputChanged)
    Q_PROPERTY(bool showsElapsedTime READ showsElapsedTime WRITE setShowsElapsedTime NOTIFY inputChanged)
    Q_PROPERTY(bool showsReplyPreviews READ showsReplyPreviews WRITE setShowsReplyPreviews NOTIFY inputChanged)
    // The speech state and whether the host gives a read-aloud action (only then Codex rows show
    // the control, and every other row an empty square of its side).
    Q_PROPERTY(QString speechLoadingTaskID READ speechLoadingTaskID WRITE setSpeechLoadingTaskID NOTIFY inputChanged)
    Q_PROPERTY(QString speechSpeakingTaskID READ speechSpeakingTaskID WRITE setSpeechSpeakingTaskID NOTIFY inputChanged)
    Q_PROPERTY(bool readAloudAvailable READ readAloudAvailable WRITE setReadAloudAvailable NOTIFY inputChanged)
    // While false (a hidden window) the minute timeline does not run.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)

    // ---- outputs ----
    // fontSize, replyFontSize, lineHeight, replyLineHeight, rowSpacing, dotDiameter, horizontalSpacing, controlSide,
    // dotTopPadding, badgeTopPadding, badgeSide, badgeRadius, badgeFontSize, minimumSpacer,
    // isWaiting, waitingText, waitingDotDiameter, waitingDotRadius, waitingSpacing, remainderText,
    // showsRemainderLine, rowAlignsTop.
    Q_PROPERTY(QVariantMap metrics READ metrics NOTIFY changed)
    // Each row: objectName, taskID, title, replyPreview, showsReply, dotColor, dotRadius,
    // haloColor, haloDiameter, haloRadius, haloOffset, providerMonogram, ageText, showsAge,
    // hasControlSlot, accessibleName and the read-aloud fields of readAloudControlFields.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor waitingDotColor READ waitingDotColor CONSTANT)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)

public:
    explicit VelmoraHomeTaskRowsModel(QObject* parent = nullptr);
    ~VelmoraHomeTaskRowsModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int maximumCount() const { return m_inputs.maximumTasks; }
    void setMaximumCount(int count);
    QVariantMap rowStyle() const { return m_rowStyle; }
    void setRowStyle(const QVariantMap& style);
    bool compact() const { return m_inputs.compact; }
    void setCompact(bool compact);
    bool showsRemainder() const { return m_inputs.showsRemainder; }
    void setShowsRemainder(bool shows);
    bool showsElapsedTime() const { return m_inputs.showsElapsedTime; }
    void setShowsElapsedTime(bool shows);
    bool showsReplyPreviews() const { return m_inputs.showsReplyPreviews; }
    void setShowsReplyPreviews(bool shows);
    QString speechLoadingTaskID() const { return m_inputs.readAloud.speechLoadingTaskID.value_or(QString()); }
    void setSpeechLoadingTaskID(const QString& id);
    QString speechSpeakingTaskID() const { return m_inputs.readAloud.speechSpeakingTaskID.value_or(QString()); }
    void setSpeechSpeakingTaskID(const QString& id);
    bool readAloudAvailable() const { return m_inputs.readAloud.hasReadAloudAction; }
    void setReadAloudAvailable(bool available);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);

    QVariantMap metrics() const { return m_metrics; }
    QVariantList rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    QString fontFamily() const;
    QColor textColor() const;
    QColor secondaryColor() const;
    QColor waitingDotColor() const;
    QColor badgeFill() const;

    // Pressing a row's read-aloud control.
    Q_INVOKABLE void pressReadAloud(const QString& taskID);

    // ---- C++ inputs (tests, the widget gallery) ----
    // The state drawn when the relay model gives none.
    void setContentState(const std::optional<VelmoraContentState>& state);
    // A fixed drawn moment; without one, the clock's.
    void setDateEpochSeconds(std::optional<std::int64_t> epochSeconds);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    Q_INVOKABLE void refresh();
    bool timelineRunning() const;

signals:
    void inputChanged();
    void changed();
    void readTaskAloudRequested(const QString& taskID);
    void stopReadingRequested();

private:
    void updateTimer();

    QPointer<VelmoraPublishedState> m_publishedState;
    std::optional<VelmoraContentState> m_state;
    std::optional<std::int64_t> m_dateEpochSeconds;
    VelmoraDrawingClock* m_clock = nullptr;
    VelmoraHomeTaskRowsInputs m_inputs;
    QVariantMap m_rowStyle;
    bool m_timelineActive = true;
    VelmoraWidgetRedraw* m_redraw = nullptr;

    QVariantMap m_metrics;
    QVariantList m_rows;
    QList<CodexTaskSnapshot> m_shownTasks;
};

} // namespace velmora
