#pragma once

// The view model of VelmoraQuotaWindowsView.qml and QuotaOrbitSurface.qml: the rows of a provider's quota
// windows, or its orbit of quota rings with the centre readout and the footer, for the coordinator's
// displayed usage (or a snapshot set from C++) at the clock time and the offered size.

#include "VelmoraRelay/usage_views/codex_usage_drawing_view_model.h"
#include "VelmoraRelay/usage_views/velmora_quota_views.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

namespace velmora {

class VelmoraPublishedState;

class VelmoraQuotaViewModel : public CodexUsageDrawingViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The object whose displayed usage is drawn (the coordinator, or a widget entry), as the
    // installed widget content reader reads it; none: the snapshot set.
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    Q_PROPERTY(int maximumVisible READ maximumVisible WRITE setMaximumVisible NOTIFY inputChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY inputChanged)
    // A home widget size position (0 small ... 3 extra large): sets `maximumVisible` to the rings a
    // widget of that size shows (1, 2, 4, 4).
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputChanged)
    // True: the orbit (falling back to the compact list); false: the list.
    Q_PROPERTY(bool orbit READ orbit WRITE setOrbit NOTIFY inputChanged)

    Q_PROPERTY(bool showsOrbit READ showsOrbit NOTIFY changed)
    // Whether the usage drawn has any quota window (whatever its availability).
    Q_PROPERTY(bool hasQuotaWindows READ hasQuotaWindows NOTIFY changed)
    // The list: "title", "spacing", "hasUsage", "moreText", "showsMore", "updateText", "message".
    Q_PROPERTY(QVariantMap list READ list NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantMap orbitView READ orbitView NOTIFY changed)
    Q_PROPERTY(QVariant rings READ rings NOTIFY changed)
    Q_PROPERTY(double ringsOverhang READ ringsOverhang NOTIFY changed)
    Q_PROPERTY(QStringList footerLines READ footerLines NOTIFY changed)

public:
    explicit VelmoraQuotaViewModel(QObject* parent = nullptr);

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int maximumVisible() const { return m_maximumVisible; }
    void setMaximumVisible(int maximum);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    int family() const { return m_family; }
    void setFamily(int family);
    bool orbit() const { return m_orbit; }
    void setOrbit(bool orbit);

    bool showsOrbit() const { return m_showsOrbit; }
    bool hasQuotaWindows() const { return m_hasQuotaWindows; }
    QVariantMap list() const { return m_list; }
    QVariantList rows() const { return m_rows; }
    QVariantMap orbitView() const { return m_orbitView; }
    QVariant rings() const { return QVariant::fromValue(m_rings); }
    double ringsOverhang() const { return codexRingStackOverhang(m_rings); }
    QStringList footerLines() const { return m_footerLines; }

    // The zone the dates are written in (the system's by default).
    void setTimeZone(const QTimeZone& zone);

protected:
    void recompute() override;

private slots:
    void readRelayModel() { scheduleRefresh(); }

private:
    void publishList(const VelmoraQuotaWindowsContent& content);
    void publishOrbit(const VelmoraQuotaOrbitContent& content, double width, double height);

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    int m_maximumVisible = 12;
    bool m_compact = false;
    int m_family = -1;
    bool m_orbit = false;
    QTimeZone m_timeZone = QTimeZone::systemTimeZone();

    bool m_showsOrbit = false;
    bool m_hasQuotaWindows = false;
    QVariantMap m_list;
    QVariantList m_rows;
    QVariantMap m_orbitView;
    CodexRingStack m_rings;
    QStringList m_footerLines;
};

} // namespace velmora
