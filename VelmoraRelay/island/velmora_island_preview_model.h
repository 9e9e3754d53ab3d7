#pragma once

// The view model of the island previews of one surface: the compact island (full width and width
// limited), the minimal island, the expanded island and the lock-screen Live Activity, drawn from
// the relay model's displayed content state (or one set from C++) and the island preferences (the
// state's, or ones set from C++). Every text, colour, size and position the QML binds to is
// computed here, as one map per preview; everything is computed again at each entry of the
// activity timeline (which runs only while `timelineActive`) and whenever an input changes.

#include "VelmoraRelay/island/velmora_island_pieces.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_surface_id.h"

#include <QColor>
#include <QObject>
#include <QPointer>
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
class VelmoraActivityTimelineDriver;
class VelmoraSummaryCompactTrailingModel;

namespace velmora_island {

// The QML view of a surface's island previews: every catalog surface with a legacy variant that
// the Dynamic Island or the Lock Screen Live Activity can show; empty for any other surface. Its
// root takes `relayModel`, `surfaceID`, `family` and `placement` ("dynamicIsland", "lockScreen" or
// empty for both) and sizes itself to its parent.
QUrl viewURL(VelmoraSurfaceID surface);

// The width of a one-line text in the UI font at a pixel size and weight (QFont::Weight).
using TextMeasurer = std::function<double(const QString& text, double pixelSize, int weight)>;

} // namespace velmora_island

class VelmoraIslandPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // A VelmoraSurfaceID value.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputChanged)
    // "dynamicIsland", "lockScreen", or empty for both.
    Q_PROPERTY(QString placement READ placement WRITE setPlacement NOTIFY inputChanged)
    // The capsule width of the width-limited compact island.
    Q_PROPERTY(double limitedWidth READ limitedWidth WRITE setLimitedWidth NOTIFY inputChanged)
    // While false (a hidden window) the timeline does not run and the rings do not pulse.
    Q_PROPERTY(bool timelineActive READ timelineActive WRITE setTimelineActive NOTIFY inputChanged)
    // The switch of the beacon pulse.
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY inputChanged)
    // The measured heights of the embedded surfaces (their implicit heights), for the frames that
    // grow with their content.
    Q_PROPERTY(double expandedContentHeight READ expandedContentHeight WRITE setExpandedContentHeight NOTIFY inputChanged)
    Q_PROPERTY(double lockScreenContentHeight READ lockScreenContentHeight WRITE setLockScreenContentHeight NOTIFY inputChanged)

    // ---- outputs ----
    Q_PROPERTY(bool hasView READ hasView NOTIFY changed)
    Q_PROPERTY(bool showsDynamicIsland READ showsDynamicIsland NOTIFY changed)
    Q_PROPERTY(bool showsLockScreen READ showsLockScreen NOTIFY changed)
    Q_PROPERTY(QString variant READ variantName NOTIFY changed)
    Q_PROPERTY(QVariantMap compact READ compact NOTIFY changed)
    Q_PROPERTY(QVariantMap limitedCompact READ limitedCompact NOTIFY changed)
    Q_PROPERTY(QVariantMap minimal READ minimal NOTIFY changed)
    Q_PROPERTY(QVariantMap expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QVariantMap lockScreen READ lockScreen NOTIFY changed)
    // Changes with the content state's generation time: the rings pulse once on each change.
    Q_PROPERTY(qint64 pulseKey READ pulseKey NOTIFY changed)
    Q_PROPERTY(bool pulses READ pulses NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // The spacings the preview column uses between its previews.
    Q_PROPERTY(double previewSpacing READ previewSpacing CONSTANT)
    // The presentations' titles in the application language (the surfaces page heads the previews
    // with them), their colour, and the gap under them.
    Q_PROPERTY(QString compactTitle READ compactTitle NOTIFY changed)
    Q_PROPERTY(QString minimalTitle READ minimalTitle NOTIFY changed)
    Q_PROPERTY(QString expandedTitle READ expandedTitle NOTIFY changed)
    Q_PROPERTY(QColor titleColor READ titleColor CONSTANT)
    Q_PROPERTY(double titleSpacing READ titleSpacing CONSTANT)

public:
    explicit VelmoraIslandPreviewModel(QObject* parent = nullptr);
    ~VelmoraIslandPreviewModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    QString placement() const { return m_placement; }
    void setPlacement(const QString& placement);
    double limitedWidth() const { return m_limitedWidth; }
    void setLimitedWidth(double width);
    bool timelineActive() const { return m_timelineActive; }
    void setTimelineActive(bool active);
    bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool enabled);
    double expandedContentHeight() const { return m_expandedContentHeight; }
    void setExpandedContentHeight(double height);
    double lockScreenContentHeight() const { return m_lockScreenContentHeight; }
    void setLockScreenContentHeight(double height);

    bool hasView() const { return m_variant.has_value(); }
    bool showsDynamicIsland() const { return m_showsDynamicIsland; }
    bool showsLockScreen() const { return m_showsLockScreen; }
    QString variantName() const;
    QVariantMap compact() const { return m_compact; }
    QVariantMap limitedCompact() const { return m_limitedCompact; }
    QVariantMap minimal() const { return m_minimal; }
    QVariantMap expanded() const { return m_expanded; }
    QVariantMap lockScreen() const { return m_lockScreen; }
    qint64 pulseKey() const { return m_pulseKey; }
    bool pulses() const { return m_animationsEnabled && m_timelineActive; }
    QString fontFamily() const;
    double previewSpacing() const { return 18; }
    QString compactTitle() const;
    QString minimalTitle() const;
    QString expandedTitle() const;
    QColor titleColor() const;
    double titleSpacing() const { return 6; }

    // ---- C++ inputs (tests, the settings page) ----
    void setContentState(const std::optional<VelmoraContentState>& state);
    // A variant to preview instead of the surface's (the island settings preview every variant,
    // the reset widgets' task summary included); both the island and the lock screen are shown.
    void setVariant(const std::optional<VelmoraVariant>& variant);
    // The preferences drawn; without them the state's, else the standard ones.
    void setPreferences(const std::optional<VelmoraIslandPreferences>& preferences);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    void setTextMeasurer(velmora_island::TextMeasurer measurer);
    VelmoraActivityTimelineDriver& timeline() const { return *m_timeline; }

    Q_INVOKABLE void refresh();

signals:
    void inputChanged();
    void changed();

private slots:
    void readRelayModel();
    void scheduleRefresh();

private:
    struct Context;
    QVariantMap pieceMap(const VelmoraIslandPiece& piece, const Context& context) const;
    QVariantMap compactMap(const Context& context, bool limited) const;
    QVariantMap constrainedMap(const Context& context, VelmoraConstrainedPresentation presentation,
                               double offeredWidth, double height) const;
    QVariantMap expandedMap(const Context& context) const;
    QVariantMap lockScreenMap(const Context& context) const;
    QVariantMap surfaceMap(VelmoraIslandSurfaceContent content, const Context& context, bool lockScreen) const;
    double measure(const QString& text, double pixelSize, int weight) const;

    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    int m_surfaceID = -1;
    QString m_placement;
    double m_limitedWidth = 84;
    bool m_timelineActive = true;
    bool m_animationsEnabled = true;
    double m_expandedContentHeight = 0;
    double m_lockScreenContentHeight = 0;
    std::optional<VelmoraContentState> m_state;
    std::optional<VelmoraContentState> m_relayState;
    // The state whose roster the timeline's schedule was made from.
    std::optional<VelmoraContentState> m_scheduledState;
    std::optional<VelmoraIslandPreferences> m_preferences;
    std::optional<VelmoraVariant> m_variantOverride;
    VelmoraDrawingClock* m_clock = nullptr;
    velmora_island::TextMeasurer m_measurer;
    VelmoraActivityTimelineDriver* m_timeline = nullptr;
    VelmoraSummaryCompactTrailingModel* m_summaryTrailing = nullptr;
    bool m_refreshQueued = false;

    std::optional<VelmoraVariant> m_variant;
    bool m_showsDynamicIsland = false;
    bool m_showsLockScreen = false;
    QVariantMap m_compact;
    QVariantMap m_limitedCompact;
    QVariantMap m_minimal;
    QVariantMap m_expanded;
    QVariantMap m_lockScreen;
    qint64 m_pulseKey = 0;
};

} // namespace velmora
