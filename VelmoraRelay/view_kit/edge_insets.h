#pragma once

// Insets of the four edges of a rectangle, in points; leading and trailing follow the layout
// direction (left and right for left-to-right text).

#include <QMarginsF>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class EdgeInsets {
    Q_GADGET
    QML_VALUE_TYPE(edgeInsets)
    Q_PROPERTY(qreal top READ top WRITE setTop)
    Q_PROPERTY(qreal leading READ leading WRITE setLeading)
    Q_PROPERTY(qreal bottom READ bottom WRITE setBottom)
    Q_PROPERTY(qreal trailing READ trailing WRITE setTrailing)

public:
    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(qreal top, qreal leading, qreal bottom, qreal trailing)
        : m_top(top), m_leading(leading), m_bottom(bottom), m_trailing(trailing)
    {
    }
    // The same inset on every edge.
    static constexpr EdgeInsets uniform(qreal inset) { return EdgeInsets(inset, inset, inset, inset); }

    constexpr qreal top() const { return m_top; }
    constexpr qreal leading() const { return m_leading; }
    constexpr qreal bottom() const { return m_bottom; }
    constexpr qreal trailing() const { return m_trailing; }
    void setTop(qreal value) { m_top = value; }
    void setLeading(qreal value) { m_leading = value; }
    void setBottom(qreal value) { m_bottom = value; }
    void setTrailing(qreal value) { m_trailing = value; }

    // Left and right in the layout direction.
    QMarginsF margins(Qt::LayoutDirection direction = Qt::LeftToRight) const;

    bool operator==(const EdgeInsets&) const = default;

private:
    qreal m_top = 0;
    qreal m_leading = 0;
    qreal m_bottom = 0;
    qreal m_trailing = 0;
};

} // namespace velmora
