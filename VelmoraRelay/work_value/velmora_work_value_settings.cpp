/*
 * Builds the whole settings sheet as one map from the stored provider and plan, the usage state
 * and the clock. Each input change ends in refresh(), which rebuilds the map and then emits
 * `changed`. The pickers' choices are not kept in members: they are written to the store and read
 * back by the next refresh(), so the sheet shows what is stored and not what was tapped. Usage
 * comes from the published state until a fixed content state is set.
 */
#include "VelmoraRelay/work_value/velmora_work_value_settings.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

namespace velmora {

namespace {

// The original scheme has a fixed blue of its own here; under the other schemes the sheet follows
// the usage colour of the widgets.
QColor tintColor(const VelmoraWidgetColorPreferences& preferences)
{
    if (preferences.scheme != VelmoraWidgetColorPreferences::Scheme::original)
        return preferences.usageDisplayColor();
    return QColor::fromRgbF(0.53f, 0.59f, 1.0f);
}

// The providers whose usage the system reads, in picker order.
const QList<AgentProvider>& serviceProviders()
{
    // The order matters: a provider's position in this list is the `serviceIndex` given to the
    // picker.
    static const QList<AgentProvider> providers{AgentProvider::codex,   AgentProvider::grok,       AgentProvider::claude,
                                                AgentProvider::cursor,  AgentProvider::antigravity, AgentProvider::glm,
                                                AgentProvider::opencode, AgentProvider::codebuddy};
    return providers;
}

} // namespace

VelmoraWorkValueSettings::VelmoraWorkValueSettings(QObject* parent)
    : QObject(parent), m_clock(&SystemClock::shared()), m_store(VelmoraWidgetColorPreferences::sharedSuite())
{
    // The member is already set, but this call also connects the change signal and builds the
    // first sheet. The clock has to be set before it, since refresh() reads the time.
    setStore(m_store);
}

VelmoraWorkValueSettings::~VelmoraWorkValueSettings() = default;

QString VelmoraWorkValueSettings::providerKey() { return velmora_work_value_keys::providerKey(); }
QString VelmoraWorkValueSettings::plansKey() { return velmora_work_value_keys::plansKey(); }

VelmoraPublishedState* VelmoraWorkValueSettings::publishedState() const { return m_publishedState; }

void VelmoraWorkValueSettings::setPublishedState(VelmoraPublishedState* model)
{
    if (model == m_publishedState)
        return;
    // Without this the earlier model would go on triggering readRelayModel() after being replaced.
    QObject::disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraWorkValueSettings::readRelayModel);
    emit inputChanged();
    readRelayModel();
}

void VelmoraWorkValueSettings::readRelayModel()
{
    // Once setContentState() has been called, relay changes still redraw the sheet but no longer
    // replace its state; nothing here switches back.
    if (!m_fixedState)
        m_state = velmora_widget_content_source::read(m_publishedState);
    refresh();
}

void VelmoraWorkValueSettings::setShowsHeading(bool shows)
{
    if (shows == m_showsHeading)
        return;
    m_showsHeading = shows;
    emit inputChanged();
    refresh();
}

void VelmoraWorkValueSettings::setContentState(const std::optional<VelmoraContentState>& state)
{
    m_fixedState = true;
    m_state = state;
    refresh();
}

void VelmoraWorkValueSettings::setClock(const Clock& clock)
{
    // Only the address is kept, so the clock must outlive this object or be replaced before it
    // goes.
    m_clock = &clock;
    refresh();
}

void VelmoraWorkValueSettings::setStore(std::shared_ptr<DefaultsStore> store)
{
    // The old store is let go first, so its later changes cannot redraw a sheet that reads from
    // the new one. A null store is accepted and leaves no connection.
    QObject::disconnect(m_storeConnection);
    m_store = std::move(store);
    if (m_store) {
        m_storeConnection = connect(m_store.get(), &DefaultsStore::changed, this, [this](const QString& key) {
            // Other settings share this suite, so only the two choice keys and the widget colours
            // cause a rebuild.
            if (key == plansKey() || key == providerKey() || key == VelmoraWidgetColorPreferences::storageKey())
                refresh();
        });
    }
    refresh();
}

QString VelmoraWorkValueSettings::stored(const QString& key) const
{
    // A missing key and a null store both read as empty text; callers that must tell a missing key
    // from an empty value ask the store itself.
    return m_store ? m_store->string(key).value_or(QString()) : QString();
}

void VelmoraWorkValueSettings::store(const QString& key, const QString& value)
{
    // An equal value is not written again, which spares the widgets a reload. The has_value() test
    // matters for empty text: stored("missing key") would compare equal to "", yet that first
    // write has to go through.
    if (!m_store || (m_store->string(key).has_value() && stored(key) == value))
        return;
    // Widgets are reloaded only when the write succeeded, but the sheet is rebuilt either way,
    // which puts the picker back on the stored value after a failed write.
    if (m_store->set(key, value))
        VelmoraWidgetCenter::reloadAllTimelines();
    refresh();
}

void VelmoraWorkValueSettings::chooseService(const QString& providerRaw)
{
    store(providerKey(), providerRaw);
}

void VelmoraWorkValueSettings::choosePlan(const QString& planRaw)
{
    // The plan is filed under the provider that is stored now, so a new service must be chosen
    // before its plan. With "claude" stored, "claudeMax20" sets the "claude" entry, while a Codex
    // plan would remove that entry and leave the others alone.
    const QString providerRaw = m_store ? m_store->string(providerKey()).value_or(QStringLiteral("codex")) : QString();
    const AgentProvider provider = velmora_work_value_keys::resolvedProvider(providerRaw);
    store(plansKey(), velmora_work_value_plan::storingPlan(velmora_work_value_plan::fromRawValue(planRaw), provider,
                                                          stored(plansKey())));
}

void VelmoraWorkValueSettings::refresh()
{
    const auto providerRaw = m_store ? m_store->string(providerKey()) : std::nullopt;
    const AgentProvider provider = velmora_work_value_keys::resolvedProvider(providerRaw);
    const std::optional<VelmoraWorkValuePlan> plan = velmora_work_value_plan::storedPlan(provider, stored(plansKey()));
    std::optional<CodexUsageSnapshot> snapshot;
    if (m_state) {
        // The provider's own entry comes first. The single `usage` value stands in for codex
        // alone; using it for another provider would price that provider's plan with Codex usage.
        if (m_state->usageByProvider && m_state->usageByProvider->contains(rawValue(provider)))
            snapshot = m_state->usageByProvider->value(rawValue(provider));
        else if (provider == AgentProvider::codex)
            snapshot = m_state->usage;
    }
    // One reading serves both the estimate and the rate line, so the two cannot fall on different
    // sides of the legacy cut-off.
    const QDateTime date = m_clock->now();
    const VelmoraWorkValuePresentation p(snapshot, provider, plan, date);
    const QColor tint = tintColor(VelmoraWidgetColorPreferences::load());
    QColor cardBackground = tint;
    cardBackground.setAlphaF(0.07f);

    QVariantList services;
    int serviceIndex = -1;
    // This is the raw stored text, not the resolved provider: a missing value selects codex at
    // index 0, but an unknown one matches no row and leaves the index at -1, although the plans
    // below are those of codex.
    const QString selectedService = providerRaw.value_or(QStringLiteral("codex"));
    for (AgentProvider service : serviceProviders()) {
        if (rawValue(service) == selectedService)
            serviceIndex = int(services.size());
        services << QVariantMap{{QStringLiteral("title"), agent_provider::displayName(service)},
                                {QStringLiteral("value"), rawValue(service)}};
    }
    // The first row carries the empty value that removes the choice, so plans start at index 1 and
    // index 0 means none chosen. For codex, codexPro100 ends up at index 2.
    QVariantList plans{QVariantMap{{QStringLiteral("title"), localizedText(u"Choose your plan")},
                                   {QStringLiteral("value"), QString()}}};
    int planIndex = 0;
    for (VelmoraWorkValuePlan option : velmora_work_value_plan::plans(provider)) {
        if (plan == option)
            planIndex = int(plans.size());
        plans << QVariantMap{{QStringLiteral("title"), velmora_work_value_plan::title(option)},
                             {QStringLiteral("value"), rawValue(option)}};
    }

    QVariantMap sheet{
        {QStringLiteral("showsHeading"), m_showsHeading},
        {QStringLiteral("heading"), localizedText(u"Work Value")},
        {QStringLiteral("summary"), localizedText(u"Estimated API usage left in your weekly allowance.")},
        {QStringLiteral("serviceLabel"), localizedText(u"Service")},
        {QStringLiteral("services"), services},
        {QStringLiteral("serviceIndex"), serviceIndex},
        {QStringLiteral("planLabel"), localizedText(u"Subscription")},
        {QStringLiteral("plans"), plans},
        {QStringLiteral("planIndex"), planIndex},
        {QStringLiteral("showsCard"), p.plan.has_value()},
        {QStringLiteral("tint"), tint},
        {QStringLiteral("cardBackground"), cardBackground},
        {QStringLiteral("footnote"),
         localizedText(
             u"A fixed estimate for your plan, multiplied by the allowance left. Actual API value varies by model and workload; this is not a cash or credit balance.")},
        {QStringLiteral("accessibilityLabel"), velmora_work_value_view::accessibilityLabel(p)},
    };
    // The card's entries exist only with a plan; the sheet has to check `showsCard` before reading
    // them.
    if (p.plan) {
        sheet.insert(QStringLiteral("value"), p.estimate ? QStringLiteral("≈ ")
                                                               + VelmoraWorkValuePresentation::usdText(*p.estimate, false)
                                                         : p.headline);
        sheet.insert(QStringLiteral("valueCaption"),
                     p.estimate ? localizedText(u"USD API equivalent remaining") : p.detail);
        sheet.insert(QStringLiteral("rate"), velmora_work_value_view::rateText(*p.plan, date));
        // The allowance text is made even without a share, where it would say 0%, so this flag
        // decides whether it may be shown.
        sheet.insert(QStringLiteral("showsAllowance"), p.remainingFraction.has_value());
        QString allowance = localizedFormat(u"%@%% of weekly allowance left", {p.allowancePercentText()});
        // Sample usage that is also stale is marked as an example only, unlike the spoken text,
        // which says both.
        if (p.isSample)
            allowance += localizedText(u" · Example");
        else if (p.isStale)
            allowance += localizedText(u" · Last known usage");
        sheet.insert(QStringLiteral("allowance"), allowance);
        sheet.insert(QStringLiteral("benchmarkCaption"), velmora_work_value_plan::benchmarkCaption(*p.plan));
        sheet.insert(QStringLiteral("sourceLink"), localizedText(u"Estimate source ↗"));
        const QUrl source = velmora_work_value_plan::sourceURL(*p.plan);
        sheet.insert(QStringLiteral("sourceURL"), source);
        sheet.insert(QStringLiteral("showsSource"), source.isValid() && !source.isEmpty());
        sheet.insert(QStringLiteral("showsLegacyNote"), *p.plan == VelmoraWorkValuePlan::codexPro200Legacy);
        sheet.insert(QStringLiteral("legacyNote"),
                     localizedText(u"The legacy rate ends October 29 and then uses the current Pro 200 rate."));
    }
    // The finished map replaces the old one before the signal, so a binding that reads it in
    // response never meets a half-built sheet.
    m_sheet = sheet;
    emit changed();
}

} // namespace velmora

#include "moc_velmora_work_value_settings.cpp"
