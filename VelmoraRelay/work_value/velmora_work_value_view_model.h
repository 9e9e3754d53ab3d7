#pragma once

// The view model of the work value surface, in the overview and as a home widget: from the usage
// of the provider chosen in the work value settings, the plan stored for it, the drawn moment and
// the space offered it computes every text, size, colour and width its QML binds to, in one map,
// `view`. It recomputes when an input, the relay model's state, the stored choice or the widget
// colours change, and once a minute while its timeline is active.
//
// The view is worked out when it is read after an input changed, not at each change. Built by QML,
// the model announces a view once the file's bindings are set and the surface has an area (on the
// next turn at the latest); read before, while it is being built, it holds a stand-in view laid out
// once for all the surfaces of its size and never drawn.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/minute_timeline.h"
#include "VelmoraRelay/view_kit/velmora_qml_build_phase.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/work_value/velmora_work_value_presentation.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;
class DefaultsStore;

namespace velmora_work_value_views {
// The QML file of the work value surface (overview card and home widget); empty for any other
// surface.
QUrl viewURL(VelmoraSurfaceID surface);
// The settings sheet.
QUrl settingsSheetURL();
} // namespace velmora_work_value_views

// Everything the surface draws, for one presentation in one frame.
struct VelmoraWorkValueViewInputs {
    std::optional<CodexUsageSnapshot> usage;
    AgentProvider provider = AgentProvider::codex;
    std::optional<VelmoraWorkValuePlan> plan;
    QDateTime date;
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::small;
    double width = 0;
    double height = 0;
    QLocale locale;
    QTimeZone timeZone;
};
QVariantMap velmoraWorkValueView(const VelmoraWorkValueViewInputs& inputs);

class VelmoraWorkValueViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputChanged)
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputChanged)
    // The width and the height in one: a host resized in both directions at once (a card laid out
    // again, a window resized) has the view worked out once, at its new size, rather than first at
    // the new width with the old height and then again.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY inputChanged)
    // While false (a hidden window) the minute timeline does not run.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    explicit VelmoraWorkValueViewModel(QObject* parent = nullptr);
    ~VelmoraWorkValueViewModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    int family() const { return int(m_family); }
    void setFamily(int family);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    QSizeF size() const { return {m_width, m_height}; }
    void setSize(const QSizeF& size);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);
    QVariantMap view() const;
    QString accessibleName() const { return view().value(QStringLiteral("accessibilityLabel")).toString(); }
    // How many times the view has been worked out (what building and resizing a surface costs).
    int computations() const { return m_computations; }

    // Fixed content in place of the relay model's (tests, previews); none: the relay model's.
    void setContentState(const std::optional<VelmoraContentState>& state);
    void setClock(const Clock& clock);
    void setTimeZone(const QTimeZone& timeZone);
    // The defaults suite the choice is read from (default: the shared application-group suite).
    void setStore(std::shared_ptr<DefaultsStore> store);

    void classBegin() override;
    void componentComplete() override;

signals:
    void inputChanged();
    void changed();

private slots:
    void readRelayModel();

private:
    void watchStore();
    void refresh();
    bool hasArea() const { return m_width > 0 && m_height > 0; }
    // A surface without an area announces its view on the next turn if it still has none by then.
    void announceOnNextTurn();
    qint64 drawnMinute() const;
    QVariantMap workOut() const;

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    std::optional<VelmoraContentState> m_state;
    bool m_fixedState = false;
    int m_surfaceID = -1;
    VelmoraHomeWidgetSize m_family = VelmoraHomeWidgetSize::small;
    double m_width = 0;
    double m_height = 0;
    bool m_timelineActive = false;
    VelmoraDrawingClock* m_clock;
    QTimeZone m_timeZone;
    std::shared_ptr<DefaultsStore> m_store;
    QMetaObject::Connection m_storeConnection;
    MinuteTimeline m_minute;
    // The view of the inputs last read; stale once an input changed since.
    mutable QVariantMap m_view;
    mutable bool m_stale = true;
    mutable int m_computations = 0;
    // The minute the view was worked out at.
    mutable qint64 m_viewMinute = 0;
    VelmoraQmlBuildPhase m_build;
};

} // namespace velmora
