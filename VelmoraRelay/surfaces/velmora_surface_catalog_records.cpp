/*
 * Gives the surface records and their enums their text, title and JSON forms, and decides which
 * widget-like presentation an overview tile draws. One table per enum pairs each case with its raw
 * text, and the functions generated from those tables serve lookups, hashing and JSON. Decoding a
 * descriptor reads its nested policy, fit contract and destination declarations in turn, and
 * encoding mirrors it key by key. For a tile, the fit contract picks the policy of the span and
 * tries its rules in order until one fits. The only shared state is a set of function-local static
 * lists, built on first use and constant afterwards.
 */
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora {

// Qt strings and lists are implicitly shared, so copying a descriptor shares their contents
// instead of duplicating the texts. The noexcept is a promise: an exception escaping from a
// member's copy would end the program rather than reach the caller.
VelmoraSurfaceDescriptor::VelmoraSurfaceDescriptor(const VelmoraSurfaceDescriptor& other) noexcept = default;
VelmoraSurfaceDescriptor::VelmoraSurfaceDescriptor(VelmoraSurfaceDescriptor&& other) noexcept = default;
VelmoraSurfaceDescriptor& VelmoraSurfaceDescriptor::operator=(const VelmoraSurfaceDescriptor& other) noexcept = default;
VelmoraSurfaceDescriptor& VelmoraSurfaceDescriptor::operator=(VelmoraSurfaceDescriptor&& other) noexcept = default;
VelmoraSurfaceDescriptor::~VelmoraSurfaceDescriptor() = default;
// The moves stay as cheap and as safe as the members' own: lists and sorts move, never copy.
static_assert(std::is_nothrow_move_constructible_v<VelmoraSurfaceDescriptor> && std::is_nothrow_move_assignable_v<VelmoraSurfaceDescriptor>);

namespace {

// The texts are the JSON forms, so changing one makes data written earlier unreadable. A new case
// needs a row here at its place in the declaration order, because allCategories() is built from
// this table and promises that order.
constexpr RawValueRow<VelmoraSurfaceCategory> kCategories[] = {
    {VelmoraSurfaceCategory::activity, "activity"},
    {VelmoraSurfaceCategory::capacity, "capacity"},
    {VelmoraSurfaceCategory::reset, "reset"},
};

// Twenty contracts stand against eleven renderer families, so the two enums are not
// interchangeable even where names match: activityWidget and usage exist only as families, and
// beacon or runway only as contracts.
constexpr RawValueRow<VelmoraSurfaceSemanticContract> kContracts[] = {
    {VelmoraSurfaceSemanticContract::weeklyUsage, "weeklyUsage"},
    {VelmoraSurfaceSemanticContract::activeAgents, "activeAgents"},
    {VelmoraSurfaceSemanticContract::beacon, "beacon"},
    {VelmoraSurfaceSemanticContract::beaconTimes, "beaconTimes"},
    {VelmoraSurfaceSemanticContract::chatTimes, "chatTimes"},
    {VelmoraSurfaceSemanticContract::paceCompare, "paceCompare"},
    {VelmoraSurfaceSemanticContract::runway, "runway"},
    {VelmoraSurfaceSemanticContract::resetProjection, "resetProjection"},
    {VelmoraSurfaceSemanticContract::orbitBudget, "orbitBudget"},
    {VelmoraSurfaceSemanticContract::rationGrid, "rationGrid"},
    {VelmoraSurfaceSemanticContract::dailyBudget, "dailyBudget"},
    {VelmoraSurfaceSemanticContract::sevenDayAllowance, "sevenDayAllowance"},
    {VelmoraSurfaceSemanticContract::billingHeatmap, "billingHeatmap"},
    {VelmoraSurfaceSemanticContract::chatRecency, "chatRecency"},
    {VelmoraSurfaceSemanticContract::resetSignal, "resetSignal"},
    {VelmoraSurfaceSemanticContract::resetCredits, "resetCredits"},
    {VelmoraSurfaceSemanticContract::resetCreditExpiry, "resetCreditExpiry"},
    {VelmoraSurfaceSemanticContract::raceToReset, "raceToReset"},
    {VelmoraSurfaceSemanticContract::workValue, "workValue"},
    {VelmoraSurfaceSemanticContract::resetGuidance, "resetGuidance"},
};

// No list of all cases is built from this table, nor from those of the destination states and the
// in-app presentations; they serve only the conversions between value and text.
constexpr RawValueRow<VelmoraSurfaceRendererFamily> kFamilies[] = {
    {VelmoraSurfaceRendererFamily::weeklyUsage, "weeklyUsage"},
    {VelmoraSurfaceRendererFamily::activeAgents, "activeAgents"},
    {VelmoraSurfaceRendererFamily::activityWidget, "activityWidget"},
    {VelmoraSurfaceRendererFamily::usage, "usage"},
    {VelmoraSurfaceRendererFamily::chatRecency, "chatRecency"},
    {VelmoraSurfaceRendererFamily::resetSignal, "resetSignal"},
    {VelmoraSurfaceRendererFamily::resetCredits, "resetCredits"},
    {VelmoraSurfaceRendererFamily::resetCreditExpiry, "resetCreditExpiry"},
    {VelmoraSurfaceRendererFamily::raceToReset, "raceToReset"},
    {VelmoraSurfaceRendererFamily::workValue, "workValue"},
    {VelmoraSurfaceRendererFamily::resetGuidance, "resetGuidance"},
};

// allDestinations() takes its cases from here, and a descriptor's declarations are expected in the
// same destination order.
constexpr RawValueRow<VelmoraSurfaceDestination> kDestinations[] = {
    {VelmoraSurfaceDestination::overviewIPhone, "overviewIPhone"},
    {VelmoraSurfaceDestination::overviewIPad, "overviewIPad"},
    {VelmoraSurfaceDestination::homeScreenWidget, "homeScreenWidget"},
    {VelmoraSurfaceDestination::lockScreenLiveActivity, "lockScreenLiveActivity"},
    {VelmoraSurfaceDestination::dynamicIsland, "dynamicIsland"},
    {VelmoraSurfaceDestination::watch, "watch"},
    {VelmoraSurfaceDestination::macOS, "macOS"},
    {VelmoraSurfaceDestination::visionOS, "visionOS"},
    {VelmoraSurfaceDestination::preview, "preview"},
};

constexpr RawValueRow<VelmoraSurfaceDestinationState> kStates[] = {
    {VelmoraSurfaceDestinationState::supported, "supported"},
    {VelmoraSurfaceDestinationState::unsupported, "unsupported"},
};

// The rows follow the declaration order, not the size: wide stands before extraLarge although the
// extraLarge rules start with the larger presentation. The older name "primary" has no row, so
// fromRawValue() does not know it; only the JSON decoder accepts it.
constexpr RawValueRow<VelmoraOverviewSpan> kSpans[] = {
    {VelmoraOverviewSpan::hero, "hero"},
    {VelmoraOverviewSpan::wide, "wide"},
    {VelmoraOverviewSpan::extraLarge, "extraLarge"},
    {VelmoraOverviewSpan::large, "large"},
    {VelmoraOverviewSpan::medium, "medium"},
    {VelmoraOverviewSpan::small, "small"},
};

// This order runs from small to extra large and has no influence on which presentation a tile
// gets; that depends on the order of the fit rules, which run the other way.
constexpr RawValueRow<VelmoraOverviewInAppPresentation> kPresentations[] = {
    {VelmoraOverviewInAppPresentation::widgetSmall, "widgetSmall"},
    {VelmoraOverviewInAppPresentation::widgetMedium, "widgetMedium"},
    {VelmoraOverviewInAppPresentation::widgetLarge, "widgetLarge"},
    {VelmoraOverviewInAppPresentation::widgetWide, "widgetWide"},
    {VelmoraOverviewInAppPresentation::widgetExtraLarge, "widgetExtraLarge"},
};

constexpr RawValueRow<VelmoraActiveAgentsMode> kModes[] = {
    {VelmoraActiveAgentsMode::recent, "recent"},
    {VelmoraActiveAgentsMode::pinned, "pinned"},
    {VelmoraActiveAgentsMode::powerQueue, "powerQueue"},
};

constexpr RawValueRow<VelmoraSurfaceProviderScope> kScopes[] = {
    {VelmoraSurfaceProviderScope::perProvider, "perProvider"},
    {VelmoraSurfaceProviderScope::aggregate, "aggregate"},
    {VelmoraSurfaceProviderScope::codexOnly, "codexOnly"},
};

// The reasons the catalog declares that a destination row shows in the chosen language. Any other
// reason, the catalog's visionOS reason included, stands as declared. Their translations are keyed
// by the English text in the tables like every other lookup.
constexpr const char16_t* kTranslatedReasons[] = {
    u"Reset snapshots are cached WidgetKit data, not ActivityKit content-state updates; a Live Activity "
    u"would misrepresent stale account or announcement data as live.",
    u"The desktop WidgetKit container has no independently refreshed Reset Signal or Reset Credits snapshot. "
    u"Rendering the paired-phone cache on macOS would advertise stale account or announcement data as current.",
    u"Work Value is a fixed plan estimate shown in Overview and widgets.",
    u"Use the native Mac Overview for Work Value.",
    u"The watch app has one Recent Tasks surface and the complication gallery has compact accessory metrics; "
    u"this canonical surface has no distinct full watch presentation.",
};

} // namespace

// The unused std::type_identity parameter selects the overload, since functions cannot be
// overloaded on their return type alone. The hash is taken from the raw text through Qt's own
// qHash, so equal values hash equally for the same seed. It is noexcept although it builds a
// string, so a failed allocation there would end the program.
#define VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(E, TABLE)                                                       \
    QString rawValue(E value) { return rawValueIn(TABLE, value); }                                          \
    std::optional<E> fromRawValue(std::type_identity<E>, QStringView text) { return valueForRawIn(TABLE, text); } \
    size_t qHash(E value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }

// Each line must pair an enum with the table whose rows are of that enum. The tables have internal
// linkage, so these definitions have to stay in the same source, after them.
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceCategory, kCategories)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceSemanticContract, kContracts)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceRendererFamily, kFamilies)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceDestination, kDestinations)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceDestinationState, kStates)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraOverviewSpan, kSpans)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraOverviewInAppPresentation, kPresentations)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraActiveAgentsMode, kModes)
VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL(VelmoraSurfaceProviderScope, kScopes)

#undef VELMORA_SURFACE_RAW_VALUE_ENUM_IMPL

namespace velmora_surface_catalog {

// Built once, on the first call, with the initialisation guarded by the language when several
// threads arrive together. The reference stays valid until the program's static objects are
// destroyed. The list can be kept for good because it holds no translated text, unlike the titles
// below.
const QList<VelmoraSurfaceCategory>& allCategories()
{
    static const QList<VelmoraSurfaceCategory> cases = allCasesIn(kCategories);
    return cases;
}

const QList<VelmoraSurfaceSemanticContract>& allSemanticContracts()
{
    static const QList<VelmoraSurfaceSemanticContract> cases = allCasesIn(kContracts);
    return cases;
}

const QList<VelmoraSurfaceDestination>& allDestinations()
{
    static const QList<VelmoraSurfaceDestination> cases = allCasesIn(kDestinations);
    return cases;
}

// Holds all six spans, hero included. To learn which spans a fit contract has rules for, ask its
// spans() instead: the standard contract names five.
const QList<VelmoraOverviewSpan>& allSpans()
{
    static const QList<VelmoraOverviewSpan> cases = allCasesIn(kSpans);
    return cases;
}

const QList<VelmoraActiveAgentsMode>& allActiveAgentsModes()
{
    static const QList<VelmoraActiveAgentsMode> cases = allCasesIn(kModes);
    return cases;
}

const QList<VelmoraSurfaceProviderScope>& allProviderScopes()
{
    static const QList<VelmoraSurfaceProviderScope> cases = allCasesIn(kScopes);
    return cases;
}

// The switch has no default label, so a compiler that checks enum switches can point out a case
// added without a title.
QString title(VelmoraSurfaceCategory category)
{
    switch (category) {
    case VelmoraSurfaceCategory::activity:
        return localizedText(u"Agent activity");
    case VelmoraSurfaceCategory::capacity:
        return localizedText(u"Capacity");
    case VelmoraSurfaceCategory::reset:
        return localizedText(u"Reset");
    }
    // Reached only by a value outside the named cases, such as one made by a cast; the caller then
    // gets a null string.
    return {};
}

// Both overview rows share one translation key and pass the device name as an argument, so a
// translation can put the name where its grammar wants it. In English the iPad row reads "iPad
// Overview".
QString title(VelmoraSurfaceDestination destination)
{
    switch (destination) {
    case VelmoraSurfaceDestination::overviewIPhone:
        return localizedFormat(u"%@ Overview", {QStringLiteral("iPhone")});
    case VelmoraSurfaceDestination::overviewIPad:
        return localizedFormat(u"%@ Overview", {QStringLiteral("iPad")});
    case VelmoraSurfaceDestination::homeScreenWidget:
        return localizedText(u"Home Screen widget");
    case VelmoraSurfaceDestination::lockScreenLiveActivity:
        return localizedText(u"Lock Screen Live Activity");
    case VelmoraSurfaceDestination::dynamicIsland:
        return localizedText(u"Dynamic Island");
    case VelmoraSurfaceDestination::watch:
        return QStringLiteral("Apple Watch");
    case VelmoraSurfaceDestination::macOS:
        // A device name, as the watch and headset rows: never looked up.
        return QStringLiteral("Mac");
    case VelmoraSurfaceDestination::visionOS:
        return QStringLiteral("Apple Vision Pro");
    case VelmoraSurfaceDestination::preview:
        return localizedText(u"Preview");
    }
    return {};
}

} // namespace velmora_surface_catalog

namespace json {

// Accepts the six raw values plus one older name, and reports any other text as corrupted data
// together with the text it found.
VelmoraOverviewSpan JsonCoding<VelmoraOverviewSpan>::decode(const Decoder& decoder)
{
    const QString text = decoder.string();
    // Data holding "primary" becomes extraLarge here and is written back as "extraLarge", so the
    // old name disappears the next time the value is saved.
    if (text == QLatin1String("primary"))
        return VelmoraOverviewSpan::extraLarge;
    if (auto span = fromRawValue(std::type_identity<VelmoraOverviewSpan>{}, text))
        return *span;
    // This call must not return: nothing follows it, and running off the end of a function with a
    // result is undefined behaviour.
    decoder.failCorrupted(QStringLiteral("Unknown Overview size: ") + text);
}

boost::json::value JsonCoding<VelmoraOverviewSpan>::encode(VelmoraOverviewSpan span, const CodingUserInfo&)
{
    return makeString(rawValue(span));
}

} // namespace json

// ---- destination declarations ----

QString VelmoraSurfaceDestinationDeclaration::displayReason() const
{
    // Decided by the destination alone and before the reason is looked at, so any reason declared
    // for visionOS, decoded ones included, is passed over.
    if (destination == VelmoraSurfaceDestination::visionOS)
        return localizedText(u"Not available on Apple Vision Pro.");
    // A declaration without a reason continues with a null string, which equals none of the known
    // texts and is returned as it is, so the row gets an empty text.
    const QString declared = reason.value_or(QString());
    for (const char16_t* known : kTranslatedReasons) {
        // The whole text has to match exactly, because the English sentence is also the
        // translation key. If the wording in the catalog changes by one character and the table
        // above does not, the reason silently stays untranslated.
        if (declared == QStringView(known))
            return localizedText(declared);
    }
    return declared;
}

// Only rendererFamily and reason may be missing, matching the two keys that toJson() leaves out
// when they are empty. The list of widget sizes must be present even when it has no entries.
VelmoraSurfaceDestinationDeclaration VelmoraSurfaceDestinationDeclaration::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraSurfaceDestinationDeclaration declaration;
    declaration.destination = object.required<VelmoraSurfaceDestination>("destination");
    declaration.state = object.required<VelmoraSurfaceDestinationState>("state");
    declaration.rendererFamily = object.optional<VelmoraSurfaceRendererFamily>("rendererFamily");
    declaration.widgetFamilies = object.required<QList<VelmoraHomeWidgetSize>>("widgetFamilies");
    declaration.reason = object.optional<QString>("reason");
    return declaration;
}

// Empty optionals leave no key at all instead of a null. The key names must stay the same as those
// read in fromJson(), or a written declaration could not be read back.
boost::json::value VelmoraSurfaceDestinationDeclaration::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("destination", destination)
        .put("state", state)
        .putIfPresent("rendererFamily", rendererFamily)
        .put("widgetFamilies", widgetFamilies)
        .putIfPresent("reason", reason)
        .take();
}

// ---- fit rules and contracts ----

bool VelmoraOverviewFitRule::fits(double width, double height) const
{
    // The comparisons are strict, so a tile of exactly the minimum passes: 300 × 144 meets the
    // size minimums of the medium rule.
    if (width < minimumWidth || height < minimumHeight)
        return false;
    // The height must not be zero here. A quotient that is not a number would make both
    // comparisons below false, and the rule would count as fitting; presentation() therefore
    // filters such sizes out first. For 300 × 144 the aspect is about 2.08.
    const double aspect = width / height;
    if (minimumAspectRatio && aspect < *minimumAspectRatio)
        return false;
    // None of the standard rules sets an upper limit, so this check matters only for rules built
    // elsewhere or decoded from JSON.
    if (maximumAspectRatio && *maximumAspectRatio < aspect)
        return false;
    return true;
}

// The two aspect limits are independent: either, both or neither may be present, and a missing one
// means that side is unlimited.
VelmoraOverviewFitRule VelmoraOverviewFitRule::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraOverviewFitRule rule;
    rule.presentation = object.required<VelmoraOverviewInAppPresentation>("presentation");
    rule.minimumWidth = object.required<double>("minimumWidth");
    rule.minimumHeight = object.required<double>("minimumHeight");
    rule.minimumAspectRatio = object.optional<double>("minimumAspectRatio");
    rule.maximumAspectRatio = object.optional<double>("maximumAspectRatio");
    return rule;
}

boost::json::value VelmoraOverviewFitRule::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("presentation", presentation)
        .put("minimumWidth", minimumWidth)
        .put("minimumHeight", minimumHeight)
        .putIfPresent("minimumAspectRatio", minimumAspectRatio)
        .putIfPresent("maximumAspectRatio", maximumAspectRatio)
        .take();
}

// The order of the rules array carries meaning, since presentation() takes the first rule that
// fits; sorting it would change what tiles draw.
VelmoraOverviewSpanFitPolicy VelmoraOverviewSpanFitPolicy::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraOverviewSpanFitPolicy policy;
    policy.span = object.required<VelmoraOverviewSpan>("span");
    policy.rules = object.required<QList<VelmoraOverviewFitRule>>("rules");
    return policy;
}

boost::json::value VelmoraOverviewSpanFitPolicy::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info).put("span", span).put("rules", rules).take();
}

namespace {

// A reference widget's aspect ratio with some slack: a tile may be up to 15 % narrower for its height.
constexpr double minimumAspect(double referenceWidth, double referenceHeight)
{
    // For the medium reference of 364 × 170 this gives 2.141 × 0.85, about 1.82, so a tile 170
    // points high must be at least about 309.4 wide.
    return (referenceWidth / referenceHeight) * 0.85;
}

// The list runs from the most demanding presentation to the least, and standardRules() addresses
// it by position. Adding, removing or reordering a rule means adjusting the start positions there
// as well.
const QList<VelmoraOverviewFitRule>& allStandardRules()
{
    // Each rule gives the presentation, the minimum width and height, then the aspect limits.
    // Meeting the minimums is not enough: 456 × 400 has the size for widgetWide, but its aspect of
    // 1.14 is below 1.52 × 0.85, about 1.29, so it falls through to widgetLarge, whose limit is
    // about 0.81.
    static const QList<VelmoraOverviewFitRule> rules = {
        {VelmoraOverviewInAppPresentation::widgetExtraLarge, 612, 300, minimumAspect(762, 382), std::nullopt},
        {VelmoraOverviewInAppPresentation::widgetWide, 456, 300, minimumAspect(456, 300), std::nullopt},
        {VelmoraOverviewInAppPresentation::widgetLarge, 300, 300, minimumAspect(364, 382), std::nullopt},
        {VelmoraOverviewInAppPresentation::widgetMedium, 300, 144, minimumAspect(364, 170), std::nullopt},
        {VelmoraOverviewInAppPresentation::widgetSmall, 144, 144, minimumAspect(170, 170), std::nullopt},
    };
    return rules;
}

} // namespace

// Turns the span into a start position in the shared list and returns everything from there to the
// end, so a tile too small for its own presentation can still draw a smaller one, but never a
// larger one.
QList<VelmoraOverviewFitRule> VelmoraSurfaceOverviewFitContract::standardRules(VelmoraOverviewSpan span)
{
    // Also the result for a value outside the named cases, which would then get all five rules.
    qsizetype first = 0;
    switch (span) {
    case VelmoraOverviewSpan::hero:
    case VelmoraOverviewSpan::extraLarge:
        first = 0;
        break;
    case VelmoraOverviewSpan::wide:
        first = 1;
        break;
    case VelmoraOverviewSpan::large:
        first = 2;
        break;
    // For example, medium starts at position 3 and gets two rules, widgetMedium and then
    // widgetSmall.
    case VelmoraOverviewSpan::medium:
        first = 3;
        break;
    case VelmoraOverviewSpan::small:
        first = 4;
        break;
    }
    // The result is a list of its own, so a caller that changes it leaves the shared rules as they
    // are.
    return allStandardRules().mid(first);
}

// Built once on first use and shared by reference. Hero gets no policy although standardRules()
// knows it, so presentation() on this contract returns nothing for a hero tile of whatever size.
const VelmoraSurfaceOverviewFitContract& VelmoraSurfaceOverviewFitContract::standard()
{
    static const VelmoraSurfaceOverviewFitContract contract = [] {
        VelmoraSurfaceOverviewFitContract c;
        // This order is also the order in which spans() reports them, and it differs from that of
        // allSpans(), which lists wide before extraLarge.
        for (VelmoraOverviewSpan span : {VelmoraOverviewSpan::extraLarge, VelmoraOverviewSpan::wide,
                                         VelmoraOverviewSpan::large, VelmoraOverviewSpan::medium,
                                         VelmoraOverviewSpan::small})
            c.policies.push_back({span, standardRules(span)});
        return c;
    }();
    return contract;
}

// Follows the order of the policies and does not remove duplicates; it relies on the rule that a
// span has at most one policy.
QList<VelmoraOverviewSpan> VelmoraSurfaceOverviewFitContract::spans() const
{
    QList<VelmoraOverviewSpan> out;
    out.reserve(policies.size());
    for (const auto& policy : policies)
        out.push_back(policy.span);
    return out;
}

// Works in three steps: find the policy of the span, refuse unusable sizes, then take the first
// rule that fits. An empty result means the tile has no widget-like presentation at this size.
std::optional<VelmoraOverviewInAppPresentation>
VelmoraSurfaceOverviewFitContract::presentation(VelmoraOverviewSpan span, double width, double height) const
{
    // Only the first policy for the span is used; a second one for the same span would have no
    // effect.
    const auto policy = std::find_if(policies.cbegin(), policies.cend(),
                                     [span](const VelmoraOverviewSpanFitPolicy& p) { return p.span == span; });
    if (policy == policies.cend())
        return std::nullopt;
    // Infinity and not-a-number have to be refused explicitly. An infinite width would pass each
    // minimum, and a value that is not a number fails none of the comparisons in fits(), so either
    // could be taken for a fit.
    const bool usable = std::isfinite(width) && width > 0 && height > 0 && std::isfinite(height);
    if (!usable)
        return std::nullopt;
    // A large tile of 320 × 200 misses widgetLarge by its height and widgetMedium by its aspect,
    // 1.6 against about 1.82, and ends at widgetSmall, which asks for 144 × 144 and an aspect of
    // at least 0.85.
    for (const auto& rule : policy->rules) {
        if (rule.fits(width, height))
            return rule.presentation;
    }
    // Reached when even the last rule refuses. A small tile of 150 × 200 meets both minimums but
    // has an aspect of 0.75, below 0.85.
    return std::nullopt;
}

// The policies are taken over as read and are not compared with the standard contract, so a
// decoded contract may hold other spans, rules or limits.
VelmoraSurfaceOverviewFitContract VelmoraSurfaceOverviewFitContract::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraSurfaceOverviewFitContract contract;
    contract.policies = object.required<QList<VelmoraOverviewSpanFitPolicy>>("policies");
    return contract;
}

boost::json::value VelmoraSurfaceOverviewFitContract::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info).put("policies", policies).take();
}

// ---- overview policy and descriptor ----

VelmoraSurfaceOverviewPolicy VelmoraSurfaceOverviewPolicy::fromJson(const json::Decoder& decoder)
{
    // All five keys are read as required, so the defaults in the struct serve policies built in
    // code and do not fill in for keys left out of the JSON.
    const json::KeyedDecoder object = decoder.object();
    VelmoraSurfaceOverviewPolicy policy;
    policy.allowedSpans = object.required<QList<VelmoraOverviewSpan>>("allowedSpans");
    policy.defaultSpan = object.required<VelmoraOverviewSpan>("defaultSpan");
    policy.shownByDefault = object.required<bool>("shownByDefault");
    policy.supportsPhoneFallback = object.required<bool>("supportsPhoneFallback");
    policy.supportsAccessibilityFallback = object.required<bool>("supportsAccessibilityFallback");
    return policy;
}

boost::json::value VelmoraSurfaceOverviewPolicy::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("allowedSpans", allowedSpans)
        .put("defaultSpan", defaultSpan)
        .put("shownByDefault", shownByDefault)
        .put("supportsPhoneFallback", supportsPhoneFallback)
        .put("supportsAccessibilityFallback", supportsAccessibilityFallback)
        .take();
}

// Searches in list order and returns a copy, so the result stays usable after the descriptor is
// gone.
VelmoraSurfaceDestinationDeclaration VelmoraSurfaceDescriptor::declaration(VelmoraSurfaceDestination destination) const
{
    for (const auto& declared : destinations) {
        if (declared.destination == destination)
            return declared;
    }
    // Only the destination is filled in; the state keeps its default, unsupported. displayReason()
    // on such a declaration gives an empty text, except for visionOS, which has its fixed
    // sentence.
    VelmoraSurfaceDestinationDeclaration missing;
    missing.destination = destination;
    return missing;
}

// The names, titles and descriptions are read as plain text and not looked up again, so they stay
// in the language they were written in, whatever language the application uses now.
VelmoraSurfaceDescriptor VelmoraSurfaceDescriptor::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraSurfaceDescriptor d;
    d.id = object.required<VelmoraSurfaceID>("id");
    d.migrationAliases = object.required<QStringList>("migrationAliases");
    d.displayName = object.required<QString>("displayName");
    d.category = object.required<VelmoraSurfaceCategory>("category");
    d.catalogOrder = object.required<int>("catalogOrder");
    d.defaultOverviewOrder = object.required<int>("defaultOverviewOrder");
    d.semanticContract = object.required<VelmoraSurfaceSemanticContract>("semanticContract");
    d.rendererFamily = object.required<VelmoraSurfaceRendererFamily>("rendererFamily");
    d.widgetKind = object.required<QString>("widgetKind");
    d.widgetTitle = object.required<QString>("widgetTitle");
    d.widgetDescription = object.required<QString>("widgetDescription");
    d.overview = object.required<VelmoraSurfaceOverviewPolicy>("overview");
    d.overviewFit = object.required<VelmoraSurfaceOverviewFitContract>("overviewFit");
    d.destinations = object.required<QList<VelmoraSurfaceDestinationDeclaration>>("destinations");
    // The only key of a descriptor that may be missing. The lists, such as modes and
    // migrationAliases, must be there even when empty.
    d.legacyVariant = object.optional<VelmoraVariant>("legacyVariant");
    d.modes = object.required<QList<VelmoraActiveAgentsMode>>("modes");
    return d;
}

// A new field has to be added both here and in fromJson(). Reading it there as required would
// refuse descriptors written before the field existed.
boost::json::value VelmoraSurfaceDescriptor::toJson(const json::CodingUserInfo& info) const
{
    return json::ObjectEncoder(info)
        .put("id", id)
        .put("migrationAliases", migrationAliases)
        .put("displayName", displayName)
        .put("category", category)
        .put("catalogOrder", catalogOrder)
        .put("defaultOverviewOrder", defaultOverviewOrder)
        .put("semanticContract", semanticContract)
        .put("rendererFamily", rendererFamily)
        .put("widgetKind", widgetKind)
        .put("widgetTitle", widgetTitle)
        .put("widgetDescription", widgetDescription)
        .put("overview", overview)
        .put("overviewFit", overviewFit)
        .put("destinations", destinations)
        .putIfPresent("legacyVariant", legacyVariant)
        .put("modes", modes)
        .take();
}

} // namespace velmora
