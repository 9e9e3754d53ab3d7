/*
 * Checks how two inherited values, widget margins and a header point size, pass from the item that
 * sets them to the items below it. The fixture loads one QML tree with setters at several depths.
 * Tests then change, reset or reparent through C++ and compare two views of the outcome: a direct
 * lookup with valueFor, and the properties that QML bindings computed. No events are processed
 * between a change and its check, so the bindings have to be up to date when the changing call
 * returns.
 */
#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/view_kit/velmora_environment.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

// The C++ lookup, made afresh on each call. It can be right while a QML binding is stale, which is
// why tests also read properties such as marginTop.
EdgeInsets marginsOf(QQuickItem* item) { return VelmoraEnvironment::valueFor<VelmoraWidgetMarginsKey>(item); }
// An empty result means no header size, whether nothing set one or the nearest setter chose null.
std::optional<double> headerOf(QQuickItem* item)
{
    return VelmoraEnvironment::valueFor<VelmoraWidgetHeaderPointSizeKey>(item);
}

// Items that read both values through bindings, so that the tests see what QML sees.
constexpr char kEnvironmentTree[] = R"(
import QtQuick
import Velmora.ViewKit

Rectangle {
    id: root
    color: "#141a2e"

    component Reader: Rectangle {
        property var margins: VelmoraEnvironment.widgetMargins
        readonly property real marginTop: VelmoraEnvironment.widgetMargins.top
        readonly property real marginLeading: VelmoraEnvironment.widgetMargins.leading
        readonly property var header: VelmoraEnvironment.widgetHeaderPointSize
        readonly property bool hasHeader: VelmoraEnvironment.widgetHeaderPointSize !== undefined
        color: "#26304f"
        radius: 10
        width: 170
        height: 110
        // What a widget-style surface does with the two values.
        Rectangle {
            x: parent.marginLeading
            y: parent.marginTop
            width: parent.width - VelmoraEnvironment.widgetMargins.leading - VelmoraEnvironment.widgetMargins.trailing
            height: parent.height - VelmoraEnvironment.widgetMargins.top - VelmoraEnvironment.widgetMargins.bottom
            color: "transparent"
            border.color: "#5f7bd6"
            Text {
                text: parent.parent.objectName
                color: "white"
                font.pointSize: {
                    const size = VelmoraEnvironment.widgetHeaderPointSize
                    return size === undefined ? 9 : size
                }
            }
        }
    }

    Reader { objectName: "plain"; x: 10; y: 10 }

    Item {
        objectName: "outer"
        x: 190; y: 10; width: 360; height: 250
        VelmoraEnvironment.widgetMargins: VelmoraGeometry.edgeInsets(4, 8, 12, 24)
        VelmoraEnvironment.widgetHeaderPointSize: 15

        Item {
            objectName: "middle"
            width: 360; height: 120
            Reader { objectName: "inner" }
        }
        Item {
            objectName: "nearer"
            y: 130; width: 360; height: 120
            VelmoraEnvironment.widgetMargins: VelmoraGeometry.uniformEdgeInsets(30)
            VelmoraEnvironment.widgetHeaderPointSize: null
            Reader { objectName: "nearerChild" }
            Reader {
                objectName: "resetChild"
                x: 180
                VelmoraEnvironment.widgetHeaderPointSize: 11
                function inheritHeader() { VelmoraEnvironment.widgetHeaderPointSize = undefined }
                function noHeader() { VelmoraEnvironment.widgetHeaderPointSize = null }
            }
        }
    }
}
)";

// Loads a fresh tree for each test, so values set and items moved in one test do not leak into the
// next.
class WidgetEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The outer item ends at x 190 + 360 = 550 and y 10 + 250 = 260, so 560 by 270 leaves a
        // border of 10. A failed assertion here keeps the test body from running and prints the
        // QML errors.
        ASSERT_TRUE(view.loadSource(kEnvironmentTree, {}, QSize(560, 270))) << view.errors().join(u'\n').toStdString();
        // Every name that the tests pass to item() has to be listed here, as a name left out is
        // never looked up in the tree.
        for (const char* name : {"plain", "outer", "middle", "inner", "nearer", "nearerChild", "resetChild"}) {
            items[name] = view.find(QString::fromLatin1(name));
            ASSERT_TRUE(items[name]) << name;
        }
    }

    // Gives null for a name that SetUp did not store.
    QQuickItem* item(const char* name) { return items.value(name); }

    QmlOffscreen view;
    // Plain pointers to items of the loaded tree. They stay valid when a test gives an item
    // another parent, so names need no second search.
    QHash<QByteArray, QQuickItem*> items;
};

} // namespace

TEST(EdgeInsetsTest, MarginsFollowTheLayoutDirection)
{
    // The order is top, leading, bottom, trailing, while QMarginsF takes left, top, right, bottom.
    // Left to right, leading 2 becomes left and trailing 4 becomes right.
    const EdgeInsets insets(1, 2, 3, 4);
    EXPECT_EQ(insets.margins(), QMarginsF(2, 1, 4, 3));
    // Right to left swaps only the horizontal pair: left is now trailing 4 and right is leading 2.
    // Top 1 and bottom 3 stay.
    EXPECT_EQ(insets.margins(Qt::RightToLeft), QMarginsF(4, 1, 2, 3));
    EXPECT_EQ(EdgeInsets::uniform(16), EdgeInsets(16, 16, 16, 16));
}

TEST(VelmoraEnvironmentKeysTest, Defaults)
{
    EXPECT_EQ(VelmoraWidgetMarginsKey::defaultValue(), EdgeInsets::uniform(16));
    EXPECT_EQ(VelmoraWidgetHeaderPointSizeKey::defaultValue(), std::nullopt);
    // An object that nothing above sets a value for reads the defaults.
    QObject lone;
    // A plain QObject with no parent will do, so the lookup does not depend on being given an
    // item.
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraWidgetMarginsKey>(&lone), EdgeInsets::uniform(16));
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraWidgetHeaderPointSizeKey>(&lone), std::nullopt);
    EXPECT_FALSE(VelmoraEnvironment::valueFor<VelmoraReduceMotionKey>(&lone));
}

TEST_F(WidgetEnvironment, DefaultsWithoutAnAncestor)
{
    QQuickItem* plain = item("plain");
    EXPECT_EQ(marginsOf(plain), EdgeInsets::uniform(16));
    EXPECT_EQ(headerOf(plain), std::nullopt);
    EXPECT_EQ(plain->property("marginTop").toDouble(), 16);
    EXPECT_FALSE(plain->property("hasHeader").toBool());
    EXPECT_EQ(plain->property("margins").value<EdgeInsets>(), EdgeInsets::uniform(16));
}

TEST_F(WidgetEnvironment, DescendantsReadTheNearestValue)
{
    const EdgeInsets outer(4, 8, 12, 24);
    for (const char* name : {"outer", "middle", "inner"}) {
        // Three cases with one answer: the setter itself, a child that sets nothing, and a reader
        // two levels down.
        EXPECT_EQ(marginsOf(item(name)), outer) << name;
        EXPECT_EQ(headerOf(item(name)), 15.0) << name;
    }
    EXPECT_EQ(item("inner")->property("marginTop").toDouble(), 4);
    EXPECT_EQ(item("inner")->property("marginLeading").toDouble(), 8);
    EXPECT_EQ(item("inner")->property("header").toDouble(), 15);

    // A nearer ancestor takes over, for a header size of none too.
    EXPECT_EQ(marginsOf(item("nearerChild")), EdgeInsets::uniform(30));
    // The null on "nearer" is a value in its own right. Were it taken as unset, the lookup would
    // go on to "outer" and give 15.
    EXPECT_EQ(headerOf(item("nearerChild")), std::nullopt);
    EXPECT_FALSE(item("nearerChild")->property("hasHeader").toBool());
    EXPECT_EQ(item("nearerChild")->property("marginTop").toDouble(), 30);
    // An item's own value counts for itself.
    EXPECT_EQ(headerOf(item("resetChild")), 11.0);
    // The two values are looked up separately: this item sets a header size of its own, yet still
    // takes its margins from "nearer".
    EXPECT_EQ(marginsOf(item("resetChild")), EdgeInsets::uniform(30));
}

TEST_F(WidgetEnvironment, ReadersFollowChanges)
{
    QQuickItem* inner = item("inner");
    VelmoraEnvironment* outer = VelmoraEnvironment::of(item("outer"));
    outer->setWidgetMargins(EdgeInsets(1, 2, 3, 4));
    EXPECT_EQ(inner->property("marginTop").toDouble(), 1);
    EXPECT_EQ(inner->property("marginLeading").toDouble(), 2);
    // Changes above a nearer value do not reach below it.
    EXPECT_EQ(item("nearerChild")->property("marginTop").toDouble(), 30);

    // An ancestor in between that starts setting a value takes over from the outer one.
    VelmoraEnvironment::of(item("middle"))->setValue<VelmoraWidgetMarginsKey>(EdgeInsets::uniform(5));
    EXPECT_EQ(inner->property("marginTop").toDouble(), 5);
    VelmoraEnvironment::of(item("middle"))->resetWidgetMargins();
    // The reset uncovers what "outer" holds now, top 1 from the call above, and not the 4 it was
    // loaded with.
    EXPECT_EQ(inner->property("marginTop").toDouble(), 1);

    // Undoing the nearer header value lets the outer one through again.
    VelmoraEnvironment::of(item("nearer"))->resetWidgetHeaderPointSize();
    EXPECT_EQ(item("nearerChild")->property("header").toDouble(), 15);
    EXPECT_TRUE(item("nearerChild")->property("hasHeader").toBool());
    // Its own 11 still hides the 15 that now comes through "nearer".
    EXPECT_EQ(item("resetChild")->property("header").toDouble(), 11);

    // From QML: null sets none for the subtree, undefined goes back to the inherited value.
    QMetaObject::invokeMethod(item("resetChild"), "noHeader");
    // The 15 from "outer" is in reach since the reset above, so an empty result shows that null
    // stopped the lookup at the item itself.
    EXPECT_EQ(headerOf(item("resetChild")), std::nullopt);
    EXPECT_FALSE(item("resetChild")->property("hasHeader").toBool());
    QMetaObject::invokeMethod(item("resetChild"), "inheritHeader");
    // Depends on the earlier reset of "nearer"; with its null still in place, the inherited header
    // size would be none.
    EXPECT_EQ(headerOf(item("resetChild")), 15.0);
    EXPECT_EQ(item("resetChild")->property("header").toDouble(), 15);
}

TEST_F(WidgetEnvironment, MovingAnItemChangesWhereItsValuesComeFrom)
{
    QQuickItem* inner = item("inner");
    inner->setParentItem(item("nearer"));
    // Both values switch with the one move: margins from 4 to 30, and the header size from 15 to
    // none.
    EXPECT_EQ(inner->property("marginTop").toDouble(), 30);
    EXPECT_FALSE(inner->property("hasHeader").toBool());
    inner->setParentItem(view.root());
    // The root sets no margins, so the default of 16 applies.
    EXPECT_EQ(inner->property("marginTop").toDouble(), 16);
    // Moving an ancestor without values of its own counts too.
    inner->setParentItem(item("middle"));
    EXPECT_EQ(inner->property("marginTop").toDouble(), 4);
    item("middle")->setParentItem(item("nearer"));
    // The direct parent of "inner" is still "middle"; only the link above that changed, from
    // "outer" with 4 to "nearer" with 30.
    EXPECT_EQ(inner->property("marginTop").toDouble(), 30);
}

TEST_F(WidgetEnvironment, TheWindowPassesItsValuesDown)
{
    VelmoraEnvironment::of(view.window())->setWidgetMargins(EdgeInsets::uniform(2));
    // With no item above "plain" setting margins, the window's 2 replaces the default 16.
    EXPECT_EQ(item("plain")->property("marginTop").toDouble(), 2);
    // The window is the farthest source, so "outer" still wins with 4.
    EXPECT_EQ(item("inner")->property("marginTop").toDouble(), 4);
}

TEST_F(WidgetEnvironment, Screenshot)
{
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("velmora_widget_environment")).isEmpty());
    // The inset frames of the readers sit where their margins put them.
    QQuickItem* inner = item("inner");
    // The frame is the only direct child of a reader, as the text sits inside the frame. Calling
    // value(0) gives null on an empty list, which the next assertion catches before the pointer is
    // used.
    QQuickItem* frame = inner->childItems().value(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->position(), QPointF(8, 4));
    // Leading 8 and trailing 24 leave a width of 138; top 4 and bottom 12 leave a height of 94.
    EXPECT_EQ(frame->size(), QSizeF(170 - 8 - 24, 110 - 4 - 12));
}
