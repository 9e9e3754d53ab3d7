/*
 * Prepares what a desktop widget draws from a timeline entry and keeps it for the QML view.
 * surfaceContent() combines entry, variant, family and provider setting into one record; the view
 * model's show() stores that record, passes its state to the entry source and then announces the
 * change. A change of family runs the last entry through the same path again with the provider
 * setting already in hand.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_entry_view.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/defaults_file_peek.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

namespace velmora {

namespace velmora_mac_widget_entry_view {

QUrl widgetURL() { return QUrl(QStringLiteral("velmora://status")); }

AgentProvider chosenProvider(QStringView usageProviderRaw)
{
    return fromRawValue(std::type_identity<AgentProvider>(), usageProviderRaw).value_or(AgentProvider::codex);
}

bool isUsageVariant(VelmoraVariant variant)
{
    // A usage variant missing from this list would draw the entry's state as it stands, without
    // the chosen provider's usage and with no selected provider.
    switch (variant) {
    case VelmoraVariant::paceLanes:
    case VelmoraVariant::runwayCurve:
    case VelmoraVariant::resetProjection:
    case VelmoraVariant::orbitBudget:
    case VelmoraVariant::rationGrid:
    case VelmoraVariant::dailyBudget:
    case VelmoraVariant::dailyBudgetV2:
    case VelmoraVariant::billingHeatmap:
    case VelmoraVariant::weeklyUsageWidget:
        return true;
    default:
        return false;
    }
}

VelmoraHomeWidgetSize size(VelmoraMacWidgetFamily family)
{
    switch (family) {
    case VelmoraMacWidgetFamily::systemSmall:
        return VelmoraHomeWidgetSize::small;
    case VelmoraMacWidgetFamily::systemMedium:
        return VelmoraHomeWidgetSize::medium;
    case VelmoraMacWidgetFamily::systemExtraLarge:
        return VelmoraHomeWidgetSize::extraLarge;
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    // Without a default label, compilers can warn when a new family is not handled.
    case VelmoraMacWidgetFamily::systemLarge:
        break;
    }
    return VelmoraHomeWidgetSize::large;
}

SurfaceContent surfaceContent(const VelmoraMacWidgetEntry& entry, VelmoraVariant variant, VelmoraMacWidgetFamily family,
                              QStringView usageProviderRaw)
{
    SurfaceContent content;
    // Milliseconds are cut to whole seconds, as the provider does for its entries: 1700000000999
    // ms becomes 1700000000.
    const std::int64_t presentation = entry.date.toMSecsSinceEpoch() / 1000;
    if (isUsageVariant(variant)) {
        const AgentProvider provider = chosenProvider(usageProviderRaw);
        content.state = entry.state.displayUsage(provider, presentation);
        content.selectedProvider = provider;
    } else {
        content.state = entry.state;
    }
    // Set after the branch so that it applies to both kinds of variant and replaces any
    // presentation time that came with the chosen state. The minimum is cleared with it, so no
    // earlier value stays beside the entry's own time.
    content.state.presentationEpochSeconds = presentation;
    content.state.minimumPresentationEpochSeconds.reset();
    content.size = size(family);
    // Every variant of the bundle has a catalog entry that supports the home-screen widget; the
    // bundle's test holds the catalog to that.
    if (const auto descriptor = velmora_surface_catalog::descriptor(variant))
        content.surface = descriptor->id;
    content.isConfigured = entry.isConfigured;
    content.date = entry.date;
    return content;
}

QString storedUsageProvider(const QString& appGroupDefaultsFile)
{
    return peekDefaultsString(appGroupDefaultsFile, QString::fromLatin1(kUsageProviderKey))
        .value_or(QStringLiteral("codex"));
}

} // namespace velmora_mac_widget_entry_view

void VelmoraMacWidgetEntrySource::setDisplayedState(const VelmoraContentState& state)
{
    // The state is stored before the signal, so a slot that calls displayedState() already gets
    // the new one.
    m_published.setDisplayedState(state);
    emit displayedStateChanged();
}

VelmoraMacWidgetEntryViewModel::VelmoraMacWidgetEntryViewModel(const VelmoraMacHomeWidget& widget,
                                                               VelmoraMacWidgetFamily family, QObject* parent)
    : QObject(parent)
    , m_widget(widget)
    , m_family(family)
    , m_source(new VelmoraMacWidgetEntrySource(this))
{
    // Size and surface are set here so that the properties describe this widget even before the
    // first show(). The state stays at its default until then.
    m_content.size = velmora_mac_widget_entry_view::size(family);
    if (const auto descriptor = velmora_surface_catalog::descriptor(widget.variant))
        m_content.surface = descriptor->id;
}

void VelmoraMacWidgetEntryViewModel::show(const VelmoraMacWidgetEntry& entry, std::optional<QString> usageProviderRaw)
{
    if (!usageProviderRaw) {
        // The application may have changed the setting since the last entry: read it afresh.
        usageProviderRaw = velmora_mac_widget_entry_view::storedUsageProvider(AppPaths::appGroupDefaultsFile());
    }
    // When setFamily() calls, the entry parameter refers to the value inside m_entry, so this
    // assigns the entry to itself. Resetting m_entry beforehand would leave the parameter
    // dangling.
    m_entry = entry;
    m_usageProviderRaw = *usageProviderRaw;
    m_content = velmora_mac_widget_entry_view::surfaceContent(entry, m_widget.variant, m_family, m_usageProviderRaw);
    // m_content is complete before either signal goes out. Listeners of the source are told first,
    // then those of changed(), and both find the same entry.
    m_source->setDisplayedState(m_content.state);
    emit changed();
}

void VelmoraMacWidgetEntryViewModel::setFamily(VelmoraMacWidgetFamily family)
{
    if (m_family == family)
        return;
    m_family = family;
    // Passing the stored setting keeps a mere resize from reading the defaults file; the setting
    // is read again at the next show() without one.
    if (m_entry)
        show(*m_entry, m_usageProviderRaw);
    else {
        // With no entry yet there is no state to prepare, so only the size follows the family.
        m_content.size = velmora_mac_widget_entry_view::size(family);
        emit changed();
    }
}

} // namespace velmora

#include "moc_velmora_mac_widget_entry_view.cpp"
