/*
 * Checks the window's title buttons as plain values, with no window or QML scene. A layout text is
 * parsed into a leading and a trailing list of kinds, and the model turns these lists into entries
 * with a kind, a title and an object name. The remaining tests take the model's fill and symbol
 * colours and the lines that draw each symbol. The model keeps its layout and zoomed state between
 * calls, so the order of the steps within its test matters.
 */
#include "VelmoraRelay/app/window/velmora_window_buttons.h"

#include "VelmoraRelay/app/window/velmora_main_window_style.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Kind = VelmoraWindowButtonKind;

// Reads any one field of the entries, not just the kind, and keeps their order. A missing field
// becomes an empty string, so it shows up as a mismatch instead of shortening the list.
QStringList kindsOf(const QVariantList& entries, const char* field)
{
    QStringList out;
    for (const QVariant& entry : entries)
        out << entry.toMap().value(QString::fromLatin1(field)).toString();
    return out;
}

} // namespace

TEST(WindowButtonLayout, FollowsTheDesktopsButtonLayout)
{
    struct Case {
        const char* text;
        QList<Kind> leading;
        QList<Kind> trailing;
    };
    // The colon parts leading from trailing, and a text without one is all leading. Names that are
    // no button are dropped and spaces around a name are ignored. A kind counts once, at its first
    // place: "close:close,minimize" leaves only minimize on the trailing side.
    const Case cases[] = {
        {"appmenu:minimize,maximize,close", {}, {Kind::minimize, Kind::maximize, Kind::close}},
        {":close", {}, {Kind::close}},
        {"close,minimize,maximize:", {Kind::close, Kind::minimize, Kind::maximize}, {}},
        {"close:appmenu", {Kind::close}, {}},
        {"icon,menu:spacer,minimize, maximize ,close", {}, {Kind::minimize, Kind::maximize, Kind::close}},
        {"close:close,minimize", {Kind::close}, {Kind::minimize}},
        {"minimize,close", {Kind::minimize, Kind::close}, {}},
        {"", {}, {}},
        {"a:b:c", {}, {}},
    };
    for (const Case& c : cases) {
        const VelmoraWindowButtonLayout layout = VelmoraWindowButtonLayout::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(layout.leading, c.leading) << c.text;
        EXPECT_EQ(layout.trailing, c.trailing) << c.text;
    }
}

TEST(WindowButtonLayout, TheModelPutsMinimizeMaximizeAndCloseAtTheRightByDefault)
{
    VelmoraWindowButtonsModel model;
    EXPECT_TRUE(model.leadingButtons().isEmpty());
    EXPECT_EQ(kindsOf(model.trailingButtons(), "kind"),
              (QStringList{QStringLiteral("minimize"), QStringLiteral("maximize"), QStringLiteral("close")}));
    // The object names differ from the kinds: minimize is found as "miniaturize" and maximize as
    // "zoom".
    EXPECT_EQ(kindsOf(model.trailingButtons(), "objectName"),
              (QStringList{QStringLiteral("VelmoraWindowButton.miniaturize"), QStringLiteral("VelmoraWindowButton.zoom"),
                           QStringLiteral("VelmoraWindowButton.close")}));
    EXPECT_EQ(kindsOf(model.trailingButtons(), "title"),
              (QStringList{QStringLiteral("Minimize"), QStringLiteral("Maximize"), QStringLiteral("Close")}));
    // Zooming changes the title of the middle button, index 1, from Maximize to Restore.
    model.setZoomed(true);
    EXPECT_EQ(kindsOf(model.trailingButtons(), "title")[1], QStringLiteral("Restore"));

    // A new text replaces both sides, so the default trailing buttons must be gone and not merely
    // joined by the leading ones.
    model.setLayoutText(QStringLiteral("close,maximize:"));
    EXPECT_EQ(kindsOf(model.leadingButtons(), "kind"), (QStringList{QStringLiteral("close"), QStringLiteral("maximize")}));
    EXPECT_TRUE(model.trailingButtons().isEmpty());
    // The buttons sit centred in the 28-point title band.
    EXPECT_EQ(model.buttonY() * 2 + model.buttonSize(), 28);
}

TEST(WindowButtonLayout, ButtonsShowTheirStatesAndKeepTheirSymbolsReadable)
{
    const VelmoraWindowButtonsModel model;
    const VelmoraMainWindowStyle style;
    EXPECT_EQ(model.fillFor(false, false).alpha(), 0) << "no fill at rest";
    EXPECT_NE(model.fillFor(true, false), model.fillFor(true, true)) << "pressed differs from hovered";
    EXPECT_NE(model.fillFor(true, false), model.fillFor(false, false));
    for (bool active : {false, true}) {
        for (bool hovered : {false, true}) {
            for (bool pressed : {false, true}) {
                // The fill can be transparent, as it is at rest, so the canvas behind it has to
                // enter the contrast. The symbol's colour depends on active and hovered, the fill
                // on hovered and pressed; the three loops cover all eight combinations.
                EXPECT_GE(contrastRatio(model.glyphColorFor(active, hovered), model.fillFor(hovered, pressed), style.canvas()), 4.5)
                    << active << hovered << pressed;
            }
        }
    }
    EXPECT_NE(model.glyphColorFor(true, false), model.glyphColorFor(false, false)) << "an inactive window's symbols dim";
}

TEST(WindowButtonGlyph, DrawsTheDesktopsSymbolsInsideTheirSquare)
{
    const double side = 16;
    // Both ends of each line are tested, and the border counts as inside: 0 and 16 pass for a side
    // of 16.
    const auto inside = [side](const QList<QLineF>& lines) {
        for (const QLineF& line : lines) {
            for (const QPointF& p : {line.p1(), line.p2()}) {
                if (p.x() < 0 || p.y() < 0 || p.x() > side || p.y() > side)
                    return false;
            }
        }
        return true;
    };
    const QList<QLineF> minimize = windowButtonGlyph(Kind::minimize, false, side);
    ASSERT_EQ(minimize.size(), 1);
    EXPECT_EQ(minimize[0].dy(), 0) << "a horizontal bar";
    // y grows downwards, so a value above 8 lies in the lower half.
    EXPECT_GT(minimize[0].y1(), side / 2) << "in the lower half";
    EXPECT_EQ(windowButtonGlyph(Kind::maximize, false, side).size(), 4) << "one square";
    EXPECT_EQ(windowButtonGlyph(Kind::maximize, true, side).size(), 8) << "restore: two squares";
    const QList<QLineF> close = windowButtonGlyph(Kind::close, false, side);
    ASSERT_EQ(close.size(), 2);
    EXPECT_EQ(close[0].length(), close[1].length()) << "a symmetric cross";
    // Minimize and close are drawn with the maximized flag as well, so no kind may leave the
    // square in either state.
    for (Kind kind : {Kind::minimize, Kind::maximize, Kind::close}) {
        for (bool maximized : {false, true})
            EXPECT_TRUE(inside(windowButtonGlyph(kind, maximized, side))) << rawValue(kind).toStdString();
    }
    // Scaled with the size.
    EXPECT_EQ(windowButtonGlyph(Kind::close, false, 32)[0].length(), 2 * close[0].length());
}
