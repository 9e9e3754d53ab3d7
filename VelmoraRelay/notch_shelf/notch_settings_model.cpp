#include "VelmoraRelay/notch_shelf/notch_settings_model.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"

namespace velmora {

NotchSettingsModel::NotchSettingsModel(QObject* parent) : QObject(parent) { }

QObject* NotchSettingsModel::controllerObject() const { return m_controller; }

void NotchSettingsModel::setControllerObject(QObject* controller)
{
    setController(qobject_cast<NotchShelfController*>(controller));
}

void NotchSettingsModel::setController(NotchShelfController* controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_settings);
    disconnect(m_displays);
    disconnect(m_relay);
    m_controller = controller;
    if (controller) {
        m_settings = connect(controller, &NotchShelfController::settingsChanged, this, &NotchSettingsModel::changed);
        m_displays = connect(controller, &NotchShelfController::displaysChanged, this, &NotchSettingsModel::changed);
        if (controller->model())
            m_relay = connect(controller->model(), &RelayViewModel::stateChanged, this, &NotchSettingsModel::changed);
    }
    emit changed();
}

QString NotchSettingsModel::toggleTitle() const { return localizedText(u"Show notch shelf"); }

bool NotchSettingsModel::isEnabled() const { return m_controller && m_controller->isEnabled(); }

bool NotchSettingsModel::toggleAvailable() const { return m_controller && m_controller->canPlaceShelf(); }

QString NotchSettingsModel::unavailableNote() const
{
    return m_controller ? m_controller->placementUnavailableReason() : QString();
}

QString NotchSettingsModel::previewCaption() const
{
    if (!isEnabled())
        return localizedText(u"Preview · Shelf is off");
    if (!m_controller->model() || !m_controller->model()->isConnected())
        return localizedText(u"Preview · Waiting for relay");
    return localizedText(u"Live preview");
}

double NotchSettingsModel::previewOpacity() const { return isEnabled() ? 1 : 0.4; }

QVariantList NotchSettingsModel::complicationItems() const
{
    QVariantList items;
    for (const auto complication : allNotchShelfComplications())
        items.append(QVariantMap{{QStringLiteral("title"), title(complication)},
                                 {QStringLiteral("value"), rawValue(complication)}});
    return items;
}

int NotchSettingsModel::leftIndex() const
{
    return m_controller ? int(allNotchShelfComplications().indexOf(m_controller->leftComplication())) : 0;
}

int NotchSettingsModel::rightIndex() const
{
    return m_controller ? int(allNotchShelfComplications().indexOf(m_controller->rightComplication())) : 1;
}

void NotchSettingsModel::setEnabled(bool enabled)
{
    if (m_controller)
        m_controller->setEnabled(enabled);
}

void NotchSettingsModel::chooseLeft(int index)
{
    if (m_controller && index >= 0 && index < allNotchShelfComplications().size())
        m_controller->setLeftComplication(allNotchShelfComplications()[index]);
}

void NotchSettingsModel::chooseRight(int index)
{
    if (m_controller && index >= 0 && index < allNotchShelfComplications().size())
        m_controller->setRightComplication(allNotchShelfComplications()[index]);
}

QString NotchSettingsModel::displayTitle() const { return localizedText(u"Display"); }

bool NotchSettingsModel::savedDisplayIsConnected() const
{
    if (!m_controller)
        return false;
    for (const auto& display : m_controller->availableDisplays()) {
        if (display.id == m_controller->selectedDisplayID())
            return true;
    }
    return false;
}

QVariantList NotchSettingsModel::displayItems() const
{
    QVariantList items{QVariantMap{{QStringLiteral("title"), localizedText(u"Automatic")}, {QStringLiteral("value"), QString()}}};
    if (!m_controller)
        return items;
    for (const auto& display : m_controller->availableDisplays())
        items.append(QVariantMap{{QStringLiteral("title"), display.name}, {QStringLiteral("value"), display.id}});
    if (!m_controller->selectedDisplayID().isEmpty() && !savedDisplayIsConnected())
        items.append(QVariantMap{{QStringLiteral("title"), localizedText(u"Disconnected — using Automatic")},
                                 {QStringLiteral("value"), m_controller->selectedDisplayID()}});
    return items;
}

int NotchSettingsModel::displayIndex() const
{
    if (!m_controller || m_controller->selectedDisplayID().isEmpty())
        return 0;
    const auto items = displayItems();
    for (int i = 1; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("value")).toString() == m_controller->selectedDisplayID())
            return i;
    }
    return 0;
}

void NotchSettingsModel::chooseDisplay(int index)
{
    const auto items = displayItems();
    if (m_controller && index >= 0 && index < items.size())
        m_controller->setSavedDisplayID(items[index].toMap().value(QStringLiteral("value")).toString());
}

QString NotchSettingsModel::automaticNote() const
{
    return localizedText(u"Automatic prefers the MacBook display. On other displays, the shelf sits at the top center.");
}

bool NotchSettingsModel::showsDisplayNote() const { return m_controller && !m_controller->selectedDisplayID().isEmpty(); }

QString NotchSettingsModel::displayNote() const
{
    if (!showsDisplayNote())
        return {};
    return savedDisplayIsConnected() ? localizedText(u"If this display disconnects, Automatic is used until it returns.")
                                     : localizedText(u"Your saved display will be used again when it reconnects.");
}

} // namespace velmora
