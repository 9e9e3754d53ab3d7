/*
 * Turns the main window's tab text into the state of a two-option picker. The view owns the choice
 * and this model keeps no copy: chooseTab writes to the view, and the view's viewStateChanged
 * comes back as changed, on which tabs and showsBackground are read again.
 */
#include "VelmoraRelay/app/settings/velmora_appearance_settings_page_model.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QVariantMap>

namespace velmora {
namespace {

// Compared with the stored tag and not with the localized title, so the selection does not depend
// on the language.
constexpr char16_t kBackground[] = u"Background";

} // namespace

VelmoraAppearanceSettingsPageModel::VelmoraAppearanceSettingsPageModel(QObject* parent)
    : QObject(parent)
{
}

void VelmoraAppearanceSettingsPageModel::setView(VelmoraMacMainWindowView* view)
{
    if (m_view == view)
        return;
    // Without this the previous view would still trigger changed after being replaced.
    disconnect(m_connection);
    m_view = view;
    if (view) {
        m_connection = connect(view, &VelmoraMacMainWindowView::viewStateChanged, this,
                               &VelmoraAppearanceSettingsPageModel::changed);
    }
    emit changed();
}

QString VelmoraAppearanceSettingsPageModel::pickerTitle() const { return localizedText(u"Appearance"); }

// With no view set the background half is shown, and its tab is the selected one.
bool VelmoraAppearanceSettingsPageModel::showsBackground() const
{
    // Exactly "Background"; any other text, whoever wrote it, shows the widgets' half.
    return !m_view || m_view->appearanceTab() == QStringView(kBackground);
}

QVariantList VelmoraAppearanceSettingsPageModel::tabs() const
{
    // Read once so that exactly one of the two options is selected in the list.
    const bool background = showsBackground();
    return {
        QVariantMap{{QStringLiteral("tag"), QStringLiteral("Background")},
                    {QStringLiteral("title"), localizedText(u"Background")},
                    {QStringLiteral("isSelected"), background},
                    {QStringLiteral("objectName"), QStringLiteral("VelmoraAppearanceTab.Background")}},
        QVariantMap{{QStringLiteral("tag"), QStringLiteral("Widgets")},
                    {QStringLiteral("title"), localizedText(u"Widgets")},
                    {QStringLiteral("isSelected"), !background},
                    {QStringLiteral("objectName"), QStringLiteral("VelmoraAppearanceTab.Widgets")}},
    };
}

void VelmoraAppearanceSettingsPageModel::chooseTab(const QString& tag)
{
    // Nothing is emitted here; the picker follows when the view reports its new state. Without a
    // view the choice is dropped.
    if (m_view)
        m_view->setAppearanceTab(tag);
}

} // namespace velmora

#include "moc_velmora_appearance_settings_page_model.cpp"
