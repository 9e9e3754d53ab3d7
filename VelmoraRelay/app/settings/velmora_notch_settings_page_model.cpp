/*
 * Connects the island preferences editor to the main window's coordinator. The view and the editor
 * may be set in either order; once both are present the editor is configured and given a preview
 * state. After that, each stateChanged from the coordinator builds a new preview state, while a
 * language change only makes QML read the texts again.
 */
#include "VelmoraRelay/app/settings/velmora_notch_settings_page_model.h"

#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/island/velmora_duo_island_settings_model.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/island/velmora_island_settings_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"

namespace velmora {

// The shared clock belongs to the process, so the shared_ptr gets a deleter that does nothing. A
// clock from setClock is owned in the usual way.
VelmoraNotchSettingsPageModel::VelmoraNotchSettingsPageModel(QObject* parent)
    : QObject(parent), m_clock(std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) { }))
{
}

VelmoraContentState VelmoraNotchSettingsPageModel::previewState(const QList<CodexTaskSnapshot>& tasks,
                                                                const CodexUsageSnapshot& usage,
                                                                std::int64_t nowEpochSeconds)
{
    VelmoraContentState::Details details;
    details.usage = usage;
    details.generatedAtEpochSeconds = nowEpochSeconds;
    // The standard construction: the roster and the legacy list both come from the one task list.
    return VelmoraContentState(tasks, tasks, details);
}

QObject* VelmoraNotchSettingsPageModel::viewObject() const { return m_view; }

void VelmoraNotchSettingsPageModel::setViewObject(QObject* view)
{
    auto* mainView = qobject_cast<VelmoraMacMainWindowView*>(view);
    if (mainView == m_view)
        return;
    // Both links to the previous view go first; otherwise its coordinator would still refresh the
    // preview, and its language changes would still emit viewChanged.
    disconnect(m_relay);
    disconnect(m_language);
    m_view = mainView;
    if (mainView) {
        // The link is made to the coordinator the view has at this moment. With none, the preview
        // is still built but has nothing to follow.
        if (RelayViewModel* model = mainView->model())
            m_relay = connect(model, &RelayViewModel::stateChanged, this, &VelmoraNotchSettingsPageModel::refreshPreview);
        m_language = connect(mainView, &VelmoraMacMainWindowView::languageRawValueChanged, this,
                             &VelmoraNotchSettingsPageModel::viewChanged);
    }
    // Runs here and in setIslandSettingsObject, because either object can arrive last. It does
    // nothing until both are there.
    configureIslandSettings();
    emit viewChanged();
}

QObject* VelmoraNotchSettingsPageModel::islandSettingsObject() const { return m_islandSettings; }

void VelmoraNotchSettingsPageModel::setIslandSettingsObject(QObject* settings)
{
    auto* island = qobject_cast<VelmoraIslandSettingsViewModel*>(settings);
    if (island == m_islandSettings)
        return;
    m_islandSettings = island;
    configureIslandSettings();
    emit viewChanged();
}

void VelmoraNotchSettingsPageModel::setClock(std::shared_ptr<Clock> clock)
{
    // The clock must not be null, since building a preview state reads the time from it.
    m_clock = std::move(clock);
    refreshPreview();
}

QString VelmoraNotchSettingsPageModel::cardTitle() const { return localizedText(u"Mac notch"); }

VelmoraIslandSettingsState::Options VelmoraNotchSettingsPageModel::islandOptions() const
{
    VelmoraIslandSettingsState::Options options;
    options.usesLocalPreferences = false;
    if (m_view)
        options.draftDefaults = m_view->standardDefaults();
    // Whatever was saved, the other devices get this computer's state again at once.
    QPointer<RelayViewModel> model = m_view ? m_view->model() : nullptr;
    // The callback holds a QPointer to the coordinator and not this page model, so it can outlive
    // the page, and a save after the coordinator is gone publishes nothing.
    options.didSave = [model](const VelmoraIslandPreferences&) {
        if (model)
            model->publishState(true);
    };
    options.pendingMessage = localizedText(u"Saved on this device; not synced. The Bridge has not accepted this selection.");
    return options;
}

// Without a view or a coordinator the previews get no tasks and a default usage, still stamped
// with the current time.
VelmoraContentState VelmoraNotchSettingsPageModel::currentPreviewState() const
{
    RelayViewModel* model = m_view ? m_view->model() : nullptr;
    if (!model)
        return previewState({}, CodexUsageSnapshot(), m_clock->nowEpochSeconds());
    return previewState(model->tasks(), model->usage(), m_clock->nowEpochSeconds());
}

void VelmoraNotchSettingsPageModel::configureIslandSettings()
{
    if (!m_islandSettings || !m_view)
        return;
    VelmoraIslandSettingsViewModel& island = *m_islandSettings;
    // The options capture the view's defaults store and coordinator as they are now, so a new view
    // needs a new configure call.
    island.configure(islandOptions());
    island.setVariant(VelmoraVariant::dashboard);
    island.setActivity(std::nullopt, false, [] { });
    // Previews and controls on this page change without animation.
    island.islandPreviewModel().setAnimationsEnabled(false);
    island.lockScreenPreviewModel().setAnimationsEnabled(false);
    island.duoModel().previewModel().setAnimationsEnabled(false);
    // Gives the newly configured editor its content at once, without waiting for the next
    // stateChanged.
    refreshPreview();
}

void VelmoraNotchSettingsPageModel::refreshPreview()
{
    // A coordinator change or a new clock can come before the editor is set, so both objects are
    // checked again here.
    if (m_islandSettings && m_view)
        m_islandSettings->setContentState(currentPreviewState());
}

} // namespace velmora

#include "moc_velmora_notch_settings_page_model.cpp"
