#pragma once

// A card's push button as one item: the face that draws the panel and label, and the button's own
// handling of the pointer and keyboard. It takes the keyboard focus on Tab and on a click (showing
// focus only for the keyboard), is pressed by the left mouse button while the pointer stays on it
// and by Space, follows hovering, and says `clicked` when a press ends on it. What it tells
// assistive technology is set where it is declared (VelmoraBoardCardButton.qml).

#include "VelmoraRelay/board_views/velmora_board_button_face.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardButton : public VelmoraBoardButtonFace {
    Q_OBJECT
    QML_ELEMENT
    // Shown pressed: while pressed, unless set explicitly (reset to follow the press again).
    Q_PROPERTY(bool down READ isDown WRITE setExplicitDown RESET resetDown NOTIFY downChanged)
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged)
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool hoverEnabled READ hoverEnabled WRITE setHoverEnabled NOTIFY hoverEnabledChanged)
    Q_PROPERTY(bool visualFocus READ hasVisualFocus NOTIFY visualFocusChanged)

public:
    explicit VelmoraBoardButton(QQuickItem* parent = nullptr);
    ~VelmoraBoardButton() override;

    bool isDown() const { return m_explicitDown ? m_downSet : m_pressed; }
    void setExplicitDown(bool down);
    void resetDown();
    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hoveredNow; }
    bool hoverEnabled() const { return m_hoverEnabled; }
    void setHoverEnabled(bool enabled);
    bool hasVisualFocus() const { return m_focusShown; }

    // Clicks the button as a finished press does (assistive technology's press action).
    Q_INVOKABLE void click();

signals:
    void downChanged();
    void pressedChanged();
    void hoveredChanged();
    void hoverEnabledChanged();
    void visualFocusChanged();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setPressed(bool pressed);
    void setHoveredNow(bool hovered);
    void setFocusShown(bool shown);
    // Shows the state on the face and announces a change of `down`.
    void showDown(bool before);

    bool m_pressed = false;
    bool m_explicitDown = false;
    bool m_downSet = false;
    bool m_hoverEnabled = false;
    bool m_hoveredNow = false;
    bool m_focusShown = false;
    // Pressed by the keyboard (Space) rather than the mouse.
    bool m_keyPress = false;
};

} // namespace velmora
