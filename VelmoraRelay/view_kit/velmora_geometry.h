#pragma once

// Makes the geometry values of the view kit's QML types in QML: `VelmoraGeometry.roundedRectangle(14)`,
// `VelmoraGeometry.edgeInsets(8, 12, 8, 12)`.

#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VelmoraGeometry(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE velmora::VelmoraShape rectangle() const { return VelmoraShape::rectangle(); }
    Q_INVOKABLE velmora::VelmoraShape roundedRectangle(qreal cornerRadius) const
    {
        return VelmoraShape::roundedRectangle(cornerRadius);
    }
    Q_INVOKABLE velmora::VelmoraShape capsule() const { return VelmoraShape::capsule(); }
    Q_INVOKABLE velmora::VelmoraShape ellipse() const { return VelmoraShape::ellipse(); }

    Q_INVOKABLE velmora::EdgeInsets edgeInsets(qreal top, qreal leading, qreal bottom, qreal trailing) const
    {
        return EdgeInsets(top, leading, bottom, trailing);
    }
    Q_INVOKABLE velmora::EdgeInsets uniformEdgeInsets(qreal inset) const { return EdgeInsets::uniform(inset); }
};

} // namespace velmora
