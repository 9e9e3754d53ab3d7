#pragma once

// The application's one switch: a rounded track with a round knob, the blue accent track when on
// and a grey one when off, so that an off switch never looks like an on one on the dark pages.
// Every page draws its switches with it (VelmoraSwitch in QML).

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace velmora {

struct VelmoraSwitchGeometry {
    QRectF track;
    QRectF knob;
};

// The track fills the size; the knob is inset by 2 points and travels from the left (position 0,
// off) to the right (position 1, on).
VelmoraSwitchGeometry switchGeometry(const QSizeF& size, double position);

class VelmoraSwitchIndicator : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY appearanceChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY appearanceChanged)
    // The knob's place (the switch's visual position), 0 to 1.
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY appearanceChanged)
    // Where a label beside the indicator starts.
    Q_PROPERTY(double labelOffset READ labelOffset NOTIFY labelOffsetChanged)
    // The colour of a label beside the switch, for its state.
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY appearanceChanged)

public:
    explicit VelmoraSwitchIndicator(QQuickItem* parent = nullptr);

    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool active() const { return m_active; }
    void setActive(bool active);
    double position() const { return m_position; }
    void setPosition(double position);
    double labelOffset() const { return width() + 6; }
    QColor labelColor() const { return labelColor(m_active); }

    // The colours: the on track is the accent blue, the off track a grey the white knob stands out
    // on; a disabled switch shows both at half strength with a grey knob.
    static QColor trackColor(bool checked, bool enabled);
    static QColor knobColor(bool enabled);
    static QColor borderColor(bool checked);
    static QColor labelColor(bool enabled);

    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();
    void labelOffsetChanged();

private:
    bool m_checked = false;
    bool m_active = true;
    double m_position = 0;
};

} // namespace velmora
