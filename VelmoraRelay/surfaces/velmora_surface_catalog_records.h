#pragma once

// The records that describe every surface the system can show: where it may appear, which tile
// sizes it takes in the overview, and how a tile size becomes a widget-like presentation. All of
// them are immutable values with a JSON form whose keys are the field names.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

enum class VelmoraSurfaceCategory { activity, capacity, reset };

// Named like the surface identifiers ("sevenDayAllowance", not "7-day-allowance").
enum class VelmoraSurfaceSemanticContract {
    weeklyUsage,
    activeAgents,
    beacon,
    beaconTimes,
    chatTimes,
    paceCompare,
    runway,
    resetProjection,
    orbitBudget,
    rationGrid,
    dailyBudget,
    sevenDayAllowance,
    billingHeatmap,
    chatRecency,
    resetSignal,
    resetCredits,
    resetCreditExpiry,
    raceToReset,
    workValue,
    resetGuidance,
};

enum class VelmoraSurfaceRendererFamily {
    weeklyUsage,
    activeAgents,
    activityWidget,
    usage,
    chatRecency,
    resetSignal,
    resetCredits,
    resetCreditExpiry,
    raceToReset,
    workValue,
    resetGuidance,
};

enum class VelmoraSurfaceDestination {
    overviewIPhone,
    overviewIPad,
    homeScreenWidget,
    lockScreenLiveActivity,
    dynamicIsland,
    watch,
    macOS,
    visionOS,
    preview,
};

enum class VelmoraSurfaceDestinationState { supported, unsupported };

enum class VelmoraOverviewSpan { hero, wide, extraLarge, large, medium, small };

enum class VelmoraOverviewInAppPresentation { widgetSmall, widgetMedium, widgetLarge, widgetWide, widgetExtraLarge };

enum class VelmoraActiveAgentsMode { recent, pinned, powerQueue };

enum class VelmoraSurfaceProviderScope { perProvider, aggregate, codexOnly };

// Raw values are the case names; they are the JSON forms. Matching is exact and case-sensitive.
#define VELMORA_SURFACE_RAW_VALUE_ENUM(E)                                                                   \
    QString rawValue(E value);                                                                              \
    std::optional<E> fromRawValue(std::type_identity<E>, QStringView text);                                 \
    size_t qHash(E value, size_t seed = 0) noexcept;

VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceCategory)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceSemanticContract)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceRendererFamily)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceDestination)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceDestinationState)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraOverviewSpan)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraOverviewInAppPresentation)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraActiveAgentsMode)
VELMORA_SURFACE_RAW_VALUE_ENUM(VelmoraSurfaceProviderScope)

#undef VELMORA_SURFACE_RAW_VALUE_ENUM

namespace velmora_surface_catalog {

// Every case in declaration order.
const QList<VelmoraSurfaceCategory>& allCategories();
const QList<VelmoraSurfaceSemanticContract>& allSemanticContracts();
const QList<VelmoraSurfaceDestination>& allDestinations();
const QList<VelmoraOverviewSpan>& allSpans();
const QList<VelmoraActiveAgentsMode>& allActiveAgentsModes();
const QList<VelmoraSurfaceProviderScope>& allProviderScopes();

// "Agent activity", "Capacity", "Reset", looked up in the chosen language on every call.
QString title(VelmoraSurfaceCategory category);

// The row title of a destination in the chosen language: "%@ Overview" with the untranslated
// device name, the looked-up widget, island and desktop names, and the device names "Apple Watch"
// and "Apple Vision Pro" as they stand.
QString title(VelmoraSurfaceDestination destination);

} // namespace velmora_surface_catalog

namespace json {
// A tile span is its raw value; the older name "primary" reads as extraLarge and is never written.
template <>
struct JsonCoding<VelmoraOverviewSpan> {
    static VelmoraOverviewSpan decode(const Decoder& decoder);
    static boost::json::value encode(VelmoraOverviewSpan span, const CodingUserInfo& info);
};
} // namespace json

// What a surface does at one destination. A supported declaration names its renderer family and no
// reason; an unsupported one names a reason and neither a renderer family nor widget sizes.
struct VelmoraSurfaceDestinationDeclaration {
    VelmoraSurfaceDestination destination = VelmoraSurfaceDestination::preview;
    VelmoraSurfaceDestinationState state = VelmoraSurfaceDestinationState::unsupported;
    std::optional<VelmoraSurfaceRendererFamily> rendererFamily;
    QList<VelmoraHomeWidgetSize> widgetFamilies;
    std::optional<QString> reason;

    // The reason text of an unsupported destination's row in the chosen language: visionOS always
    // says it is not available there; the catalog's own five reasons are looked up; any other reason
    // stands as declared.
    QString displayReason() const;

    bool operator==(const VelmoraSurfaceDestinationDeclaration&) const = default;
    static VelmoraSurfaceDestinationDeclaration fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

// One candidate presentation of a tile; sizes in points, aspect ratios width ÷ height.
struct VelmoraOverviewFitRule {
    VelmoraOverviewInAppPresentation presentation = VelmoraOverviewInAppPresentation::widgetSmall;
    double minimumWidth = 0;
    double minimumHeight = 0;
    std::optional<double> minimumAspectRatio;
    std::optional<double> maximumAspectRatio;

    // Inclusive bounds; the caller has checked that the size is usable.
    bool fits(double width, double height) const;

    bool operator==(const VelmoraOverviewFitRule&) const = default;
    static VelmoraOverviewFitRule fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

struct VelmoraOverviewSpanFitPolicy {
    VelmoraOverviewSpan span = VelmoraOverviewSpan::small;
    // The first rule that fits wins.
    QList<VelmoraOverviewFitRule> rules;

    bool operator==(const VelmoraOverviewSpanFitPolicy&) const = default;
    static VelmoraOverviewSpanFitPolicy fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

// Which presentation a tile of a given span and size draws.
struct VelmoraSurfaceOverviewFitContract {
    // At most one policy per span.
    QList<VelmoraOverviewSpanFitPolicy> policies;

    // The contract every catalog surface carries: policies for extraLarge, wide, large, medium and
    // small (none for hero), each with the standard rules from its own presentation down.
    static const VelmoraSurfaceOverviewFitContract& standard();
    // The standard rules from the span's own presentation down (hero takes all five).
    static QList<VelmoraOverviewFitRule> standardRules(VelmoraOverviewSpan span);

    QList<VelmoraOverviewSpan> spans() const;
    // None for a span without a policy, a size that is zero, negative, infinite or not a number, or
    // a size that no rule of the span fits.
    std::optional<VelmoraOverviewInAppPresentation> presentation(VelmoraOverviewSpan span, double width,
                                                                  double height) const;

    bool operator==(const VelmoraSurfaceOverviewFitContract&) const = default;
    static VelmoraSurfaceOverviewFitContract fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

struct VelmoraSurfaceOverviewPolicy {
    QList<VelmoraOverviewSpan> allowedSpans;
    VelmoraOverviewSpan defaultSpan = VelmoraOverviewSpan::small;
    bool shownByDefault = false;
    bool supportsPhoneFallback = true;
    bool supportsAccessibilityFallback = true;

    bool operator==(const VelmoraSurfaceOverviewPolicy&) const = default;
    static VelmoraSurfaceOverviewPolicy fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

// One surface's catalog entry.
struct VelmoraSurfaceDescriptor {
    VelmoraSurfaceID id = VelmoraSurfaceID::weeklyUsage;
    // Older identifiers under which the surface may have been stored.
    QStringList migrationAliases;
    QString displayName;
    VelmoraSurfaceCategory category = VelmoraSurfaceCategory::activity;
    int catalogOrder = 0;
    int defaultOverviewOrder = 0;
    VelmoraSurfaceSemanticContract semanticContract = VelmoraSurfaceSemanticContract::weeklyUsage;
    VelmoraSurfaceRendererFamily rendererFamily = VelmoraSurfaceRendererFamily::weeklyUsage;
    // The kind the desktop widget host registers the surface's widget under.
    QString widgetKind;
    QString widgetTitle;
    QString widgetDescription;
    VelmoraSurfaceOverviewPolicy overview;
    VelmoraSurfaceOverviewFitContract overviewFit;
    // One declaration per destination, in destination order.
    QList<VelmoraSurfaceDestinationDeclaration> destinations;
    std::optional<VelmoraVariant> legacyVariant;
    // Display modes; only Recent Tasks has any.
    QList<VelmoraActiveAgentsMode> modes;

    // The first declaration for the destination. A descriptor decoded from foreign data that lacks
    // one gives an unsupported declaration without a reason.
    VelmoraSurfaceDestinationDeclaration declaration(VelmoraSurfaceDestination destination) const;

    // Copied, moved and destroyed by functions compiled once, in its own source: inline, every
    // source that copies or moves one would compile the member-wise code again.
    VelmoraSurfaceDescriptor() = default;
    VelmoraSurfaceDescriptor(const VelmoraSurfaceDescriptor& other) noexcept;
    VelmoraSurfaceDescriptor(VelmoraSurfaceDescriptor&& other) noexcept;
    VelmoraSurfaceDescriptor& operator=(const VelmoraSurfaceDescriptor& other) noexcept;
    VelmoraSurfaceDescriptor& operator=(VelmoraSurfaceDescriptor&& other) noexcept;
    ~VelmoraSurfaceDescriptor();

    bool operator==(const VelmoraSurfaceDescriptor&) const = default;
    static VelmoraSurfaceDescriptor fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& info) const;
};

} // namespace velmora
