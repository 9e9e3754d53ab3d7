/*
 * Turns the shelf controller's state into values that a settings view can bind to, and passes the
 * view's choices back to the controller. Changes in the controller or in its published state all
 * end in update(), which lays out the preview and then announces one shared signal for every
 * property that can change. The getters compute their result on each call and have a fallback for
 * a missing controller. Pickers work by row index, so the lists and the index methods have to
 * agree on order.
 */
#include "VelmoraRelay/notch_shelf/notch_settings_model.h"

#include "VelmoraRelay/island/velmora_island_settings_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_controller.h"
#include "VelmoraRelay/notch_shelf/notch_shelf_view_model.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"

namespace velmora {

NotchSettingsModel::NotchSettingsModel(QObject* parent) : QObject(parent), m_preview(new NotchShelfViewModel(this))
{
    // The preview draws the bar only: a tap or key on it opens nothing.
    m_preview->setOffersAction(false);
}

void NotchSettingsModel::update()
{
    // The preview is laid out before anything reads the new values.
    syncPreview();
    // One signal covers all the changing properties, so bindings read every getter again, even
    // where its value is the same.
    emit changed();
}

void NotchSettingsModel::syncPreview()
{
    // The controller is held by a guarded pointer that turns null when it is destroyed, so the
    // preview may be handed a null state here.
    m_preview->setPublishedState(m_controller ? m_controller->publishedState() : nullptr);
    if (m_controller) {
        m_preview->setComplications(m_controller->leftComplication(), m_controller->rightComplication());
        m_preview->setSelectedProvider(rawValue(m_controller->selectedProvider()));
        m_preview->setLayout(m_controller->currentLayout());
    } else {
        // With no controller there is nothing to place, so an earlier layout is cleared instead of
        // staying on view.
        m_preview->setLayout(std::nullopt);
    }
    m_preview->refresh();
}

QObject* NotchSettingsModel::previewObject() const { return m_preview; }

bool NotchSettingsModel::showsPreview() const { return m_preview->hasLayout(); }

QObject* NotchSettingsModel::controllerObject() const { return m_controller; }

void NotchSettingsModel::setControllerObject(QObject* controller)
{
    // An object of another type casts to null and so detaches the model, just as passing null
    // does.
    setController(qobject_cast<NotchShelfController*>(controller));
}

void NotchSettingsModel::setController(NotchShelfController* controller)
{
    if (controller == m_controller)
        return;
    // On the first call these handles are still empty, and disconnecting an empty handle does
    // nothing.
    disconnect(m_settings);
    disconnect(m_displays);
    // These connections start at the published state, not at the controller, so they would go on
    // calling update() after a switch to another controller if they were not cut here.
    for (QMetaObject::Connection& connection : m_relay)
        disconnect(connection);
    m_controller = controller;
    if (controller) {
        m_settings = connect(controller, &NotchShelfController::settingsChanged, this, &NotchSettingsModel::update);
        m_displays = connect(controller, &NotchShelfController::displaysChanged, this, &NotchSettingsModel::update);
        // The caption and the preview read the connection, the tasks and the usage.
        if (VelmoraPublishedState* state = controller->publishedState()) {
            m_relay = {connect(state, &VelmoraPublishedState::connectionsChanged, this, &NotchSettingsModel::update),
                       connect(state, &VelmoraPublishedState::tasksChanged, this, &NotchSettingsModel::update),
                       connect(state, &VelmoraPublishedState::usageChanged, this, &NotchSettingsModel::update)};
        }
    }
    // Runs for a null controller too, so that bound views drop to the fallback values.
    update();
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
    // This test comes first because isEnabled() is true only with a controller, which lets the
    // next condition use the pointer unchecked. A shelf that is off is therefore reported as off
    // even while the relay is disconnected.
    if (!isEnabled())
        return localizedText(u"Preview · Shelf is off");
    if (!m_controller->publishedState() || !m_controller->publishedState()->connections().isConnected)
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

QStringList NotchSettingsModel::complicationTitles() const
{
    QStringList titles;
    // Walks the same list as complicationItems() and the index methods, so a row number means the
    // same complication in all of them.
    for (const auto complication : allNotchShelfComplications())
        titles.append(title(complication));
    return titles;
}

QStringList NotchSettingsModel::displayTitles() const
{
    QStringList titles;
    // Taken from displayItems() so that titles and values stay row for row alike, including the
    // extra row for a saved display that is gone.
    for (const QVariant& item : displayItems())
        titles.append(item.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

QVariantMap NotchSettingsModel::style() const { return VelmoraIslandSettingsViewModel::cardStyle(); }

int NotchSettingsModel::leftIndex() const
{
    return m_controller ? int(allNotchShelfComplications().indexOf(m_controller->leftComplication())) : 0;
}

int NotchSettingsModel::rightIndex() const
{
    // The fallbacks 0 and 1 put the two pickers on different rows while there is no controller.
    return m_controller ? int(allNotchShelfComplications().indexOf(m_controller->rightComplication())) : 1;
}

void NotchSettingsModel::setEnabled(bool enabled)
{
    if (m_controller)
        m_controller->setEnabled(enabled);
}

void NotchSettingsModel::chooseLeft(int index)
{
    // An index outside the list, such as the -1 a picker may report for no selection, is ignored.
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
        // An empty saved id matches nothing here, because the controller leaves screens without an
        // id out of its list.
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
    // Keeps a row for the saved display while it is unplugged, so the picker can still show it.
    // With two displays connected and a third one saved, the rows are Automatic, the two displays
    // and this one, and displayIndex() gives 3.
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
    // Starts at 1 because row 0 is Automatic, which the empty-id test above has already answered.
    for (int i = 1; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("value")).toString() == m_controller->selectedDisplayID())
            return i;
    }
    return 0;
}

void NotchSettingsModel::chooseDisplay(int index)
{
    // The row is looked up in a list built now, not in the one the view was given. Choosing
    // Automatic saves its empty value, and choosing the disconnected row saves the same id again.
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
    // Both texts concern a saved display; with Automatic chosen the method has already returned.
    return savedDisplayIsConnected() ? localizedText(u"If this display disconnects, Automatic is used until it returns.")
                                     : localizedText(u"Your saved display will be used again when it reconnects.");
}

} // namespace velmora

#include "moc_notch_settings_model.cpp"
