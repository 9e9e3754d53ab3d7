#pragma once

class QWindow;

namespace velmora {

// The application's window a sign-in presents over: the focused window, else the first visible
// top-level window that is not minimised and can take focus; none otherwise.
QWindow* activeSignInWindow();

} // namespace velmora
