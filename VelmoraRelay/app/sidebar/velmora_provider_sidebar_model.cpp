/*
 * Builds the rows of the provider sidebar from the coordinator's published state, the shown
 * computer and the chosen provider. Changes in these inputs lead to refresh(), which rebuilds the
 * rows and emits rowsChanged only when something visible differs. A selection is written to the
 * place that belongs to the shown computer and comes back through the same refresh.
 */
#include "VelmoraRelay/app/sidebar/velmora_provider_sidebar_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/app/agent_integrations/agent_provider_style.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QDateTime>

namespace velmora {

// The coordinator is held by reference and must outlive this model. The defaults store must be
// non-null, because the closing refresh() already reads from it.
VelmoraProviderSidebarModel::VelmoraProviderSidebarModel(RelayViewModel& coordinator,
                                                         std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent), m_coordinator(coordinator), m_defaults(std::move(defaults))
{
    const auto again = [this] { refresh(); };
    connect(&m_coordinator, &RelayViewModel::stateChanged, this, again);
    connect(&m_coordinator.agentActivity(), &AgentActivityStore::changed, this, again);
    connect(&m_coordinator.agentActivity(), &AgentActivityStore::stateChanged, this, again);
    // Fires for changes to any key, not just the selected provider; the comparison at the end of
    // refresh() keeps unrelated ones from reaching the list.
    connect(m_defaults.get(), &DefaultsStore::changed, this, again);
    refresh();
}

void VelmoraProviderSidebarModel::setShownComputer(const VelmoraShownComputer& computer)
{
    m_computer = computer;
    refresh();
}

// Takes the clock once and uses it for both the page and the local providers, so the two can't
// disagree about the time. "codex" stands in only when no string is stored; an unknown stored text
// is passed on as it is.
VelmoraProviderPageInputs VelmoraProviderSidebarModel::inputs() const
{
    VelmoraProviderPageInputs in;
    in.nowEpochSeconds = QDateTime::currentSecsSinceEpoch();
    in.local = VelmoraLocalProviders::of(*m_coordinator.publishedState(), in.nowEpochSeconds);
    in.computer = m_computer;
    in.selectedProviderRawValue = m_defaults->string(QString::fromLatin1(kSelectedProviderKey)).value_or(QStringLiteral("codex"));
    in.remoteProviderRawValue = remoteProviderRawValue();
    return in;
}

// Computed afresh on each call, whereas selectedProviderID() returns what the last refresh()
// stored.
QList<VelmoraProviderSidebarRow> VelmoraProviderSidebarModel::rowValues() const
{
    return velmora_provider_pages::providerSidebarRows(inputs());
}

QString VelmoraProviderSidebarModel::selectedProviderID() const
{
    return m_selected;
}

void VelmoraProviderSidebarModel::setHasSetUpAction(bool has)
{
    if (m_hasSetUpAction == has)
        return;
    m_hasSetUpAction = has;
    emit rowsChanged();
}

QString VelmoraProviderSidebarModel::title() const
{
    return localizedText(u"Agents");
}

QString VelmoraProviderSidebarModel::emptyTitle() const
{
    return localizedText(u"Previewing sample data");
}

QString VelmoraProviderSidebarModel::emptyDetail() const
{
    return localizedText(u"Connect an agent for live data.");
}

QString VelmoraProviderSidebarModel::setUpTitle() const
{
    return localizedText(u"Set Up Agents");
}

// An id that names no provider is ignored. For this computer the choice goes to the defaults; for
// a remote one it goes to the bound writer, or to a member of this model while none is bound, so
// browsing a remote computer leaves the local choice alone.
void VelmoraProviderSidebarModel::select(const QString& providerID)
{
    const auto provider = agent_provider::fromRawValue(providerID);
    if (!provider)
        return;
    if (m_computer.isThisComputer())
        m_defaults->set(QString::fromLatin1(kSelectedProviderKey), rawValue(*provider));
    else if (m_writeRemoteChoice)
        m_writeRemoteChoice(rawValue(*provider));
    else
        m_remoteProviderRawValue = rawValue(*provider);
    // Needed for the remote choices, since neither the member nor the writer raises a signal here.
    // After a local choice it may be a second pass, which then finds equal rows and emits nothing.
    refresh();
}

QString VelmoraProviderSidebarModel::remoteProviderRawValue() const
{
    // A bound reader takes priority, and the member is then not consulted.
    return m_readRemoteChoice ? m_readRemoteChoice() : m_remoteProviderRawValue;
}

// Pass both functions or neither: with a writer alone, a selection would go out while
// remoteProviderRawValue() kept reading the member. A later change behind the reader shows up only
// at the next refresh().
void VelmoraProviderSidebarModel::bindRemoteChoice(std::function<QString()> read,
                                                   std::function<void(const QString&)> write)
{
    m_readRemoteChoice = std::move(read);
    m_writeRemoteChoice = std::move(write);
    refresh();
}

void VelmoraProviderSidebarModel::setUpAgents()
{
    emit setUpAgentsRequested();
}

void VelmoraProviderSidebarModel::refresh()
{
    // The selection and the rows are derived from this one set of inputs, so the marked row always
    // matches the state the rows were built from.
    const VelmoraProviderPageInputs in = inputs();
    const AgentProvider selected = velmora_provider_pages::selectedProvider(in);
    QVariantList rows;
    for (const VelmoraProviderSidebarRow& row : velmora_provider_pages::providerSidebarRows(in)) {
        const bool isSelected = row.provider == selected;
        const QString id = rawValue(row.provider);
        const QString name = agent_provider::displayName(row.provider);
        // The number is formatted for the current language and the sign is appended: 42 gives
        // "42%". A missing value gives a dash rather than "0%", which would read as used up.
        const QString percentText = row.remainingPercent
                                        ? formatText(u"%lld", {std::int64_t(*row.remainingPercent)},
                                                     velmora_language::locale(velmora_language::current()))
                                              + QStringLiteral("%")
                                        : QStringLiteral("—");
        // Read out as "name, status, percent", the status only where there is one.
        QStringList spoken{name};
        if (row.statusLabel)
            spoken << *row.statusLabel;
        spoken << percentText;
        rows << QVariantMap{
            {QStringLiteral("providerID"), id},
            {QStringLiteral("objectName"), QStringLiteral("ProviderSidebar.") + id},
            {QStringLiteral("buttonObjectName"), QStringLiteral("ProviderSidebar.Button.") + id},
            {QStringLiteral("statusObjectName"), QStringLiteral("ProviderSidebar.Status.") + id},
            {QStringLiteral("percentObjectName"), QStringLiteral("ProviderSidebar.Percent.") + id},
            {QStringLiteral("name"), name},
            {QStringLiteral("accessibleName"), spoken.join(QStringLiteral(", "))},
            {QStringLiteral("tint"), agent_provider_style::tint(row.provider)},
            {QStringLiteral("statusLabel"), row.statusLabel.value_or(QString())},
            {QStringLiteral("hasStatus"), row.statusLabel.has_value()},
            {QStringLiteral("hasPercent"), row.remainingPercent.has_value()},
            {QStringLiteral("percentText"), percentText},
            {QStringLiteral("isSelected"), isSelected},
        };
    }
    // The selected id is compared as well as the rows, because a selected provider without a row
    // would change nothing in the list itself.
    const QString selectedID = rawValue(selected);
    if (rows == m_rows && selectedID == m_selected)
        return;
    // Both members are stored before the signal, so that listeners reading back during rowsChanged
    // get the new values.
    m_rows = rows;
    m_selected = selectedID;
    emit rowsChanged();
}

} // namespace velmora

#include "moc_velmora_provider_sidebar_model.cpp"
