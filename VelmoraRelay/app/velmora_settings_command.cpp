/*
 * Filters the events of the windows it is installed on: it claims Ctrl+comma when Qt offers the
 * key as a shortcut override, then runs the stored action on the key press.
 */
#include "VelmoraRelay/app/velmora_settings_command.h"

#include <QKeyEvent>

namespace velmora {

namespace {

bool isSettingsShortcut(const QKeyEvent& key)
{
    // The keypad flag is ignored, but another modifier, as in Ctrl+Shift+comma, prevents a match.
    return key.key() == Qt::Key_Comma && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

VelmoraSettingsCommand::VelmoraSettingsCommand(std::function<void()> openSettings, QObject* parent)
    : QObject(parent), m_openSettings(std::move(openSettings))
{
}

void VelmoraSettingsCommand::install(QObject* window)
{
    // The mark sits on the window itself, so a second install adds no filter, even from another
    // command object.
    if (!window || window->property("velmoraSettingsCommand").toBool())
        return;
    window->setProperty("velmoraSettingsCommand", true);
    window->installEventFilter(this);
}

bool VelmoraSettingsCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isSettingsShortcut(*static_cast<QKeyEvent*>(event))) {
        // Claimed before any control inside takes it as text.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && isSettingsShortcut(*static_cast<QKeyEvent*>(event))) {
        if (m_openSettings)
            m_openSettings();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora

#include "moc_velmora_settings_command.cpp"
