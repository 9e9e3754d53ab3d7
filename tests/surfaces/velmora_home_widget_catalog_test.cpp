/*
 * Checks which catalog surfaces the widget gallery lists, how they expand into one entry per size,
 * and the line that sums them up. Descriptors are filtered first by `catalogDescriptors`, and its
 * result is what `catalogEntries` multiplies by the sizes.
 */
#include "VelmoraRelay/surfaces/velmora_home_widget_catalog.h"

#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "support/language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace velmora_home_widget_catalog;

class HomeWidgetCatalog : public test_support::LanguageTest {};

TEST_F(HomeWidgetCatalog, ListsEveryCatalogSurfaceWithFourSizesEach)
{
    const auto listed = catalogDescriptors();
    EXPECT_EQ(listed, velmora_surface_catalog::catalog());
    const auto entries = catalogEntries();
    // 18 surfaces in 4 sizes give 72 entries, kept surface by surface, so index 3 is still the
    // first surface, in its last size.
    ASSERT_EQ(entries.size(), 72);
    EXPECT_EQ(entries.front().identifier(), QStringLiteral("weekly-usage-small"));
    EXPECT_EQ(entries[3].identifier(), QStringLiteral("weekly-usage-extraLarge"));
    EXPECT_EQ(entries.back().identifier(), QStringLiteral("work-value-extraLarge"));
    // The previews count Wide as a fifth size: 18 * 5 = 90.
    EXPECT_EQ(countsLine(), QStringLiteral("18 surfaces · 4 widget sizes + Wide · 90 previews"));
}

TEST_F(HomeWidgetCatalog, KeepsOnlySurfacesWithAVariantSupportedAsAHomeScreenWidget)
{
    // The descriptors below are edited copies; each differs from its catalog row in the one
    // property under test.
    auto all = velmora_surface_catalog::catalog();
    auto withoutVariant = all[0];
    withoutVariant.legacyVariant.reset();
    auto unsupported = all[1];
    for (auto& d : unsupported.destinations) {
        if (d.destination == VelmoraSurfaceDestination::homeScreenWidget) {
            d.state = VelmoraSurfaceDestinationState::unsupported;
            d.rendererFamily.reset();
        }
    }
    auto fewSizes = all[2];
    for (auto& d : fewSizes.destinations) {
        if (d.destination == VelmoraSurfaceDestination::homeScreenWidget)
            d.widgetFamilies = {VelmoraHomeWidgetSize::small};
    }
    // The first two are dropped, for the missing variant and for the unsupported widget. The third
    // stays although it declares only the small size, and still gets all four entries, hence 2 * 4
    // = 8 below.
    const auto listed = catalogDescriptors({withoutVariant, unsupported, fewSizes, all[3]});
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, VelmoraSurfaceID::beacon);
    EXPECT_EQ(listed[1].id, VelmoraSurfaceID::beaconTimes);
    EXPECT_EQ(catalogEntries(listed).size(), 8);
}

TEST_F(HomeWidgetCatalog, CountsLineWritesPlainDigitsInEveryLanguage)
{
    EXPECT_EQ(countsLine(0), QStringLiteral("0 surfaces · 4 widget sizes + Wide · 0 previews"));
    // 1234 * 5 = 6170, a number long enough for a group separator to show up if the formatting
    // added one.
    EXPECT_EQ(countsLine(1234), QStringLiteral("1234 surfaces · 4 widget sizes + Wide · 6170 previews"));
    for (const char* code : {"zh-Hans", "ja", "ko", "th", "vi"}) {
        choose(QString::fromLatin1(code));
        const QString line = countsLine(1234);
        EXPECT_TRUE(line.contains(QStringLiteral("1234")) && line.contains(QStringLiteral("6170"))) << line.toStdString();
        EXPECT_NE(line, QStringLiteral("1234 surfaces · 4 widget sizes + Wide · 6170 previews")) << code;
    }
}

} // namespace
} // namespace velmora
