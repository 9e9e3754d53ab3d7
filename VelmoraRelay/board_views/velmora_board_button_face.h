#pragma once

// A push button's look drawn as one item, the background of a button template: the panel with its
// gradient, the inner contrast line and the outline of the button's state, and the label centred
// on it, as the Fusion style's button draws them with its panel, inner line and label items. The
// colours come from the page's button look; the button keeps focus, press, hover and what it says
// to assistive technology.

#include "VelmoraRelay/board_views/velmora_board_button_look.h"
#include "VelmoraRelay/board_views/velmora_whole_pixel_face.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class VelmoraBoardButtonFace : public VelmoraWholePixelFace {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::VelmoraBoardButtonLook* look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(QString text MEMBER m_text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font MEMBER m_font WRITE setFont NOTIFY textChanged)
    Q_PROPERTY(bool down MEMBER m_down WRITE setDown NOTIFY stateChanged)
    Q_PROPERTY(bool hovered MEMBER m_hovered WRITE setHovered NOTIFY stateChanged)
    Q_PROPERTY(bool visualFocus MEMBER m_visualFocus WRITE setVisualFocus NOTIFY stateChanged)

public:
    explicit VelmoraBoardButtonFace(QQuickItem* parent = nullptr);
    ~VelmoraBoardButtonFace() override;

    VelmoraBoardButtonLook* look() const;
    void setLook(VelmoraBoardButtonLook* look);
    void setText(const QString& text);
    void setFont(const QFont& font);
    void setDown(bool down);
    void setHovered(bool hovered);
    void setVisualFocus(bool focus);

    void paint(QPainter* painter) const override;

    // The panel's least size, and the room kept around the label.
    static constexpr double kMinimumWidth = 80;
    static constexpr double kMinimumHeight = 24;
    static constexpr double kPadding = 4;

signals:
    void lookChanged();
    void textChanged();
    void stateChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setFlag(bool& member, bool value);
    void setLabel();
    QPointF labelPlace(const QPointF& inside) const;

    struct Label;

    QPointer<VelmoraBoardButtonLook> m_look;
    QMetaObject::Connection m_lookChanges;
    QString m_text;
    QFont m_font;
    bool m_down = false;
    bool m_hovered = false;
    bool m_visualFocus = false;
    // Laid out on the main thread when the text or font changes, drawn by paint().
    std::unique_ptr<Label> m_label;
};

} // namespace velmora
