/*
 * Works out the button colours for all 16 combinations of enabled, down, hovered and focus ahead
 * of time, so that painting only looks them up. A change to a palette colour rebuilds the whole
 * table and then emits `changed`, on which the faces repaint.
 */
#include "VelmoraRelay/board_views/velmora_board_button_look.h"

#include <algorithm>

namespace velmora {

namespace {

// The bits must match those recompute() unpacks from its loop counter: enabled and hovered give 1
// | 4 = 5, and i = 5 unpacks to the same state.
int index(const VelmoraBoardButtonLook::State& state)
{
    return (state.enabled ? 1 : 0) | (state.down ? 2 : 0) | (state.hovered ? 4 : 0) | (state.visualFocus ? 8 : 0);
}

} // namespace

VelmoraBoardButtonLook::VelmoraBoardButtonLook(QObject* parent)
    : QObject(parent)
{
    recompute();
}

void VelmoraBoardButtonLook::setColour(QColor& member, const QColor& color)
{
    if (member == color)
        return;
    member = color;
    recompute();
    emit changed();
}

void VelmoraBoardButtonLook::setButton(const QColor& color) { setColour(m_button, color); }
void VelmoraBoardButtonLook::setButtonText(const QColor& color) { setColour(m_buttonText, color); }
void VelmoraBoardButtonLook::setWindow(const QColor& color) { setColour(m_window, color); }
void VelmoraBoardButtonLook::setHighlight(const QColor& color) { setColour(m_highlight, color); }
void VelmoraBoardButtonLook::setDisabledButton(const QColor& color) { setColour(m_disabledButton, color); }
void VelmoraBoardButtonLook::setDisabledButtonText(const QColor& color) { setColour(m_disabledButtonText, color); }
void VelmoraBoardButtonLook::setDisabledWindow(const QColor& color) { setColour(m_disabledWindow, color); }

QColor VelmoraBoardButtonLook::faceColour(const QColor& button, bool down, bool hovered)
{
    QColor colour = button;
    const int grey = qGray(colour.rgb());
    // Dark colours are lightened more: a grey of 60 gives 100 + 120 / 6 = 120 percent, while 239
    // gives a negative step that max() raises to 1, so 101 percent.
    colour = colour.lighter(100 + std::max(1, (180 - grey) / 6));
    colour.setHsv(colour.hue(), int(colour.saturation() * 0.75), colour.value());
    if (!hovered)
        colour = colour.darker(104);
    if (down)
        colour = colour.darker(110);
    return colour;
}

QColor VelmoraBoardButtonLook::outlineColour(const QColor& window, const QColor& highlight, bool focused, bool enabled)
{
    QColor outline;
    // Focus shows only on an enabled button; a disabled one takes the window's outline even with
    // `focused` set.
    if (enabled && focused) {
        outline = highlight.darker(125);
        if (outline.value() > 160)
            outline.setHsl(outline.hue(), outline.saturation(), 160);
    } else {
        outline = window.darker(140);
    }
    return enabled ? outline : outline.lighter(115);
}

void VelmoraBoardButtonLook::recompute()
{
    for (int i = 0; i < 16; ++i) {
        const State state{bool(i & 1), bool(i & 2), bool(i & 4), bool(i & 8)};
        const QColor& button = state.enabled ? m_button : m_disabledButton;
        // A disabled button is not hovered, as far as its face goes.
        const bool hovered = state.enabled && state.hovered;
        Colours& colours = m_colours[i];
        colours.gradient = !state.down;
        colours.face = faceColour(button, state.down, hovered);
        // Worked out as if not pressed, so `top` and `bottom` are the same whether down or not; a
        // pressed button is painted with `face` alone.
        const QColor gradientBase = faceColour(button, false, hovered);
        colours.top = gradientBase.lighter(124);
        colours.bottom = gradientBase.lighter(102);
        colours.outline = outlineColour(state.enabled ? m_window : m_disabledWindow, m_highlight, state.visualFocus,
                                        state.enabled);
        colours.innerLine = QColor(255, 255, 255, 30);
        colours.label = state.enabled ? m_buttonText : m_disabledButtonText;
    }
}

// The reference points into the table, so the next palette change overwrites what it shows.
const VelmoraBoardButtonLook::Colours& VelmoraBoardButtonLook::colours(const State& state) const
{
    return m_colours[index(state)];
}

} // namespace velmora

#include "moc_velmora_board_button_look.cpp"
