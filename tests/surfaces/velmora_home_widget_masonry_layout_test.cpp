// The gallery's masonry layout: the plan from a width and the tiles' heights, and the Qt Quick item
// that lays its children out by it.

#include "VelmoraRelay/surfaces/velmora_home_widget_masonry_layout.h"

#include "support/qml_offscreen.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;
using Plan = VelmoraMasonryLayoutPlan<int>;
namespace masonry = velmora_home_widget_masonry_layout;

namespace {

// Stands in for the children of a layout: it answers with fixed heights and records what the
// planner asked, in order.
struct Heights {
    QList<double> heights;
    // Each measurement asked for: (index, width).
    QList<std::pair<int, double>> asked;

    // The returned function holds a pointer to this object, so the object must stay alive and in
    // place while the planner uses it.
    masonry::Measure measure()
    {
        return [this](int index, double width) {
            asked.push_back({index, width});
            return heights.at(index);
        };
    }
};

} // namespace

TEST(HomeWidgetMasonryLayout, PlansByWidthSpacingAndChildCount)
{
    // Two columns need each of them to reach `minimum`: at 574 a column is (574 - 14) / 2 = 280,
    // just enough, while 573 gives 279.5 and falls back to one. The width alone is not enough, as
    // the case with three children shows.
    struct Case {
        const char* name;
        QList<double> heights;
        double width;
        double spacing;
        double minimum;
        // Placements are compared as a list, so their order counts. With two columns it is 0, 3,
        // 1, 2: the hero across the full width, child 3 on the left, then children 1 and 2 stacked
        // on the right.
        Plan expected;
    };
    // In the first case the left column ends at 100 + 14 + 200 = 314 and the right one at 114 + 50
    // + 14 + 60 = 238; the plan takes the lower end, 314. In one column the same tiles need 100 +
    // 50 + 60 + 200 and three gaps of 14, which is 452.
    const Case cases[] = {
        {"two columns from 574 with spacing 14 and columns of 280",
         {100, 50, 60, 200},
         574,
         14,
         280,
         {Plan::Mode::twoColumns,
          QSizeF(574, 314),
          {{0, QRectF(0, 0, 574, 100)},
           {3, QRectF(0, 114, 280, 200)},
           {1, QRectF(294, 114, 280, 50)},
           {2, QRectF(294, 178, 280, 60)}}}},
        {"one column at 573",
         {100, 50, 60, 200},
         573,
         14,
         280,
         {Plan::Mode::singleColumn,
          QSizeF(573, 452),
          {{0, QRectF(0, 0, 573, 100)},
           {1, QRectF(0, 114, 573, 50)},
           {2, QRectF(0, 178, 573, 60)},
           {3, QRectF(0, 252, 573, 200)}}}},
        {"the right column ends lower",
         {10, 300, 300, 20},
         600,
         10,
         100,
         {Plan::Mode::twoColumns,
          QSizeF(600, 630),
          {{0, QRectF(0, 0, 600, 10)},
           {3, QRectF(0, 20, 295, 20)},
           {1, QRectF(305, 20, 295, 300)},
           {2, QRectF(305, 330, 295, 300)}}}},
        {"three children never take two columns",
         {10, 20, 30},
         2000,
         14,
         280,
         {Plan::Mode::singleColumn,
          QSizeF(2000, 88),
          {{0, QRectF(0, 0, 2000, 10)}, {1, QRectF(0, 24, 2000, 20)}, {2, QRectF(0, 58, 2000, 30)}}}},
        {"no children", {}, 300, 14, 280, {Plan::Mode::singleColumn, QSizeF(300, 0), {}}},
        {"negative width and spacing count as zero",
         {10, 20},
         -50,
         -4,
         280,
         {Plan::Mode::singleColumn, QSizeF(0, 30), {{0, QRectF(0, 0, 0, 10)}, {1, QRectF(0, 10, 0, 20)}}}},
        {"a negative height takes no room",
         {-30, 20},
         300,
         14,
         280,
         {Plan::Mode::singleColumn, QSizeF(300, 34), {{0, QRectF(0, 0, 300, 0)}, {1, QRectF(0, 14, 300, 20)}}}},
        {"a zero minimum with no width still takes two columns of zero",
         {5, 5, 5, 5},
         0,
         0,
         0,
         {Plan::Mode::twoColumns,
          QSizeF(0, 15),
          {{0, QRectF(0, 0, 0, 5)}, {3, QRectF(0, 5, 0, 5)}, {1, QRectF(0, 5, 0, 5)}, {2, QRectF(0, 10, 0, 5)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, so that the count of measurements starts from zero.
        Heights heights{c.heights, {}};
        const Plan plan = masonry::plan(int(c.heights.size()), heights.measure(), c.width, c.spacing, c.minimum);
        EXPECT_EQ(plan.mode, c.expected.mode);
        EXPECT_EQ(plan.size, c.expected.size);
        EXPECT_EQ(plan.placements, c.expected.placements);
        // Every child is asked once.
        EXPECT_EQ(heights.asked.size(), c.heights.size());
    }
}

TEST(HomeWidgetMasonryLayout, MeasuresTheHeroAtTheFullWidthAndTheOthersAtTheColumnWidth)
{
    Heights heights{{100, 50, 60, 200}, {}};
    masonry::plan(4, heights.measure(), 600, 14, 280);
    // The hero gets all 600, the others (600 - 14) / 2 = 293. A tile must be measured at the width
    // it will have, since its height may depend on it.
    const QList<std::pair<int, double>> expected{{0, 600}, {3, 293}, {1, 293}, {2, 293}};
    EXPECT_EQ(heights.asked, expected);
}

namespace {

// The children's order sets their indices 0 to 3, with the same heights as the plan's first case.
// They give only an implicit height, so their frames come from the layout. The alias on the root
// lets a test reach the layout without a window.
constexpr char kLayout[] = R"(
import QtQuick
import Velmora.Surfaces

Item {
    property alias layout: layout
    VelmoraHomeWidgetMasonryLayout {
        id: layout
        objectName: "layout"
        width: 600
        spacing: 14
        minimumColumnWidth: 280
        Rectangle { objectName: "hero"; implicitHeight: 100; color: "red" }
        Rectangle { objectName: "medium"; implicitHeight: 50; color: "green" }
        Rectangle { objectName: "pair"; implicitHeight: 60; color: "blue" }
        Rectangle { objectName: "large"; implicitHeight: 200; color: "yellow" }
    }
}
)";

// The position is relative to the item's parent, so frames can be compared with the plan only for
// direct children of the laid-out area.
QRectF frameOf(const QQuickItem* item) { return QRectF(item->x(), item->y(), item->width(), item->height()); }

} // namespace

TEST(HomeWidgetMasonryLayout, TheItemPlacesItsChildrenByThePlanAndFollowsItsWidth)
{
    velmora::testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kLayout, {}, QSize(700, 600))) << view.errors().join('\n').toStdString();
    // Rendering a frame polishes the items first, so frames are read only after a grab, here and
    // after each change below.
    view.grab();
    QQuickItem* layout = view.find(QStringLiteral("layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->property("mode").toString(), QStringLiteral("twoColumns"));
    EXPECT_EQ(frameOf(view.find(QStringLiteral("hero"))), QRectF(0, 0, 600, 100));
    EXPECT_EQ(frameOf(view.find(QStringLiteral("large"))), QRectF(0, 114, 293, 200));
    // The right column starts after the left one and the gap, at 293 + 14 = 307; the next tile in
    // it starts at 114 + 50 + 14 = 178.
    EXPECT_EQ(frameOf(view.find(QStringLiteral("medium"))), QRectF(307, 114, 293, 50));
    EXPECT_EQ(frameOf(view.find(QStringLiteral("pair"))), QRectF(307, 178, 293, 60));
    EXPECT_EQ(layout->implicitHeight(), 314);

    // Narrower than two columns of 280: one column in the children's order.
    layout->setWidth(573);
    view.grab();
    EXPECT_EQ(layout->property("mode").toString(), QStringLiteral("singleColumn"));
    EXPECT_EQ(frameOf(view.find(QStringLiteral("medium"))), QRectF(0, 114, 573, 50));
    // The last child now comes after all the others: 178 + 60 + 14 = 252.
    EXPECT_EQ(frameOf(view.find(QStringLiteral("large"))), QRectF(0, 252, 573, 200));
    EXPECT_EQ(layout->implicitHeight(), 452);

    // A child that grows moves the ones below it.
    view.find(QStringLiteral("medium"))->setImplicitHeight(80);
    view.grab();
    // The 30 points the medium tile gained move this one from 178 to 208, and the total from 452
    // to 482.
    EXPECT_EQ(frameOf(view.find(QStringLiteral("pair"))), QRectF(0, 208, 573, 60));
    EXPECT_EQ(layout->implicitHeight(), 482);
}

TEST(HomeWidgetMasonryLayout, TheItemKnowsItsHeightAsSoonAsItIsMade)
{
    // A list view reads a new row's height right after making it, before any polish: a gallery
    // that reported 0 then would make the list create far more rows than it shows.
    QQmlEngine engine;
    // A bare engine has no import path from the offscreen view, so the module's place in the
    // resources is added before the source is compiled.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kLayout, QUrl(QStringLiteral("file:///masonry.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // The item belongs to `root`, so the pointer is good only while that is alive.
    auto* layout = root->property("layout").value<QQuickItem*>();
    ASSERT_NE(layout, nullptr);
    // 100 + 14 + 200, from the width of 600 in the source: no window exists here, so no frame
    // could have been rendered to bring the height up to date.
    EXPECT_EQ(layout->implicitHeight(), 314);
}
