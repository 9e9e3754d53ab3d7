#pragma once

// The view models of the reset surfaces. Each takes what its host gives the surface's root item
// (the published state, `surfaceID`, `family`) and the size it is drawn at, reads the usage, the
// provider switches and the stored reset state of the published state, and the provider its
// displayed state shows (the widgets' rule: the one its usage comes from), and computes everything
// the QML draws into one map, `card`, recomputed whenever an input, one of those parts or the time
// changes. Built from QML, it computes once its inputs are all set, not once for each of them.
// Tests and previews give their inputs directly (setInputs) and drive time through an injected
// clock.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"
#include "VelmoraRelay/view_kit/velmora_qml_build_phase.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QTimeZone>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>

#include <optional>

namespace velmora {

class Clock;
class VelmoraDrawingClock;
class VelmoraPublishedState;

struct ResetSurfaceInputs {
    std::optional<CodexUsageSnapshot> usage;
    std::optional<CodexResetCreditsSnapshot> credits;
    std::optional<CodexResetSignalSnapshot> signal;
    AgentProvider provider = AgentProvider::codex;
};

class VelmoraResetSurfaceModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputsChanged)
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY inputsChanged)
    Q_PROPERTY(int family READ family WRITE setFamily NOTIFY inputsChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY inputsChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY inputsChanged)
    // The width and the height in one: a host resized in both directions at once (a card laid out
    // again, a window resized) has the card laid out once, at its new size, rather than first at
    // the new width with the old height and then again.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap card READ card NOTIFY cardChanged)
    // Draws the surface's built-in sample data (the catalog preview) instead of the relay's state.
    Q_PROPERTY(bool sample READ sample WRITE setSample NOTIFY inputsChanged)

public:
    explicit VelmoraResetSurfaceModel(QObject* parent = nullptr);
    ~VelmoraResetSurfaceModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    int surfaceID() const { return m_surfaceID; }
    void setSurfaceID(int id);
    int family() const { return static_cast<int>(m_family); }
    void setFamily(int family);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal height() const { return m_height; }
    void setHeight(qreal height);
    QSizeF size() const { return {m_width, m_height}; }
    void setSize(const QSizeF& size);
    bool sample() const { return m_sample; }
    void setSample(bool sample);
    // Computed when read after an input changed, so that bindings never see an empty map. A
    // surface QML builds lays its card out once it has an area: read while it is being built
    // without one, it holds a stand-in card of its kind, laid out once for all the surfaces of the
    // kind and never drawn.
    const QVariantMap& card() const;
    // How many times a card has been laid out for this surface, the stand-in included (what
    // building and resizing a surface costs).
    int computations() const { return m_computations; }

    // Fixed inputs in place of the published state's (tests, previews).
    void setInputs(const ResetSurfaceInputs& inputs);
    void setClock(const Clock& clock);
    void setTimeZone(const QTimeZone& timeZone);
    void setTextMeasure(ResetTextMeasure measure);

    // Recomputes for the clock's current time; the QML calls it once a minute while shown. Inside a
    // preview the clock stands still between the host's own ticks, and nothing changes.
    Q_INVOKABLE void tick();

    // While the QML engine sets the inputs one by one, the card waits: it is laid out at the end,
    // or when the surface first has an area (on the next turn at the latest).
    void classBegin() override;
    void componentComplete() override;

signals:
    void inputsChanged();
    void cardChanged();

protected:
    struct Context {
        const ResetSurfaceInputs& inputs;
        double now;
        VelmoraHomeWidgetSize size;
        QSizeF area;
        QLocale locale;
        QTimeZone timeZone;
        const ResetTextMeasure& measure;
    };
    virtual QVariantMap compute(const Context& context) const = 0;
    // The sample data at `now` (whole epoch seconds): by default the sample usage and the catalog
    // preview's reset signal and credits.
    virtual ResetSurfaceInputs sampleInputs(std::int64_t now) const;
    void recompute();

private:
    // With the text measure given, else the model's.
    QVariantMap computeNow(const ResetTextMeasure* measure = nullptr) const;
    bool hasArea() const { return m_width > 0 && m_height > 0; }
    // Lays the card out and announces it if it changed.
    void layOut();
    // A surface without an area lays its card out on the next turn if it still has none by then.
    void layOutOnNextTurn();
    ResetSurfaceInputs relayInputs() const;
    // The displayed state changed: drawn again only when it shows another provider.
    void onDisplayedStateChanged();

    QPointer<VelmoraPublishedState> m_publishedState;
    // The usage, the provider switches, the reset data and the displayed state.
    std::array<QMetaObject::Connection, 4> m_stateConnections;
    AgentProvider m_shownProvider = AgentProvider::codex;
    std::optional<ResetSurfaceInputs> m_fixedInputs;
    int m_surfaceID = 0;
    VelmoraHomeWidgetSize m_family = VelmoraHomeWidgetSize::large;
    qreal m_width = 0;
    qreal m_height = 0;
    bool m_sample = false;
    VelmoraDrawingClock* m_clock;
    QTimeZone m_timeZone;
    ResetTextMeasure m_measure;
    mutable QVariantMap m_card;
    // An input changed since the card was laid out (or it never was).
    mutable bool m_stale = true;
    mutable int m_computations = 0;
    VelmoraQmlBuildPhase m_build;
};

// The race-to-reset card.
class VelmoraRaceToResetModel : public VelmoraResetSurfaceModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor expiryColor READ expiryColor WRITE setExpiryColor NOTIFY inputsChanged)

public:
    explicit VelmoraRaceToResetModel(QObject* parent = nullptr);
    QColor expiryColor() const { return m_expiryColor; }
    void setExpiryColor(const QColor& color);

protected:
    QVariantMap compute(const Context& context) const override;
    ResetSurfaceInputs sampleInputs(std::int64_t now) const override;

private:
    QColor m_expiryColor;
};

// The pacing guidance panel.
class VelmoraResetGuidanceModel : public VelmoraResetSurfaceModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using VelmoraResetSurfaceModel::VelmoraResetSurfaceModel;

protected:
    QVariantMap compute(const Context& context) const override;
};

// The reset credit expiry schedule.
class VelmoraResetCreditScheduleModel : public VelmoraResetSurfaceModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsAll READ showsAll WRITE setShowsAll NOTIFY inputsChanged)
    Q_PROPERTY(bool isPreview READ isPreview WRITE setIsPreview NOTIFY inputsChanged)

public:
    using VelmoraResetSurfaceModel::VelmoraResetSurfaceModel;
    bool showsAll() const { return m_showsAll; }
    void setShowsAll(bool showsAll);
    bool isPreview() const { return m_isPreview; }
    void setIsPreview(bool preview);

protected:
    QVariantMap compute(const Context& context) const override;
    ResetSurfaceInputs sampleInputs(std::int64_t now) const override;

private:
    bool m_showsAll = false;
    bool m_isPreview = false;
};

// Paints a `ResetDrawing` held in a QVariant (the view models' "drawing" entries). One texture node
// whatever the drawing holds; it repaints only when it is given a new drawing or a new size.
class VelmoraResetDrawingItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ResetDrawingItem)
    Q_PROPERTY(QVariant drawing READ drawing WRITE setDrawing NOTIFY drawingChanged)

public:
    explicit VelmoraResetDrawingItem(QQuickItem* parent = nullptr);
    QVariant drawing() const { return m_drawing; }
    void setDrawing(const QVariant& drawing);
    void paint(QPainter* painter) override;
    // How many times the item has been painted.
    int paintCount() const { return m_paintCount; }

signals:
    void drawingChanged();

protected:
    // On the software scene graph the picture is drawn into the window in bands.
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QVariant m_drawing;
    int m_paintCount = 0;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::ResetDrawing)
