/*
 * Makes the page's models on demand from one main window view and keeps them in step with it. An
 * accessor builds its model on the first read that finds what it needs, as a child of this object,
 * and returns the same one afterwards. The sidebars and the settings container also follow the
 * view's computer monitor, each taking the current choice once and then every change. Setting
 * another view deletes all models before viewChanged is emitted, so bindings that read again get
 * models of the new view.
 */
#include "VelmoraRelay/app/destinations/velmora_agent_view_models.h"

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/agent_integrations/agent_integrations_settings_model.h"
#include "VelmoraRelay/app/settings/velmora_general_settings_model.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/sidebar/velmora_main_sidebar_model.h"
#include "VelmoraRelay/app/sidebar/velmora_provider_sidebar_model.h"
#include "VelmoraRelay/app/settings/velmora_settings_container_model.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include <QDateTime>

namespace velmora {

namespace {

AdditionalUsageStore* g_usageStore = nullptr;

// The view's defaults, shared without taking ownership: the view outlives its pages.
std::shared_ptr<DefaultsStore> viewDefaults(VelmoraMacMainWindowView& view)
{
    // The aliasing constructor with an empty owner gives a non-null pointer that counts no
    // references and deletes nothing.
    return std::shared_ptr<DefaultsStore>(std::shared_ptr<void>(), &view.defaults());
}

} // namespace

VelmoraAgentViewModels::VelmoraAgentViewModels(QObject* parent) : QObject(parent) {}

VelmoraAgentViewModels::~VelmoraAgentViewModels() = default;

// One store for all objects of this class, not owned here. Models take a reference to it when they
// are made, so a later call affects only models made after it, and the store must outlive those
// that use it.
void VelmoraAgentViewModels::setAdditionalUsageStore(AdditionalUsageStore* store)
{
    g_usageStore = store;
}

QObject* VelmoraAgentViewModels::viewObject() const
{
    return m_view.data();
}

void VelmoraAgentViewModels::setViewObject(QObject* view)
{
    // An object of another type becomes null here and is treated like no view.
    auto* mainView = qobject_cast<VelmoraMacMainWindowView*>(view);
    if (m_view == mainView)
        return;
    // Must run while m_view still names the old view, because reset disconnects from it.
    reset();
    m_view = mainView;
    if (mainView) {
        connect(mainView, &VelmoraMacMainWindowView::derivedChanged, this, &VelmoraAgentViewModels::syncMainSidebar);
        connect(mainView, &VelmoraMacMainWindowView::viewStateChanged, this, &VelmoraAgentViewModels::syncMainSidebar);
    }
    emit viewChanged();
}

void VelmoraAgentViewModels::reset()
{
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    // Models that were not asked for are null, and deleting null does nothing. The pointers must
    // be cleared afterwards, since the accessors take a non-null one as ready to use.
    for (QObject* model : std::initializer_list<QObject*>{m_providerSidebar, m_mainSidebar, m_settingsContainer,
                                                          m_generalSettings, m_agentIntegrations,
                                                          m_onboardingAgentIntegrations})
        delete model;
    m_providerSidebar = nullptr;
    m_mainSidebar = nullptr;
    m_settingsContainer = nullptr;
    m_generalSettings = nullptr;
    m_agentIntegrations = nullptr;
    m_onboardingAgentIntegrations = nullptr;
}

VelmoraProviderSidebarModel* VelmoraAgentViewModels::providerSidebar()
{
    // Null is not remembered: while the view has no coordinator each read tries again.
    if (!m_providerSidebar && m_view && m_view->model()) {
        m_providerSidebar = new VelmoraProviderSidebarModel(*m_view->model(), viewDefaults(*m_view), this);
        // The remote choice is the window's view state.
        QPointer<VelmoraMacMainWindowView> view = m_view;
        // The closures hold a guarded pointer: once the view is gone, reading gives "codex" and
        // writing does nothing.
        m_providerSidebar->bindRemoteChoice(
            [view] { return view ? view->remoteProviderRawValue() : QStringLiteral("codex"); },
            [view](const QString& rawValue) {
                if (view)
                    view->setRemoteProviderRawValue(rawValue);
            });
        // The choice is kept in the view, so the sidebar has to be told to read it again when the
        // view state changes.
        connect(m_view, &VelmoraMacMainWindowView::viewStateChanged, m_providerSidebar,
                &VelmoraProviderSidebarModel::refresh);
        // The pages show the computer the monitor has chosen.
        VelmoraComputerMonitor* monitor = m_view->computerMonitor();
        const auto follow = [sidebar = m_providerSidebar, view = m_view.data()] { sidebar->setShownComputer(view->shownComputer()); };
        // The sidebar is the connection's context, so deleting it in reset also ends this
        // connection.
        connect(monitor, &VelmoraComputerMonitor::changed, m_providerSidebar, follow);
        // The signal reports later changes only; this call brings in the computer shown now.
        follow();
    }
    return m_providerSidebar;
}

VelmoraMainSidebarModel* VelmoraAgentViewModels::mainSidebar()
{
    // Unlike the provider sidebar, this one needs only a view, not a coordinator.
    if (!m_mainSidebar && m_view) {
        m_mainSidebar = new VelmoraMainSidebarModel(viewDefaults(*m_view), m_view->accountSession(), this);
        m_mainSidebar->setHasAccountPage(m_view->pages().hasPage(VelmoraMacSettingsSection::account));
        // Has to come after m_mainSidebar is set, or it would return without doing anything. It
        // supplies the tab and planner state that the view had before the sidebar existed.
        syncMainSidebar();
        VelmoraComputerMonitor* monitor = m_view->computerMonitor();
        const auto follow = [sidebar = m_mainSidebar, view = m_view.data()] {
            sidebar->setShownComputer(view->shownComputer(), QDateTime::currentSecsSinceEpoch());
        };
        connect(monitor, &VelmoraComputerMonitor::changed, m_mainSidebar, follow);
        follow();
    }
    return m_mainSidebar;
}

VelmoraSettingsContainerModel* VelmoraAgentViewModels::settingsContainer()
{
    if (!m_settingsContainer && m_view) {
        m_settingsContainer = new VelmoraSettingsContainerModel(this);
        m_settingsContainer->setView(m_view);
        VelmoraComputerMonitor* monitor = m_view->computerMonitor();
        // Takes the monitor's selected ID, where the sidebars take the view's shown computer.
        const auto follow = [container = m_settingsContainer, monitor] { container->setShownComputerID(monitor->selectedID()); };
        connect(monitor, &VelmoraComputerMonitor::changed, m_settingsContainer, follow);
        follow();
    }
    return m_settingsContainer;
}

VelmoraGeneralSettingsModel* VelmoraAgentViewModels::generalSettings()
{
    if (!m_generalSettings && m_view)
        m_generalSettings = new VelmoraGeneralSettingsModel(viewDefaults(*m_view), this);
    return m_generalSettings;
}

AgentIntegrationsSettingsModel* VelmoraAgentViewModels::agentIntegrations()
{
    if (!m_agentIntegrations && m_view && m_view->model()) {
        AdditionalUsageStore& usage = g_usageStore ? *g_usageStore : AdditionalUsageStore::shared();
        m_agentIntegrations = new AgentIntegrationsSettingsModel(*m_view->model(), usage, {}, this);
    }
    return m_agentIntegrations;
}

AgentIntegrationsSettingsModel* VelmoraAgentViewModels::onboardingAgentIntegrations()
{
    if (!m_onboardingAgentIntegrations && m_view && m_view->model()) {
        AdditionalUsageStore& usage = g_usageStore ? *g_usageStore : AdditionalUsageStore::shared();
        // A second model rather than a mode of the first: options are handed over at construction,
        // and both can exist side by side on the same coordinator.
        AgentIntegrationsSettingsModel::Options options;
        options.separateDescriptionCard = false;
        options.isOnboarding = true;
        options.cardLayout = AgentIntegrationCardLayout::legacy;
        m_onboardingAgentIntegrations = new AgentIntegrationsSettingsModel(*m_view->model(), usage, options, this);
    }
    return m_onboardingAgentIntegrations;
}

// Returning a model as QObject needs its complete class, which the header only declares, so these
// property getters are defined here. A read from QML therefore goes through the accessor and may
// create the model.
QObject* VelmoraAgentViewModels::onboardingAgentIntegrationsObject() { return onboardingAgentIntegrations(); }

QObject* VelmoraAgentViewModels::providerSidebarObject()
{
    return providerSidebar();
}

QObject* VelmoraAgentViewModels::mainSidebarObject()
{
    return mainSidebar();
}

QObject* VelmoraAgentViewModels::settingsContainerObject()
{
    return settingsContainer();
}

QObject* VelmoraAgentViewModels::generalSettingsObject()
{
    return generalSettings();
}

QObject* VelmoraAgentViewModels::agentIntegrationsObject()
{
    return agentIntegrations();
}

void VelmoraAgentViewModels::syncMainSidebar()
{
    // The view's signals are connected as soon as the view is set, often before the sidebar is
    // made; such early calls end here.
    if (!m_mainSidebar || !m_view)
        return;
    m_mainSidebar->setCurrentTab(m_view->currentTabRawValue());
    m_mainSidebar->setResetPlannerPresented(m_view->resetPlannerPresented());
}

} // namespace velmora

#include "moc_velmora_agent_view_models.cpp"
