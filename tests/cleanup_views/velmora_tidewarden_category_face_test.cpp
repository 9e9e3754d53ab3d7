// A worktree row's category button draws its marker as one painted item: it looks as the circle
// and symbol items it stands for (a 16-point circle centred in the 28-point button, the symbol at
// twice its size centred on the circle), for every category, on whole pixels and off them.

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_category_face.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace category_face_test {

// `MARKER` stands for the marker under test; it sits off whole pixels through an item above it,
// as a row does in a scrolled list, straight in the window or in a card's chrome (whose content is
// drawn a hair below full opacity on the software scene graph).
constexpr char kSceneQml[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Board
import Velmora.Cleanup

Rectangle {
    id: scene
    required property real at
    required property color circleColor
    required property string symbol
    required property color symbolColor
    required property real symbolSize
    color: VelmoraPalette.canvas
    CHROME {
        x: 2
        y: 2
        width: 44
        height: 44
        shape: VelmoraGeometry.roundedRectangle(6)
        isPrimary: true
        Item {
            x: scene.at
            y: scene.at / 2
            width: 40
            height: 40
            MARKER
        }
    }
}
)";

// The items the face stands for.
constexpr char kItems[] = R"(Item {
            x: 2.5
            y: 4
            width: 28
            height: 28
            Item {
                anchors.centerIn: parent
                width: 16
                height: 16
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: scene.circleColor
                }
                VelmoraBoardSymbol {
                    anchors.centerIn: parent
                    name: scene.symbol
                    color: scene.symbolColor
                    size: scene.symbolSize
                }
            }
        })";

constexpr char kFace[] = R"(VelmoraTidewardenCategoryFace {
            objectName: "face"
            x: 2.5
            y: 4
            circleColor: scene.circleColor
            symbol: scene.symbol
            symbolColor: scene.symbolColor
            symbolSize: scene.symbolSize
        })";

QByteArray sceneQml(bool face, bool inChrome)
{
    QByteArray qml(kSceneQml);
    qml.replace("MARKER", face ? kFace : kItems);
    qml.replace("CHROME {", inChrome ? "VelmoraContainerChrome {" : "Item {\n        property var shape\n        property bool isPrimary");
    return qml;
}

QImage draw(bool face, const velmora_worktree_category::Marker& marker, double at, bool inChrome = true)
{
    const QByteArray qml = sceneQml(face, inChrome);
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    if (!view.loadSource(qml,
                         {{QStringLiteral("at"), at},
                          {QStringLiteral("circleColor"), marker.circleColor},
                          {QStringLiteral("symbol"), marker.symbol},
                          {QStringLiteral("symbolColor"), marker.symbolColor},
                          {QStringLiteral("symbolSize"), marker.symbolSize}},
                         QSize(48, 48))) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    if (face) {
        QQuickItem* item = view.find(QStringLiteral("face"));
        EXPECT_NE(item, nullptr);
        if (item) {
            EXPECT_EQ(QSizeF(item->width(), item->height()), QSizeF(28, 28)) << "the button's size";
        }
    }
    return view.grab().convertToFormat(QImage::Format_ARGB32);
}

TEST(TidewardenCategoryFace, DrawsEachCategorysMarkerAsTheCircleAndSymbolItemsDo)
{
    const VelmoraWorktreeCategory categories[] = {VelmoraWorktreeCategory::uncategorized,
                                                  VelmoraWorktreeCategory::stillWorking,
                                                  VelmoraWorktreeCategory::readyToCommit};
    for (const VelmoraWorktreeCategory category : categories) {
        const velmora_worktree_category::Marker marker = velmora_worktree_category::marker(category);
        for (const bool inChrome : {false, true}) {
            for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0 / 3, 7.6}) {
                const QImage items = draw(false, marker, at, inChrome);
                const QImage face = draw(true, marker, at, inChrome);
                ASSERT_FALSE(items.isNull());
                ASSERT_EQ(items.size(), face.size());
                int differing = 0;
                for (int y = 0; y < items.height(); ++y)
                    for (int x = 0; x < items.width(); ++x)
                        differing += items.pixel(x, y) != face.pixel(x, y);
                EXPECT_EQ(differing, 0) << marker.symbol.toStdString() << " at " << at << (inChrome ? " in a chrome" : "");
            }
        }
        // The marker is drawn at all: the scene is not only its background.
        const QImage none = draw(false, velmora_worktree_category::Marker{QString(), 16, false, QColor(), QColor(Qt::transparent)}, 0.5);
        EXPECT_NE(draw(false, marker, 0.5), none) << marker.symbol.toStdString();
    }
}

// A marker whose symbol has no icon draws only its circle, and one without a circle only its
// symbol; a change of category redraws the face.
TEST(TidewardenCategoryFace, DrawsOnlyThePartsItHasAndFollowsAChange)
{
    velmora_worktree_category::Marker noIcon = velmora_worktree_category::marker(VelmoraWorktreeCategory::stillWorking);
    noIcon.symbol = QStringLiteral("no.such.symbol");
    velmora_worktree_category::Marker noCircle = velmora_worktree_category::marker(VelmoraWorktreeCategory::readyToCommit);
    noCircle.circleColor = QColor(Qt::transparent);
    for (const auto& marker : {noIcon, noCircle}) {
        const QImage items = draw(false, marker, 0.5);
        const QImage face = draw(true, marker, 0.5);
        EXPECT_EQ(items, face) << marker.symbol.toStdString();
    }

    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    const QByteArray qml = sceneQml(true, true);
    const auto still = velmora_worktree_category::marker(VelmoraWorktreeCategory::stillWorking);
    ASSERT_TRUE(view.loadSource(qml,
                                {{QStringLiteral("at"), 0.5},
                                 {QStringLiteral("circleColor"), still.circleColor},
                                 {QStringLiteral("symbol"), still.symbol},
                                 {QStringLiteral("symbolColor"), still.symbolColor},
                                 {QStringLiteral("symbolSize"), still.symbolSize}},
                                QSize(48, 48)))
        << view.errors().join(u'\n').toStdString();
    const QImage before = view.grab().convertToFormat(QImage::Format_ARGB32);
    const auto ready = velmora_worktree_category::marker(VelmoraWorktreeCategory::readyToCommit);
    QObject* root = view.root();
    ASSERT_NE(root, nullptr);
    root->setProperty("circleColor", ready.circleColor);
    root->setProperty("symbol", ready.symbol);
    root->setProperty("symbolSize", ready.symbolSize);
    const QImage after = view.grab().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(before, after);
    EXPECT_EQ(after, draw(false, ready, 0.5));
}

} // namespace category_face_test
