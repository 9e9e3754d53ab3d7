/*
 * Works out the main window's state-dependent colours and writes the fixed ones into a window's
 * palette. The plain colours come from the header's getters, the switch colours from
 * VelmoraSwitchIndicator. The object holds no colour state, so each instance gives the same
 * answers and applyControlPalette() can use a temporary one. Message colours can be asked for by
 * enum value or by text, and the text form is matched through rawValue().
 */
#include "VelmoraRelay/app/window/velmora_main_window_style.h"

#include "VelmoraRelay/view_kit/velmora_switch_indicator.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace velmora {


// These strings are the keys messageColorFor() compares with, so changing one also changes what
// its callers must pass.
QString rawValue(VelmoraMessageKind kind)
{
    switch (kind) {
    case VelmoraMessageKind::progress:
        return QStringLiteral("progress");
    case VelmoraMessageKind::success:
        return QStringLiteral("success");
    case VelmoraMessageKind::warning:
        return QStringLiteral("warning");
    case VelmoraMessageKind::error:
        return QStringLiteral("error");
    }
    return {};
}


void VelmoraMainWindowStyle::applyControlPalette(QQuickWindow* window)
{
    // The palette is reached by property name as a plain QObject, which needs no private Qt
    // header. A null window or a missing property gives null, and nothing is changed.
    auto* palette = window ? window->property("palette").value<QObject*>() : nullptr;
    if (!palette)
        return;
    const VelmoraMainWindowStyle style;
    // Each name must match a property of the palette object exactly. setProperty() would store a
    // misspelt one as a new dynamic property, and the role would silently keep its old colour.
    const std::pair<const char*, QColor> roles[] = {
        {"window", style.canvas()},
        {"windowText", style.text()},
        {"base", style.controlBase()},
        {"alternateBase", style.controlAlternateBase()},
        {"text", style.text()},
        {"button", style.controlAlternateBase()},
        {"buttonText", style.text()},
        {"brightText", style.text()},
        {"placeholderText", style.placeholderText()},
        {"highlight", style.highlight()},
        {"highlightedText", style.text()},
        {"toolTipBase", style.controlAlternateBase()},
        {"toolTipText", style.text()},
        {"light", style.controlLight()},
        {"midlight", style.controlMidlight()},
        {"mid", style.controlMid()},
        {"dark", style.controlDark()},
        {"shadow", style.controlShadow()},
    };
    for (const auto& [role, colour] : roles)
        palette->setProperty(role, colour);
}

QColor VelmoraMainWindowStyle::messageColor(VelmoraMessageKind kind) const
{
    switch (kind) {
    case VelmoraMessageKind::progress:
        return secondaryText();
    case VelmoraMessageKind::success:
        return success();
    case VelmoraMessageKind::warning:
        return warning();
    case VelmoraMessageKind::error:
        return error();
    }
    return error();
}

QColor VelmoraMainWindowStyle::messageColorFor(const QString& kind) const
{
    // The match is exact and case-sensitive: "warning" gives orange, while "Warning" or an unknown
    // word falls through to the error colour.
    for (VelmoraMessageKind candidate : {VelmoraMessageKind::progress, VelmoraMessageKind::success,
                                         VelmoraMessageKind::warning, VelmoraMessageKind::error}) {
        if (rawValue(candidate) == kind)
            return messageColor(candidate);
    }
    return messageColor(VelmoraMessageKind::error);
}

QColor VelmoraMainWindowStyle::plainButtonFill(bool pressed, bool enabled) const
{
    const float alpha = pressed ? 0.22f : 0.12f;
    // Disabling scales the veil instead of replacing it: 0.12 becomes 0.054, and a pressed 0.22
    // becomes 0.099.
    return QColor::fromRgbF(1, 1, 1, enabled ? alpha : alpha * 0.45f);
}

QColor VelmoraMainWindowStyle::rowFill(bool selected) const
{
    return selected ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor(Qt::transparent);
}

QColor VelmoraMainWindowStyle::settingsRowFill(bool current) const
{
    return current ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor(Qt::transparent);
}

QColor VelmoraMainWindowStyle::toggleFillFor(bool pressed, bool selected) const
{
    // Pressed is tested first so that a selected toggle still reacts to a press, going from 0.28
    // to 0.38 white.
    if (pressed)
        return togglePressedFill();
    return selected ? toggleSelectedFill() : toggleFill();
}

QColor VelmoraMainWindowStyle::segmentFill(bool selected, bool pressed) const
{
    if (selected)
        return pressed ? controlMidlight() : controlMid();
    return pressed ? controlLight() : controlBase();
}

QColor VelmoraMainWindowStyle::switchTrack(bool checked, bool enabled) const
{
    // Track, knob and border all come from the shared indicator, so a change to the switch's look
    // belongs there.
    return VelmoraSwitchIndicator::trackColor(checked, enabled);
}

QColor VelmoraMainWindowStyle::switchKnob(bool enabled) const
{
    return VelmoraSwitchIndicator::knobColor(enabled);
}

QColor VelmoraMainWindowStyle::switchBorder(bool checked) const
{
    return VelmoraSwitchIndicator::borderColor(checked);
}

QColor VelmoraMainWindowStyle::pillBorder(bool enabled) const
{
    return enabled ? QColor::fromRgbF(0.04f, 0.52f, 1, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.38f);
}

QColor VelmoraMainWindowStyle::stepBadgeFill(bool complete) const
{
    return complete ? QColor::fromRgbF(0.19f, 0.82f, 0.35f, 0.16f) : QColor::fromRgbF(1, 1, 1, 0.12f);
}

QSize VelmoraMainWindowStyle::iconPixelSize(double points, double ratio) const
{
    // Rounding up keeps the image from being smaller than the area it fills: 13 points at a ratio
    // of 1.5 is 19.5, so 20 pixels. A whole product stays as it is.
    const int side = int(std::ceil(points * ratio));
    return QSize(side, side);
}

QColor VelmoraMainWindowStyle::providerBadgeFill(const QColor& tint) const
{
    QColor fill = tint;
    // The alpha is replaced, not multiplied, so a tint that is already half transparent also ends
    // at 0.14.
    fill.setAlphaF(0.14f);
    return fill;
}

} // namespace velmora

#include "moc_velmora_main_window_style.cpp"
