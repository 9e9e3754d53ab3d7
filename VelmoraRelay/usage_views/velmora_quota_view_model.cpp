/*
 * Turns quota usage into the maps and lists that the QML views bind to. recompute() picks the
 * usage from the published state or from the stored snapshot, lets velmora_quota_views work out
 * the content, and flattens it through publishList() and publishOrbit(). Both run on every pass,
 * so the keys of both maps exist whichever view is showing. The setters store an input and then
 * signal or schedule; they do not touch the published maps directly.
 */
#include "VelmoraRelay/usage_views/velmora_quota_view_model.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include "VelmoraRelay/widgets/velmora_widget_content_source.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QFont>

#include <algorithm>

namespace velmora {

VelmoraQuotaViewModel::VelmoraQuotaViewModel(QObject* parent) : CodexUsageDrawingViewModel(parent) { refresh(); }

VelmoraPublishedState* VelmoraQuotaViewModel::publishedState() const { return m_publishedState; }

void VelmoraQuotaViewModel::setPublishedState(VelmoraPublishedState* model)
{
    if (m_publishedState == model)
        return;
    // The old connection goes first, so a replaced model can no longer schedule refreshes here. On
    // the first call the handle is empty and disconnecting it does nothing.
    disconnect(m_relayConnection);
    m_publishedState = model;
    m_relayConnection = velmora_widget_content_source::connectChanges(model, this, &VelmoraQuotaViewModel::readRelayModel);
    emit inputChanged();
}

void VelmoraQuotaViewModel::setMaximumVisible(int maximum)
{
    // A negative count is a caller's mistake; it shows no rows.
    maximum = std::max(0, maximum);
    // Compared after clamping: going from 0 to -3 is no change and emits nothing.
    if (m_maximumVisible == maximum)
        return;
    m_maximumVisible = maximum;
    emit inputChanged();
}

void VelmoraQuotaViewModel::setFamily(int family)
{
    if (m_family == family)
        return;
    m_family = family;
    // Family 1 sets two visible windows. A position outside 0 to 3 is stored and signalled but
    // leaves the maximum as it was. The last setter called wins: a later setMaximumVisible()
    // overrides this count, and setting the same family again returns early without restoring it.
    static constexpr int kRingsBySize[] = {1, 2, 4, 4};
    if (family >= 0 && family < 4)
        m_maximumVisible = kRingsBySize[family];
    emit inputChanged();
}

void VelmoraQuotaViewModel::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    emit inputChanged();
}

void VelmoraQuotaViewModel::setOrbit(bool orbit)
{
    if (m_orbit == orbit)
        return;
    m_orbit = orbit;
    emit inputChanged();
}

void VelmoraQuotaViewModel::setTimeZone(const QTimeZone& zone)
{
    // The zone is not a QML property, so this schedules a refresh itself instead of emitting
    // inputChanged.
    m_timeZone = zone;
    scheduleRefresh();
}

void VelmoraQuotaViewModel::publishList(const VelmoraQuotaWindowsContent& c)
{
    // Compactness is read back from the spacing, which windowsContent() sets to 8 for compact and
    // 14 otherwise. Changing either number there also changes the title size, the label lines and
    // the "compact" flag here.
    m_list = {
        {QStringLiteral("title"), c.title},
        {QStringLiteral("spacing"), c.spacing},
        {QStringLiteral("compact"), c.spacing < 14},
        {QStringLiteral("hasUsage"), c.hasUsage},
        {QStringLiteral("moreText"), c.moreText},
        {QStringLiteral("showsMore"), c.hasUsage && !c.moreText.isEmpty()},
        {QStringLiteral("updateText"), c.updateText},
        {QStringLiteral("message"), c.message},
        {QStringLiteral("titlePointSize"), c.spacing < 14 ? 12.0 : 15.0},
        {QStringLiteral("titleWeight"), int(QFont::DemiBold)},
        {QStringLiteral("primaryColor"), VelmoraSystemColor::white()},
        {QStringLiteral("secondaryColor"), srgbColor(1, 1, 1, 0.55)},
        {QStringLiteral("barColor"), VelmoraSystemColor::cyan()},
        {QStringLiteral("trackColor"), srgbColor(1, 1, 1, 0.14)},
        {QStringLiteral("labelLines"), c.spacing < 14 ? 1 : 2},
    };
    m_rows.clear();
    for (const VelmoraQuotaWindowRow& row : c.rows) {
        m_rows.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("objectName"), QStringLiteral("quotaRow_") + row.id},
            {QStringLiteral("label"), row.label},
            {QStringLiteral("usageText"), row.usageText},
            {QStringLiteral("accessibleName"), row.label + QStringLiteral(", ") + row.usageText},
            {QStringLiteral("progress"), row.progress},
            {QStringLiteral("resetText"), row.resetText},
            {QStringLiteral("showsReset"), !row.resetText.isEmpty()},
            {QStringLiteral("expiryText"), row.expiryText},
            {QStringLiteral("showsExpiry"), !row.expiryText.isEmpty()},
        });
    }
}

void VelmoraQuotaViewModel::recompute()
{
    CodexUsageSnapshot usage = snapshot();
    if (m_publishedState && velmora_widget_content_source::isSource(m_publishedState.data())) {
        // Once a published source is set, the stored snapshot is not used. A source that yields no
        // state, or a state without usage, gives an empty snapshot marked unavailable, so older
        // numbers cannot show through.
        const std::optional<VelmoraContentState> state = velmora_widget_content_source::read(m_publishedState.data());
        usage = state && state->usage ? *state->usage : CodexUsageSnapshot();
        if (!state || !state->usage)
            usage.availability = CodexUsageAvailability::unavailable;
    }
    // Taken from the full list before maximumVisible cuts it, so it can be true while no row or
    // ring is shown.
    m_hasQuotaWindows = !usage.quotaWindows.isEmpty();
    const VelmoraQuotaWindowsInput input{usage, m_maximumVisible, m_compact, nowEpochSeconds(), m_timeZone};
    m_orbitView.clear();
    m_rings.clear();
    m_footerLines.clear();
    if (!m_orbit) {
        m_showsOrbit = false;
        publishList(velmora_quota_views::windowsContent(input));
        // The orbit's values stay defined (and unused) for the list.
        publishOrbit(VelmoraQuotaOrbitContent{}, usableWidth(), usableHeight());
        return;
    }
    const double w = usableWidth();
    const double h = usableHeight();
    // The colours are loaded anew on each orbit pass, so a changed preference shows at the next
    // recompute.
    const VelmoraQuotaOrbitContent c = velmora_quota_views::orbitContent(input, {w, h}, VelmoraWidgetColorPreferences::load());
    m_showsOrbit = c.showsOrbit;
    // The list is blank while the orbit shows; otherwise it carries the compact fallback that
    // orbitContent() prepared.
    publishList(c.showsOrbit ? VelmoraQuotaWindowsContent{} : c.fallback);
    publishOrbit(c, w, h);
}

// Converts centre-based metrics into top-left positions within w by h. The header is 14 high and
// centred on y 15, so it starts at 8. With h 200 and a footer of 56, the footer starts at 200 - 28
// - 28 = 144 and ends on the bottom edge. An empty footer still gets a height of 1.
void VelmoraQuotaViewModel::publishOrbit(const VelmoraQuotaOrbitContent& c, double w, double h)
{
    m_rings = c.rings;
    m_footerLines = c.footerLines;
    const double s = c.metrics.ringSize;
    const double f = c.metrics.footerHeight;
    m_orbitView = {
        {QStringLiteral("titleText"), c.titleText},
        {QStringLiteral("usedText"), c.usedText},
        {QStringLiteral("headerX"), (w - c.headerWidth) / 2},
        {QStringLiteral("headerY"), 15.0 - 7.0},
        {QStringLiteral("headerWidth"), c.headerWidth},
        {QStringLiteral("headerHeight"), 14.0},
        {QStringLiteral("headerColor"), srgbColor(1, 1, 1, 0.55)},
        {QStringLiteral("ringSize"), s},
        {QStringLiteral("ringX"), w / 2 - s / 2},
        {QStringLiteral("ringY"), c.metrics.ringCenterY - s / 2},
        {QStringLiteral("readoutWidth"), c.readoutWidth},
        {QStringLiteral("percentText"), c.percentText},
        {QStringLiteral("percentFontSize"), c.percentFontSize},
        {QStringLiteral("percentMinimumFontSize"), 0.65 * c.percentFontSize},
        {QStringLiteral("percentColor"), VelmoraSystemColor::white()},
        {QStringLiteral("primaryLabel"), c.primaryLabel},
        {QStringLiteral("primaryLabelSize"), c.primaryLabelSize},
        {QStringLiteral("usageColor"), c.usageColor},
        {QStringLiteral("footerX"), (w - c.footerWidth) / 2},
        {QStringLiteral("footerY"), h - f / 2 - std::max(f, 1.0) / 2},
        {QStringLiteral("footerWidth"), c.footerWidth},
        {QStringLiteral("footerHeight"), std::max(f, 1.0)},
        {QStringLiteral("footerColor"), srgbColor(1, 1, 1, 0.55)},
    };
}

} // namespace velmora

#include "moc_velmora_quota_view_model.cpp"
