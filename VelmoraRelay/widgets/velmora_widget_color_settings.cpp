/*
 * Gives a settings page live access to the stored widget colours. Getters load the record again on
 * each call and nothing is cached, so the change signal only has to tell listeners to ask again.
 * Saving checks, encodes and stores the record, then asks the widgets to reload; a failure at any
 * of the first steps returns an error and skips the reload.
 */
#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include <cerrno>

namespace velmora {

VelmoraWidgetColorSettings::VelmoraWidgetColorSettings(QObject* parent)
    : VelmoraWidgetColorSettings(VelmoraWidgetColorPreferences::sharedSuite(), parent)
{
}

VelmoraWidgetColorSettings::VelmoraWidgetColorSettings(std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_key(VelmoraWidgetColorPreferences::storageKey())
{
    // Without a store nothing is watched, the getters show the defaults and save() fails.
    if (m_store) {
        m_watch = connect(m_store.get(), &DefaultsStore::changed, this, [this](const QString& key) {
            // The store reports changes to other keys too, and these must not wake the listeners.
            if (key == m_key)
                emit preferencesChanged();
        });
    }
}

// Cut before the members go, since the handler reads m_key.
VelmoraWidgetColorSettings::~VelmoraWidgetColorSettings() { disconnect(m_watch); }

VelmoraWidgetColorPreferences VelmoraWidgetColorSettings::preferences() const
{
    return m_store ? VelmoraWidgetColorPreferences::load(*m_store) : VelmoraWidgetColorPreferences::defaults();
}

QString VelmoraWidgetColorSettings::scheme() const { return rawValue(preferences().scheme); }

QString VelmoraWidgetColorSettings::schemeTitle() const
{
    return velmora_widget_color_scheme::title(preferences().scheme);
}

bool VelmoraWidgetColorSettings::isOriginal() const
{
    return preferences().scheme == VelmoraWidgetColorScheme::original;
}

QColor VelmoraWidgetColorSettings::usageColor() const { return preferences().usageDisplayColor(); }
QColor VelmoraWidgetColorSettings::overPaceColor() const { return preferences().overPaceDisplayColor(); }
QColor VelmoraWidgetColorSettings::paceColor() const { return preferences().paceDisplayColor(); }

QColor VelmoraWidgetColorSettings::resetLineColor() const
{
    return VelmoraWidgetColorPreferences::color(preferences().resetLine);
}

Expected<void> VelmoraWidgetColorSettings::save(const VelmoraWidgetColorPreferences& preferences)
{
    if (!m_store)
        return unexpected(PlatformError{QStringLiteral("No defaults suite to store the widget colours in"), 0});
    // decoded() applies the same rule, so a record that broke it would be stored but read back as
    // the original palette.
    if (!preferences.hasDistinctPaceColors())
        return unexpected(PlatformError{QStringLiteral("The usage, over-pace and pace colours are too alike"), EINVAL});
    const QString text = preferences.storedValue();
    if (text.isEmpty())
        return unexpected(PlatformError{QStringLiteral("The widget colours could not be encoded"), 0});
    if (auto stored = m_store->set(m_key, text); !stored)
        return stored;
    // This must follow the write: widgets that reload earlier would read the old record.
    VelmoraWidgetCenter::reloadAllTimelines();
    return {};
}

} // namespace velmora

#include "moc_velmora_widget_color_settings.cpp"
