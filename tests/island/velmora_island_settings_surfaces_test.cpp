// The surfaces the island settings offer, the variants their previews then draw, and when the
// lock-screen preview counts as unchanged.
#include "VelmoraRelay/island/velmora_island_settings_surfaces.h"
#include "VelmoraRelay/island/velmora_island_settings_view_model.h"

#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "VelmoraRelay/island/velmora_island_preview_model.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace velmora;
namespace settings = velmora::velmora_island_settings;

// Runs the same checks for both destinations: what is offered, in which order, and how menu
// positions map to surfaces and back.
TEST(IslandSettingsSurfaces, OfferTheSupportedSurfacesWithAVariantInCatalogOrder)
{
    for (const auto& [destination, surfaces] :
         {std::pair{VelmoraSurfaceDestination::dynamicIsland, settings::expandedSurfaces()},
          std::pair{VelmoraSurfaceDestination::lockScreenLiveActivity, settings::liveActivitySurfaces()}}) {
        ASSERT_FALSE(surfaces.isEmpty());
        for (qsizetype i = 0; i < surfaces.size(); ++i) {
            // Previews are drawn by variant, so a surface without one couldn't be shown.
            EXPECT_TRUE(surfaces[i].legacyVariant.has_value());
            EXPECT_EQ(surfaces[i].declaration(destination).state, VelmoraSurfaceDestinationState::supported);
            // Equal order values are allowed; only a step backwards fails.
            if (i > 0)
                EXPECT_LE(surfaces[i - 1].catalogOrder, surfaces[i].catalogOrder);
        }
        // Every catalog entry that qualifies is offered.
        int qualifying = 0;
        // The loop above shows that each offered surface qualifies. Equal counts then show that
        // none was left out, provided none is listed twice.
        for (const auto& entry : velmora_surface_catalog::catalog())
            qualifying += entry.legacyVariant && entry.declaration(destination).state == VelmoraSurfaceDestinationState::supported;
        EXPECT_EQ(surfaces.size(), qualifying);
        // "Automatic" first, then each display name; an option gives back its surface.
        const QStringList titles = settings::surfaceOptionTitles(surfaces);
        // "Automatic" takes index 0 and shifts the rest by one, so option i stands for surfaces[i
        // - 1]. With three surfaces there are four titles, and options 1 to 3 name a surface.
        ASSERT_EQ(titles.size(), surfaces.size() + 1);
        EXPECT_EQ(titles[0], QStringLiteral("Automatic"));
        for (int i = 1; i < titles.size(); ++i) {
            EXPECT_EQ(titles[i], surfaces[i - 1].displayName);
            EXPECT_EQ(settings::surfaceOption(surfaces, i), surfaces[i - 1].id);
            EXPECT_EQ(settings::surfaceOptionIndex(surfaces, surfaces[i - 1].id), i);
        }
        EXPECT_EQ(settings::surfaceOption(surfaces, 0), std::nullopt);
        // One past the last title gives no surface, the same result as "Automatic".
        EXPECT_EQ(settings::surfaceOption(surfaces, int(titles.size())), std::nullopt);
    }
}

// With nothing chosen the fallback is drawn, and a chosen surface gives its own variant. The last
// one is used so that a result stuck on the first entry would be noticed.
TEST(IslandSettingsSurfaces, TheLiveActivityVariantResolvesNoAlias)
{
    VelmoraIslandPreferences p;
    EXPECT_EQ(settings::liveActivityVariant(p, VelmoraVariant::paceLanes), VelmoraVariant::paceLanes);
    const auto surfaces = settings::liveActivitySurfaces();
    ASSERT_FALSE(surfaces.isEmpty());
    p.liveActivity = surfaces.last().id;
    EXPECT_EQ(settings::liveActivityVariant(p, VelmoraVariant::paceLanes), *surfaces.last().legacyVariant);
    // An alias held in memory is not looked up: the fallback is drawn.
    p.liveActivity = VelmoraSurfaceID::chatTimes;
    EXPECT_EQ(settings::liveActivityVariant(p, VelmoraVariant::paceLanes), VelmoraVariant::paceLanes);
}

// The preview compares by value over both parts, so changing either the state or the variant is
// enough to make it differ.
TEST(IslandSettingsSurfaces, TheLockScreenPreviewIsUnchangedOnlyForAnEqualStateAndVariant)
{
    CodexTaskSnapshot task;
    task.id = QStringLiteral("a");
    task.title = QStringLiteral("One");
    const VelmoraContentState state({task}, {});
    CodexTaskSnapshot renamed = task;
    // The ID stays the same and only the title changes, so a comparison by task ID alone would
    // fail here.
    renamed.title = QStringLiteral("Two");
    const VelmoraContentState other({renamed}, {});
    const VelmoraStableLockScreenPreview base{state, VelmoraVariant::dashboard};
    EXPECT_EQ(base, (VelmoraStableLockScreenPreview{state, VelmoraVariant::dashboard}));
    EXPECT_NE(base, (VelmoraStableLockScreenPreview{state, VelmoraVariant::beacon}));
    EXPECT_NE(base, (VelmoraStableLockScreenPreview{other, VelmoraVariant::dashboard}));
}

// The two previews have separate models, and an edit should signal only the one it affects.
TEST(IslandSettingsSurfaces, AnIslandEditLeavesTheLockScreenPreviewAlone)
{
    velmora::testing::TempHome home;
    VelmoraIslandSettingsViewModel page;
    VelmoraIslandSettingsState::Options options;
    // Local mode applies edits at once, so the page needs neither a bridge nor a scheduler here.
    options.usesLocalPreferences = true;
    page.configure(options);
    page.setShown(true);
    // Both spies are attached after the page is configured and shown, so signals from setting up
    // aren't counted.
    QSignalSpy lockScreen(&page.lockScreenPreviewModel(), &VelmoraIslandPreviewModel::changed);
    QSignalSpy island(&page.islandPreviewModel(), &VelmoraIslandPreviewModel::changed);
    page.chooseLeft(settings::complicationIndex(VelmoraIslandPreferences::Complication::beaconTime));
    // Only requires at least one signal; how many an edit sends is left open.
    EXPECT_GT(island.size(), 0);
    EXPECT_EQ(lockScreen.size(), 0);
    // Choosing another Lock Screen widget redraws it.
    page.chooseLiveActivity(1);
    EXPECT_GT(lockScreen.size(), 0);
}
