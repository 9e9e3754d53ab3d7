// The application's table of home widget views: every surface of the catalog has a view, but for
// those whose views are still to be built (listed here by name), the canonical summary holds the
// reset library's views, the overview draws the recent tasks surface through the widget library's
// view, and the lock-screen summary finds each variant's surface in the catalog.

#include "VelmoraRelay/app/destinations/velmora_app_surface_views.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/reset_views/velmora_reset_card_models.h"
#include "VelmoraRelay/widgets/velmora_canonical_widget_summary.h"
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"
#include "VelmoraRelay/widgets/velmora_summary_lock_screen_surface.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "support/language_scope.h"
#include "support/qml_offscreen.h"

#include <QQuickItem>
#include <QSet>

#include <gtest/gtest.h>

using namespace velmora;

// Asks for the view of each descriptor in the catalog, so a surface added there without a view
// fails here under its own name. A surface listed in `pending` must have no view, which makes the
// test fail once its view exists and so keeps the list current.
TEST(HomeWidgetViewTable, EveryCatalogSurfaceHasAViewButThoseStillToBeBuilt)
{
    // The same tables the application uses, so the result is about the real wiring and not about a
    // table made for the test.
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    // Surfaces whose views other work builds: none at present.
    const QSet<VelmoraSurfaceID> pending{};
    for (const VelmoraSurfaceDescriptor& descriptor : velmora_surface_catalog::catalog()) {
        SCOPED_TRACE(rawValue(descriptor.id).toStdString());
        const QUrl view = velmora_home_widget_views::viewURL(descriptor.id, &views);
        if (pending.contains(descriptor.id))
            EXPECT_TRUE(view.isEmpty()) << "has a view now: take it off the list of surfaces still to be built";
        else
            EXPECT_FALSE(view.isEmpty()) << "no home widget view draws this surface";
    }
    // The legacy alias of the recent tasks surface is drawn by the same view.
    EXPECT_EQ(velmora_home_widget_views::viewURL(VelmoraSurfaceID::chatTimes, &views),
              velmora_home_widget_views::viewURL(VelmoraSurfaceID::activeAgents, &views));
}

// The overview looks its view up through `overviewViewURL`, a different function from the
// `viewURL` used for the catalog check, so this surface is checked on that path separately.
TEST(HomeWidgetViewTable, TheOverviewShowsTheRecentTasksSurface)
{
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    VelmoraOverviewPage page;
    page.setSurfaceViewsObject(&views);
    page.setPageWidth(1100);
    page.setPageHeight(800);
    // Without this flag the test would pass with nothing compared if the arrangement held no such
    // card.
    bool found = false;
    for (const VelmoraOverviewCard& card : page.arrangement().cards) {
        if (card.surfaceID != VelmoraSurfaceID::activeAgents)
            continue;
        found = true;
        EXPECT_EQ(card.viewUrl, velmora_home_widget_views::overviewViewURL(VelmoraSurfaceID::activeAgents));
    }
    EXPECT_TRUE(found) << "the overview leaves the recent tasks card out";
}

// The lookup has two levels: the outer view is the same summary file for the three surfaces, and
// the summary's content lookup then gives the reset library's own view. Checking the outer URL
// alone would not notice a wrong content view.
TEST(HomeWidgetViewTable, TheCanonicalSurfacesAreDrawnThroughTheCanonicalSummary)
{
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    const QUrl summary(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/VelmoraCanonicalWidgetSummary.qml"));
    // The reset surfaces whose views the reset library draws, held by the summary.
    for (VelmoraSurfaceID id : {VelmoraSurfaceID::resetCreditExpiry, VelmoraSurfaceID::raceToReset, VelmoraSurfaceID::resetGuidance}) {
        SCOPED_TRACE(rawValue(id).toStdString());
        EXPECT_EQ(velmora_home_widget_views::viewURL(id, &views), summary);
        EXPECT_EQ(velmora_canonical_widget_summary::contentViewURL(id, &views), resetWidgetViewURL(id));
    }
}

TEST(SummaryLockScreen, EveryVariantDrawsTheCatalogSurfaceThatReplacedIt)
{
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    for (VelmoraVariant variant : velmora_variant::allCases()) {
        SCOPED_TRACE(rawValue(variant).toStdString());
        const std::optional<VelmoraSurfaceDescriptor> descriptor = velmora_surface_catalog::descriptor(variant);
        // Must stop the test when empty, because the descriptor is dereferenced on the next line.
        ASSERT_TRUE(descriptor.has_value());
        // The expected id is wrapped in an optional, so a variant without a surface shows up as a
        // plain mismatch.
        EXPECT_EQ(views.variantSurface(variant), std::optional(descriptor->id));
    }
    // The dashboard's lock-screen summary is the Recent Tasks widget.
    EXPECT_EQ(views.variantSurface(VelmoraVariant::dashboard), std::optional(VelmoraSurfaceID::activeAgents));
}

TEST(HomeWidgetViewTable, TheCanonicalSummaryHoldsTheResetLibrarysViewsAtEverySize)
{
    VelmoraSurfaceViews views(velmora_app_surface_views::tables());
    velmora::test_support::LanguageScope language;
    velmora::testing::QmlOffscreen view;
    // Installed before a source is loaded, so that symbol images can be resolved when the QML asks
    // for them.
    velmora_symbol_image::install(view.engine());
    // The position in this array doubles as the family number: index 1, for example, is the 364 by
    // 170 widget.
    const QSize sizes[] = {{170, 170}, {364, 170}, {364, 382}, {762, 382}};
    const struct {
        VelmoraSurfaceID surface;
        const char* content;
    } cases[] = {
        {VelmoraSurfaceID::resetCreditExpiry, "resetCreditScheduleWidget"},
        {VelmoraSurfaceID::raceToReset, "raceToResetWidget"},
        {VelmoraSurfaceID::resetGuidance, "ResetGuidanceWidget"},
    };
    // One view object serves the three surfaces in turn; each pass loads a new source into it.
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.surface).toStdString());
        QByteArray cells;
        for (int i = 0; i < 4; ++i) {
            // `arg` fills the lowest numbered marker wherever it occurs, so %3 sets both the
            // object name and the family. For i = 1 the cell is 364 wide and 170 high, is named
            // "size1" and has family 1.
            cells += QStringLiteral(R"(
            Rectangle {
                width: %1; height: %2
                radius: 22
                color: VelmoraPalette.panel
                clip: true
                VelmoraCanonicalWidgetSummary { objectName: "size%3"; anchors.fill: parent; surfaceID: %4; family: %3 }
            })")
                         .arg(sizes[i].width())
                         .arg(sizes[i].height())
                         .arg(i)
                         .arg(velmora_surface_id::allCases().indexOf(c.surface))
                         .toUtf8();
        }
        const QByteArray qml = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

Rectangle {
    required property VelmoraSurfaceViews surfaceViews
    VelmoraWidgetEnvironment.surfaceViews: surfaceViews
    color: VelmoraPalette.canvas
    Row {
        x: 12; y: 12
        spacing: 12
)" + cells + R"(
    }
}
)";
        // The four widths plus 60 leave room for three gaps of 12 and a margin of 12 at both ends;
        // the height is the tallest cell, 382, plus two margins of 12.
        ASSERT_TRUE(view.loadSource(qml, {{QStringLiteral("surfaceViews"), QVariant::fromValue(&views)}},
                                    QSize(170 + 364 + 364 + 762 + 60, 382 + 24))) << view.errors().join(u'\n').toStdString();
        for (int family = 0; family < 4; ++family) {
            QQuickItem* summary = view.find(QStringLiteral("size%1").arg(family));
            ASSERT_NE(summary, nullptr);
            // The summary's `content` has an `item` property that holds the library's view, so it
            // takes two steps to reach the view that is really shown.
            auto* inner = summary->property("content").value<QQuickItem*>()->property("item").value<QQuickItem*>();
            ASSERT_NE(inner, nullptr) << family;
            // The object name, compared with its exact case, proves which view was loaded; the
            // size check after it proves that the view fills the summary.
            EXPECT_EQ(inner->objectName(), QString::fromLatin1(c.content));
            EXPECT_EQ(inner->size(), summary->size());
        }
        view.saveScreenshot(QStringLiteral("canonical_summary_%1").arg(rawValue(c.surface)));
    }
}
