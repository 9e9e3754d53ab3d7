#pragma once

// The category button of a worktree row drawn as one item: the round marker (an optional filled
// circle, 16 across, with the category's symbol over it) centred in the 28-point button. The
// button's QML keeps the taps, the hover help, the menu and what it says to assistive technology;
// the face only draws. The circle is painted on whole pixels as the board's painted faces are, and
// the symbol is drawn over it from its image, so that both come out as the circle and symbol items
// they stand for did.

#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraTidewardenCategoryFace : public VelmoraWholePixelFace {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor circleColor MEMBER m_circleColor WRITE setCircleColor NOTIFY markerChanged)
    Q_PROPERTY(QString symbol MEMBER m_symbol WRITE setSymbol NOTIFY markerChanged)
    Q_PROPERTY(QColor symbolColor MEMBER m_symbolColor WRITE setSymbolColor NOTIFY markerChanged)
    Q_PROPERTY(double symbolSize MEMBER m_symbolSize WRITE setSymbolSize NOTIFY markerChanged)

public:
    explicit VelmoraTidewardenCategoryFace(QQuickItem* parent = nullptr);
    ~VelmoraTidewardenCategoryFace() override;

    void setCircleColor(const QColor& color);
    void setSymbol(const QString& symbol);
    void setSymbolColor(const QColor& color);
    void setSymbolSize(double size);

    // The symbol's image as the face draws it: drawn at twice its size, as symbol items ask for it;
    // empty for a name without an icon.
    const QImage& symbolImage() const { return m_symbolImage; }

    void paint(QPainter* painter) const override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

    static constexpr double kButtonSize = 28;
    static constexpr double kMarkerSize = 16;

signals:
    void markerChanged();

private:
    void setSymbolImage();
    // The marker's top left corner in the button.
    QPointF markerPlace() const;

    QColor m_circleColor{Qt::transparent};
    QString m_symbol;
    QColor m_symbolColor{Qt::white};
    double m_symbolSize = kMarkerSize;
    // Fetched on the main thread when the symbol changes, drawn by paint().
    QImage m_symbolImage;
};

} // namespace velmora
