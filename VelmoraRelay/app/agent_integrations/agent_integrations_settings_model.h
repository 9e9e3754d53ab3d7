#pragma once

// The agent integrations settings page: the built-in providers (Codex, Grok Build, Claude Code),
// the hook-integration tools and the usage-only providers as one list of items, each with what its
// row, pill or card shows, and the operations the user starts from them. It reads the coordinator,
// its agent activity store and the additional-usage store on every change and never talks to a
// provider itself. Main thread only.

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/app/agent_integrations/agent_integration_item.h"
#include "VelmoraRelay/app/agent_integrations/agent_provider_style.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorofwd.h>

#include <optional>

namespace velmora {

class AdditionalUsageStore;
class RelayViewModel;

class AgentIntegrationsSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the main window over its coordinator")
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    // Every additional-usage provider, in declaration order, in the two card-less forms of its row.
    Q_PROPERTY(QVariantList embeddedUsageItems READ embeddedUsageItems NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList optionsOnlyUsageItems READ optionsOnlyUsageItems NOTIFY itemsChanged)
    Q_PROPERTY(bool showsProviderPills READ showsProviderPills WRITE setShowsProviderPills NOTIFY layoutChanged)
    Q_PROPERTY(QString effectiveLayout READ effectiveLayoutName NOTIFY layoutChanged)
    Q_PROPERTY(bool usesGrid READ usesGrid NOTIFY layoutChanged)
    Q_PROPERTY(double gridMinimumWidth READ gridMinimumWidth NOTIFY layoutChanged)
    Q_PROPERTY(double gridMaximumWidth READ gridMaximumWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool isOnboarding READ isOnboarding CONSTANT)
    Q_PROPERTY(bool showsDescription READ showsDescription CONSTANT)
    Q_PROPERTY(bool separateDescriptionCard READ separateDescriptionCard CONSTANT)
    Q_PROPERTY(bool showsQANote READ showsQANote CONSTANT)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY itemsChanged)
    Q_PROPERTY(QString qaNoteText READ qaNoteText NOTIFY itemsChanged)
    Q_PROPERTY(QString pillViewTitle READ pillViewTitle NOTIFY itemsChanged)
    Q_PROPERTY(QString cleanupRetryTitle READ cleanupRetryTitle NOTIFY itemsChanged)

public:
    struct Options {
        bool separateDescriptionCard = true;
        bool isOnboarding = false;
        AgentIntegrationCardLayout cardLayout = AgentIntegrationCardLayout::legacy;
        // Whether the QA configuration in force disables the personal providers (the process's
        // own when unset).
        std::optional<bool> disablesPersonalProviders;
    };

    AgentIntegrationsSettingsModel(RelayViewModel& coordinator, AdditionalUsageStore& usage, Options options,
                                   QObject* parent = nullptr);

    // ---- What the page shows ----
    QVariantList items() const { return m_items; }
    QVariantList embeddedUsageItems() const { return m_embeddedUsageItems; }
    QVariantList optionsOnlyUsageItems() const { return m_optionsOnlyUsageItems; }
    // The items as built for the effective layout, in page order.
    QList<AgentIntegrationItem> itemValues() const;
    AgentIntegrationCardLayout effectiveLayout() const;
    QString effectiveLayoutName() const;
    bool usesGrid() const { return effectiveLayout() != AgentIntegrationCardLayout::legacy; }
    double gridMinimumWidth() const;
    // Zero: unbounded.
    double gridMaximumWidth() const;
    // The width of a grid cell in a row `available` wide: the layout's fixed card width, or for
    // pills the share of as many columns of at least 210 as fit (18 apart).
    Q_INVOKABLE double gridCellWidth(double available) const;
    // The space between items (18 in the grid, 16 in the list) and the description's inset in
    // its own card (32, none without the card).
    Q_PROPERTY(double itemSpacing READ itemSpacing NOTIFY layoutChanged)
    double itemSpacing() const { return usesGrid() ? 18 : 16; }
    Q_PROPERTY(double descriptionInset READ descriptionInset CONSTANT)
    double descriptionInset() const { return separateDescriptionCard() ? 32 : 0; }
    bool showsProviderPills() const { return m_showsProviderPills; }
    void setShowsProviderPills(bool shows);
    bool isOnboarding() const { return m_options.isOnboarding; }
    bool showsDescription() const { return !m_options.isOnboarding; }
    bool separateDescriptionCard() const { return m_options.separateDescriptionCard; }
    bool showsQANote() const { return !m_options.isOnboarding && m_disablesPersonal; }
    QString descriptionText() const;
    QString qaNoteText() const;
    QString pillViewTitle() const;
    QString cleanupRetryTitle() const;

    // ---- What the user does, by item identifier ----
    Q_INVOKABLE void setItemEnabled(const QString& providerID, bool enabled);
    // The item's action button.
    Q_INVOKABLE void runAction(const QString& providerID);
    // An entry of the options menu or of a source menu (its `action`).
    Q_INVOKABLE void runOption(const QString& providerID, const QString& action);
    Q_INVOKABLE void retryClaudeCleanup();

    // The hook-integration tools whose connection flow runs, and the last failure of each flow.
    const QSet<AgentActivityIntegration>& activityConnecting() const { return m_activityConnecting; }
    const QHash<AgentActivityIntegration, QString>& activitySetupErrors() const { return m_activitySetupErrors; }
    const QSet<AdditionalUsageProvider>& usageConnecting() const { return m_usageConnecting; }
    const QHash<AdditionalUsageProvider, QString>& usageSetupErrors() const { return m_usageSetupErrors; }

signals:
    void itemsChanged();
    void layoutChanged();

private:
    enum class Kind { builtIn, activity, usage };

    void rebuild();
    AgentIntegrationItem builtInItem(AgentProvider provider, AgentIntegrationCardLayout layout) const;
    AgentIntegrationItem activityItem(AgentActivityIntegration integration, AgentIntegrationCardLayout layout) const;
    AgentIntegrationItem usageItem(AdditionalUsageProvider provider, AgentIntegrationCardLayout layout) const;
    // The usage providers the usage section lists: those without a hook integration of their own.
    static QList<AdditionalUsageProvider> usageSectionProviders();
    static std::optional<AdditionalUsageProvider> usageProvider(AgentActivityIntegration integration);

    // Hook-integration tools.
    void setActivityEnabled(AgentActivityIntegration integration, bool enabled);
    void startActivityFlow(AgentActivityIntegration integration, bool forced, bool customLocation);
    void continueActivityFlow(AgentActivityIntegration integration, bool forced, bool customLocation);
    void finishActivityFlow(AgentActivityIntegration integration);
    void refreshActivity(AgentActivityIntegration integration);
    void forgetActivity(AgentActivityIntegration integration);
    static QCoro::Task<void> runActivityUsageSetup(QPointer<AgentIntegrationsSettingsModel> self,
                                                   AgentActivityIntegration integration,
                                                   AdditionalUsageProvider provider, bool customLocation);
    // Usage-only providers.
    void connectUsage(AdditionalUsageProvider provider, std::optional<AdditionalUsageSource> source, bool customLocation);
    static QCoro::Task<void> runUsageSetup(QPointer<AgentIntegrationsSettingsModel> self,
                                           AdditionalUsageProvider provider,
                                           std::optional<AdditionalUsageSource> source, bool customLocation);
    // Built-in providers.
    void requestBuiltInAccess(AgentProvider provider, bool customLocation);

    RelayViewModel& m_coordinator;
    AdditionalUsageStore& m_usage;
    Options m_options;
    bool m_disablesPersonal = false;
    bool m_showsProviderPills = false;
    QVariantList m_items;
    QVariantList m_embeddedUsageItems;
    QVariantList m_optionsOnlyUsageItems;
    QSet<AgentActivityIntegration> m_activityConnecting;
    QHash<AgentActivityIntegration, QString> m_activitySetupErrors;
    QSet<AdditionalUsageProvider> m_usageConnecting;
    QHash<AdditionalUsageProvider, QString> m_usageSetupErrors;
};

} // namespace velmora
