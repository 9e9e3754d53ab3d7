#pragma once

// The shelf's black outline as one painted item. Its hit test follows the outline, so that a
// MouseArea using it as its containment mask takes only taps inside the shelf.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class NotchShelfOutlineItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)

public:
    explicit NotchShelfOutlineItem(QQuickItem* parent = nullptr);

    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);

    void paint(QPainter* painter) override;
    bool contains(const QPointF& point) const override;

signals:
    void fillColorChanged();

private:
    QColor m_fillColor = Qt::black;
};

} // namespace velmora
