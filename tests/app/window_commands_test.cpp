/*
 * Sends key events straight to a QWindow that is never shown and checks which key combinations the
 * window commands claim. Two counters, raised by the callbacks, show which command ran and how
 * often.
 */
#include "VelmoraRelay/app/window/velmora_window_commands.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Sends the ShortcutOverride before the key press, the order Qt itself uses. Qt creates that event
// as not accepted, so true means that something claimed the key; whether the command also ran is
// seen only in the counters.
bool press(QWindow& window, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QString());
    QCoreApplication::sendEvent(&window, &override);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    QCoreApplication::sendEvent(&window, &event);
    return override.isAccepted();
}

} // namespace

TEST(WindowCommands, ControlCommaOpensTheSettingsAndControlQQuitsInTheWindow)
{
    int opened = 0;
    int quit = 0;
    VelmoraWindowCommands commands({[&] { ++opened; }, [&] { ++quit; }});
    QWindow window;
    press(window, Qt::Key_Comma, Qt::ControlModifier);
    press(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(opened + quit, 0) << "not installed yet";

    // The second call must add nothing: a command hooked in twice would bring opened to 2 on the
    // first case.
    commands.install(&window);
    commands.install(&window);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool claimed;
        int opened;
        int quit;
    };
    // The counts are running totals over one window, so the order of the rows matters: after the
    // third row they stay at 1 and 2, and any later change means a key was wrongly taken.
    const Case cases[] = {
        {"Ctrl+, opens the settings, once although installed twice", Qt::Key_Comma, Qt::ControlModifier, true, 1, 0},
        {"Ctrl+Q quits", Qt::Key_Q, Qt::ControlModifier, true, 1, 1},
        {"Ctrl+Q on the keypad's modifier too", Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier, true, 1, 2},
        {"a plain comma is text", Qt::Key_Comma, Qt::NoModifier, false, 1, 2},
        {"a plain q is text", Qt::Key_Q, Qt::NoModifier, false, 1, 2},
        {"Ctrl+Shift+, is not the command", Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier, false, 1, 2},
        {"Ctrl+Alt+Q is not the command", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, false, 1, 2},
        {"Ctrl+. is not the command", Qt::Key_Period, Qt::ControlModifier, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(press(window, c.key, c.modifiers), c.claimed);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(quit, c.quit);
    }
}
