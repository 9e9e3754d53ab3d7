/*
 * Pins the list that catalog() returns against a literal table, then checks the rules that tie its
 * entries to identifiers, variants, destinations and provider scopes. Fixed rows cover the
 * individual values, and loops over the whole catalog cover what must hold across entries. Some
 * tests reach entries by position, such as 1, 2 and 12, so a change of order touches more than the
 * table. The chosen language is the state the tests share: catalog() builds its texts from it, and
 * the literals are English.
 */
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <QSet>

#include <future>
#include <vector>

namespace velmora {
namespace {

using namespace velmora_surface_catalog;
using ID = VelmoraSurfaceID;
using D = VelmoraSurfaceDestination;

class SurfaceCatalog : public test_support::LanguageTest {};

// One expected entry. The aliases are compared as a list, which makes their order part of the
// expectation.
struct Row {
    ID id;
    const char* name;
    VelmoraSurfaceCategory category;
    int order;
    // Unlike the catalog order, this one may repeat: Beacon and Pace Compare both have 30, Beacon
    // Times and Daily Token Usage both have 40. Sorting by it alone leaves such pairs undecided.
    int overviewOrder;
    VelmoraOverviewSpan span;
    bool shown;
    VelmoraVariant variant;
    VelmoraSurfaceRendererFamily family;
    const char* kind;
    const char* widgetTitle;
    QStringList aliases;
};

TEST_F(SurfaceCatalog, HoldsTheEighteenEntriesInCatalogOrder)
{
    using C = VelmoraSurfaceCategory;
    using S = VelmoraOverviewSpan;
    using V = VelmoraVariant;
    using F = VelmoraSurfaceRendererFamily;
    const Row rows[] = {
        {ID::weeklyUsage, "Weekly Usage", C::capacity, 10, 0, S::wide, false, V::weeklyUsageWidget, F::weeklyUsage,
         "VelmoraWeeklyUsage", "Usage Tally Weekly Usage", {"overview.weeklyUsageHero"}},
        {ID::activeAgents, "Recent Tasks", C::activity, 20, 20, S::wide, true, V::dashboard, F::activeAgents,
         "VelmoraHomeDashboard", "Recent Tasks", {"dashboard", "overview.agentActivity", "chat-times", "chatTimes"}},
        {ID::beacon, "Beacon", C::activity, 30, 30, S::small, false, V::beacon, F::activityWidget,
         "VelmoraHomeBeacon", "Beacon", {"beaconGlyph"}},
        {ID::beaconTimes, "Beacon Times", C::activity, 40, 40, S::small, false, V::beaconTimes, F::activityWidget,
         "VelmoraHomeBeaconTimes", "Agent Beacon Times", {"beaconTimes"}},
        {ID::paceCompare, "Pace Compare", C::capacity, 50, 30, S::small, true, V::paceLanes, F::usage,
         "VelmoraUsagePaceLanes", "Usage Tally Pace Compare", {"paceLanes", "overview.paceCompare"}},
        {ID::runway, "Runway", C::capacity, 60, 50, S::small, true, V::runwayCurve, F::usage,
         "VelmoraUsageRunwayCurve", "Usage Tally Runway", {"runwayCurve", "overview.runway"}},
        {ID::resetProjection, "Reset Projection", C::capacity, 65, 65, S::small, false, V::resetProjection, F::usage,
         "VelmoraUsageResetProjection", "Reset Projection", {"resetProjection"}},
        {ID::orbitBudget, "Orbit Budget", C::capacity, 70, 70, S::small, false, V::orbitBudget, F::usage,
         "VelmoraUsageOrbitBudget", "Orbit Budget", {"orbitBudget"}},
        {ID::rationGrid, "Ration Grid", C::capacity, 80, 80, S::small, false, V::rationGrid, F::usage,
         "VelmoraUsageRationGrid", "Usage Tally Rations", {"rationGrid"}},
        {ID::dailyBudget, "Weekly Budget", C::capacity, 90, 10, S::wide, true, V::dailyBudget, F::usage,
         "VelmoraUsageDailyBudget", "Weekly Budget",
         {"dailyBudget", "7-day-allowance", "dailyBudgetV2", "overview.allowanceForecast"}},
        {ID::billingHeatmap, "Daily Token Usage", C::capacity, 110, 40, S::small, true, V::billingHeatmap, F::usage,
         "VelmoraUsageBillingHeatmap", "Daily Token Usage", {"billingHeatmap", "overview.billingHeatmap"}},
        {ID::chatRecency, "Chat Recency", C::activity, 120, 60, S::small, true, V::chatRecencyWidget, F::chatRecency,
         "VelmoraChatRecency", "Agent Chat Recency", {"overview.chatRecency"}},
        {ID::resetSignal, "Reset Signal", C::reset, 130, 130, S::small, false, V::resetSignalWidget, F::resetSignal,
         "VelmoraResetSignal", "Agent Reset Signal", {"reset.signal"}},
        {ID::resetCredits, "Reset Credits", C::reset, 140, 140, S::small, false, V::resetCreditsWidget,
         F::resetCredits, "VelmoraResetCredits", "Agent Reset Credits", {"reset.credits"}},
        {ID::resetCreditExpiry, "Credit Expiry", C::reset, 150, 150, S::small, false, V::resetCreditExpiryWidget,
         F::resetCreditExpiry, "VelmoraResetCreditExpiry", "Agent Credit Expiry", {"reset.credit.expiry"}},
        {ID::raceToReset, "Race to Reset", C::reset, 160, 160, S::small, false, V::raceToResetWidget, F::raceToReset,
         "VelmoraRaceToReset", "Race to Reset", {}},
        {ID::resetGuidance, "Reset Guidance", C::reset, 165, 165, S::small, false, V::resetGuidanceWidget,
         F::resetGuidance, "VelmoraResetGuidance", "Reset Guidance", {}},
        {ID::workValue, "Work Value", C::capacity, 170, 170, S::small, false, V::workValueWidget, F::workValue,
         "VelmoraWorkValue", "Work Value", {}},
    };
    const auto entries = catalog();
    // A fatal check, since the loop below uses the catalog's index on the table: a nineteenth
    // entry would otherwise read past the last row.
    ASSERT_EQ(entries.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(e.id, r.id);
        EXPECT_EQ(e.displayName, QString::fromUtf8(r.name));
        EXPECT_EQ(e.category, r.category);
        EXPECT_EQ(e.catalogOrder, r.order);
        EXPECT_EQ(e.defaultOverviewOrder, r.overviewOrder);
        EXPECT_EQ(e.overview.defaultSpan, r.span);
        EXPECT_EQ(e.overview.shownByDefault, r.shown);
        EXPECT_EQ(e.legacyVariant, r.variant);
        EXPECT_EQ(e.rendererFamily, r.family);
        EXPECT_EQ(e.widgetKind, QString::fromLatin1(r.kind));
        EXPECT_EQ(e.widgetTitle, QString::fromUtf8(r.widgetTitle));
        EXPECT_FALSE(e.widgetDescription.isEmpty());
        EXPECT_EQ(e.migrationAliases, r.aliases);
        EXPECT_EQ(e.overview.allowedSpans,
                  (QList<VelmoraOverviewSpan>{S::extraLarge, S::wide, S::large, S::medium, S::small}));
        EXPECT_TRUE(e.overview.supportsPhoneFallback);
        EXPECT_TRUE(e.overview.supportsAccessibilityFallback);
        EXPECT_EQ(e.overviewFit, VelmoraSurfaceOverviewFitContract::standard());
        // Both sides must be true or both false, so this covers two directions: Recent Tasks must
        // have modes, and no other entry may.
        EXPECT_EQ(e.modes.isEmpty(), e.id != ID::activeAgents);
        if (i > 0)
            EXPECT_LT(entries[i - 1].catalogOrder, e.catalogOrder);
    }
    EXPECT_EQ(entries[1].modes, (QList<VelmoraActiveAgentsMode>{VelmoraActiveAgentsMode::recent,
                                                                 VelmoraActiveAgentsMode::pinned,
                                                                 VelmoraActiveAgentsMode::powerQueue}));
}

TEST_F(SurfaceCatalog, ContractsCarryTheNameOfTheirSurface)
{
    for (const auto& e : catalog()) {
        // The two enums are matched by number, so an enumerator added or moved in one has to be
        // added or moved at the same place in the other. The legacy identifiers chatTimes and
        // sevenDayAllowance have no entry and are not compared.
        const int index = static_cast<int>(e.id);
        EXPECT_EQ(static_cast<int>(e.semanticContract), index) << rawValue(e.id).toStdString();
    }
}

TEST_F(SurfaceCatalog, AliasesAndVariantsAreUniqueAcrossTheCatalog)
{
    // The set spans all entries, so an alias used by two surfaces fails at the second. Stored text
    // is looked up through these aliases, and a shared one could not name a single surface.
    QSet<QString> seen;
    QSet<VelmoraVariant> variants;
    QSet<QString> identifiers;
    // The identifiers are gathered in a pass of their own because an alias may clash with an entry
    // further down, which a single pass would miss.
    for (const auto& e : catalog())
        identifiers.insert(rawValue(e.id));
    for (const auto& e : catalog()) {
        for (const QString& alias : e.migrationAliases) {
            EXPECT_FALSE(seen.contains(alias)) << alias.toStdString();
            // An alias may repeat the entry's own raw identifier only in another spelling.
            EXPECT_TRUE(!identifiers.contains(alias) || alias == rawValue(e.id)) << alias.toStdString();
            seen.insert(alias);
        }
        ASSERT_TRUE(e.legacyVariant.has_value());
        EXPECT_FALSE(variants.contains(*e.legacyVariant));
        variants.insert(*e.legacyVariant);
    }
}

TEST_F(SurfaceCatalog, EveryDescriptorDeclaresTheNineDestinationsInOrderByItsPattern)
{
    // workValue belongs here although its category is capacity: the pattern is about destinations,
    // not about the category.
    const QSet<ID> resetPattern = {ID::resetSignal, ID::resetCredits, ID::resetCreditExpiry, ID::raceToReset,
                                   ID::resetGuidance, ID::workValue};
    for (const auto& e : catalog()) {
        SCOPED_TRACE(rawValue(e.id).toStdString());
        ASSERT_EQ(e.destinations.size(), 9);
        for (qsizetype i = 0; i < 9; ++i)
            EXPECT_EQ(e.destinations[i].destination, allDestinations()[i]);
        const bool reset = resetPattern.contains(e.id);
        const bool recent = e.id == ID::activeAgents;
        // Of the nine destinations, the reset pattern supports four (both overviews, the home
        // screen widget and the preview), Recent Tasks supports eight and any other surface seven.
        const QSet<D> unsupported = reset ? QSet<D>{D::lockScreenLiveActivity, D::dynamicIsland, D::watch, D::macOS,
                                                    D::visionOS}
                                    : recent ? QSet<D>{D::visionOS}
                                             : QSet<D>{D::watch, D::visionOS};
        for (const auto& d : e.destinations) {
            const bool expectSupported = !unsupported.contains(d.destination);
            EXPECT_EQ(d.state == VelmoraSurfaceDestinationState::supported, expectSupported)
                << rawValue(d.destination).toStdString();
            if (expectSupported) {
                EXPECT_EQ(d.rendererFamily, e.rendererFamily);
                EXPECT_FALSE(d.reason.has_value());
                // Widget sizes belong to two destinations. Runway lists them for the home screen
                // and for macOS, while Reset Signal lists them for the home screen alone, since
                // its macOS declaration is unsupported.
                const bool sized = d.destination == D::homeScreenWidget || d.destination == D::macOS;
                EXPECT_EQ(d.widgetFamilies, sized ? velmora_home_widget_size::allCases() : QList<VelmoraHomeWidgetSize>{});
            } else {
                EXPECT_FALSE(d.rendererFamily.has_value());
                EXPECT_TRUE(d.widgetFamilies.isEmpty());
                EXPECT_TRUE(d.reason.has_value());
            }
        }
    }
    const auto workValue = *descriptor(ID::workValue);
    EXPECT_EQ(workValue.declaration(D::macOS).reason, QStringLiteral("Use the native Mac Overview for Work Value."));
    EXPECT_EQ(workValue.declaration(D::dynamicIsland).reason,
              QStringLiteral("Work Value is a fixed plan estimate shown in Overview and widgets."));
    EXPECT_EQ(descriptor(ID::runway)->declaration(D::visionOS).reason,
              QStringLiteral("The project has no visionOS target or compatibility declaration."));
}

TEST_F(SurfaceCatalog, LooksUpByIdentifierVariantAndStoredText)
{
    // allCases() also contains the legacy identifiers, which have no entry of their own, so the
    // lookup must map them to the surface that took their place: chatTimes to Recent Tasks,
    // sevenDayAllowance to dailyBudget.
    for (ID id : velmora_surface_id::allCases())
        EXPECT_TRUE(descriptor(id).has_value()) << rawValue(id).toStdString();
    EXPECT_EQ(descriptor(ID::chatTimes)->id, ID::activeAgents);
    EXPECT_EQ(descriptor(ID::sevenDayAllowance)->id, ID::dailyBudget);

    // dailyBudgetV2 and chatTimes are no entry's legacyVariant, so matching on that field alone
    // would not resolve every variant.
    for (VelmoraVariant variant : velmora_variant::allCases())
        EXPECT_TRUE(descriptor(variant).has_value()) << rawValue(variant).toStdString();
    EXPECT_EQ(descriptor(VelmoraVariant::dashboard)->id, ID::activeAgents);
    EXPECT_EQ(descriptor(VelmoraVariant::weeklyUsageWidget)->id, ID::weeklyUsage);
    EXPECT_EQ(descriptor(VelmoraVariant::dailyBudgetV2)->id, ID::dailyBudget);
    EXPECT_EQ(descriptor(VelmoraVariant::chatTimes)->id, ID::activeAgents);

    struct Stored {
        const char* text;
        std::optional<ID> id;
    };
    // Raw identifiers and aliases are both accepted: race-to-reset has no alias and is found by
    // its identifier. The match is exact, so a capital letter or a trailing space finds nothing.
    // weeklyUsage finds nothing either, since that spelling is not among its entry's aliases,
    // whereas beaconTimes is listed.
    const Stored stored[] = {
        {"active-agents", ID::activeAgents},   {"dashboard", ID::activeAgents},
        {"overview.agentActivity", ID::activeAgents}, {"chat-times", ID::activeAgents},
        {"chatTimes", ID::activeAgents},       {"weekly-usage", ID::weeklyUsage},
        {"overview.weeklyUsageHero", ID::weeklyUsage}, {"beacon-times", ID::beaconTimes},
        {"beaconTimes", ID::beaconTimes},      {"7-day-allowance", ID::dailyBudget},
        {"reset.credit.expiry", ID::resetCreditExpiry}, {"race-to-reset", ID::raceToReset},
        {"weeklyUsage", std::nullopt},         {"", std::nullopt},
        {"Dashboard", std::nullopt},           {"dashboard ", std::nullopt},
    };
    for (const Stored& s : stored) {
        const auto found = descriptorForPersistedID(QString::fromLatin1(s.text));
        EXPECT_EQ(found ? std::optional<ID>(found->id) : std::nullopt, s.id) << '"' << s.text << '"';
    }
}

TEST_F(SurfaceCatalog, ProviderScopeFollowsTheCategoryAndTheResetPatternDrawsItsOwnState)
{
    // Activity gives the aggregate scope, capacity the one per provider, and reset a third value.
    // workValue goes by its capacity category here, even though its destinations follow the reset
    // pattern.
    EXPECT_EQ(providerScope(ID::activeAgents), VelmoraSurfaceProviderScope::aggregate);
    EXPECT_EQ(providerScope(ID::runway), VelmoraSurfaceProviderScope::perProvider);
    EXPECT_EQ(providerScope(ID::workValue), VelmoraSurfaceProviderScope::perProvider);
    EXPECT_EQ(providerScope(ID::resetSignal), VelmoraSurfaceProviderScope::codexOnly);
    EXPECT_EQ(providerScope(ID::chatTimes), VelmoraSurfaceProviderScope::aggregate);
    // descriptor() leads this identifier to dailyBudget, a capacity surface, yet the scope is
    // aggregate and not the one its replacement's category would suggest.
    EXPECT_EQ(providerScope(ID::sevenDayAllowance), VelmoraSurfaceProviderScope::aggregate);
    for (const auto& e : catalog()) {
        // The trailing underscore keeps the name apart from the C++ keyword. Given the destination
        // patterns above, the six surfaces of the reset pattern are the ones that must answer
        // true.
        const bool inline_ = e.declaration(D::macOS).state == VelmoraSurfaceDestinationState::unsupported;
        EXPECT_EQ(presentsUnavailabilityInline(e.id), inline_) << rawValue(e.id).toStdString();
    }
}

TEST_F(SurfaceCatalog, OnlyTheWatchReasonIsTranslatedAndTextsFollowTheLanguageOfTheirBuild)
{
    // The language has to be chosen before catalog() is called, since the texts are fixed when the
    // list is built.
    choose(QStringLiteral("ja"));
    const auto japanese = catalog();
    const auto& beacon = japanese[2];
    EXPECT_NE(beacon.displayName, QStringLiteral("Beacon"));
    const auto watch = beacon.declaration(D::watch).reason;
    ASSERT_TRUE(watch.has_value());
    EXPECT_FALSE(watch->startsWith(QStringLiteral("The watch app"))) << watch->toStdString();
    // The visionOS and macOS reasons stay English under Japanese too. Position 12 below is Reset
    // Signal, one of the surfaces without macOS support.
    EXPECT_EQ(beacon.declaration(D::visionOS).reason,
              QStringLiteral("The project has no visionOS target or compatibility declaration."));
    EXPECT_TRUE(japanese[12].declaration(D::macOS).reason->startsWith(QStringLiteral("The desktop WidgetKit")));

    // A list handed out keeps its texts; the catalog asked for again speaks the new language.
    choose(QStringLiteral("en"));
    EXPECT_EQ(japanese[2].displayName, beacon.displayName);
    EXPECT_EQ(catalog()[2].displayName, QStringLiteral("Beacon"));
    EXPECT_TRUE(catalog()[2].declaration(D::watch).reason->startsWith(QStringLiteral("The watch app")));
}

TEST_F(SurfaceCatalog, ThreadsAskingAtOnceAllGetTheSameCatalog)
{
    std::vector<std::future<QList<VelmoraSurfaceDescriptor>>> askers;
    // launch::async forces separate threads. With a deferred launch the lambda would run inside
    // get() on this thread, one after the other, and no calls would overlap.
    for (int i = 0; i < 8; ++i)
        askers.push_back(std::async(std::launch::async, [] { return catalog(); }));
    const auto first = catalog();
    for (auto& asker : askers)
        EXPECT_EQ(asker.get(), first);
}

} // namespace
} // namespace velmora
