#pragma once

// The view models of the agent pages, made for one page of the main window from its view: the
// provider sidebar, the sidebar column, the settings container, the general settings and the agent
// integrations page. A page file creates one (`VelmoraAgentViewModels { view: root.view }`) and
// binds to the model it shows; each is made on first use and lives as long as the page.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class AdditionalUsageStore;
class AgentIntegrationsSettingsModel;
class VelmoraGeneralSettingsModel;
class VelmoraMacMainWindowView;
class VelmoraMainSidebarModel;
class VelmoraProviderSidebarModel;
class VelmoraSettingsContainerModel;

class VelmoraAgentViewModels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY viewChanged)
    // Null while the view has no coordinator.
    Q_PROPERTY(QObject* providerSidebar READ providerSidebarObject NOTIFY viewChanged)
    Q_PROPERTY(QObject* mainSidebar READ mainSidebarObject NOTIFY viewChanged)
    Q_PROPERTY(QObject* settingsContainer READ settingsContainerObject NOTIFY viewChanged)
    Q_PROPERTY(QObject* generalSettings READ generalSettingsObject NOTIFY viewChanged)
    Q_PROPERTY(QObject* agentIntegrations READ agentIntegrationsObject NOTIFY viewChanged)
    // The same integrations in the onboarding's form: no description, the legacy rows.
    Q_PROPERTY(QObject* onboardingAgentIntegrations READ onboardingAgentIntegrationsObject NOTIFY viewChanged)

public:
    explicit VelmoraAgentViewModels(QObject* parent = nullptr);
    ~VelmoraAgentViewModels() override;

    // The additional-usage store the agents page works with (none: the application's shared one).
    static void setAdditionalUsageStore(AdditionalUsageStore* store);

    QObject* viewObject() const;
    void setViewObject(QObject* view);

    VelmoraProviderSidebarModel* providerSidebar();
    VelmoraMainSidebarModel* mainSidebar();
    VelmoraSettingsContainerModel* settingsContainer();
    VelmoraGeneralSettingsModel* generalSettings();
    AgentIntegrationsSettingsModel* agentIntegrations();
    AgentIntegrationsSettingsModel* onboardingAgentIntegrations();

    QObject* providerSidebarObject();
    QObject* mainSidebarObject();
    QObject* settingsContainerObject();
    QObject* generalSettingsObject();
    QObject* agentIntegrationsObject();
    QObject* onboardingAgentIntegrationsObject();

signals:
    void viewChanged();

private:
    void reset();
    void syncMainSidebar();

    QPointer<VelmoraMacMainWindowView> m_view;
    VelmoraProviderSidebarModel* m_providerSidebar = nullptr;
    VelmoraMainSidebarModel* m_mainSidebar = nullptr;
    VelmoraSettingsContainerModel* m_settingsContainer = nullptr;
    VelmoraGeneralSettingsModel* m_generalSettings = nullptr;
    AgentIntegrationsSettingsModel* m_agentIntegrations = nullptr;
    AgentIntegrationsSettingsModel* m_onboardingAgentIntegrations = nullptr;
};

} // namespace velmora
