#pragma once

// The view model of the notch shelf's bar: its size, the outline, the two wings beside the notch
// and what each shows (the beacon ring and counter of the task beacons, the remaining share of the
// usage budget), the scale that fits a 28-point complication into the band, and the spoken label.
// The content follows the relay model's tasks and the selected provider's usage; everything is
// computed again when the relay model changes or an input is set. Used by the shelf's window and
// by the preview in the notch settings.

#include "VelmoraRelay/notch_shelf/notch_shelf_layout.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <array>
#include <memory>

namespace velmora {

class Clock;
class VelmoraPublishedState;

namespace notch_shelf {

// The content state the shelf draws: the tasks with the provider's usage, generated at the later of
// the newest task update and the usage snapshot's own time.
VelmoraContentState shelfContentState(const QList<CodexTaskSnapshot>& tasks, const CodexUsageSnapshot& usage);
// "MacBook notch shelf, left %@, right %@, %@" with the connection status.
QString accessibilityText(NotchShelfComplication left, NotchShelfComplication right, bool isConnected,
                          const VelmoraContentState& state, std::int64_t nowEpochSeconds);
// The complication's scale in a band: min(height / 28, 1).
double complicationScale(double bandHeight);

} // namespace notch_shelf

class NotchShelfViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    // ---- inputs ----
    // The tasks, usage and connection drawn; may be null.
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // Raw values of the complications.
    Q_PROPERTY(QString leftComplication READ leftComplicationRawValue WRITE setLeftComplicationRawValue NOTIFY inputChanged)
    Q_PROPERTY(QString rightComplication READ rightComplicationRawValue WRITE setRightComplicationRawValue NOTIFY inputChanged)
    // The provider whose usage the budget shows (its raw value; Codex for an unknown one).
    Q_PROPERTY(QString selectedProvider READ selectedProvider WRITE setSelectedProvider NOTIFY inputChanged)

    // ---- outputs ----
    Q_PROPERTY(bool hasLayout READ hasLayout NOTIFY changed)
    Q_PROPERTY(double shelfWidth READ shelfWidth NOTIFY changed)
    Q_PROPERTY(double shelfHeight READ shelfHeight NOTIFY changed)
    Q_PROPERTY(double leftWingWidth READ leftWingWidth NOTIFY changed)
    Q_PROPERTY(double notchWidth READ notchWidth NOTIFY changed)
    Q_PROPERTY(double rightWingWidth READ rightWingWidth NOTIFY changed)
    Q_PROPERTY(double wingPadding READ wingPadding CONSTANT)
    Q_PROPERTY(double complicationScale READ complicationScale NOTIFY changed)
    Q_PROPERTY(double complicationHeight READ complicationHeight NOTIFY changed)
    Q_PROPERTY(QString outlinePath READ outlinePath NOTIFY changed)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor foreground READ foreground CONSTANT)
    // One map per wing: "kind" (the complication's raw value), "objectName", "showsBeacons",
    // "showsUsage", "ring" (the beacon ring's dots), "counterText", "counterColor", "glyph" (the
    // compact usage glyph's piece), "usageText", "usageColor", "usagePixelSize", "percentText",
    // "percentColor", and the object names of the parts.
    Q_PROPERTY(QVariantMap leftWing READ leftWing NOTIFY changed)
    Q_PROPERTY(QVariantMap rightWing READ rightWing NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // The shelf's action "Open Aurora Canvas Window", offered as Return, Enter or Space on the
    // focused shelf; its name is the shelf's accessible description. The settings page's preview
    // offers no action (empty, and the bar takes no focus).
    Q_PROPERTY(QString accessibilityAction READ accessibilityAction NOTIFY changed)
    Q_PROPERTY(bool offersAction READ offersAction NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit NotchShelfViewModel(QObject* parent = nullptr);
    ~NotchShelfViewModel() override;

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    QString leftComplicationRawValue() const { return rawValue(m_left); }
    void setLeftComplicationRawValue(const QString& raw);
    QString rightComplicationRawValue() const { return rawValue(m_right); }
    void setRightComplicationRawValue(const QString& raw);
    QString selectedProvider() const { return m_selectedProvider; }
    void setSelectedProvider(const QString& raw);

    // ---- C++ inputs ----
    void setComplications(NotchShelfComplication left, NotchShelfComplication right);
    void setLayout(const std::optional<NotchShelfLayout>& layout);
    void setClock(std::shared_ptr<Clock> clock);
    // Tests: the tasks, usage and connection drawn instead of the published state's.
    struct Source {
        QList<CodexTaskSnapshot> tasks;
        CodexUsageSnapshot usage;
        bool isConnected = false;
    };
    void setSource(const std::optional<Source>& source);

    bool hasLayout() const { return m_layout.has_value(); }
    double shelfWidth() const { return m_layout ? m_layout->frame.width() : 0; }
    double shelfHeight() const { return m_layout ? m_layout->frame.height() : 0; }
    double leftWingWidth() const { return m_layout ? m_layout->leftWingWidth : 0; }
    double notchWidth() const { return m_layout ? m_layout->notchWidth : 0; }
    double rightWingWidth() const { return m_layout ? m_layout->rightWingWidth : 0; }
    double wingPadding() const { return 16; }
    double complicationScale() const { return notch_shelf::complicationScale(shelfHeight()); }
    double complicationHeight() const { return complicationScale() * 28; }
    QString outlinePath() const { return m_outlinePath; }
    QColor background() const { return QColor(Qt::black); }
    QColor foreground() const { return QColor(Qt::white); }
    QVariantMap leftWing() const { return m_leftWing; }
    QVariantMap rightWing() const { return m_rightWing; }
    QString accessibleName() const { return m_accessibleName; }
    QString accessibilityAction() const;
    bool offersAction() const { return m_offersAction; }
    void setOffersAction(bool offers);
    QString fontFamily() const;

    // The state drawn at the last refresh.
    const VelmoraContentState& contentState() const { return m_state; }

    Q_INVOKABLE void refresh();
    // A key on the focused shelf: Return, Enter or Space (without modifiers) runs the shelf's
    // action (actionRequested) and is taken; every other key is left to others.
    Q_INVOKABLE bool actionKeyPressed(int key, int modifiers);

signals:
    void inputChanged();
    void changed();
    // The shelf's action ran from the keyboard: the aurora canvas window is to open.
    void actionRequested();

private:
    QVariantMap wingMap(NotchShelfComplication complication, const QString& side, std::int64_t now) const;

    QPointer<VelmoraPublishedState> m_publishedState;
    // Its connections, tasks and usage.
    std::array<QMetaObject::Connection, 3> m_stateConnections;
    NotchShelfComplication m_left = NotchShelfComplication::usageBudget;
    NotchShelfComplication m_right = NotchShelfComplication::taskBeacons;
    QString m_selectedProvider = QStringLiteral("codex");
    std::optional<NotchShelfLayout> m_layout;
    std::shared_ptr<Clock> m_clock;
    std::optional<Source> m_source;

    VelmoraContentState m_state;
    QString m_outlinePath;
    QVariantMap m_leftWing;
    QVariantMap m_rightWing;
    QString m_accessibleName;
    bool m_offersAction = true;
};

} // namespace velmora
