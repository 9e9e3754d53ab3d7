// The top row of a lane's header drawn by its face looks as the row of plain items (symbol image,
// title, count on a capsule) drew it: both are drawn in the same window on the software scene graph
// and compared pixel by pixel, for every lane, counts of several widths and places off whole pixels.

#include "VelmoraRelay/board_views/velmora_board_lane_header_face.h"
#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

// The row is 252 by 22 at 10, 12, so even the largest offset used here, 1.5, ends it at 263.5 by
// 35.5, inside the window. Both rows open at this one size, as the images must be equally large to
// be compared pixel by pixel.
constexpr QSize kRowWindow(300, 60);

// The row as the lane column composed it of plain items.
constexpr char kPlainLaneRow[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property VelmoraBoardPageModel page
    required property var lane
    required property string countText
    required property real at
    color: page.laneBackground

    Item {
        x: 10 + window.at
        y: 12 + window.at
        width: 252
        height: 22
        VelmoraBoardSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: window.lane.symbol
            color: window.lane.color
            size: 14
        }
        Text {
            x: 22
            anchors.verticalCenter: parent.verticalCenter
            text: window.lane.title
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            color: window.page.primaryTextColor
        }
        Rectangle {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: count.width + 16
            height: count.height + 6
            radius: height / 2
            color: window.lane.countBackground
            Text {
                id: count
                anchors.centerIn: parent
                text: window.countText
                font.family: Qt.application.font.family
                font.pixelSize: 12
                font.bold: true
                color: window.page.primaryTextColor
            }
        }
    }
}
)";

// The row as the lane column shows it now.
constexpr char kFaceLaneRow[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property VelmoraBoardPageModel page
    required property var lane
    required property string countText
    required property real at
    color: page.laneBackground

    // Off whole pixels through an item above it, as a lane is in a scrolled list.
    Item {
        x: window.at
        y: window.at
        width: 280
        height: 50

    VelmoraBoardLaneHeaderFace {
        objectName: "face"
        x: 10
        y: 12
        width: 252
        height: implicitHeight
        symbol: window.lane.symbol
        symbolColor: window.lane.color
        title: window.lane.title
        countText: window.countText
        countBackground: window.lane.countBackground
        textColor: window.page.primaryTextColor
    }
    }
}
)";

// One page model serves each view a test opens. A view gets plain pointers to the page and to one
// of its lanes, so it has to go first; the views here are locals of a test or of draw and do.
class BoardLaneHeaderFace : public ::testing::Test {
protected:
    // The store's path lies in the temporary folder, so the folder is checked before the store is
    // made. The page gets empty actions, as these tests press no buttons.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, VelmoraBoardPageModel::Actions{});
    }

    // Opens a new window for each picture, so nothing drawn earlier can leak into it. A failed
    // load is recorded without stopping, since a function that returns a value cannot use ASSERT,
    // and the null image tells the caller.
    QImage draw(const char* qml, VelmoraBoardLane lane, const QString& count, double at, const QString& name)
    {
        QmlOffscreen view;
        // Done before the load, so that the row's symbol finds its image source when it is first
        // created.
        velmora_symbol_image::install(view.engine());
        // All four properties are declared required in the QML, so each needs an initial value
        // here or the component is not created. The lane goes in as a QObject pointer, through
        // which QML reads its title, symbol and colours.
        if (!view.loadSource(qml,
                             {{QStringLiteral("page"), QVariant::fromValue(page.get())},
                              {QStringLiteral("lane"), QVariant::fromValue<QObject*>(&page->lane(lane))},
                              {QStringLiteral("countText"), count},
                              {QStringLiteral("at"), at}},
                             kRowWindow)) {
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
            return {};
        }
        view.saveScreenshot(name);
        return view.grab();
    }

    // Members are destroyed from the bottom up: the page before the scheduler, clock and store it
    // was given, the scheduler before its clock, and the folder last.
    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
};

TEST_F(BoardLaneHeaderFace, LooksAsTheRowOfPlainItems)
{
    const VelmoraBoardLane lanes[] = {VelmoraBoardLane::needsAttention, VelmoraBoardLane::working,
                                      VelmoraBoardLane::completedUnread, VelmoraBoardLane::openQuiet,
                                      VelmoraBoardLane::done};
    // Counts of one to four digits give capsules of different widths, and each comes with its own
    // offset, 0 being the place on whole pixels. Five lanes by five cases make 25 pairs of
    // pictures.
    const struct {
        const char* count;
        double at;
    } cases[] = {{"0", 0}, {"7", 0.5}, {"42", 0.25}, {"1234", 0.75}, {"118", 0.4}};
    for (std::size_t i = 0; i < std::size(lanes); ++i) {
        for (const auto& c : cases) {
            // Lane 1 with count 42 at 0.25 gives lane_header_1_42_0.25, to which the two drawings
            // add _plain and _face.
            const QString name = u"lane_header_%1_%2_%3"_qs.arg(i).arg(QLatin1String(c.count)).arg(c.at);
            SCOPED_TRACE(name.toStdString());
            const QImage plain = draw(kPlainLaneRow, lanes[i], QString::fromLatin1(c.count), c.at, name + u"_plain"_qs);
            const QImage face = draw(kFaceLaneRow, lanes[i], QString::fromLatin1(c.count), c.at, name + u"_face"_qs);
            // Two failed loads would give null images of equal size, which the size check below
            // would let through.
            ASSERT_FALSE(plain.isNull());
            ASSERT_EQ(plain.size(), face.size());
            const Difference difference = compare(plain, face, 2);
            EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
        }
    }
}

// The face has no text items to inspect, so its words are read from spokenText, the title and
// count joined by a comma, and its picture is checked against the plain row.
TEST_F(BoardLaneHeaderFace, SaysItsTitleAndCountAndDrawsANewCount)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kFaceLaneRow,
                                {{QStringLiteral("page"), QVariant::fromValue(page.get())},
                                 {QStringLiteral("lane"), QVariant::fromValue<QObject*>(&page->lane(VelmoraBoardLane::working))},
                                 {QStringLiteral("countText"), u"3"_qs},
                                 {QStringLiteral("at"), 0.0}},
                                kRowWindow))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* face = view.find(u"face"_qs);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->property("spokenText").toString(), page->lane(VelmoraBoardLane::working).title() + u", 3"_qs);
    const QImage before = view.grab();
    // Set on the window, from which a binding carries it to the face. The spoken text is read
    // right after, with no frame between, so it must not wait for a drawing.
    view.root()->setProperty("countText", u"12"_qs);
    EXPECT_EQ(face->property("spokenText").toString(), page->lane(VelmoraBoardLane::working).title() + u", 12"_qs);
    const QImage changed = view.grab();
    // The picture has to change along with the words; the comparison below then shows that it
    // changed to the right one.
    EXPECT_GT(compare(before, changed, 2).differing, 0);
    const QImage plain = draw(kPlainLaneRow, VelmoraBoardLane::working, u"12"_qs, 0, u"lane_header_changed_plain"_qs);
    const Difference difference = compare(plain, changed, 2);
    EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
}

// The list holding a lane moves it off the whole pixels it was drawn for: the row is drawn again
// for its new place.
TEST_F(BoardLaneHeaderFace, DrawsItselfAgainWhenAnItemAboveItMovesItOffWholePixels)
{
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kFaceLaneRow,
                                {{QStringLiteral("page"), QVariant::fromValue(page.get())},
                                 {QStringLiteral("lane"), QVariant::fromValue<QObject*>(&page->lane(VelmoraBoardLane::done))},
                                 {QStringLiteral("countText"), u"42"_qs},
                                 {QStringLiteral("at"), 0.0}},
                                kRowWindow))
        << view.errors().join(u'\n').toStdString();
    // Puts the row on screen at offset 0 first, so that each later grab has to replace a finished
    // picture instead of making the first one.
    view.grab();
    for (const double at : {0.25, 0.75, 1.5}) {
        SCOPED_TRACE(at);
        // Only the item around the face is bound to this value. The face's own x and y stay 10 and
        // 12, so it gets no geometry change of its own to redraw on.
        view.root()->setProperty("at", at);
        const QImage moved = view.grab();
        // The plain row is opened afresh at each offset, while the face keeps one view through all
        // three.
        const QImage plain = draw(kPlainLaneRow, VelmoraBoardLane::done, u"42"_qs, at, u"lane_header_moved_plain"_qs);
        const Difference difference = compare(plain, moved, 2);
        EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
    }
}

} // namespace
