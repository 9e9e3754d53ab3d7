// The orbit budget, the ration grid, the small orbit surface and the quota views drawn offscreen:
// the drawn items keep one node whatever they draw, repaint only for a new input, and every view is
// found by object name in each placement and style, checked for geometry and saved as a screenshot.

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/usage_views/codex_orbit_budget_view_model.h"
#include "VelmoraRelay/usage_views/codex_orbit_ration_items.h"
#include "VelmoraRelay/usage_views/codex_ration_grid_view_model.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/usage_views/velmora_quota_view_model.h"
#include "VelmoraRelay/usage_views/velmora_quota_views.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/scene_node_counter.h"
#include "usage_fixtures.h"
#include "usage_stores.h"
#include "usage_view_scene.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace usage_fixtures;
using testing::QmlOffscreen;

// Codex with a week and a five-hour allowance: 57 % of the week used, 20 % of the session; its
// five-hour window is 62 % used half-way through, so 12 blocks run over pace.
CodexUsageSnapshot orbitSnapshot()
{
    CodexUsageSnapshot s = codexSnapshot();
    // Only the orbit budget's rings read these shares. The ration grid takes its numbers from the
    // windows that codexSnapshot() already holds, so the two surfaces can be checked from one
    // snapshot without sharing a value.
    s.allowanceWindows = {{CodexUsageHorizon::week, 0.57}, {CodexUsageHorizon::fiveHour, 0.2}};
    return s;
}

// The id ends up in the object name of the list row, "quotaRow_" followed by the id, which is how
// the list test finds it. No amounts or expiry are set, so a plain quota shows a share and a reset
// only.
AgentUsageQuotaWindow quotaWindow(const QString& id, const QString& label, double used)
{
    AgentUsageQuotaWindow w;
    w.id = id;
    w.label = label;
    w.usedFraction = used;
    w.resetAtEpochSeconds = kNow + 3 * 3600;
    return w;
}

// Cursor: a credit pack first, then five further quotas.
CodexUsageSnapshot quotaSnapshot()
{
    CodexUsageSnapshot s = snapshot({}, QStringLiteral("Cursor"));
    AgentUsageQuotaWindow pack = quotaWindow(QStringLiteral("pack"), QStringLiteral("Included usage"), 0.6);
    // 300 of 500 credits is the same 0.6 given as the share. Keep the two in step, as tests expect
    // "60%" in the orbit and a bar filled to 0.6 of its width.
    pack.usedAmount = 300;
    pack.totalAmount = 500;
    pack.unit = AgentUsageQuotaUnit::credits;
    // The pack has an expiry in ten days besides its reset in three hours, so its row in the full
    // list has to show both lines.
    pack.expiresAtEpochSeconds = kNow + 10 * 86400;
    // The order matters. The first quota gives the orbit its label and percentage, and the last
    // ones are the first to be cut when a view shows fewer than six.
    s.quotaWindows = {pack,
                      quotaWindow(QStringLiteral("five"), QStringLiteral("Five-hour limit"), 0.35),
                      quotaWindow(QStringLiteral("week"), QStringLiteral("Weekly limit"), 0.8),
                      quotaWindow(QStringLiteral("fast"), QStringLiteral("Fast requests"), 0.15),
                      quotaWindow(QStringLiteral("slow"), QStringLiteral("Slow requests"), 0.05),
                      quotaWindow(QStringLiteral("tab"), QStringLiteral("Tab completions"), 0.5)};
    return s;
}

// The item below `item` (delegates and loaded views included) with the object name.
QQuickItem* below(QQuickItem* item, const QString& name)
{
    // Walks the visual children, since an item made by a delegate or a loader need not be a
    // QObject child that findChild() would reach. A child is tested before its own subtree and the
    // first match wins. The item passed in must not be null, which matters for nested calls.
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = below(child, name))
            return found;
    }
    // Tests rely on this null to show that a view was never created, which is more than being
    // hidden: hidden items are still found.
    return nullptr;
}

// Maps the whole rectangle, so scaling and offsets of the items in between are included. Comparing
// x and y directly would be wrong for items with different parents.
QRectF rectIn(QQuickItem* item, QQuickItem* ancestor)
{
    return item->mapRectToItem(ancestor, QRectF(0, 0, item->width(), item->height()));
}

// Loads QML scenes offscreen with a manual clock and its own stores. OrbitRationSurfaces builds on
// it for the two surfaces that are placed by usageScene().
class OrbitRationViews : public ::testing::Test {
protected:
    // Installed on the engine before any test loads its scene, so that symbols can be resolved
    // from the first frame on.
    void SetUp() override { velmora_symbol_image::install(view.engine()); }

    // The quota orbit at the four widget sizes ("orbit_0" ... "orbit_3"), each drawing the
    // snapshot at the test's clock.
    void loadQuotaOrbits(const CodexUsageSnapshot& snapshot)
    {
        // Each family adds one panel of its widget size. The text %3 occurs twice in the template,
        // and one arg() call replaces both, so the object name and the family always agree.
        QString hosts;
        for (int family = 0; family < 4; ++family) {
            const QSizeF size = widgetSize(family);
            hosts += QStringLiteral(R"(
            Rectangle {
                color: VelmoraPalette.panel; radius: 18; width: %1; height: %2; clip: true
                QuotaOrbitSurface { objectName: "orbit_%3"; anchors.fill: parent; family: %3 }
            })")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(family);
        }
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a scene that did not
        // load.
        ASSERT_TRUE(view.loadSource(QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews
Rectangle {
    color: VelmoraPalette.canvas
    Flow { x: 12; y: 12; width: 1300; spacing: 12
%1
    }
}
)")
                                        .arg(hosts)
                                        .toUtf8(),
                                    {}, QSize(1340, 820)))
            << view.errors().join(u'\n').toStdString();
        for (int family = 0; family < 4; ++family) {
            auto* model = view.find(QStringLiteral("orbit_%1").arg(family))->findChild<VelmoraQuotaViewModel*>();
            ASSERT_NE(model, nullptr);
            // The clock and the zone are set before the snapshot, so its reset texts are worked
            // out at kNow. UTC keeps them the same on machines in other time zones.
            model->setClock(&clock);
            model->setTimeZone(QTimeZone::utc());
            model->setSnapshot(snapshot);
        }
        settle();
    }

    // Lets the view models and the QML agree on the sizes.
    void settle()
    {
        // A grab lays out and renders the scene, which can give a view model a new size; the
        // events then deliver what the model works out, and that can change the layout again.
        // Eight passes leave room for several such rounds. Tests must call this before they read
        // geometry.
        for (int pass = 0; pass < 8; ++pass) {
            view.grab();
            QCoreApplication::processEvents();
        }
    }

    // Members are destroyed in reverse order, so the view and the models inside it go before the
    // clock whose address they hold, and the stores go last. Keep this order when adding members.
    UsageStores stores;
    // The clock counts in milliseconds while kNow is in seconds.
    ManualClock clock{kNow * 1000};
    QmlOffscreen view;
};

// ---- the drawn items ----

TEST_F(OrbitRationViews, GridAndRingsKeepOneNodeWhateverTheyDraw)
{
    // Has to run before the source is loaded, because the QML imports VelmoraTesting and would not
    // find the counter type otherwise.
    testing::registerSceneNodeCounter();
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.UsageViews
import VelmoraTesting

Rectangle {
    color: "black"
    SceneNodeCounter { objectName: "counter" }
    CodexBlockGridItem { objectName: "grid"; width: 400; height: 300 }
    CodexRingStackItem { objectName: "rings"; x: 400; width: 200; height: 200 }
}
)",
                                {}, QSize(600, 300)))
        << view.errors().join(u'\n').toStdString();
    auto* counter = dynamic_cast<testing::SceneNodeCounter*>(view.find(QStringLiteral("counter")));
    auto* grid = qobject_cast<CodexBlockGridItem*>(view.find(QStringLiteral("grid")));
    auto* rings = qobject_cast<CodexRingStackItem*>(view.find(QStringLiteral("rings")));
    ASSERT_TRUE(counter && grid && rings);

    const VelmoraWidgetColorPreferences colors = VelmoraWidgetColorPreferences::defaults();
    QList<int> counts;
    // The block count grows by a factor of 500, while the rings number 2, 4 and 4 (1 % 7 + 1, 10 %
    // 7 + 1, 500 % 7 + 1). One node per block or ring would make the counts differ.
    for (const int blocks : {1, 10, 500}) {
        QList<int> values;
        // The values run 0, 1, 2 and repeat, so all three kinds of block are present from three
        // blocks on, and the second block always has value 1. The pixel check below depends on
        // that.
        for (int i = 0; i < blocks; ++i)
            values.append(i % 3);
        grid->setGrid(codex_ration_grid::miniCellGrid(values, 25, 2, VelmoraRationGridBlockStyle::polished, colors));
        CodexRingStack stack;
        for (int i = 0; i < blocks % 7 + 1; ++i)
            stack.append({4.0 + 12 * i, 8, srgbColor(1, 1, 1, 0.16), true, 0.1 * (i + 1), {srgbColor(1, 0, 0)}});
        rings->setRings(stack);
        // The nodes are created while the frame is rendered, so the counter is read after the
        // grab. Read earlier, it would still give the number of the previous round.
        const QImage image = view.grab();
        counts.append(counter->count());
        view.saveScreenshot(QStringLiteral("orbit_ration_items_%1_blocks").arg(blocks));
        // The blocks are drawn: the second, the first in the usage colour, shows in its place.
        if (blocks > 1) {
            // The point is in item coordinates and the image in device pixels, hence the factor.
            // At a ratio of 2 the pixel read is (18, 6). A round with a single block is skipped,
            // as it has no second one.
            const QColor usage = image.pixelColor(QPoint(9, 3) * image.devicePixelRatio());
            // The canvas is black, so a block that was not painted would give a blue value near 0.
            // The wide margin leaves room for the block's shading.
            EXPECT_GT(usage.blue(), 150) << blocks;
        }
    }
    ASSERT_EQ(counts.size(), 3);
    // Guards the comparisons that follow: a counter that saw no nodes would return three equal
    // zeros and pass them.
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(counts[2], counts[0]);
}

TEST_F(OrbitRationViews, ItemsRepaintOnlyForANewInput)
{
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.UsageViews
Item {
    CodexBlockGridItem { objectName: "grid"; width: 200; height: 100 }
    CodexRingStackItem { objectName: "rings"; x: 200; width: 100; height: 100 }
}
)",
                                {}, QSize(300, 100)))
        << view.errors().join(u'\n').toStdString();
    auto* grid = qobject_cast<CodexBlockGridItem*>(view.find(QStringLiteral("grid")));
    auto* rings = qobject_cast<CodexRingStackItem*>(view.find(QStringLiteral("rings")));
    const CodexBlockGrid g = codex_ration_grid::miniCellGrid({1, 0, 1}, 3, 2, VelmoraRationGridBlockStyle::matte,
                                                            VelmoraWidgetColorPreferences::defaults());
    const CodexRingStack r{{4, 8, srgbColor(1, 1, 1, 0.16), true, 0.5, {srgbColor(1, 0, 0)}}};
    grid->setGrid(g);
    rings->setRings(r);
    view.grab();
    // Setting a value only asks for a paint, and the grab carries it out. The counts are taken as
    // a base here because the number of paints needed for the first frame is not fixed.
    const int gridPaints = grid->paintCount();
    const int ringPaints = rings->paintCount();
    EXPECT_GE(gridPaints, 1);
    // The same values again: nothing to draw.
    grid->setGridValue(QVariant::fromValue(g));
    // This is the QVariant way in, and it carries a copy. Skipping the paint therefore requires
    // comparing contents, not addresses.
    rings->setRingsValue(QVariant::fromValue(r));
    view.grab();
    EXPECT_EQ(grid->paintCount(), gridPaints);
    EXPECT_EQ(rings->paintCount(), ringPaints);
    // One block changes: one more paint.
    CodexBlockGrid changed = g;
    // One cell out of three goes from 0 to 1 while the size and the style stay the same, so the
    // comparison has to look at the cells themselves.
    changed.cells[1] = 1;
    grid->setGrid(changed);
    view.grab();
    // Exactly one more: the change must be neither missed nor painted twice in a single frame.
    EXPECT_EQ(grid->paintCount(), gridPaints + 1);
}

// ---- the surfaces ----

class OrbitRationSurfaces : public OrbitRationViews {
protected:
    QQuickItem* host(VelmoraSurfaceID id) const { return view.find(QStringLiteral("host_%1").arg(int(id))); }
    // Goes from the host to its surface item and from there to the view model through QML
    // properties, so it needs a loaded scene. An item of another type gives null through
    // qobject_cast, which load() asserts against.
    CodexUsageSurfaceViewModel* surfaceModel(VelmoraSurfaceID id) const
    {
        QQuickItem* surface = host(id)->property("surface").value<QQuickItem*>();
        return qobject_cast<CodexUsageSurfaceViewModel*>(surface->property("viewModel").value<QObject*>());
    }
    void load(const Placement& placement, const VelmoraContentState& content)
    {
        // Both surfaces get the same content, so each placement is checked for the two of them
        // with one load.
        const QList<VelmoraSurfaceID> surfaces{VelmoraSurfaceID::orbitBudget, VelmoraSurfaceID::rationGrid};
        ASSERT_TRUE(view.loadSource(usageScene(placement, surfaces), {}, QSize(2 * 762 + 36, 420)))
            << view.errors().join(u'\n').toStdString();
        for (const VelmoraSurfaceID id : surfaces) {
            CodexUsageSurfaceViewModel* model = surfaceModel(id);
            ASSERT_NE(model, nullptr);
            model->setClock(&clock);
            model->setContentState(content);
        }
        // The ration grid's own model is created together with the content view, once the surface
        // has content to draw. Looking for it before this settle could find nothing, and the grid
        // would then keep the real clock.
        settle();
        // The ration grid splits its blocks at the clock's time.
        if (auto* ration = host(VelmoraSurfaceID::rationGrid)->findChild<CodexRationGridViewModel*>()) {
            // This model has a clock of its own besides the surface's. The second settle lets the
            // new split reach the items.
            ration->setClock(&clock);
            settle();
        }
    }
    // Allows one point on each side for rounding. A null item is reported as a fatal failure, but
    // that ends this helper only and the calling test carries on.
    void expectInside(VelmoraSurfaceID id, QQuickItem* item, const std::string& context) const
    {
        ASSERT_NE(item, nullptr) << context;
        const QRectF bounds(0, 0, host(id)->width(), host(id)->height());
        const QRectF rect = rectIn(item, host(id));
        EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(rect))
            << item->objectName().toStdString() << " " << context << " at " << rect.x() << "," << rect.y() << " "
            << rect.width() << "x" << rect.height() << " in " << bounds.width() << "x" << bounds.height();
    }
};

TEST_F(OrbitRationSurfaces, EveryPlacementAndBlockStyle)
{
    for (const VelmoraRationGridBlockStyle style : velmora_ration_grid_block_style::allCases()) {
        // Stored before the scene is loaded, so the grid's model finds the style when it is
        // created. The change of a style in a running view is covered by the next test.
        ASSERT_TRUE(stores.suite->set(velmora_ration_grid_block_style::storageKey(), rawValue(style)).has_value());
        for (const Placement& placement : kPlacements) {
            load(placement, state(orbitSnapshot(), AgentProvider::codex));
            const std::string context = std::string(placement.name) + " " + rawValue(style).toStdString();
            view.saveScreenshot(QStringLiteral("orbit_ration_%1_%2").arg(QLatin1String(placement.name), rawValue(style)));

            // Ration grid: 50 blocks within pace, 12 over, 38 remaining, in the stored style.
            QQuickItem* blocks = below(host(VelmoraSurfaceID::rationGrid), QStringLiteral("rationGridBlocks"));
            expectInside(VelmoraSurfaceID::rationGrid, blocks, context);
            auto* ration = host(VelmoraSurfaceID::rationGrid)->findChild<CodexRationGridViewModel*>();
            ASSERT_NE(ration, nullptr) << context;
            // The window is 62 percent used and half over, so of 100 blocks min(62, 50) = 50 lie
            // within pace, 62 - 50 = 12 are over it and 100 - 62 = 38 remain. The split does not
            // depend on placement or style.
            EXPECT_EQ(ration->distribution(), (CodexRationGridDistribution{50, 12, 38})) << context;
            EXPECT_EQ(ration->blockStyle(), style) << context;
            EXPECT_GT(blocks->width(), 20) << context;
            QQuickItem* legend = below(host(VelmoraSurfaceID::rationGrid), QStringLiteral("rationGridLegend"));
            ASSERT_NE(legend, nullptr);
            // The small widget keeps its legend item but hides it, which is why the lookup must
            // succeed in every placement before visibility is compared.
            EXPECT_EQ(legend->isVisible(), placement.family != 0) << context;
            if (legend->isVisible()) {
                expectInside(VelmoraSurfaceID::rationGrid, legend, context);
                // The blocks must end where the legend begins. One point is allowed for rounding.
                EXPECT_LE(rectIn(blocks, host(VelmoraSurfaceID::rationGrid)).bottom(),
                          rectIn(legend, host(VelmoraSurfaceID::rationGrid)).top() + 1)
                    << context;
            }

            // Orbit budget: the small widget draws the small surface over its whole area.
            QQuickItem* orbitHost = host(VelmoraSurfaceID::orbitBudget);
            if (placement.family == 0) {
                QQuickItem* small = below(orbitHost, QStringLiteral("orbitBudgetSmallSurface"));
                ASSERT_NE(small, nullptr) << context;
                EXPECT_TRUE(small->isVisible());
                // The surface fills the 170-point host from edge to edge. The usual content
                // margins must not be applied to it, as it draws its own.
                EXPECT_EQ(rectIn(small, orbitHost), QRectF(0, 0, 170, 170));
                // The small surface keeps the number apart from its percent sign, so the text is
                // "57" here and "57%" in the larger view below.
                EXPECT_EQ(below(small, QStringLiteral("orbitSmallPercent"))->property("text").toString(), QStringLiteral("57"));
                EXPECT_TRUE(below(small, QStringLiteral("orbitSmallSession"))->isVisible());
                expectInside(VelmoraSurfaceID::orbitBudget, below(small, QStringLiteral("orbitSmallRings")), context);
                expectInside(VelmoraSurfaceID::orbitBudget, below(small, QStringLiteral("orbitSmallSession")), context);
                // The larger view must not exist at all beside the small surface, not merely be
                // hidden. The check after this branch demands the same the other way round.
                EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetView")), nullptr) << context;
                continue;
            }
            EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetSmallSurface")), nullptr) << context;
            QQuickItem* rings = below(orbitHost, QStringLiteral("orbitBudgetRings"));
            expectInside(VelmoraSurfaceID::orbitBudget, rings, context);
            // The rings are circles, so their item has to stay square in whatever space the
            // placement leaves.
            EXPECT_NEAR(rings->width(), rings->height(), 0.01);
            EXPECT_GT(rings->width(), 40) << context;
            EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetPercent"))->property("text").toString(), QStringLiteral("57%"));
            QQuickItem* session = below(orbitHost, QStringLiteral("orbitBudgetSession"));
            expectInside(VelmoraSurfaceID::orbitBudget, session, context);
            // Compares the middle of the session row with the lower edge of the rings. The top of
            // the row may reach into the square's corner space, but its text has to lie below the
            // rings.
            EXPECT_GE(rectIn(session, orbitHost).center().y(), rectIn(rings, orbitHost).bottom()) << context;
            EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetSessionValue"))->property("text").toString(),
                      QStringLiteral("20%"));
        }
    }
}

TEST_F(OrbitRationSurfaces, TheCarriedBlockStyleWinsOnTheLockScreenAndInTheIsland)
{
    // The stored and the carried style are different on purpose here, so the style found in a grid
    // tells which source it used.
    ASSERT_TRUE(stores.suite->set(velmora_ration_grid_block_style::storageKey(), QStringLiteral("polished")).has_value());
    VelmoraContentState content = state(orbitSnapshot(), AgentProvider::codex);
    content.rationGridBlockStyleRawValue = QStringLiteral("dotMatrix");
    for (const Placement& placement : kPlacements) {
        load(placement, content);
        auto* ration = host(VelmoraSurfaceID::rationGrid)->findChild<CodexRationGridViewModel*>();
        ASSERT_NE(ration, nullptr);
        // A negative family marks the placements that are not home widgets. Those take the style
        // from the content state, while the home widgets read the store and ignore the carried
        // one.
        const bool carried = placement.family < 0;
        EXPECT_EQ(ration->blockStyle(),
                  carried ? VelmoraRationGridBlockStyle::dotMatrix : VelmoraRationGridBlockStyle::polished)
            << placement.name;
    }
    // A change of the stored style redraws the home widgets' grids.
    load(kPlacements[1], content);
    auto* ration = host(VelmoraSurfaceID::rationGrid)->findChild<CodexRationGridViewModel*>();
    const int before = ration->refreshCount();
    // With a capital P the text is no longer the raw value of a style, so the grid falls back to
    // matte. The view is not reloaded, which shows that the running model watches the store.
    ASSERT_TRUE(stores.suite->set(velmora_ration_grid_block_style::storageKey(), QStringLiteral("Polished")).has_value());
    settle();
    // Only growth is required, as one change of the store may lead to more than one refresh.
    EXPECT_GT(ration->refreshCount(), before);
    EXPECT_EQ(ration->blockStyle(), VelmoraRationGridBlockStyle::matte);
}

TEST_F(OrbitRationSurfaces, WithoutAllowancesTheOrbitBudgetIsUnavailable)
{
    // No allowance at all: no ring has a share, so the unavailable view stands in.
    load(kPlacements[0], state(codexSnapshot(), AgentProvider::codex));
    QQuickItem* orbitHost = host(VelmoraSurfaceID::orbitBudget);
    EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetSmallSurface")), nullptr);
    // The unavailable view takes the place of the small surface, even though the snapshot still
    // has its rate-limit windows.
    EXPECT_NE(below(orbitHost, QStringLiteral("usageUnavailableView")), nullptr);
    // A week allowance only: one ring, no session row, the whole square for the ring.
    CodexUsageSnapshot week = codexSnapshot();
    // 12.5 percent has to be shown as 13. 0.125 is exact in binary, so this is a true tie:
    // rounding half to even would give 12.
    week.allowanceWindows = {{CodexUsageHorizon::week, 0.125}};
    load(kPlacements[2], state(week, AgentProvider::codex));
    // Looked up again because the load above built a new scene, and the pointer from the first one
    // must not be used any more.
    orbitHost = host(VelmoraSurfaceID::orbitBudget);
    // The row exists in this view and is hidden. In the small placement above, the whole view was
    // missing.
    EXPECT_FALSE(below(orbitHost, QStringLiteral("orbitBudgetSession"))->isVisible());
    EXPECT_EQ(below(orbitHost, QStringLiteral("orbitBudgetPercent"))->property("text").toString(), QStringLiteral("13%"));
    view.saveScreenshot(QStringLiteral("orbit_budget_week_only_homeLarge"));
}

// ---- the quota views ----

TEST_F(OrbitRationViews, QuotaOrbitInEveryWidgetSizeAndItsFallback)
{
    ASSERT_NO_FATAL_FAILURE(loadQuotaOrbits(quotaSnapshot()));
    // Rings drawn by family, out of six quotas. The rest is counted in the footer: 6 - 1 = 5, 6 -
    // 2 = 4 and then 2 more for both larger sizes.
    const int expectedRings[] = {1, 2, 4, 4};
    const auto modelOf = [&](int family) {
        return view.find(QStringLiteral("orbit_%1").arg(family))->findChild<VelmoraQuotaViewModel*>();
    };
    view.saveScreenshot(QStringLiteral("quota_orbit_every_size"));
    for (int family = 0; family < 4; ++family) {
        QQuickItem* surface = view.find(QStringLiteral("orbit_%1").arg(family));
        VelmoraQuotaViewModel* model = modelOf(family);
        EXPECT_TRUE(model->showsOrbit());
        EXPECT_EQ(model->rings().value<CodexRingStack>().size(), expectedRings[family]) << family;
        // Only the last footer line holds the count; other lines may come before it.
        EXPECT_EQ(model->footerLines().last(), QStringLiteral("+%1 more in Velmora").arg(6 - expectedRings[family]));
        QQuickItem* rings = below(surface, QStringLiteral("quotaOrbitRings"));
        QQuickItem* footer = below(surface, QStringLiteral("quotaOrbitFooter"));
        const QRectF bounds(0, 0, surface->width(), surface->height());
        EXPECT_TRUE(bounds.contains(rectIn(rings, surface))) << family;
        EXPECT_TRUE(bounds.adjusted(0, 0, 0, 1).contains(rectIn(footer, surface))) << family;
        EXPECT_LE(rectIn(rings, surface).bottom(), rectIn(footer, surface).top() + 0.5) << family;
        // The centre shows the first quota, the credit pack at 0.6, in every size, however many
        // rings are drawn around it.
        EXPECT_EQ(below(surface, QStringLiteral("quotaOrbitPercent"))->property("text").toString(), QStringLiteral("60%"));
        EXPECT_FALSE(below(surface, QStringLiteral("quotaOrbitFallback"))->isVisible());
    }
    // Unavailable usage: the compact list with its reason, nothing of the orbit.
    CodexUsageSnapshot unavailable = quotaSnapshot();
    // The six quotas stay in the snapshot, so the switch to the list is caused by the availability
    // and not by a lack of data.
    unavailable.availability = CodexUsageAvailability::unavailable;
    unavailable.message = QStringLiteral("Sign in to Cursor to see its limits.");
    // The new snapshot goes to the models already on screen, so the surfaces have to change from
    // the orbit to the list in place, without a new scene.
    for (int family = 0; family < 4; ++family)
        modelOf(family)->setSnapshot(unavailable);
    settle();
    view.saveScreenshot(QStringLiteral("quota_orbit_unavailable"));
    for (int family = 0; family < 4; ++family) {
        QQuickItem* surface = view.find(QStringLiteral("orbit_%1").arg(family));
        QQuickItem* fallback = below(surface, QStringLiteral("quotaOrbitFallback"));
        EXPECT_TRUE(fallback->isVisible());
        // 16 points in from the edges, centred in the height.
        const QRectF list = rectIn(fallback, surface);
        EXPECT_EQ(list.left(), 16);
        EXPECT_EQ(list.right(), surface->width() - 16);
        EXPECT_GE(list.top(), 16 - 0.5) << family;
        // A list of one message is lower than the widget, so centring is checked by its middle.
        // The limit on its top above keeps a tall list from running into the margin.
        EXPECT_NEAR(list.center().y(), surface->height() / 2, 0.5);
        EXPECT_EQ(below(fallback, QStringLiteral("quotaMessage"))->property("text").toString(), *unavailable.message);
    }
}

TEST_F(OrbitRationViews, TheQuotaOrbitLabelKeepsEveryWordWholeInEveryLanguage)
{
    for (VelmoraLanguage language : velmora_language::allCases()) {
        SCOPED_TRACE(rawValue(language).toStdString());
        // Stored before the scene is built, so that the label is laid out with the translated text
        // from the start.
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), rawValue(language)).has_value());
        ASSERT_NO_FATAL_FAILURE(loadQuotaOrbits(quotaSnapshot()));
        view.saveScreenshot(QStringLiteral("quota_orbit_label_%1").arg(rawValue(language)));
        for (int family = 0; family < 4; ++family) {
            SCOPED_TRACE(family);
            QQuickItem* label = below(view.find(QStringLiteral("orbit_%1").arg(family)), QStringLiteral("quotaOrbitLabel"));
            ASSERT_NE(label, nullptr);
            const QString text = label->property("text").toString();
            // The expected text is looked up in the language just stored, so the loop needs no
            // table of translations.
            EXPECT_EQ(text, localizedText(u"Included usage"));
            // Measured in the font the label is drawn with: every word fits the label's width.
            const QFontMetricsF metrics(label->property("font").value<QFont>());
            // The words come from the helper of the quota views rather than from a split at
            // spaces, so they are pieces between which a line may break. A piece wider than the
            // label would have to be cut inside.
            for (const QString& word : velmora_quota_views::lineBreakWords(text))
                EXPECT_LE(metrics.horizontalAdvance(word), label->width()) << word.toStdString();
            EXPECT_LE(label->property("lineCount").toInt(), 2);
        }
    }
}

TEST_F(OrbitRationViews, QuotaWindowsListFullAndCompact)
{
    // Japanese is chosen because its dates contain a month sign, which the check on the reset text
    // looks for.
    ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QStringLiteral("ja")).has_value());
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews
Rectangle {
    color: VelmoraPalette.canvas
    Rectangle {
        x: 12; y: 12; width: 420; height: full.implicitHeight + 40; radius: 24; color: VelmoraPalette.panel
        VelmoraQuotaWindowsView { id: full; objectName: "full"; x: 20; y: 20; width: 380; maximumVisible: 4 }
    }
    Rectangle {
        x: 444; y: 12; width: 260; height: compact.implicitHeight + 32; radius: 18; color: VelmoraPalette.panel
        VelmoraQuotaWindowsView { id: compact; objectName: "compact"; x: 16; y: 16; width: 228; maximumVisible: 3; compact: true }
    }
}
)",
                                {}, QSize(720, 520)))
        << view.errors().join(u'\n').toStdString();
    for (const char* name : {"full", "compact"}) {
        auto* model = view.find(QLatin1String(name))->findChild<VelmoraQuotaViewModel*>();
        ASSERT_NE(model, nullptr);
        model->setClock(&clock);
        model->setTimeZone(QTimeZone::utc());
        model->setSnapshot(quotaSnapshot());
    }
    settle();
    view.saveScreenshot(QStringLiteral("quota_windows_list_ja"));
    QQuickItem* full = view.find(QStringLiteral("full"));
    QQuickItem* compact = view.find(QStringLiteral("compact"));
    // The full list shows at most four of the six quotas: pack, five, week and fast. The last one
    // must have no row at all, and the line for further quotas has to be visible instead.
    EXPECT_EQ(below(full, QStringLiteral("quotaRow_tab")), nullptr);
    QQuickItem* pack = below(full, QStringLiteral("quotaRow_pack"));
    ASSERT_NE(pack, nullptr);
    QQuickItem* resets = below(pack, QStringLiteral("quotaResets"));
    EXPECT_TRUE(resets->isVisible());
    EXPECT_TRUE(below(pack, QStringLiteral("quotaExpires"))->isVisible());
    EXPECT_TRUE(resets->property("text").toString().contains(QStringLiteral("月"))) << resets->property("text").toString().toStdString();
    EXPECT_TRUE(below(full, QStringLiteral("quotaMore"))->isVisible());
    // The compact row still contains the reset text but hides it, so the lookup succeeds and only
    // the visibility differs from the full form.
    EXPECT_FALSE(below(below(compact, QStringLiteral("quotaRow_pack")), QStringLiteral("quotaResets"))->isVisible());
    // Each row's bar is filled to its used share in the system cyan, in both forms.
    for (QQuickItem* list : {full, compact}) {
        QQuickItem* bar = below(below(list, QStringLiteral("quotaRow_pack")), QStringLiteral("quotaBar"));
        ASSERT_NE(bar, nullptr);
        QQuickItem* fill = below(bar, QStringLiteral("quotaBarFill"));
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->property("color").value<QColor>(), VelmoraSystemColor::cyan());
        // The pack's share is 0.6, so on a bar 200 points wide the fill would be 120. The narrow
        // tolerance rules out a fill rounded to whole points.
        EXPECT_NEAR(fill->width(), 0.6 * bar->width(), 1e-6);
    }
    // Rows stack without overlapping, inside the list.
    double lastBottom = -1;
    // In the order of the snapshot, which is also the order on screen. Each row must start at or
    // below the bottom of the one before; the first passes because lastBottom starts at -1.
    for (const char* id : {"pack", "five", "week", "fast"}) {
        QQuickItem* row = below(full, QStringLiteral("quotaRow_%1").arg(QLatin1String(id)));
        ASSERT_NE(row, nullptr) << id;
        const QRectF rect = rectIn(row, full);
        EXPECT_GE(rect.top(), lastBottom) << id;
        EXPECT_LE(rect.right(), full->width() + 0.5) << id;
        lastBottom = rect.bottom();
    }
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST_F(OrbitRationViews, SmallOrbitSurfaceScalesAndFallsBackToTheSymbol)
{
    // Five surfaces in one scene: the nominal 170-point square, a wide and a narrow one for
    // scaling, and two more squares for stale usage and for a week allowance without a session.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews
Rectangle {
    color: VelmoraPalette.canvas
    Row {
        x: 12; y: 12; spacing: 12
        Rectangle { width: 170; height: 170; radius: 18; color: VelmoraPalette.panel
            OrbitBudgetSmallSurface { objectName: "square"; anchors.fill: parent } }
        Rectangle { width: 340; height: 200; radius: 18; color: VelmoraPalette.panel
            OrbitBudgetSmallSurface { objectName: "wide"; anchors.fill: parent } }
        Rectangle { width: 64; height: 170; radius: 12; color: VelmoraPalette.panel
            OrbitBudgetSmallSurface { objectName: "narrow"; anchors.fill: parent } }
        Rectangle { width: 170; height: 170; radius: 18; color: VelmoraPalette.panel
            OrbitBudgetSmallSurface { objectName: "stale"; anchors.fill: parent } }
        Rectangle { width: 170; height: 170; radius: 18; color: VelmoraPalette.panel
            OrbitBudgetSmallSurface { objectName: "weekOnly"; anchors.fill: parent } }
    }
}
)",
                                {}, QSize(1000, 230)))
        << view.errors().join(u'\n').toStdString();
    CodexUsageSnapshot stale = orbitSnapshot();
    stale.windows[0].resetAtEpochSeconds = kNow - 60;
    // The window lapsed a minute ago but the snapshot is three hours old. The note has to read "3h
    // ago", so its age is counted from the generation time and not from the reset.
    stale.generatedAtEpochSeconds = kNow - 3 * 3600;
    CodexUsageSnapshot weekOnly = codexSnapshot();
    // A share above 1 has to be held at "100", and without a five-hour allowance the session row
    // must disappear.
    weekOnly.allowanceWindows = {{CodexUsageHorizon::week, 1.37}};
    const std::pair<const char*, CodexUsageSnapshot> surfaces[] = {
        {"square", orbitSnapshot()}, {"wide", orbitSnapshot()}, {"narrow", orbitSnapshot()}, {"stale", stale},
        {"weekOnly", weekOnly}};
    for (const auto& [name, snapshot] : surfaces) {
        QQuickItem* surface = view.find(QLatin1String(name));
        ASSERT_NE(surface, nullptr) << name;
        surface->setProperty("snapshot", QVariant::fromValue(snapshot));
        // Passed as a double because that is the number type of QML. Epoch seconds fit into it
        // exactly, so no precision is lost.
        surface->setProperty("nowEpochSeconds", double(kNow));
    }
    // Text that stops shrinking (six points a character): the title no longer fits the narrow one.
    auto* narrowModel = qobject_cast<VelmoraOrbitBudgetSmallSurfaceViewModel*>(
        view.find(QStringLiteral("narrow"))->property("viewModel").value<QObject*>());
    ASSERT_NE(narrowModel, nullptr);
    // The second argument is ignored, so shrinking the title never makes it narrower. At six
    // points a character, 11 characters already need 66 points, more than the whole 64-point
    // surface, and the symbol has to replace the title.
    narrowModel->setTextWidth([](const QString& text, double) { return text.size() * 6.0; });
    settle();
    view.saveScreenshot(QStringLiteral("orbit_budget_small_surface"));

    QQuickItem* wide = view.find(QStringLiteral("wide"));
    // 340 × 200: scale 200 / 170, the rings 116 points of that scale, centred in the width.
    const QRectF rings = rectIn(below(wide, QStringLiteral("orbitSmallRings")), wide);
    // The scale follows the tighter side: 200 / 170 is about 1.18 while 340 / 170 is 2. The rings
    // are therefore about 136.5 points wide, and their centre lies at 340 / 2 = 170.
    EXPECT_NEAR(rings.width(), 116 * 200.0 / 170, 0.01);
    EXPECT_NEAR(rings.center().x(), 170, 0.01);
    // The session row sits 17 scaled points above the lower edge: 17 * 200 / 170 = 20, so its
    // middle is expected at 180.
    EXPECT_NEAR(rectIn(below(wide, QStringLiteral("orbitSmallSession")), wide).center().y(), 200 - 17 * 200.0 / 170, 1);
    EXPECT_TRUE(below(wide, QStringLiteral("orbitSmallTitle"))->isVisible());
    EXPECT_FALSE(below(wide, QStringLiteral("orbitSmallSymbol"))->isVisible());

    QQuickItem* narrow = view.find(QStringLiteral("narrow"));
    // Symbol and title exclude each other. The wide surface has the title and no symbol, the
    // narrow one the reverse.
    EXPECT_TRUE(below(narrow, QStringLiteral("orbitSmallSymbol"))->isVisible());
    EXPECT_FALSE(below(narrow, QStringLiteral("orbitSmallTitle"))->isVisible());

    QQuickItem* staleSurface = view.find(QStringLiteral("stale"));
    QQuickItem* lastKnown = below(staleSurface, QStringLiteral("Usage.LastKnown"));
    ASSERT_NE(lastKnown, nullptr);
    EXPECT_EQ(lastKnown->property("text").toString(), QStringLiteral("Last known · 3h ago"));

    QQuickItem* week = view.find(QStringLiteral("weekOnly"));
    EXPECT_EQ(below(week, QStringLiteral("orbitSmallPercent"))->property("text").toString(), QStringLiteral("100"));
    EXPECT_FALSE(below(week, QStringLiteral("orbitSmallSession"))->isVisible());
    // Without the session row the rings may grow from 116 to 124 points. The surface is 170 points
    // square, so the scale is 1 and the number can be compared directly.
    EXPECT_NEAR(below(week, QStringLiteral("orbitSmallRings"))->width(), 124, 0.01);
}


TEST_F(OrbitRationViews, AChangeOfTheWidgetColoursRedrawsTheRings)
{
    // The model is used without any QML, so its size has to be given by hand; in a scene the view
    // would supply it.
    CodexOrbitBudgetViewModel orbit;
    orbit.setWidth(160);
    orbit.setHeight(160);
    orbit.setSnapshot(orbitSnapshot());
    // Refreshes arrive through the event loop and not inside the setters. Waiting for more than
    // one makes sure that the values read below do not come from the first.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return orbit.refreshCount() > 1; }));
    EXPECT_EQ(orbit.view().value(QStringLiteral("captionColor")).value<QColor>(), VelmoraPalette::accent());
    const CodexRingStack before = orbit.rings().value<CodexRingStack>();
    // Two allowances give two rings, the week at index 0 and the session at index 1. The checks
    // after the colour change use these positions.
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before[0].arcColors.size(), 4);

    const VelmoraWidgetColorPreferences ocean = VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::ocean);
    // Written to the store only. The model is not told, so it has to notice the change itself.
    ASSERT_TRUE(stores.suite->set(VelmoraWidgetColorPreferences::storageKey(), ocean.storedValue()).has_value());
    // Waits for the new colour instead of a refresh count, because a refresh for another reason
    // could end the wait while the old colours are still in place.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        return orbit.view().value(QStringLiteral("captionColor")).value<QColor>() == ocean.usageDisplayColor();
    }));
    const CodexRingStack after = orbit.rings().value<CodexRingStack>();
    // The ocean scheme gives the weekly ring three arc colours with the usage colour in the
    // middle, where the default scheme gives four. The ring must be rebuilt from the new scheme,
    // not merely tinted.
    EXPECT_EQ(after[0].arcColors.size(), 3);
    EXPECT_EQ(after[0].arcColors[1], ocean.usageDisplayColor());
    // The session ring keeps its red under every scheme.
    EXPECT_EQ(after[1].arcColors, before[1].arcColors);
}

} // namespace
} // namespace velmora
