#pragma once

// The view model of the glance widgets: weekly usage, chat recency, the beacon glyph, beacon
// times, and the reset signal and reset credits widgets. From the content state (the relay model's
// displayed state, or one set directly), the surface, the widget size and the space it is drawn in
// it computes every text, number, colour and geometry its QML view binds to, in one map, `view`.
// It recomputes when an input, the relay model's state or the widget colours change, and once a
// minute while its timeline is active.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_reset_widget_presentation.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;
class VelmoraWidgetRedraw;

namespace velmora_glance_widgets {

// The QML file of the glance view that draws a surface as a widget: weekly usage, chat recency,
// beacon, beacon times, reset signal and reset credits; empty for any other surface.
QUrl widgetViewURL(VelmoraSurfaceID surface);
// The surfaces of the overview drawn by these views (weekly usage, chat recency, beacon and beacon
// times); empty for any other surface, the reset surfaces included, whose overview cards are the
// reset views'.
QUrl viewURL(VelmoraSurfaceID surface);

// The reset data the published state keeps for the relay scope; none without a published state
// or before any (the reset widgets then draw the data set on them from C++: none, their waiting
// texts).
std::optional<VelmoraResetWidgetData> readResetData(const VelmoraPublishedState* state);

} // namespace velmora_glance_widgets

class VelmoraGlanceWidgetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    // The relay model whose displayed state is drawn (read through the installed widget content
    // reader); none: the state set from C++, or an empty state.
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputChanged)
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    // The whole widget's measured size.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputChanged)
    // The widget margins in effect (VelmoraEnvironment.widgetMargins).
    Q_PROPERTY(velmora::EdgeInsets margins READ margins WRITE setMargins NOTIFY inputChanged)
    // While false (a hidden window) the minute timeline does not run.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)

    // ---- outputs ----
    // "weeklyUsage", "chatRecency", "beacon", "beaconTimes", "resetSignal", "resetCredits", or
    // the empty text for a surface these views do not draw.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // Whether the surface is one these views draw.
    Q_PROPERTY(bool hasView READ hasView NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit VelmoraGlanceWidgetModel(QObject* parent = nullptr);
    ~VelmoraGlanceWidgetModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    int family() const { return m_family; }
    void setFamily(int family);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    EdgeInsets margins() const { return m_margins; }
    void setMargins(const EdgeInsets& margins);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);

    QString kind() const { return m_kind; }
    bool hasView() const { return !m_kind.isEmpty(); }
    QVariantMap view() const { return m_view; }
    QString accessibleName() const { return m_accessibleName; }
    QString fontFamily() const;

    // ---- C++ inputs (the widget extension, the gallery, tests) ----
    // The state drawn when the relay model gives none.
    void setContentState(const std::optional<VelmoraContentState>& state);
    // The reset data handed in by the host; without it the relay model's.
    void setResetData(const std::optional<VelmoraResetWidgetData>& data);
    // The provider shown; without one, the state's selected usage provider, else codex.
    void setProvider(std::optional<AgentProvider> provider);
    // A fixed drawn moment (timeline entries, previews); without one, the clock's.
    void setDateEpochSeconds(std::optional<std::int64_t> epochSeconds);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    void setTimeZone(const QTimeZone& timeZone);
    // The width of a text in the widgets' font at a size and weight (QFont::Weight); the desktop's
    // UI font by default, tests give their own.
    using TextWidth = std::function<double(const QString& text, double size, int weight)>;
    void setTextWidth(TextWidth textWidth);

    // Recomputes now (the minute tick does the same).
    Q_INVOKABLE void refresh();
    bool timelineRunning() const;
    // How many times the view has been worked out (what building and resizing a surface costs).
    int computations() const { return m_computations; }

signals:
    void inputChanged();
    void changed();

private:
    void updateTimer();
    // The summary's caption and status line sized to fit the content width.
    void fitSummaryLines(QVariantMap& view, double width) const;
    // The measure of the texts: the injected one, else the desktop font's.
    TextWidth textWidth() const;
    std::int64_t drawnEpochSeconds() const;

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_resetConnection;
    int m_surfaceID = -1;
    int m_family = 0;
    double m_width = 0;
    double m_height = 0;
    EdgeInsets m_margins = EdgeInsets::uniform(16);
    TextWidth m_textWidth;
    bool m_timelineActive = true;

    std::optional<VelmoraContentState> m_state;
    std::optional<VelmoraResetWidgetData> m_resetData;
    std::optional<AgentProvider> m_provider;
    std::optional<std::int64_t> m_dateEpochSeconds;
    VelmoraDrawingClock* m_clock = nullptr;
    QTimeZone m_timeZone = QTimeZone::systemTimeZone();
    VelmoraWidgetRedraw* m_redraw = nullptr;

    QString m_kind;
    QVariantMap m_view;
    int m_computations = 0;
    QString m_accessibleName;
};

} // namespace velmora
