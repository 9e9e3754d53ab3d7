// A provider filter chip drawn by its face looks as the chip of plain items (capsule, dot, title)
// drew it: both are drawn in the same window on the software scene graph and compared pixel by
// pixel, for every chip of the page, chosen or not, on whole pixels and off them.

#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace provider_chip_face_test {

// The strip of chips: `CHIP` stands for the chip under test.
constexpr char kStrip[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property var chips
    required property real at
    color: "#20242c"

    component PlainChip: CHIPBODY

    Row {
        x: 10 + window.at
        y: 10 + window.at
        spacing: 8
        Repeater {
            model: window.chips
            delegate: CHIP {
                required property var modelData
                chip: modelData
            }
        }
    }
}
)";

// Builds the page's QML by text replacement. PlainChip is declared in both variants and the
// delegate line alone decides which chip is drawn, so the row, the spacing and the data stay the
// same for the two pictures.
QByteArray strip(bool plain)
{
    QByteArray qml(kStrip);
    // The plain chip's width follows its content: with a dot it is 7 + 6 + title + 24, that is
    // title + 37. Without one it is title + 24, because a Row gives no room or spacing to an
    // invisible child.
    qml.replace("CHIPBODY", QByteArray(R"__(Rectangle {
            id: chipItem
        
            required property var chip
            signal chosen(string rawValue)
        
            objectName: chip.objectName
            width: label.width + 24
            height: 30
            radius: height / 2
            color: chip.fill
            border.width: 1
            border.color: chip.stroke
            Accessible.role: Accessible.Button
            Accessible.name: chip.title
            Accessible.checked: chip.isSelected
        
            Row {
                id: label
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    visible: chipItem.chip.showsDot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: chipItem.chip.dotColor
                }
                Text {
                    text: chipItem.chip.title
                    font.family: Qt.application.font.family
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: VelmoraBoardSymbols.primaryText
                }
            }
        
            MouseArea {
                anchors.fill: parent
                onClicked: chipItem.chosen(chipItem.chip.rawValue)
            }
        })__"));
    // The search text includes "delegate: " so that it can hit nothing but the Repeater's line; a
    // bare CHIP would also match the start of CHIPBODY if the two replacements ever changed
    // places.
    qml.replace("delegate: CHIP", plain ? "delegate: PlainChip" : "delegate: VelmoraBoardProviderChip");
    return qml;
}

// Holds one page model on a store in a temporary folder. Tests change the choice on this page and
// then draw from it, so a picture shows the choice made last before it.
class BoardProviderChipFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use page
        // without checking it.
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<DefaultsStore>(folder.filePath(QStringLiteral("defaults.json")));
        page = std::make_unique<VelmoraBoardPageModel>(*defaults, clock, scheduler, VelmoraBoardPageModel::Actions{});
    }

    // Draws the strip in a window of its own, so nothing carries over from one picture to the
    // next. The chips are read from the page at the time of the call. If widths is given, the
    // laid-out width of each chip found is appended in page order.
    QImage draw(bool plain, double at, const QString& name, QList<double>* widths = nullptr)
    {
        QmlOffscreen view;
        if (!view.loadSource(strip(plain), {{QStringLiteral("chips"), page->providerFilters()}, {QStringLiteral("at"), at}},
                             QSize(1100, 50))) {
            // ASSERT macros need a void function, so a load error is recorded here and a null
            // image returned for the caller to notice.
            ADD_FAILURE() << view.errors().join(u'\n').toStdString();
            return {};
        }
        view.saveScreenshot(name);
        if (widths) {
            for (const QVariant& chip : page->providerFilters()) {
                // A chip that is not found adds no width, which leaves the list shorter than the
                // page's list of chips.
                if (QQuickItem* item = view.find(chip.toMap().value(QStringLiteral("objectName")).toString()))
                    *widths << item->width();
            }
        }
        return view.grab();
    }

    // Declaration order matters: scheduler is built from clock, and page, declared last, is
    // destroyed before the store, clock and scheduler it was given.
    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<VelmoraBoardPageModel> page;
};

TEST_F(BoardProviderChipFace, LooksAndSizesAsTheChipOfPlainItems)
{
    // This list serves for the raw values and the count; its selection state goes stale once a
    // choice is set, and draw() fetches a fresh one.
    const QList<QVariant> chips = page->providerFilters();
    ASSERT_GE(chips.size(), 2);
    // The first chip chosen (no dot), then a provider's (with its dot).
    for (const QString& chosen : {chips.first().toMap().value(QStringLiteral("rawValue")).toString(),
                                  chips.last().toMap().value(QStringLiteral("rawValue")).toString()}) {
        page->setProviderFilterRawValue(chosen);
        // With 0.25 the row starts at 10.25, so edges and text fall between pixels. Two choices at
        // four offsets give eight pairs of pictures.
        for (const double at : {0.0, 0.25, 0.4, 0.5}) {
            const QString name = u"provider_chips_%1_%2"_qs.arg(chosen).arg(at);
            SCOPED_TRACE(name.toStdString());
            QList<double> plainWidths;
            QList<double> faceWidths;
            const QImage plain = draw(true, at, name + u"_plain"_qs, &plainWidths);
            const QImage face = draw(false, at, name + u"_face"_qs, &faceWidths);
            ASSERT_FALSE(plain.isNull());
            // Also catches a face that failed to load, as a null image has size 0 by 0.
            ASSERT_EQ(plain.size(), face.size());
            EXPECT_EQ(faceWidths, plainWidths);
            // Needed beside the comparison of widths: if no chip were found in either window, two
            // empty lists would be equal.
            EXPECT_EQ(faceWidths.size(), chips.size());
            const Difference difference = compare(plain, face, 2);
            EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
        }
    }
}

// A chip chosen anew draws its new look.
TEST_F(BoardProviderChipFace, DrawsItsNewLookWhenChosen)
{
    const QList<QVariant> chips = page->providerFilters();
    page->setProviderFilterRawValue(chips.first().toMap().value(QStringLiteral("rawValue")).toString());
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(strip(false), {{QStringLiteral("chips"), page->providerFilters()}, {QStringLiteral("at"), 0.0}},
                                QSize(1100, 50)))
        << view.errors().join(u'\n').toStdString();
    // Drawn before the choice changes, so that the second grab has to replace a look already on
    // screen.
    const QImage before = view.grab();
    page->setProviderFilterRawValue(chips.last().toMap().value(QStringLiteral("rawValue")).toString());
    // The QML holds the list of chips as a value handed over at load, so the new choice reaches it
    // when the property is set again.
    view.root()->setProperty("chips", page->providerFilters());
    const QImage changed = view.grab();
    const QImage plain = draw(true, 0, u"provider_chips_chosen_anew_plain"_qs);
    // Guards the check below: if choosing changed no pixel, a stale picture would match the plain
    // one too.
    EXPECT_GT(compare(before, changed, 2).differing, 0);
    const Difference difference = compare(plain, changed, 2);
    EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
}

} // namespace provider_chip_face_test
