#pragma once

// The view model of the work value surface, in the overview and as a home widget: from the usage
// of the provider chosen in the work value settings, the plan stored for it, the drawn moment and
// the space offered it computes every text, size, colour and width its QML binds to, in one map,
// `view`. It recomputes when an input, the relay model's state, the stored choice or the widget
// colours change, and once a minute while its timeline is active.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/work_value/velmora_work_value_presentation.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimeZone>
#include <QTimer>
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

class VelmoraWorkValueViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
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
    QVariantMap view() const { return m_view; }
    QString accessibleName() const { return m_view.value(QStringLiteral("accessibilityLabel")).toString(); }

    // Fixed content in place of the relay model's (tests, previews); none: the relay model's.
    void setContentState(const std::optional<VelmoraContentState>& state);
    void setClock(const Clock& clock);
    void setTimeZone(const QTimeZone& timeZone);
    // The defaults suite the choice is read from (default: the shared application-group suite).
    void setStore(std::shared_ptr<DefaultsStore> store);

signals:
    void inputChanged();
    void changed();

private slots:
    void readRelayModel();

private:
    void watchStore();
    void refresh();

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
    QTimer m_minute;
    QVariantMap m_view;
};

} // namespace velmora
