/*
 * Decides what a usage surface shows at a given time: its header, content, spacing, staleness
 * note, messages and spoken summary. The constructor stores the state, the descriptor, the
 * presentation and optional overrides, and the const methods derive each answer from these without
 * caching. hasDrawableUsage is the common gate, since the header, the content kind and the
 * staleness note all depend on it. focusWindow picks the rate-limit window that suits the
 * surface's kind. Callers pass the time in, and drawingEpochSeconds turns a clock time into the
 * time to draw for.
 */
#include "VelmoraRelay/usage_views/codex_usage_surface.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_labels.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace velmora {

using Kind = VelmoraSurfaceSemanticContract;
using Presentation = CodexUsagePresentation;

CodexUsageSurface::CodexUsageSurface(VelmoraContentState state, VelmoraSurfaceDescriptor descriptor,
                                     CodexUsagePresentation presentation,
                                     std::optional<std::int64_t> referenceEpochSeconds,
                                     std::optional<CodexResetSignalSnapshot> resetSignal,
                                     std::optional<CodexResetCreditsSnapshot> resetCredits)
    : m_state(std::move(state))
    , m_descriptor(std::move(descriptor))
    , m_presentation(presentation)
    , m_referenceEpochSeconds(referenceEpochSeconds)
    , m_resetSignal(std::move(resetSignal))
    , m_resetCredits(std::move(resetCredits))
{
}

// Missing usage becomes an unavailable snapshot stamped with the given time, so callers can ask
// for its availability without a separate test. The window lookups below look at the state itself
// and return none in that case.
CodexUsageSnapshot CodexUsageSurface::usageSnapshot(std::int64_t now) const
{
    if (m_state.usage)
        return *m_state.usage;
    return CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for live usage from the Mac relay."), now);
}

std::optional<CodexUsageWindow> CodexUsageSurface::primaryWindow() const
{
    if (!m_state.usage)
        return std::nullopt;
    return codex_usage_snapshot::primaryWindow(*m_state.usage);
}

// Reset projection and orbit budget prefer the weekly window but accept the primary one. The daily
// budget and the seven-day allowance accept only the weekly one. With a primary window but no
// weekly one, a reset projection can thus still be drawn, while a daily budget has no window and
// counts as not drawable.
std::optional<CodexUsageWindow> CodexUsageSurface::focusWindow() const
{
    const auto week = [this]() -> std::optional<CodexUsageWindow> {
        return m_state.usage ? codex_usage_snapshot::window(*m_state.usage, CodexUsageHorizon::week) : std::nullopt;
    };
    switch (kind()) {
    case Kind::resetProjection:
    case Kind::orbitBudget:
        if (auto weekly = week())
            return weekly;
        return primaryWindow();
    case Kind::dailyBudget:
    case Kind::sevenDayAllowance:
        return week();
    default:
        return primaryWindow();
    }
}

// A reference time given at construction wins over the clock, so such a surface stays at one
// moment however often it is asked.
std::int64_t CodexUsageSurface::timelineEpochSeconds(std::int64_t clockNow) const
{
    return m_referenceEpochSeconds.value_or(clockNow);
}

std::int64_t CodexUsageSurface::drawingEpochSeconds(std::int64_t clockNow) const
{
    const std::int64_t date = timelineEpochSeconds(clockNow);
    // Tested before the sample case, so a heatmap takes its time from the state even when the
    // usage is a sample.
    if (kind() == Kind::billingHeatmap)
        return m_state.effectivePresentationEpochSeconds(date);
    // A sample is drawn as of the moment it was generated, so it does not age and its pace does
    // not shift with the real clock.
    if (m_state.usage && m_state.usage->isSample)
        return m_state.usage->generatedAtEpochSeconds;
    return date;
}

// Availability comes first, then the data the kind needs. An orbit needs one ring with a used
// share, a heatmap one day with a token count or a fraction, and the other kinds a focus window.
// Empty ring or day lists give false, as any_of finds nothing in them.
bool CodexUsageSurface::hasDrawableUsage(std::int64_t t) const
{
    const CodexUsageSnapshot snapshot = usageSnapshot(t);
    if (!codex_usage_availability::hasUsage(snapshot.effectiveAvailability(t)))
        return false;
    switch (kind()) {
    case Kind::orbitBudget: {
        const QList<CodexOrbitBudgetRing> rings = codex_usage_snapshot::orbitBudgetRings(snapshot);
        return std::any_of(rings.cbegin(), rings.cend(), [](const CodexOrbitBudgetRing& ring) {
            return ring.usedFraction.has_value();
        });
    }
    case Kind::billingHeatmap:
        return std::any_of(snapshot.billingDays.cbegin(), snapshot.billingDays.cend(), [](const CodexUsageDay& day) {
            return day.tokenCount.has_value() || day.actualFraction.has_value();
        });
    default:
        return focusWindow().has_value();
    }
}

// The order sets the priority: the snapshot's own non-empty message, then the absence of any
// usage, then the reason for the kind. A heatmap without usage therefore says it is waiting, not
// that daily usage is unavailable for the account.
QString CodexUsageSurface::unavailableMessage() const
{
    if (m_state.usage && m_state.usage->message && !m_state.usage->message->isEmpty())
        return *m_state.usage->message;
    if (!m_state.usage)
        return QStringLiteral("Waiting for live usage from the Mac relay.");
    if (kind() == Kind::billingHeatmap)
        return QStringLiteral("Daily token usage is not available for this account.");
    return QStringLiteral("No supported live rate-limit window is available.");
}

double CodexUsageSurface::stackSpacing() const
{
    // Applies to every presentation, so a heatmap never reaches the spacings below.
    if (kind() == Kind::billingHeatmap)
        return 2;
    switch (m_presentation) {
    case Presentation::homeSmall:
        return 3;
    case Presentation::homeMedium:
        return 5;
    case Presentation::dynamicIsland:
        return 7;
    case Presentation::homeLarge:
    case Presentation::homeExtraLarge:
    case Presentation::lockScreen:
        break;
    }
    return 10;
}

// The tests run from special to general and the first match returns, so their order matters. The
// compact flag, the text scale and the remaining share are set only for the usage header at the
// end; the other kinds leave those fields at their defaults.
CodexUsageSurfaceHeader CodexUsageSurface::header(std::int64_t t) const
{
    const bool drawable = hasDrawableUsage(t);
    const Presentation p = m_presentation;
    const Kind k = kind();
    CodexUsageSurfaceHeader header;
    // Without drawable usage the small heatmap falls through to the ordinary usage header.
    if (k == Kind::billingHeatmap && p == Presentation::homeSmall && drawable) {
        header.kind = CodexUsageSurfaceHeaderKind::widgetHeader;
        return header;
    }
    const bool island = p == Presentation::dynamicIsland;
    const bool lockScreen = p == Presentation::lockScreen;
    // The daily budget on the lock screen and the seven-day allowance on the island or lock screen
    // drop the header only while there is usage to draw. Orbit and daily budget on the island drop
    // it even when there is none.
    if ((k == Kind::dailyBudget && lockScreen && drawable) || (k == Kind::sevenDayAllowance && (island || lockScreen) && drawable)
        || ((k == Kind::orbitBudget || k == Kind::dailyBudget) && island)) {
        header.kind = CodexUsageSurfaceHeaderKind::none;
        return header;
    }
    // Holds with or without drawable usage. The small size is left out, so it gets the usage
    // header below.
    if (k == Kind::sevenDayAllowance
        && (p == Presentation::homeMedium || p == Presentation::homeLarge || p == Presentation::homeExtraLarge)) {
        header.kind = CodexUsageSurfaceHeaderKind::singleLine;
        return header;
    }
    header.kind = CodexUsageSurfaceHeaderKind::usageHeader;
    header.compact = codex_usage_presentation::isCompact(p);
    header.minimumTextScaleFactor = k == Kind::dailyBudget && p == Presentation::homeSmall ? 0.65 : 1.0;
    switch (k) {
    case Kind::resetProjection:
    case Kind::orbitBudget:
    case Kind::sevenDayAllowance:
    case Kind::billingHeatmap:
        header.showsRemainingOnRight = false;
        break;
    case Kind::paceCompare:
        // This leaves the large and extra large home widgets and the lock screen as the places
        // where a pace comparison shows the remaining share.
        header.showsRemainingOnRight = !(p == Presentation::homeSmall || p == Presentation::homeMedium || island);
        break;
    default:
        header.showsRemainingOnRight = true;
        break;
    }
    return header;
}

// Missing usage is ruled out first, so the other results imply that hasDrawableUsage was true. The
// kinds listed match those in drawsKind; a kind added to only one of them would either get a view
// with empty content or have content but no view.
CodexUsageSurfaceContentKind CodexUsageSurface::contentKind(std::int64_t t) const
{
    if (!hasDrawableUsage(t))
        return CodexUsageSurfaceContentKind::unavailable;
    switch (kind()) {
    case Kind::paceCompare:
        return CodexUsageSurfaceContentKind::paceLanes;
    case Kind::runway:
        return CodexUsageSurfaceContentKind::runwayCurve;
    case Kind::resetProjection:
        return CodexUsageSurfaceContentKind::resetProjection;
    case Kind::orbitBudget:
        return CodexUsageSurfaceContentKind::orbitBudget;
    case Kind::rationGrid:
        return CodexUsageSurfaceContentKind::rationGrid;
    case Kind::dailyBudget:
        return CodexUsageSurfaceContentKind::dailyBudget;
    case Kind::sevenDayAllowance:
        return CodexUsageSurfaceContentKind::dailyBudgetSplit;
    case Kind::billingHeatmap:
        return CodexUsageSurfaceContentKind::billingHeatmap;
    default:
        return CodexUsageSurfaceContentKind::empty;
    }
}

bool CodexUsageSurface::showsStalenessNote(std::int64_t t) const
{
    if (kind() == Kind::dailyBudget && m_presentation == Presentation::lockScreen)
        return false;
    // Stale alone is not enough: without anything drawable there is no old figure for the note to
    // explain.
    return usageSnapshot(t).effectiveAvailability(t) == CodexUsageAvailability::stale && hasDrawableUsage(t);
}

QString CodexUsageSurface::stalenessText(std::int64_t t) const
{
    return codex_usage_snapshot::lastKnownText(usageSnapshot(t), t);
}

std::int64_t CodexUsageSurface::displayEpochSeconds(std::int64_t t) const
{
    return codex_usage_snapshot::displayEpochSeconds(usageSnapshot(t), t, focusWindow());
}

// A reset signal, when present, decides alone: if it has no reset to give, the stored markers are
// not consulted.
std::optional<std::int64_t> CodexUsageSurface::scheduledReset(CodexResetType type, std::int64_t t) const
{
    if (m_resetSignal)
        return m_resetSignal->scheduledReset(type, t);
    if (!m_state.usageResetMarkers)
        return std::nullopt;
    const CodexUsageResetMarkers& markers = *m_state.usageResetMarkers;
    const std::optional<std::int64_t> reset =
        type == CodexResetType::banked ? markers.bankedResetEpochSeconds : markers.expectedResetEpochSeconds;
    if (!reset || !markers.signalFreshUntilEpochSeconds)
        return std::nullopt;
    // The freshness limit is inclusive and the reset itself exclusive. With a signal fresh until
    // 1000 and a reset at 1500, time 1000 returns 1500 and 1001 returns none. With freshness until
    // 2000, time 1500 returns none because the reset has arrived.
    if (t <= *markers.signalFreshUntilEpochSeconds && t < *reset)
        return reset;
    return std::nullopt;
}

std::optional<std::int64_t> CodexUsageSurface::expectedResetEpochSeconds(std::int64_t t) const
{
    return scheduledReset(CodexResetType::regular, t);
}

std::optional<std::int64_t> CodexUsageSurface::bankedResetEpochSeconds(std::int64_t t) const
{
    return scheduledReset(CodexResetType::banked, t);
}

// As with the resets, separately supplied credits replace the state's markers entirely, even when
// their list of upcoming expiries is empty.
QList<std::int64_t> CodexUsageSurface::creditExpiryEpochSeconds(std::int64_t t) const
{
    if (m_resetCredits)
        return m_resetCredits->upcomingExpiryEpochSeconds(t);
    if (m_state.usageResetMarkers)
        return m_state.usageResetMarkers->creditExpiries(t);
    return {};
}

namespace {

// A long date with a shortened time in the system's locale and zone.
QString summaryDateText(std::int64_t epochSeconds)
{
    return locale_format::dateText(epochSeconds, u"yMMMMdjmm", QLocale::system(), QTimeZone::systemTimeZone());
}

// The used share limited to 0 ... 1 as a whole percentage; a share that is not a number reads as 0.
QString clampedPercentText(double fraction)
{
    // std::clamp passes not-a-number through, and digits would then return a dash, so it is
    // replaced beforehand. A share of 1.3 reads as "100".
    const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return codex_usage_percent::digits(share);
}

// (1 − used) limited below at 0; a used share that is not a number leaves nothing.
QString remainingPercent(double usedFraction)
{
    // The opposite choice from clampedPercentText: an unknown share counts as 1, so the text is
    // "0" and not a dash. A share of 1.2 also gives "0", while −0.1 gives "110" because there is
    // no upper limit.
    const double used = std::isnan(usedFraction) ? 1.0 : usedFraction;
    return codex_usage_percent::digits(std::max(1.0 - used, 0.0));
}

} // namespace

// Builds the spoken sentence for the surface's kind. The unavailable text is prepared first
// because several branches fall back to it: no usage at all, no weekly window, or no focus or
// primary window.
QString CodexUsageSurface::usageSummary(std::int64_t now) const
{
    const QString& name = m_descriptor.displayName;
    const CodexUsageSnapshot snapshot = usageSnapshot(now);
    const QString unavailable = localizedFormat(u"%@, usage unavailable", {name});
    if (!codex_usage_availability::hasUsage(snapshot.effectiveAvailability(now)))
        return unavailable;
    const QLocale locale = velmora_language::locale(velmora_language::current());
    switch (kind()) {
    case Kind::dailyBudget:
    case Kind::sevenDayAllowance: {
        const std::optional<CodexUsageWindow> week = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week);
        if (!week)
            return unavailable;
        // The arguments fill the placeholders in order. The pace text lands in mid-sentence, so it
        // is lowercased, by the rules of the app's language because letter case differs between
        // languages. The percentage is not clamped here: a used share of 1.2 is read as 120.
        QString text = localizedFormat(
            u"%@, %@ percent of the weekly budget used, %@, the purple line marks elapsed time in the weekly window, weekly usage resets %@",
                                       {name, codex_usage_percent::digits(week->usedFraction),
                                        locale.toLower(week->paceText(now)), summaryDateText(week->resetAtEpochSeconds)});
        // Looked up at the timeline time, so a fixed reference time decides whether the banked
        // reset is still ahead, while the pace text above follows the time passed in.
        if (const std::optional<std::int64_t> banked = bankedResetEpochSeconds(timelineEpochSeconds(now)))
            text += QStringLiteral(". ")
                    + localizedFormat(u"Banked reset credit expected %@; usage changes only when redeemed.",
                                      {summaryDateText(*banked)});
        return text;
    }
    case Kind::billingHeatmap:
        return localizedFormat(
            u"%@, daily token usage for the current month. Each numbered day is colored relative to the busiest recent day. Today is outlined.",
                               {name});
    case Kind::orbitBudget: {
        QStringList parts{name};
        // A ring without a used share is still named, as unavailable, so the listener hears about
        // every ring and not just those with figures.
        for (const CodexOrbitBudgetRing& ring : codex_usage_snapshot::orbitBudgetRings(snapshot)) {
            const QString title = codex_orbit_budget_ring_kind::allowanceTitle(ring.kind);
            parts << (ring.usedFraction ? localizedFormat(u"%@, %@ percent used", {title, clampedPercentText(*ring.usedFraction)})
                                        : localizedFormat(u"%@ unavailable", {title}));
        }
        return parts.join(QStringLiteral(", "));
    }
    case Kind::resetProjection: {
        const std::optional<CodexUsageWindow> window = focusWindow();
        if (!window)
            return unavailable;
        return localizedFormat(u"Reset Projection, %@, %@ projected usage at reset, %@, %@",
                               {codex_usage_window::durationLabel(*window), codex_usage_window::paceRatioText(*window, now),
                                codex_usage_window::budgetText(*window, now),
                                codex_usage_window::projectionText(*window, now)});
    }
    default: {
        const std::optional<CodexUsageWindow> window = primaryWindow();
        if (!window)
            return unavailable;
        return localizedFormat(u"%@, %@ percent remaining", {name, remainingPercent(window->usedFraction)});
    }
    }
}

// For stale usage the last-known text is put in front, so a listener learns the age of the figures
// before hearing them. Both parts use the same time and therefore agree on the availability.
QString CodexUsageSurface::accessibilitySummary(std::int64_t clockNow) const
{
    const QString summary = usageSummary(clockNow);
    const CodexUsageSnapshot snapshot = usageSnapshot(clockNow);
    if (snapshot.effectiveAvailability(clockNow) == CodexUsageAvailability::stale)
        return codex_usage_snapshot::lastKnownText(snapshot, clockNow) + QStringLiteral(". ") + summary;
    return summary;
}

namespace codex_usage_surface {

// Acts as the gate for viewURL: a kind not named here gets no view address.
bool drawsKind(VelmoraSurfaceSemanticContract kind)
{
    return kind == Kind::paceCompare || kind == Kind::runway || kind == Kind::resetProjection
           || kind == Kind::dailyBudget || kind == Kind::sevenDayAllowance || kind == Kind::billingHeatmap
           || kind == Kind::orbitBudget || kind == Kind::rationGrid;
}

QUrl viewURL(VelmoraSurfaceID surface)
{
    const std::optional<VelmoraSurfaceDescriptor> entry = velmora_surface_catalog::descriptor(surface);
    // The missing entry is tested first, as the kind can only be read from an existing one. An
    // unknown surface and a kind that is not drawn here both give an empty URL, which callers have
    // to expect.
    if (!entry || !drawsKind(entry->semanticContract))
        return {};
    // The orbit budget widget shows the provider's quota orbit when it has quota windows.
    if (entry->semanticContract == Kind::orbitBudget)
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/OrbitBudgetWidgetSurface.qml"));
    return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/UsageHomeWidgetSurface.qml"));
}

QUrl quotaWindowsViewURL() { return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/VelmoraQuotaWindowsView.qml")); }

} // namespace codex_usage_surface

} // namespace velmora
