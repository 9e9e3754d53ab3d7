#pragma once

// A filter chip drawn as one item: the capsule with its outline, the provider's dot when the chip
// has one, and the title beside it, centred on the capsule. The chip's row of the page model
// (title, fill, stroke, dot) is handed over whole. Drawn on whole pixels as every painted face of
// the board is.

#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class VelmoraBoardProviderChipFace : public VelmoraWholePixelFace {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant chip READ chip WRITE setChip NOTIFY chipChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor WRITE setTextColor NOTIFY chipChanged)

public:
    explicit VelmoraBoardProviderChipFace(QQuickItem* parent = nullptr);
    ~VelmoraBoardProviderChipFace() override;

    QVariant chip() const;
    void setChip(const QVariant& chip);
    void setTextColor(const QColor& color);

    void paint(QPainter* painter) const override;

    static constexpr double kHeight = 30;

signals:
    void chipChanged();

private:
    struct Title;

    QVariantMap m_chip;
    QColor m_fill;
    QColor m_stroke;
    bool m_showsDot = false;
    QColor m_dotColor;
    QColor m_textColor;
    // Laid out on the main thread when the title changes, drawn by paint().
    std::unique_ptr<Title> m_title;
};

} // namespace velmora
