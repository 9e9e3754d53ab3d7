/*
 * Picks the window for a sign-in to present over, preferring the focused one and otherwise
 * searching the top-level windows, with null when none fits.
 */
#include "VelmoraRelay/account/active_sign_in_window.h"

#include <QGuiApplication>
#include <QWindow>

namespace velmora {

QWindow* activeSignInWindow()
{
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->windowState() != Qt::WindowMinimized
            && !(window->flags() & Qt::WindowDoesNotAcceptFocus))
            return window;
    }
    return nullptr;
}

} // namespace velmora
