// The overview draws the weekly usage, chat recency and beacon surfaces through the glance widget
// views of the widget library, given the application's table of surface views.

#include "VelmoraRelay/app/destinations/velmora_app_surface_views.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace velmora;

TEST(GlanceWidgetOverview, TheOverviewCardsOfTheGlanceSurfacesUseTheirViews)
{
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    VelmoraOverviewPage page;
    page.setSurfaceViewsObject(&views);
    page.setPageWidth(1100);
    page.setPageHeight(800);
    const QSet<VelmoraSurfaceID> glance{VelmoraSurfaceID::weeklyUsage, VelmoraSurfaceID::chatRecency,
                                        VelmoraSurfaceID::beacon, VelmoraSurfaceID::beaconTimes};
    QSet<VelmoraSurfaceID> shown;
    for (const VelmoraOverviewCard& card : page.arrangement().cards) {
        if (!glance.contains(card.surfaceID))
            continue;
        SCOPED_TRACE(rawValue(card.surfaceID).toStdString());
        shown.insert(card.surfaceID);
        EXPECT_EQ(card.viewUrl, velmora_glance_widgets::viewURL(card.surfaceID));
        EXPECT_FALSE(card.viewUrl.isEmpty());
    }
    // The weekly usage surface is one of the overview's primary cards.
    EXPECT_TRUE(shown.contains(VelmoraSurfaceID::weeklyUsage)) << "the overview leaves the weekly usage card out";
}
