#pragma once

// The canonical summary: one widget view for the eight surfaces that each have a dedicated summary
// view (weekly usage, chat recency, the four reset surfaces, the work value and the reset
// guidance). It draws the surface's own view, this library's where it has one and otherwise the
// one of the libraries above (from the host's table of surface views), and speaks that view's
// summary. VelmoraCanonicalWidgetSummaryModel is the view model of VelmoraCanonicalWidgetSummary.qml.

#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraSurfaceViews;

namespace velmora_canonical_widget_summary {

// Whether the surface is one of the eight the canonical summary draws.
bool drawsSurface(VelmoraSurfaceID surface);
// The dedicated view the summary holds for the surface; empty for any other surface and for one
// whose view is not built (nor in the table) yet.
QUrl contentViewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views);
// The summary's own QML file when it has a dedicated view to hold for the surface; else empty.
QUrl viewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views);

} // namespace velmora_canonical_widget_summary

class VelmoraCanonicalWidgetSummaryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY changed)
    // The host's table of surface views (VelmoraWidgetEnvironment.surfaceViews).
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViews WRITE setSurfaceViews NOTIFY changed)
    // The spoken summary of the dedicated view drawn (its Accessible.name).
    Q_PROPERTY(QString contentSummary READ contentSummary WRITE setContentSummary NOTIFY changed)

    // Changes only when another view is to be drawn.
    Q_PROPERTY(QUrl contentURL READ contentURL NOTIFY contentURLChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY contentURLChanged)
    Q_PROPERTY(QString accessibleName READ contentSummary NOTIFY changed)

public:
    explicit VelmoraCanonicalWidgetSummaryModel(QObject* parent = nullptr);

    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    VelmoraSurfaceViews* surfaceViews() const;
    void setSurfaceViews(VelmoraSurfaceViews* views);
    QString contentSummary() const { return m_contentSummary; }
    void setContentSummary(const QString& summary);

    QUrl contentURL() const { return m_contentURL; }
    bool hasContent() const { return !m_contentURL.isEmpty(); }

signals:
    void changed();
    void contentURLChanged();

private:
    void readContentURL();

    int m_surfaceID = -1;
    QPointer<VelmoraSurfaceViews> m_views;
    QString m_contentSummary;
    QUrl m_contentURL;
};

} // namespace velmora
