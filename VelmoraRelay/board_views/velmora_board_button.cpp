/*
 * Turns mouse, keyboard, hover and focus events into the button's pressed, hovered and focus
 * state, hands that state to the face for drawing, and emits `clicked` when a press ends as a
 * click. The handlers go through setters that signal only a real change. A press belongs either to
 * the mouse or to Space, as m_keyPress records, and the mouse move, release and ungrab handlers
 * leave a Space press alone.
 */
#include "VelmoraRelay/board_views/velmora_board_button.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

namespace velmora {

VelmoraBoardButton::VelmoraBoardButton(QQuickItem* parent)
    : VelmoraBoardButtonFace(parent)
    , m_hoverEnabled(QGuiApplication::styleHints()->useHoverEffects())
{
    setFont(QGuiApplication::font());
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(m_hoverEnabled);
    setActiveFocusOnTab(true);
}

VelmoraBoardButton::~VelmoraBoardButton() = default;

// `before` is isDown() as read before the caller changed any member. After setExplicitDown(true),
// for example, a press changes m_pressed but isDown() stays true, so downChanged is not emitted.
void VelmoraBoardButton::showDown(bool before)
{
    setDown(isDown());
    if (isDown() != before)
        emit downChanged();
}

void VelmoraBoardButton::setExplicitDown(bool down)
{
    const bool before = isDown();
    m_explicitDown = true;
    m_downSet = down;
    showDown(before);
}

void VelmoraBoardButton::resetDown()
{
    const bool before = isDown();
    m_explicitDown = false;
    showDown(before);
}

void VelmoraBoardButton::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    const bool before = isDown();
    m_pressed = pressed;
    // Ending a press also forgets where it came from, so keyReleaseEvent has to test m_keyPress
    // before calling this.
    if (!pressed)
        m_keyPress = false;
    emit pressedChanged();
    showDown(before);
}

void VelmoraBoardButton::setHoverEnabled(bool enabled)
{
    if (enabled == m_hoverEnabled)
        return;
    m_hoverEnabled = enabled;
    setAcceptHoverEvents(enabled);
    // With hover events off, no leave event would come to clear a hover already shown.
    if (!enabled)
        setHoveredNow(false);
    emit hoverEnabledChanged();
}

void VelmoraBoardButton::setHoveredNow(bool hovered)
{
    if (hovered == m_hoveredNow)
        return;
    m_hoveredNow = hovered;
    setHovered(hovered);
    emit hoveredChanged();
}

void VelmoraBoardButton::setFocusShown(bool shown)
{
    if (shown == m_focusShown)
        return;
    m_focusShown = shown;
    setVisualFocus(shown);
    emit visualFocusChanged();
}

void VelmoraBoardButton::click()
{
    if (isEnabled())
        emit clicked();
}

void VelmoraBoardButton::mousePressEvent(QMouseEvent* event)
{
    // A click takes the keyboard focus without showing it.
    forceActiveFocus(Qt::MouseFocusReason);
    // The mouse takes over a press begun with Space: the mouse release then clicks, and the later
    // Space release finds m_keyPress false and does nothing.
    m_keyPress = false;
    setPressed(true);
    event->accept();
}

void VelmoraBoardButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_keyPress)
        setPressed(contains(event->position()));
    event->accept();
}

void VelmoraBoardButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_keyPress)
        return;
    // Kept because setPressed(false) clears m_pressed. `clicked` follows it, so its handlers
    // already see the button released.
    const bool wasPressed = m_pressed;
    setPressed(false);
    if (wasPressed && contains(event->position()))
        emit clicked();
}

void VelmoraBoardButton::mouseUngrabEvent()
{
    // Losing the grab ends a mouse press without a click; once a release has cleared m_pressed,
    // this changes nothing.
    if (!m_keyPress)
        setPressed(false);
}

void VelmoraBoardButton::hoverEnterEvent(QHoverEvent* event)
{
    setHoveredNow(m_hoverEnabled && contains(event->position()));
    event->ignore();
}

void VelmoraBoardButton::hoverMoveEvent(QHoverEvent* event)
{
    setHoveredNow(m_hoverEnabled && contains(event->position()));
    event->ignore();
}

void VelmoraBoardButton::hoverLeaveEvent(QHoverEvent* event)
{
    setHoveredNow(false);
    event->ignore();
}

void VelmoraBoardButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        event->ignore();
        return;
    }
    event->accept();
    // Repeats from a held Space, and Space during a mouse press, are consumed without starting
    // another press.
    if (event->isAutoRepeat() || m_pressed)
        return;
    setPressed(true);
    m_keyPress = true;
}

void VelmoraBoardButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !m_pressed || !m_keyPress)
        return;
    setPressed(false);
    emit clicked();
}

void VelmoraBoardButton::focusInEvent(QFocusEvent* event)
{
    VelmoraBoardButtonFace::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    setFocusShown(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
}

void VelmoraBoardButton::focusOutEvent(QFocusEvent* event)
{
    VelmoraBoardButtonFace::focusOutEvent(event);
    setFocusShown(false);
    // A press by the keyboard ends without a click when the focus goes elsewhere.
    if (m_keyPress)
        setPressed(false);
}

void VelmoraBoardButton::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Disabling or hiding the button drops a press without a click; m_keyPress is cleared too, so
    // a later Space release is ignored.
    if ((change == ItemEnabledHasChanged && !value.boolValue) || (change == ItemVisibleHasChanged && !value.boolValue)) {
        setPressed(false);
        setHoveredNow(false);
    }
    VelmoraBoardButtonFace::itemChange(change, value);
}

} // namespace velmora

#include "moc_velmora_board_button.cpp"
