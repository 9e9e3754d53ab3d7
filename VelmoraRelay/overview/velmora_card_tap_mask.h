#pragma once

// Where a card's own tap (the one that opens its widget settings) takes the pointer: everywhere on
// the card except over a control of the card's content (a button, a mouse area, an item with a tap
// handler). A press on such a control reaches the control, never the card; a press anywhere else,
// a scrolling list of the content included, is the card's. Set as the tap area's containment mask.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace velmora {

class VelmoraCardTapMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item the mask is set on (the card's tap area).
    Q_PROPERTY(QQuickItem* area READ area WRITE setArea NOTIFY areaChanged)
    // The card's content, whose controls keep their presses.
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY contentChanged)

public:
    using QObject::QObject;

    QQuickItem* area() const;
    void setArea(QQuickItem* area);
    QQuickItem* content() const;
    void setContent(QQuickItem* content);

    // `point` in the area's coordinates: inside the area and over no control of the content.
    Q_INVOKABLE bool contains(const QPointF& point) const;

    // The topmost shown control of `root` (or `root` itself) under `point` (in `root`'s
    // coordinates); none when the point is over no control.
    static QQuickItem* controlAt(QQuickItem* root, const QPointF& point);

signals:
    void areaChanged();
    void contentChanged();

private:
    QPointer<QQuickItem> m_area;
    QPointer<QQuickItem> m_content;
};

} // namespace velmora
