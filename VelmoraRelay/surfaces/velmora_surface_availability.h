#pragma once

// How a surface that can only show Codex data is drawn while another provider is selected: dimmed,
// desaturated, inert, with a "Codex only" badge and a hint for assistive technologies.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QObject>
#include <QSGRendererInterface>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct VelmoraSurfaceAvailabilityTreatment {
    // The unavailable form; false means the content is shown unchanged.
    bool unavailable = false;
    double contentOpacity = 1.0;
    double contentSaturation = 1.0;
    // Whether the content takes clicks and taps.
    bool interactive = true;
    // Empty in the plain form.
    QString accessibilityHint;

    bool operator==(const VelmoraSurfaceAvailabilityTreatment&) const = default;
};

// The badge's text, shown as written in every language.
inline constexpr char kCodexOnlyBadgeText[] = "Codex only";

// Plain for per-provider and aggregate surfaces, with Codex selected, or when the surface draws its
// own unavailable state; otherwise dimmed to 0.32, desaturated to 0.2 and inert, with the hint
// "%@. Select Codex to see this surface." filled with "Codex only" in the chosen language.
VelmoraSurfaceAvailabilityTreatment surfaceAvailability(VelmoraSurfaceProviderScope scope, AgentProvider provider,
                                                        bool presentsUnavailabilityInline);

// The treatment for QML. Inputs are raw values ("codexOnly", "claude"); an unknown raw value counts
// as the plain form. `graphicsApi` is the window's scene graph (`GraphicsInfo.api`): `desaturates`
// is false on the software scene graph, which draws no shaders, and the content is then only dimmed.
class VelmoraSurfaceAvailabilityModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY changed)
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(bool presentsUnavailabilityInline READ presentsUnavailabilityInline WRITE
                   setPresentsUnavailabilityInline NOTIFY changed)
    Q_PROPERTY(int graphicsApi READ graphicsApi WRITE setGraphicsApi NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY changed)
    Q_PROPERTY(double contentSaturation READ contentSaturation NOTIFY changed)
    Q_PROPERTY(bool desaturates READ desaturates NOTIFY changed)
    Q_PROPERTY(bool interactive READ interactive NOTIFY changed)
    Q_PROPERTY(bool badgeVisible READ unavailable NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText CONSTANT)
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint NOTIFY changed)
    // The badge: caption-sized semibold text in the secondary foreground on a capsule of black at
    // 0.35, padded 7 by 3 points and kept 8 points inside the top-trailing corner.
    Q_PROPERTY(double badgePointSize READ badgePointSize CONSTANT)
    Q_PROPERTY(QColor badgeTextColor READ badgeTextColor CONSTANT)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
    Q_PROPERTY(double badgeHorizontalPadding READ badgeHorizontalPadding CONSTANT)
    Q_PROPERTY(double badgeVerticalPadding READ badgeVerticalPadding CONSTANT)
    Q_PROPERTY(double badgeInset READ badgeInset CONSTANT)
    // The capsule's size around the measured text, and its corner radius (half its height).
    Q_PROPERTY(QSizeF badgeSize READ badgeSize CONSTANT)
    Q_PROPERTY(double badgeRadius READ badgeRadius CONSTANT)
    Q_PROPERTY(QFont badgeFont READ badgeFont CONSTANT)

public:
    explicit VelmoraSurfaceAvailabilityModel(QObject* parent = nullptr);

    QString scope() const { return m_scope; }
    void setScope(const QString& scope);
    QString provider() const { return m_provider; }
    void setProvider(const QString& provider);
    bool presentsUnavailabilityInline() const { return m_inline; }
    void setPresentsUnavailabilityInline(bool presentsInline);

    int graphicsApi() const { return m_graphicsApi; }
    void setGraphicsApi(int api);

    bool unavailable() const { return m_treatment.unavailable; }
    double contentOpacity() const { return m_treatment.contentOpacity; }
    double contentSaturation() const { return m_treatment.contentSaturation; }
    bool desaturates() const;
    bool interactive() const { return m_treatment.interactive; }
    QString badgeText() const { return QString::fromLatin1(kCodexOnlyBadgeText); }
    QString accessibilityHint() const { return m_treatment.accessibilityHint; }
    double badgePointSize() const { return 11; }
    QColor badgeTextColor() const;
    QColor badgeFill() const;
    double badgeHorizontalPadding() const { return 7; }
    double badgeVerticalPadding() const { return 3; }
    double badgeInset() const { return 8; }
    QSizeF badgeSize() const;
    double badgeRadius() const { return badgeSize().height() / 2; }
    // The badge's font: the application font at the badge's size, semibold.
    QFont badgeFont() const;

signals:
    void changed();

private:
    void update();

    QString m_scope = QStringLiteral("aggregate");
    QString m_provider = QStringLiteral("codex");
    bool m_inline = false;
    int m_graphicsApi = QSGRendererInterface::Unknown;
    VelmoraSurfaceAvailabilityTreatment m_treatment;
};

} // namespace velmora
