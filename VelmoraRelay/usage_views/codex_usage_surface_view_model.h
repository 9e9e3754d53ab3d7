#pragma once

// The view model of UsageSurface.qml: from the coordinator's displayed content state, a surface
// identifier and a widget size it builds the usage surface and publishes every text, colour,
// number and geometry the QML binds to. It recomputes when the state or the widget colours
// change, when the QML reports a new size for the lanes or the chart, and once a minute while its
// timeline is active.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;
class CodexUsageSurface;

// The height of one line of text at a pixel size in the desktop's UI font (the real one measures
// with QFontMetricsF; tests give their own).
using CodexUsageLineHeight = std::function<double(double pointSize)>;
CodexUsageLineHeight systemUsageLineHeight();

class CodexUsageSurfaceViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    // The object whose displayed content state is drawn (the coordinator, or a widget entry), as
    // the installed widget content reader reads it; any other object, or none, leaves the state
    // set from C++ (none: the unavailable view).
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputChanged)
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    // "lockScreen" or "dynamicIsland" for those hosts; empty: the home widget size of `family`.
    Q_PROPERTY(QString placement READ placement WRITE setPlacement NOTIFY inputChanged)
    // While false (hidden window) the minute timeline does not run.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)
    // The space the QML gives the pace lanes and the runway chart.
    Q_PROPERTY(double lanesWidth READ lanesWidth WRITE setLanesWidth NOTIFY inputChanged)
    Q_PROPERTY(double lanesHeight READ lanesHeight WRITE setLanesHeight NOTIFY inputChanged)
    Q_PROPERTY(double chartWidth READ chartWidth WRITE setChartWidth NOTIFY inputChanged)
    Q_PROPERTY(double chartHeight READ chartHeight WRITE setChartHeight NOTIFY inputChanged)
    // The space the QML gives the weekly budget and the heat map.
    Q_PROPERTY(double budgetWidth READ budgetWidth WRITE setBudgetWidth NOTIFY inputChanged)
    Q_PROPERTY(double heatmapWidth READ heatmapWidth WRITE setHeatmapWidth NOTIFY inputChanged)
    // The width the unavailable view's one-line texts are fitted to.
    Q_PROPERTY(double unavailableWidth READ unavailableWidth WRITE setUnavailableWidth NOTIFY inputChanged)
    Q_PROPERTY(double heatmapHeight READ heatmapHeight WRITE setHeatmapHeight NOTIFY inputChanged)
    // The height the QML gives the reset projection.
    Q_PROPERTY(double projectionHeight READ projectionHeight WRITE setProjectionHeight NOTIFY inputChanged)
    // A finish that a settings preview forces on the weekly budget's bars; empty: none.
    Q_PROPERTY(QString previewBarStyle READ previewBarStyle WRITE setPreviewBarStyle NOTIFY inputChanged)
    // The height the surface's own content asks for (hosts without a fixed height take it).
    Q_PROPERTY(double naturalHeight READ naturalHeight WRITE setNaturalHeight NOTIFY inputChanged)

    // ---- outputs ----
    Q_PROPERTY(bool hasSurface READ hasSurface NOTIFY changed)
    Q_PROPERTY(QString presentation READ presentation NOTIFY changed)
    // "unavailable", "paceLanes", "runwayCurve", "resetProjection", ... or "empty".
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY changed)
    // The QML file of the content; empty for a kind without a view.
    Q_PROPERTY(QUrl contentSource READ contentSource NOTIFY contentSourceChanged)
    Q_PROPERTY(double stackSpacing READ stackSpacing NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QVariantMap unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QVariantMap paceLanes READ paceLanes NOTIFY changed)
    Q_PROPERTY(int laneCount READ laneCount NOTIFY changed)
    Q_PROPERTY(QVariantList lanes READ lanes NOTIFY changed)
    Q_PROPERTY(QVariantMap runway READ runway NOTIFY changed)
    Q_PROPERTY(QVariantMap projection READ projection NOTIFY changed)
    Q_PROPERTY(int projectionRowCount READ projectionRowCount NOTIFY changed)
    Q_PROPERTY(QVariantList projectionRows READ projectionRows NOTIFY changed)
    Q_PROPERTY(QVariantMap dailyBudget READ dailyBudget NOTIFY changed)
    Q_PROPERTY(int dailyBudgetColumnCount READ dailyBudgetColumnCount NOTIFY changed)
    Q_PROPERTY(QVariantList dailyBudgetColumns READ dailyBudgetColumns NOTIFY changed)
    Q_PROPERTY(QVariantMap dailyBudgetSplit READ dailyBudgetSplit NOTIFY changed)
    Q_PROPERTY(QVariantMap heatmap READ heatmap NOTIFY changed)
    Q_PROPERTY(int heatmapCellCount READ heatmapCellCount NOTIFY changed)
    Q_PROPERTY(QVariantList heatmapCells READ heatmapCells NOTIFY changed)
    // How the host of the placement frames the surface: padding, fixed or minimum height, its own
    // height and the header point size of home widgets. It follows `naturalHeight`, so it has its
    // own notice: a new content height re-reads the frame and nothing else.
    Q_PROPERTY(QVariantMap hostFrame READ hostFrame NOTIFY hostFrameChanged)
    Q_PROPERTY(bool showsStalenessNote READ showsStalenessNote NOTIFY changed)
    Q_PROPERTY(QString stalenessText READ stalenessText NOTIFY changed)
    Q_PROPERTY(QString accessibilitySummary READ accessibilitySummary NOTIFY changed)
    // The raw widget colour preferences: the surface's identity, so a change rebuilds it.
    Q_PROPERTY(QString colorIdentity READ colorIdentity NOTIFY changed)
    // What the orbit and ration grid views draw: the usage snapshot (a CodexUsageSnapshot), its
    // drawing time, and the block style the content state carries on the island and lock screen
    // (null elsewhere).
    Q_PROPERTY(QVariant drawnSnapshot READ drawnSnapshot NOTIFY changed)
    Q_PROPERTY(qint64 drawingEpochSeconds READ drawingEpochSeconds NOTIFY changed)
    Q_PROPERTY(QVariant activityBlockStyle READ activityBlockStyle NOTIFY changed)
    // The small home widget of the orbit budget draws the small orbit surface in place of the
    // padded surface while its usage can be drawn.
    Q_PROPERTY(bool showsSmallOrbit READ showsSmallOrbit NOTIFY changed)
    // The fixed whites of the usage views.
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit CodexUsageSurfaceViewModel(QObject* parent = nullptr);
    ~CodexUsageSurfaceViewModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    int family() const { return m_family; }
    void setFamily(int family);
    QString placement() const { return m_placement; }
    void setPlacement(const QString& placement);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);
    double lanesWidth() const { return m_lanesWidth; }
    void setLanesWidth(double width);
    double lanesHeight() const { return m_lanesHeight; }
    void setLanesHeight(double height);
    double chartWidth() const { return m_chartWidth; }
    void setChartWidth(double width);
    double chartHeight() const { return m_chartHeight; }
    void setChartHeight(double height);
    double naturalHeight() const { return m_naturalHeight; }
    void setNaturalHeight(double height);
    double budgetWidth() const { return m_budgetWidth; }
    void setBudgetWidth(double width);
    double heatmapWidth() const { return m_heatmapWidth; }
    void setHeatmapWidth(double width);
    double unavailableWidth() const { return m_unavailableWidth; }
    void setUnavailableWidth(double width);
    double heatmapHeight() const { return m_heatmapHeight; }
    void setHeatmapHeight(double height);
    double projectionHeight() const { return m_projectionHeight; }
    void setProjectionHeight(double height);
    QString previewBarStyle() const { return m_previewBarStyle; }
    void setPreviewBarStyle(const QString& style);

    bool hasSurface() const { return m_hasSurface; }
    QString presentation() const;
    QString contentKind() const { return m_contentKind; }
    QUrl contentSource() const { return m_contentSource; }
    double stackSpacing() const { return m_stackSpacing; }
    QVariantMap header() const { return m_header; }
    QVariantMap unavailable() const { return m_unavailable; }
    QVariantMap paceLanes() const { return m_paceLanes; }
    int laneCount() const { return int(m_lanes.size()); }
    QVariantList lanes() const { return m_lanes; }
    QVariantMap runway() const { return m_runway; }
    QVariantMap projection() const { return m_projection; }
    int projectionRowCount() const { return int(m_projectionRows.size()); }
    QVariantList projectionRows() const { return m_projectionRows; }
    QVariantMap dailyBudget() const { return m_dailyBudget; }
    int dailyBudgetColumnCount() const { return int(m_dailyBudgetColumns.size()); }
    QVariantList dailyBudgetColumns() const { return m_dailyBudgetColumns; }
    QVariantMap dailyBudgetSplit() const { return m_dailyBudgetSplit; }
    QVariantMap heatmap() const { return m_heatmap; }
    int heatmapCellCount() const { return int(m_heatmapCells.size()); }
    QVariantList heatmapCells() const { return m_heatmapCells; }
    QVariantMap hostFrame() const { return m_hostFrame; }
    bool showsStalenessNote() const { return m_showsStalenessNote; }
    QString stalenessText() const { return m_stalenessText; }
    QString accessibilitySummary() const { return m_accessibilitySummary; }
    QString colorIdentity() const { return m_colorIdentity; }
    QVariant drawnSnapshot() const { return m_drawnSnapshot; }
    qint64 drawingEpochSeconds() const { return m_drawingEpochSeconds; }
    QVariant activityBlockStyle() const { return m_activityBlockStyle; }
    bool showsSmallOrbit() const { return m_showsSmallOrbit; }
    QVariantMap styles() const;
    QString fontFamily() const;

    // ---- C++ inputs (tests, the widget gallery, benchmarks) ----
    // The state drawn when no coordinator is set.
    void setContentState(const std::optional<VelmoraContentState>& state);
    void setReferenceEpochSeconds(std::optional<std::int64_t> epochSeconds);
    void setResetSignal(const std::optional<CodexResetSignalSnapshot>& signal);
    void setResetCredits(const std::optional<CodexResetCreditsSnapshot>& credits);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    void setLineHeight(CodexUsageLineHeight lineHeight);
    // Recomputes everything now (the minute tick does the same). `changed` and `hostFrameChanged`
    // follow only when what they announce differs from what was published before.
    Q_INVOKABLE void refresh();

    // Whether the minute timeline runs (only while active and drawing a surface).
    bool timelineRunning() const { return m_timeline.isRunning(); }
    // How many times the outputs were recomputed.
    int refreshCount() const { return m_refreshCount; }

signals:
    void inputChanged();
    void changed();
    void hostFrameChanged();
    void contentSourceChanged();

private slots:
    void scheduleRefresh();

private:
    void updateTimer();
    std::optional<VelmoraContentState> currentState() const;
    std::optional<CodexUsagePresentation> currentPresentation() const;

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    int m_surfaceID = -1;
    int m_family = 0;
    QString m_placement;
    bool m_timelineActive = true;
    double m_lanesWidth = 0;
    double m_lanesHeight = 0;
    double m_chartWidth = 0;
    double m_chartHeight = 0;
    double m_naturalHeight = 0;
    double m_budgetWidth = 0;
    double m_heatmapWidth = 0;
    double m_unavailableWidth = 0;
    double m_heatmapHeight = 0;
    double m_projectionHeight = 0;
    QString m_previewBarStyle;

    std::optional<VelmoraContentState> m_state;
    std::optional<std::int64_t> m_referenceEpochSeconds;
    std::optional<CodexResetSignalSnapshot> m_resetSignal;
    std::optional<CodexResetCreditsSnapshot> m_resetCredits;
    VelmoraDrawingClock* m_clock;
    CodexUsageLineHeight m_lineHeight;
    MinuteTimeline m_timeline;
    bool m_refreshQueued = false;
    int m_refreshCount = 0;

    bool m_hasSurface = false;
    std::optional<CodexUsagePresentation> m_presentation;
    QString m_contentKind;
    QUrl m_contentSource;
    double m_stackSpacing = 0;
    QVariantMap m_header;
    QVariantMap m_unavailable;
    QVariantMap m_paceLanes;
    QVariantList m_lanes;
    QVariantMap m_runway;
    QVariantMap m_projection;
    QVariantList m_projectionRows;
    QVariantMap m_dailyBudget;
    QVariantList m_dailyBudgetColumns;
    QVariantMap m_dailyBudgetSplit;
    QVariantMap m_heatmap;
    QVariantList m_heatmapCells;
    QVariantMap m_hostFrame;
    bool m_showsStalenessNote = false;
    QString m_stalenessText;
    QString m_accessibilitySummary;
    QString m_colorIdentity;
    QVariant m_drawnSnapshot;
    qint64 m_drawingEpochSeconds = 0;
    QVariant m_activityBlockStyle;
    bool m_showsSmallOrbit = false;
};

} // namespace velmora
