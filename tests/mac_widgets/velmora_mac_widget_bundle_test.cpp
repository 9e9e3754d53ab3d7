/*
 * Checks the list of home-screen widgets the Mac bundle registers against a written-out table,
 * then the identifiers of older surfaces, then what changes with the language. Kinds have to stay
 * fixed and distinct, while display names may be translated. Texts are compared under a
 * `LanguageScope`, because the bundle builds them in the language in force when `widgets()` is
 * called. The table's order is part of the check, and the language test relies on it when it picks
 * widgets by index.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_definitions.h"

#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "support/language_scope.h"

#include <QSet>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// One expected row. The texts are plain UTF-8 literals and become QStrings only when compared.
struct Registered {
    const char* definition;
    const char* kind;
    const char* displayName;
    const char* description;
    VelmoraVariant variant;
};

TEST(MacWidgetBundle, RegistersTheThirteenWidgetsInOrderWithTheirKindsTextsAndVariants)
{
    // The expected texts are English, so the language is pinned whatever the machine running the
    // test uses.
    test_support::LanguageScope english(QStringLiteral("en"));
    const Registered expected[] = {
        {"WeeklyUsageDefinition", "VelmoraWeeklyUsage", "Usage Tally Weekly Usage",
         "Weekly remaining allowance, pace, and reset timing.", VelmoraVariant::weeklyUsageWidget},
        {"DashboardDefinition", "VelmoraHomeDashboard", "Recent Tasks",
         "The latest tracked tasks and their status in a full-width list.", VelmoraVariant::dashboard},
        {"BeaconDefinition", "VelmoraHomeBeacon", "Beacon", "Six live task-status dots in a focused circular glyph.",
         VelmoraVariant::beacon},
        {"BeaconTimesDefinition", "VelmoraHomeBeaconTimes", "Agent Beacon Times",
         "Six status beacons with the time since each chat changed.", VelmoraVariant::beaconTimes},
        {"ChatTimesDefinition", "VelmoraHomeChatTimes", "Agent Chat Times",
         "Legacy Chat Times configuration, now rendered by Recent Tasks.", VelmoraVariant::chatTimes},
        {"PaceLanesDefinition", "VelmoraUsagePaceLanes", "Usage Tally Pace Compare",
         "Compare usage with elapsed time across every allowance window.", VelmoraVariant::paceLanes},
        {"RunwayCurveDefinition", "VelmoraUsageRunwayCurve", "Usage Tally Runway",
         "Project when the current allowance will run out at today\u2019s pace.", VelmoraVariant::runwayCurve},
        {"ResetProjectionDefinition", "VelmoraUsageResetProjection", "Reset Projection",
         "Projected usage at reset based on your current average pace, with no graph.", VelmoraVariant::resetProjection},
        {"OrbitBudgetDefinition", "VelmoraUsageOrbitBudget", "Orbit Budget",
         "Track available weekly and session allowances in concentric rings.", VelmoraVariant::orbitBudget},
        {"RationGridDefinition", "VelmoraUsageRationGrid", "Usage Tally Rations",
         "See each percentage point of usage, over-pace consumption, and remaining allowance.", VelmoraVariant::rationGrid},
        {"DailyBudgetDefinition", "VelmoraUsageDailyBudget", "Weekly Budget",
         "Split the live weekly allowance into seven equal daily budgets.", VelmoraVariant::dailyBudget},
        {"BillingHeatmapDefinition", "VelmoraUsageBillingHeatmap", "Daily Token Usage",
         "See daily token usage for the current month, colored relative to the busiest recent day.",
         VelmoraVariant::billingHeatmap},
        {"ChatRecencyDefinition", "VelmoraChatRecency", "Agent Chat Recency",
         "See how recently tracked chats have changed.", VelmoraVariant::chatRecencyWidget},
    };
    const QList<VelmoraMacHomeWidget> widgets = velmora_mac_widget_bundle::widgets();
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(widgets.size(), qsizetype(std::size(expected)));
    QSet<QString> kinds;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        SCOPED_TRACE(expected[i].definition);
        const VelmoraMacHomeWidget& widget = widgets.at(i);
        // Compares the characters; a plain equality check on C strings would compare addresses.
        EXPECT_STREQ(widget.definition.name, expected[i].definition);
        EXPECT_EQ(widget.kind, QString::fromUtf8(expected[i].kind));
        EXPECT_EQ(widget.displayName, QString::fromUtf8(expected[i].displayName));
        EXPECT_EQ(widget.description, QString::fromUtf8(expected[i].description));
        EXPECT_EQ(widget.variant, expected[i].variant);
        // List equality includes order, so the families must run from small to extra large for
        // each widget.
        EXPECT_EQ(widget.supportedFamilies,
                  (QList<VelmoraMacWidgetFamily>{VelmoraMacWidgetFamily::systemSmall, VelmoraMacWidgetFamily::systemMedium,
                                                 VelmoraMacWidgetFamily::systemLarge,
                                                 VelmoraMacWidgetFamily::systemExtraLarge}));
        kinds.insert(widget.kind);
        // The surface each widget draws supports the home-screen widget.
        const auto descriptor = velmora_surface_catalog::descriptor(widget.variant);
        // Stops before the dereference below if the catalog has no entry for the variant.
        ASSERT_TRUE(descriptor.has_value());
        EXPECT_EQ(descriptor->declaration(VelmoraSurfaceDestination::homeScreenWidget).state,
                  VelmoraSurfaceDestinationState::supported);
    }
    // A set drops repeats, so its size matches the list only if no two widgets share a kind.
    EXPECT_EQ(kinds.size(), widgets.size());
}

// Older surface IDs must not collapse into the ones that replaced them. `sevenDayAllowance` keeps
// a V2 kind that differs from the registered Weekly Budget widget's, and `chatTimes` keeps its own
// kind and variant.
TEST(MacWidgetBundle, LegacyIdentifiersKeepKindsAndVariantsOfTheirOwn)
{
    EXPECT_EQ(macWidgetKind(VelmoraSurfaceID::sevenDayAllowance), QStringLiteral("VelmoraUsageDailyBudgetV2"));
    EXPECT_EQ(macWidgetVariant(VelmoraSurfaceID::sevenDayAllowance), VelmoraVariant::dailyBudgetV2);
    EXPECT_EQ(macWidgetKind(VelmoraSurfaceID::chatTimes), QStringLiteral("VelmoraHomeChatTimes"));
    // WidgetKit finds a placed widget by its kind, so sharing one with `activeAgents` would mix up
    // the two widgets.
    EXPECT_NE(macWidgetKind(VelmoraSurfaceID::chatTimes), macWidgetKind(VelmoraSurfaceID::activeAgents));
    EXPECT_EQ(macWidgetVariant(VelmoraSurfaceID::chatTimes), VelmoraVariant::chatTimes);
}

// Builds the bundle once in English and once in Japanese and compares the two.
TEST(MacWidgetBundle, KindsStayTheSameInEveryLanguageWhileTheCatalogTextsFollowIt)
{
    QStringList englishKinds;
    QString englishName;
    {
        // The inner block ends the English scope before the Japanese one begins, so the two never
        // overlap.
        test_support::LanguageScope english(QStringLiteral("en"));
        for (const VelmoraMacHomeWidget& widget : velmora_mac_widget_bundle::widgets())
            englishKinds.append(widget.kind);
        // Index 1 is Recent Tasks, whose name is expected to be translated.
        englishName = velmora_mac_widget_bundle::widgets().at(1).displayName;
    }
    test_support::LanguageScope japanese(QStringLiteral("ja"));
    const QList<VelmoraMacHomeWidget> widgets = velmora_mac_widget_bundle::widgets();
    QStringList kinds;
    for (const VelmoraMacHomeWidget& widget : widgets)
        kinds.append(widget.kind);
    // Compares the whole list, so a kind that changed or moved with the language would fail.
    EXPECT_EQ(kinds, englishKinds);
    EXPECT_NE(widgets.at(1).displayName, englishName) << "the Recent Tasks title is not localized";
    // The legacy texts stand as they are.
    EXPECT_EQ(widgets.at(4).displayName, QStringLiteral("Agent Chat Times"));
}

} // namespace
} // namespace velmora
