/*
 * Checks the main window's colours and switch drawing as plain values, without opening a window.
 * The colour checks rest on contrastRatio, so its own test pins that formula first; the later
 * tests then use it to hold colours from VelmoraMainWindowStyle to minimum ratios. Translucent
 * fills are measured with the canvas as the third argument, the layer beneath them. Status texts
 * are checked separately, from text to message kind, and the kind is what selects the colour.
 */
#include "VelmoraRelay/app/agent_integrations/agent_integration_item.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/view_kit/velmora_switch_indicator.h"

#include "VelmoraRelay/model/localized_text.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(MainWindowStyle, ContrastRatioFollowsTheAccessibilityFormula)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black
    // gives 1.05 / 0.05 = 21 and equal colours give 1.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::black), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A translucent text is composed over its background first.
    EXPECT_NEAR(contrastRatio(QColor::fromRgbF(1, 1, 1, 0), Qt::black), 1.0, 1e-9);
    // The optional third colour lies under a translucent background. Here the background adds
    // nothing, so half-opaque white lands on black as about 0x80 grey; the tolerance absorbs the
    // rounding of that half.
    EXPECT_NEAR(contrastRatio(QColor::fromRgbF(1, 1, 1, 0.5f), QColor(Qt::transparent), Qt::black),
                contrastRatio(QColor(0x80, 0x80, 0x80), Qt::black), 0.05);
}

TEST(MainWindowStyle, EachMessageKindHasItsOwnReadableColour)
{
    const VelmoraMainWindowStyle style;
    // Listed by hand: a new message kind is checked only once it is added here.
    const VelmoraMessageKind kinds[] = {VelmoraMessageKind::progress, VelmoraMessageKind::success,
                                        VelmoraMessageKind::warning, VelmoraMessageKind::error};
    // The backgrounds messages are drawn on: the canvas, a control base and a card.
    const QColor backgrounds[] = {style.canvas(), style.controlBase(), style.controlAlternateBase(), style.pillFill()};
    QList<QColor> seen;
    for (VelmoraMessageKind kind : kinds) {
        const QColor colour = style.messageColor(kind);
        // Looked up before the colour is appended, otherwise it would always find itself. Equality
        // is exact, so this catches a shared colour but not two that merely look alike.
        EXPECT_FALSE(seen.contains(colour)) << rawValue(kind).toStdString();
        seen << colour;
        // The lookup by raw text must agree with the lookup by enum value.
        EXPECT_EQ(style.messageColorFor(rawValue(kind)), colour);
        for (const QColor& background : backgrounds)
            EXPECT_GE(contrastRatio(colour, background, style.canvas()), 4.5)
                << rawValue(kind).toStdString() << " on " << background.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(style.messageColor(VelmoraMessageKind::error), style.error());
    EXPECT_EQ(style.messageColor(VelmoraMessageKind::success), style.success());
}

TEST(MainWindowStyle, StatusMessagesAreDrawnInTheColourOfTheirKind)
{
    using Kind = VelmoraMessageKind;
    // The kind is worked out from the text alone, so near misses matter: "Not connected" contains
    // a success word yet is a warning, and the last case opens like a success message but ends in
    // a failure, which wins.
    const struct {
        QString text;
        Kind kind;
    } cases[] = {
        {QStringLiteral("Directory access restored; reconnecting Claude Code…"), Kind::progress},
        {localizedText(u"Starting the shared Codex app-server…"), Kind::progress},
        {localizedText(u"Waiting for Claude folder access…"), Kind::progress},
        {localizedFormat(u"%@ Reconnecting…", {QStringLiteral("The app-server closed.")}), Kind::progress},
        {localizedText(u"Claude task and usage updates enabled; waiting for activity."), Kind::success},
        {localizedText(u"Connected to the shared app-server"), Kind::success},
        {localizedFormat(u"Connected; recovered %lld local Claude sessions.", {std::int64_t(3)}), Kind::success},
        {localizedFormat(u"Connected to %lld Claude sessions", {std::int64_t(12)}), Kind::success},
        {localizedText(u"Not connected"), Kind::warning},
        {localizedText(u"Claude Code needs .claude directory access."), Kind::warning},
        {localizedText(u"Paused while this Mac sleeps"), Kind::warning},
        {QStringLiteral("Connection failed."), Kind::error},
        {QStringLiteral("Codex app-server exited with status 1"), Kind::error},
        {QStringLiteral("Connected; recovered 3 local Claude sessions. Then it failed."), Kind::error},
    };
    // Raw values are compared so that a failure prints the kind's name.
    for (const auto& c : cases)
        EXPECT_EQ(rawValue(agentStatusMessageKind(c.text)), rawValue(c.kind)) << c.text.toStdString();
}

TEST(MainWindowStyle, SwitchesShowOnAndOffApartAndKeepTheKnobReadable)
{
    const VelmoraMainWindowStyle style;
    for (bool enabled : {true, false}) {
        const QColor on = style.switchTrack(true, enabled);
        const QColor off = style.switchTrack(false, enabled);
        EXPECT_GE(contrastRatio(on, off, style.canvas()), 1.5) << "on and off look different, enabled " << enabled;
        // Only an enabled switch must keep its knob at 4.5 against both tracks; a disabled one
        // just has to show on and off apart.
        if (enabled) {
            EXPECT_GE(contrastRatio(style.switchKnob(true), on, style.canvas()), 4.5);
            EXPECT_GE(contrastRatio(style.switchKnob(true), off, style.canvas()), 4.5);
        }
    }
    // The knob travels from the left (off) to the right (on) inside the track.
    const VelmoraSwitchGeometry offGeometry = switchGeometry(QSizeF(40, 22), 0);
    const VelmoraSwitchGeometry onGeometry = switchGeometry(QSizeF(40, 22), 1);
    // The knob is inset by 2 and fills the height: 22 - 2 * 2 = 18. Switched on, its left edge is
    // 40 - 2 - 18 = 20.
    EXPECT_EQ(offGeometry.knob, QRectF(2, 2, 18, 18));
    EXPECT_EQ(onGeometry.knob, QRectF(20, 2, 18, 18));
    EXPECT_EQ(switchGeometry(QSizeF(40, 22), 7).knob, onGeometry.knob) << "positions past the end are clamped";
    EXPECT_EQ(onGeometry.track, QRectF(0, 0, 40, 22));
}

TEST(MainWindowStyle, StateColoursDifferByState)
{
    const VelmoraMainWindowStyle style;
    // The arguments are selected, then pressed; each one alone must change the fill.
    EXPECT_NE(style.toggleFillFor(true, false), style.toggleFillFor(false, false));
    EXPECT_NE(style.toggleFillFor(false, true), style.toggleFillFor(false, false));
    EXPECT_EQ(style.toggleFillFor(true, true), style.togglePressedFill()) << "a press shows over the selection";
    // Zero alpha lets whatever lies behind the row show through.
    EXPECT_EQ(style.rowFill(false).alpha(), 0);
    EXPECT_GT(style.rowFill(true).alpha(), 0);
    EXPECT_EQ(style.primaryOrSecondary(true), style.text());
    EXPECT_EQ(style.primaryOrSecondary(false), style.secondaryText());
    EXPECT_GE(contrastRatio(style.secondaryText(), style.controlBase(), style.canvas()), 4.5);
    EXPECT_GE(contrastRatio(style.text(), style.accentButtonFill(false)), 3.0);
    EXPECT_GE(contrastRatio(style.text(), style.accentButtonFill(true)), 4.5);
    // The badge keeps the provider's colour and only lowers its opacity. QColor compares 16-bit
    // channels, so an alpha first rounded to 8 bits (36 / 255) would not equal 0.14.
    EXPECT_EQ(style.providerBadgeFill(QColor(10, 20, 30)), QColor::fromRgbF(10 / 255.f, 20 / 255.f, 30 / 255.f, 0.14f));
}
