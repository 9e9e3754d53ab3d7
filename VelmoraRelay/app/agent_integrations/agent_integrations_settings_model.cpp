/*
 * Builds the item lists of the agent integrations settings page and carries out what the user does
 * on it. Items are derived afresh from the coordinator, the activity store and the usage store,
 * then kept as QML maps that are replaced only when they differ. Signals from those three objects
 * lead to rebuild(), and operations here call it themselves when they change state of their own,
 * such as setup errors or the sets of running connections. A provider identifier coming back from
 * the view is looked up first as a hook integration, then as a usage provider, then as a built-in
 * one. Setup that needs the user runs asynchronously, and its continuations check that the model
 * still exists before touching it.
 */
#include "VelmoraRelay/app/agent_integrations/agent_integrations_settings_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace velmora {

namespace {

// Maps a built-in provider to the kind of home folder whose saved access the coordinator tracks.
// Anything but Grok and Claude falls back to the Codex kind.
AgentHomeAuthorizationKind homeKind(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::grok:
        return AgentHomeAuthorizationKind::grok;
    case AgentProvider::claude:
        return AgentHomeAuthorizationKind::claude;
    default:
        break;
    }
    return AgentHomeAuthorizationKind::codex;
}

// Separates the two card layouts from pill and legacy. The item builders use it to choose between
// setup step labels and the fields that only rows and pills have.
bool isCard(AgentIntegrationCardLayout layout)
{
    return layout == AgentIntegrationCardLayout::small || layout == AgentIntegrationCardLayout::medium;
}

// Lists the sources this provider supports, in allCases() order. The prefix becomes part of each
// action string, and runOption() cuts it off again to find the source, so the prefixes used here
// and there must stay the same.
QList<AgentIntegrationOption> sourceMenu(AdditionalUsageProvider provider, const QString& prefix)
{
    QList<AgentIntegrationOption> entries;
    for (const AdditionalUsageSource source : additional_usage_source::allCases()) {
        if (additional_usage_provider::supports(provider, source))
            entries << AgentIntegrationOption{prefix + rawValue(source), additional_usage_source::title(source), true, {}};
    }
    return entries;
}

} // namespace

// An explicit value in the options decides whether personal providers are disabled; the QA
// configuration counts only when the option is unset. The choice is stored once and stays fixed
// for this constructor's part of the setup.
AgentIntegrationsSettingsModel::AgentIntegrationsSettingsModel(RelayViewModel& coordinator, AdditionalUsageStore& usage,
                                                               Options options, QObject* parent)
    : QObject(parent),
      m_coordinator(coordinator),
      m_usage(usage),
      m_options(options),
      m_disablesPersonal(options.disablesPersonalProviders.value_or(VelmoraQAConfiguration::disablesPersonalProviders()))
{
    // One handler serves every signal, because an item mixes state from several sources. A single
    // user action may therefore cause several rebuilds; rebuild() drops those that change nothing.
    const auto again = [this] { rebuild(); };
    connect(&m_coordinator, &RelayViewModel::stateChanged, this, again);
    AgentActivityStore& activity = m_coordinator.agentActivity();
    connect(&activity, &AgentActivityStore::changed, this, again);
    connect(&activity, &AgentActivityStore::stateChanged, this, again);
    connect(&activity, &AgentActivityStore::installationsChanged, this, again);
    connect(&m_usage, &AdditionalUsageStore::enabledChanged, this, again);
    connect(&m_usage, &AdditionalUsageStore::readingsChanged, this, again);
    connect(&m_usage, &AdditionalUsageStore::messagesChanged, this, again);
    connect(&m_usage, &AdditionalUsageStore::refreshingChanged, this, again);
    // Fills the lists once at the start, since no signal has to arrive before the view first reads
    // them.
    rebuild();
}

// ---- Layout ----

AgentIntegrationCardLayout AgentIntegrationsSettingsModel::effectiveLayout() const
{
    // The pill switch counts only during onboarding. Elsewhere the layout given in the options
    // applies, even if the switch is on.
    if (m_options.isOnboarding && m_showsProviderPills)
        return AgentIntegrationCardLayout::pill;
    return m_options.cardLayout;
}

QString AgentIntegrationsSettingsModel::effectiveLayoutName() const
{
    switch (effectiveLayout()) {
    case AgentIntegrationCardLayout::small:
        return QStringLiteral("small");
    case AgentIntegrationCardLayout::medium:
        return QStringLiteral("medium");
    case AgentIntegrationCardLayout::pill:
        return QStringLiteral("pill");
    case AgentIntegrationCardLayout::legacy:
        break;
    }
    return QStringLiteral("legacy");
}

// Zero stands for "no grid": gridCellWidth() then gives the item the whole available width.
double AgentIntegrationsSettingsModel::gridMinimumWidth() const
{
    return effectiveLayout() == AgentIntegrationCardLayout::legacy ? 0 : agentIntegrationCardWidth(effectiveLayout());
}

// Cards have a fixed width, so their maximum equals their minimum. Zero means unbounded, which
// lets pills stretch to fill a line.
double AgentIntegrationsSettingsModel::gridMaximumWidth() const
{
    switch (effectiveLayout()) {
    case AgentIntegrationCardLayout::medium:
    case AgentIntegrationCardLayout::small:
        return agentIntegrationCardWidth(effectiveLayout());
    case AgentIntegrationCardLayout::pill:
    case AgentIntegrationCardLayout::legacy:
        break;
    }
    return 0;
}

// Works out the width of one cell: the full width for legacy, the fixed width for cards, and an
// even share of the line for pills.
double AgentIntegrationsSettingsModel::gridCellWidth(double available) const
{
    constexpr double kSpacing = 18;
    const double minimum = gridMinimumWidth();
    if (minimum <= 0)
        return available;
    if (gridMaximumWidth() > 0)
        return gridMaximumWidth();
    // Adding one spacing to the available width makes up for the last column having no gap after
    // it. With 700 available and pills of 210, 718 / 228 gives 3 columns, each (700 - 36) / 3,
    // about 221 wide. With 200 available the division gives 0, which is raised to 1 column, and
    // the cell stays at 210 even though that is wider than the space.
    const int columns = std::max(1, int((available + kSpacing) / (minimum + kSpacing)));
    return std::max(minimum, (available - kSpacing * (columns - 1)) / columns);
}

void AgentIntegrationsSettingsModel::setShowsProviderPills(bool shows)
{
    if (m_showsProviderPills == shows)
        return;
    // The flag is stored before the signal goes out, so that a slot reading the layout gets the
    // new one. The rebuild is needed as well, because the maps in the item list are made for one
    // particular layout.
    m_showsProviderPills = shows;
    emit layoutChanged();
    rebuild();
}

QString AgentIntegrationsSettingsModel::descriptionText() const
{
    return localizedText(
        u"Choose the agents you use. Enabled agents appear in the sidebar. Setup only asks for access when you choose to continue.");
}

QString AgentIntegrationsSettingsModel::qaNoteText() const
{
    return localizedText(
        u"Isolated QA: personal agent connections and usage access are disabled. Task-hook setup is limited to the QA fixture folder.");
}

QString AgentIntegrationsSettingsModel::pillViewTitle() const
{
    return localizedText(u"Pill view");
}

QString AgentIntegrationsSettingsModel::cleanupRetryTitle() const
{
    return localizedText(u"Retry Claude Cleanup");
}

// ---- Items ----

QList<AdditionalUsageProvider> AgentIntegrationsSettingsModel::usageSectionProviders()
{
    QList<AdditionalUsageProvider> providers;
    for (const AdditionalUsageProvider provider : additional_usage_provider::allCases()) {
        // A provider whose raw value is also a hook integration is left out, because
        // activityItem() already covers its usage part. Listing it here too would give two items
        // with the same identifier.
        if (!fromRawValue(std::type_identity<AgentActivityIntegration>(), rawValue(provider)))
            providers << provider;
    }
    return providers;
}

// The two enumerations are linked only by equal raw values. An empty result means the tool has
// hooks but no usage readings, and callers then skip the usage half.
std::optional<AdditionalUsageProvider> AgentIntegrationsSettingsModel::usageProvider(AgentActivityIntegration integration)
{
    return fromRawValue(std::type_identity<AdditionalUsageProvider>(), rawValue(integration));
}

// Fixes the order on the page: built-in providers, hook integrations, then usage-only providers.
QList<AgentIntegrationItem> AgentIntegrationsSettingsModel::itemValues() const
{
    const AgentIntegrationCardLayout layout = effectiveLayout();
    QList<AgentIntegrationItem> items;
    for (const AgentProvider provider : {AgentProvider::codex, AgentProvider::grok, AgentProvider::claude})
        items << builtInItem(provider, layout);
    for (const AgentActivityIntegration integration : agent_activity_integration::allCases()) {
        // Claude also exists as a hook integration, but its item is the built-in one above. The
        // operations below make the same exception when they look up an identifier.
        if (integration != AgentActivityIntegration::claude)
            items << activityItem(integration, layout);
    }
    for (const AdditionalUsageProvider provider : usageSectionProviders())
        items << usageItem(provider, layout);
    return items;
}

// Recomputes all three lists and publishes them together, so a reader never sees a new item list
// beside old compact ones.
void AgentIntegrationsSettingsModel::rebuild()
{
    QVariantList items;
    const AgentIntegrationCardLayout layout = effectiveLayout();
    for (const AgentIntegrationItem& item : itemValues())
        items << toVariantMap(item, layout);
    QVariantList embedded;
    QVariantList optionsOnly;
    // The compact lists cover every usage provider, including those the main list merges into a
    // hook integration. The legacy layout is passed because it fills the message, forget and
    // availability fields, which card layouts leave out or replace.
    for (const AdditionalUsageProvider provider : additional_usage_provider::allCases()) {
        const AgentIntegrationItem item = usageItem(provider, AgentIntegrationCardLayout::legacy);
        embedded << toVariantMap(item, AgentIntegrationCompactForm::embedded);
        optionsOnly << toVariantMap(item, AgentIntegrationCompactForm::optionsOnly);
    }
    // Comparing whole maps keeps itemsChanged() from firing when a signal made no visible
    // difference. Anything the view shows must therefore be part of these maps, or a change to it
    // would go unnoticed.
    if (items == m_items && embedded == m_embeddedUsageItems && optionsOnly == m_optionsOnlyUsageItems)
        return;
    m_items = items;
    m_embeddedUsageItems = embedded;
    m_optionsOnlyUsageItems = optionsOnly;
    emit itemsChanged();
}

// Derives the item of Codex, Grok or Claude from the coordinator. The switch reads what differs
// between them, and the rest is common to all three.
AgentIntegrationItem AgentIntegrationsSettingsModel::builtInItem(AgentProvider provider,
                                                                 AgentIntegrationCardLayout layout) const
{
    const RelayViewModel& c = m_coordinator;
    AgentIntegrationItem item;
    item.providerID = rawValue(provider);
    QString status;
    switch (provider) {
    case AgentProvider::grok:
        item.title = localizedText(u"Grok Build");
        item.hasAccess = !c.grokHomePath().isEmpty();
        item.connected = c.isGrokConnected();
        item.connecting = c.isGrokConnecting();
        status = c.grokMessage();
        break;
    case AgentProvider::claude:
        item.title = QStringLiteral("Claude Code");
        item.hasAccess = !c.claudeHomePath().isEmpty();
        item.connected = c.isClaudeConnected();
        item.connecting = c.isClaudeConnecting();
        status = c.claudeMessage();
        // Comes from the hook store, not from the connection state: the retry button shows for as
        // long as the removal of Claude's hooks is still pending.
        item.showsCleanupRetry = c.agentActivity().state(AgentActivityIntegration::claude).cleanupPending;
        break;
    default:
        item.title = QStringLiteral("Codex");
        item.hasAccess = c.hasAuthorizedHome(AgentHomeAuthorizationKind::codex);
        item.connected = c.isConnected();
        item.connecting = c.isConnecting();
        status = c.connectionMessage();
        break;
    }
    item.enabled = c.isProviderEnabled(provider);
    // Saved access is kept apart from item.hasAccess, which follows the home path or
    // authorization. Only saved access can be forgotten, so it alone enables that option.
    const bool savedAccess = c.hasSavedHomeAccess(homeKind(provider));
    if (!isCard(layout)) {
        item.canForget = savedAccess;
        item.unavailable = m_disablesPersonal;
        // An access error wins over the connection status and keeps the default error kind. The
        // status is shown only when access exists but no connection is made or under way; without
        // access the message stays empty and the button title says what to do.
        if (const auto error = c.providerAccessErrors().constFind(provider); error != c.providerAccessErrors().cend())
            item.message = *error;
        else if (item.hasAccess && !item.connected && !item.connecting) {
            item.message = status;
            item.messageKind = agentStatusMessageKind(status);
        }
        item.actionTitle = item.hasAccess ? localizedText(u"Connect") : localizedText(u"Allow Access…");
    } else {
        // Cards explain progress through three step titles, so this branch sets no message for a
        // built-in provider.
        item.setupStepLabels = {localizedText(u"Sign in"), localizedText(u"Access"), localizedText(u"Ready")};
        item.hasAvailabilityMessage = m_disablesPersonal;
        if (item.hasAccess) {
            item.actionTitle = localizedText(u"Connect");
            item.actionAccessibilityLabel = localizedFormat(u"Connect %@", {item.title});
        } else {
            item.actionTitle = localizedText(u"Allow access");
        }
    }
    // The action strings are what runOption() compares against. There is no refresh entry here,
    // and the built-in branch there handles none.
    item.options = {
        {QStringLiteral("allowAccess"), localizedText(u"Allow Access…"), true, {}},
        {QStringLiteral("chooseCustomLocation"), localizedText(u"Choose Custom Location…"), true, {}},
        {QStringLiteral("forget"), localizedText(u"Forget Access"), savedAccess, {}},
    };
    return item;
}

// Builds one item out of two halves, the hooks and, where the tool has one, the usage provider of
// the same raw value.
AgentIntegrationItem AgentIntegrationsSettingsModel::activityItem(AgentActivityIntegration integration,
                                                                  AgentIntegrationCardLayout layout) const
{
    const AgentActivityStore& store = m_coordinator.agentActivity();
    const AgentActivityStore::State state = store.state(integration);
    const std::optional<AdditionalUsageProvider> usage = usageProvider(integration);
    // Either half being on is enough to show the tool as enabled, so a usage provider switched on
    // elsewhere also lights this toggle.
    const bool switchedOn = state.enabled || (usage && m_usage.enabled().contains(*usage));
    // Hooks count as ready only with no clean-up pending and no error. Being configured is not
    // enough by itself.
    const bool hooksReady = state.enabled && state.configured && !state.cleanupPending && !state.errorMessage;
    const bool usageAccess = usage && m_usage.hasAccess(*usage);
    const bool usageReading = usage && m_usage.enabled().contains(*usage) && m_usage.readings().contains(*usage);
    const auto& installations = store.installations();
    // An installation record is enough to offer "Forget Access", even if the hooks are switched
    // off and no usage access exists.
    const bool recorded = std::any_of(installations.cbegin(), installations.cend(),
                                      [integration](const AgentActivityInstallation& installation) {
                                          return installation.integration == integration;
                                      });

    AgentIntegrationItem item;
    item.providerID = rawValue(integration);
    item.title = agent_provider::displayName(agent_activity_integration::provider(integration));
    item.enabled = switchedOn;
    item.hasAccess = hooksReady && (!usage || usageAccess);
    // A tool with a usage half also needs a reading. With hooks ready and usage access given but
    // no reading yet, hasAccess is true while connected stays false; a tool without that half is
    // connected as soon as it is on and its hooks are ready.
    item.connected = switchedOn && hooksReady && (!usage || (usageAccess && usageReading));
    item.connecting = m_activityConnecting.contains(integration);
    const QString setupError = m_activitySetupErrors.value(integration);
    if (isCard(layout)) {
        item.message = setupError;
        item.setupStepLabels = {localizedText(u"Install & sign in"), localizedText(u"Allow access"),
                                localizedText(u"Connected")};
    } else {
        // Messages for rows and pills go by priority: the error of the last setup, then the hook
        // store's error, then the usage store's message. The kind is not set here, so it stays at
        // its default, error.
        item.canForget = usageAccess || recorded;
        if (!setupError.isEmpty())
            item.message = setupError;
        else if (state.errorMessage)
            item.message = *state.errorMessage;
        else if (usage)
            item.message = m_usage.visibleMessage(*usage).value_or(QString());
    }
    item.actionTitle = hooksReady && (!usage || usageAccess) ? localizedText(u"Connect") : localizedText(u"Allow Access…");
    // Refresh needs both halves in place, since refreshing without access would have nothing to
    // read.
    const bool canRefresh = switchedOn && hooksReady && (!usage || usageAccess);
    item.options = {
        {QStringLiteral("allowAccess"), localizedText(u"Allow Access…"), true, {}},
        {QStringLiteral("chooseCustomLocation"), localizedText(u"Choose Custom Location…"), true, {}},
        {QStringLiteral("refresh"), localizedText(u"Refresh"), canRefresh, {}},
        {QStringLiteral("forget"), localizedText(u"Forget Access"), usageAccess || recorded, {}},
    };
    return item;
}

// Also used for the compact lists, so it must work for providers that have a hook integration too,
// not only for those in the usage section.
AgentIntegrationItem AgentIntegrationsSettingsModel::usageItem(AdditionalUsageProvider provider,
                                                               AgentIntegrationCardLayout layout) const
{
    const bool hasAccess = m_usage.hasAccess(provider);
    const bool enabled = m_usage.enabled().contains(provider);
    const bool refreshing = m_usage.refreshing().contains(provider);
    // When the store does not allow personal providers, all but CodeBuddy are shown as
    // unavailable.
    const bool locked = !m_usage.allowsPersonalProviders() && provider != AdditionalUsageProvider::codebuddy;

    AgentIntegrationItem item;
    item.providerID = rawValue(provider);
    item.title = additional_usage_provider::title(provider);
    item.enabled = enabled;
    item.hasAccess = hasAccess;
    item.connected = enabled && hasAccess && m_usage.readings().contains(provider);
    // A running refresh counts as connecting, so progress also shows for refreshes that were not
    // started through connectUsage().
    item.connecting = m_usageConnecting.contains(provider) || refreshing;
    const QString setupError = m_usageSetupErrors.value(provider);
    if (isCard(layout)) {
        item.message = setupError;
        item.setupStepLabels = {localizedText(u"Sign in"), localizedText(u"Access"), localizedText(u"Ready")};
        item.hasAvailabilityMessage = locked;
    } else {
        item.canForget = hasAccess;
        item.unavailable = locked;
        // A setup error hides the store's own message until the next connection attempt clears it.
        item.message = !setupError.isEmpty() ? setupError : m_usage.visibleMessage(provider).value_or(QString());
    }
    item.actionTitle = hasAccess ? localizedText(u"Connect") : localizedText(u"Allow Access…");
    // GLM alone has the user pick a credential source, so its access entries carry submenus. For
    // the others the submenu is empty, which makes the entry a plain button.
    const bool sourceMenus = provider == AdditionalUsageProvider::glm;
    if (sourceMenus)
        item.actionMenu = sourceMenu(provider, QStringLiteral("source:"));
    // The first entry shares title and submenu with the main button, so it reads "Connect" once
    // access exists, although its action string stays "allowAccess".
    item.options = {
        {QStringLiteral("allowAccess"), item.actionTitle, true, item.actionMenu},
        {QStringLiteral("chooseCustomLocation"), localizedText(u"Choose Custom Location…"), true,
         sourceMenus ? sourceMenu(provider, QStringLiteral("customSource:")) : QList<AgentIntegrationOption>()},
        {QStringLiteral("refresh"), localizedText(u"Refresh"), enabled && hasAccess && !refreshing, {}},
        {QStringLiteral("forget"), localizedText(u"Forget Access"), hasAccess, {}},
    };
    return item;
}

// ---- Operations ----

void AgentIntegrationsSettingsModel::setItemEnabled(const QString& providerID, bool enabled)
{
    // Hook integrations are tried first because some identifiers are usage providers as well;
    // setActivityEnabled() switches both halves, while the usage branch would switch only one.
    // Claude is let through to the later branches. An unknown identifier changes nothing.
    if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), providerID);
        integration && *integration != AgentActivityIntegration::claude) {
        setActivityEnabled(*integration, enabled);
    } else if (const auto usage = fromRawValue(std::type_identity<AdditionalUsageProvider>(), providerID)) {
        m_usage.setEnabled(enabled, *usage);
    } else if (const auto provider = agent_provider::fromRawValue(providerID)) {
        m_coordinator.setProviderEnabled(*provider, enabled);
    }
    rebuild();
}

void AgentIntegrationsSettingsModel::runAction(const QString& providerID)
{
    if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), providerID);
        integration && *integration != AgentActivityIntegration::claude) {
        // Not forced: steps that are already done are skipped, so pressing the button on a
        // configured tool only brings it up to date.
        startActivityFlow(*integration, false, false);
        return;
    }
    if (const auto usage = fromRawValue(std::type_identity<AdditionalUsageProvider>(), providerID)) {
        connectUsage(*usage, std::nullopt, false);
        return;
    }
    const auto provider = agent_provider::fromRawValue(providerID);
    if (!provider)
        return;
    // Each built-in provider has its own sign of access, the same one builtInItem() uses, so the
    // button does what its title says: ask for access, or connect.
    const bool hasAccess = provider == AgentProvider::codex ? m_coordinator.hasAuthorizedHome(AgentHomeAuthorizationKind::codex)
                           : provider == AgentProvider::grok ? !m_coordinator.grokHomePath().isEmpty()
                                                             : !m_coordinator.claudeHomePath().isEmpty();
    if (!hasAccess) {
        requestBuiltInAccess(*provider, false);
    } else if (*provider == AgentProvider::claude) {
        // Claude has its own start call; Codex and Grok are started together by startProviders().
        m_coordinator.enableClaudeProvider();
    } else {
        m_coordinator.startProviders();
    }
    rebuild();
}

void AgentIntegrationsSettingsModel::runOption(const QString& providerID, const QString& action)
{
    if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), providerID);
        integration && *integration != AgentActivityIntegration::claude) {
        // Both access entries force the flow, so the user is asked again even if the tool is
        // configured. They differ only in whether a custom location is chosen.
        if (action == u"allowAccess")
            startActivityFlow(*integration, true, false);
        else if (action == u"chooseCustomLocation")
            startActivityFlow(*integration, true, true);
        else if (action == u"refresh")
            refreshActivity(*integration);
        else if (action == u"forget")
            forgetActivity(*integration);
        rebuild();
        return;
    }
    if (const auto usage = fromRawValue(std::type_identity<AdditionalUsageProvider>(), providerID)) {
        // Returns the source named after the prefix, or nothing if the prefix is missing or the
        // rest names no source. "customSource:" does not begin with "source:", so the order of the
        // two checks below does not matter.
        const auto sourceAfter = [&action](QStringView prefix) -> std::optional<AdditionalUsageSource> {
            if (!action.startsWith(prefix))
                return std::nullopt;
            return fromRawValue(std::type_identity<AdditionalUsageSource>(), QStringView(action).mid(prefix.size()));
        };
        if (const auto source = sourceAfter(u"source:"))
            connectUsage(*usage, *source, false);
        else if (const auto custom = sourceAfter(u"customSource:"))
            connectUsage(*usage, *custom, true);
        else if (action == u"allowAccess")
            connectUsage(*usage, std::nullopt, false);
        else if (action == u"chooseCustomLocation")
            connectUsage(*usage, std::nullopt, true);
        else if (action == u"refresh")
            m_usage.refresh(*usage);
        else if (action == u"forget")
            m_usage.removeAccess(*usage);
        rebuild();
        return;
    }
    const auto provider = agent_provider::fromRawValue(providerID);
    if (!provider)
        return;
    if (action == u"allowAccess")
        requestBuiltInAccess(*provider, false);
    else if (action == u"chooseCustomLocation")
        requestBuiltInAccess(*provider, true);
    else if (action == u"forget")
        m_coordinator.forgetHomeAccess(homeKind(*provider));
    rebuild();
}

// Starts the coordinator's access request for one provider. Only Claude needs a follow-up step
// once a folder is chosen.
void AgentIntegrationsSettingsModel::requestBuiltInAccess(AgentProvider provider, bool customLocation)
{
    switch (provider) {
    case AgentProvider::grok:
        m_coordinator.connectGrok(customLocation);
        return;
    case AgentProvider::claude: {
        // The callback may run after the coordinator is gone, so it holds a guarded pointer and
        // not a reference.
        QPointer<RelayViewModel> coordinator(&m_coordinator);
        // Once a folder was chosen, Claude is set up only if it is switched on by then.
        m_coordinator.connectClaude(customLocation, [coordinator] {
            if (coordinator && coordinator->isClaudeEnabled())
                coordinator->enableClaudeProvider();
        });
        return;
    }
    default:
        break;
    }
    m_coordinator.connectCodex(customLocation);
}

void AgentIntegrationsSettingsModel::retryClaudeCleanup()
{
    // With personal providers disabled, Claude's state is left alone.
    if (m_disablesPersonal)
        return;
    AgentActivityStore& store = m_coordinator.agentActivity();
    // Refresh comes before the state is read, so the message handed to the coordinator is the one
    // that stands when the refresh call returns, not the one from before.
    store.refresh(AgentActivityIntegration::claude);
    m_coordinator.setClaudeMessage(store.state(AgentActivityIntegration::claude).message);
    rebuild();
}

// ---- Hook-integration tools ----

void AgentIntegrationsSettingsModel::setActivityEnabled(AgentActivityIntegration integration, bool enabled)
{
    // Switching either way drops the last setup error, since it belongs to an attempt the user has
    // moved on from.
    m_activitySetupErrors.remove(integration);
    m_coordinator.agentActivity().setEnabled(enabled, integration);
    if (const auto usage = usageProvider(integration))
        m_usage.setEnabled(enabled, *usage);
}

void AgentIntegrationsSettingsModel::startActivityFlow(AgentActivityIntegration integration, bool forced,
                                                       bool customLocation)
{
    // One flow per integration at a time. Each path out of the flow has to reach
    // finishActivityFlow(), or this check would turn down every later attempt and the item would
    // show progress for good.
    if (m_activityConnecting.contains(integration))
        return;
    // The tool is switched on before anything is asked. If the user then cancels, the flow does
    // not switch it off again.
    setActivityEnabled(integration, true);
    m_activityConnecting.insert(integration);
    m_activitySetupErrors.remove(integration);
    rebuild();

    AgentActivityStore& store = m_coordinator.agentActivity();
    // The folder question is skipped only for an unforced flow on hooks that are already
    // configured. The state is read after switching on, so it includes whatever that changed.
    if (!forced && store.state(integration).configured) {
        continueActivityFlow(integration, forced, customLocation);
        return;
    }
    QPointer<AgentIntegrationsSettingsModel> self(this);
    store.chooseSettingsFolder(integration, customLocation,
                               [self, integration, forced, customLocation](const AgentActivityStore::Result<void>& result) {
                                   if (!self)
                                       return;
                                   if (!result) {
                                       // Cancelling is a choice and not a failure, so it leaves no
                                       // message. The flow is finished in either case.
                                       if (!AgentActivityStore::isCancellation(result.error()))
                                           self->m_activitySetupErrors.insert(integration, result.error().message);
                                       self->finishActivityFlow(integration);
                                       return;
                                   }
                                   self->continueActivityFlow(integration, forced, customLocation);
                               });
}

// Second half of the flow, run once the hooks are in place. Without a usage provider it ends here;
// with one it asks for usage access if forced or missing, and otherwise just refreshes the
// readings.
void AgentIntegrationsSettingsModel::continueActivityFlow(AgentActivityIntegration integration, bool forced,
                                                          bool customLocation)
{
    const auto usage = usageProvider(integration);
    if (!usage) {
        finishActivityFlow(integration);
        return;
    }
    if (forced || !m_usage.hasAccess(*usage)) {
        // The returned task is dropped on purpose of the call: QCoro starts it at once and lets it
        // run on, and the coroutine ends the flow itself.
        runActivityUsageSetup(QPointer<AgentIntegrationsSettingsModel>(this), integration, *usage, customLocation);
        return;
    }
    m_usage.refresh(*usage);
    finishActivityFlow(integration);
}

// Works through the guarded pointer and not through this, because the model may be destroyed while
// the setup waits for the user. The pointer is passed by value so that the coroutine keeps its own
// copy.
QCoro::Task<void> AgentIntegrationsSettingsModel::runActivityUsageSetup(QPointer<AgentIntegrationsSettingsModel> self,
                                                                        AgentActivityIntegration integration,
                                                                        AdditionalUsageProvider provider,
                                                                        bool customLocation)
{
    AdditionalUsageStore& store = self->m_usage;
    auto setUp = store.setUp(provider, std::nullopt, customLocation);
    const Expected<void, ProviderSetupError> result = co_await std::move(setUp);
    // From here on the model may be gone, so nothing of it, the store reference included, is used
    // before this check.
    if (!self)
        co_return;
    if (!result && result.error().kind != ProviderSetupError::Kind::cancelled)
        self->m_activitySetupErrors.insert(integration, result.error().description);
    self->finishActivityFlow(integration);
}

// Common end of the flow, for success, failure and cancellation alike. An error must be stored
// before this call, so that the rebuild here shows it.
void AgentIntegrationsSettingsModel::finishActivityFlow(AgentActivityIntegration integration)
{
    m_activityConnecting.remove(integration);
    rebuild();
}

void AgentIntegrationsSettingsModel::refreshActivity(AgentActivityIntegration integration)
{
    // For a tool with a usage half, only the readings are refreshed; its hooks are not checked
    // again.
    if (const auto usage = usageProvider(integration)) {
        m_usage.refresh(*usage);
        return;
    }
    // Finishes pending clean-up and checks the installation against the tool's configuration.
    m_coordinator.agentActivity().refresh(integration);
}

// Undoes both halves, the hooks and the usage access. The rebuild is left to runOption(), the
// caller.
void AgentIntegrationsSettingsModel::forgetActivity(AgentActivityIntegration integration)
{
    m_activitySetupErrors.remove(integration);
    m_coordinator.agentActivity().removeHooks(integration);
    if (const auto usage = usageProvider(integration))
        m_usage.removeAccess(*usage);
}

// ---- Usage-only providers ----

void AgentIntegrationsSettingsModel::connectUsage(AdditionalUsageProvider provider,
                                                  std::optional<AdditionalUsageSource> source, bool customLocation)
{
    // A second press while a connection is running is ignored. The mark set below is removed on
    // both the direct path and the coroutine's path.
    if (m_usageConnecting.contains(provider))
        return;
    m_usageConnecting.insert(provider);
    m_usageSetupErrors.remove(provider);
    rebuild();
    // A chosen source or custom location runs the setup even if access exists, since the user
    // wants to change it. Otherwise existing access only needs switching on and a refresh.
    if (!m_usage.hasAccess(provider) || source || customLocation) {
        runUsageSetup(QPointer<AgentIntegrationsSettingsModel>(this), provider, source, customLocation);
        return;
    }
    m_usage.setEnabled(true, provider);
    m_usage.refresh(provider);
    m_usageConnecting.remove(provider);
    rebuild();
}

// Usage-only counterpart of runActivityUsageSetup(), with the same guarded pointer. It keeps its
// errors and running marks in separate containers, keyed by usage provider.
QCoro::Task<void> AgentIntegrationsSettingsModel::runUsageSetup(QPointer<AgentIntegrationsSettingsModel> self,
                                                                AdditionalUsageProvider provider,
                                                                std::optional<AdditionalUsageSource> source,
                                                                bool customLocation)
{
    AdditionalUsageStore& store = self->m_usage;
    auto setUp = store.setUp(provider, source, customLocation);
    const Expected<void, ProviderSetupError> result = co_await std::move(setUp);
    if (!self)
        co_return;
    // A cancelled setup stores no error; since connectUsage() cleared the old one, the item then
    // shows only what the usage store has to say.
    if (!result && result.error().kind != ProviderSetupError::Kind::cancelled)
        self->m_usageSetupErrors.insert(provider, result.error().description);
    // The mark is removed before the rebuild; the other way round, the item would go on showing
    // progress until some later signal.
    self->m_usageConnecting.remove(provider);
    self->rebuild();
}

} // namespace velmora

#include "moc_agent_integrations_settings_model.cpp"
