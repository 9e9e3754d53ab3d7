#pragma once

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QColor>
#include <QObject>
#include <QSize>

class QQuickWindow;
#include <QtQml/qqmlregistration.h>

namespace velmora {

// What a message says, and so the colour it is drawn in.
enum class VelmoraMessageKind { progress, success, warning, error };

QString rawValue(VelmoraMessageKind kind);


// The colours of the main window: its frame, its dark palette (which every control inside takes),
// its window buttons and section toggles, the texts and controls of its pages, and the colour of
// each kind of message. Pages bind to these; no colour is written in a QML file. Where a colour
// depends on a state, a function takes the state.
class VelmoraMainWindowStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
    Q_PROPERTY(QColor disabledText READ disabledText CONSTANT)
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(QColor controlBase READ controlBase CONSTANT)
    Q_PROPERTY(QColor controlAlternateBase READ controlAlternateBase CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor faintDivider READ faintDivider CONSTANT)
    Q_PROPERTY(QColor footerShade READ footerShade CONSTANT)
    Q_PROPERTY(QColor searchFieldFill READ searchFieldFill CONSTANT)
    Q_PROPERTY(QColor searchFieldBorder READ searchFieldBorder CONSTANT)
    Q_PROPERTY(QColor toggleFill READ toggleFill CONSTANT)
    Q_PROPERTY(QColor toggleSelectedFill READ toggleSelectedFill CONSTANT)
    Q_PROPERTY(QColor togglePressedFill READ togglePressedFill CONSTANT)
    Q_PROPERTY(QColor toggleBorder READ toggleBorder CONSTANT)
    Q_PROPERTY(QColor windowButtonHoverFill READ windowButtonHoverFill CONSTANT)
    Q_PROPERTY(QColor windowButtonPressedFill READ windowButtonPressedFill CONSTANT)
    Q_PROPERTY(QColor windowButtonGlyph READ windowButtonGlyph CONSTANT)
    Q_PROPERTY(QColor windowButtonInactiveGlyph READ windowButtonInactiveGlyph CONSTANT)
    Q_PROPERTY(QColor pillFill READ pillFill CONSTANT)
    Q_PROPERTY(QColor pillShade READ pillShade CONSTANT)
    Q_PROPERTY(QColor pillBadgeBorder READ pillBadgeBorder CONSTANT)

public:
    using QObject::QObject;

    QColor canvas() const { return Qt::black; }
    QColor text() const { return Qt::white; }
    QColor secondaryText() const { return QColor::fromRgbF(1, 1, 1, 0.6f); }
    QColor tertiaryText() const { return QColor::fromRgbF(1, 1, 1, 0.35f); }
    QColor disabledText() const { return QColor::fromRgbF(1, 1, 1, 0.4f); }
    QColor placeholderText() const { return QColor::fromRgbF(1, 1, 1, 0.4f); }
    QColor controlBase() const { return QColor(0x1c, 0x1c, 0x1e); }
    QColor controlAlternateBase() const { return QColor(0x2c, 0x2c, 0x2e); }
    QColor highlight() const { return VelmoraSystemColor::blue(); }
    QColor accent() const { return VelmoraSystemColor::blue(); }
    QColor accentPressed() const { return QColor(0x00, 0x60, 0xdf); }
    QColor success() const { return VelmoraSystemColor::green(); }
    QColor warning() const { return VelmoraSystemColor::orange(); }
    // A red light enough to keep 4.5:1 on the dark cards.
    QColor error() const { return QColor(0xff, 0x69, 0x61); }
    QColor sidebarBackground() const { return QColor::fromRgbF(1, 1, 1, 0.045f); }
    QColor divider() const { return QColor::fromRgbF(1, 1, 1, 0.1f); }
    QColor faintDivider() const { return QColor::fromRgbF(1, 1, 1, 0.08f); }
    QColor footerShade() const { return QColor::fromRgbF(0, 0, 0, 0.1f); }
    QColor searchFieldFill() const { return QColor::fromRgbF(1, 1, 1, 0.05f); }
    QColor searchFieldBorder() const { return QColor::fromRgbF(1, 1, 1, 0.16f); }
    QColor toggleFill() const { return QColor::fromRgbF(1, 1, 1, 0.1f); }
    QColor toggleSelectedFill() const { return QColor::fromRgbF(1, 1, 1, 0.28f); }
    QColor togglePressedFill() const { return QColor::fromRgbF(1, 1, 1, 0.38f); }
    QColor toggleBorder() const { return QColor::fromRgbF(1, 1, 1, 0.14f); }
    // The window buttons: symbols on the canvas, a round veil under the pointer.
    QColor windowButtonHoverFill() const { return QColor::fromRgbF(1, 1, 1, 0.12f); }
    QColor windowButtonPressedFill() const { return QColor::fromRgbF(1, 1, 1, 0.22f); }
    QColor windowButtonGlyph() const { return QColor::fromRgbF(1, 1, 1, 0.9f); }
    QColor windowButtonInactiveGlyph() const { return QColor::fromRgbF(1, 1, 1, 0.55f); }
    // The agent pill's capsule.
    QColor pillFill() const { return QColor::fromRgbF(0.15f, 0.16f, 0.19f, 0.94f); }
    QColor pillShade() const { return QColor::fromRgbF(0, 0, 0, 0.14f); }
    QColor pillBadgeBorder() const { return QColor::fromRgbF(1, 1, 1, 0.18f); }

    // The dark palette's shades that the controls draw their frames, tracks and highlighted
    // entries with (a light desktop's defaults would put white text on white).
    QColor controlLight() const { return QColor(0x3a, 0x3a, 0x3c); }
    QColor controlMidlight() const { return QColor(0x48, 0x48, 0x4a); }
    QColor controlMid() const { return QColor(0x63, 0x63, 0x66); }
    QColor controlDark() const { return QColor(0x8e, 0x8e, 0x93); }
    QColor controlShadow() const { return QColor(0x0c, 0x0c, 0x0c); }

    // Gives the window the dark palette every control inside takes (window, texts, buttons, the
    // shades of frames, tracks and highlighted entries), whatever the desktop's colours.
    static void applyControlPalette(QQuickWindow* window);

    // A message's colour by its kind: progress in the secondary text colour, success green,
    // warning orange, error red.
    QColor messageColor(VelmoraMessageKind kind) const;
    Q_INVOKABLE QColor messageColorFor(const QString& kind) const;

    // Text that is the primary line when `primary` (selected, complete, with a value), else
    // secondary.
    Q_INVOKABLE QColor primaryOrSecondary(bool primary) const { return primary ? text() : secondaryText(); }
    // Text of a control that can be disabled.
    Q_INVOKABLE QColor controlText(bool enabled) const { return enabled ? text() : disabledText(); }
    // A filled button: accent, darker while pressed.
    Q_INVOKABLE QColor accentButtonFill(bool pressed) const { return pressed ? accentPressed() : accent(); }
    // A plain (veiled) button's fill, fainter while disabled.
    Q_INVOKABLE QColor plainButtonFill(bool pressed, bool enabled = true) const;
    // A list row's fill: a veil when selected, none otherwise; the settings list's current row
    // is a little stronger.
    Q_INVOKABLE QColor rowFill(bool selected) const;
    Q_INVOKABLE QColor settingsRowFill(bool current) const;
    // A section toggle's fill in its states.
    Q_INVOKABLE QColor toggleFillFor(bool pressed, bool selected) const;
    // A segment of a segmented picker: opaque greys, the selected one lighter, each a step lighter
    // while pressed, all dark enough that the white label keeps 4.5:1 on them.
    Q_INVOKABLE QColor segmentFill(bool selected, bool pressed) const;
    // A switch: its track and its knob. The off track is a grey the knob stands out on; the on
    // track the accent, dark enough that the white knob keeps its contrast.
    Q_INVOKABLE QColor switchTrack(bool checked, bool enabled) const;
    Q_INVOKABLE QColor switchKnob(bool enabled) const;
    Q_INVOKABLE QColor switchBorder(bool checked) const;
    // The agent pill and cards.
    Q_INVOKABLE QColor pillSheen(bool enabled) const { return QColor::fromRgbF(1, 1, 1, enabled ? 0.2f : 0.12f); }
    Q_INVOKABLE QColor pillBorder(bool enabled) const;
    Q_INVOKABLE QColor pillBadgeFill(bool enabled) const { return QColor::fromRgbF(1, 1, 1, enabled ? 0.16f : 0.08f); }
    Q_INVOKABLE QColor pillIndicator(bool lit) const { return lit ? accent() : QColor::fromRgbF(1, 1, 1, 0.24f); }
    Q_INVOKABLE QColor connectorColor(bool on) const { return QColor::fromRgbF(1, 1, 1, on ? 0.25f : 0.12f); }
    Q_INVOKABLE QColor stepBadgeFill(bool complete) const;
    // The action button's text size and padding, smaller in the compact forms (cards, pills,
    // compact rows).
    Q_INVOKABLE double actionButtonFontSize(bool compact) const { return compact ? 11 : 12; }
    Q_INVOKABLE double actionButtonPadding(bool compact) const { return compact ? 4 : 6; }
    // The padding of an integration item's menu button: a labelled button (a menu of credential
    // sources) pads like a push button, the "…" symbol only a little, on every side.
    Q_INVOKABLE double menuButtonPadding(bool labelled) const { return labelled ? 6 : 3; }
    Q_INVOKABLE double menuButtonHorizontalPadding(bool labelled) const { return labelled ? 8 : 3; }
    // A filled control drawn dimmed while it is disabled.
    Q_INVOKABLE double enabledOpacity(bool enabled) const { return enabled ? 1 : 0.4; }
    // The pixel size an icon of `points` is rasterised at on a screen of `ratio`, rounded up.
    Q_INVOKABLE QSize iconPixelSize(double points, double ratio) const;
    // A capsule's corner radius: half its height.
    Q_INVOKABLE double capsuleRadius(double height) const { return height / 2; }
    // A provider's badge: its tint, faint.
    Q_INVOKABLE QColor providerBadgeFill(const QColor& tint) const;
    // The freshness dot of a remote computer.
    Q_INVOKABLE QColor freshnessColor(bool fresh) const { return fresh ? success() : secondaryText(); }
};

} // namespace velmora
