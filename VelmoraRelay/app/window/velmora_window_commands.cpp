/*
 * Filters the key events of the windows it is installed on and runs the matching command. A press
 * is first claimed at its ShortcutOverride stage, then acted on when the KeyPress follows; both
 * stages use commandOf(), so they agree on the keys.
 */
#include "VelmoraRelay/app/window/velmora_window_commands.h"

#include <QKeyEvent>

namespace velmora {

namespace {

// The command a key press runs: none unless it is Ctrl with the command's key alone.
const std::function<void()>* commandOf(const QKeyEvent& key, const VelmoraWindowCommands::Actions& actions)
{
    // The keypad flag is ignored, but another modifier rules the key out: Ctrl+Shift+Q doesn't
    // quit.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return nullptr;
    if (key.key() == Qt::Key_Comma)
        return &actions.openSettings;
    if (key.key() == Qt::Key_Q)
        return &actions.quit;
    return nullptr;
}

} // namespace

VelmoraWindowCommands::VelmoraWindowCommands(Actions actions, QObject* parent)
    : QObject(parent), m_actions(std::move(actions))
{
}

void VelmoraWindowCommands::install(QObject* window)
{
    // The mark is kept on the window itself, so a second VelmoraWindowCommands object skips it
    // too.
    if (!window || window->property("velmoraWindowCommands").toBool())
        return;
    window->setProperty("velmoraWindowCommands", true);
    window->installEventFilter(this);
}

bool VelmoraWindowCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && commandOf(*static_cast<QKeyEvent*>(event), m_actions)) {
        // Claimed before any control inside takes it as text.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        if (const std::function<void()>* command = commandOf(*static_cast<QKeyEvent*>(event), m_actions)) {
            // An empty action runs nothing, yet its key is still consumed.
            if (*command)
                (*command)();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora

#include "moc_velmora_window_commands.cpp"
