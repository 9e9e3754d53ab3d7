#pragma once

// The short trailing figure the island previews show for a surface variant. For the weekly usage
// widget it is the remaining share of the week ("42%", or an em dash without one), spoken as the
// weekly usage presentation's value; every other variant shows the island's compact counter,
// which this library does not draw (`showsFigure` is then false).

#include "VelmoraRelay/model/velmora_content_state.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraPublishedState;

class Clock;
class VelmoraDrawingClock;

class VelmoraSummaryCompactTrailingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The relay model whose displayed state is drawn (the widget content reader); none: the state
    // set from C++.
    Q_MOC_INCLUDE("VelmoraRelay/published_state/velmora_published_state.h")
    Q_PROPERTY(VelmoraPublishedState* publishedState READ publishedState WRITE setPublishedState NOTIFY inputChanged)
    // A VelmoraVariant raw value ("weeklyUsageWidget", ...).
    Q_PROPERTY(QString variant READ variant WRITE setVariant NOTIFY inputChanged)
    Q_PROPERTY(bool showsFigure READ showsFigure NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // The caption-2 size of the figure.
    Q_PROPERTY(double pointSize READ pointSize CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    explicit VelmoraSummaryCompactTrailingModel(QObject* parent = nullptr);

    VelmoraPublishedState* publishedState() const;
    void setPublishedState(VelmoraPublishedState* state);
    QString variant() const { return m_variant; }
    void setVariant(const QString& variant);
    bool showsFigure() const { return m_showsFigure; }
    QString text() const { return m_text; }
    QString accessibleName() const { return m_accessibleName; }
    double pointSize() const { return 11; }
    QColor color() const;
    QString fontFamily() const;

    void setContentState(const std::optional<VelmoraContentState>& state);
    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    Q_INVOKABLE void refresh();

signals:
    void inputChanged();
    void changed();

private slots:
    void scheduleRefresh();

private:
    QPointer<VelmoraPublishedState> m_publishedState;
    QMetaObject::Connection m_relayConnection;
    QString m_variant;
    std::optional<VelmoraContentState> m_state;
    VelmoraDrawingClock* m_clock;
    bool m_refreshQueued = false;
    bool m_showsFigure = false;
    QString m_text;
    QString m_accessibleName;
};

} // namespace velmora
