/*
 * Turns the main window view's settings state into the texts, flags, section list and geometry
 * that the settings page binds to. The model stores just a guarded pointer to the view and the
 * shown computer's id; the getters work their result out on each read, and the single changed
 * signal makes the bound properties be read again. User actions go the other way: they are handed
 * to the view, and the page redraws when the view's own signals, connected in setView(), come
 * back.
 */
#include "VelmoraRelay/app/settings/velmora_settings_container_model.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <algorithm>

namespace velmora {

namespace velmora_settings_container {

// The padding chosen here also decides the content width, since pageWidth() takes it off both
// sides of 456: general gets 456 - 2 * 32 = 392, account and worktrees 456 - 2 * 16 = 424, the
// others the full 456.
PageFrame pageFrame(VelmoraMacSettingsSection section)
{
    switch (section) {
    case VelmoraMacSettingsSection::general:
        return {456, 32};
    case VelmoraMacSettingsSection::account:
    case VelmoraMacSettingsSection::worktrees:
        return {424, 16};
    case VelmoraMacSettingsSection::relay:
    case VelmoraMacSettingsSection::agents:
    case VelmoraMacSettingsSection::notch:
    case VelmoraMacSettingsSection::appearance:
        break;
    }
    // Reached by the sections that break out of the switch. Their padding of 0 makes showsCard()
    // false. The switch has no default, so a compiler can point out a newly added section that
    // nobody placed.
    return {456, 0};
}

QString returnTabTitle(VelmoraMacWindowTab tab, const QString& worktreeToolNameRawValue)
{
    if (tab != VelmoraMacWindowTab::tidewarden)
        return velmora_mac_window_tab::title(tab);
    // The comparison is exact and case-sensitive: "Tidewarden" with a capital, or an empty text,
    // gives Viduza. Both names are literals that don't pass through localizedText().
    return worktreeToolNameRawValue == u"tidewarden" ? QStringLiteral("Tidewarden") : QStringLiteral("Viduza");
}

} // namespace velmora_settings_container

VelmoraSettingsContainerModel::VelmoraSettingsContainerModel(QObject* parent) : QObject(parent) {}

QObject* VelmoraSettingsContainerModel::viewObject() const
{
    return m_view.data();
}

void VelmoraSettingsContainerModel::setViewObject(QObject* view)
{
    // The cast gives null for an object of another class as well as for null, so either one
    // detaches the current view.
    setView(qobject_cast<VelmoraMacMainWindowView*>(view));
}

void VelmoraSettingsContainerModel::setView(VelmoraMacMainWindowView* view)
{
    // Setting the same view again must stop here, or each signal would be connected a second time
    // and changed would fire twice per change.
    if (m_view == view)
        return;
    // Cuts every connection from the old view to this model; otherwise a view that is no longer
    // shown would keep triggering redraws.
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (view) {
        const auto again = [this] { emit changed(); };
        connect(view, &VelmoraMacMainWindowView::derivedChanged, this, again);
        connect(view, &VelmoraMacMainWindowView::settingsSearchTextChanged, this, again);
        connect(view, &VelmoraMacMainWindowView::viewStateChanged, this, again);
        connect(view, &VelmoraMacMainWindowView::selectedSettingsSectionRawValueChanged, this, again);
        connect(view, &VelmoraMacMainWindowView::worktreeToolNameRawValueChanged, this, again);
        connect(view, &VelmoraMacMainWindowView::languageRawValueChanged, this, again);
    }
    // Also sent after a null view, so that bindings fall back to the getters' empty results.
    emit changed();
}

void VelmoraSettingsContainerModel::setShownComputerID(const QString& id)
{
    m_shownComputerID = id;
    emit changed();
}

QString VelmoraSettingsContainerModel::backTitle() const
{
    return localizedText(u"Back to app");
}

QString VelmoraSettingsContainerModel::backHint() const
{
    if (!m_view)
        return {};
    const auto tab = velmora_mac_window_tab::fromRawValue(m_view->settingsReturnTabRawValue());
    // A text that names no tab falls back to the overview, and so does "settings" itself, because
    // the hint must not promise a return to the page the user is already on.
    const VelmoraMacWindowTab target = tab && *tab != VelmoraMacWindowTab::settings ? *tab : VelmoraMacWindowTab::overview;
    return localizedFormat(u"Returns to %@",
                           {velmora_settings_container::returnTabTitle(target, m_view->worktreeToolNameRawValue())});
}

QString VelmoraSettingsContainerModel::searchPlaceholder() const
{
    return localizedText(u"Search settings…");
}

bool VelmoraSettingsContainerModel::showsClearButton() const
{
    // The raw text: a text of spaces counts.
    return m_view && !m_view->settingsSearchText().isEmpty();
}

QString VelmoraSettingsContainerModel::clearLabel() const
{
    return localizedText(u"Clear settings search");
}

// Entries keep the order of visibleSettingsSections(). The current section is matched against that
// list, so when a search leaves it out no entry has isCurrent set. Without a view the list is
// empty.
QVariantList VelmoraSettingsContainerModel::sections() const
{
    QVariantList list;
    if (!m_view)
        return list;
    const VelmoraMacSettingsSection current = m_view->currentSettingsSection();
    for (const VelmoraMacSettingsSection section : m_view->visibleSettingsSections()) {
        list << QVariantMap{{QStringLiteral("rawValue"), rawValue(section)},
                            {QStringLiteral("objectName"), QStringLiteral("VelmoraSettingsSection.") + rawValue(section)},
                            {QStringLiteral("title"), velmora_mac_settings_section::title(section)},
                            {QStringLiteral("icon"), velmora_mac_settings_section::systemImage(section)},
                            {QStringLiteral("isCurrent"), section == current}};
    }
    return list;
}

QString VelmoraSettingsContainerModel::listTitle() const
{
    return localizedText(u"Settings");
}

// Depends on the id alone, not on the view; an empty id also counts as another computer.
bool VelmoraSettingsContainerModel::showsThisComputerNote() const
{
    return m_shownComputerID != u"this-mac";
}

QString VelmoraSettingsContainerModel::thisComputerNote() const
{
    return localizedText(u"Settings for This Mac");
}

QString VelmoraSettingsContainerModel::headerTitle() const
{
    return m_view ? velmora_mac_settings_section::title(m_view->currentSettingsSection()) : QString();
}

bool VelmoraSettingsContainerModel::showsNoResults() const
{
    return m_view && m_view->visibleSettingsSections().isEmpty();
}

QString VelmoraSettingsContainerModel::noResultsTitle() const
{
    return localizedText(u"No settings found");
}

QString VelmoraSettingsContainerModel::noResultsDetail() const
{
    return localizedText(u"Try another search.");
}

QUrl VelmoraSettingsContainerModel::pageUrl() const
{
    // Both tests are needed: showsNoResults() is false without a view, so it can't stand in for
    // the null check.
    if (!m_view || showsNoResults())
        return {};
    return m_view->pages().pageUrl(m_view->currentSettingsSection());
}

double VelmoraSettingsContainerModel::pageWidth() const
{
    // Every page with its card comes to the column's 456 points.
    return 456 - 2 * cardPadding();
}

double VelmoraSettingsContainerModel::cardPadding() const
{
    // The "No settings found" page has a card too, so it gets a padding of 16 whatever section is
    // current, and showsCard() stays true.
    if (!m_view || showsNoResults())
        return 16;
    return velmora_settings_container::pageFrame(m_view->currentSettingsSection()).cardPadding;
}

// A raw value that names no section is dropped before it can reach the view. Nothing is emitted
// here; the redraw relies on selectedSettingsSectionRawValueChanged.
void VelmoraSettingsContainerModel::selectSection(const QString& sectionRawValue)
{
    if (m_view && velmora_mac_settings_section::fromRawValue(sectionRawValue))
        m_view->setSelectedSettingsSectionRawValue(sectionRawValue);
}

void VelmoraSettingsContainerModel::setSearchText(const QString& text)
{
    if (m_view)
        m_view->setSettingsSearchText(text);
}

void VelmoraSettingsContainerModel::clearSearch()
{
    setSearchText(QString());
}

void VelmoraSettingsContainerModel::back()
{
    if (m_view)
        m_view->backFromSettings();
}

double VelmoraSettingsContainerModel::columnX(double detailWidth) const
{
    // Centring wins while it leaves at least 24, which is from a width of 504 on: 1000 gives (1000
    // - 456) / 2 = 272, while 480 would give 12 and is raised to 24.
    return std::max(24.0, (detailWidth - kColumnWidth) / 2);
}

double VelmoraSettingsContainerModel::noResultsHeight(double contentHeight) const
{
    // The 32 is the card's padding of 16 above and below, added after the minimum is applied:
    // content of 100 gives 180 + 32 = 212, content of 300 gives 332.
    return std::max(180.0, contentHeight) + 32;
}

} // namespace velmora

#include "moc_velmora_settings_container_model.cpp"
