/*
 * Sends made-up key events to a window and counts the callback's runs before the command is
 * installed, after two installs, and for near misses of the shortcut.
 */
#include "VelmoraRelay/app/velmora_settings_command.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

bool press(QWindow& window, int key, Qt::KeyboardModifiers modifiers)
{
    // Qt offers a key as a ShortcutOverride before its KeyPress, so both go out in that order; the
    // result tells whether the override was claimed.
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QStringLiteral(","));
    QCoreApplication::sendEvent(&window, &override);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QStringLiteral(","));
    QCoreApplication::sendEvent(&window, &event);
    return override.isAccepted();
}

} // namespace

TEST(SettingsCommand, ControlCommaInTheWindowOpensTheSettings)
{
    int opened = 0;
    VelmoraSettingsCommand command([&] { ++opened; });
    QWindow window;
    press(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(opened, 0) << "not installed yet";

    command.install(&window);
    command.install(&window);
    EXPECT_TRUE(press(window, Qt::Key_Comma, Qt::ControlModifier));
    EXPECT_EQ(opened, 1) << "installed once";
    press(window, Qt::Key_Comma, Qt::NoModifier);
    press(window, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    // The event's text is still a comma here, so the key code has to decide.
    press(window, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(opened, 1) << "only Ctrl+,";
}
