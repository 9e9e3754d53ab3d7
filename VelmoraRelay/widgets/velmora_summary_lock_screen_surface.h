#pragma once

// The island's lock-screen summary of a surface variant: the home widget surface of the variant's
// catalog surface at the medium size, connected, inside the lock screen's margins (14 points above
// and below, 16 at the sides). The catalog sits above this library, so the lookup from a variant
// to its surface comes from the host's table of surface views; a variant without a surface that is
// a home widget draws nothing, as does every variant without a table. VelmoraSummaryLockScreenModel is the view model of
// VelmoraSummaryLockScreenSurface.qml.

#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_variant.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class VelmoraSurfaceViews;

namespace velmora_summary_lock_screen {

// 14, 16, 14, 16.
EdgeInsets margins();

} // namespace velmora_summary_lock_screen

class VelmoraSummaryLockScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A VelmoraVariant raw value ("dashboard", "weeklyUsageWidget", ...).
    Q_PROPERTY(QString variant READ variant WRITE setVariant NOTIFY changed)
    // The host's table of surface views (VelmoraWidgetEnvironment.surfaceViews).
    Q_MOC_INCLUDE("VelmoraRelay/widgets/velmora_surface_views.h")
    Q_PROPERTY(VelmoraSurfaceViews* surfaceViews READ surfaceViews WRITE setSurfaceViews NOTIFY changed)

    Q_PROPERTY(bool hasSurface READ hasSurface NOTIFY changed)
    // The VelmoraSurfaceID value of the surface drawn; -1 for none.
    Q_PROPERTY(int surfaceID READ surfaceID NOTIFY changed)
    // The medium size's VelmoraHomeWidgetSize position.
    Q_PROPERTY(int family READ family CONSTANT)
    Q_PROPERTY(velmora::EdgeInsets margins READ margins CONSTANT)

public:
    explicit VelmoraSummaryLockScreenModel(QObject* parent = nullptr);

    QString variant() const { return m_variant; }
    void setVariant(const QString& variant);
    VelmoraSurfaceViews* surfaceViews() const;
    void setSurfaceViews(VelmoraSurfaceViews* views);

    bool hasSurface() const { return m_surface.has_value(); }
    int surfaceID() const;
    int family() const;
    EdgeInsets margins() const { return velmora_summary_lock_screen::margins(); }

signals:
    void changed();

private:
    void readSurface();

    QString m_variant;
    QPointer<VelmoraSurfaceViews> m_views;
    std::optional<VelmoraSurfaceID> m_surface;
};

} // namespace velmora
