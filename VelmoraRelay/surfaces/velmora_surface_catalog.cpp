/*
 * Holds the fixed table of surfaces and turns it into descriptors with localized texts, support
 * per destination and aliases for stored identifiers. sharedCatalog() builds the list when the
 * language differs from that of the kept one and hands it out by shared pointer, so a reader's
 * list survives a rebuild. The descriptor lookups search that list and return copies, while find()
 * and findForPersistedID() return pointers into a list the caller supplies. Provider scope and the
 * inline flag are read straight from the table and need no build.
 */
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <QMutex>
#include <QMutexLocker>

#include <iterator>
#include <optional>

namespace velmora::velmora_surface_catalog {

namespace {

using ID = VelmoraSurfaceID;
using Family = VelmoraSurfaceRendererFamily;
using Category = VelmoraSurfaceCategory;
using Span = VelmoraOverviewSpan;
using Variant = VelmoraVariant;
using Destination = VelmoraSurfaceDestination;

// Which destinations a surface is available at.
enum class Pattern { standard, recentTasks, reset };

// One catalog entry as written; the texts are English keys, looked up when the catalog is built.
struct Entry {
    ID id;
    const char16_t* displayName;
    Category category;
    int catalogOrder;
    // Independent of catalogOrder: dailyBudget has 90 there and 10 here. Values may repeat, as
    // beacon and paceCompare both have 30, so this number alone does not give a full order.
    int defaultOverviewOrder;
    Span defaultSpan;
    bool shownByDefault;
    Variant legacyVariant;
    VelmoraSurfaceSemanticContract contract;
    Family family;
    // An identifier, not a text: build() copies it unchanged, while the title and description
    // after it are looked up in the chosen language.
    const char* widgetKind;
    const char16_t* widgetTitle;
    const char16_t* widgetDescription;
    // Older stored identifiers, in order; unused places are null.
    const char* aliases[4];
    // Separate from the category. workValue is in the capacity category but has the reset pattern,
    // so it has no live presentation and yet its provider scope is perProvider.
    Pattern pattern;
    // Reasons for the reset pattern's unavailable live presentations and desktop widgets.
    const char* liveReason = nullptr;
    // Both reasons stay null for the other patterns, where destinations() does not use them. A
    // reset entry without them would be declared unsupported with an empty reason.
    const char* desktopReason = nullptr;
};

using C = VelmoraSurfaceSemanticContract;

constexpr char kResetLiveReason[] =
    "Reset snapshots are cached WidgetKit data, not ActivityKit content-state updates; a Live Activity would "
    "misrepresent stale account or announcement data as live.";
constexpr char kResetDesktopReason[] =
    "The desktop WidgetKit container has no independently refreshed Reset Signal or Reset Credits snapshot. "
    "Rendering the paired-phone cache on macOS would advertise stale account or announcement data as current.";
constexpr char kWorkValueLiveReason[] = "Work Value is a fixed plan estimate shown in Overview and widgets.";
constexpr char kWorkValueDesktopReason[] = "Use the native Mac Overview for Work Value.";
// Like the reasons above, this goes into the declarations as written; only the watch reason is
// looked up in the chosen language.
constexpr char kVisionReason[] = "The project has no visionOS target or compatibility declaration.";

// build() keeps this order, and the searches by id, alias and variant take the first match, so
// each of these must stay unique across the table. An alias that is removed no longer resolves in
// data stored under it.
const Entry kEntries[] = {
    {ID::weeklyUsage, u"Weekly Usage", Category::capacity, 10, 0, Span::wide, false, Variant::weeklyUsageWidget,
     C::weeklyUsage, Family::weeklyUsage, "VelmoraWeeklyUsage", u"Usage Tally Weekly Usage",
     u"Weekly remaining allowance, pace, and reset timing.", {"overview.weeklyUsageHero"}, Pattern::standard},
    {ID::activeAgents, u"Recent Tasks", Category::activity, 20, 20, Span::wide, true, Variant::dashboard,
     C::activeAgents, Family::activeAgents, "VelmoraHomeDashboard", u"Recent Tasks",
     u"The latest tracked tasks and their status in a full-width list.",
     {"dashboard", "overview.agentActivity", "chat-times", "chatTimes"}, Pattern::recentTasks},
    {ID::beacon, u"Beacon", Category::activity, 30, 30, Span::small, false, Variant::beacon, C::beacon,
     Family::activityWidget, "VelmoraHomeBeacon", u"Beacon",
     u"Six live task-status dots in a focused circular glyph.", {"beaconGlyph"}, Pattern::standard},
    {ID::beaconTimes, u"Beacon Times", Category::activity, 40, 40, Span::small, false, Variant::beaconTimes,
     C::beaconTimes, Family::activityWidget, "VelmoraHomeBeaconTimes", u"Agent Beacon Times",
     u"Six status beacons with the time since each chat changed.", {"beaconTimes"}, Pattern::standard},
    {ID::paceCompare, u"Pace Compare", Category::capacity, 50, 30, Span::small, true, Variant::paceLanes,
     C::paceCompare, Family::usage, "VelmoraUsagePaceLanes", u"Usage Tally Pace Compare",
     u"Compare usage with elapsed time across every allowance window.", {"paceLanes", "overview.paceCompare"},
     Pattern::standard},
    {ID::runway, u"Runway", Category::capacity, 60, 50, Span::small, true, Variant::runwayCurve, C::runway,
     Family::usage, "VelmoraUsageRunwayCurve", u"Usage Tally Runway",
     u"Project when the current allowance will run out at today’s pace.", {"runwayCurve", "overview.runway"},
     Pattern::standard},
    {ID::resetProjection, u"Reset Projection", Category::capacity, 65, 65, Span::small, false,
     Variant::resetProjection, C::resetProjection, Family::usage, "VelmoraUsageResetProjection",
     u"Reset Projection", u"Projected usage at reset based on your current average pace, with no graph.",
     {"resetProjection"}, Pattern::standard},
    {ID::orbitBudget, u"Orbit Budget", Category::capacity, 70, 70, Span::small, false, Variant::orbitBudget,
     C::orbitBudget, Family::usage, "VelmoraUsageOrbitBudget", u"Orbit Budget",
     u"Track available weekly and session allowances in concentric rings.", {"orbitBudget"}, Pattern::standard},
    {ID::rationGrid, u"Ration Grid", Category::capacity, 80, 80, Span::small, false, Variant::rationGrid,
     C::rationGrid, Family::usage, "VelmoraUsageRationGrid", u"Usage Tally Rations",
     u"See each percentage point of usage, over-pace consumption, and remaining allowance.", {"rationGrid"},
     Pattern::standard},
    {ID::dailyBudget, u"Weekly Budget", Category::capacity, 90, 10, Span::wide, true, Variant::dailyBudget,
     C::dailyBudget, Family::usage, "VelmoraUsageDailyBudget", u"Weekly Budget",
     u"Split the live weekly allowance into seven equal daily budgets.",
     {"dailyBudget", "7-day-allowance", "dailyBudgetV2", "overview.allowanceForecast"}, Pattern::standard},
    {ID::billingHeatmap, u"Daily Token Usage", Category::capacity, 110, 40, Span::small, true,
     Variant::billingHeatmap, C::billingHeatmap, Family::usage, "VelmoraUsageBillingHeatmap", u"Daily Token Usage",
     u"See daily token usage for the current month, colored relative to the busiest recent day.",
     {"billingHeatmap", "overview.billingHeatmap"}, Pattern::standard},
    {ID::chatRecency, u"Chat Recency", Category::activity, 120, 60, Span::small, true, Variant::chatRecencyWidget,
     C::chatRecency, Family::chatRecency, "VelmoraChatRecency", u"Agent Chat Recency",
     u"See how recently tracked chats have changed.", {"overview.chatRecency"}, Pattern::standard},
    {ID::resetSignal, u"Reset Signal", Category::reset, 130, 130, Span::small, false, Variant::resetSignalWidget,
     C::resetSignal, Family::resetSignal, "VelmoraResetSignal", u"Agent Reset Signal",
     u"See the latest global Codex reset announcement.", {"reset.signal"}, Pattern::reset, kResetLiveReason,
     kResetDesktopReason},
    {ID::resetCredits, u"Reset Credits", Category::reset, 140, 140, Span::small, false, Variant::resetCreditsWidget,
     C::resetCredits, Family::resetCredits, "VelmoraResetCredits", u"Agent Reset Credits",
     u"See personal reset-credit availability from your signed-in Mac.", {"reset.credits"}, Pattern::reset,
     kResetLiveReason, kResetDesktopReason},
    {ID::resetCreditExpiry, u"Credit Expiry", Category::reset, 150, 150, Span::small, false,
     Variant::resetCreditExpiryWidget, C::resetCreditExpiry, Family::resetCreditExpiry, "VelmoraResetCreditExpiry",
     u"Agent Credit Expiry", u"See available reset credits ordered by expiry.", {"reset.credit.expiry"},
     Pattern::reset, kResetLiveReason, kResetDesktopReason},
    {ID::raceToReset, u"Race to Reset", Category::reset, 160, 160, Span::small, false, Variant::raceToResetWidget,
     C::raceToReset, Family::raceToReset, "VelmoraRaceToReset", u"Race to Reset",
     u"Pace your weekly allowance toward the next credit expiry, leaving time to redeem.", {}, Pattern::reset,
     kResetLiveReason, kResetDesktopReason},
    {ID::resetGuidance, u"Reset Guidance", Category::reset, 165, 165, Span::small, false,
     Variant::resetGuidanceWidget, C::resetGuidance, Family::resetGuidance, "VelmoraResetGuidance",
     u"Reset Guidance", u"Your allowance pacing and planned resets. Open the reset planner to adjust the plan.", {},
     Pattern::reset, kResetLiveReason, kResetDesktopReason},
    {ID::workValue, u"Work Value", Category::capacity, 170, 170, Span::small, false, Variant::workValueWidget,
     C::workValue, Family::workValue, "VelmoraWorkValue", u"Work Value",
     u"Estimate the API-equivalent USD value of your remaining weekly allowance.", {}, Pattern::reset,
     kWorkValueLiveReason, kWorkValueDesktopReason},
};

// Adding or removing an entry stops compilation until this count is changed as well.
static_assert(std::size(kEntries) == 18);

// The widget sizes are filled in only on request, for the home screen and macOS; at the other
// destinations the list keeps its default.
VelmoraSurfaceDestinationDeclaration supported(Destination destination, Family family, bool widgetSizes)
{
    VelmoraSurfaceDestinationDeclaration d;
    d.destination = destination;
    d.state = VelmoraSurfaceDestinationState::supported;
    d.rendererFamily = family;
    if (widgetSizes)
        d.widgetFamilies = velmora_home_widget_size::allCases();
    return d;
}

// Sets no renderer family, so callers must check the state before they use that field.
VelmoraSurfaceDestinationDeclaration unsupported(Destination destination, const QString& reason)
{
    VelmoraSurfaceDestinationDeclaration d;
    d.destination = destination;
    d.state = VelmoraSurfaceDestinationState::unsupported;
    d.reason = reason;
    return d;
}

// The declarations follow the order of allDestinations(). Of the nine destinations, weeklyUsage is
// supported at seven, all but watch and visionOS; activeAgents adds watch for eight; a reset entry
// such as resetCredits keeps four: both overviews, the preview and the home screen widget.
QList<VelmoraSurfaceDestinationDeclaration> destinations(const Entry& entry, const QString& watchReason)
{
    const bool reset = entry.pattern == Pattern::reset;
    const QString liveReason = reset ? QString::fromUtf8(entry.liveReason) : QString();
    QList<VelmoraSurfaceDestinationDeclaration> out;
    out.reserve(9);
    for (Destination destination : allDestinations()) {
        // Without a default label, compilers that check enum switches can report a destination
        // that has no case; such a destination would otherwise get no declaration at all.
        switch (destination) {
        case Destination::overviewIPhone:
        case Destination::overviewIPad:
        case Destination::preview:
            out.push_back(supported(destination, entry.family, false));
            break;
        case Destination::homeScreenWidget:
            out.push_back(supported(destination, entry.family, true));
            break;
        case Destination::lockScreenLiveActivity:
        case Destination::dynamicIsland:
            out.push_back(reset ? unsupported(destination, liveReason) : supported(destination, entry.family, false));
            break;
        case Destination::watch:
            out.push_back(entry.pattern == Pattern::recentTasks ? supported(destination, entry.family, false)
                                                                : unsupported(destination, watchReason));
            break;
        case Destination::macOS:
            out.push_back(reset ? unsupported(destination, QString::fromUtf8(entry.desktopReason))
                                : supported(destination, entry.family, true));
            break;
        case Destination::visionOS:
            out.push_back(unsupported(destination, QString::fromLatin1(kVisionReason)));
            break;
        }
    }
    return out;
}

// The texts are resolved while this runs, so a result is valid for one language only and has to be
// built again after a change.
QList<VelmoraSurfaceDescriptor> build()
{
    // Looked up once and shared by the 17 surfaces that have no watch presentation.
    const QString watchReason =
        // One literal, so the table check sees the whole key.
        localizedText(u"The watch app has one Recent Tasks surface and the complication gallery has compact accessory metrics; this canonical surface has no distinct full watch presentation."); // NOLINT(whitespace/line_length)
    const QList<VelmoraOverviewSpan> allowedSpans = {Span::extraLarge, Span::wide, Span::large, Span::medium,
                                                     Span::small};
    QList<VelmoraSurfaceDescriptor> out;
    out.reserve(qsizetype(std::size(kEntries)));
    for (const Entry& entry : kEntries) {
        VelmoraSurfaceDescriptor d;
        d.id = entry.id;
        // activeAgents fills all four places; raceToReset fills none and ends with an empty alias
        // list.
        for (const char* alias : entry.aliases) {
            if (alias)
                d.migrationAliases.push_back(QString::fromLatin1(alias));
        }
        d.displayName = localizedText(entry.displayName);
        d.category = entry.category;
        d.catalogOrder = entry.catalogOrder;
        d.defaultOverviewOrder = entry.defaultOverviewOrder;
        d.semanticContract = entry.contract;
        d.rendererFamily = entry.family;
        d.widgetKind = QString::fromLatin1(entry.widgetKind);
        d.widgetTitle = localizedText(entry.widgetTitle);
        d.widgetDescription = localizedText(entry.widgetDescription);
        // The allowed spans, both fallbacks and the fit contract are the same for each surface;
        // only the default span and the shown-by-default flag come from the entry.
        d.overview.allowedSpans = allowedSpans;
        d.overview.defaultSpan = entry.defaultSpan;
        d.overview.shownByDefault = entry.shownByDefault;
        d.overview.supportsPhoneFallback = true;
        d.overview.supportsAccessibilityFallback = true;
        d.overviewFit = VelmoraSurfaceOverviewFitContract::standard();
        d.destinations = destinations(entry, watchReason);
        d.legacyVariant = entry.legacyVariant;
        // Only activeAgents has this pattern; the other descriptors keep their default modes.
        if (entry.pattern == Pattern::recentTasks)
            d.modes = allActiveAgentsModes();
        out.push_back(std::move(d));
    }
    return out;
}

// The language and the descriptors form a pair and change together under the mutex: the language
// is the one the list was built for, and it is empty until the first build.
struct BuiltCatalog {
    QMutex mutex;
    std::optional<VelmoraLanguage> language;
    // The list is const and is replaced as a whole, so a rebuild does not alter one that a caller
    // already holds.
    std::shared_ptr<const QList<VelmoraSurfaceDescriptor>> descriptors;
};

BuiltCatalog& built()
{
    // Created on first use, which C++ makes thread-safe, so callers do not depend on the order in
    // which static objects are set up.
    static BuiltCatalog instance;
    return instance;
}

// Compares the id as given, without the mapping find() applies; an id with no row of its own gives
// false.
bool isResetPattern(ID id)
{
    for (const Entry& entry : kEntries) {
        if (entry.id == id)
            return entry.pattern == Pattern::reset;
    }
    return false;
}

} // namespace

std::shared_ptr<const QList<VelmoraSurfaceDescriptor>> sharedCatalog()
{
    BuiltCatalog& state = built();
    const VelmoraLanguage language = velmora_language::current();
    // Held during build() too, so threads that arrive together wait for one list instead of each
    // making their own. build() must not call back into this function: QMutex is not recursive,
    // and the thread would block itself.
    QMutexLocker lock(&state.mutex);
    // An empty optional differs from any language, so the first call builds. Only the latest list
    // is kept: switching to a second language and back builds three times in all.
    if (state.language != language || !state.descriptors) {
        state.descriptors = std::make_shared<const QList<VelmoraSurfaceDescriptor>>(build());
        // Recorded after the build, so an exception there leaves the previous language and list
        // paired.
        state.language = language;
    }
    return state.descriptors;
}

// Copies the list out of the shared one, so the result stays valid after a later rebuild. QList
// shares its data until written to, which keeps the copy cheap.
QList<VelmoraSurfaceDescriptor> catalog() { return *sharedCatalog(); }

// The id is mapped to its catalog identifier before the search. The result points into the
// caller's list, so it holds only while that list lives and is not modified; null means no match.
const VelmoraSurfaceDescriptor* find(const QList<VelmoraSurfaceDescriptor>& catalog, VelmoraSurfaceID id)
{
    const VelmoraSurfaceID wanted = velmora_surface_id::catalogIdentifier(id);
    for (const auto& d : catalog) {
        if (d.id == wanted)
            return &d;
    }
    return nullptr;
}

// Current identifiers and aliases are tried together for each descriptor, so "dashboard" and
// "chat-times" both lead to activeAgents. The comparison is case-sensitive, and the pointer has
// the same lifetime as the one from find().
const VelmoraSurfaceDescriptor* findForPersistedID(const QList<VelmoraSurfaceDescriptor>& catalog, QStringView stored)
{
    for (const auto& d : catalog) {
        if (stored == rawValue(d.id) || d.migrationAliases.contains(stored))
            return &d;
    }
    return nullptr;
}

std::optional<VelmoraSurfaceDescriptor> descriptor(VelmoraSurfaceID id)
{
    // Kept in a local because found points into this list; another thread could replace the
    // catalog and free the old list before the descriptor is copied.
    const auto shared = sharedCatalog();
    const VelmoraSurfaceDescriptor* found = find(*shared, id);
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<VelmoraSurfaceDescriptor> descriptor(VelmoraVariant legacyVariant)
{
    // Two variants have no row of their own. The entries for activeAgents and dailyBudget carry
    // the variants dashboard and dailyBudget, so the loop below would not find chatTimes or
    // dailyBudgetV2.
    if (legacyVariant == VelmoraVariant::chatTimes)
        return descriptor(VelmoraSurfaceID::activeAgents);
    if (legacyVariant == VelmoraVariant::dailyBudgetV2)
        return descriptor(VelmoraSurfaceID::dailyBudget);
    const auto shared = sharedCatalog();
    for (const auto& d : *shared) {
        if (d.legacyVariant == legacyVariant)
            return d;
    }
    return std::nullopt;
}

// Returns a copy, so the caller need not hold the catalog; a string that matches no identifier or
// alias gives nullopt.
std::optional<VelmoraSurfaceDescriptor> descriptorForPersistedID(QStringView stored)
{
    const auto shared = sharedCatalog();
    const VelmoraSurfaceDescriptor* found = findForPersistedID(*shared, stored);
    return found ? std::optional(*found) : std::nullopt;
}

// Follows the category alone: resetCredits gives codexOnly, runway perProvider and beacon
// aggregate. An id without a catalog entry counts as aggregate, which surfaceAvailability() leaves
// in the plain form for any provider.
VelmoraSurfaceProviderScope providerScope(VelmoraSurfaceID id)
{
    if (!velmora_surface_id::hasCatalogEntry(id))
        return VelmoraSurfaceProviderScope::aggregate;
    for (const Entry& entry : kEntries) {
        if (entry.id != id)
            continue;
        switch (entry.category) {
        case Category::activity:
            return VelmoraSurfaceProviderScope::aggregate;
        case Category::capacity:
            return VelmoraSurfaceProviderScope::perProvider;
        case Category::reset:
            return VelmoraSurfaceProviderScope::codexOnly;
        }
    }
    return VelmoraSurfaceProviderScope::aggregate;
}

// True for the five codexOnly surfaces and for workValue, which shares their pattern. Passed to
// surfaceAvailability(), it gives all six the plain form, leaving the unavailable state to the
// surface itself.
bool presentsUnavailabilityInline(VelmoraSurfaceID id) { return isResetPattern(id); }

} // namespace velmora::velmora_surface_catalog
