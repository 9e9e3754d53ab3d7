#pragma once

// The one view that draws any catalog surface as a widget of a size: it sets the header size of
// the family, picks the surface's view from the widget view table, shows the placeholder while no
// computer is connected behind the widget (the beacon still draws), and carries the widget's one
// spoken summary. VelmoraHomeWidgetSurfaceModel is the view model of VelmoraHomeWidgetSurface.qml.

#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraPublishedState;
class VelmoraSurfaceViews;

class Clock;
class VelmoraDrawingClock;

namespace velmora_home_widget_surface {

// 11 for small and medium, 13 for large and extra large.
double headerPointSize(VelmoraHomeWidgetSize size);
// Whether the surface's view is drawn: when connected, and always for the beacon.
bool drawsView(VelmoraSurfaceID surface, bool isConfigured);

struct SummaryInputs {
    VelmoraSurfaceID surface = VelmoraSurfaceID::weeklyUsage;
    bool isConfigured = true;
    // The state drawn and its moment.
    VelmoraContentState state;
    std::int64_t nowEpochSeconds = 0;
    // The summary the surface's own view speaks.
    QString viewSummary;
};
// The beacon speaks its six dots whether or not it is connected; an unconnected widget asks to
// open the application; otherwise the view's own summary.
QString accessibilitySummary(const SummaryInputs& inputs);

} // namespace velmora_home_widget_surface

class VelmoraHomeWidgetSurfaceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // The host's table of surface views (VelmoraWidgetEnvironment.surfaceViews): the views of the
    // libraries above this one.
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViews WRITE setSurfaceViews NOTIFY inputChanged)
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputChanged)
    // A VelmoraHomeWidgetSize position (0 small ... 3 extra large).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    // False while no computer is connected behind the widget.
    Q_PROPERTY(bool isConfigured READ isConfigured WRITE setIsConfigured NOTIFY inputChanged)
    // The spoken summary of the drawn view (its Accessible.name). Only the spoken summary follows
    // it: the drawn view sets it as it is made, while `showsView` is deciding to make it.
    Q_PROPERTY(QString viewSummary READ viewSummary WRITE setViewSummary NOTIFY viewSummaryChanged)

    // ---- outputs ----
    // Changes only when another view is to be drawn.
    Q_PROPERTY(QUrl viewURL READ viewURL NOTIFY viewURLChanged)
    Q_PROPERTY(bool showsView READ showsView NOTIFY changed)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY changed)
    Q_PROPERTY(double headerPointSize READ headerPointSize NOTIFY changed)
    Q_PROPERTY(QString accessibilitySummary READ accessibilitySummary NOTIFY accessibilitySummaryChanged)
    // The placeholder: the checklist symbol of the task surfaces, the beacon ring of every other
    // surface, the two texts and their sizes.
    Q_PROPERTY(bool placeholderShowsChecklist READ placeholderShowsChecklist NOTIFY changed)
    Q_PROPERTY(bool placeholderShowsRing READ placeholderShowsRing NOTIFY changed)
    // 48 on the small size, 58 on the others.
    Q_PROPERTY(double placeholderRingDiameter READ placeholderRingDiameter NOTIFY changed)
    // The ring of an empty state generated now (six faint dots), as VelmoraHomeBeaconRing draws it.
    Q_PROPERTY(QVariantList placeholderRingDots READ placeholderRingDots NOTIFY changed)
    Q_PROPERTY(QUrl checklistSource READ checklistSource NOTIFY changed)
    Q_PROPERTY(double checklistSize READ checklistSize NOTIFY changed)
    Q_PROPERTY(QString placeholderTitle READ placeholderTitle NOTIFY changed)
    Q_PROPERTY(double placeholderTitleSize READ placeholderTitleSize NOTIFY changed)
    Q_PROPERTY(QString placeholderDetail READ placeholderDetail NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit VelmoraHomeWidgetSurfaceModel(QObject* parent = nullptr);

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    VelmoraSurfaceViews* surfaceViews() const;
    void setSurfaceViews(VelmoraSurfaceViews* views);
    int surfaceID() const { return int(m_surface); }
    void setSurfaceID(int id);
    int family() const { return int(m_size); }
    void setFamily(int family);
    bool isConfigured() const { return m_isConfigured; }
    void setIsConfigured(bool configured);
    QString viewSummary() const { return m_viewSummary; }
    void setViewSummary(const QString& summary);

    QUrl viewURL() const;
    bool showsView() const;
    bool showsPlaceholder() const { return !showsView(); }
    double headerPointSize() const;
    QString accessibilitySummary() const;
    bool placeholderShowsChecklist() const;
    bool placeholderShowsRing() const { return !placeholderShowsChecklist(); }
    double placeholderRingDiameter() const;
    QVariantList placeholderRingDots() const;
    QUrl checklistSource() const;
    double checklistSize() const;
    QString placeholderTitle() const;
    double placeholderTitleSize() const;
    QString placeholderDetail() const;
    QColor textColor() const;
    QColor secondaryColor() const;
    QString fontFamily() const;

    // ---- C++ inputs (tests) ----
    void setContentState(const std::optional<VelmoraContentState>& state);
    void setClock(const Clock* clock);

signals:
    void inputChanged();
    void changed();
    void viewURLChanged();
    void viewSummaryChanged();
    // With every `changed` and with a new view summary.
    void accessibilitySummaryChanged();

private slots:
    void readRelayModel();

private:
    VelmoraContentState currentState() const;

    QPointer<VelmoraPublishedState> m_publishedState;
    QPointer<VelmoraSurfaceViews> m_views;
    QMetaObject::Connection m_relayConnection;
    std::optional<VelmoraContentState> m_relayState;
    std::optional<VelmoraContentState> m_state;
    VelmoraSurfaceID m_surface = VelmoraSurfaceID::weeklyUsage;
    VelmoraHomeWidgetSize m_size = VelmoraHomeWidgetSize::small;
    bool m_isConfigured = true;
    QString m_viewSummary;
    VelmoraDrawingClock* m_clock;
};

} // namespace velmora
