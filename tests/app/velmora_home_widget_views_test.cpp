// The application's table of home widget views: every surface of the catalog has a view, but for
// those whose views are still to be built (listed here by name), and the overview draws the recent
// tasks surface through the widget library's view.

#include "VelmoraRelay/app/velmora_overview_source.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace velmora;

TEST(HomeWidgetViewTable, EveryCatalogSurfaceHasAViewButThoseStillToBeBuilt)
{
    installOverviewSource();
    // Surfaces whose views other work builds: none at present.
    const QSet<VelmoraSurfaceID> pending{};
    for (const VelmoraSurfaceDescriptor& descriptor : velmora_surface_catalog::catalog()) {
        SCOPED_TRACE(rawValue(descriptor.id).toStdString());
        const QUrl view = velmora_home_widget_views::viewURL(descriptor.id);
        if (pending.contains(descriptor.id))
            EXPECT_TRUE(view.isEmpty()) << "has a view now: take it off the list of surfaces still to be built";
        else
            EXPECT_FALSE(view.isEmpty()) << "no home widget view draws this surface";
    }
    // The legacy alias of the recent tasks surface is drawn by the same view.
    EXPECT_EQ(velmora_home_widget_views::viewURL(VelmoraSurfaceID::chatTimes),
              velmora_home_widget_views::viewURL(VelmoraSurfaceID::activeAgents));
}

TEST(HomeWidgetViewTable, TheOverviewShowsTheRecentTasksSurface)
{
    installOverviewSource();
    VelmoraOverviewPage page;
    page.setPageWidth(1100);
    page.setPageHeight(800);
    bool found = false;
    for (const VelmoraOverviewCard& card : page.arrangement().cards) {
        if (card.surfaceID != VelmoraSurfaceID::activeAgents)
            continue;
        found = true;
        EXPECT_EQ(card.viewUrl, velmora_home_widget_views::overviewViewURL(VelmoraSurfaceID::activeAgents));
    }
    EXPECT_TRUE(found) << "the overview leaves the recent tasks card out";
}
