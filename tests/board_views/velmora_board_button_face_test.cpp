// A card's push button (one item that draws its panel and label and handles the pointer and the
// keyboard itself) looks as
// the Fusion style's Button in every state a card button shows, on a light and a dark palette, on
// whole pixels and off them; it sizes itself as that Button does, and it keeps what the Button
// does with the keyboard and tells assistive technology.

#include "VelmoraRelay/board_views/velmora_board_button_face.h"
#include "VelmoraRelay/board_views/velmora_board_button_look.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace button_face_test {

constexpr QSize kWindow(260, 60);

// What both windows share: the palette, the button's place and its state. `BUTTON` stands for the
// button under test.
constexpr char kWindowQml[] = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Board

Rectangle {
    id: window
    required property var colours
    required property real at
    required property string label
    required property bool buttonEnabled
    required property bool buttonDown
    palette.button: window.colours.button
    palette.buttonText: window.colours.buttonText
    palette.window: window.colours.window
    palette.highlight: window.colours.highlight
    palette.disabled.button: window.colours.disabledButton
    palette.disabled.buttonText: window.colours.disabledButtonText
    palette.disabled.window: window.colours.disabledWindow
    color: window.colours.window

    VelmoraBoardButtonLook {
        id: look
        button: window.palette.button
        buttonText: window.palette.buttonText
        window: window.palette.window
        highlight: window.palette.highlight
        disabledButton: window.palette.disabled.button
        disabledButtonText: window.palette.disabled.buttonText
        disabledWindow: window.palette.disabled.window
    }

    // Off whole pixels through an item above it, as a card is in a scrolled lane.
    Item {
        x: window.at
        y: window.at
        width: 250
        height: 50
        BUTTON {
            objectName: "button"
            x: 12
            y: 10
            text: window.label
            hoverEnabled: true
            enabled: window.buttonEnabled
            down: window.buttonDown
        }
    }
}
)";

QByteArray windowQml(bool fusion)
{
    QByteArray qml(kWindowQml);
    qml.replace("BUTTON {", fusion ? "Button {" : "VelmoraBoardCardButton {\n            look: look");
    return qml;
}

QVariantMap lightColours()
{
    return {{QStringLiteral("button"), QColor(0xef, 0xf0, 0xf3)},
            {QStringLiteral("buttonText"), QColor(0x1d, 0x1f, 0x24)},
            {QStringLiteral("window"), QColor(0xf6, 0xf6, 0xf8)},
            {QStringLiteral("highlight"), QColor(0x2f, 0x6f, 0xeb)},
            {QStringLiteral("disabledButton"), QColor(0xe4, 0xe5, 0xe8)},
            {QStringLiteral("disabledButtonText"), QColor(0x8c, 0x8f, 0x96)},
            {QStringLiteral("disabledWindow"), QColor(0xee, 0xee, 0xf0)}};
}

QVariantMap darkColours()
{
    return {{QStringLiteral("button"), QColor(0x34, 0x37, 0x3e)},
            {QStringLiteral("buttonText"), QColor(0xe8, 0xea, 0xee)},
            {QStringLiteral("window"), QColor(0x1e, 0x20, 0x24)},
            {QStringLiteral("highlight"), QColor(0x5a, 0x9c, 0xff)},
            {QStringLiteral("disabledButton"), QColor(0x2a, 0x2c, 0x31)},
            {QStringLiteral("disabledButtonText"), QColor(0x74, 0x77, 0x7e)},
            {QStringLiteral("disabledWindow"), QColor(0x22, 0x24, 0x28)}};
}

enum class Shown { normal, hovered, pressed, focused, disabled };

const char* name(Shown shown)
{
    switch (shown) {
    case Shown::normal:
        return "normal";
    case Shown::hovered:
        return "hovered";
    case Shown::pressed:
        return "pressed";
    case Shown::focused:
        return "focused";
    case Shown::disabled:
        return "disabled";
    }
    return "";
}

struct Drawn {
    QImage image;
    QSizeF implicitSize;
    bool hovered = false;
    bool visualFocus = false;
};

Drawn draw(bool fusion, const QVariantMap& colours, Shown shown, const QString& label, double at, const QString& shot)
{
    QmlOffscreen view;
    if (!view.loadSource(windowQml(fusion),
                         {{QStringLiteral("colours"), colours},
                          {QStringLiteral("at"), at},
                          {QStringLiteral("label"), label},
                          {QStringLiteral("buttonEnabled"), shown != Shown::disabled},
                          {QStringLiteral("buttonDown"), shown == Shown::pressed}},
                         kWindow)) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    QQuickItem* button = view.find(QStringLiteral("button"));
    if (!button) {
        ADD_FAILURE() << "no button";
        return {};
    }
    if (shown == Shown::hovered) {
        // From outside the button first: a move to where the pointer already is moves nothing.
        QTest::mouseMove(view.window(), QPoint(kWindow.width() - 2, kWindow.height() - 2));
        QTest::mouseMove(view.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }
    if (shown == Shown::focused)
        button->forceActiveFocus(Qt::TabFocusReason);
    Drawn drawn;
    drawn.image = view.grab();
    view.saveScreenshot(shot);
    drawn.implicitSize = QSizeF(button->implicitWidth(), button->implicitHeight());
    drawn.hovered = button->property("hovered").toBool();
    drawn.visualFocus = button->property("visualFocus").toBool();
    return drawn;
}

TEST(BoardButtonFace, LooksAndSizesAsTheFusionButtonInEachState)
{
    const struct {
        const char* name;
        QVariantMap colours;
    } palettes[] = {{"light", lightColours()}, {"dark", darkColours()}};
    const Shown states[] = {Shown::normal, Shown::hovered, Shown::pressed, Shown::focused, Shown::disabled};
    // A label narrower than the least width and one wider, whose width then sets the button's.
    const QString labels[] = {QStringLiteral("Done"), QStringLiteral("Mark as reviewed and archive it")};
    for (const auto& palette : palettes) {
        for (const Shown shown : states) {
            for (const QString& label : labels) {
                for (const double at : {0.0, 0.4, 0.5}) {
                    const QString shot = u"card_button_%1_%2_%3_%4"_qs.arg(QLatin1String(palette.name),
                                                                           QLatin1String(name(shown)))
                                             .arg(label.size())
                                             .arg(at);
                    SCOPED_TRACE(shot.toStdString());
                    const Drawn fusion = draw(true, palette.colours, shown, label, at, shot + u"_fusion"_qs);
                    const Drawn face = draw(false, palette.colours, shown, label, at, shot + u"_face"_qs);
                    ASSERT_FALSE(fusion.image.isNull());
                    ASSERT_EQ(fusion.image.size(), face.image.size());
                    // The state is the one meant on both sides.
                    EXPECT_EQ(fusion.hovered, shown == Shown::hovered);
                    EXPECT_EQ(face.hovered, shown == Shown::hovered);
                    EXPECT_EQ(fusion.visualFocus, shown == Shown::focused);
                    EXPECT_EQ(face.visualFocus, shown == Shown::focused);
                    EXPECT_EQ(face.implicitSize, fusion.implicitSize);
                    // The face draws onto an image of its own that is then laid on the card: its
                    // colours round to within two levels of those drawn straight onto it.
                    const Difference difference = compare(fusion.image, face.image, 2);
                    EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
                }
            }
        }
    }
}

// The states differ from one another on the face as they do on the Fusion button: a state that
// drew as another would pass the comparison above only if Fusion drew them alike too.
TEST(BoardButtonFace, EachStateDrawsDifferentlyFromTheNormalOne)
{
    const QImage normal = draw(false, lightColours(), Shown::normal, u"Done"_qs, 0, u"card_button_distinct_normal"_qs).image;
    ASSERT_FALSE(normal.isNull());
    for (const Shown shown : {Shown::hovered, Shown::pressed, Shown::focused, Shown::disabled}) {
        SCOPED_TRACE(name(shown));
        const QImage other =
            draw(false, lightColours(), shown, u"Done"_qs, 0, u"card_button_distinct_"_qs + QLatin1String(name(shown))).image;
        EXPECT_GT(compare(normal, other, 2).differing, 0);
    }
}

// Two buttons in a row: Tab moves the keyboard focus between them, and the keys that press the
// Fusion button press this one.
constexpr char kTwoButtons[] = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Board

Item {
    id: window
    property int firstClicks: 0
    property int secondClicks: 0
    VelmoraBoardButtonLook { id: look }
    Row {
        spacing: 8
        BUTTON {
            objectName: "first"
            text: "Mark Done"
            onClicked: window.firstClicks += 1
        }
        BUTTON {
            objectName: "second"
            text: "Reviewed"
            onClicked: window.secondClicks += 1
        }
    }
}
)";

QByteArray twoButtons(bool fusion)
{
    QByteArray qml(kTwoButtons);
    qml.replace("BUTTON {", fusion ? "Button {" : "VelmoraBoardCardButton {\n            look: look");
    return qml;
}

struct KeyResult {
    bool secondHasFocus = false;
    bool secondShowsFocus = false;
    int firstClicks = 0;
    int secondClicks = 0;
};

KeyResult pressAfterTab(bool fusion, Qt::Key key)
{
    QmlOffscreen view;
    if (!view.loadSource(twoButtons(fusion), {}, kWindow)) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    QQuickItem* first = view.find(QStringLiteral("first"));
    QQuickItem* second = view.find(QStringLiteral("second"));
    if (!first || !second) {
        ADD_FAILURE() << "buttons missing";
        return {};
    }
    view.window()->requestActivate();
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    KeyResult result;
    result.secondHasFocus = second->hasActiveFocus();
    result.secondShowsFocus = second->property("visualFocus").toBool();
    QTest::keyClick(view.window(), key);
    result.firstClicks = view.root()->property("firstClicks").toInt();
    result.secondClicks = view.root()->property("secondClicks").toInt();
    return result;
}

TEST(BoardButtonFace, TabFocusesItAndTheKeysThatPressTheFusionButtonPressIt)
{
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_A}) {
        SCOPED_TRACE(QTest::toString(key));
        const KeyResult fusion = pressAfterTab(true, key);
        const KeyResult face = pressAfterTab(false, key);
        EXPECT_TRUE(face.secondHasFocus);
        EXPECT_TRUE(face.secondShowsFocus);
        EXPECT_EQ(face.firstClicks, 0);
        EXPECT_EQ(face.secondClicks, fusion.secondClicks);
        EXPECT_EQ(face.secondHasFocus, fusion.secondHasFocus);
        if (key == Qt::Key_Space)
            EXPECT_EQ(face.secondClicks, 1) << "space presses the focused button";
        if (key == Qt::Key_A)
            EXPECT_EQ(face.secondClicks, 0);
    }
}

// The left mouse button presses it as it presses the Fusion button: shown down while the pointer
// stays on it, not down once the pointer leaves it, and clicked only by a release on it.
struct PointerResult {
    bool downWhilePressed = false;
    bool downAfterLeaving = false;
    bool focused = false;
    bool showsFocus = true;
    int clicks = 0;
};

PointerResult pressWithMouse(bool fusion, bool leaveBeforeRelease)
{
    QmlOffscreen view;
    if (!view.loadSource(twoButtons(fusion), {}, kWindow)) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    QQuickItem* second = view.find(QStringLiteral("second"));
    if (!second) {
        ADD_FAILURE() << "button missing";
        return {};
    }
    const QPoint on = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
    const QPoint off(kWindow.width() - 2, kWindow.height() - 2);
    PointerResult result;
    QTest::mousePress(view.window(), Qt::LeftButton, {}, on);
    result.downWhilePressed = second->property("down").toBool();
    result.focused = second->hasActiveFocus();
    result.showsFocus = second->property("visualFocus").toBool();
    if (leaveBeforeRelease) {
        QTest::mouseMove(view.window(), off);
        result.downAfterLeaving = second->property("down").toBool();
    }
    QTest::mouseRelease(view.window(), Qt::LeftButton, {}, leaveBeforeRelease ? off : on);
    result.clicks = view.root()->property("secondClicks").toInt();
    return result;
}

TEST(BoardButtonFace, TheMouseButtonPressesAndClicksItAsItDoesTheFusionButton)
{
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "released off the button" : "released on the button");
        const PointerResult fusion = pressWithMouse(true, leave);
        const PointerResult face = pressWithMouse(false, leave);
        EXPECT_TRUE(face.downWhilePressed);
        EXPECT_EQ(face.downWhilePressed, fusion.downWhilePressed);
        EXPECT_EQ(face.downAfterLeaving, fusion.downAfterLeaving);
        EXPECT_EQ(face.focused, fusion.focused);
        EXPECT_EQ(face.showsFocus, fusion.showsFocus);
        EXPECT_EQ(face.clicks, fusion.clicks);
        EXPECT_EQ(face.clicks, leave ? 0 : 1);
    }
}

// Said as a button, by its text (the Fusion button's name stays empty until something sets it),
// and one that takes the keyboard focus.
TEST(BoardButtonFace, TellsAssistiveTechnologyItIsAButtonNamedByItsText)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(twoButtons(false), {}, kWindow)) << view.errors().join(u'\n').toStdString();
    QAccessible::setActive(true);
    for (const char* objectName : {"first", "second"}) {
        SCOPED_TRACE(objectName);
        QQuickItem* button = view.find(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Button);
        EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), button->property("text").toString().toStdString());
        EXPECT_TRUE(spoken->state().focusable);
    }
    // A new text is said at once.
    QQuickItem* first = view.find(QStringLiteral("first"));
    first->setProperty("text", u"Restore"_qs);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), u"Restore"_qs);
    QAccessible::setActive(false);
}

// The page's look follows its palette: a new button colour redraws the face.
TEST(BoardButtonFace, DrawsAgainWhenThePaletteChanges)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(windowQml(false),
                                {{QStringLiteral("colours"), lightColours()},
                                 {QStringLiteral("at"), 0.0},
                                 {QStringLiteral("label"), u"Done"_qs},
                                 {QStringLiteral("buttonEnabled"), true},
                                 {QStringLiteral("buttonDown"), false}},
                                kWindow))
        << view.errors().join(u'\n').toStdString();
    const QImage light = view.grab();
    view.root()->setProperty("colours", darkColours());
    const QImage changed = view.grab();
    const QImage dark = draw(true, darkColours(), Shown::normal, u"Done"_qs, 0, u"card_button_palette_dark"_qs).image;
    EXPECT_GT(compare(light, changed, 2).differing, 0);
    const Difference difference = compare(dark, changed, 2);
    EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
}

} // namespace button_face_test
